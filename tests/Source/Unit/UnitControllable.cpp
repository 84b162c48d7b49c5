// Server controllable units: the control record and its hand-over, the
// rules that clear it, rams, damage factors, death and the ghost fields;
// followers; the client ghost's models and queries.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ControllableTestSupport.h"
#include "LogCapture.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsContact.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Render/ModelInstance.h"
#include "Render/RenderItem.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"

using namespace UnitTest;
using QuillTest::LogCapture;

namespace
{

// Drives server controllable units, their followers and their client ghosts through short scripted
// scenes. A control record goes in through SetControl, Update applies the rules that keep or clear
// it, and the tests then read the record, the removal mark, the ram list or the dead timer. Ghost
// tests write a unit into a byte buffer and let a client ghost read it, whole or cut short.
// Followers are tested twice: their steering functions with plain vectors, and a whole follower
// that finds its leader through the player manager.
class ControllableTest : public ::testing::Test, public ControllableWorld
{
protected:
    static APlayerControl Axes(float x, float y, std::uint32_t flags = 0)
    {
        APlayerControl control;
        control.m_AxisX = x;
        control.m_AxisY = y;
        control.m_Flags = flags;
        return control;
    }
    static bool IsEmpty(const APlayerControl& control)
    {
        // m_TargetUnit is not looked at, so a record that still names a target but has no flags
        // and no axes counts as empty.
        return control.m_Flags == 0 && control.m_AxisX == 0.0f && control.m_AxisY == 0.0f;
    }
    // Writes the unit's ghost for player 0; the byte count.
    static int Write(ASVUnitControllable* unit, bool full, std::uint8_t* bytes, int size)
    {
        ANetworkBitStream out;
        out.SetBuffer(bytes, size, 1);
        unit->WriteGhost(out, 0, full);
        // An overflow marks the test as failed but does not stop it, and the position reached is
        // still returned.
        EXPECT_FALSE(out.HasOverflowed());
        return out.GetWriteBytePosition();
    }
};

} // namespace

TEST_F(ControllableTest, ARiderHandsItsControlToTheVehicle)
{
    auto* human = Make(HumanType(), D3DXVECTOR3(0, 0, 5), 0);
    auto* vehicle = Make(VehicleType(), D3DXVECTOR3(10, 0, 5), 0);
    // From here on the vehicle gets what is set on the rider. The control is still given to the
    // human, as a player's input would be.
    ASSERT_TRUE(vehicle->Mount(human));
    human->SetControl(Axes(0.5f, 1.0f, PLAYER_CONTROL_JUMP));
    EXPECT_TRUE(IsEmpty(human->GetControl())) << "the rider keeps an empty record";
    EXPECT_EQ(vehicle->GetControl().m_AxisX, 0.5f);
    EXPECT_EQ(vehicle->GetControl().m_Flags, PLAYER_CONTROL_JUMP);
    vehicle->Update(0.6f);
    human->SetControl(Axes(0.25f, 1.0f));
    // 1.2 s have passed since the first hand-over, so a record that had not been renewed would be
    // gone. Counted from the second one, the updates below reach 0.9 s, where it still holds, and
    // then 1.1 s, where it is cleared.
    vehicle->Update(0.6f);
    EXPECT_EQ(vehicle->GetControl().m_AxisX, 0.25f) << "renewed by the hand-over";
    vehicle->Update(0.3f);
    EXPECT_FALSE(IsEmpty(vehicle->GetControl()));
    vehicle->Update(0.2f);
    EXPECT_TRUE(IsEmpty(vehicle->GetControl())) << "1 s after the last hand-over";
}

TEST_F(ControllableTest, PutBackRequestHonouredAfterTwoSeconds)
{
    auto* unit = Make(VehicleType(), D3DXVECTOR3(0, 0, 5), 0);
    for (int i = 0; i < 2; ++i)
    {
        // The request is set again before each update, so that a refusal comes from the unit's age
        // and not from a missing flag. At exactly 2 s it is still refused; the update to 2.1 s
        // grants it.
        unit->SetControl(Axes(0, 0, ASVUnitControllable::kRespawnFlag));
        unit->Update(1.0f);
        EXPECT_FALSE(unit->IsMarkedRemoved()) << unit->GetTimeAlive();
    }
    unit->SetControl(Axes(0, 0, ASVUnitControllable::kRespawnFlag));
    unit->Update(0.1f);
    EXPECT_TRUE(unit->IsMarkedRemoved());
}

