// The shipped jeep's control data driving the sprung test rig on flat
// concrete with real ODE: the tuning targets, not timings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Physics/PhysicsNames.h"
#include "Source/Physics/PhysicsRig.h"
#include "Source/Physics/PhysicsTestSupport.h"
#include "Unit/UnitJeep.h"

namespace
{

// A step of 1/30 s, so the tick counts below read as seconds: 30 ticks are one second and 300 are
// ten.
constexpr float kDt = 1.0f / 30.0f;

AUnitJeepControlTypeData ShippedControl()
{
    std::ifstream in(std::string(QUILL_GAME_DIR) + "/units/porsche.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    AUnitJeepControlTypeData control;
    Gimbrel::TXmlReader reader;
    // The size passed includes the terminating zero, hence the + 1.
    EXPECT_TRUE(reader.Parse(xml.c_str(), std::int32_t(xml.size()) + 1));
    bool found = false;
    while (reader.NextNode())
        if (reader.IsElementNamed("JeepControl"))
        {
            // Only the first JeepControl element is read. If the file cannot be read or has no
            // such element, found stays false and the test fails, but a default record is still
            // returned.
            found = control.Load(reader);
            break;
        }
    EXPECT_TRUE(found);
    return control;
}

// The collision callback is a plain function with no pointer to the fixture, so it reaches the
// drive through this. Build sets it before the first tick.
AJeepDrive* s_pDrive = nullptr;

bool OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* info)
{
    // Turns the touching object into its index in the drive's list, 0 for the chassis and 1 to 4
    // for the wheels, which is how ShapeContact knows what touched.
    for (int i = 0; i < s_pDrive->m_ObjectCount; ++i)
        if (s_pDrive->m_pObjects[i] == own)
            s_pDrive->ShapeContact(i, other, info);
    return true;
}

class PorscheDrive : public QuillTest::PhysicsFixture
{
protected:
    // The rig at rest on a flat ground of the material.
    void Build(const char* material)
    {
        m_Type = ShippedControl();
        APhysicsObjectCreateData ground = BoxData({0, 0, -1}, {2000, 2000, 1}, false);
        ground.m_iSurfaceMaterial = FindSurfaceMaterial(material);
        Make(&APhysicsManager::CreateBoxObject, ground);
        m_Rig = QuillTest::BuildWheelRig(m_Manager, m_Objects, {0, 0, 1.2f}, 0.2f, 0.02f);
        // This order, chassis first and then the wheels, is the one that the drive's object list
        // and the contact indices use.
        m_All[0] = m_Rig.m_pChassis;
        for (int k = 0; k < 4; ++k)
            m_All[k + 1] = m_Rig.m_pWheels[k];
        for (int i = 0; i < 5; ++i)
        {
            // The callback depends on this flag as well as on the function set in the next line.
            m_All[i]->SetFlag(PHYSICS_USER_CONTACT, true);
            Own(m_All[i], uint32_t(i + 1))->m_OnCollide = &OnCollide;
        }
        m_Drive.m_pType = &m_Type;
        m_Drive.m_pPhysics = &m_Manager;
        m_Drive.m_pChassis = m_Rig.m_pChassis;
        for (int k = 0; k < 4; ++k)
            m_Drive.m_pWheels[k] = m_Rig.m_pWheels[k];
        m_Drive.m_pObjects = m_All;
        m_Drive.m_ObjectCount = 5;
        APhysicsJointData motor;
        // With a maximum force of 0 the motor is powerless until something raises it, so it does
        // not hold the chassis while the rig settles.
        motor.m_Params[2][PHYSICS_PARAM_FMAX] = 0;
        m_Drive.m_SteeringMotor = m_Manager.CreateJoint(PHYSICS_JOINT_AMOTOR, m_Rig.m_pChassis, nullptr, motor);
        s_pDrive = &m_Drive;
        // One second without steering or throttle lets the rig settle, so that the wheels have
        // reported their contacts before the check below.
        for (int i = 0; i < 30; ++i)
            Tick(0, 0);
        ASSERT_TRUE(m_Drive.HasFlag(JEEP_ON_WHEELS));
    }

