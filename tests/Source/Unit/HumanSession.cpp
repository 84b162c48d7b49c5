// A human on a floor in the in-process session: it walks where its
// player's control packets point, turns to its target, rights itself,
// brakes when the packets stop, rides a vehicle and dies.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ControllableTestSupport.h"
#include "Network/NetworkManager.h"
#include "Network/Packets.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Support/LocalSession.h"
#include "World/WorldMapManager.h"

using namespace UnitTest;

namespace
{

using TestSupport::MakeWorldMap;

// The session, a static floor whose top is z = 0, and player 0's human.
class HumanSession : public ::testing::Test
{
protected:
    // The session advances in steps of 0.02 s, so Run turns 0.5 s into 25 steps and 1.5 s into 75.
    static constexpr float kStep = 1.0f / 50;

    // The order matters: both maps exist before the session starts, and the units are created only
    // once the map has content and the player has joined. A failed ASSERT here skips the test
    // body, but TearDown still runs, which is why the map pointers start as null.
    void SetUp() override
    {
        m_pServerMap = MakeWorldMap(1);
        m_pClientMap = MakeWorldMap(2);
        ASSERT_TRUE(TestSupport::StartLocalSession(m_Network));
        ASSERT_TRUE(m_pServerMap->CreateEmptyContent());
        for (int i = 0; i < 3; ++i)
            Step();
        ASSERT_EQ(m_Network.GetPlayerCount(), 1);
        ASSERT_NE(m_Players.GetPlayer(0, 0), nullptr);

        AUnitType* floor = m_Managers.AddType("floor", ASVUnitActive::StaticClassInfo());
        // The box is centred at z = -1 and its top is at 0, so the sizes are half extents: -1 + 1
        // = 0. Being not dynamic, it stays put under the human.
        AddPhysicsBlock(floor, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(200, 200, 1))->m_bDynamic = false;
        ASSERT_NE(Create(floor, D3DXVECTOR3(0, 0, -1)), nullptr);
        m_pHumanType = m_Managers.AddType("human", ASVUnitControllablePlayer::StaticClassInfo(),
                                          ACLUnitControllable::StaticClassInfo());
        AUnitPhysicsTypeData* body =
            AddPhysicsBlock(m_pHumanType, AUnitPhysicsTypeData::SHAPE_CAPSULE, D3DXVECTOR3(0.4f, 0.4f, 1.0f));
        body->m_Mass = 2.0f;
        AddModelBlock(m_pHumanType, true, true, true)->m_ModelCount = 1;
        AddHumanControl(m_pHumanType);
        // The player index 0 makes the human a unit of player 0. The cast is unchecked and relies
        // on the server class named in AddType above.
        m_pHuman = static_cast<ASVUnitControllable*>(Create(m_pHumanType, D3DXVECTOR3(0, 0, 0.95f), 0));
        ASSERT_NE(m_pHuman, nullptr);
        m_Players.GetPlayer(0, 0)->SetUnit(m_pHuman);
        Step();
    }
    // The session ends while both maps still exist; only then are they deleted, as this fixture
    // holds them by raw pointer. After a SetUp that stopped early a null map is fine to delete.
    void TearDown() override
    {
        TestSupport::EndLocalSession(m_Network);
        delete m_pClientMap;
        delete m_pServerMap;
    }
    // The default player of -1 is used for units that belong to nobody, such as the floor. Units
    // start in the root section of the server's map, so the map needs its content first.
    AUnit* Create(AUnitType* type, const D3DXVECTOR3& position, int player = -1)
    {
        AUnitCreateData data;
        data.m_pStartSection = m_pServerMap->GetMapArea()->GetRootSection();
        data.m_Position = position;
        data.m_PlayerIndex = player;
        return g_pServerUnitManager->CreateUnit(type, &data);
    }
    void Step()
    {
        TestSupport::StepLocalSession(m_Network, kStep);
    }
    // Steps for the time, sending the control before each step when given.
    void Run(float seconds, const APlayerControl* control = nullptr)
    {
        // Adding 0.5 before the cast rounds to the nearest count. Without it a quotient such as
        // 4.9999 for 0.1 s would lose a step.
        for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
        {
            // With no control nothing is sent at all, which differs from sending a zero record:
            // this is how the tests let the packets stop.
            if (control)
                APacketPlayerControl::Send(*control);
            Step();
        }
    }
    static ACLUnitControllable* Ghost(AUnit* unit) { return TestSupport::ClientGhostOf<ACLUnitControllable>(unit); }
    D3DXVECTOR3 Position() { return m_pHuman->GetPosition()->Centre; }
    D3DXVECTOR3 Velocity() { return m_pHuman->GetVelocity(); }

