// Missiles on real ODE: the launch, the straight flight with the nose along
// the motion, the seeker's target choice and dive, the path check, the
// explosion's push, and the ghost's smoke and explosion particles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ControllableTestSupport.h"
#include "Physics/PhysicsNames.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/GameTime.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitController.h"
#include "Unit/UnitMissile.h"
#include "Unit/UnitTrigger.h"

using namespace UnitTest;

namespace
{

// One step at 30 a second; the distances per step worked out in the tests rest on it.
constexpr float kDt = 1.0f / 30.0f;
// The nose of an unrotated missile points along -y, so a target ahead has a negative y.
const D3DXVECTOR3 kForward(0, -1, 0);

// A static box whose ray test is its geom's, so a segment meets its faces
// and not its bounding sphere.
class ASVTestWall : public ASVUnitActive
{
    GIMBREL_CLASS(ASVTestWall)
public:
    bool RayTest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, float* distance,
                 ARayTestSurface*) override
    {
        // Only the first physics object is tested, and a unit that has none is never hit. The
        // caller's surface record is left unfilled.
        return m_ObjectCount > 0 && g_pPhysicsManager->RayTest(&m_pObjects[0], origin, direction, length, distance,
                                                               nullptr);
    }
};
GIMBREL_REGISTER_CREATABLE(ASVTestWall, ASVUnitActive)

float AngleDegrees(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const float c = D3DXVec3Dot(&a, &b) / (D3DXVec3Length(&a) * D3DXVec3Length(&b));
    // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. A
    // zero-length vector makes c NaN, which fmax turns into -1: the result is 180 degrees, so the
    // upper limits in the tests fail instead of passing by accident.
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))) * 57.29578f;
}

// A positive angle turns from -y toward +x: Yaw(90) makes a missile fly along +x.
D3DXQUATERNION Yaw(float degrees)
{
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &g_UnitZ, degrees * kMissileDegreesToRadians);
    return q;
}

class MissileWorld : public ::testing::Test, public ControllableWorld
{
protected:
    void SetUp() override
    {
        // Physics gathers its sections from the fixture's area, so this has to be set before a
        // test steps or casts a ray.
        Physics().SetGatherer(&GatherAreaSections, &Area());
        m_Time.Update(kDt);
        // Two slots, because the tests give walkers the player indices 0 and 1 and look both
        // players up.
        m_Players.EnsureHumanSlots(2, 0);
    }
    void TearDown() override
    {
        // Destroying and removing are two steps, and both are done here while m_Players and m_Time
        // still exist. Those members are destroyed before the ControllableWorld base, so units
        // left to the base would outlive them.
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        g_pClientUnitManager->DestroyAllUnits();
        g_pClientUnitManager->RemoveMarkedUnits();
    }

