// The server jeep controller on a unit: its motor, ground flags, jumps,
// freeze and the ghost it writes.
#include <gtest/gtest.h>

#include <vector>

#include "ControllableTestSupport.h"
#include "Gimbrel/BitStream.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsContact.h"
#include "Physics/PhysicsNames.h"
#include "Unit/UnitJeep.h"

using namespace UnitTest;

namespace
{

constexpr float kDt = 1.0f / 30.0f;

// The controller under test is a member of the fixture, attached by hand to a jeep of one chassis
// and four wheels. Nothing steps the physics: a test sets the touch flags and the control record,
// calls Update itself and looks at the drive state or the ghost written from it.
class JeepControllerTest : public ::testing::Test, public ControllableWorld
{
protected:
    void SetUp() override
    {
        AUnitType* type = AddControllableType("jeep");
        AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(1, 2, 0.5f))->m_Mass = 10.0f;
        // Bodies 1 to 4 are the wheels, after the chassis as body 0. Forward is -y, so k = 0 and 1
        // at y = -1.3 are the front pair; odd k sits at +x.
        for (int k = 0; k < 4; ++k)
            AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(0.45f, 0.45f, 0.45f),
                            D3DXVECTOR3(k % 2 ? 0.9f : -0.9f, k < 2 ? -1.3f : 1.3f, -0.45f));
        AddModelBlock(type, true, true, true)->m_ModelCount = 5;
        auto* control = new AUnitJeepControlTypeData;
        control->m_Floats[JEEP_JUMP_IMPULSE] = 100;
        control->m_Floats[JEEP_AVERAGE_FORWARD_PERIOD] = 0.5f;
        control->m_bMoveForceRelative = true;
        control->m_EngineCount = 1;
        control->m_Engines[0] = {0, -1};
        type->AddTypeData(control);
        m_pJeep = Make(type, D3DXVECTOR3(0, 0, 5));
        ASSERT_NE(m_pJeep, nullptr);
        // The owner has to be set before Init, which builds the steering motor for that unit's
        // bodies.
        m_Controller.SetOwnerUnit(m_pJeep);
        m_Controller.Init();
    }
    // Bit i stands for body i, and clear bits also clear the flag. 0x1e is all four wheels, 0x06
    // the two front ones, 0x02 a single front wheel, and bit 0 the chassis.
    void Touch(unsigned mask)
    {
        for (int i = 0; i < 5; ++i)
            m_pJeep->GetPhysicsObject(i)->SetFlag(PHYSICS_TOUCHED_LAST_STEP, (mask >> i) & 1);
    }
    // Hands over a whole new record. That matters for the jump, whose bit counts once per record.
    void Control(float x, float y, uint32_t flags)
    {
        APlayerControl control;
        control.m_AxisX = x;
        control.m_AxisY = y;
        control.m_Flags = flags;
        m_pJeep->SetControl(control);
    }
    const AJeepDrive& Drive() { return m_pController->GetDrive(); }
    // The joint made by Init is destroyed here, while the physics world of the base class still
    // exists. If SetUp stopped before Init there is no motor to destroy.
    void TearDown() override
    {
        if (Drive().m_SteeringMotor)
            dJointDestroy(Drive().m_SteeringMotor);
    }

    ASVUnitControllable* m_pJeep = nullptr;
    ASVUnitJeepController m_Controller;
    ASVUnitJeepController* m_pController = &m_Controller;
};

TEST_F(JeepControllerTest, InitMakesAnIdleSteeringMotor)
{
    dJointID motor = Drive().m_SteeringMotor;
    ASSERT_NE(motor, nullptr);
    EXPECT_EQ(dJointGetType(motor), dJointTypeAMotor);
    // With a maximum force of 0 the motor exerts nothing until it is given some.
    EXPECT_EQ(dJointGetAMotorParam(motor, dParamFMax3), 0);
    const D3DXVECTOR3 f = Drive().m_SmoothedForward;
    EXPECT_NEAR(f.y, -1.0f, 1e-6);
    EXPECT_TRUE(m_pController->IsGhostDirty() == false);
}

TEST_F(JeepControllerTest, GroundFlagsAndSmoothedControls)
{
    // Two touching wheels are enough for JEEP_ON_WHEELS. With the one wheel of 0x02 further down
    // only JEEP_TOUCHING_GROUND remains.
    Touch(0x06);
    Control(0.5f, -1, 0);
    m_pController->Update(kDt);
    EXPECT_TRUE(Drive().HasFlag(JEEP_ON_WHEELS));
    EXPECT_TRUE(m_pController->IsTouchingGround());
    // One update is enough to bring steer and throttle to the values of the control.
    EXPECT_FLOAT_EQ(Drive().m_Steer, 0.5f);
    EXPECT_FLOAT_EQ(Drive().m_Throttle, -1.0f);
    Touch(0x02);
    m_pController->Update(kDt);
    EXPECT_FALSE(Drive().HasFlag(JEEP_ON_WHEELS));
    EXPECT_TRUE(Drive().HasFlag(JEEP_TOUCHING_GROUND));
    EXPECT_FALSE(m_pController->IsOverturned());
}