    // Members are built in this order and destroyed in reverse, so the physics manager outlives
    // the managers, the players and the network declared after it.
    APhysicsManager m_Physics;
    Managers m_Managers;
    AServerPlayerManager m_Players;
    AWorldMapManager* m_pServerMap = nullptr;
    AWorldMapManager* m_pClientMap = nullptr;
    ANetworkManager m_Network;
    AUnitType* m_pHumanType = nullptr;
    ASVUnitControllable* m_pHuman = nullptr;
};

APlayerControl Walk(float x, float y)
{
    // Only the axes are set; flags and target keep the defaults of APlayerControl.
    APlayerControl control;
    control.m_AxisX = x;
    control.m_AxisY = y;
    return control;
}

} // namespace

TEST_F(HumanSession, WalksTurnsRightsItselfAndBrakes)
{
    Run(0.5f);
    EXPECT_NEAR(Position().z, 0.9f, 0.1f) << "standing on the floor";
    const APlayerControl east = Walk(1, 0);
    Run(1.5f, &east);
    // At the full speed of 6, 1.5 s would cover 9 units; asking for 5 leaves room for the start
    // from rest.
    EXPECT_GT(Position().x, 5.0f);
    EXPECT_NEAR(Velocity().x, 6.0f, 0.3f) << "MoveSpeed";
    EXPECT_NEAR(Position().y, 0.0f, 0.2f);
    // The x at the moment of the turn. The eastward speed dies away over some distance, so the
    // check below allows a further slide of 0.5 to 2.5 units.
    const float x = Position().x;
    const APlayerControl north = Walk(0, 1);
    Run(1.0f, &north);
    EXPECT_GT(Position().y, 3.0f);
    EXPECT_NEAR(Velocity().y, 6.0f, 0.5f);
    EXPECT_LT(std::fabs(Velocity().x), 0.5f);
    EXPECT_NEAR(Position().x, x + 1.5f, 1.0f);

    // A target to the west: it turns its forward (-y) toward it.
    APlayerControl face;
    const D3DXVECTOR3 here = Position();
    // The target is 50 units off and level with the human, so small movements while turning hardly
    // change its direction.
    face.m_TargetPosition = D3DXVECTOR4(here.x - 50, here.y, here.z, 1);
    face.m_Flags = PLAYER_CONTROL_TARGET_POSITION;
    Run(3.0f, &face);
    const D3DXVECTOR3 forward = m_pHuman->GetForwardVector();
    // An x below -0.95 means the forward vector is within about 18 degrees of due west.
    EXPECT_LT(forward.x, -0.95f) << forward.x << " " << forward.y;

    // Tipped onto its side, it rights itself and walks on.
    D3DXQUATERNION tipped;
    // A quarter turn about y lays the up vector level, so its z falls from 1 to about 0.
    D3DXQuaternionRotationAxis(&tipped, &g_UnitY, D3DX_PI / 2);
    m_Physics.SetOrientation(m_pHuman->GetPhysicsObject(0), tipped);
    m_Physics.SetPosition(m_pHuman->GetPhysicsObject(0), Position() + D3DXVECTOR3(0, 0, 0.2f));
    Run(0.1f, &east);
    // Five steps later it must still lean more than 60 degrees. This proves that the tip took
    // hold, so that the upright check after 3 s means something.
    EXPECT_LT(m_pHuman->GetUpVector().z, 0.5f);
    Run(3.0f, &east);
    EXPECT_GT(m_pHuman->GetUpVector().z, 0.95f) << "upright again";
    const float before = Position().x;
    Run(1.0f, &east);
    EXPECT_GT(Position().x, before + 4.0f) << "walks on";

    // The packets stop: after 1 s the control clears and it brakes.
    Run(0.9f);
    // 0.9 s without packets is still inside the 1 s limit. The next 1.5 s bring the silence to 2.4
    // s, which leaves about 1.4 s for braking.
    EXPECT_GT(Velocity().x, 4.0f) << "still the last control";
    Run(1.5f);
    const D3DXVECTOR3 rest = Velocity();
    EXPECT_LT(D3DXVec3Length(&rest), 0.1f) << "at rest";
    EXPECT_EQ(m_pHuman->GetControl().m_AxisX, 0.0f);
}

