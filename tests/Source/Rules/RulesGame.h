// A rules game on a shipped level in the in-process session: the server's
// players, rules manager and world stepped together, players added and
// vehicles taken away by the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Network/NetworkManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/RulesWorld.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Support/RulesFrame.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

namespace RulesTest
{

constexpr float kStep = 1.0f / 30;

// False when no floor lies within 100 below; else the point moves to 1
// above it, so that a vehicle made there settles on it and holds it.
inline bool OnFloor(AMapSpawnPoint* point)
{
    float floor = 0.0f;
    if (!RayCastUnits(GetServerMapArea()->GetRootSection(), point->m_Position, D3DXVECTOR3(0, 0, -1), 100.0f,
                      &floor, nullptr))
        return false;
    point->m_Position.z -= floor - 1.0f;
    return true;
}

// The open far edge of a dead end (1.5 above its floor) and the way out.
struct Drop
{
    D3DXVECTOR3 Edge;
    D3DXVECTOR3 Outward;
};

// The dead ends of the server's graph whose far side, one module (40) long,
// has no wall at the height of a vehicle.
inline std::vector<Drop> FindDrops()
{
    AMapAreaSection* root = GetServerMapArea()->GetRootSection();
    const AMapRoomGraph* graph = GetServerRoomGraph();
    std::vector<Drop> drops;
    for (int i = 0; i < graph->GetRoomCount(); ++i)
    {
        const AMapRoomNode* room = graph->GetRoom(i);
        if (room->GetLinks().size() != 1)
            continue;
        D3DXVECTOR3 away = room->GetBox().Centre - room->GetLinks()[0].m_pTarget->GetBox().Centre;
        away.z = 0.0f;
        D3DXVec3Normalize(&away, &away);
        float floor = 0.0f, wall = 0.0f;
        if (!RayCastUnits(root, room->GetBox().Centre, D3DXVECTOR3(0, 0, -1), 100.0f, &floor, nullptr))
            continue;
        const D3DXVECTOR3 ground = room->GetBox().Centre - D3DXVECTOR3(0, 0, floor - 1.5f);
        // Three rays side by side: one along a triangle's edge may slip
        // through a wall.
        const D3DXVECTOR3 side(away.y, -away.x, 0.0f);
        bool open = true;
        for (float offset : {-2.0f, 0.0f, 2.0f})
            open = open && !RayCastUnits(root, ground + side * offset, away, 40.0f, &wall, nullptr);
        if (open)
            drops.push_back({ground + away * 20.0f, away});
    }
    return drops;
}

class Game : public ::testing::Test
{
protected:
    // The level loaded and stepped once; checkpoint 0's room has spawn points.
    void Load(const char* level)
    {
        ASSERT_TRUE(TestSupport::StartLocalSession(m_Network));
        ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel(level));
        m_Level = level;
        TestSupport::StepServerSide(m_Network, kStep);
        m_pStartRoom = GetServerRoomGraph()->GetCheckpointRoom(0);
        ASSERT_GT(m_pStartRoom->GetSpawnPointCount(), 0);
    }
    void TearDown() override
    {
        m_Rules.ClearRules();
        TestSupport::EndLocalSession(m_Network);
    }

    // The human of the session and `computers` more.
    template <class TRules>
    TRules* Start(const char* variant, int computers)
    {
        for (int i = 0; i < computers; ++i)
            EXPECT_TRUE(m_Players.AddAIPlayer(0));
        // Players wait before the game as they do while a level loads.
        m_Players.UpdateAliveTimers(3.0f, 0);
        EXPECT_TRUE(m_Rules.SetRules(AServerGameRulesManager::FindVariant(variant), nullptr));
        return static_cast<TRules*>(m_Rules.GetRules());
    }
    // Server ticks for the seconds given, stopping when the rules end.
    void Run(float seconds)
    {
        for (float t = 0.0f; t < seconds && m_Rules.GetRules(); t += kStep)
        {
            TestSupport::StepServerRules(m_Network, m_Players, m_Rules, kStep);
        }
    }
    // Until phase 2; the ticks it took.
    int RunStart()
    {
        int ticks = 0;
        for (; ticks < 200 && Phase() == 1; ++ticks)
            Run(kStep);
        EXPECT_EQ(Phase(), 2);
        return ticks;
    }
    // The player's vehicle removed (the world's sweep takes it next tick).
    void Lose(int slot)
    {
        AUnit* unit = m_Players.GetPlayerUnit(slot, 0);
        ASSERT_NE(unit, nullptr) << "player " << slot << " has no vehicle to lose";
        unit->Remove();
    }
    // Every unit gone and no computer player left, and the level loaded
    // again (its floor and objects are units too), for another round.
    void ClearRound()
    {
        m_Rules.ClearRules();
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        m_Players.SetAICount(0, 0);
        ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel(m_Level.c_str()));
        TestSupport::StepServerSide(m_Network, kStep);
    }
    APlayerRaceInfo* Race(int slot) { return m_Players.GetPlayer(slot, 0)->GetRaceInfo(); }
    AGameRulesState* State() { return m_Rules.GetState(); }
    int Phase() { return State()->GetPhase(); }

    TestSupport::HeadlessGame m_Game;
    AServerPlayerManager m_Players;
    ANetworkManager m_Network;
    AServerGameRulesManager m_Rules;
    const AMapRoomNode* m_pStartRoom = nullptr;
    std::string m_Level;
};

} // namespace RulesTest
