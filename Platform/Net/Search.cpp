/*
 * Runs one host search at a time as a small state machine driven by Run. Start opens a socket and
 * makes the first query due at once; each Run then reads responses, sends a due round and checks
 * the deadline. Finish raises the single completion event and frees the search, while Close frees
 * it silently. A generation number ties collected responses to their search, so that they can
 * still be withdrawn before delivery.
 */
#include "Platform/Net/Search.h"

#include "Gimbrel/Log.h"

#include <random>

namespace Platform::Net::Detail
{

Search::Search(const Options& options) : m_Options(options) {}

Result Search::Start(const AppGuid& guid, int count, Clock::time_point now)
{
    // A cancelled search still counts as running until the next Run has finished it.
    if (m_Running)
        return Result::Failed;
    auto running = std::make_unique<Running>();
    // The search is built apart and stored only once its socket is open, so a failure leaves
    // nothing running.
    if (!running->socket.Open(m_Options.bindAddress, 0, true))
        return Result::Failed;
    running->guid = guid;
    running->nonce = static_cast<std::uint32_t>(std::random_device{}());
    running->count = count > 0 ? count : 1;
    running->nextQuery = now;
    running->generation = ++m_Generation;
    m_Running = std::move(running);
    return Result::Ok;
}

void Search::AddDescriptor(std::vector<int>& descriptors) const
{
    if (m_Running && !m_Running->cancelled)
        descriptors.push_back(m_Running->socket.Descriptor());
}

void Search::Cancel()
{
    if (!m_Running)
        return;
    m_Running->cancelled = true;
    // Run raises the Cancelled completion on its next pass, not here.
    ++m_Generation; // responses already collected are no longer delivered
}

void Search::Close()
{
    m_Running.reset();
    m_Dropped.Report();
}

void Search::Finish(Result result, std::vector<Event>& out)
{
    Event event;
    event.message.type = MessageType::AsyncOpComplete;
    event.message.result = result;
    out.push_back(std::move(event));
    // This destroys the Running object, so callers holding a reference to it must return without
    // touching it again.
    m_Running.reset();
    m_Dropped.Report();
}

void Search::ReadResponses(std::vector<Event>& out)
{
    Running& running = *m_Running;
    std::uint8_t datagram[1500];
    Address from;
    for (;;)
    {
        int size = running.socket.Receive(datagram, sizeof(datagram), 0, &from);
        if (size < 0)
            return;
        Wire::Response response;
        const char* fault = Wire::DecodeResponse(datagram, static_cast<std::size_t>(size), response);
        if (!fault && response.query.version != static_cast<std::uint8_t>(m_Options.protocolVersion))
            fault = "another version";
        if (!fault && !(response.query.guid == running.guid))
            fault = "another application";
        // The nonce tells this search's responses from late ones to an earlier search of the same
        // application.
        if (!fault && response.query.nonce != running.nonce)
            fault = "another search";
        if (fault)
        {
            m_Dropped.Drop(from, fault);
            continue;
        }
        // A host answers every round, so three rounds can bring three responses but give one
        // event. The session port is part of the key, so two sessions on one machine both appear.
        if (!running.seen.insert({from.hostname, response.sessionPort}).second)
            continue;
        Event event;
        event.message.type = MessageType::EnumHostsResponse;
        event.message.from = {from.hostname, response.sessionPort};
        event.message.sessionName = response.name;
        event.message.currentPlayers = response.currentPlayers;
        event.message.maxPlayers = response.maxPlayers;
        std::uint64_t generation = running.generation;
        // Checked at delivery: if generation 5 is cancelled, the counter becomes 6 and its waiting
        // responses are skipped. Finish leaves the counter alone, so responses read in the last
        // pass still go out. The captured pointer means this object must outlive the event.
        event.valid = [this, generation] { return generation == m_Generation; };
        out.push_back(std::move(event));
    }
}

void Search::Run(Clock::time_point now, std::vector<Event>& out)
{
    if (!m_Running)
        return;
    Running& running = *m_Running;
    if (running.cancelled)
    {
        Finish(Result::Cancelled, out);
        return;
    }
    // Reading before the deadline check lets responses already waiting on the socket be delivered
    // ahead of the completion.
    ReadResponses(out);
    if (running.sent < running.count && now >= running.nextQuery)
    {
        Wire::Query query{static_cast<std::uint8_t>(m_Options.protocolVersion), running.guid, running.nonce};
        std::vector<std::uint8_t> datagram = Wire::EncodeQuery(query);
        // One successful send to one target is enough, and the flag lasts over all rounds: a later
        // round that fails everywhere does not end the search.
        for (const std::string& target : m_Options.broadcastTargets)
            running.anySent |= running.socket.SendTo({target, m_Options.discoveryPort}, datagram.data(), datagram.size());
        ++running.sent;
        running.nextQuery = now + std::chrono::milliseconds(m_Options.searchRetryMs);
        // Each round moves the deadline. With a count of 3 and the default times, queries go out
        // at about 0, 1000 and 2000 ms and the search ends at about 3500 ms.
        running.deadline = now + std::chrono::milliseconds(m_Options.searchTimeoutMs);
        if (!running.anySent)
        {
            LogWarning("Network: no host-search query could be sent");
            Finish(Result::Failed, out);
            return;
        }
    }
    if (running.sent == running.count && now >= running.deadline)
        Finish(Result::Ok, out);
}

} // namespace Platform::Net::Detail