TEST_F(HumanSession, RidesAVehicleOfItsPlayerAndStepsOffWhenItGoes)
{
    AUnitType* vehicleType = m_Managers.AddType("seat", ASVUnitControllablePlayer::StaticClassInfo(),
                                                ACLUnitControllable::StaticClassInfo());
    AddPhysicsBlock(vehicleType, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(1, 2, 0.5f))->m_Mass = 10.0f;
    AddModelBlock(vehicleType, true, true, true)->m_ModelCount = 1;
    vehicleType->AddTypeData(new ATestSeatControlTypeData);
    // Made for player 0 as well, so human and vehicle have the same owner.
    auto* vehicle = static_cast<ASVUnitControllable*>(Create(vehicleType, D3DXVECTOR3(8, 0, 0.5f), 0));
    ASSERT_NE(vehicle, nullptr);
    // A new unit of the player becomes its unit; the human stays it.
    m_Players.GetPlayer(0, 0)->SetUnit(m_pHuman);
    Run(0.5f);
    ACLUnitControllable* humanGhost = Ghost(m_pHuman);
    ACLUnitControllable* vehicleGhost = Ghost(vehicle);
    ASSERT_NE(humanGhost, nullptr);
    ASSERT_NE(vehicleGhost, nullptr);
    EXPECT_EQ(humanGhost->GetMountedUnit(), nullptr);
    EXPECT_FALSE(humanGhost->IsInVehicle());

    // The client names the target by the id it knows the ghost by.
    APlayerControl enter;
    enter.SetTargetUnit(vehicleGhost);
    // The flag is or-ed in so that whatever SetTargetUnit put into the flags is kept.
    enter.m_Flags |= PLAYER_CONTROL_ENTER_VEHICLE;
    Run(0.1f, &enter);
    ASSERT_TRUE(m_pHuman->IsMounted());
    EXPECT_EQ(m_pHuman->GetMountedUnit(), vehicle);
    // The mount is checked on the server first; these further steps give it time to reach the
    // client's ghosts.
    Run(0.2f);
    EXPECT_EQ(humanGhost->GetMountedUnit(), vehicleGhost) << "the client shows the mounted unit";
    EXPECT_TRUE(humanGhost->IsInVehicle());

    m_Physics.SetLinearVelocity(vehicle->GetPhysicsObject(0), D3DXVECTOR3(0, 5, 0));
    const APlayerControl drive = Walk(0.5f, 1.0f);
    Run(0.5f, &drive);
    const D3DXVECTOR3 apart = Position() - vehicle->GetPosition()->Centre;
    EXPECT_LT(D3DXVec3Length(&apart), 0.5f) << "the rider follows the vehicle";
    EXPECT_FALSE(m_Physics.IsBodyEnabled(m_pHuman->GetPhysicsObject(0)));
    // The rider's packets end up in the vehicle's control, while the human's own axis stays 0, as
    // the next check shows.
    EXPECT_NEAR(vehicle->GetControl().m_AxisX, 0.5f, 0.01f) << "the rider's record drives the vehicle";
    EXPECT_EQ(m_pHuman->GetControl().m_AxisX, 0.0f);

    // Taken before the removal, as the height from which the rider is put 2 units up. Single steps
    // follow instead of Run, because the removal and the rider's dismount land in different steps.
    const D3DXVECTOR3 last = Position();
    vehicle->Remove();
    Step(); // swept
    EXPECT_FALSE(m_pHuman->IsMounted());
    Step(); // told after the physics step
    EXPECT_NEAR(Position().z, last.z + 2.0f, 0.3f) << "2 units up";
    EXPECT_TRUE(m_Physics.IsBodyEnabled(m_pHuman->GetPhysicsObject(0)));
    EXPECT_FALSE(m_pHuman->GetPhysicsObject(0)->HasFlag(PHYSICS_STEP_NOTIFY));
    Run(1.0f);
    EXPECT_NEAR(Position().z, 0.9f, 0.15f) << "on foot on the floor";
    EXPECT_EQ(humanGhost->GetMountedUnit(), nullptr);
}

TEST_F(HumanSession, AFinishedPlayersHumanFadesFloatsAndGoes)
{
    Run(0.2f);
    ACLUnitControllable* ghost = Ghost(m_pHuman);
    ASSERT_NE(ghost, nullptr);
    // The id is kept because the unit is gone at the end: the last lookup must go by id and not
    // touch m_pHuman.
    const AUnitId serverId = m_pHuman->GetId();
    m_Players.GetPlayer(0, 0)->GetRaceInfo()->SetResult(4);
    Step();
    ASSERT_TRUE(m_pHuman->IsDead());
    // The server marks the death in the step before; the ghost shows it one step later.
    Step();
    EXPECT_EQ(ghost->GetDeadValue(), 1);
    EXPECT_EQ(ghost->GetFadeMode(), GHOST_FADE_OUT);
    const float z = m_pHuman->GetPosition()->Centre.z;
    Run(4.0f);
    // It rises 1 unit per second, so 4 s lift it by 4.
    EXPECT_NEAR(m_pHuman->GetPosition()->Centre.z, z + 4.0f, 0.1f) << "rises";
    EXPECT_NEAR(ghost->GetGhostStrength(), kGhostFadeOutFloor, 0.05f);
    // Two single steps, 4 s and 4.5 s make 8.54 s since the result was set, so the unit must still
    // exist. The next 0.6 s bring it to 9.14 s, past the 9 s limit.
    Run(4.5f);
    EXPECT_EQ(FindUnit(serverId), m_pHuman);
    Run(0.6f);
    EXPECT_EQ(FindUnit(serverId), nullptr) << "removed 9 s after death";
}
