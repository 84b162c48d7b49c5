// The server's player tables reaching the client in single play: after each
// of 500 seeded changes the client's live table equals the server's; and a
// recording that begins after computer players were added carries them, so
// that playback lists them with names and race infos in table 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <filesystem>

#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Random.h"
#include "Network/NetworkManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Platform/System/FileSystem.h"

namespace
{

// Runs server and client in one process over a local session, so that a test can change the
// server's table and read the client's directly. The network is declared first and so outlives
// both managers on destruction.
class PlayerReplication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(network.StartLocalSession());
        // One step here puts the host into slot 0 before a test body runs, so computer players
        // added later start at slot 1.
        Step();
    }
    void TearDown() override
    {
        network.Disconnect();
        network.StopServer();
    }
    // The server runs between the two halves of the network's frame and the client after both. One
    // call is enough for a server change made before it to show in the client's table, which the
    // seeded test relies on.
    void Step()
    {
        network.RunEarly(1.0f / 30);
        server.Run(1.0f / 30);
        network.RunLate(1.0f / 30);
        client.Run(1.0f / 30);
    }

    // Both tables hold the same players; names, colours and every race-info
    // field agree (the quantised ones within their step).
    void ExpectSame(int clientTable)
    {
        // The counts come first because the loop below pairs players by slot, and a difference
        // would pair the wrong ones. ASSERT leaves only this helper, so callers must look at the
        // failure state themselves.
        ASSERT_EQ(client.GetHumanCount(clientTable), server.GetHumanCount(0));
        ASSERT_EQ(client.GetAICount(clientTable), server.GetAICount(0));
        for (int slot = 0; slot < server.GetPlayerCount(0); ++slot)
        {
            SCOPED_TRACE(slot);
            const APlayerInfo* s = server.GetPlayer(slot, 0);
            const APlayerInfo* c = client.GetPlayer(slot, clientTable);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->GetPlayerIndex(), slot);
            EXPECT_STREQ(c->GetCharacterInfo()->GetName(), s->GetCharacterInfo()->GetName());
            EXPECT_EQ(c->GetCharacterInfo()->GetColour(), s->GetCharacterInfo()->GetColour());
            const APlayerRaceInfo& a = *s->GetRaceInfo();
            const APlayerRaceInfo& b = *c->GetRaceInfo();
            EXPECT_EQ(b.GetPosition(), a.GetPosition());
            EXPECT_EQ(b.GetResult(), a.GetResult());
            EXPECT_EQ(b.GetRoom(), a.GetRoom());
            EXPECT_EQ(b.GetPreviousRoom(), a.GetPreviousRoom());
            EXPECT_EQ(b.GetRespawnRoom(), a.GetRespawnRoom());
            EXPECT_EQ(b.GetRoomBeforeRespawnRoom(), a.GetRoomBeforeRespawnRoom());
            EXPECT_EQ(b.GetNextCheckpoint(), a.GetNextCheckpoint());
            EXPECT_EQ(b.GetLaps(), a.GetLaps());
            EXPECT_EQ(b.GetLives(), a.GetLives());
            EXPECT_EQ(b.GetTime(), a.GetTime());
            // The tolerance is half a step of a 0 to 1 range cut into 255, about 0.002. The
            // power-up time below gets a whole step of a 0 to 100 range cut into 65535, about
            // 0.0015, while the race time must match exactly.
            EXPECT_NEAR(b.GetEliminationMeter(), a.GetEliminationMeter(), 0.5f / 255);
            EXPECT_EQ(b.GetPowerUpKind(), a.GetPowerUpKind());
            EXPECT_EQ(b.GetCharges(), a.GetCharges());
            EXPECT_NEAR(b.GetPowerUpTime(), a.GetPowerUpTime(), 100.0f / 65535);
        }
    }

    ANetworkManager network;
    AServerPlayerManager server;
    AClientPlayerManager client;
};

} // namespace

