// The client's host search: queries broadcast from an ephemeral socket, the
// responses of the running search, and its one completion. Internal; used
// under the session's mutex.
#pragma once

#include "Platform/Net/Endpoint.h"
#include "Platform/Net/UdpSocket.h"
#include "Platform/Net/Wire.h"

#include <chrono>
#include <memory>
#include <set>
#include <utility>

namespace Platform::Net::Detail
{

class Search
{
public:
    using Clock = std::chrono::steady_clock;

    explicit Search(const Options& options);
    const std::vector<std::string>& Targets() const { return m_Options.broadcastTargets; }
    // Failed when a search runs or its socket cannot be made.
    Result Start(const AppGuid& guid, int count, Clock::time_point now);
    // Sends due queries, reads responses and ends the search when due.
    void Run(Clock::time_point now, std::vector<Event>& out);
    // The running search ends with Cancelled; its responses are no longer
    // delivered.
    void Cancel();
    void Close(); // ends without a completion
    void AddDescriptor(std::vector<int>& descriptors) const;

private:
    struct Running
    {
        UdpSocket socket;
        AppGuid guid;
        std::uint32_t nonce = 0;
        int count = 0;
        int sent = 0;        // query rounds done
        bool anySent = false;
        bool cancelled = false;
        Clock::time_point nextQuery;
        Clock::time_point deadline;
        std::set<std::pair<std::string, int>> seen; // responder address, session port
        std::uint64_t generation = 0;
    };

    void Finish(Result result, std::vector<Event>& out);
    void ReadResponses(std::vector<Event>& out);

    const Options& m_Options;
    std::unique_ptr<Running> m_Running;
    std::uint64_t m_Generation = 0;  // of the search whose responses count
    Wire::DropLog m_Dropped{"host search"};
};

} // namespace Platform::Net::Detail