    // A missile type: a ball of mass 1 and radius 0.35, round numbers.
    AUnitMissileTypeData* MissileType(const char* name, bool seeker, bool gravity)
    {
        AUnitType* type = m_Managers.AddType(name, ASVUnitMissile::StaticClassInfo(),
                                             ACLUnitMissile::StaticClassInfo());
        AUnitPhysicsTypeData* body =
            AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(0.35f, 0.35f, 0.35f));
        body->m_bGravity = gravity;
        body->m_bLightWeight = true;
        AddModelBlock(type, true, true, true)->m_ModelCount = 1;
        // The type receives the block and the caller keeps the pointer, so a test can still change
        // elevation or speed before it fires. Fire finds the type again through GetOwner.
        auto* missile = new AUnitMissileTypeData;
        missile->m_DieTime = 6;
        missile->m_InitialElevationAngle = 10;
        missile->m_InitialSpeed = 50;
        missile->m_MaxSpeed = 60;
        missile->m_bSeeker = seeker;
        missile->m_SeekActivateTime = 0.2f;
        missile->m_SeekSearchDistance = 100;
        missile->m_SeekThrust = 6;
        missile->m_SeekAngularSpeed = 4;
        missile->m_SeekAngularAcc = 1;
        // Centre distance 4, outer distance 12 and an impulse of 40 at full strength; the push
        // test below derives its speeds from these.
        missile->m_Explosion = {4, 12, 40, 1, 1};
        type->AddTypeData(missile);
        return missile;
    }
    ASVUnitMissile* Fire(AUnitMissileTypeData* data, const D3DXVECTOR3& position,
                         const D3DXQUATERNION& rotation = g_IdentityQuaternion, AUnit* shooter = nullptr,
                         AUnit* target = nullptr)
    {
        // Missiles accept only this kind of create data. A shooter or target that is not given
        // leaves its id unset, and without a target a seeker looks for one itself while it is
        // being created.
        AUnitCreateData_Target create;
        create.m_Position = position;
        create.m_Rotation = rotation;
        create.m_pStartSection = Root();
        if (shooter)
            create.m_Shooter = shooter->GetId();
        if (target)
            create.m_Target = target->GetId();
        return static_cast<ASVUnitMissile*>(g_pServerUnitManager->CreateUnit(data->GetOwner(), &create));
    }
    // A floating ball (no gravity) of mass 2.
    ASVUnitActive* Ball(const D3DXVECTOR3& position)
    {
        // The type is made on first use and shared by later balls of the same test. The fixture is
        // rebuilt for each test, so the pointer starts out null again.
        if (!m_pBall)
        {
            m_pBall = AddType("ball");
            AddPhysicsBlock(m_pBall, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(0.5f, 0.5f, 0.5f))->m_Mass = 2;
            m_pBall->GetTypeData<AUnitPhysicsTypeData>()->m_bGravity = false;
        }
        return MakeServer(m_pBall, position);
    }
    // A walker of player index player (mass 2, one body).
    ASVUnitControllable* Walker(const D3DXVECTOR3& position, int player)
    {
        if (!m_pWalker)
        {
            m_pWalker = HumanType("walker");
            m_pWalker->GetTypeData<AUnitPhysicsTypeData>()->m_bGravity = false;
        }
        return Make(m_pWalker, position, player);
    }
    // A static box unit of those half extents at the position.
    ASVUnitActive* Wall(const D3DXVECTOR3& position, const D3DXVECTOR3& half)
    {
        AUnitType* type = m_Managers.AddType("wall", ASVTestWall::StaticClassInfo());
        AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_BOX, half)->m_bDynamic = false;
        return MakeServer<ASVTestWall>(type, position);
    }
    // Flat ground 400 x 400, its top at z = 0.
    void MakeFloor() { ASSERT_NE(Wall(D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(200, 200, 1)), nullptr); }
    // Physics, then the units' updates, then the removal sweep.
    void Step()
    {
        // An exploding missile is gone when this returns, and a pointer to it must not be used
        // again. Tests therefore keep its id and ask FindUnit before touching the unit.
        Physics().Run(kDt);
        Area().UpdateUnits(kDt);
        g_pServerUnitManager->Run(kDt);
    }
    D3DXVECTOR3 Velocity(AUnit* unit) { return unit->GetVelocity(); }

    AGameTime m_Time;
    AServerPlayerManager m_Players;
    AUnitType* m_pBall = nullptr;
    AUnitType* m_pWalker = nullptr;
};

