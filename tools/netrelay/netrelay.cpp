// netrelay: forwards the datagrams of one client to a host and back, both on
// loopback, losing, holding back, delaying and repeating some of them. The
// client sends to the relay's port (printed as "relay port N"); the first
// datagram's source is the client from then on, until another source speaks
// while the client has been silent for kClientSilence (a client that starts
// over on a new socket; what a gone peer's sender still aims at a reused
// port before the client speaks). Each direction has its own seeded random
// stream and settings. On SIGTERM or after --seconds it prints what it did
// per direction and exits 0.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/UdpSocket.h"

namespace
{

using Clock = std::chrono::steady_clock;
using Platform::Net::Address;
using Platform::Net::UdpSocket;

volatile std::sig_atomic_t s_bQuit = 0;

constexpr auto kClientSilence = std::chrono::seconds(2);

void OnSignal(int)
{
    s_bQuit = 1;
}

// How one direction treats its datagrams.
struct AFaultSettings
{
    double Drop = 0.0;      // share lost
    double Reorder = 0.0;   // share held back until the next one has gone
    double Duplicate = 0.0; // share sent twice
    int DelayMs = 0;        // every datagram waits this long
    int JitterMs = 0;       // plus up to this long more
};

struct ADatagram
{
    Clock::time_point Due;
    std::vector<std::uint8_t> Bytes;
};

class ADirection
{
public:
    ADirection(const char* name, const AFaultSettings& settings, std::uint32_t seed)
        : m_Name(name), m_Settings(settings), m_Random(seed)
    {
    }

    void Take(const std::uint8_t* data, int size, Clock::time_point now)
    {
        ++m_In;
        m_InBytes += size;
        if (Chance(m_Settings.Drop))
        {
            ++m_Dropped;
            return;
        }
        int delay = m_Settings.DelayMs;
        if (m_Settings.JitterMs > 0)
            delay += std::uniform_int_distribution<int>(0, m_Settings.JitterMs)(m_Random);
        ADatagram datagram{now + std::chrono::milliseconds(delay), std::vector<std::uint8_t>(data, data + size)};
        const bool twice = Chance(m_Settings.Duplicate);
        if (!m_Held.Bytes.empty())
        {
            // The held datagram goes right after this one.
            m_Queue.push_back(datagram);
            m_Held.Due = datagram.Due;
            m_Queue.push_back(std::move(m_Held));
            m_Held = ADatagram{};
        }
        else if (Chance(m_Settings.Reorder))
        {
            ++m_Reordered;
            m_Held = datagram;
        }
        else
            m_Queue.push_back(datagram);
        if (twice)
        {
            ++m_Duplicated;
            m_Queue.push_back(datagram);
        }
    }

    // Sends what is due, in queue order.
    void Release(UdpSocket& socket, const Address& to, Clock::time_point now)
    {
        while (!m_Queue.empty() && m_Queue.front().Due <= now)
        {
            if (!to.hostname.empty())
            {
                socket.SendTo(to, m_Queue.front().Bytes.data(), m_Queue.front().Bytes.size());
                ++m_Out;
            }
            m_Queue.pop_front();
        }
        // A held datagram with nothing after it for long goes anyway.
        if (!m_Held.Bytes.empty() && now - m_Held.Due > std::chrono::milliseconds(200))
        {
            m_Queue.push_back(std::move(m_Held));
            m_Held = ADatagram{};
        }
    }

    // A datagram from neither end.
    void Ignore() { ++m_Ignored; }

    void Report() const
    {
        std::printf("relay %s: in %ld (%ld bytes) out %ld dropped %ld reordered %ld duplicated %ld ignored %ld\n",
                    m_Name, m_In, m_InBytes, m_Out, m_Dropped, m_Reordered, m_Duplicated, m_Ignored);
    }

private:
    bool Chance(double share)
    {
        return share > 0.0 && std::uniform_real_distribution<double>(0.0, 1.0)(m_Random) < share;
    }

