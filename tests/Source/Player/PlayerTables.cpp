/*
 * Checks how the player tables keep their slots: humans come first, computer players follow
 * without gaps, and each of a manager's two tables holds at most 32. Many tests call a manager
 * directly or broadcast join, leave, swap and state events on the global hooks, which needs no
 * network; the session tests let a local network raise them. After a change, ExpectConsistent
 * compares players with their slots, and Profiles shows which computer players are left and in
 * what order. The reference tests write slots to bytes on the server's side and read them back on
 * the client's, so both ends must agree on who sits where.
 */
#include "Player/PlayerManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/ServerNetworkInterface.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/EventHook.h"
#include "StreamBytes.h"

namespace
{

// Every slot below the count that holds a player knows its slot (and so does
// its race info); no slot beyond the count holds one.
void ExpectConsistent(const ABasePlayerManager& manager, int table)
{
    const int count = manager.GetPlayerCount(table);
    ASSERT_LE(count, ABasePlayerManager::kMaxPlayers);
    for (int slot = 0; slot < ABasePlayerManager::kMaxPlayers; ++slot)
    {
        APlayerInfo* player = manager.GetPlayer(slot, table);
        // The loop runs over the whole capacity rather than the count, so that a player left
        // behind after a table shrinks is found.
        if (slot >= count)
        {
            EXPECT_EQ(player, nullptr) << "slot " << slot;
            continue;
        }
        // Only computer slots must be filled. A human slot below the count may be empty, as when
        // slot 2 is added to a table without slots 0 and 1.
        if (slot >= manager.GetHumanCount(table))
        {
            ASSERT_NE(player, nullptr) << "slot " << slot;
        }
        if (player)
        {
            EXPECT_EQ(player->GetPlayerIndex(), slot);
            EXPECT_EQ(player->GetRaceInfo()->GetPlayerIndex(), slot);
        }
    }
}

// The profiles of the table's computer players, in slot order.
std::vector<int> Profiles(const ABasePlayerManager& manager, int table)
{
    std::vector<int> profiles;
    // The index counts computer players, not slots: with two humans, computer player 0 sits in
    // slot 2.
    for (int k = 0; k < manager.GetAICount(table); ++k)
        profiles.push_back(manager.GetAIPlayer(k, table)->GetAIProfile());
    return profiles;
}

// Stands in for the network. The two flags tell the managers whether the event is theirs and which
// table it concerns; the second slot matters only for a swap. The event is a local, so it is gone
// once the broadcast returns.
void RaisePlayerEvent(Gimbrel::TGenericDList& hooks, bool serverSide, bool playback, int slot,
                      int second = 0)
{
    APlayerEvent event;
    event.ServerSide = serverSide;
    event.DemoPlayback = playback;
    event.Slot = slot;
    event.SecondSlot = second;
    BroadcastEvent(hooks, &event);
}

void RaiseState(int state, int localSlot)
{
    ANetworkStateEvent event;
    event.State = state;
    event.LocalPlayerSlot = localSlot;
    BroadcastEvent(g_NetworkStateHooks, &event);
}

using Ints = std::vector<int>;

} // namespace

// One human and 31 computer players reach the limit of 32. Both ways of adding a computer player
// must then refuse and leave the counts alone.
TEST(PlayerTables, ThirtyThirdPlayerFails)
{
    AServerPlayerManager server;
    server.AddHumanSlot(0, 0);
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(server.AddAIPlayer(i));
    EXPECT_FALSE(server.AddAIPlayer(0));
    EXPECT_FALSE(server.AddAISlot(0, 0));
    EXPECT_EQ(server.GetPlayerCount(0), 32);
    EXPECT_EQ(server.GetAICount(0), 31);
    EXPECT_TRUE(server.IsHuman(0, 0));
    EXPECT_FALSE(server.IsHuman(1, 0));
    ExpectConsistent(server, 0);
    // The other table is untouched; tables beyond the two hold nothing.
    EXPECT_EQ(server.GetPlayerCount(1), 0);
    EXPECT_FALSE(server.AddAISlot(0, 2));
    EXPECT_EQ(server.GetPlayer(0, 2), nullptr);
    EXPECT_EQ(server.GetPlayer(32, 0), nullptr);
    EXPECT_EQ(server.GetPlayer(-1, 0), nullptr);
}

