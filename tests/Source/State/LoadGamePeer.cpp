// A game hosted on loopback and joined by the game peer in a process of its
// own: the peer's loading state skips the server's work and goes into play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoadGameSupport.h"
#include "Player/PlayerManager.h"
#include "Support/GamePeer.h"
#include "Support/LoopbackSettings.h"

using namespace LoadGameTest;

TEST(LoadGamePeer, APeerProcessJoiningTheRunningGameLoadsItAndPlays)
{
    QuillTest::LoopbackSettings loopback;
    HeadlessGame game(false);
    const int port = TestSupport::HostGame("race01");
    ASSERT_GT(port, 0);
    auto peer = TestSupport::StartGamePeer(port, "race01", "LoadGamePeer");
    ASSERT_TRUE(peer->Started());
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "playing")) << peer->Report();
    EXPECT_EQ(peer->LinesStartingWith("load step "),
              (std::vector<std::string>{"load step 0", "load step 2", "load step 3", "load step 4"}))
        << peer->Report();
    EXPECT_TRUE(peer->Printed("map received"));
    EXPECT_EQ(g_pNetworkManager->GetPlayerCount(), 1) << "the peer is the host's one player";
    EXPECT_EQ(g_pServerPlayerManager->GetPlayerCount(0), 1);
    EXPECT_EQ(TestSupport::StopGamePeer(game, *peer), 0) << peer->Report();
    EXPECT_TRUE(peer->Printed("failures 0"));
}