TEST_F(ControllableTest, ControlClearedOutsideTheDrivingPhasesAndWhenDead)
{
    AServerGameRulesManager rules;
    auto* unit = Make(VehicleType(), D3DXVECTOR3(0, 0, 5), 0);
    for (int phase = 0; phase <= AGameRulesState::kMaxPhase; ++phase)
    {
        rules.GetState()->SetPhase(phase);
        unit->SetControl(Axes(1, 1));
        // The step is far shorter than the second after which an old record expires, so an emptied
        // record is due to the phase.
        unit->Update(0.01f);
        EXPECT_EQ(IsEmpty(unit->GetControl()), phase != 0 && phase != 2) << phase;
    }
    // Phase 0 lets the control through, so what clears it below can only be the death.
    rules.GetState()->SetPhase(0);
    unit->Die();
    unit->SetControl(Axes(1, 1));
    unit->Update(0.01f);
    EXPECT_TRUE(IsEmpty(unit->GetControl())) << "dead";
}

TEST_F(ControllableTest, DeathRisesTurnsAndRemovesAfterNineSeconds)
{
    AServerPlayerManager players;
    players.AddHumanSlot(0, 0);
    APlayerInfo* player = players.GetPlayer(0, 0);
    ASSERT_NE(player, nullptr);
    auto* unit = Make(HumanType(), D3DXVECTOR3(0, 0, 5), 0);
    ASSERT_EQ(unit->GetAI(), nullptr) << "a human player has no computer driver";
    unit->Update(0.1f);
    EXPECT_FALSE(unit->IsDead());
    EXPECT_FALSE(unit->IsGhostDirty());

    // The unit is not told directly. Its next Update finds the result at the player and starts the
    // death.
    player->GetRaceInfo()->SetResult(4);
    unit->Update(0.5f);
    ASSERT_TRUE(unit->IsDead());
    EXPECT_EQ(unit->GetPhysicsObjectCount(), 0);
    EXPECT_EQ(unit->GetControllerCount(), 0);
    // Asking clears the mark, so the first call gives true and the second false. A further call
    // placed before this one would use it up.
    EXPECT_TRUE(unit->IsGhostDirty()) << "once";
    EXPECT_FALSE(unit->IsGhostDirty());
    // Taken after the update that killed the unit, so the differences below belong to a single
    // second.
    const float z = unit->GetPosition()->Centre.z;
    const D3DXQUATERNION q = unit->GetRotation();
    unit->Update(1.0f);
    EXPECT_NEAR(unit->GetPosition()->Centre.z, z + 1.0f, 1e-4f);
    D3DXQUATERNION expected = q;
    // Rotations about different axes do not commute, so x, y and z have to be applied in this
    // order to match the unit's turn.
    QuatRotateX(&expected, 0.02f);
    QuatRotateY(&expected, 0.2f);
    QuatRotateZ(&expected, 0.7f);
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&expected, &unit->GetRotation())), 1.0f, 1e-5f);
    unit->Die();
    // The 0.5 s update in which the unit died counts as well: 0.5 + 1.0 = 1.5. A second Die must
    // not start the timer again.
    EXPECT_NEAR(unit->GetDeadTimer(), 1.5f, 1e-5f) << "dies once";
    // The timer goes from 1.5 in steps of 0.5 and leaves the loop at 8.5 with the unit still
    // there. The limit of 8.4 lies between two steps, so small rounding errors do not add a turn.
    // The next update reaches 9.
    while (unit->GetDeadTimer() < 8.4f)
    {
        unit->Update(0.5f);
        ASSERT_FALSE(unit->IsMarkedRemoved()) << unit->GetDeadTimer();
    }
    unit->Update(0.5f);
    EXPECT_TRUE(unit->IsMarkedRemoved());
}