TEST_F(MissileWorld, LeavesAlongTheCreateForwardRaisedByTheElevation)
{
    AUnitMissileTypeData* data = MissileType("dumb", false, true);
    // Between them the rows cover level, raised and lowered launches and several headings. At 10
    // degrees the upward speed is 50 x sin(10) = 8.68.
    struct ACase
    {
        float elevation, yaw;
    } cases[] = {{10, 0}, {10, 90}, {0, -30}, {-5, 180}, {45, 45}};
    for (const ACase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.elevation << " degrees up, yawed " << c.yaw);
        // The elevation is read when the missile is created, so changing the shared block affects
        // the next shot.
        data->m_InitialElevationAngle = c.elevation;
        const D3DXQUATERNION yaw = Yaw(c.yaw);
        ASVUnitMissile* missile = Fire(data, D3DXVECTOR3(0, 0, 50), yaw);
        ASSERT_NE(missile, nullptr);
        const D3DXVECTOR3 v = Velocity(missile);
        EXPECT_NEAR(D3DXVec3Length(&v), 50.0f, 1e-3f);
        const D3DXVECTOR3 flat = RotatedBy(yaw, kForward);
        EXPECT_NEAR(v.z / 50.0f, std::sin(c.elevation * kMissileDegreesToRadians), 1e-5f);
        // With z dropped only the heading is left, which the elevation must not change.
        const D3DXVECTOR3 horizontal(v.x, v.y, 0);
        EXPECT_LT(AngleDegrees(horizontal, flat), 0.01f) << "heading kept";
        const D3DXVECTOR3 nose = RotatedBy(missile->GetPhysicsObject(0)->GetOrientation(), kForward);
        EXPECT_LT(AngleDegrees(nose, v), 0.01f) << "the nose points along the launch";
        EXPECT_TRUE(missile->GetLastPosition() == D3DXVECTOR3(0, 0, 50));
        EXPECT_FALSE(missile->GetTarget().HasSerial()) << "a dumb missile picks no target";
        g_pServerUnitManager->DestroyUnit(missile);
    }
}

TEST_F(MissileWorld, CreateNeedsMissileDataAndTargetCreateData)
{
    AUnitMissileTypeData* data = MissileType("dumb", false, true);
    AUnitCreateData plain;
    plain.m_pStartSection = Root();
    // The type is right but the create data is the plain kind. The second attempt below is the
    // reverse: proper create data, but a type without a missile block.
    EXPECT_EQ(g_pServerUnitManager->CreateUnit(data->GetOwner(), &plain), nullptr);
    AUnitType* bare = m_Managers.AddType("bare", ASVUnitMissile::StaticClassInfo());
    AddPhysicsBlock(bare, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(0.35f, 0.35f, 0.35f));
    AUnitCreateData_Target target;
    target.m_pStartSection = Root();
    EXPECT_EQ(g_pServerUnitManager->CreateUnit(bare, &target), nullptr);
    // A refused creation must not leave a half-made unit in the manager's list.
    EXPECT_TRUE(g_pServerUnitManager->GetUnits().IsEmpty());
}

TEST_F(MissileWorld, ADumbMissileClimbsWithItsNoseOnItsPathAndExplodesWhereItLands)
{
    MakeFloor();
    AUnitMissileTypeData* data = MissileType("dumb", false, true);
    ASVUnitMissile* missile = Fire(data, D3DXVECTOR3(0, 0, 3));
    ASSERT_NE(missile, nullptr);
    const AUnitId id = missile->GetId();
    float top = 0;
    D3DXVECTOR3 last(0, 0, 0);
    int steps = 0;
    for (; steps < 200 && FindUnit(id); ++steps)
    {
        // Taken before the step, because the missile may be gone after it. The last value is thus
        // the position one step before impact, up to about 1.7 units short.
        last = missile->GetPhysicsObject(0)->GetPosition();
        top = std::fmax(top, last.z);
        Step();
        if (!FindUnit(id))
            break;
        const D3DXVECTOR3 v = Velocity(missile);
        const D3DXVECTOR3 nose = RotatedBy(missile->GetPhysicsObject(0)->GetOrientation(), kForward);
        // Gravity adds 0.65 a second downward in each step, which turns a path flown at 50 by
        // about 0.75 degrees. The limit of 5 lets the nose trail the motion by a few steps.
        ASSERT_LT(AngleDegrees(nose, v), 5.0f) << "step " << steps;
    }
    EXPECT_EQ(FindUnit(id), nullptr) << "it exploded";
    EXPECT_GT(top, 3.5f) << "it climbed first";
    EXPECT_LT(last.z, 1.5f) << "down on the floor";
    // Flat ground from 3 up at 50 a second, 10 degrees up, under gravity 19.6.
    EXPECT_NEAR(-last.y, 55.0f, 10.0f);
    EXPECT_NEAR(last.x, 0.0f, 0.01f);
}