TEST(PlayerTables, HumanJoinMovesComputerPlayersUp)
{
    AServerPlayerManager server;
    server.AddHumanSlot(0, 0);
    // Kept to show by address that the join leaves the existing human's object in place instead of
    // making a new one.
    APlayerInfo* first = server.GetPlayer(0, 0);
    server.AddAIPlayer(4);
    server.AddAIPlayer(9);
    // The new human takes slot 1, so the computer players go from slots 1 and 2 to slots 2 and 3
    // in the same order.
    RaisePlayerEvent(g_PlayerJoinedHooks, true, false, 1);
    EXPECT_EQ(server.GetHumanCount(0), 2);
    EXPECT_EQ(server.GetPlayer(0, 0), first);
    EXPECT_EQ(Profiles(server, 0), (Ints{4, 9}));
    EXPECT_EQ(server.GetPlayer(2, 0)->GetAIProfile(), 4);
    ExpectConsistent(server, 0);

    // A join further on fills every slot up to it.
    RaisePlayerEvent(g_PlayerJoinedHooks, true, false, 4);
    EXPECT_EQ(server.GetHumanCount(0), 5);
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_NE(server.GetPlayer(slot, 0), nullptr);
    EXPECT_EQ(Profiles(server, 0), (Ints{4, 9}));
    ExpectConsistent(server, 0);

    // Events of the other side leave the table alone.
    RaisePlayerEvent(g_PlayerJoinedHooks, false, false, 6);
    EXPECT_EQ(server.GetHumanCount(0), 5);
}

TEST(PlayerTables, LeaveAfterTheNetworksSwap)
{
    AServerPlayerManager server;
    for (int slot = 0; slot < 3; ++slot)
        server.AddHumanSlot(slot, 0);
    server.AddAIPlayer(1);
    server.AddAIPlayer(2);
    // The addresses are kept because the swap must move the player objects themselves: the one
    // from slot 2 has to turn up in slot 1.
    APlayerInfo* last = server.GetPlayer(2, 0);
    APlayerInfo* host = server.GetPlayer(0, 0);

    // Slot 1 leaves: the network swaps the last human in, then the last
    // slot goes and the computer players move down.
    RaisePlayerEvent(g_PlayersSwappedHooks, true, false, 1, 2);
    // The leave names slot 2, the last human, because the swap has already brought the leaving
    // player there. The computer players then go from slots 3 and 4 to 2 and 3.
    RaisePlayerEvent(g_PlayerLeftHooks, true, false, 2);
    EXPECT_EQ(server.GetHumanCount(0), 2);
    EXPECT_EQ(server.GetPlayer(0, 0), host);
    EXPECT_EQ(server.GetPlayer(1, 0), last);
    EXPECT_EQ(Profiles(server, 0), (Ints{1, 2}));
    ExpectConsistent(server, 0);

    // A leave of a slot the table does not hold is ignored.
    QuillTest::LogCapture log;
    RaisePlayerEvent(g_PlayerLeftHooks, true, false, 5);
    EXPECT_EQ(server.GetPlayerCount(0), 4);
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "leave of player slot 5"), 1);
}