TEST_F(ControllableTest, Rams)
{
    AUnitType* vehicles = VehicleType("computer", ASVUnitControllable::StaticClassInfo());
    AUnitType* players = VehicleType("player");
    // The computer unit at the origin facing -y, its second body behind it
    // at y = 3; the player unit at y = 10 facing -y, so that the contact at
    // y = 5 lies ahead of it.
    auto* own = Make(vehicles, D3DXVECTOR3(0, 0, 5));
    auto* other = Make(players, D3DXVECTOR3(0, 10, 5), 0);
    AContactInfo contact{};
    contact.m_Position = D3DXVECTOR3(0, 5, 5);
    contact.m_Normal = D3DXVECTOR3(0, 1, 0);
    auto ram = [&](ASVUnitControllable* a, int body, ASVUnitControllable* b, float speed) {
        // The ramming body is stopped first, so the relative speed is the other unit's alone and
        // nothing is left over from an earlier call. With the normal along +y, a positive speed
        // counts as closing and a negative one as moving apart.
        Physics().SetLinearVelocity(a->GetPhysicsObject(body), D3DXVECTOR3(0, 0, 0));
        Physics().SetLinearVelocity(b->GetPhysicsObject(0), D3DXVECTOR3(0, speed, 0));
        // The result says whether the contact is kept, which is separate from whether a ram is
        // recorded.
        return a->OnCollide(a->GetPhysicsObject(body), b->GetPhysicsObject(0), &contact);
    };
    // Closing vector g dv of length speed^2; A = 200 (ahead of the player
    // unit, against its forward), B = 100.
    struct Case
    {
        float speed;
        float strength;
    };
    // The squared speeds are 100, 144 and 50. The first reaches the full strength of 100, the
    // second shows that it goes no higher, and the third gives 25.
    const Case cases[] = {{10.0f, 100.0f}, {12.0f, 100.0f}, {std::sqrt(50.0f), 25.0f}};
    for (const Case& c : cases)
    {
        // A unit keeps the larger strength for each opponent, so a reused one would still hold 100
        // when the last row expects 25.
        auto* fresh = Make(vehicles, D3DXVECTOR3(0, 0, 5));
        EXPECT_TRUE(ram(fresh, 1, other, c.speed));
        ASSERT_EQ(fresh->GetRamHitCount(), 1) << c.speed;
        EXPECT_NEAR(fresh->GetRamHit(0).m_Strength, c.strength, 1e-3f) << c.speed;
        EXPECT_EQ(fresh->GetRamHit(0).m_Other, other->GetId());
        g_pServerUnitManager->DestroyUnit(fresh);
    }
    // The weak ram comes first, then the strong one, then a middle one with squared speed 60. The
    // single entry has to be raised by the second and left alone by the third.
    ram(own, 1, other, std::sqrt(50.0f));
    ram(own, 1, other, 10.0f);
    ram(own, 1, other, std::sqrt(60.0f));
    ASSERT_EQ(own->GetRamHitCount(), 1);
    EXPECT_NEAR(own->GetRamHit(0).m_Strength, 100.0f, 1e-3f) << "the larger one kept";
    // The update uses the list up, so the checks below start from an empty one and can expect 0.
    own->Update(0.01f);
    EXPECT_EQ(own->GetRamHitCount(), 0) << "used once per update";

    ram(own, 0, other, 10.0f);
    EXPECT_EQ(own->GetRamHitCount(), 0) << "body 0 does not ram";
    ram(own, 1, other, -10.0f);
    EXPECT_EQ(own->GetRamHitCount(), 0) << "moving apart";
    auto* player = Make(players, D3DXVECTOR3(0, 0, 5), 1);
    ram(player, 1, other, 10.0f);
    EXPECT_EQ(player->GetRamHitCount(), 0) << "two player units";

    std::vector<ASVUnitControllable*> many;
    for (int i = 0; i < 17; ++i)
    {
        // A new opponent each time, because repeated contacts with one unit share an entry and
        // would never fill the list.
        many.push_back(Make(players, D3DXVECTOR3(0, 10, 5), 0));
        ram(own, 1, many.back(), 10.0f);
    }
    EXPECT_EQ(own->GetRamHitCount(), ASVUnitControllable::kMaxRamHits) << "the 17th is not recorded";

    // A controller that drops the contact: measured, then dropped.
    static_cast<ASVTestSeatController*>(player->GetController(0))->m_bKeep = false;
    EXPECT_FALSE(ram(player, 1, own, 10.0f));
}