    const char* m_Name;
    AFaultSettings m_Settings;
    std::mt19937 m_Random;
    std::deque<ADatagram> m_Queue;
    ADatagram m_Held;
    long m_In = 0, m_InBytes = 0, m_Out = 0, m_Dropped = 0, m_Reordered = 0, m_Duplicated = 0, m_Ignored = 0;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: netrelay --target 127.x.x.x:PORT [--port N] [--seed S] [--seconds S]\n"
                 "                [--drop P] [--reorder P] [--duplicate P] [--delay MS] [--jitter MS]\n"
                 "                (each also as --up-NAME or --down-NAME for one direction;\n"
                 "                 up is client to host; shares P in 0..1)\n");
    return 2;
}

bool ParseShare(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return *text && !*end && value >= 0.0 && value <= 1.0;
}

// A whole number in 0..limit.
bool ParseWhole(const char* text, int& value, long limit)
{
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    value = int(number);
    return *text && !*end && number >= 0 && number <= limit;
}

bool ParseMs(const char* text, int& value)
{
    return ParseWhole(text, value, 60000);
}

bool ParsePort(const char* text, int& value)
{
    return ParseWhole(text, value, 65535);
}

// Only 127.0.0.0/8 hosts.
bool ParseLoopbackTarget(const std::string& text, Address& target)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.compare(0, 4, "127.") != 0)
        return false;
    int port = 0;
    if (!ParsePort(text.c_str() + colon + 1, port) || port <= 0)
        return false;
    target.hostname = text.substr(0, colon);
    target.port = port;
    return true;
}

bool SetFault(AFaultSettings& settings, const std::string& name, const char* value)
{
    if (name == "drop")
        return ParseShare(value, settings.Drop);
    if (name == "reorder")
        return ParseShare(value, settings.Reorder);
    if (name == "duplicate")
        return ParseShare(value, settings.Duplicate);
    if (name == "delay")
        return ParseMs(value, settings.DelayMs);
    if (name == "jitter")
        return ParseMs(value, settings.JitterMs);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    AFaultSettings up, down;
    Address target;
    int port = 0;
    std::uint32_t seed = 1;
    double seconds = 600.0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.compare(0, 2, "--") != 0 || i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        const std::string name = arg.substr(2);
        bool ok = true;
        if (name == "target")
            ok = ParseLoopbackTarget(value, target);
        else if (name == "port")
            ok = ParsePort(value, port);
        else if (name == "seed")
            seed = std::uint32_t(std::strtoul(value, nullptr, 10));
        else if (name == "seconds")
            ok = (seconds = std::atof(value)) > 0.0;
        else if (name.compare(0, 3, "up-") == 0)
            ok = SetFault(up, name.substr(3), value);
        else if (name.compare(0, 5, "down-") == 0)
            ok = SetFault(down, name.substr(5), value);
        else
            ok = SetFault(up, name, value) && SetFault(down, name, value);
        if (!ok)
            return Usage();
    }
    if (target.hostname.empty())
        return Usage();
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    UdpSocket clientSide, hostSide;
    if (!clientSide.Open("127.0.0.1", port, false) || !hostSide.Open("127.0.0.1", 0, false))
    {
        std::printf("relay cannot bind\n");
        return 1;
    }
    std::printf("relay port %i\n", clientSide.BoundPort());
    std::fflush(stdout);

    ADirection toHost("up", up, seed), toClient("down", down, seed * 2654435761u + 1);
    Address client;
    Clock::time_point heard;
    int clients = 0;
    std::vector<std::uint8_t> buffer(65536);
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    while (!s_bQuit && Clock::now() < end)
    {
        bool idle = true;
        Address from;
        for (int n; (n = clientSide.Receive(buffer.data(), buffer.size(), 0, &from)) >= 0;)
        {
            const Clock::time_point now = Clock::now();
            if (!(from == client) && (client.hostname.empty() || now - heard > kClientSilence))
            {
                client = from;
                ++clients;
            }
            if (from == client)
            {
                heard = now;
                toHost.Take(buffer.data(), n, now);
            }
            else
                toHost.Ignore();
            idle = false;
        }
        for (int n; (n = hostSide.Receive(buffer.data(), buffer.size(), 0, &from)) >= 0;)
        {
            if (from == target)
                toClient.Take(buffer.data(), n, Clock::now());
            else
                toClient.Ignore();
            idle = false;
        }
        const Clock::time_point now = Clock::now();
        toHost.Release(hostSide, target, now);
        toClient.Release(clientSide, client, now);
        if (idle)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    toHost.Report();
    toClient.Report();
    std::printf("relay clients %i\n", clients);
    return 0;
}