TEST(PlayerTables, JoinIntoAFullTable)
{
    // The joining value is a slot, so the humans afterwards number one more. In the second case
    // slot 10 makes 11 humans, which leaves 32 - 11 = 21 places and drops 4 of the 25 computer
    // players. The last case ends at 24 players and drops none.
    struct Case
    {
        int humans, computers, joining;
        int computersAfter;
    };
    const Case cases[] = {
        {7, 25, 7, 24},
        {7, 25, 10, 21},
        {1, 31, 31, 0},
        {3, 20, 3, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.joining);
        AServerPlayerManager server;
        for (int slot = 0; slot < c.humans; ++slot)
            server.AddHumanSlot(slot, 0);
        // The remainder keeps the profile within the known ones when there are more computer
        // players than profiles; the expected list below is built the same way.
        for (int i = 0; i < c.computers; ++i)
            server.AddAIPlayer(i % kAIOpponentProfileCount);
        QuillTest::LogCapture log;
        server.AddHumanSlot(c.joining, 0);
        EXPECT_EQ(server.GetHumanCount(0), c.joining + 1);
        EXPECT_EQ(server.GetAICount(0), c.computersAfter);
        // Each dropped computer player logs one warning, so the case that still has room must log
        // none.
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "is full"),
                  c.computers - c.computersAfter);
        // The first computer players stay, in order.
        Ints expected;
        for (int i = 0; i < c.computersAfter; ++i)
            expected.push_back(i % kAIOpponentProfileCount);
        EXPECT_EQ(Profiles(server, 0), expected);
        ExpectConsistent(server, 0);
    }
}

TEST(PlayerTables, RemovedComputerPlayerSlotTakesTheLast)
{
    AServerPlayerManager server;
    server.AddHumanSlot(0, 0);
    for (int profile : {10, 11, 12, 13})
        server.AddAIPlayer(profile);
    // With four computer players the valid indices are 0 to 3, so 4 is the first one past the end.
    EXPECT_FALSE(server.RemoveAIPlayer(4));
    EXPECT_FALSE(server.RemoveAIPlayer(-1));
    // The last computer player, profile 13, fills the hole at index 1, so the order becomes 10,
    // 13, 12. Removing index 2 afterwards takes the last one, and nothing has to move.
    ASSERT_TRUE(server.RemoveAIPlayer(1));
    EXPECT_EQ(Profiles(server, 0), (Ints{10, 13, 12}));
    ExpectConsistent(server, 0);
    ASSERT_TRUE(server.RemoveAIPlayer(2));
    EXPECT_EQ(Profiles(server, 0), (Ints{10, 13}));
    ExpectConsistent(server, 0);

    // Growing appends computer players with profile 0, and shrinking takes them from the end.
    // Counts out of range are clamped: 40 gives 31 beside the one human, and -3 gives none while
    // the human stays.
    server.SetAICount(4, 0);
    EXPECT_EQ(Profiles(server, 0), (Ints{10, 13, 0, 0}));
    server.SetAICount(1, 0);
    EXPECT_EQ(Profiles(server, 0), (Ints{10}));
    ExpectConsistent(server, 0);
    server.SetAICount(40, 0);
    EXPECT_EQ(server.GetPlayerCount(0), 32);
    server.SetAICount(-3, 0);
    EXPECT_EQ(server.GetPlayerCount(0), 1);
    EXPECT_EQ(server.GetAIPlayer(1, 0), nullptr);
}

TEST(PlayerTables, EnsureHumanSlotsFillsGaps)
{
    AClientPlayerManager client;
    client.AddAISlot(3, 0);
    // Adding slot 2 alone raises the human count to 3 but creates only that player, so slots 0 and
    // 1 are counted yet empty. The computer player has to move to slot 3.
    client.AddHumanSlot(2, 0);
    EXPECT_EQ(client.GetHumanCount(0), 3);
    EXPECT_EQ(client.GetPlayer(0, 0), nullptr);
    EXPECT_EQ(client.GetPlayer(1, 0), nullptr);
    APlayerInfo* third = client.GetPlayer(2, 0);
    // Creates players only where a slot is empty: 0, 1 and the new slot 3. The player already in
    // slot 2 keeps its object, as the address check shows.
    client.EnsureHumanSlots(4, 0);
    EXPECT_EQ(client.GetHumanCount(0), 4);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_NE(client.GetPlayer(slot, 0), nullptr);
    EXPECT_EQ(client.GetPlayer(2, 0), third);
    EXPECT_EQ(Profiles(client, 0), (Ints{3}));
    ExpectConsistent(client, 0);
}