TEST_F(ControllableTest, DamageFactors)
{
    auto* vehicle = Make(VehicleType(), D3DXVECTOR3(0, 0, 5));
    auto* human = Make(HumanType(), D3DXVECTOR3(0, 20, 5));
    struct Case
    {
        const char* name;
        ASVUnitControllable* unit;
        D3DXVECTOR3 position;
        D3DXVECTOR3 direction;
        float factor;
    };
    // An unturned unit faces -y. The factor doubles when the hit lies within 45 degrees of the
    // front and also travels against the forward direction: (0.5, -3) is about 9 degrees off and
    // gets 200, (3, -2) is about 56 degrees off and gets 100. A zero direction opposes nothing.
    const Case cases[] = {
        {"front", vehicle, D3DXVECTOR3(0.5f, -3, 5), D3DXVECTOR3(0, 1, 0), 200.0f},
        {"front, outside 45 degrees", vehicle, D3DXVECTOR3(3, -2, 5), D3DXVECTOR3(0, 1, 0), 100.0f},
        {"behind", vehicle, D3DXVECTOR3(0, 3, 5), D3DXVECTOR3(0, 1, 0), 100.0f},
        {"hit along its forward", vehicle, D3DXVECTOR3(0, -3, 5), D3DXVECTOR3(0, -1, 0), 100.0f},
        {"no direction", vehicle, D3DXVECTOR3(0, -3, 5), D3DXVECTOR3(0, 0, 0), 100.0f},
        {"not a vehicle", human, D3DXVECTOR3(0, 17, 5), D3DXVECTOR3(0, 1, 0), 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.unit->GetDamageFactor(c.position, c.direction), c.factor) << c.name;
    vehicle->Die();
    // The same hit would count as a front hit on a living vehicle. Death released the bodies, so
    // there is no facing to compare with, and the plain vehicle factor remains.
    EXPECT_EQ(vehicle->GetDamageFactor(D3DXVECTOR3(0, -3, 5), D3DXVECTOR3(0, 1, 0)), 100.0f) << "no body";
}

TEST_F(ControllableTest, DirectionsFollowBody0)
{
    auto* unit = Make(VehicleType(), D3DXVECTOR3(0, 0, 5));
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &g_UnitZ, D3DX_PI / 2);
    // The turn is given to the body and no Update follows, so the vectors must be read from the
    // body at the time of the call.
    Physics().SetOrientation(unit->GetPhysicsObject(0), q);
    const D3DXVECTOR3 f = unit->GetForwardVector(), s = unit->GetSideVector(), u = unit->GetUpVector();
    // A quarter turn about z takes the forward direction from -y to +x and the side direction from
    // -x to -y, while up stays the same.
    EXPECT_NEAR(f.x, 1.0f, 1e-5f);
    EXPECT_NEAR(f.y, 0.0f, 1e-5f);
    EXPECT_NEAR(s.y, -1.0f, 1e-5f);
    EXPECT_NEAR(u.z, 1.0f, 1e-5f);
    EXPECT_TRUE(unit->IsVehicle());
}

