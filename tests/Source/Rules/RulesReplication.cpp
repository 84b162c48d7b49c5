// The rules state of a game hosted on loopback reaching the game peer in a
// process of its own: a walk over every field (some changed together in
// one tick) arrives as the host's sequence of distinct states, and a peer
// that joins late prints the whole state first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

} // namespace

TEST(RulesReplication, EveryFieldReachesThePeerInTheHostsOrder)
{
    QuillTest::LoopbackSettings loopback;
    TestSupport::HeadlessSystem game;
    const int port = TestSupport::HostGame("map_arena01");
    ASSERT_GT(port, 0);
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
    const std::vector<std::string> received = Distinct(peer->LinesStartingWith("rules "));
    ASSERT_GE(received.size(), host.size()) << peer->Report();
    EXPECT_EQ(std::vector<std::string>(received.end() - std::ptrdiff_t(host.size()), received.end()), host)
        << peer->Report();

    // A peer joining now hears the whole state in its first delta.
    auto late = TestSupport::StartGamePeer(port, "arena01", "RulesReplicationLate");
    ASSERT_TRUE(late->Started());
    ASSERT_TRUE(game.StepUntil([&] { return !late->LinesStartingWith("rules ").empty(); }, 1500, 10))
        << late->Report();
    EXPECT_EQ(late->LinesStartingWith("rules ").front(), host.back()) << late->Report();
    late->CloseInput();
    EXPECT_EQ(TestSupport::StopGamePeer(game, *peer), 0) << peer->Report();
    game.StepUntil([&] { return late->Exited(); }, 1000, 10);
}
