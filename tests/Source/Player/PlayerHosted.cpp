// The player table of a game hosted on loopback as the game peer in a
// process of its own sees it: the counts and names follow the host's, its
// standings are the host's race infos, and its character reaches the host.
#include <gtest/gtest.h>

#include <string>

#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Support/GamePeer.h"
#include "Support/LoopbackSettings.h"
#include "Support/PeerLines.h"

namespace
{

std::string HostNames()
{
    return "names " + TestSupport::PlayerNames(*g_pServerPlayerManager, 0);
}

std::string HostStanding(int slot)
{
    return TestSupport::StandingLine(slot, *g_pServerPlayerManager->GetPlayer(slot, 0)->GetRaceInfo());
}

} // namespace

TEST(PlayerHosted, ThePeersTableFollowsTheHostsAndItsCharacterArrives)
{
    QuillTest::LoopbackSettings loopback;
    TestSupport::HeadlessSystem game;
    const int port = TestSupport::HostGame("map_arena01");
    ASSERT_GT(port, 0);
    auto peer = TestSupport::StartGamePeer(port, "arena01", "PlayerHosted");
    ASSERT_TRUE(peer->Started());
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "playing")) << peer->Report();
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "players 1 0")) << peer->Report();

    for (int profile : {1, 8})
        ASSERT_TRUE(g_pServerPlayerManager->AddAIPlayer(profile));
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "players 1 2")) << peer->Report();
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, HostNames())) << peer->Report();

    APlayerRaceInfo& race = *g_pServerPlayerManager->GetPlayer(2, 0)->GetRaceInfo();
    race.SetLaps(2);
    race.SetNextCheckpoint(-1);
    race.SetLives(3);
    race.SetResult(APlayerRaceInfo::RESULT_SILVER);
    race.SetTime(12.5f);
    g_pServerPlayerManager->GetPlayer(1, 0)->GetRaceInfo()->SetPosition(2);
    game.Steps(10, 10);
    ASSERT_TRUE(peer->Send("standings"));
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "standings end")) << peer->Report();
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(peer->Printed(HostStanding(slot))) << HostStanding(slot) << "\n" << peer->Report();

    // The peer's character: the host takes its name and every client hears it.
    ASSERT_TRUE(peer->Send("character Zed Quill"));
    ASSERT_TRUE(game.StepUntil(
        [] { return std::string(g_pServerPlayerManager->GetPlayer(0, 0)->GetCharacterInfo()->GetName()) == "Zed Quill"; },
        1500, 10))
        << peer->Report();
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, HostNames())) << peer->Report();

    g_pServerPlayerManager->RemoveAIPlayer(0);
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "players 1 1")) << peer->Report();
    EXPECT_EQ(TestSupport::StopGamePeer(game, *peer), 0) << peer->Report();
}