TEST_F(ControllableTest, GhostCarriesTheDeadMarkOnFullWritesOnly)
{
    AUnitType* type = HumanType();
    auto* unit = Make(type, D3DXVECTOR3(0, 0, 5), 0);
    std::uint8_t bytes[256];
    const int partial = Write(unit, false, bytes, sizeof bytes);
    // Written after the partial one into the same buffer, so that the full record is what the
    // ghost reads below.
    const int full = Write(unit, true, bytes, sizeof bytes);
    EXPECT_EQ(full, partial + 1 + 4) << "the dead byte and the mounted unit";

    ACLUnitControllable* ghost = MakeControllableGhost(type, D3DXVECTOR3(0, 0, 5));
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->GetFadeMode(), GHOST_FADE_IN);
    {
        ANetworkBitStream in(ANetworkBitStream(), bytes, full, 0);
        ghost->ReadGhost(in, true, 0);
        EXPECT_EQ(in.GetReadBytePosition(), full);
        EXPECT_FALSE(in.HasOverflowed());
        // The count falls from its creation value to 0, which shows that the state was taken into
        // the buffer.
        EXPECT_EQ(ghost->GetStepsSinceLastState(), 0);
    }

    unit->Die();
    const int deadPartial = Write(unit, false, bytes, sizeof bytes);
    const int deadFull = Write(unit, true, bytes, sizeof bytes);
    EXPECT_EQ(deadFull, deadPartial + 1) << "no controllers after death";
    // The mounted unit is no longer written, so the dead mark is now the last byte. In a living
    // unit's full record it stands before the controller data.
    EXPECT_EQ(bytes[deadFull - 1], 1);
    {
        ANetworkBitStream in(ANetworkBitStream(), bytes, deadFull, 0);
        ghost->ReadGhost(in, true, 0);
        // The client ghost still has its controllers, but the dead mark tells it that no data for
        // them follows. Reading them anyway would run past the end of the record.
        EXPECT_EQ(in.GetReadBytePosition(), deadFull) << "the controllers skipped";
        EXPECT_EQ(ghost->GetFadeMode(), GHOST_FADE_OUT);
        EXPECT_EQ(ghost->GetDeadValue(), 1);
    }
    for (int i = 0; i < 200; ++i)
        ghost->Update(0.1f);
    EXPECT_NEAR(ghost->GetGhostStrength(), kGhostFadeOutFloor, 1e-6f);
    // The unit has not been updated since the earlier partial write, so deadPartial is still the
    // right length for the read below. A ghost that has already faded must go on accepting such
    // states.
    Write(unit, false, bytes, sizeof bytes);
    {
        ANetworkBitStream in(ANetworkBitStream(), bytes, deadPartial, 0);
        ghost->ReadGhost(in, false, 0);
        EXPECT_EQ(in.GetReadBytePosition(), deadPartial);
    }
}

TEST_F(ControllableTest, ABrokenGhostStateIsNotShown)
{
    AUnitType* type = HumanType();
    auto* unit = Make(type, D3DXVECTOR3(0, 0, 5), 0);
    std::uint8_t bytes[256];
    // Needed for its length; the bytes are overwritten by the full write on the next line.
    const int partial = Write(unit, false, bytes, sizeof bytes);
    const int full = Write(unit, true, bytes, sizeof bytes);
    struct Case
    {
        const char* name;
        int length;
        const char* log;
    };
    // The full record has the dead byte at offset partial and the 4 bytes of the mounted unit
    // after it. The first length therefore ends just before the mark, and the second leaves 2 of
    // those 4 bytes.
    const Case cases[] = {
        {"no dead byte", partial, "dead mark"},
        {"a short controller state", full - 2, "controller 0"},
    };
    for (const Case& c : cases)
    {
        ACLUnitControllable* ghost = MakeControllableGhost(type, D3DXVECTOR3(0, 0, 5));
        LogCapture log;
        ANetworkBitStream in(ANetworkBitStream(), bytes, c.length, 0);
        ghost->ReadGhost(in, true, 0);
        EXPECT_EQ(log.CountContaining(0, c.log), 1) << c.name;
        // The position and rotation come earlier in the record and were complete, yet the state
        // must not be pushed: the counter stays at its creation value instead of going to 0.
        EXPECT_EQ(ghost->GetStepsSinceLastState(), ACLUnitActive::kStepsAtCreation) << c.name;
        EXPECT_EQ(ghost->GetFadeMode(), GHOST_FADE_IN) << c.name;
        g_pClientUnitManager->DestroyUnit(ghost);
    }
}

TEST(FollowerSteering, OnFoot)
{
    struct Case
    {
        const char* name;
        D3DXVECTOR3 leader;
        D3DXVECTOR3 velocity;
        D3DXVECTOR2 axes;
    };
    const float c = std::cos(0.1f), s = std::sin(0.1f);
    // The follower stands at the origin. The leader's height does not matter, and straight above
    // or below there is no flat direction, so the axes stay zero. A leader coming at speed 5 is
    // stepped around at a right angle to its path: heading slightly to +y it would pass at about y
    // = 2, so the follower goes to -y. At speed 2.5 it is ignored.
    const Case cases[] = {
        {"stands at 20", D3DXVECTOR3(20, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR2(0, 0)},
        {"backs away at 5", D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR2(0, -1)},
        {"runs to it at 35", D3DXVECTOR3(-35, 0, 3), D3DXVECTOR3(0, 0, 0), D3DXVECTOR2(-1, 0)},
        {"slow leader coming", D3DXVECTOR3(20, 0, 0), D3DXVECTOR3(-2.5f, 0, 0), D3DXVECTOR2(0, 0)},
        // Coming from +x, slightly from below or above its line.
        {"sidestep one way", D3DXVECTOR3(20, 0, 0), D3DXVECTOR3(-5 * c, 5 * s, 0), D3DXVECTOR2(-s, -c)},
        {"sidestep the other", D3DXVECTOR3(20, 0, 0), D3DXVECTOR3(-5 * c, -5 * s, 0), D3DXVECTOR2(-s, c)},
        {"straight above", D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(-5, 0, 0), D3DXVECTOR2(0, 0)},
        {"straight below", D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, 0), D3DXVECTOR2(0, 0)},
    };
    for (const Case& k : cases)
    {
        // The starting value lies outside the range of an axis, so a path that forgets to write
        // the result fails in each row.
        D3DXVECTOR2 axes(9, 9);
        ASVUnitControllableAI::SteerOnFoot(D3DXVECTOR3(0, 0, 0), k.leader, k.velocity, &axes);
        EXPECT_NEAR(axes.x, k.axes.x, 1e-5f) << k.name;
        EXPECT_NEAR(axes.y, k.axes.y, 1e-5f) << k.name;
    }
}

