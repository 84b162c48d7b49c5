// A vehicle that leaves the world: on a race made as the level builder makes
// one (a start and straights, no end piece) the player drives off the open
// end; the world removes the fallen vehicle within a few seconds and the
// race puts the player back. In the arena the same fall costs a life.
#include <gtest/gtest.h>

#include "RulesGame.h"
#include "Physics/PhysicsManager.h"
#include "Rules/ArenaGameRules.h"
#include "Rules/RaceGameRules.h"
#include "Support/LayoutDefinitions.h"
#include "Unit/PlayerControl.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitControllable.h"

namespace
{

using RulesTest::kStep;

constexpr const char* kOpenRace = R"(<Definitions>
  <Layout Name="open_end_race" Class="RMFixedRaceLayout" GameTypes="race*">
    <Section Name="race_start"/><Section Name="race_straight"/><Section Name="race_straight"/>
  </Layout>
</Definitions>
)";

class LeavingTheWorld : public RulesTest::Game
{
protected:
    ASVUnitControllable* Vehicle()
    {
        AUnit* unit = m_Players.GetPlayerUnit(0, 0);
        return unit && unit->IsKindOf<ASVUnitControllable>() ? static_cast<ASVUnitControllable*>(unit) : nullptr;
    }
    // Full throttle straight ahead until the vehicle is gone; the seconds
    // from its leaving the level's box (downward or sideways) to its removal.
    float DriveOffTheEnd()
    {
        const ABoundingBox level = GetServerRoomGraph()->GetBounds();
        float outside = -1.0f;
        for (float t = 0.0f; t < 60.0f; t += kStep)
        {
            ASVUnitControllable* vehicle = Vehicle();
            if (!vehicle)
                return outside < 0.0f ? -1.0f : t - outside;
            APlayerControl control;
            control.m_AxisY = 1.0f;
            vehicle->SetControl(control);
            const D3DXVECTOR3 c = vehicle->GetPosition()->Centre;
            if (outside < 0.0f && (c.z < level.Min.z || c.x < level.Min.x || c.x > level.Max.x ||
                                   c.y < level.Min.y || c.y > level.Max.y))
                outside = t;
            Run(kStep);
        }
        ADD_FAILURE() << "the vehicle never left the level";
        return -1.0f;
    }
};

TEST_F(LeavingTheWorld, TheRaceGetsItsVehicleBackAfterAFallOffTheOpenEnd)
{
    ASSERT_TRUE(TestSupport::ReadDefinitionText(kOpenRace));
    Load("open_end_race");
    Start<ARaceGameRules>("race_lap1", 0);
    RunStart();
    ASSERT_NE(Vehicle(), nullptr);
    const float fall = DriveOffTheEnd();
    EXPECT_GT(fall, 0.0f);
    EXPECT_LT(fall, 4.0f) << "removed within a few seconds of leaving the level";
    Run(2.2f);
    ASSERT_NE(Vehicle(), nullptr) << "respawned";
    EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_PLAYING);
    EXPECT_GT(Vehicle()->GetPosition()->Centre.z, GetServerRoomGraph()->GetBounds().Min.z);
}

TEST_F(LeavingTheWorld, TheArenaTakesALifeForAFallOffADrop)
{
    Load("map_arena01");
    Start<AArenaGameRules>("arena_lastman_3lives", 1);
    RunStart();
    const std::vector<RulesTest::Drop> drops = RulesTest::FindDrops();
    ASSERT_FALSE(drops.empty());
    ASVUnitControllable* vehicle = Vehicle();
    ASSERT_NE(vehicle, nullptr);
    vehicle->Teleport(drops[0].Edge + drops[0].Outward * 3.0f, D3DXQUATERNION(0, 0, 0, 1), GetServerMapArea());
    g_pPhysicsManager->SetLinearVelocity(vehicle->GetPhysicsObject(0), drops[0].Outward * 10.0f);
    int ticks = 0;
    for (; ticks < 20 * 30 && Vehicle(); ++ticks)
        Run(kStep);
    EXPECT_LT(float(ticks) * kStep, 4.0f) << "removed within a few seconds of the drop";
    Run(2.2f);
    EXPECT_NE(Vehicle(), nullptr);
    EXPECT_EQ(Race(0)->GetLives(), 2);
}

} // namespace