TEST_F(JeepControllerTest, JumpWaitsForWheelsAndCooldown)
{
    Touch(0x1e);
    Control(0, 0, PLAYER_CONTROL_JUMP);
    int updates = 0;
    // The jump needs about 0.1 s on the wheels, which is three updates of 1/30 s. Rounding in the
    // sum may cost a fourth, hence the bounds of 3 and 4. The limit of 10 ends the loop if no jump
    // comes.
    for (; updates < 10 && !Drive().HasFlag(JEEP_JUMPED); ++updates)
    {
        EXPECT_LE(m_pController->GetTimeOnWheels(), 0.1f + 1e-4f);
        m_pController->Update(kDt);
    }
    EXPECT_TRUE(Drive().HasFlag(JEEP_JUMPED));
    EXPECT_GE(updates, 3);
    EXPECT_LE(updates, 4);
    EXPECT_FLOAT_EQ(m_pController->GetJumpCooldown(), 0.5f);
    // The bit is used up until a new record comes.
    m_pController->Update(kDt);
    EXPECT_FALSE(Drive().HasFlag(JEEP_JUMPED));
    // Starts at 1 because the update just above already ran down part of the cooldown.
    int steps = 1;
    Control(0, 0, PLAYER_CONTROL_JUMP);
    for (; steps < 30 && !Drive().HasFlag(JEEP_JUMPED); ++steps)
    {
        m_pController->Update(kDt);
        // The record is renewed after each update, since a used jump bit would not fire again when
        // the cooldown ends.
        Control(0, 0, PLAYER_CONTROL_JUMP);
    }
    // 0.5 s is 15 updates; two either way are accepted.
    EXPECT_NEAR(steps * kDt, 0.5f, 2 * kDt);

    m_pController->OnSpecialMaterial(10);
    EXPECT_GE(m_pController->GetJumpCooldown(), 0.5f);
}

TEST_F(JeepControllerTest, GhostStateWheelsAndAxes)
{
    Touch(0x06);
    Control(1, -1, 0);
    m_pController->Update(kDt);
    std::vector<std::uint8_t> bytes(64);
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
    m_pController->WriteGhost(stream, 0, true);
    // A full state is 19 bytes: two seats of 4 bytes, the state byte, four wheels with one byte
    // for compression and touch and one for the material, and a byte for each axis.
    EXPECT_EQ(stream.GetWriteBytePosition(), 8 + 1 + 8 + 2);
    ANetworkBitStream bits;
    bits.SetBuffer(bytes.data(), stream.GetWriteBytePosition(), 0);
    std::int32_t seat = -1;
    ASSERT_TRUE(bits.ReadInt32(seat));
    EXPECT_EQ(seat, 0);
    // The second seat is read only to move past it; the state byte follows.
    ASSERT_TRUE(bits.ReadInt32(seat));
    std::uint8_t state = 0;
    ASSERT_TRUE(bits.ReadUInt8(state));
    // 3 is the on-wheels bit and the touching-ground bit together, without the jump.
    EXPECT_EQ(state, 3);
    for (int k = 0; k < 4; ++k)
    {
        float compression = 0;
        bool touched = false;
        ASSERT_TRUE(bits.ReadFloat7WithFlag(compression, -2, 2, touched));
        EXPECT_EQ(touched, k < 2) << k;
        std::uint8_t material = 0;
        ASSERT_TRUE(bits.ReadUInt8(material));
        // A wheel off the ground reports the material count, the value for no material.
        if (k >= 2)
        {
            EXPECT_EQ(int(material), GetSurfaceMaterialCount());
        }
    }
    float throttle = 0, steer = 0;
    ASSERT_TRUE(bits.ReadFloat8(throttle, -1, 1));
    ASSERT_TRUE(bits.ReadFloat8(steer, -1, 1));
    EXPECT_NEAR(throttle, -1, 0.01f);
    EXPECT_NEAR(steer, 1, 0.01f);
}

TEST_F(JeepControllerTest, ClientReadsTheGhostTheServerWrites)
{
    Touch(0x06);
    Control(-1, 1, 0);
    m_pController->Update(kDt);
    // The full form carries the seats and the short one does not, so reader and writer must agree
    // on the flag. A new client for each pass makes sure that its values come from this read.
    for (bool full : {true, false})
    {
        std::vector<std::uint8_t> bytes(64);
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
        m_pController->WriteGhost(stream, 0, full);
        ANetworkBitStream bits;
        bits.SetBuffer(bytes.data(), stream.GetWriteBytePosition(), 0);
        ACLUnitJeepController client;
        client.Init();
        ASSERT_TRUE(client.ReadGhostChecked(bits, full)) << full;
        // Just the low three flags travel to the client; the server may have others set.
        EXPECT_EQ(client.GetState(), Drive().m_Flags & 0x7) << full;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(client.GetWheel(k).m_Compression, m_pController->GetWheelCompression(k), 0.04f) << k;
            EXPECT_EQ(client.GetWheel(k).m_bTouched, k < 2) << k;
            EXPECT_EQ(client.GetWheel(k).m_Material, Drive().m_WheelMaterials[k]) << k;
        }
        EXPECT_NEAR(client.GetThrottle(), Drive().m_Throttle, 0.01f);
        EXPECT_NEAR(client.GetSteer(), Drive().m_Steer, 0.01f);
        EXPECT_TRUE(client.HasFreeSeat());
        EXPECT_FALSE(client.HasPassenger(m_pJeep));
    }
}