TEST(FollowerSteering, Vehicle)
{
    const D3DXVECTOR3 forward(0, -1, 0);
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVECTOR2 axes = ASVUnitControllableAI::SteerVehicleAxes(origin, D3DXVECTOR3(10, 0, 0), forward);
    // Very near the leader the direction no longer counts; the vehicle circles with a fixed turn
    // at full throttle.
    EXPECT_EQ(axes, D3DXVECTOR2(0.75f, 1.0f)) << "inside 12.5";
    axes = ASVUnitControllableAI::SteerVehicleAxes(origin, D3DXVECTOR3(200, 0, 0), forward);
    EXPECT_NEAR(axes.x, -1.0f, 1e-6f) << "beyond 100: the full turn";
    EXPECT_EQ(axes.y, 1.0f);
    // The turn grows with the distance between 25 and 100: (62.5 - 25) / 75 = 0.5. Facing -y, a
    // leader on the -x side gives a positive x axis, and one on the +x side a negative one.
    axes = ASVUnitControllableAI::SteerVehicleAxes(origin, D3DXVECTOR3(-62.5f, 0, 0), forward);
    EXPECT_NEAR(axes.x, 0.5f, 1e-6f) << "halfway from 25 to 100";
    axes = ASVUnitControllableAI::SteerVehicleAxes(origin, D3DXVECTOR3(0, -20, 0), forward);
    EXPECT_NEAR(axes.x, 0.0f, 1e-6f) << "ahead";
}

TEST_F(ControllableTest, FollowerFollowsPlayerZeroUnlessDown)
{
    AServerPlayerManager players;
    players.AddHumanSlot(0, 0);
    auto* leader = Make(HumanType("leader"), D3DXVECTOR3(35, 0, 5), 0);
    // The follower is not given its leader; it looks up the unit of player 0, so this has to be
    // set before its first Update.
    players.GetPlayer(0, 0)->SetUnit(leader);
    // The class info passed to HumanType decides which class Make creates, and that is what makes
    // this cast valid.
    auto* follower = static_cast<ASVUnitControllableAI*>(
        Make(HumanType("follower", ASVUnitControllableAI::StaticClassInfo()), D3DXVECTOR3(0, 0, 5)));
    follower->Update(0.01f);
    // The leader is 35 away along +x, far enough to run after, so the axis points straight at it.
    EXPECT_NEAR(follower->GetControl().m_AxisX, 1.0f, 1e-5f);
    EXPECT_EQ(follower->GetControl().m_TargetUnit, leader->GetId());
    EXPECT_TRUE(follower->GetControl().HasFlag(PLAYER_CONTROL_TARGET_UNIT));

    // One health entry at zero is enough to put the follower down. Its next update then clears the
    // whole record, including the target flag set before.
    follower->GetHealth().SetValue(3, 0.0f);
    follower->Update(0.01f);
    EXPECT_TRUE(IsEmpty(follower->GetControl())) << "neutral";
    EXPECT_FALSE(follower->GetControl().HasFlag(PLAYER_CONTROL_TARGET_UNIT));

    follower->GetHealth().SetValue(1, 40.0f);
    follower->SetSectionActive(true);
    // Activating the section leaves the damage as it is; the entry is filled up again when the
    // section is deactivated.
    EXPECT_EQ(follower->GetHealth().GetValue(1), 40.0f);
    follower->SetSectionActive(false);
    EXPECT_EQ(follower->GetHealth().GetValue(1), 100.0f);
    // No expectation follows: the call just has to return for a unit set up like this one.
    follower->DropLoot();
}

