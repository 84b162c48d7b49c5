// nethostile: a misbehaving peer of a session on loopback. Each mode prints
// what it did and what came back, and exits 1 when the host let something
// through that it should have refused:
//   oversize: joins and sends messages one byte over the session's limit,
//     on both channels (the transport's send limit raised for it);
//   stranger: joins with another application id (must be refused);
//   late: joins a full session (must be refused or sent away);
//   storm: connects and goes away COUNT times, half of them before the
//     host's welcome;
//   forge: answers every host search on the discovery port with COUNT
//     forged hosts.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/Net.h"
#include "Platform/Net/Session.h"
#include "Platform/Net/UdpSocket.h"
#include "Platform/Net/Wire.h"

namespace
{

using namespace Platform::Net;
using Clock = std::chrono::steady_clock;

// Polled by the waiting loops and by the storm and forge loops, so a signal ends them early and
// the mode still prints its result.
volatile std::sig_atomic_t s_bQuit = 0;

void OnSignal(int)
{
    s_bQuit = 1;
}

struct AOptions
{
    std::string Mode;
    Address Host;
    AppGuid Guid;
    // Stays -1 unless given; forge does not start without a port above 0.
    int DiscoveryPort = -1;
    // Counts rounds of two messages for oversize, connects for storm, and answers to each search
    // for forge.
    int Count = 10;
    // Limits each single wait in the modes that connect, but the whole run in forge.
    double Seconds = 20.0;
};

// Returns 2, so a caller can tell wrong arguments from a failed check, which gives 1.
int Usage()
{
    std::fprintf(stderr, "usage: nethostile oversize|stranger|late|storm --connect 127.x.x.x:PORT --guid HEX\n"
                         "                  [--count N] [--seconds S]\n"
                         "       nethostile forge --discovery-port N --guid HEX [--count N] [--seconds S]\n");
    return 2;
}

bool ParseLoopback(const std::string& text, Address& address)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.compare(0, 4, "127.") != 0)
        return false;
    address.hostname = text.substr(0, colon);
    address.port = std::atoi(text.c_str() + colon + 1);
    return address.port > 0 && address.port <= 65535;
}

// Only the oversize mode passes a larger send limit; the other modes keep the session's normal
// one.
Options LoopbackOptions(std::uint32_t maxSend = kMaxMessage)
{
    Options options;
    options.bindAddress = "127.0.0.1";
    options.discoveryPort = -1;
    options.peerTimeoutMs = 3000;
    options.maxSendSize = maxSend;
    return options;
}

// One link to the host and what its handler saw.
struct ALink
{
    // These are atomic because the handler sets them while the main thread polls them.
    std::atomic<int> Completed{-1}; // the ConnectComplete result, -1 before it
    std::atomic<bool> Ended{false};
    std::atomic<int> Received{0};
    // Declared last and so destroyed first: the handler writes to the members above, which must
    // outlive the session.
    std::unique_ptr<ClientSession> Session;

    explicit ALink(std::uint32_t maxSend = kMaxMessage) : Session(ClientSession::Create(LoopbackOptions(maxSend)))
    {
        Session->Initialize([this](const Message& message) {
            if (message.type == MessageType::ConnectComplete)
                Completed = int(message.result);
            else if (message.type == MessageType::TerminateSession)
                Ended = true;
            else if (message.type == MessageType::Receive)
                ++Received;
            return HandlerAnswer::Done;
        });
    }
    // Waits for the connect's outcome; true when it was accepted.
    bool WaitJoined(double seconds)
    {
        // Ends as soon as any outcome is in, a refusal included. After a timeout Completed is
        // still -1, which lets Refused tell silence from a refusal.
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (Completed.load() < 0 && Clock::now() < end && !s_bQuit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Completed.load() == int(Result::Ok);
    }
};

// Fails only when it cannot join; whether the host then ended or kept the link is printed, not
// judged by the exit code.
int Oversize(const AOptions& options)
{
    ALink link(kMaxMessage + 1);
    if (link.Session->Connect(options.Guid, options.Host) != Result::Ok || !link.WaitJoined(options.Seconds))
    {
        std::printf("check failed: oversize peer never joined\n");
        return 1;
    }
    std::vector<std::uint8_t> message(kMaxMessage + 1, 0xA5);
    int sent = 0;
    // Each round sends once guaranteed and once not, so a count of 10 gives up to 20 messages.
    // Only sends the own session accepted are counted, and no new round starts once the link has
    // ended.
    for (int i = 0; i < options.Count && !link.Ended.load(); ++i)
        for (bool guaranteed : {true, false})
            if (link.Session->Send(message.data(), std::uint32_t(message.size()), {guaranteed, 0}) == Result::Ok)
                ++sent;
    // Gives the host's reaction time to arrive before the link's state is printed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("oversize sent %i messages of %zu bytes, link %s\n", sent, message.size(),
                link.Ended.load() ? "ended" : "kept");
    link.Session->Close();
    return 0;
}