TEST(PlayerTables, DemoPlayersGoToTheSecondTable)
{
    AClientPlayerManager client;
    // The playback flag sends the join to table 1. Slot 1 gives two humans there, while the live
    // table stays empty until the join without the flag.
    RaisePlayerEvent(g_PlayerJoinedHooks, false, true, 1);
    ASSERT_TRUE(client.AddAISlot(5, 1));
    EXPECT_EQ(client.GetPlayerCount(0), 0);
    EXPECT_EQ(client.GetHumanCount(1), 2);
    EXPECT_EQ(Profiles(client, 1), (Ints{5}));
    ExpectConsistent(client, 1);
    RaisePlayerEvent(g_PlayerJoinedHooks, false, false, 0);
    EXPECT_EQ(client.GetHumanCount(0), 1);
    EXPECT_EQ(client.GetHumanCount(1), 2);
}

TEST(PlayerTables, NetworkStateOfTheClient)
{
    AClientPlayerManager client;
    AServerPlayerManager server;
    EXPECT_EQ(client.GetOwnNetworkId(), -1);
    EXPECT_EQ(client.GetLocalPlayerIndex(), -1);
    client.AddHumanSlot(0, 0);
    client.AddHumanSlot(1, 0);
    client.AddAISlot(0, 1);
    server.AddHumanSlot(0, 0);
    // Points the local player at table 1 beforehand, so that the return to table 0 on connecting
    // can be seen.
    client.SetLocalPlayer(1, 1);
    EXPECT_EQ(client.GetLocalPlayerTable(), 1);

    // State 4 is the connected one. It sets the own id and the local slot and counts as a change,
    // but keeps the players already in the tables.
    RaiseState(4, 1);
    EXPECT_EQ(client.GetOwnNetworkId(), 1);
    EXPECT_EQ(client.GetLocalPlayerIndex(), 1);
    EXPECT_EQ(client.GetLocalPlayerTable(), 0);
    EXPECT_EQ(client.GetChangeCounter(), 1);
    EXPECT_EQ(client.GetPlayerCount(0), 2);
    EXPECT_TRUE(IsOwnClientPlayer(1));
    EXPECT_FALSE(IsOwnClientPlayer(0));

    // Any state but connected clears both tables; the server keeps its own.
    RaiseState(2, -1);
    EXPECT_EQ(client.GetChangeCounter(), 2);
    EXPECT_EQ(client.GetOwnNetworkId(), -1);
    EXPECT_EQ(client.GetPlayerCount(0), 0);
    EXPECT_EQ(client.GetPlayerCount(1), 0);
    EXPECT_EQ(client.GetPlayer(0, 0), nullptr);
    EXPECT_EQ(server.GetPlayerCount(0), 1);
    // The own id is -1 again at this point, yet asking for -1 must not match it, or an unset
    // player would pass for the own one.
    EXPECT_FALSE(IsOwnClientPlayer(-1));
}

TEST(PlayerTables, ClearAllEmptiesBothTables)
{
    AServerPlayerManager server;
    server.AddHumanSlot(0, 0);
    server.AddAISlot(1, 0);
    // A player in table 1 as well, so that clearing only the first table would fail the test.
    server.AddAISlot(2, 1);
    server.ClearAll();
    for (int table : {0, 1})
    {
        EXPECT_EQ(server.GetPlayerCount(table), 0);
        ExpectConsistent(server, table);
    }
    // The tables fill again afterwards.
    server.AddHumanSlot(0, 0);
    EXPECT_EQ(server.GetPlayerCount(0), 1);
}