TEST_F(MissileWorld, ASeekerWithoutATargetDivesIntoTheGround)
{
    MakeFloor();
    // Without gravity and launched 10 degrees upward, this missile would climb for good, so only
    // its own steering can bring it down.
    AUnitMissileTypeData* data = MissileType("seeker", true, false);
    ASVUnitMissile* missile = Fire(data, D3DXVECTOR3(0, 0, 30), Yaw(90));
    ASSERT_NE(missile, nullptr);
    EXPECT_FALSE(missile->GetTarget().HasSerial());
    const AUnitId id = missile->GetId();
    D3DXVECTOR3 last(0, 0, 0);
    float time = 0;
    // The limit of 3 s is well below the m_DieTime of 6, so a missile that is gone has hit
    // something and has not simply run out of time.
    for (; time < 3.0f && FindUnit(id); time += kDt)
    {
        last = missile->GetPhysicsObject(0)->GetPosition();
        Step();
    }
    EXPECT_EQ(FindUnit(id), nullptr) << "it hit the floor within 3 s";
    EXPECT_LT(last.z, 3.0f);
    const float travelled = std::sqrt(last.x * last.x + last.y * last.y);
    // Straight ahead it would cover almost 150 units in 3 s.
    EXPECT_LT(travelled, 60.0f) << "down, not on and on ahead";
}

TEST_F(MissileWorld, ASeekerAimedAtItsOwnPositionKeepsItsForward)
{
    AUnitMissileTypeData* data = MissileType("seeker", true, false);
    ASVUnitMissile* missile = Fire(data, D3DXVECTOR3(0, 0, 30));
    ASSERT_NE(missile, nullptr);
    // Past the activation time of 0.2, so that the seeker's steering is in effect.
    missile->SetTimeAlive(1.0f);
    for (int i = 0; i < 5; ++i)
    {
        // The aim is the missile's own position, so the direction to it has zero length and cannot
        // be normalised. Steer is called directly and only physics runs, which keeps target search
        // and path check out of the test.
        missile->Steer(kDt, missile->GetPhysicsObject(0)->GetPosition());
        Physics().Run(kDt);
        const D3DXQUATERNION q = missile->GetPhysicsObject(0)->GetOrientation();
        const D3DXVECTOR3 w = Physics().GetAngularVelocity(missile->GetPhysicsObject(0));
        // Summing is enough: a NaN or an infinity in any one part makes the whole sum not finite.
        ASSERT_TRUE(std::isfinite(q.x + q.y + q.z + q.w) && std::isfinite(w.x + w.y + w.z)) << i;
    }
    EXPECT_FALSE(missile->GetPhysicsObject(0)->HasFlag(PHYSICS_INVALID));
}

TEST_F(MissileWorld, FindTargetPrefersAPlayerUnitInsideTheConeAndIgnoresOthers)
{
    AUnitMissileTypeData* data = MissileType("seeker", true, false);
    ASVUnitActive* shooter = Ball(D3DXVECTOR3(0, 2, 0));
    // Ahead is -y. The plain ball is nearer than the player's walker.
    ASVUnitActive* near = Ball(D3DXVECTOR3(0, -20, 0));
    ASVUnitControllable* player = Walker(D3DXVECTOR3(3, -40, 0), 1);
    // 0.8727 radians is 50 degrees. At 15 units this walker is closer than the other one at about
    // 40 and belongs to a player too, so only the angle rules it out.
    ASVUnitControllable* wide = Walker(D3DXVECTOR3(std::sin(0.8727f) * 15, -std::cos(0.8727f) * 15, 0), 0);
    ASVUnitActive* behind = Ball(D3DXVECTOR3(0, 20, 0));
    ASSERT_TRUE(shooter && near && player && wide && behind);
    ASVUnitMissile* missile = Fire(data, D3DXVECTOR3(0, 0, 0), g_IdentityQuaternion, shooter);
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->GetTarget(), player->GetId()) << "the player's unit beats the nearer ball";

    const D3DXVECTOR3 origin(0, 0, 0);
    EXPECT_EQ(missile->FindTarget(shooter, origin, kForward), player->GetId());
    // No removal sweep runs between these calls, so a destroyed unit has to stop being a candidate
    // at once.
    g_pServerUnitManager->DestroyUnit(player);
    EXPECT_EQ(missile->FindTarget(shooter, origin, kForward), near->GetId()) << "no player unit left";
    g_pServerUnitManager->DestroyUnit(near);
    EXPECT_FALSE(missile->FindTarget(shooter, origin, kForward).HasSerial())
        << "50 degrees off the nose, behind, or the shooter itself";
    // A chosen target stands even outside the cone.
    ASVUnitMissile* chosen = Fire(data, origin, g_IdentityQuaternion, shooter, behind);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetTarget(), behind->GetId());
    g_pServerUnitManager->DestroyUnit(behind);
    // With no shooter passed, nothing is left out on that account, and the ball at y = 2 becomes a
    // valid target for a nose along +y.
    EXPECT_EQ(missile->FindTarget(nullptr, origin, D3DXVECTOR3(0, 1, 0)), shooter->GetId())
        << "turned round, only the shooter lies ahead";
}