// A stranger or a late joiner: the host must not let it in for good.
int Refused(const AOptions& options, bool stranger)
{
    AppGuid guid = options.Guid;
    // Flips every bit of the first byte, 0x12 becoming 0xED, so the id differs from the host's
    // whatever it was. The change is made on a copy.
    if (stranger)
        guid.bytes[0] ^= 0xFF;
    ALink link;
    if (link.Session->Connect(guid, options.Host) != Result::Ok)
    {
        std::printf("check failed: cannot start connecting\n");
        return 1;
    }
    const bool joined = link.WaitJoined(options.Seconds);
    // Only a late joiner gets this second wait, so its run can take twice the given seconds. A
    // stranger that was accepted counts as kept unless its link has already ended.
    if (joined && !stranger)
    {
        // A late joiner the layer took in must be sent away again.
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(int(options.Seconds * 1000));
        while (!link.Ended.load() && Clock::now() < end && !s_bQuit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool kept = joined && !link.Ended.load();
    std::printf("%s %s (connect result %s)\n", stranger ? "stranger" : "late joiner", kept ? "kept" : "refused",
                link.Completed.load() < 0 ? "none" : ResultName(Result(link.Completed.load())));
    link.Session->Close();
    // No outcome at all fails too, since a host that never answered has not shown that it refuses
    // anyone.
    if (kept || link.Completed.load() < 0)
    {
        std::printf("check failed: %s was not refused\n", stranger ? "a stranger" : "a late joiner");
        return 1;
    }
    return 0;
}

int Storm(const AOptions& options)
{
    // The fixed seed gives the same row of pauses in every run.
    std::mt19937 random(7);
    int joined = 0;
    for (int i = 0; i < options.Count && !s_bQuit; ++i)
    {
        ALink link;
        if (link.Session->Connect(options.Guid, options.Host) != Result::Ok)
            continue;
        // Odd rounds wait for the join and even ones pause 0 to 4 ms before closing, so with a
        // count of 10 rounds 1, 3, 5, 7 and 9 wait. An odd round whose join fails pauses as well.
        if (i % 2 == 1 && link.WaitJoined(options.Seconds))
            ++joined;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
        link.Session->Close();
    }
    std::printf("storm connected %i times, %i joined\n", options.Count, joined);
    return 0;
}

int Forge(const AOptions& options)
{
    UdpSocket socket;
    if (!socket.Open("127.255.255.255", options.DiscoveryPort, true, PortUse::Shared))
    {
        std::printf("check failed: cannot listen for host searches\n");
        return 1;
    }
    std::printf("forging on port %i\n", options.DiscoveryPort);
    // Flushed at once, so that a program waiting for this line knows the socket is open.
    std::fflush(stdout);
    std::vector<std::uint8_t> buffer(2048);
    long answered = 0, forged = 0;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(int(options.Seconds * 1000));
    while (!s_bQuit && Clock::now() < end)
    {
        Address from;
        const int size = socket.Receive(buffer.data(), buffer.size(), 50, &from);
        Wire::Query query;
        // The size is tested first because a negative one would turn into a huge length in the
        // cast. A true result from DecodeQuery also skips the packet, and only senders on loopback
        // get answers.
        if (size < 0 || Wire::DecodeQuery(buffer.data(), std::size_t(size), query) || from.hostname.compare(0, 4, "127.") != 0)
            continue;
        ++answered;
        for (int i = 0; i < options.Count; ++i)
        {
            Wire::Response response;
            // Each answer carries the received query back, and the fields below vary with i. For i
            // = 41 that is port 40041, 1 player of 255, and a name of the greatest length made of
            // the letter "p".
            response.query = query;
            response.sessionPort = std::uint16_t(40000 + i);
            response.currentPlayers = std::uint8_t(i % 40);
            response.maxPlayers = 255;
            response.name = std::string(Wire::kMaxNameBytes, char('a' + i % 26));
            const std::vector<std::uint8_t> bytes = Wire::EncodeResponse(response);
            if (socket.SendTo(from, bytes.data(), bytes.size()))
                ++forged;
        }
    }
    std::printf("forged %ld answers to %ld searches\n", forged, answered);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    AOptions options;
    options.Mode = argv[1];
    bool guidGiven = false;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const std::string arg = argv[i];
        const char* value = argv[i + 1];
        // Each option checks its own value, so one bad value or unknown name ends in the usage
        // text before any socket is opened.
        bool ok = true;
        if (arg == "--connect")
            ok = ParseLoopback(value, options.Host);
        else if (arg == "--guid")
            ok = guidGiven = Platform::Net::ParseAppGuid(value, options.Guid);
        else if (arg == "--discovery-port")
            ok = (options.DiscoveryPort = std::atoi(value)) > 0 && options.DiscoveryPort <= 65535;
        else if (arg == "--count")
            ok = (options.Count = std::atoi(value)) > 0;
        else if (arg == "--seconds")
            ok = (options.Seconds = std::atof(value)) > 0.0;
        else
            ok = false;
        if (!ok)
            return Usage();
    }
    // Program name, mode and whole pairs make an even count, so an odd one means an option lacks
    // its value. The id is required in every mode.
    if (argc % 2 != 0 || !guidGiven)
        return Usage();
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    const bool linkMode = options.Mode == "oversize" || options.Mode == "stranger" || options.Mode == "late" ||
                          options.Mode == "storm";
    // ParseLoopback accepts only ports from 1 to 65535, so a negative port here means that
    // --connect was not given.
    if (linkMode && options.Host.port < 0)
        return Usage();
    int code = 2;
    if (options.Mode == "oversize")
        code = Oversize(options);
    else if (options.Mode == "stranger" || options.Mode == "late")
        code = Refused(options, options.Mode == "stranger");
    else if (options.Mode == "storm")
        code = Storm(options);
    else if (options.Mode == "forge" && options.DiscoveryPort > 0)
        code = Forge(options);
    else
        return Usage();
    std::fflush(stdout);
    return code;
}
