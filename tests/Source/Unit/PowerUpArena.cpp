// The shipped arena's mystery spawner, headless with real physics and the
// in-process client watching: it keeps four power-ups on the floor, a
// porsche driving through one holds the resolved kind in the step it goes,
// and the client's ghosts carry the kind, spin and cycle the mystery.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/PowerUpTypes.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPowerUp.h"
#include "Unit/UnitSpawn.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

namespace
{

constexpr float kStep = 1.0f / 50;

using TestSupport::UnitsOf;

class PowerUpArena : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartLocalSession(m_Network));
        ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_arena01"));
        Step();
        const std::vector<ASVUnitSpawnPowerUp*> spawners = UnitsOf<ASVUnitSpawnPowerUp>(g_pServerUnitManager);
        ASSERT_EQ(spawners.size(), 1u);
        m_pSpawner = spawners[0];
    }
    void TearDown() override { TestSupport::EndLocalSession(m_Network); }

    // One frame in the game's order; the server units update first.
    void Step(const APlayerControl* control = nullptr)
    {
        if (control && m_pPorsche)
            m_pPorsche->SetControl(*control);
        TestSupport::StepLocalSession(m_Network, kStep);
        m_Time += kStep;
    }
    int Count() const { return int(UnitsOf<ASVUnitPowerUp>(g_pServerUnitManager).size()); }

    TestSupport::HeadlessGame m_Game;
    AServerPlayerManager m_Players;
    ANetworkManager m_Network;
    ASVUnitSpawnPowerUp* m_pSpawner = nullptr;
    ASVUnitControllable* m_pPorsche = nullptr;
    float m_Time = 0.0f;
};

