// A host that does not play, on the shipped race: once the last player has
// left, the sections go inactive and the units resting in them keep their
// places (no contacts are gathered there, so nothing may fall).
#include <gtest/gtest.h>

#include <vector>

#include "Network/NetworkManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/GameTime.h"
#include "Root/WinMain.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Support/ScriptedJeeps.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

namespace
{

constexpr int kCrates = 6;

// Adding 0.5 rounds to the nearest whole number of steps, so a quotient such as 149.99 still runs
// 150.
void RunFor(AGameTime& time, ANetworkManager& network, float seconds)
{
    for (int i = 0; i < int(seconds / kFixedStep + 0.5f); ++i)
        TestSupport::StepServer(time, network);
}

// A unit that has gone missing reads as far below the world, so losing one during the run fails
// the distance check without a null access.
D3DXVECTOR3 PositionOf(AUnitId id)
{
    AUnit* unit = FindUnit(id);
    return unit && unit->GetPosition() ? unit->GetPosition()->Centre : D3DXVECTOR3(0, 0, -1.0e9f);
}

TEST(PlayerlessHost, RestingUnitsStayWhereTheyAreAfterTheLastPlayerLeaves)
{
    TestSupport::HeadlessGame game;
    AGameTime time;
    AServerPlayerManager players;
    ANetworkManager network;
    network.StartServerSide();
    g_pServerWorldMapManager->CreateMapArea();
    ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_race01"));
    TestSupport::JoinPlayerSlots(network, 1);
    // The joined player's own jeep goes with it; this one belongs to nobody.
    const std::vector<ASVUnitControllable*> jeeps = TestSupport::SpawnJeeps(1);
    ASSERT_EQ(jeeps.size(), 1u);
    // The jeep is spawned only to find a valid start position, which is copied before the jeep is
    // removed.
    const D3DXVECTOR3 spawn = jeeps[0]->GetPosition()->Centre;
    jeeps[0]->Remove();
    AUnitCreateData jeepData;
    jeepData.m_Position = spawn;
    jeepData.m_pStartSection = g_pServerWorldMapManager->GetMapArea()->GetRootSection();
    AUnit* jeep = g_pServerUnitManager->CreateUnitByName("porsche", &jeepData);
    ASSERT_NE(jeep, nullptr);
    // The jeep has to stay first, because the failure message names entry 0 as the jeep and the
    // others as crates.
    std::vector<AUnitId> ids = {jeep->GetId()};
    for (int i = 0; i < kCrates; ++i)
    {
        AUnitCreateData data;
        // The crates form a row from x -6 to 6.5 around the spawn, 8 to its side and 1 above it,
        // so they drop and settle.
        data.m_Position = spawn + D3DXVECTOR3(-6.0f + 2.5f * float(i), 8.0f, 1.0f);
        data.m_pStartSection = g_pServerWorldMapManager->GetMapArea()->GetRootSection();
        AUnit* crate = g_pServerUnitManager->CreateUnitByName("crate", &data);
        ASSERT_NE(crate, nullptr);
        ids.push_back(crate->GetId());
    }
    // The units need time to come to rest before their places are recorded.
    RunFor(time, network, 5.0f);
    std::vector<D3DXVECTOR3> resting;
    for (AUnitId id : ids)
        resting.push_back(PositionOf(id));

    // The only player leaves, and 20 seconds is long enough for an unsupported unit to fall far
    // past the limit of 0.5.
    network.OnPlayerEvent(false, 0, 0, 100);
    RunFor(time, network, 20.0f);
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        const D3DXVECTOR3 now = PositionOf(ids[i]);
        const D3DXVECTOR3 moved = now - resting[i];
        EXPECT_LT(D3DXVec3Length(&moved), 0.5f)
            << (i == 0 ? "jeep" : "crate") << " " << i << " from z " << resting[i].z << " to " << now.z;
    }
    // The units go before the map is unloaded, since they stand in its sections.
    g_pServerUnitManager->DestroyAllUnits();
    g_pServerUnitManager->RemoveMarkedUnits();
    network.StopServer();
    g_pServerWorldMapManager->Unload();
}

} // namespace
