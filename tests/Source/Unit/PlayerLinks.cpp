/*
 * Checks that a player table and the units made for its players stay in step. A unit is linked
 * when it is created with a player's index, and the join, swap and leave events then renumber
 * players and units together. The tests raise these events by hand in the order the network would,
 * so each expectation builds on the slots left by the step before. Units that are removed, or a
 * world that is unloaded, must leave no link behind, and client units go to the client's tables,
 * live and replay apart.
 */
#include <gtest/gtest.h>

#include "Network/NetworkEvents.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/EventHook.h"
#include "UnitTestSupport.h"

using namespace UnitTest;

namespace
{

class PlayerLinksTest : public ::testing::Test
{
protected:
    // m_Managers is declared first, so it is already there when the player manager is made. The
    // destructor body deletes the player manager before m_Managers goes; a change to the member
    // order would upset this.
    PlayerLinksTest() : m_pPlayers(new AServerPlayerManager()) {}
    ~PlayerLinksTest() override { delete m_pPlayers; }

    ASVTestUnit* MakeVehicle(int player)
    {
        AUnitCreateData data = MakeData("", AUnitId(), player);
        return static_cast<ASVTestUnit*>(
            g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVTestUnit::StaticClassInfo(), &data));
    }
    // The second slot matters for the swap event only; the join and leave events pass one slot.
    void Raise(Gimbrel::TGenericDList& list, int slot, int second = 0)
    {
        RaisePlayerEvent(list, true, slot, second);
    }

    Managers m_Managers;
    AServerPlayerManager* m_pPlayers;
};

TEST_F(PlayerLinksTest, VehiclesFollowTheirPlayers)
{
    ASSERT_TRUE(m_pPlayers->AddAIPlayer(0));
    ASVTestUnit* computer = MakeVehicle(0);
    EXPECT_EQ(m_pPlayers->GetPlayerUnit(0, 0), computer);
    EXPECT_EQ(m_pPlayers->GetPlayer(0, 0)->GetUnit(), computer);
    EXPECT_EQ(m_pPlayers->GetPlayerUnitPosition(0, 0), nullptr);
    EXPECT_EQ(m_pPlayers->GetPlayerUnitArea(0, 0), nullptr);
    // The unit keeps the index it was given even when no such player exists, but the table has no
    // entry for it.
    EXPECT_EQ(MakeVehicle(5)->GetPlayerIndex(), 5) << "no player 5: no link";
    EXPECT_EQ(m_pPlayers->GetPlayerUnit(5, 0), nullptr);

    // A human joins beside the computer player, which moves up a slot.
    Raise(g_PlayerJoinedHooks, 0);
    EXPECT_EQ(m_pPlayers->GetPlayerUnit(1, 0), computer);
    EXPECT_EQ(computer->GetPlayerIndex(), 1);
    ASVTestUnit* human = MakeVehicle(0);
    Raise(g_PlayerJoinedHooks, 1);
    ASVTestUnit* second = MakeVehicle(1);
    EXPECT_EQ(computer->GetPlayerIndex(), 2);

    // Human 0 of 2 leaves: the network swaps the last human in first.
    Raise(g_PlayersSwappedHooks, 0, 1);
    EXPECT_EQ(second->GetPlayerIndex(), 0);
    EXPECT_EQ(human->GetPlayerIndex(), 1);
    Raise(g_PlayerLeftHooks, 1);
    // The vehicle of a player who left is only marked, so its pointer can still be read until the
    // marked units are removed below. The computer player moves down from slot 2 to 1 to close the
    // gap.
    EXPECT_TRUE(human->IsMarkedRemoved());
    EXPECT_EQ(human->GetPlayerIndex(), -1);
    EXPECT_FALSE(second->IsMarkedRemoved());
    EXPECT_EQ(computer->GetPlayerIndex(), 1);
    EXPECT_EQ(m_pPlayers->GetPlayerUnit(1, 0), computer);

    // A gone vehicle is no vehicle.
    g_pServerUnitManager->RemoveMarkedUnits();
    computer->Remove();
    g_pServerUnitManager->RemoveMarkedUnits();
    EXPECT_EQ(m_pPlayers->GetPlayerUnit(1, 0), nullptr);
    EXPECT_EQ(m_pPlayers->GetPlayerUnit(0, 0), second);
}

TEST_F(PlayerLinksTest, WorldUnloadForgetsEveryVehicle)
{
    m_pPlayers->AddAIPlayer(0);
    m_pPlayers->AddAIPlayer(1);
    MakeVehicle(0);
    MakeVehicle(1);
    // The units themselves are not destroyed here; the event alone must make the table forget
    // them.
    SendWorldUnloadEvent(nullptr);
    EXPECT_EQ(m_pPlayers->GetPlayerUnit(0, 0), nullptr);
    EXPECT_EQ(m_pPlayers->GetPlayerUnit(1, 0), nullptr);
    // Slots reused by new units are not the old vehicles.
    MakeServerUnit();
    EXPECT_EQ(m_pPlayers->GetPlayerUnit(0, 0), nullptr);
}

TEST_F(PlayerLinksTest, ClientUnitsGoToTheClientTables)
{
    AClientPlayerManager client;
    client.SetAICount(1, 0);
    client.SetAICount(1, 1);
    AUnitCreateData live = MakeData("", MakeId(0, 1, 3), 0);
    AUnit* ghost = g_pClientUnitManager->CreateUnitOfClass(nullptr, ACLTestUnit::StaticClassInfo(), &live);
    // Differs from the live id in the first argument only, and that is what sends the unit to
    // table 1 and not to table 0.
    AUnitCreateData replay = MakeData("", MakeId(3, 1, 3), 0);
    AUnit* replayed =
        g_pClientUnitManager->CreateUnitOfClass(nullptr, ACLTestUnit::StaticClassInfo(), &replay);
    EXPECT_EQ(client.GetPlayerUnit(0, 0), ghost);
    EXPECT_EQ(client.GetPlayerUnit(0, 1), replayed);
    // The server's manager is alive at the same time and must not take up client units.
    EXPECT_EQ(m_pPlayers->GetPlayerUnit(0, 0), nullptr);
}

} // namespace