namespace
{

// Writes the references back to back into one stream. WritePlayerRef takes no manager, so the
// bytes depend on the server manager and the network that the calling test has alive.
std::vector<std::uint8_t> WrittenRefs(const Ints& slots)
{
    return QuillTest::WrittenBytes([&](ANetworkBitStream& stream) {
        for (int slot : slots)
            AServerPlayerManager::WritePlayerRef(stream, slot);
        return true;
    });
}

// The bytes do not say how many references they hold, so the caller passes the count. The stream
// must not fail even when a reference cannot be resolved; that shows only as -1 in the result.
Ints ReadRefs(std::vector<std::uint8_t> bytes, std::size_t count, bool playback = false)
{
    Ints slots;
    bool failed = false;
    QuillTest::ReadBytes(
        std::move(bytes),
        [&](ANetworkBitStream& stream) {
            for (std::size_t i = 0; i < count; ++i)
                slots.push_back(AClientPlayerManager::ReadPlayerRef(stream, playback));
            return true;
        },
        &failed);
    EXPECT_FALSE(failed);
    return slots;
}

class SessionTables : public ::testing::Test
{
protected:
    // Runs the network alone. The managers follow through the events it raises, without their own
    // Run being called.
    void Step()
    {
        network.RunEarly(0.033f);
        network.RunLate(0.033f);
    }
    // Every human and its slot agree on both sides.
    void ExpectSameHumans()
    {
        EXPECT_EQ(server.GetHumanCount(0), network.GetPlayerCount());
        EXPECT_EQ(client.GetHumanCount(0), network.GetPlayerCount());
        ExpectConsistent(server, 0);
        ExpectConsistent(client, 0);
        Ints slots;
        for (int slot = 0; slot < server.GetPlayerCount(0); ++slot)
            slots.push_back(slot);
        // Sends every slot of the server's table through bytes and back, so host, remote and
        // computer players must all come out at the slot they went in with.
        EXPECT_EQ(ReadRefs(WrittenRefs(slots), slots.size()), slots);
    }

    ANetworkManager network;
    AServerPlayerManager server;
    AClientPlayerManager client;
};

} // namespace

TEST_F(SessionTables, SinglePlay)
{
    ASSERT_TRUE(network.StartLocalSession());
    Step();
    EXPECT_EQ(server.GetHumanCount(0), 1);
    EXPECT_EQ(client.GetHumanCount(0), 1);
    EXPECT_EQ(client.GetLocalPlayerIndex(), 0);
    EXPECT_EQ(client.GetOwnNetworkId(), 0);

    for (int profile : {FindProfileOfDifficulty(3, 0), FindProfileOfDifficulty(0, 2)})
        ASSERT_TRUE(server.AddAIPlayer(profile));
    EXPECT_EQ(server.GetPlayerCount(0), 3);
    EXPECT_STREQ(server.GetAIPlayer(0, 0)->GetCharacterInfo()->GetName(), "ai_b");
    EXPECT_STREQ(server.GetAIPlayer(1, 0)->GetCharacterInfo()->GetName(), "ai_g4");
    EXPECT_EQ(server.GetAIPlayer(1, 0)->GetCharacterInfo()->GetColour() >> 24, 0xFFu);
    ExpectConsistent(server, 0);

    // The host is 255 and id 0; computer players are their slots.
    EXPECT_EQ(WrittenRefs({0, 2}), (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 2}));
    EXPECT_EQ(ReadRefs(WrittenRefs({0, 1, 2}), 3), (Ints{0, 1, 2}));

    server.Run(0.5f);
    client.Run(0.5f);
    // Exactly 0.5 is expected because the earlier Step ran only the network and so added no time
    // to the players.
    EXPECT_FLOAT_EQ(server.GetPlayer(1, 0)->GetDeadTime(), 0.5f);
    EXPECT_FLOAT_EQ(client.GetPlayer(0, 0)->GetDeadTime(), 0.5f);
}