TEST_F(PlayerReplication, FiveHundredSeededChanges)
{
    // The fixed seed repeats the same changes in each run, so the step number in a failure's trace
    // is enough to find the change again.
    Gimbrel::TRandom random(63);
    for (int profile = 0; profile < 5; ++profile)
        ASSERT_TRUE(server.AddAIPlayer(profile));
    for (int step = 0; step < 500; ++step)
    {
        SCOPED_TRACE(step);
        // Read anew each step, since additions and removals change it. It stays above zero because
        // only computer players are removed and the host remains.
        const int count = server.GetPlayerCount(0);
        APlayerInfo* player = server.GetPlayer(random.GetInt(0, count - 1), 0);
        APlayerRaceInfo& race = *player->GetRaceInfo();
        // Position and checkpoint take this as it is, so they also see -1. The setters given small
        // + 1 see 0 to 21.
        const int small = random.GetInt(-1, 20);
        switch (random.GetInt(0, 15))
        {
        case 0:
            // The result is ignored on purpose: once the table holds 32 players the addition is
            // refused, and the two sides must still agree.
            server.AddAIPlayer(random.GetInt(0, 30));
            break;
        case 1:
            // The upper bound is the count itself, one past the last index, so refused removals
            // are among the cases, as is a removal with no computer players left.
            server.RemoveAIPlayer(random.GetInt(0, server.GetAICount(0)));
            break;
        case 2: race.SetPosition(small); break;
        case 3: race.SetResult(random.GetInt(0, 6)); break;
        case 4: race.SetRooms(small + 1, random.GetInt(0, 300)); break;
        case 5: race.SetRespawnRooms(random.GetInt(0, 300), small + 1); break;
        case 6: race.SetNextCheckpoint(small); break;
        case 7: race.SetLaps(small + 1); break;
        case 8: race.SetLives(small + 1); break;
        case 9: race.SetTime(random.GetFloat() * 500.0f); break;
        case 10: race.SetEliminationMeter(random.GetFloat()); break;
        case 11: race.SetPowerUp(random.GetInt(-1, 7), small + 1, random.GetFloat() * 40.0f); break;
        case 12: race.TickPowerUp(random.GetFloat()); break;
        case 13: player->GetCharacterInfo()->SetName(("name" + std::to_string(step)).c_str()); break;
        case 14: player->GetCharacterInfo()->SetColour(std::uint32_t(random.GetInt(0, 0x7FFFFFFF))); break;
        default: race.Reset(); break;
        }
        Step();
        ExpectSame(0);
        // Stops at the first bad step, since a difference left in the tables would be reported
        // again by the steps after it.
        if (HasFailure())
            break;
    }
    // This asks for more than one count per step on average, with those from the setup included.
    EXPECT_GT(client.GetChangeCounter(), 500);
}

TEST_F(PlayerReplication, ADemoRecordedAfterTheComputerPlayersPlaysThemBack)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::string folder = std::string(QUILL_TEST_TMP) + "/Player_PlayerReplication";
    // The recording is named without a path, so the working folder is moved to a scratch folder
    // that already has a demos folder in it. The previous one is put back at the end for the tests
    // that follow.
    ASSERT_TRUE(Platform::MakeFolders((folder + "/demos").c_str()));
    ASSERT_TRUE(Gimbrel::ChangeFolder(folder.c_str()));
    for (int profile : {2, 6, 12})
        ASSERT_TRUE(server.AddAIPlayer(profile));
    // The lives and the third computer player's name are set and stepped through before recording
    // starts, so playback can show them only if the recording opens with the full state.
    server.GetPlayer(1, 0)->GetRaceInfo()->SetLives(5);
    server.GetPlayer(3, 0)->GetCharacterInfo()->SetName("third");
    Step();
    ASSERT_TRUE(network.StartRecording("players"));
    // This change falls inside the recording and so tests the other path, an update after the
    // opening state. 3.25 has an exact float value, so it can be compared for equality.
    server.GetPlayer(2, 0)->GetRaceInfo()->SetTime(3.25f);
    Step();
    Step();
    network.StopRecording();

    ASSERT_TRUE(network.StartPlayback("players"));
    for (int i = 0; i < 4; ++i)
        Step();
    // The server's live table has not changed since the recording, so it can serve as the expected
    // content of the playback table.
    ExpectSame(1);
    // A fatal failure in the helper does not end this test by itself. Without this check the lines
    // below could use a null player.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.GetAICount(1), 3);
    EXPECT_STREQ(client.GetPlayer(3, 1)->GetCharacterInfo()->GetName(), "third");
    EXPECT_EQ(client.GetPlayer(1, 1)->GetRaceInfo()->GetLives(), 5);
    EXPECT_EQ(client.GetPlayer(2, 1)->GetRaceInfo()->GetTime(), 3.25f);
    network.StopPlayback();
    std::filesystem::current_path(previous);
}