    // One update and physics step; jump pushes the chassis up by the jump
    // impulse within the step.
    void Tick(float steer, float throttle, bool jump = false)
    {
        // Comes first because it works on the contacts that the previous step's callbacks
        // gathered. The forces follow, and the physics step that uses them comes last.
        m_Drive.UpdateGroundFlags();
        m_Drive.m_Steer = steer;
        m_Drive.m_Throttle = throttle;
        m_Drive.m_Velocity = m_Manager.GetLinearVelocity(m_Rig.m_pChassis);
        m_Drive.m_TimeSinceJump += kDt;
        D3DXVECTOR3 forward = m_Drive.GetForward();
        // Moves the smoothed direction a part of the way to the current one on each tick. The
        // limit of 1 keeps it from overshooting when the period is shorter than a step.
        m_Drive.m_SmoothedForward += (forward - m_Drive.m_SmoothedForward) *
                                     std::min(1.0f, kDt / m_Type.m_Floats[JEEP_AVERAGE_FORWARD_PERIOD]);
        m_Drive.ApplyAirstreamTurn();
        m_Drive.ApplyStability();
        if (jump)
        {
            // A force acts for the whole step, so dividing the impulse by 1/30 s, which makes the
            // force 30 times as large, gives exactly the impulse.
            m_Manager.AddForce(m_Rig.m_pChassis, m_Drive.GetUp() * (m_Type.m_Floats[JEEP_JUMP_IMPULSE] / kDt));
            m_Drive.m_TimeSinceJump = 0;
        }
        m_Drive.ApplyEngines(kDt);
        Step(1, kDt);
    }
    float ForwardSpeed() const
    {
        const D3DXVECTOR3 v = m_Manager.GetLinearVelocity(m_Rig.m_pChassis);
        const D3DXVECTOR3 f = m_Drive.GetForward();
        // Negative when the car rolls backwards; the braking loop and the reverse test rely on the
        // sign.
        return D3DXVec3Dot(&v, &f);
    }
    float Heading() const
    {
        const D3DXVECTOR3 f = m_Drive.GetForward();
        // Zero when facing -y and a quarter turn when facing +x.
        return std::atan2(f.x, -f.y);
    }