TEST_F(SessionTables, RemotePlayersJoinLeaveAndSwap)
{
    ASSERT_TRUE(network.StartLocalSession());
    Step();
    server.AddAIPlayer(2);
    server.AddAIPlayer(3);
    AServerNetworkInterface& interface = *network.GetServerInterface();
    // The three remote players take slots 1 to 3 behind the host, which pushes the computer
    // players from slots 1 and 2 to 4 and 5. That is why profile 2 is looked up in slot 4 below.
    for (std::uint32_t id : {101u, 102u, 103u})
        interface.NotifyPlayerCreated(id);
    Step();
    EXPECT_EQ(network.GetPlayerCount(), 4);
    EXPECT_EQ(Profiles(server, 0), (Ints{2, 3}));
    EXPECT_EQ(server.GetPlayer(4, 0)->GetAIProfile(), 2);
    ExpectSameHumans();

    // Slot 1 leaves: the last human moves into it on both sides.
    APlayerInfo* serverLast = server.GetPlayer(3, 0);
    APlayerInfo* clientLast = client.GetPlayer(3, 0);
    interface.NotifyPlayerDestroyed(101u);
    Step();
    EXPECT_EQ(network.GetPlayerCount(), 3);
    EXPECT_EQ(server.GetPlayer(1, 0), serverLast);
    EXPECT_EQ(client.GetPlayer(1, 0), clientLast);
    EXPECT_EQ(Profiles(server, 0), (Ints{2, 3}));
    EXPECT_EQ(interface.GetClientId(1), 103u);
    ExpectSameHumans();
    EXPECT_EQ(client.GetLocalPlayerIndex(), 0);

    // The last human leaves.
    interface.NotifyPlayerDestroyed(102u);
    Step();
    ExpectSameHumans();
    EXPECT_EQ(Profiles(server, 0), (Ints{2, 3}));
}

TEST(PlayerReferences, UnresolvableReferences)
{
    QuillTest::LogCapture log;
    AServerPlayerManager server;
    server.AddHumanSlot(0, 0);
    server.AddAISlot(0, 0);
    // No network: the human is written with the unknown id, and nothing
    // resolves it.
    const std::vector<std::uint8_t> bytes = WrittenRefs({0, 1});
    // A human takes five bytes: the marker 255 and a four-byte id with the low byte first, so FF
    // FF 00 00 is 65535. A computer player takes one byte, its slot, which stays below 32 and so
    // cannot be mistaken for the marker.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{255, 0xFF, 0xFF, 0, 0, 1}));
    EXPECT_EQ(log.Count(LOG_LEVEL_INFO, "Client index 0 returned an ID of 65535\n"), 1);
    // The computer player's slot comes back even without a network or a client manager, since only
    // a human's id has to be looked up.
    EXPECT_EQ(ReadRefs(bytes, 2), (Ints{-1, 1}));
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "No client network to look up client ID\n"), 1);

    // An id the client does not know.
    ANetworkManager network;
    ASSERT_TRUE(network.StartLocalSession());
    log.Clear();
    EXPECT_EQ(ReadRefs({255, 7, 0, 0, 0}, 1), (Ints{-1}));
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "Client ID 7 returned index -1\n"), 1);

    // Slots outside the table are written and read as nothing.
    log.Clear();
    EXPECT_EQ(ReadRefs(WrittenRefs({-1, 40}), 2), (Ints{-1, -1}));
    EXPECT_EQ(ReadRefs({200}, 1), (Ints{-1}));
    // Two warnings come from writing -1 and 40, two from reading back what was written for them,
    // and one from reading 200.
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "outside the player table"), 5);

    // A short stream fails.
    std::vector<std::uint8_t> cut = {255, 1, 0};
    ANetworkBitStream stream;
    stream.SetBuffer(cut.data(), 3, 0);
    EXPECT_EQ(AClientPlayerManager::ReadPlayerRef(stream, false), -1);
    EXPECT_TRUE(stream.HasOverflowed());
}