TEST_F(MissileWorld, PathBlockedMeetsAThinWallThatTheFlightWouldPassThrough)
{
    ASSERT_NE(Wall(D3DXVECTOR3(0, -20, 0), D3DXVECTOR3(5, 0.05f, 5)), nullptr);
    AUnitMissileTypeData* data = MissileType("fast", false, false);
    data->m_InitialElevationAngle = 0;
    data->m_InitialSpeed = 150;
    // From y = -2 at 5 a step: -17, then -22, across the 0.1 wall at -20.
    ASVUnitMissile* missile = Fire(data, D3DXVECTOR3(0, -2, 0));
    ASSERT_NE(missile, nullptr);
    // The wall's faces lie at y = -19.95 and -20.05, and it reaches 5 units to each side and
    // upward. The path ending at -19.9 comes closer than the missile's radius and still counts as
    // free: the test follows the line of the centre, not the swept ball.
    struct ACase
    {
        D3DXVECTOR3 from, to;
        bool blocked;
    } cases[] = {
        {{0, -18, 0}, {0, -22, 0}, true},   // through
        {{0, -22, 0}, {0, -18, 0}, true},   // back through
        {{0, -15, 0}, {0, -19.9f, 0}, false}, // short of it
        {{7, -18, 0}, {7, -22, 0}, false},  // beside it
        {{0, -18, 6}, {0, -22, 6}, false},  // over it
        {{0, -20, 0}, {0, -20, 0}, false},  // no motion
    };
    for (const ACase& c : cases)
        EXPECT_EQ(missile->PathBlocked(c.from, c.to), c.blocked)
            << c.from.x << " " << c.from.y << " " << c.from.z << " to " << c.to.y;

    const AUnitId id = missile->GetId();
    D3DXVECTOR3 last(0, 0, 0);
    // The fourth step would carry the missile from -17 to -22. Ten steps leave room to see it
    // beyond the wall if the path check failed.
    for (int i = 0; i < 10 && FindUnit(id); ++i)
    {
        last = missile->GetPhysicsObject(0)->GetPosition();
        Step();
    }
    EXPECT_EQ(FindUnit(id), nullptr);
    EXPECT_GT(last.y, -20.0f) << "it never got past the wall";
}

