/*
 * Checks the forces, torques, velocities and joint motor settings that a jeep's drive code puts on
 * a small physics rig, against numbers worked out by hand. A shared fixture builds a chassis with
 * four wheels, points a drive object at them and at a type filled with round parameters, and gives
 * each test a fresh set. A typical test sets pose, velocity and driver input, calls one drive
 * method directly, then reads back what piled up on the bodies or the motor. Because the bodies
 * keep adding up forces between calls, table-driven tests clear them before each row. Later tests
 * feed hand-made contacts to the drive and compare the friction, normals and push that come out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Physics/PhysicsContact.h"
#include "Physics/PhysicsNames.h"
#include "Source/Physics/PhysicsRig.h"
#include "Source/Physics/PhysicsTestSupport.h"
#include "Unit/UnitJeep.h"

namespace
{

// These indices are looked up during static initialisation, before main runs, so the surface table
// has to be usable by then.
const int kConcrete = FindSurfaceMaterial("concrete");
const int kIce = FindSurfaceMaterial("ice");
// One past the last real material index, which the drive uses to mark a wheel that touches
// nothing. It must not be used to index the material table.
const int kAir = GetSurfaceMaterialCount();

// A jeep type of round numbers.
AUnitJeepControlTypeData RoundType()
{
    // The expected values in the tests are literals worked out from these figures, so changing one
    // here means recomputing them. For instance, 100 falling to 50 over a speed of 20 is what
    // gives 75 at speed 10.
    AUnitJeepControlTypeData type;
    float* f = type.m_Floats;
    f[JEEP_FORWARD_INITIAL_MOVE_FORCE] = 100;
    f[JEEP_FORWARD_FINAL_MOVE_FORCE] = 50;
    f[JEEP_FORWARD_FINAL_MOVE_FORCE_SPEED] = 20;
    f[JEEP_FORWARD_MIN_SPEED_CAP] = 30;
    f[JEEP_FORWARD_MAX_SPEED_CAP] = 40;
    f[JEEP_BACKWARD_INITIAL_MOVE_FORCE] = 80;
    f[JEEP_BACKWARD_FINAL_MOVE_FORCE] = 40;
    f[JEEP_BACKWARD_FINAL_MOVE_FORCE_SPEED] = 10;
    f[JEEP_BACKWARD_MIN_SPEED_CAP] = 10;
    f[JEEP_BACKWARD_MAX_SPEED_CAP] = 20;
    f[JEEP_SUPER_SPEED_BOOST] = 2;
    f[JEEP_TURN_BRAKE_MOVE_FORCE] = 20;
    f[JEEP_STOP_BRAKE_MOVE_FORCE] = 60;
    f[JEEP_IDLE_MOVE_FORCE] = 10;
    f[JEEP_TURN_FORCE] = 100;
    f[JEEP_IDLE_TURN_FORCE] = 20;
    f[JEEP_NORMAL_TURN_RATE] = 1;
    f[JEEP_EXTRA_TURN_RATE] = 2;
    f[JEEP_EXTRA_TURN_ADD] = 5;
    f[JEEP_EXTRA_TURN_MULT] = 1;
    f[JEEP_EXTRA_TURN_MULT_MAX_SPEED] = 10;
    f[JEEP_TURN_RATE_MAX_SPEED] = 20;
    f[JEEP_TURN_RATE_HIGH_SPEED_SCALEDOWN] = 0.5f;
    f[JEEP_MAX_SPEED] = 40;
    f[JEEP_MAX_REVERSE_SPEED] = 10;
    f[JEEP_SPEED_ACC] = 30;
    f[JEEP_SPEED_DEC] = 60;
    f[JEEP_TURN_ACC] = 2;
    f[JEEP_TURN_OVER_TORQUE] = 100;
    f[JEEP_TURN_OVER_UP_FORCE] = 50;
    f[JEEP_TURN_OVER_MAX_SPEED_SQ] = 100;
    f[JEEP_TURN_OVER_HIGH_SPEED_REDUCTION] = 0.2f;
    f[JEEP_STABILITY_TORQUE] = 40;
    f[JEEP_AIR_SUCK_FORCE] = 1;
    f[JEEP_TYRE_FRICTION_SLIP_FACTOR] = 1;
    f[JEEP_TYRE_FRICTION_MAX_FORCE] = 100;
    f[JEEP_TYRE_FRICTION_FORCE_RATE] = 10;
    f[JEEP_AIR_CONTROL_MIN_SPEED] = 2;
    f[JEEP_AIR_CONTROL_MAX_SPEED] = 12;
    f[JEEP_AIR_CONTROL_SLIDE_SPEED] = 4;
    f[JEEP_AIR_CONTROL_FORWARD_SPEED] = 6;
    f[JEEP_AIR_CONTROL_BACKWARD_SPEED] = 3;
    f[JEEP_AIR_CONTROL_TURN_FORCE] = 10;
    f[JEEP_AIR_CONTROL_STRAFE_SLIDE_AMOUNT] = 0.5f;
    f[JEEP_AIR_CONTROL_SUPER_JUMP_POWER] = 2;
    type.m_bMoveForceRelative = true;
    return type;
}

// Reads the force accumulated on the body since it was last cleared, not the force of one call.
// The three components are copied out at once because ODE returns a pointer into the body's own
// storage.
D3DXVECTOR3 BodyForce(APhysicsObject* o)
{
    const dReal* f = dBodyGetForce(o->GetBody());
    return D3DXVECTOR3(float(f[0]), float(f[1]), float(f[2]));
}

// Works like BodyForce, for the torque accumulator. The result is in world axes, so a turning
// torque on a level chassis shows up in z.
D3DXVECTOR3 BodyTorque(APhysicsObject* o)
{
    const dReal* t = dBodyGetTorque(o->GetBody());
    return D3DXVECTOR3(float(t[0]), float(t[1]), float(t[2]));
}

float Len(const D3DXVECTOR3& v)
{
    return D3DXVec3Length(&v);
}

// The drive holds raw pointers to m_Type, m_Manager and m_All, so all of them must outlive its
// use. Tests may overwrite the contents of m_Type at any time and the drive sees the change, since
// only the address was handed over.
class JeepForces : public QuillTest::PhysicsFixture
{
protected:
    JeepForces()
    {
        m_Type = RoundType();
        m_Rig = QuillTest::BuildWheelRig(m_Manager, m_Objects, {0, 0, 2}, 0.2f, 0.02f);
        // Slot 0 is the chassis and slots 1 to 4 are the wheels. The touch bits in the ground flag
        // test rely on the same order.
        m_All[0] = m_Rig.m_pChassis;
        for (int k = 0; k < 4; ++k)
            m_All[k + 1] = m_Rig.m_pWheels[k];
        m_Drive.m_pType = &m_Type;
        m_Drive.m_pPhysics = &m_Manager;
        m_Drive.m_pChassis = m_Rig.m_pChassis;
        for (int k = 0; k < 4; ++k)
        {
            m_Drive.m_pWheels[k] = m_Rig.m_pWheels[k];
            m_Drive.m_WheelMaterials[k] = kConcrete;
        }
        m_Drive.m_pObjects = m_All;
        m_Drive.m_ObjectCount = 5;
        // The starting state is a jeep standing on concrete. Tests that need it airborne or frozen
        // must set the flags themselves.
        m_Drive.m_Flags = JEEP_ON_WHEELS | JEEP_TOUCHING_GROUND;
        APhysicsJointData motor;
        // The motor's third axis starts with no force available, so any FMax3 read back later was
        // put there by ApplySteering.
        motor.m_Params[2][PHYSICS_PARAM_FMAX] = 0;
        m_Drive.m_SteeringMotor = m_Manager.CreateJoint(PHYSICS_JOINT_AMOTOR, m_Rig.m_pChassis, nullptr, motor);
    }

    // Zeroes the accumulators of all five bodies, because the tests read forces without stepping
    // the world, which is what would normally consume them. Velocities, orientation and the
    // drive's inputs stay as they were, so a test has to reset those separately.
    void Clear()
    {
        for (APhysicsObject* o : m_All)
        {
            dBodySetForce(o->GetBody(), 0, 0, 0);
            dBodySetTorque(o->GetBody(), 0, 0, 0);
        }
    }
    // Sets an absolute orientation rather than adding to the current one, so an angle of 0 stands
    // the chassis upright again. Only the chassis turns; the wheels keep their pose.
    void Turn(const D3DXVECTOR3& axis, float angle)
    {
        D3DXQUATERNION q;
        D3DXQuaternionRotationAxis(&q, &axis, angle);
        m_Manager.SetOrientation(m_Rig.m_pChassis, q);
    }
    // The drive keeps its own copy of the velocity beside the one in the body, and both are set so
    // that they agree. The wheels are not given this velocity.
    void Move(const D3DXVECTOR3& v)
    {
        m_Manager.SetLinearVelocity(m_Rig.m_pChassis, v);
        m_Drive.m_Velocity = v;
    }
    float MotorParam(int param) const { return float(dJointGetAMotorParam(m_Drive.m_SteeringMotor, param)); }

    AUnitJeepControlTypeData m_Type;
    QuillTest::WheelRig m_Rig;
    APhysicsObject* m_All[5] = {};
    AJeepDrive m_Drive;
};

// The ramp is 1 up to the low end and 0 from the high end: 35 between 30 and 40 gives 0.5. A range
// of no width must still give 1 at its own value instead of dividing by zero. The ratio likewise
// replaces a zero divisor by a plain answer, 1 for a positive numerator and 0 otherwise.
TEST(JeepRatios, RampDownAndSafeRatio)
{
    EXPECT_FLOAT_EQ(JeepRampDown(30, 40, 20), 1.0f);
    EXPECT_FLOAT_EQ(JeepRampDown(30, 40, 35), 0.5f);
    EXPECT_FLOAT_EQ(JeepRampDown(30, 40, 40), 0.0f);
    EXPECT_FLOAT_EQ(JeepRampDown(5, 5, 5), 1.0f);
    EXPECT_FLOAT_EQ(JeepSafeRatio(3, 4), 0.75f);
    EXPECT_FLOAT_EQ(JeepSafeRatio(3, 0), 1.0f);
    EXPECT_FLOAT_EQ(JeepSafeRatio(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(JeepSafeRatio(-3, 0), 0.0f);
}

// Samples entries across the enum to catch a shift between it and the name table, where adding or
// removing an entry in just one of them would move the ones after it. Names are compared letter
// for letter, so each must be spelled here as the table spells it.
TEST(JeepRatios, FloatIndicesNameTheTypeTable)
{
    const struct
    {
        EJeepFloat index;
        const char* name;
    } cases[] = {{JEEP_WHEEL_RADIUS, "WheelRadius"},
                 {JEEP_FORWARD_FINAL_MOVE_FORCE_SPEED, "ForwardFinalMoveForceSpeed"},
                 {JEEP_TURN_FORCE, "TurnForce"},
                 {JEEP_AVERAGE_FORWARD_PERIOD, "AverageForwardPeriod"},
                 {JEEP_AIRSTREAM_TURN_ANGLE_SCALEDOWN, "AirstreamTurnAngleScaledonw"},
                 {JEEP_TURN_OVER_MAX_SPEED_SQ, "TurnOverMaxSpeedSq"},
                 {JEEP_TYRE_FRICTION_FORCE_RATE, "TyreFrictionForceRate"},
                 {JEEP_MAIN_BODY_ROOF_FRICTION, "MainBodyRoofFriction"},
                 {JEEP_AIR_CONTROL_SUPER_JUMP_POWER, "AirControlSuperJumpPower"},
                 {JEEP_POWER_UP_SUPER_JUMP_IMPULSE, "PowerUpSuperJumpImpulse"}};
    AUnitJeepControlTypeData type;
    for (const auto& c : cases)
    {
        EXPECT_STREQ(AUnitJeepControlTypeData::kFloatNames[c.index], c.name);
        // Comparing addresses shows that lookup by name and access by index reach the same float,
        // which equal values would not prove.
        EXPECT_EQ(type.FindFloat(c.name), &type.m_Floats[c.index]);
    }
}

// Force along the chassis' forward (-y at rest) for a speed along it.
TEST_F(JeepForces, DriveBrakeAndIdleTable)
{
    // Forward is -y, so the expected column is the negated y force. At speed 35 the drive force
    // has already settled at 50 and the cap from 30 to 40 halves it to 25. At -15 the backward
    // force of 40 is halved by its own cap from 10 to 20, and superspeed changes nothing. A
    // throttle against the motion picks the stop brake force of 60, or the turn brake force of 20
    // at full steer. With the turn-over held, the throttle counts as released and the idle force
    // of 10 remains.
    const struct
    {
        float vF, t, s;
        bool super, turnOver;
        float expected;
    } cases[] = {
        {10, 1, 0, false, false, 75},    // between initial and final force
        {35, 1, 0, false, false, 25},    // half way down the forward cap
        {45, 1, 0, false, false, 0},     // beyond the cap
        {45, 1, 0, true, false, 100},    // superspeed: no cap, boosted
        {-5, -1, 0, false, false, -60},  // backward
        {-15, -1, 0, true, false, -20},  // backward cap, superspeed or not
        {10, -1, 0, false, false, -60},  // stop brake
        {10, -1, 1, false, false, -20},  // turn brake at full steer
        {0, 1, 0, false, false, 60},     // from rest the brake force pulls
        {10, 0, 0, false, false, -10},   // idle brakes toward rest
        {0.5f, 0, 0, false, false, -5},  // gently near rest
        {10, 0, 0, true, false, 0},      // no idle braking under superspeed
        {10, 1, 0, false, true, -10},    // turn-over cuts the throttle
    };
    for (const auto& c : cases)
    {
        // Without this, the force of each row would be added to that of the rows before it.
        Clear();
        Move(D3DXVECTOR3(0, -c.vF, 0));
        m_Drive.m_Throttle = c.t;
        m_Drive.m_Steer = c.s;
        m_Drive.m_bSuperSpeed = c.super;
        m_Drive.m_bTurnOverHeld = c.turnOver;
        m_Drive.ApplyDrive(m_Rig.m_pChassis);
        const D3DXVECTOR3 force = BodyForce(m_Rig.m_pChassis);
        EXPECT_NEAR(-force.y, c.expected, 1e-3) << "vF " << c.vF << " t " << c.t << " s " << c.s;
        EXPECT_EQ(force.x, 0.0f);
        EXPECT_EQ(force.z, 0.0f);
    }
}

// Checks how wheel materials scale the drive force, and that a tilted chassis is not pushed into
// or off the ground.
TEST_F(JeepForces, DriveGripFollowsWheelsAndStaysHorizontal)
{
    Move(D3DXVECTOR3(0, -10, 0));
    m_Drive.m_Throttle = 1;
    for (int& material : m_Drive.m_WheelMaterials)
        material = kIce;
    EXPECT_NEAR(m_Drive.GetMeanWheelFriction(), 0.1f, 1e-6);
    m_Drive.ApplyDrive(m_Rig.m_pChassis);
    // The drive force does not fall in proportion to friction: with a mean friction of 0.1 on ice
    // it keeps 0.35 of the 75 it has on concrete, which is 26.25.
    EXPECT_NEAR(-BodyForce(m_Rig.m_pChassis).y, 0.35f * 75, 1e-3);

    Clear();
    m_Drive.m_WheelMaterials[0] = kAir;
    m_Drive.m_WheelMaterials[1] = kAir;
    // Wheels in the air count as zero but stay in the divisor: (0 + 0 + 0.1 + 0.1) / 4 = 0.05.
    EXPECT_NEAR(m_Drive.GetMeanWheelFriction(), 0.05f, 1e-6);

    // Nose down by 30 degrees: the force is forward's horizontal part.
    Clear();
    for (int& material : m_Drive.m_WheelMaterials)
        material = kConcrete;
    Turn(D3DXVECTOR3(1, 0, 0), 0.5235988f);
    // The turn has to come first, as the forward direction follows the chassis. Moving along it at
    // 10 keeps the speed along forward at 10, so the drive force is again 75.
    const D3DXVECTOR3 forward = m_Drive.GetForward();
    Move(forward * 10);
    m_Drive.ApplyDrive(m_Rig.m_pChassis);
    const D3DXVECTOR3 force = BodyForce(m_Rig.m_pChassis);
    // The horizontal part is not stretched back to unit length: at 30 degrees forward.y is about
    // -0.866, so the force is about 65 rather than 75.
    EXPECT_NEAR(force.y, forward.y * 75, 1e-3);
    EXPECT_NEAR(force.z, 0.0f, 1e-6);
}

// With each float of the type at its default, the ramps and ratios have nothing to divide by. The
// test runs the force methods over rest, forward and backward motion with both throttle
// directions, and only asks that no infinity or NaN reaches a body or the motor.
TEST_F(JeepForces, ZeroTypeParametersGiveFiniteForces)
{
    m_Type = AUnitJeepControlTypeData();
    m_Type.m_bMoveForceRelative = true;
    m_Type.m_EngineCount = 1;
    m_Type.m_Engines[0] = {0, -1};
    for (float vF : {0.0f, 5.0f, -5.0f})
        for (float t : {1.0f, -1.0f})
        {
            Clear();
            Move(D3DXVECTOR3(0, -vF, 0));
            m_Drive.m_Throttle = t;
            m_Drive.m_Steer = 1;
            // Air control and turn-over run with the ground flags cleared, and the engines and
            // stability with them set, so that both halves of the drive are exercised.
            m_Drive.m_Flags = 0;
            m_Drive.ApplyAirControl(m_Rig.m_pChassis);
            m_Drive.ApplyTurnOver();
            m_Drive.m_Flags = JEEP_ON_WHEELS | JEEP_TOUCHING_GROUND;
            m_Drive.ApplyEngines(1.0f / 30);
            m_Drive.ApplyStability();
            m_Drive.ApplyAirstreamTurn();
            for (APhysicsObject* o : m_All)
            {
                const D3DXVECTOR3 force = BodyForce(o);
                const D3DXVECTOR3 torque = BodyTorque(o);
                // One sum covers all six components, because an infinite or NaN term cannot leave
                // the total finite.
                EXPECT_TRUE(std::isfinite(force.x + force.y + force.z + torque.x + torque.y + torque.z));
                const D3DXVECTOR3 v = m_Manager.GetLinearVelocity(o);
                EXPECT_TRUE(std::isfinite(v.x + v.y + v.z));
            }
            EXPECT_TRUE(std::isfinite(MotorParam(dParamVel3)));
        }
}

TEST_F(JeepForces, ResistancePairByGroundAndFreeze)
{
    using R = AUnitJeepControlTypeData;
    // Each entry gets its own values, so using a wrong pair cannot give the right answer. Entry 0
    // holds 1 and 10, entry 1 holds 2 and 20, and so on.
    for (int i = 0; i < R::RESISTANCE_COUNT; ++i)
        m_Type.m_Resistance[i] = D3DXVECTOR3(float(i + 1), float(i + 1) * 10, 0);
    // Being on its wheels decides first: frozen matters only then, and a jeep that merely touches
    // the ground still gets the air pair.
    const struct
    {
        uint32_t flags;
        int pair;
    } cases[] = {{JEEP_ON_WHEELS, R::LINEAR_GROUND},
                 {JEEP_ON_WHEELS | JEEP_FROZEN, R::LINEAR_LOCK_MOVE},
                 {JEEP_TOUCHING_GROUND, R::LINEAR_AIR},
                 {JEEP_FROZEN, R::LINEAR_AIR}};
    for (const auto& c : cases)
    {
        Clear();
        m_Drive.m_Flags = c.flags;
        Move(D3DXVECTOR3(2, 0, 0));
        m_Manager.SetAngularVelocity(m_Rig.m_pChassis, D3DXVECTOR3(0, 3, 0));
        m_Drive.ApplyResistance(m_Rig.m_pChassis);
        // The linear entry of a pair comes first and the angular one directly after it, so the
        // order of that enum matters. Each resists its velocity axis by axis, hence the minus
        // signs with speeds 2 and 3.
        EXPECT_NEAR(BodyForce(m_Rig.m_pChassis).x, -2 * m_Type.m_Resistance[c.pair].x, 1e-4) << c.flags;
        EXPECT_NEAR(BodyTorque(m_Rig.m_pChassis).y, -3 * m_Type.m_Resistance[c.pair + 1].y, 1e-3) << c.flags;
    }
}

// The force on the chassis is the sum over the wheels, each scaled by the friction of its own
// material.
TEST_F(JeepForces, TyreFrictionOnIceIsATenthAndSkipsAirAndMissingWheels)
{
    // Sliding sideways at 3 with 1 forward: slip 2, 20 per wheel under the cap.
    auto sideForce = [&](int material) {
        Clear();
        for (int& m : m_Drive.m_WheelMaterials)
            m = material;
        Move(D3DXVECTOR3(-3, -1, 0));
        m_Drive.ApplyTyreFriction(m_Rig.m_pChassis);
        return BodyForce(m_Rig.m_pChassis).x;
    };
    EXPECT_NEAR(sideForce(kConcrete), 4 * 20.0f, 1e-3);
    EXPECT_NEAR(sideForce(kIce), 4 * 2.0f, 1e-3);
    EXPECT_EQ(sideForce(kAir), 0.0f);
    m_Drive.m_pWheels[2] = nullptr;
    EXPECT_NEAR(sideForce(kConcrete), 3 * 20.0f, 1e-3);

    // The cap: far sliding gives f x max per wheel.
    Clear();
    // The wheel taken out above is put back, since the next expectation counts four.
    m_Drive.m_pWheels[2] = m_Rig.m_pWheels[2];
    for (int& m : m_Drive.m_WheelMaterials)
        m = kIce;
    Move(D3DXVECTOR3(-300, 0, 0));
    m_Drive.ApplyTyreFriction(m_Rig.m_pChassis);
    // A slip of 300 would ask for 3000 per wheel. The cap of 100 applies before the ice friction
    // of 0.1, which leaves 10 per wheel and 40 in all.
    EXPECT_NEAR(BodyForce(m_Rig.m_pChassis).x, 4 * 0.1f * 100, 1e-3);
}

// Checks the speed and strength that ApplySteering gives the motor's third axis. The speed has the
// opposite sign to the steer.
TEST_F(JeepForces, SteeringVelocityAndForce)
{
    // The strength runs between the idle turn force of 20 and the full 100 with the amount of
    // steer, so half steer gives 60. A computer driver gets 30 where a player gets 100, and off
    // its wheels the motor has no strength even though a speed is still set.
    const struct
    {
        float vF, s, hold;
        uint32_t flags;
        bool computer;
        float vel, fmax;
    } cases[] = {
        {10, 1, 0, JEEP_ON_WHEELS, false, -20, 100},
        {30, 0.5f, 0, JEEP_ON_WHEELS, false, -17.5f, 60},  // high-speed scaledown
        {10, -1, 2.5f, JEEP_ON_WHEELS, false, 50, 100},    // full extra turn
        {10, 1, 0, JEEP_ON_WHEELS, true, -20, 30},
        {10, 1, 0, JEEP_TOUCHING_GROUND, false, -20, 0},   // off its wheels
    };
    for (const auto& c : cases)
    {
        Move(D3DXVECTOR3(0, -c.vF, 0));
        m_Drive.m_Steer = c.s;
        // The sign must match the steer, or the call would see a change of direction and reset the
        // hold time of the row. The zero time step passed below likewise keeps it from growing.
        m_Drive.m_SteerSign = c.s > 0 ? 1.0f : -1.0f;
        m_Drive.m_SteerHoldTime = c.hold;
        m_Drive.m_Throttle = 0;
        m_Drive.m_Flags = c.flags;
        m_Drive.m_bComputerDriver = c.computer;
        m_Drive.ApplySteering(m_Rig.m_pChassis, 0);
        EXPECT_NEAR(MotorParam(dParamVel3), c.vel, 1e-3) << c.vF << " " << c.s;
        EXPECT_NEAR(MotorParam(dParamFMax3), c.fmax, 1e-3) << c.vF << " " << c.s;
    }

    // Straightening toward the smoothed forward.
    m_Drive.m_Steer = 0;
    m_Drive.m_Flags = JEEP_ON_WHEELS;
    m_Drive.m_bComputerDriver = false;
    // The chassis still faces -y, so this target is at right angles to it. With no steer, the
    // motor turns toward it with only the idle force of 20, which ice reduces to 2.
    m_Drive.m_SmoothedForward = D3DXVECTOR3(1, 0, 0);
    m_Drive.ApplySteering(m_Rig.m_pChassis, 0);
    EXPECT_NEAR(MotorParam(dParamVel3), -1.0f, 1e-5);
    EXPECT_NEAR(MotorParam(dParamFMax3), 20.0f, 1e-4);
    for (int& m : m_Drive.m_WheelMaterials)
        m = kIce;
    m_Drive.ApplySteering(m_Rig.m_pChassis, 0);
    EXPECT_NEAR(MotorParam(dParamFMax3), 2.0f, 1e-4);
}

// Follows one hold through its life. Time counts only while the steer keeps the sign already
// stored, so the first call merely records the sign and leaves the time at 0.
TEST_F(JeepForces, SteerHoldTimeGrowsWithThrottleAndResets)
{
    m_Drive.m_SteerSign = 0;
    m_Drive.m_SteerHoldTime = 0;
    m_Drive.m_Throttle = 1;
    m_Drive.m_Steer = 1;
    m_Drive.ApplySteering(m_Rig.m_pChassis, 0.5f); // takes the sign
    EXPECT_EQ(m_Drive.m_SteerSign, 1.0f);
    EXPECT_EQ(m_Drive.m_SteerHoldTime, 0.0f);
    m_Drive.ApplySteering(m_Rig.m_pChassis, 0.5f);
    EXPECT_NEAR(m_Drive.m_SteerHoldTime, 0.5f, 1e-6);
    m_Drive.m_Throttle = 0;
    m_Drive.ApplySteering(m_Rig.m_pChassis, 0.5f);
    // Without throttle the time grows at 0.3 of the normal rate: 0.5 + 0.5 x 0.3 = 0.65.
    EXPECT_NEAR(m_Drive.m_SteerHoldTime, 0.65f, 1e-6);
    m_Drive.m_Steer = -0.5f;
    m_Drive.ApplySteering(m_Rig.m_pChassis, 0.5f);
    EXPECT_EQ(m_Drive.m_SteerSign, -1.0f);
    EXPECT_EQ(m_Drive.m_SteerHoldTime, 0.0f);
    // A steer this small counts as none, so the sign goes to 0 instead of staying or turning
    // positive.
    m_Drive.m_Steer = 0.05f;
    m_Drive.ApplySteering(m_Rig.m_pChassis, 0.5f);
    EXPECT_EQ(m_Drive.m_SteerSign, 0.0f);
    EXPECT_EQ(m_Drive.m_SteerHoldTime, 0.0f);
}

TEST_F(JeepForces, TurnOverRampsOffTheHighSpeedReduction)
{
    // On its left side: up along +x.
    Turn(D3DXVECTOR3(0, 1, 0), 1.5707964f);
    // Above a speed of 10, whose square is the limit of 100, the help drops to 0.2. Below that it
    // falls with the square: at 5, 1 - 0.25 x 0.8 = 0.8. Holding the input brings it back between
    // 0.5 and 3 seconds, so 1.75 is half way: 0.2 + 0.5 x 0.8 = 0.6.
    const struct
    {
        float speed, hold, scale;
    } cases[] = {{0, 0, 1}, {20, 0, 0.2f}, {20, 0.5f, 0.2f}, {20, 1.75f, 0.6f}, {20, 3, 1}, {5, 0, 0.8f}};
    for (const auto& c : cases)
    {
        Clear();
        Move(D3DXVECTOR3(0, 0, c.speed));
        m_Drive.m_TurnOverHoldTime = c.hold;
        m_Drive.ApplyTurnOver();
        EXPECT_NEAR(Len(BodyTorque(m_Rig.m_pChassis)), 100 * c.scale, 1e-3) << c.speed << " " << c.hold;
        EXPECT_NEAR(BodyForce(m_Rig.m_pChassis).z, 50 * c.scale, 1e-3);
    }
    // Upright: nothing.
    Clear();
    // Angle 0 rights the chassis. The speed and hold time of the last row remain, so the pose
    // alone is what stops the torque.
    Turn(D3DXVECTOR3(0, 1, 0), 0);
    m_Drive.ApplyTurnOver();
    EXPECT_EQ(Len(BodyTorque(m_Rig.m_pChassis)), 0.0f);
}

// A tilt of 0.3 radians, about 17 degrees, gets a righting torque and a downward force. At 3
// radians the chassis is nearly on its roof, and both must be exactly zero although the jeep still
// has its speed.
TEST_F(JeepForces, NoStabilityOrDownforceUpsideDown)
{
    Move(D3DXVECTOR3(0, -10, 0));
    Turn(D3DXVECTOR3(0, 1, 0), 0.3f);
    m_Drive.ApplyStability();
    EXPECT_GT(Len(BodyTorque(m_Rig.m_pChassis)), 1.0f);
    EXPECT_LT(BodyForce(m_Rig.m_pChassis).z, -50.0f);

    Clear();
    Turn(D3DXVECTOR3(0, 1, 0), 3.0f);
    m_Drive.ApplyStability();
    EXPECT_EQ(Len(BodyTorque(m_Rig.m_pChassis)), 0.0f);
    EXPECT_EQ(Len(BodyForce(m_Rig.m_pChassis)), 0.0f);
}

TEST_F(JeepForces, AirControlSlidesButTurnsOnlyWithThrottle)
{
    m_Drive.m_Flags = 0;
    // A speed of 12 is the top of the air control range, so the slide arrives in full.
    Move(D3DXVECTOR3(0, -12, 0));
    m_Drive.m_Steer = 1;
    m_Drive.m_Throttle = 0;
    m_Drive.ApplyAirControl(m_Rig.m_pChassis);
    // Slide 4 along side (-x) on every object.
    EXPECT_NEAR(m_Manager.GetLinearVelocity(m_Rig.m_pChassis).x, -4.0f, 1e-4);
    // Air control changes velocities directly instead of adding forces. The wheels must get the
    // same change as the chassis, or the joints would have to drag them along.
    EXPECT_NEAR(m_Manager.GetLinearVelocity(m_Rig.m_pWheels[3]).x, -4.0f, 1e-4);
    EXPECT_EQ(Len(BodyTorque(m_Rig.m_pChassis)), 0.0f);

    // Resets the chassis velocity, because the slide of the first call would otherwise add to that
    // of the second.
    Move(D3DXVECTOR3(0, -12, 0));
    m_Drive.m_Throttle = 1;
    m_Drive.m_Flags = JEEP_SUPER_FLIGHT;
    m_Drive.ApplyAirControl(m_Rig.m_pChassis);
    // Power 2, strafe amount 0.5: slide 4, thrust 6 on top of 12.
    EXPECT_NEAR(m_Manager.GetLinearVelocity(m_Rig.m_pChassis).x, -4.0f, 1e-4);
    EXPECT_NEAR(m_Manager.GetLinearVelocity(m_Rig.m_pChassis).y, -18.0f, 1e-4);
    // The turn force takes the power but not the strafe amount: 10 x 2 = 20.
    EXPECT_NEAR(BodyTorque(m_Rig.m_pChassis).z, -20.0f, 1e-4);
}

// Builds its own chassis and wheels on hinge joints. DriveEngineJoint is given only the wheel
// body, so it has to find the joint through it.
TEST_F(JeepForces, EngineJointSteersTheOuterWheelLess)
{
    APhysicsObject* chassis = Box({0, 0, 10}, {1, 2, 0.5f}, true, 10);
    APhysicsObject* wheels[4];
    for (int k = 0; k < 4; ++k)
    {
        // Even slots stand at -x and odd ones at +x, with the first two in front, since forward is
        // -y. The wheel number passed below is the slot plus one.
        wheels[k] = Sphere({k % 2 ? 1.5f : -1.5f, k < 2 ? -2.0f : 2.0f, 9.5f}, 0.5f, true);
        APhysicsJointData joint;
        joint.m_Anchor = wheels[k]->GetPosition();
        joint.m_Axis1 = D3DXVECTOR3(0, 0, 1);
        joint.m_Axis2 = D3DXVECTOR3(1, 0, 0);
        m_Manager.CreateJoint(PHYSICS_JOINT_HINGE2, wheels[k], chassis, joint);
    }
    const float s = 0.05f;
    // The outer wheel follows a wider circle, so its angle is slightly smaller: about 0.0484
    // against 0.05. The lengths in this formula are not the spacing of the wheels above, which
    // stand 3 apart across and 4 along.
    const float outer = std::atan(2.5f / (2.5f / std::tan(s) + 1.7f));
    // The rear pair steers opposite to the front pair by the same angles.
    const float expected[4] = {s, outer, -s, -outer};
    m_Drive.m_Steer = s;
    m_Drive.m_Throttle = 1;
    for (int k = 0; k < 4; ++k)
    {
        m_Drive.DriveEngineJoint(wheels[k], k + 1, 0, 0.1f);
        dJointID joint = m_Manager.GetBodyJoint(wheels[k], 0);
        EXPECT_NEAR(dJointGetHinge2Param(joint, dParamVel), expected[k] * 10 * 2, 1e-4) << k;
        // One step of 0.1 at an acceleration of 30 takes the wheel from rest to 3, and driving
        // forward is a negative spin.
        EXPECT_NEAR(dJointGetHinge2Param(joint, dParamVel2), -3.0f, 1e-5) << k;
    }
}

// One wheel on the ground counts as touching only, while two are enough to be on its wheels.
// Upside down, even five touching bodies do not count as standing on them.
TEST_F(JeepForces, GroundFlagsFromTheLastStepsTouches)
{
    const struct
    {
        unsigned touched; // bit 0 chassis, bits 1-4 the wheels
        bool upsideDown;
        uint32_t flags;
    } cases[] = {
        {0x00, false, 0},
        {0x02, false, JEEP_TOUCHING_GROUND},
        {0x06, false, JEEP_TOUCHING_GROUND | JEEP_ON_WHEELS},
        {0x01, false, JEEP_TOUCHING_GROUND},
        {0x1f, true, JEEP_TOUCHING_GROUND},
    };
    for (const auto& c : cases)
    {
        Turn(D3DXVECTOR3(0, 1, 0), c.upsideDown ? 3.14159265f : 0.0f);
        for (int i = 0; i < 5; ++i)
            m_All[i]->SetFlag(PHYSICS_TOUCHED_LAST_STEP, (c.touched >> i) & 1);
        for (int& m : m_Drive.m_WheelMaterials)
            m = kConcrete;
        // Starts with a stale on-wheels flag to show that it is recomputed, and with the chassis
        // flag of the current step, which must move over to the flag for the last one.
        m_Drive.m_Flags = JEEP_CHASSIS_GROUND_NOW | JEEP_ON_WHEELS;
        m_Drive.UpdateGroundFlags();
        EXPECT_EQ(m_Drive.m_Flags, c.flags | JEEP_CHASSIS_GROUND_LAST) << c.touched;
        // A wheel that did not touch loses its material and becomes air; one that did keeps what
        // its contact stored.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m_Drive.m_WheelMaterials[k], (c.touched >> (k + 1)) & 1 ? kConcrete : kAir) << c.touched;
    }
}

TEST_F(JeepForces, ContactFrictionOfChassisAndWheels)
{
    m_Type.m_Floats[JEEP_MAIN_BODY_ROOF_FRICTION] = 0.5f;
    m_Type.m_Floats[JEEP_DYNAMIC_COLLISION_MAX_MU] = 0.3f;
    APhysicsObject* ground = Box({0, 0, -5}, {10, 10, 1}, false);
    APhysicsObject* crate = Box({0, 0, 5}, {1, 1, 1}, true);
    // Runs one contact through ShapeContact and leaves the result in c. Friction starts at 1 each
    // time, so any other value was written by the call. Index 0 is the chassis and 1 to 4 are the
    // wheels, which is why contact 2 lands in wheel slot 1.
    auto contact = [&](int own, APhysicsObject* other, const D3DXVECTOR3& normal, dContact& c) {
        c = dContact{};
        c.surface.mu = 1;
        c.surface.mu2 = 1;
        AContactInfo info{};
        info.m_pContact = &c;
        info.m_Normal = normal;
        info.m_iOwnMaterial = kConcrete;
        info.m_iPartnerMaterial = kIce;
        m_Drive.ShapeContact(own, other, &info);
    };
    dContact c;
    // Upright, a ground contact from below: the underside slides freely.
    contact(0, ground, D3DXVECTOR3(0, 0, 1), c);
    EXPECT_EQ(c.surface.mu, 0);
    // On its side against a wall at d = 0: half the weight of the roof term.
    Turn(D3DXVECTOR3(0, 1, 0), 1.5707964f);
    contact(0, ground, D3DXVECTOR3(0, 0, 1), c);
    // The first factor comes to 0.5, which with the roof friction of 0.5 and the 0.1 of ice gives
    // 0.025. Fully upside down that factor is 1, giving 0.05.
    EXPECT_NEAR(c.surface.mu, 1 * (0.70710677 / 1.4142135) * 0.5 * 0.1, 1e-6);
    // Upside down on the roof: full roof friction.
    Turn(D3DXVECTOR3(0, 1, 0), 3.14159265f);
    contact(0, ground, D3DXVECTOR3(0, 0, 1), c);
    EXPECT_NEAR(c.surface.mu, 0.5 * 0.1, 1e-6);

    // Wheels: no friction, the ground normals averaged, the partner's material.
    m_Drive.m_WheelNormalCounts[1] = 0;
    contact(2, ground, D3DXVECTOR3(0, 0, 1), c);
    EXPECT_EQ(c.surface.mu, 0);
    contact(2, ground, D3DXVECTOR3(1, 0, 0), c);
    EXPECT_EQ(m_Drive.m_WheelNormalCounts[1], 2);
    // The stored value is a plain average, (0, 0, 1) and (1, 0, 0) giving 0.5 in x and z. Its
    // length is therefore below 1, and GetGroundNormal is what returns a unit vector.
    EXPECT_NEAR(m_Drive.m_WheelNormals[1].x, 0.5f, 1e-6);
    EXPECT_NEAR(m_Drive.m_WheelNormals[1].z, 0.5f, 1e-6);
    EXPECT_EQ(m_Drive.m_WheelMaterials[1], kIce);
    const D3DXVECTOR3 mean = m_Drive.GetGroundNormal();
    EXPECT_NEAR(mean.x, 0.70710677f, 1e-5);
    EXPECT_NEAR(mean.z, 0.70710677f, 1e-5);

    // Against a body: softened and capped.
    Turn(D3DXVECTOR3(0, 1, 0), 3.14159265f);
    contact(0, crate, D3DXVECTOR3(0, 0, 1), c);
    EXPECT_TRUE(c.surface.mode & dContactSoftERP);
    EXPECT_TRUE(c.surface.mode & dContactSoftCFM);
    // The second friction starts at 1 and is cut to the 0.3 set at the top of the test.
    EXPECT_NEAR(c.surface.mu2, 0.3, 1e-6);
}

} // namespace

namespace
{

// A chassis contact at the middle of the chassis' front face.
struct FrontContact
{
    explicit FrontContact(const D3DXVECTOR3& chassis, const D3DXVECTOR3& normal)
    {
        info.m_pContact = &contact;
        info.m_pExtension = &extension;
        info.m_Position = chassis + D3DXVECTOR3(0, -2, 0);
        info.m_Normal = normal;
        info.m_SecondNormal = -normal;
    }
    dContact contact{};
    APhysicsContactExtension extension;
    AContactInfo info{};
};

void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, const char* what, int row)
{
    EXPECT_NEAR(got.x, want.x, 1e-5) << what << " row " << row;
    EXPECT_NEAR(got.y, want.y, 1e-5) << what << " row " << row;
    EXPECT_NEAR(got.z, want.z, 1e-5) << what << " row " << row;
}

} // namespace

TEST_F(JeepForces, SphereAdjustModesTurnTheNormalsAndPush)
{
    // The sphere stands ahead and to the left of the contact, a unit lower
    // for the lowered modes; the chassis drives forward at 10.
    const D3DXVECTOR3 chassis = m_Rig.m_pChassis->GetPosition();
    const D3DXVECTOR3 centre = chassis + D3DXVECTOR3(1, -3, 0);
    const D3DXVECTOR3 normal(0.48f, 0.64f, 0.6f);
    const float r2 = 0.70710677f;
    const float r3 = 0.57735027f;
    // The vector from the contact to the sphere is (1, -1, 0), or (1, -1, -1) once lowered, and
    // its unit form becomes the second normal. Modes 1 and 2 swing the first normal's horizontal
    // part, 0.8 long, onto the +y direction toward the chassis and keep its z of 0.6. Mode 3 makes
    // it the opposite of the second normal. Mode 0 leaves both alone but still pushes.
    const struct
    {
        int mode;
        D3DXVECTOR3 normal;
        D3DXVECTOR3 second;
        bool normal2;
    } rows[] = {
        {0, normal, -normal, false},
        {1, D3DXVECTOR3(0, 0.8f, 0.6f), D3DXVECTOR3(r2, -r2, 0), true},
        {2, D3DXVECTOR3(0, 0.8f, 0.6f), D3DXVECTOR3(r3, -r3, -r3), true},
        {3, D3DXVECTOR3(-r3, r3, r3), D3DXVECTOR3(r3, -r3, -r3), true},
    };
    AJeepSphereAdjust adjust;
    adjust.m_Lower = 1;
    adjust.m_PushMin = 10;
    adjust.m_PushMax = 30;
    adjust.m_PushSpeed = 20;
    for (const auto& row : rows)
    {
        Clear();
        m_Manager.SetLinearVelocity(m_Rig.m_pChassis, D3DXVECTOR3(0, -10, 0));
        adjust.m_Mode = row.mode;
        FrontContact c(chassis, normal);
        m_Drive.AdjustSphereContact(centre, adjust, &c.info);
        ExpectNear(c.info.m_Normal, row.normal, "normal", row.mode);
        ExpectNear(c.info.m_SecondNormal, row.second, "second normal", row.mode);
        EXPECT_EQ((c.extension.m_uMode & PHYSICS_CONTACT_NORMAL2) != 0, row.normal2) << row.mode;
        // Away from the sphere horizontally: |forward . u| = 1 / sqrt 2 of
        // the push of 20 that speed 10 maps to.
        ExpectNear(BodyForce(m_Rig.m_pChassis), D3DXVECTOR3(-10, 10, 0), "push", row.mode);
    }

    // A sphere centred on the contact point ends the adjustment (mode 1
    // does not lower it).
    Clear();
    adjust.m_Mode = 1;
    // Contact and centre coincide here, so there is no direction to normalise. The call must leave
    // the normal, the mode bits and the forces untouched; the 9 below only labels a failure
    // message.
    FrontContact on(chassis, normal);
    m_Drive.AdjustSphereContact(on.info.m_Position, adjust, &on.info);
    ExpectNear(on.info.m_Normal, normal, "normal", 9);
    EXPECT_EQ(on.extension.m_uMode, 0u);
    EXPECT_FLOAT_EQ(Len(BodyForce(m_Rig.m_pChassis)), 0);
}

TEST_F(JeepForces, BoxAdjustTurnsNearNormalsTowardTheChassis)
{
    // The direction from the contact to the chassis is +y.
    const D3DXVECTOR3 chassis = m_Rig.m_pChassis->GetPosition();
    // The results agree with a blend of the two directions, where the weight of the original
    // normal rises with the cosine from 0 at 10 degrees to 1 at 30. At 20 degrees it is (0.9848 -
    // 0.9397) / (0.9848 - 0.8660) = 0.38, which leaves 7.57 degrees. At 40 degrees the normal is
    // kept.
    const struct
    {
        float degrees; // between the normal and that direction
        float turned;  // the angle left
    } rows[] = {
        {0, 0},
        {5, 0},
        {20, 7.573013f},
        {25, 16.579944f},
        {40, 40},
    };
    for (const auto& row : rows)
    {
        const float a = row.degrees * 3.14159265f / 180;
        const D3DXVECTOR3 normal(std::sin(a), std::cos(a), 0);
        FrontContact c(chassis, normal);
        m_Drive.AdjustBoxContact(&c.info);
        EXPECT_NEAR(std::atan2(c.info.m_Normal.x, c.info.m_Normal.y) * 180 / 3.14159265f, row.turned, 1e-3)
            << row.degrees;
        EXPECT_NEAR(Len(c.info.m_Normal), 1, 1e-5);
        // The box keeps the direction it had.
        ExpectNear(c.info.m_SecondNormal, -normal, "second normal", int(row.degrees));
        // The second normal is switched on only when the first one is adjusted, so the row at 40
        // degrees must leave the bit clear.
        EXPECT_EQ((c.extension.m_uMode & PHYSICS_CONTACT_NORMAL2) != 0, row.degrees < 30) << row.degrees;
    }
}
