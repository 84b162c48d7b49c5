// The shipped "porsche" shot at every wall of every shipped level at the
// fastest it goes (its top speed with the superspeed boost), full throttle:
// it stays on the near side of the wall, below the wall's top, and in the
// world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Rules/RulesWorld.h"
#include "Unit/PlayerControl.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace
{

constexpr float kStep = 1.0f / 30;
// "ForwardMaxSpeedCap" 40 with "SuperSpeedBoost" 1.5.
constexpr float kFastest = 60.0f;
// Height of the shot over the floor, and the run-up to the wall.
constexpr float kShotHeight = 1.0f;
constexpr float kRunUp = 12.0f;
constexpr float kWallHeight = 3.0f;

struct AWallShot
{
    int Room;
    D3DXVECTOR3 Start;
    D3DXVECTOR3 Direction;
    float WallDistance;
};

D3DXQUATERNION Facing(const D3DXVECTOR3& direction)
{
    // The jeep's forward is -y unturned.
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &g_UnitZ, std::atan2(direction.x, -direction.y));
    return q;
}

class WallShots : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartLocalSession(m_Network));
        ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel(GetParam()));
        TestSupport::StepServerSide(m_Network, kStep);
    }
    void TearDown() override { TestSupport::EndLocalSession(m_Network); }

    // From each room's centre, along x and y both ways: a wall of the
    // level within one module, over a level floor the jeep can run up on.
    std::vector<AWallShot> FindWalls()
    {
        AMapAreaSection* root = GetServerMapArea()->GetRootSection();
        const AMapRoomGraph* graph = GetServerMapArea()->GetRoomGraph();
        const D3DXVECTOR3 directions[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
        std::vector<AWallShot> shots;
        for (int r = 0; r < graph->GetRoomCount(); ++r)
        {
            const D3DXVECTOR3 centre = graph->GetRoom(r)->GetBox().Centre;
            float below = 0.0f;
            if (!RayCastUnits(root, centre, D3DXVECTOR3(0, 0, -1), 100.0f, &below, nullptr))
                continue;
            const float floor = centre.z - below;
            for (const D3DXVECTOR3& d : directions)
            {
                const D3DXVECTOR3 from(centre.x, centre.y, floor + kShotHeight);
                float wall = 0.0f;
                if (!RayCastUnits(root, from, d, 40.0f, &wall, nullptr) || wall < kRunUp + 2.0f)
                    continue;
                const D3DXVECTOR3 start = from + d * (wall - kRunUp);
                // Level from the run-up's start to the foot of the wall (not a
                // ramp's rise).
                bool level = true;
                for (float along = 0.0f; along <= kRunUp - 1.0f && level; along += 1.0f)
                {
                    const D3DXVECTOR3 at = start + d * along + D3DXVECTOR3(0, 0, 2);
                    float under = 0.0f;
                    level = RayCastUnits(root, at, D3DXVECTOR3(0, 0, -1), 10.0f, &under, nullptr) &&
                            std::fabs(at.z - under - floor) < 0.3f;
                }
                if (level)
                    shots.push_back({r, start, d, kRunUp});
            }
        }
        return shots;
    }

    ANetworkManager m_Network;
    TestSupport::HeadlessGame m_Game;
};

TEST_P(WallShots, AJeepAtItsFastestStaysInside)
{
    const std::vector<AWallShot> shots = FindWalls();
    ASSERT_FALSE(shots.empty());
    for (const AWallShot& shot : shots)
    {
        SCOPED_TRACE("room " + std::to_string(shot.Room) + " toward " + std::to_string(int(shot.Direction.x)) + " " +
                     std::to_string(int(shot.Direction.y)));
        AUnitCreateData data;
        data.m_Position = shot.Start;
        data.m_Rotation = Facing(shot.Direction);
        data.m_pStartSection = GetServerMapArea()->GetRootSection();
        AUnit* unit = g_pServerUnitManager->CreateUnitByName("porsche", &data);
        ASSERT_TRUE(unit && unit->IsKindOf<ASVUnitControllable>());
        auto* jeep = static_cast<ASVUnitControllable*>(unit);
        const AUnitId id = jeep->GetId();
        const D3DXVECTOR3 forward = jeep->GetForwardVector();
        ASSERT_GT(D3DXVec3Dot(&forward, &shot.Direction), 0.99f);
        for (int i = 0; i < jeep->GetPhysicsObjectCount(); ++i)
            g_pPhysicsManager->SetLinearVelocity(jeep->GetPhysicsObject(i), shot.Direction * kFastest);
        float furthest = 0.0f, highest = -1e9f;
        bool gone = false;
        for (int step = 0; step < 60; ++step)
        {
            AUnit* found = FindUnit(id);
            if (!found || found->IsMarkedRemoved())
            {
                gone = true;
                break;
            }
            APlayerControl control;
            control.m_AxisY = 1.0f;
            jeep->SetControl(control);
            TestSupport::StepServerSide(m_Network, kStep);
            const D3DXVECTOR3 moved = jeep->GetPosition()->Centre - shot.Start;
            furthest = std::max(furthest, D3DXVec3Dot(&moved, &shot.Direction));
            highest = std::max(highest, moved.z);
        }
        EXPECT_FALSE(gone) << "the jeep left the world";
        EXPECT_LT(furthest, shot.WallDistance) << "through or over the wall";
        EXPECT_LT(highest, kWallHeight - kShotHeight) << "up the wall";
        if (!gone)
            jeep->Remove();
        g_pServerUnitManager->RemoveMarkedUnits();
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, WallShots,
                         ::testing::Values("map_race01", "map_race02", "map_arena01", "map_puzzle01", "map_puzzle02"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