// Between the two distances the strength falls linearly in the squared distance. For 4 and 12 at a
// squared distance of 80 it is (144 - 80) / (144 - 16) = 0.5. With equal distances that would
// divide by zero, so the rows with 5 and 5 and with 0 and 0 pin down the result there.
TEST(ExplosionFalloff, FullInsideTheCentreNoneAtTheOuterDistanceNothingBeyond)
{
    struct ACase
    {
        float centre, outer, distance;
        bool reached;
        float falloff;
    } cases[] = {
        {4, 12, 0, true, 1},
        {4, 12, 3.99f, true, 1},
        {4, 12, 4, true, 1},
        {4, 12, std::sqrt(80.0f), true, 0.5f}, // half way in squares
        {4, 12, 12, true, 0},
        {4, 12, 12.01f, false, 0},
        {0, 10, 5, true, 0.75f},
        {5, 5, 4.9f, true, 1},
        {5, 5, 5, true, 0},                   // equal distances, exactly there
        {5, 5, 5.01f, false, 0},
        {0, 0, 0, true, 0},
    };
    for (const ACase& c : cases)
    {
        AUnitExplosionParams params;
        params.m_CentreDist = c.centre;
        params.m_OuterDist = c.outer;
        // No valid falloff is negative, so a call that reports a hit without writing the value is
        // caught.
        float falloff = -1;
        // The function takes the squared distance. When it reports no reach, the falloff is left
        // unchecked.
        const bool reached = ExplosionFalloff(params, c.distance * c.distance, &falloff);
        SCOPED_TRACE(testing::Message() << c.centre << "/" << c.outer << " at " << c.distance);
        EXPECT_EQ(reached, c.reached);
        if (c.reached)
        {
            EXPECT_NEAR(falloff, c.falloff, 1e-5f);
        }
    }
}

TEST_F(MissileWorld, ExplodePushesEachUnitByItsFalloffAndSparesSuperStrength)
{
    AUnitMissileTypeData* data = MissileType("dumb", false, false);
    // Parked 100 units up, far outside the outer distance, so the pushes are seen to come from the
    // point given to Explode and not from the missile's own position.
    ASVUnitMissile* missile = Fire(data, D3DXVECTOR3(0, 0, 100));
    ASSERT_NE(missile, nullptr);
    const D3DXVECTOR3 point(0, 0, 0);
    // Each ball has mass 2: an impulse of falloff x 40 gives 20 x falloff.
    struct ACase
    {
        D3DXVECTOR3 position;
        float falloff;
    } cases[] = {
        {{3, 0, 0}, 1}, {{0, std::sqrt(80.0f), 0}, 0.5f}, {{-12, 0, 0}, 0}, {{0, 0, -12.5f}, 0},
    };
    std::vector<ASVUnitActive*> balls;
    for (const ACase& c : cases)
        balls.push_back(Ball(c.position));
    // Both walkers stand 3 units from the point, inside the centre distance of 4, so each would
    // get the full push. Only the power-up of its player tells them apart.
    ASVUnitControllable* strong = Walker(D3DXVECTOR3(0, -3, 0), 0);
    ASVUnitControllable* weak = Walker(D3DXVECTOR3(0, 3, 0), 1);
    m_Players.GetPlayer(0, 0)->GetRaceInfo()->SetPowerUp(POWERUP_SUPERSTRENGTH, 0, 8.0f);
    m_Players.GetPlayer(1, 0)->GetRaceInfo()->SetPowerUp(POWERUP_SUPERSPEED, 0, 8.0f);
    missile->Explode(point);
    // One step lets the impulses become velocities. Balls and walkers have no gravity, so nothing
    // else adds to them.
    Physics().Run(kDt);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const ACase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "ball " << i);
        // The point is the origin, so a ball's position is also its offset from the explosion. The
        // lift is added before normalising: it tilts the push upward without making it stronger.
        // With a falloff of 0 the direction no longer matters.
        D3DXVECTOR3 expected = c.position + D3DXVECTOR3(0, 0, kExplosionLift);
        D3DXVec3Normalize(&expected, &expected);
        expected *= 20.0f * c.falloff;
        const D3DXVECTOR3 v = Velocity(balls[i]);
        EXPECT_NEAR(v.x, expected.x, 0.05f);
        EXPECT_NEAR(v.y, expected.y, 0.05f);
        EXPECT_NEAR(v.z, expected.z, 0.05f);
    }
    const D3DXVECTOR3 spared = Velocity(strong);
    EXPECT_LT(D3DXVec3Length(&spared), 1e-3f) << "superstrength is not pushed";
    const D3DXVECTOR3 pushed = Velocity(weak);
    // Mass 2 at full falloff gives a speed of 20; the limit of 15 leaves some slack.
    EXPECT_GT(D3DXVec3Length(&pushed), 15.0f) << "another power-up gives no shelter";
}

} // namespace