TEST_F(ControllableTest, ClientModelsTakeTheControllersTurn)
{
    AUnitType* type = VehicleType();
    AUnitModelTypeData* model = type->GetTypeData<AUnitModelTypeData>();
    model->m_Models[1].m_Offset = D3DXVECTOR3(1, 0, 0);
    D3DXQuaternionRotationAxis(&model->m_Models[1].m_Rotation, &g_UnitX, D3DX_PI / 2);
    ACLUnitControllable* ghost = MakeControllableGhost(type, D3DXVECTOR3(0, 0, 0));
    ASSERT_EQ(ghost->GetModels().GetCount(), 2);
    AGhostState state;
    state.m_Position = D3DXVECTOR3(10, 20, 30);
    D3DXQUATERNION rotation;
    D3DXQuaternionRotationAxis(&rotation, &g_UnitZ, D3DX_PI / 2);
    // The rotation to show is a separate argument, so the one inside the state is left at its
    // default.
    ghost->ApplyState(state, rotation);

    const D3DXMATRIX& m0 = ghost->GetModels()[0].m_Transform;
    EXPECT_NEAR(m0._41, 10.0f, 1e-5f);
    // Model 1: offset (1, 0, 1) turned by the state, entry turn first,
    // then the state's, then the controller's quarter about z.
    const D3DXMATRIX& m1 = ghost->GetModels()[1].m_Transform;
    EXPECT_NEAR(m1._41, 10.0f, 1e-5f);
    // The quarter turn about z takes the offset (1, 0, 1) to (0, 1, 1). Added to (10, 20, 30) this
    // gives (10, 21, 31).
    EXPECT_NEAR(m1._42, 21.0f, 1e-5f);
    EXPECT_NEAR(m1._43, 31.0f, 1e-5f);
    D3DXQUATERNION expected, turn;
    // D3DXQuaternionMultiply applies its first argument first, so the order of the arguments is
    // the order of the turns. Swapping the turn about x with one about z would give a different
    // matrix.
    D3DXQuaternionMultiply(&expected, &model->m_Models[1].m_Rotation, &rotation);
    D3DXQuaternionRotationAxis(&turn, &g_UnitZ, D3DX_PI / 2);
    const D3DXQUATERNION entryFirst = expected;
    D3DXQuaternionMultiply(&expected, &entryFirst, &turn);
    D3DXMATRIX e;
    D3DXMatrixRotationQuaternion(&e, &expected);
    // Only the 3 by 3 rotation part is compared here; the translation row was checked above.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(m1(r, col), e(r, col), 1e-5f) << r << col;

    D3DXVECTOR3 side, up;
    ghost->GetSideVector(&side);
    ghost->GetUpVector(&up);
    // The same quarter turn gives the same side direction as on the server in
    // DirectionsFollowBody0, so both ends agree on the axes.
    EXPECT_NEAR(side.y, -1.0f, 1e-5f);
    EXPECT_NEAR(up.z, 1.0f, 1e-5f);
    EXPECT_TRUE(ghost->IsInVehicle());
    EXPECT_FALSE(ghost->IsOverturned());
    EXPECT_EQ(ghost->GetMountedUnit(), nullptr);

    ghost->SetAppearanceHigh(3);
    ghost->SetAppearanceLow(5);
    struct Case
    {
        int model;
        int stage0, stage1;
    };
    // Each model takes one half of the appearance: model 0 the high value 3 in stage 1, and model
    // 1 the low value 5 in stage 0. The other stage must be 0, so neither half may reach the wrong
    // model.
    for (const Case& c : {Case{0, 0, 3}, Case{1, 5, 0}})
    {
        AModelRenderItem item;
        ghost->SetupModelRender(&item, c.model);
        EXPECT_EQ(item.m_TextureVariants[0], c.stage0) << c.model;
        EXPECT_EQ(item.m_TextureVariants[1], c.stage1) << c.model;
    }
}