// Only full states name units as each player knows them: the others are
// written once for all players.
TEST_F(JeepControllerTest, OnlyFullGhostStatesDependOnThePlayer)
{
    Touch(0x06);
    Control(1, 1, 0);
    m_pController->Update(kDt);
    // Writes the unit's state and then the controller's into one stream. The buffer starts zeroed
    // and the byte at the write position is kept too, so the bits of a partly filled last byte
    // would be compared as well.
    auto write = [this](int player, bool full) {
        std::vector<std::uint8_t> bytes(256);
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
        m_pJeep->WriteGhost(stream, player, full);
        m_pController->WriteGhost(stream, player, full);
        bytes.resize(std::size_t(stream.GetWriteBytePosition() + 1));
        return bytes;
    };
    const std::vector<std::uint8_t> first = write(0, false);
    for (int player = 1; player < 4; ++player)
        EXPECT_EQ(write(player, false), first) << player;
    EXPECT_TRUE(m_pJeep->IsGhostStateShared(false));
    EXPECT_FALSE(m_pJeep->IsGhostStateShared(true));
}

TEST_F(JeepControllerTest, ChassisContactsAdjustOnlyAgainstUnitsNoPlayerControls)
{
    // Balls of adjust mode 3 beside the chassis, one of them a player's.
    auto withBall = [](AUnitType* type) {
        AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(0.5f, 0.5f, 0.5f))->m_CollisionAdjust =
            3;
        return type;
    };
    APhysicsObject* chassis = m_pJeep->GetPhysicsObject(0);
    const D3DXVECTOR3 at = chassis->GetPosition();
    ASVUnitActive* free = MakeServer(withBall(AddType("ball")), at + D3DXVECTOR3(1, -3, 0));
    ASVUnitControllable* owned = Make(withBall(AddControllableType("rider")), at + D3DXVECTOR3(1, -3, 0), 0);
    AUnitType* crateType = AddType("crate");
    AddPhysicsBlock(crateType, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(1, 1, 1));
    ASVUnitActive* crate = MakeServer(crateType, at + D3DXVECTOR3(0, -3, 0));
    ASSERT_TRUE(free && owned && crate);
    ASSERT_TRUE(owned->IsPlayerOwned());

    // Of unit length: 0.2304 + 0.4096 + 0.36 = 1. It points neither along an axis nor from ball to
    // contact, so any adjustment shows.
    const D3DXVECTOR3 normal(0.48f, 0.64f, 0.6f);
    const float r2 = 0.70710677f;
    // The free ball's normal becomes the direction from its centre to the contact: from (1, -3, 0)
    // to (0, -2, 0) is (-1, 1, 0), or (-0.707, 0.707, 0) at unit length. The player's ball keeps
    // the normal it came with. The crate's is straightened to +y, the way from crate to chassis.
    const struct
    {
        ASVUnit* other;
        D3DXVECTOR3 normal;
        bool normal2;
    } rows[] = {
        {free, D3DXVECTOR3(-r2, r2, 0), true},
        {owned, normal, false},
        {crate, D3DXVECTOR3(0, 1, 0), true},
    };
    for (const auto& row : rows)
    {
        dContact contact{};
        APhysicsContactExtension extension;
        AContactInfo info{};
        info.m_pContact = &contact;
        info.m_pExtension = &extension;
        info.m_Position = at + D3DXVECTOR3(0, -2, 0);
        // The crate's contact lies within 10 degrees of the way to the chassis.
        info.m_Normal = row.other == crate ? D3DXVECTOR3(0.0871557f, 0.9961947f, 0) : normal;
        // Starts as false, so OnContact itself must accept the contact.
        bool accept = false;
        m_pController->OnContact(chassis, row.other->GetPhysicsObject(0), &info, &accept);
        EXPECT_TRUE(accept);
        EXPECT_NEAR(info.m_Normal.x, row.normal.x, 1e-5) << row.other->GetType()->GetName();
        EXPECT_NEAR(info.m_Normal.y, row.normal.y, 1e-5) << row.other->GetType()->GetName();
        EXPECT_NEAR(info.m_Normal.z, row.normal.z, 1e-5) << row.other->GetType()->GetName();
        EXPECT_EQ((extension.m_uMode & PHYSICS_CONTACT_NORMAL2) != 0, row.normal2) << row.other->GetType()->GetName();
    }
}

} // namespace