    AUnitJeepControlTypeData m_Type;
    QuillTest::WheelRig m_Rig;
    APhysicsObject* m_All[5] = {};
    AJeepDrive m_Drive;
};

TEST_F(PorscheDrive, FullThrottleReachesItsTopSpeedStraight)
{
    Build("concrete");
    const float heading = Heading();
    float at3 = 0;
    float top = 0;
    bool upright = true;
    for (int i = 1; i <= 300; ++i)
    {
        Tick(0, 1);
        if (i == 90)
            at3 = ForwardSpeed();
        top = std::max(top, ForwardSpeed());
        upright = upright && m_Drive.GetUp().z > 0.9f;
    }
    const float held = ForwardSpeed();
    std::printf("speed at 3 s %.2f, top %.2f, after 10 s %.2f, heading drift %.3f deg\n", at3, top, held,
                (Heading() - heading) * 57.29578f);
    EXPECT_GE(at3, 20.0f);
    EXPECT_GE(top, 30.0f);
    EXPECT_LE(top, 45.0f);
    // The speed after 10 s must lie close to the highest one, so a short peak that then falls away
    // does not pass.
    EXPECT_GE(held, top - 1.0f);
    EXPECT_TRUE(upright);
    EXPECT_LT(std::fabs(Heading() - heading) * 57.29578f, 2.0f);

    // Full brake from top speed.
    const D3DXVECTOR3 start = m_Rig.m_pChassis->GetPosition();
    int steps = 0;
    // Stops at 0.5 because the same throttle of -1 would go on to drive the car backwards. The cap
    // of 200 steps, about 6.7 s, ends the loop if the car never slows, and the 3 s limit below
    // then fails.
    while (ForwardSpeed() > 0.5f && steps < 200)
    {
        Tick(0, -1);
        ++steps;
    }
    const D3DXVECTOR3 travel = m_Rig.m_pChassis->GetPosition() - start;
    std::printf("stops in %.2f units and %.2f s\n", D3DXVec3Length(&travel), steps * kDt);
    EXPECT_LE(D3DXVec3Length(&travel), 45.0f);
    EXPECT_LE(steps * kDt, 3.0f);
}

TEST_F(PorscheDrive, FullLockCirclesAndReverseIsSlower)
{
    Build("concrete");
    while (ForwardSpeed() < 15.0f)
        Tick(0, 1);
    float radius = 0;
    float minUp = 1;
    for (int i = 0; i < 120; ++i)
    {
        // Holds the speed near 15 with more throttle below it and less above, so the radius is
        // measured at a nearly constant speed.
        Tick(1, ForwardSpeed() < 15.0f ? 0.6f : 0.15f);
        minUp = std::min(minUp, m_Drive.GetUp().z);
        // Radius is speed divided by turning rate: 15 units a second at 1.5 radians a second is a
        // circle of 10. The first 60 ticks let the turn settle and the last 60 are averaged.
        if (i >= 60)
            radius += ForwardSpeed() / std::fabs(m_Manager.GetAngularVelocity(m_Rig.m_pChassis).z) / 60;
    }
    std::printf("circle radius %.2f at %.2f, least up.z %.3f\n", radius, ForwardSpeed(), minUp);
    EXPECT_GE(radius, 8.0f);
    EXPECT_LE(radius, 20.0f);
    EXPECT_GT(minUp, 0.85f);

    // The car is still moving forward, so the first part of these 10 s goes on braking before it
    // reverses.
    for (int i = 0; i < 150; ++i)
        Tick(0, -1);
    for (int i = 0; i < 150; ++i)
        Tick(0, -1);
    std::printf("reverse %.2f\n", -ForwardSpeed());
    EXPECT_GE(-ForwardSpeed(), 8.0f);
    EXPECT_LE(-ForwardSpeed(), 20.0f);
}

TEST_F(PorscheDrive, JumpHopsAtLeastOneUnit)
{
    Build("concrete");
    const float rest = m_Rig.m_pChassis->GetPosition().z;
    Tick(0, 0, true);
    float peak = rest;
    bool landed = false;
    for (int i = 0; i < 60 && !landed; ++i)
    {
        Tick(0, 0);
        peak = std::max(peak, m_Rig.m_pChassis->GetPosition().z);
        // The wheels may still report contact just after the jump, so the first four ticks cannot
        // count as a landing.
        landed = i > 3 && m_Drive.HasFlag(JEEP_ON_WHEELS);
    }
    std::printf("jump height %.2f\n", peak - rest);
    EXPECT_GE(peak - rest, 1.0f);
    EXPECT_TRUE(landed);
    // Half a second to settle, so that uprightness is judged after the landing and not in the
    // middle of a bounce.
    for (int i = 0; i < 15; ++i)
        Tick(0, 0);
    EXPECT_GT(m_Drive.GetUp().z, 0.9f);
}

TEST_F(PorscheDrive, IceHalvesTheFirstSecondsAcceleration)
{
    float gained[2];
    for (int ground = 0; ground < 2; ++ground)
    {
        Build(ground == 0 ? "concrete" : "ice");
        for (int i = 0; i < 30; ++i)
            Tick(0, 1);
        gained[ground] = ForwardSpeed();
        // The first rig and its ground are destroyed before the list lets go of them, so the run
        // on ice starts without the concrete.
        for (auto& object : m_Objects)
            m_Manager.DestroyObject(object.get());
        m_Objects.clear();
    }
    std::printf("first second: concrete %.2f, ice %.2f\n", gained[0], gained[1]);
    EXPECT_GT(gained[1], 0.0f);
    // The lower bound above matters here: a car that did not move on ice at all would also pass
    // this check.
    EXPECT_LE(gained[1], gained[0] / 2);
}

} // namespace
