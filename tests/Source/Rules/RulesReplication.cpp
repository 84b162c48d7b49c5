// The rules state of a game hosted on loopback, with the host's own client
// in slot 0, reaching that client and the game peer in a process of its own
// in slot 1: a walk over every field (some changed together in one tick)
// arrives at both as the host's sequence of distinct states, and a peer that
// joins late prints the whole state first.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Network/ClientNetworkInterface.h"
#include "Network/DirectPlayAddress.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Support/GamePeer.h"
#include "Support/LoopbackSettings.h"
#include "Support/PeerLines.h"

namespace
{

using TestSupport::RulesLine;

// Consecutive repeats (a delta that changed only the clock) left out.
std::vector<std::string> Distinct(const std::vector<std::string>& lines)
{
    std::vector<std::string> distinct;
    for (const std::string& line : lines)
        if (distinct.empty() || distinct.back() != line)
            distinct.push_back(line);
    return distinct;
}

// The host's own client's live state after each delta read into it.
std::vector<std::string> s_OwnClient;

void RecordOwnClient(void*, int table)
{
    if (table == 0)
        s_OwnClient.push_back(RulesLine(*g_pClientGameRulesManager->GetState(0)));
}

// The last count lines.
std::vector<std::string> Tail(const std::vector<std::string>& lines, std::size_t count)
{
    return std::vector<std::string>(lines.end() - std::ptrdiff_t(std::min(count, lines.size())), lines.end());
}

} // namespace

TEST(RulesReplication, EveryFieldReachesThePeerInTheHostsOrder)
{
    QuillTest::LoopbackSettings loopback;
    TestSupport::HeadlessSystem game;
    const int port = TestSupport::HostGame("map_arena01");
    ASSERT_GT(port, 0);
    ADirectPlayAddress address;
    address.Assign({"127.0.0.1", port});
    ASSERT_TRUE(g_pNetworkManager->StartClient() && g_pNetworkManager->Connect(address));
    ASSERT_TRUE(game.StepUntil(
        [] { return g_pNetworkManager->GetClientState() == AClientNetworkInterface::STATE_CONNECTED; }, 1500, 10));
    // The state the own client holds now counts too: its first delta may
    // have come before the observer.
    RecordOwnClient(nullptr, 0);
    g_pClientGameRulesManager->SetObserver(&RecordOwnClient, nullptr);
    auto peer = TestSupport::StartGamePeer(port, "arena01", "RulesReplication");
    ASSERT_TRUE(peer->Started());
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "playing")) << peer->Report();

    AGameRulesState& state = *g_pServerGameRulesManager->GetState();
    using F = AGameRulesState;
    const std::vector<std::function<void()>> walk = {
        [&] { state.SetPhase(2); },
        [&] { state.SetFlag(F::FLAG_SHOW_COUNT, true), state.SetCount(7); },
        [&] { state.SetFlag(F::FLAG_LIMIT, true), state.SetLimit(90.5f); },
        [&] { state.SetFlag(F::FLAG_SHOW_LAPS, true), state.SetTargetLaps(3); },
        [&] { state.SetFlag(F::FLAG_ELIMINATION, true), state.SetLeader(1), state.SetRadius(30.0f); },
        [&] { state.SetRadius(12.5f); },
        [&] { state.SetFlag(F::FLAG_CLOCK_UP, true), state.SetClock(5.0f); },
        [&] { state.SetCampaign(2, 4); },
        [&] { state.SetCount(3), state.SetLeader(-1), state.SetTargetLaps(-1); },
        [&] { state.SetCampaign(0, 0); },
        [&] { state.SetPhase(3); },
    };
    std::vector<std::string> host = {RulesLine(state)};
    for (const auto& change : walk)
    {
        change();
        game.Step();
        host.push_back(RulesLine(state));
        peer->Lines();
    }
    host = Distinct(host);
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, host.back())) << peer->Report();
    EXPECT_EQ(g_pNetworkManager->GetPlayerCount(), 2);
    EXPECT_EQ(Tail(Distinct(peer->LinesStartingWith("rules ")), host.size()), host) << peer->Report();
    EXPECT_EQ(Tail(Distinct(s_OwnClient), host.size()), host);

    // A peer joining now hears the whole state in its first delta.
    auto late = TestSupport::StartGamePeer(port, "arena01", "RulesReplicationLate");
    ASSERT_TRUE(late->Started());
    ASSERT_TRUE(game.StepUntil([&] { return !late->LinesStartingWith("rules ").empty(); }, 6000, 10))
        << late->Report();
    EXPECT_EQ(late->LinesStartingWith("rules ").front(), host.back()) << late->Report();
    late->CloseInput();
    EXPECT_EQ(TestSupport::StopGamePeer(game, *peer), 0) << peer->Report();
    game.StepUntil([&] { return late->Exited(); }, 1000, 10);
    g_pClientGameRulesManager->SetObserver(nullptr, nullptr);
}