TEST_F(PowerUpArena, TheSpawnerKeepsFourOnTheFloorAndAPorscheCollectsOne)
{
    EXPECT_EQ(m_pSpawner->GetSpawnCount(), 4);
    EXPECT_EQ(m_pSpawner->GetPowerUpKind(), POWERUP_MYSTERY);
    EXPECT_EQ(m_pSpawner->GetSpawnDelay(), 5.0f);
    EXPECT_EQ(m_pSpawner->GetRandomRange(), D3DXVECTOR3(20, 20, 2)) << "the level's range; unused for power-ups";
    const D3DXVECTOR3 spawner = m_pSpawner->GetPosition()->Centre;

    // The first at the first update after the 2 s initial delay, the rest
    // 5 s apart, each dropped from at most 20 above the spawner.
    std::vector<float> times;
    float highest = 0.0f;
    while (m_Time < 25.0f)
    {
        const int before = Count();
        Step();
        if (Count() > before)
        {
            times.push_back(m_Time);
            for (ASVUnitPowerUp* p : UnitsOf<ASVUnitPowerUp>(g_pServerUnitManager))
                highest = std::max(highest, p->GetPosition()->Centre.z - spawner.z);
        }
    }
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[0], 2.0f + kStep, 2 * kStep);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 5.0f, 2 * kStep) << i;
    EXPECT_LE(highest, ASVUnitSpawnPowerUp::kDropHeight + 0.5f);

    // Straight above the spawner they come to rest on the floor, each later
    // one on the one below it.
    std::vector<ASVUnitPowerUp*> powerUps = UnitsOf<ASVUnitPowerUp>(g_pServerUnitManager);
    ASSERT_EQ(powerUps.size(), 4u);
    std::sort(powerUps.begin(), powerUps.end(), [](ASVUnitPowerUp* a, ASVUnitPowerUp* b) {
        return a->GetPosition()->Centre.z < b->GetPosition()->Centre.z;
    });
    const float floorZ = powerUps[0]->GetPosition()->Centre.z;
    EXPECT_LT(floorZ, spawner.z - 5.0f) << "dropped onto the floor";
    for (int i = 0; i < 4; ++i)
    {
        const ABoundingSphere& s = *powerUps[std::size_t(i)]->GetPosition();
        const D3DXVECTOR3 v = powerUps[std::size_t(i)]->GetVelocity();
        EXPECT_EQ(powerUps[std::size_t(i)]->GetPowerUpType(), POWERUP_MYSTERY);
        EXPECT_NEAR(s.Centre.x, spawner.x, 0.5f) << i;
        EXPECT_NEAR(s.Centre.y, spawner.y, 0.5f) << i;
        if (i > 0)
        {
            // Resting on the one below (soft contacts let them sink in).
            const float above = s.Centre.z - powerUps[std::size_t(i - 1)]->GetPosition()->Centre.z;
            EXPECT_GT(above, s.Radius) << i;
            EXPECT_LT(above, 2.0f * s.Radius + 0.1f) << i;
        }
        EXPECT_LT(D3DXVec3Length(&v), 0.5f) << i;
    }

    // The client sees each with its kind, spinning; the mystery cycles
    // every 0.5 s without showing one kind twice in a row.
    std::vector<ACLUnitPowerUp*> ghosts = UnitsOf<ACLUnitPowerUp>(g_pClientUnitManager);
    ASSERT_EQ(ghosts.size(), 4u);
    ACLUnitPowerUp* watched = ghosts[0];
    const AUnitId watchedId = watched->GetId();
    for (ACLUnitPowerUp* ghost : ghosts)
        EXPECT_EQ(ghost->GetPowerUpType(), POWERUP_MYSTERY);
    int shown = watched->GetShownType();
    float spin = watched->GetSpinAngle();
    int changes = 0;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        ASSERT_EQ(FindUnit(watchedId), watched);
        const int now = watched->GetShownType();
        ASSERT_GE(now, POWERUP_MYSTERY);
        ASSERT_LE(now, POWERUP_FREEZECLOCK);
        changes += now != shown;
        shown = now;
        EXPECT_NE(watched->GetSpinAngle(), spin);
        spin = watched->GetSpinAngle();
    }
    EXPECT_GE(changes, 3) << "2 s of 0.5 s cycles";
    EXPECT_LE(changes, 4);

    // A porsche of player 0 drives straight through the stack.
    APlayerInfo* player = m_Players.GetPlayer(0, 0);
    ASSERT_NE(player, nullptr);
    const D3DXVECTOR3 direction(1, 0, 0);
    AUnitCreateData data;
    data.m_Position = D3DXVECTOR3(spawner.x, spawner.y, floorZ + 1.0f) - direction * 25.0f;
    FacingRotationFromDirection(direction, &data.m_Rotation);
    data.m_pStartSection = g_pServerWorldMapManager->GetMapArea()->GetRootSection();
    data.m_PlayerIndex = 0;
    m_pPorsche = static_cast<ASVUnitControllable*>(g_pServerUnitManager->CreateUnitByName("porsche", &data));
    ASSERT_NE(m_pPorsche, nullptr);
    ASSERT_EQ(player->GetUnit(), m_pPorsche);
    APlayerRaceInfo* race = player->GetRaceInfo();
    ASSERT_EQ(race->GetPowerUpKind(), -1);

    APlayerControl drive;
    drive.m_AxisY = 1.0f;
    bool collected = false;
    for (int i = 0; i < 250 && !collected; ++i)
    {
        Step(&drive);
        collected = race->GetPowerUpKind() != -1;
        // The kind arrives in the step a power-up goes, not before.
        ASSERT_EQ(collected, Count() < 4) << i;
    }
    ASSERT_TRUE(collected) << "the porsche reached the power-ups";
    EXPECT_GE(race->GetPowerUpKind(), POWERUP_SUPERSPEED) << "a mystery gives a concrete kind";
    EXPECT_LE(race->GetPowerUpKind(), POWERUP_SUPERSTRENGTH);
    Step();
    EXPECT_EQ(UnitsOf<ACLUnitPowerUp>(g_pClientUnitManager).size(), std::size_t(Count())) << "the ghosts went too";
}

} // namespace
