// The jeep's driving model: the forces, torques, velocity changes and motor
// targets that the server puts on a jeep's bodies every update, before the
// next physics step.
#pragma once

#include <cstdint>

#include <ode/ode.h>

#include "Platform/Math/D3DXMath.h"
#include "Sound/SoundType.h"
#include "Unit/UnitController.h"
#include "Unit/UnitId.h"
#include "Unit/UnitTypeData.h"

class APhysicsManager;
class APhysicsObject;
struct AContactInfo;

// Flipped by the cheat helper.
extern bool g_CheatAirControl;
extern bool g_CheatMegaJump;

enum EJeepFlags : uint32_t
{
    JEEP_ON_WHEELS = 0x1,
    JEEP_TOUCHING_GROUND = 0x2,
    JEEP_JUMPED = 0x4,
    JEEP_CHASSIS_GROUND_LAST = 0x8,
    JEEP_CHASSIS_GROUND_NOW = 0x10,
    JEEP_SUPER_FLIGHT = 0x20,
    JEEP_FROZEN = 0x40,
};

// Indices into AUnitJeepControlTypeData::m_Floats, in the order of its name
// table.
enum EJeepFloat
{
    JEEP_WHEEL_RADIUS,
    JEEP_FORWARD_INITIAL_MOVE_FORCE,
    JEEP_FORWARD_FINAL_MOVE_FORCE,
    JEEP_FORWARD_FINAL_MOVE_FORCE_SPEED,
    JEEP_BACKWARD_INITIAL_MOVE_FORCE,
    JEEP_BACKWARD_FINAL_MOVE_FORCE,
    JEEP_BACKWARD_FINAL_MOVE_FORCE_SPEED,
    JEEP_FORWARD_MIN_SPEED_CAP,
    JEEP_FORWARD_MAX_SPEED_CAP,
    JEEP_BACKWARD_MIN_SPEED_CAP,
    JEEP_BACKWARD_MAX_SPEED_CAP,
    JEEP_SUPER_SPEED_BOOST,
    JEEP_TURN_BRAKE_MOVE_FORCE,
    JEEP_STOP_BRAKE_MOVE_FORCE,
    JEEP_IDLE_MOVE_FORCE,
    JEEP_TURN_FORCE,
    JEEP_IDLE_TURN_FORCE,
    JEEP_JUMP_IMPULSE,
    JEEP_MAX_SPEED,
    JEEP_SPEED_ACC,
    JEEP_SPEED_DEC,
    JEEP_MAX_REVERSE_SPEED,
    JEEP_REVERSE_SPEED_ACC,
    JEEP_REVERSE_SPEED_DEC,
    JEEP_TURN_ACC,
    JEEP_NORMAL_TURN_RATE,
    JEEP_EXTRA_TURN_RATE,
    JEEP_EXTRA_TURN_ADD,
    JEEP_EXTRA_TURN_MULT,
    JEEP_EXTRA_TURN_MULT_MAX_SPEED,
    JEEP_TURN_RATE_MAX_SPEED,
    JEEP_TURN_RATE_HIGH_SPEED_SCALEDOWN,
    JEEP_AVERAGE_FORWARD_PERIOD,
    JEEP_AIRSTREAM_TURN_MAX_SPEED,
    JEEP_AIRSTREAM_TURN_FORCE,
    JEEP_AIRSTREAM_TURN_ANGLE_LIMIT,
    JEEP_AIRSTREAM_TURN_ANGLE_SCALEDOWN,
    JEEP_TURN_OVER_TORQUE,
    JEEP_TURN_OVER_UP_FORCE,
    JEEP_TURN_OVER_MAX_SPEED_SQ,
    JEEP_TURN_OVER_HIGH_SPEED_REDUCTION,
    JEEP_STABILITY_IN_AIR,
    JEEP_STABILITY_TORQUE,
    JEEP_AIR_SUCK_FORCE,
    JEEP_DYNAMIC_COLLISION_SOFT_ERP,
    JEEP_DYNAMIC_COLLISION_SOFT_CFM,
    JEEP_DYNAMIC_COLLISION_MAX_MU,
    JEEP_TYRE_FRICTION_SLIP_FACTOR,
    JEEP_TYRE_FRICTION_MAX_FORCE,
    JEEP_TYRE_FRICTION_FORCE_RATE,
    JEEP_MAIN_BODY_ROOF_FRICTION,
    JEEP_AIR_CONTROL_MIN_SPEED,
    JEEP_AIR_CONTROL_MAX_SPEED,
    JEEP_AIR_CONTROL_SLIDE_SPEED,
    JEEP_AIR_CONTROL_FORWARD_SPEED,
    JEEP_AIR_CONTROL_BACKWARD_SPEED,
    JEEP_AIR_CONTROL_TURN_FORCE,
    JEEP_AIR_CONTROL_STRAFE_SLIDE_AMOUNT,
    JEEP_AIR_CONTROL_STRAFE_THRUST_AMOUNT,
    JEEP_AIR_CONTROL_SUPER_JUMP_POWER,
    JEEP_POWER_UP_SPEED_BOOST_FORCE,
    JEEP_POWER_UP_SUPER_JUMP_IMPULSE,
    JEEP_FLOAT_COUNT
};
static_assert(JEEP_FLOAT_COUNT == AUnitJeepControlTypeData::kFloatCount);

constexpr int kJeepWheelCount = 4;
constexpr float kJeepCos45 = 0.70710677f;
// The surface the wheels' friction is measured against.
constexpr int kJeepGenericMaterial = 0;

// 1 for x <= a, 0 for x >= b, linear between.
float JeepRampDown(float a, float b, float x);
// num / den; with den 0 the ratio is 1 for a positive num, else 0, so that
// parameters left at 0 give no NaN.
float JeepSafeRatio(float num, float den);

// How a chassis contact with a sphere is turned, from the sphere unit's
// physics data: mode 0 only pushes; 1 and 2 turn the chassis' normal toward
// the chassis horizontally; 1, 2 and 3 push the sphere along the direction
// to its centre (lowered by m_Lower in 2 and 3); 3 pushes the chassis back
// along that same line.
struct AJeepSphereAdjust
{
    int m_Mode = 0;
    float m_Lower = 0.0f;
    float m_PushMin = 0.0f;
    float m_PushMax = 0.0f;
    float m_PushSpeed = 1.0f;
};

// The force model of one jeep and the controller state it reads. The
// controller fills the state every update and calls ApplyForces; tests
// fill it directly.
class AJeepDrive
{
public:
    // Not owned; wheels may be null (a type without them).
    const AUnitJeepControlTypeData* m_pType = nullptr;
    APhysicsManager* m_pPhysics = nullptr;
    APhysicsObject* m_pChassis = nullptr;
    APhysicsObject* m_pWheels[kJeepWheelCount] = {};
    // Every physics object of the unit, for air control.
    APhysicsObject* const* m_pObjects = nullptr;
    int m_ObjectCount = 0;
    dJointID m_SteeringMotor = nullptr;

    float m_Steer = 0.0f;
    float m_Throttle = 0.0f;
    uint32_t m_Flags = 0;
    int m_WheelMaterials[kJeepWheelCount];
    D3DXVECTOR3 m_SmoothedForward{0.0f, -1.0f, 0.0f};
    float m_SteerSign = 0.0f;
    float m_SteerHoldTime = 0.0f;
    float m_TurnOverHoldTime = 0.0f;
    float m_TimeSinceJump = 0.0f;
    // The turn-over bit of the control record.
    bool m_bTurnOverHeld = false;
    bool m_bSuperSpeed = false;
    bool m_bComputerDriver = false;
    // The unit's velocity (that of body 0).
    D3DXVECTOR3 m_Velocity{0.0f, 0.0f, 0.0f};
    // Running means of the ground normals under each wheel this step.
    D3DXVECTOR3 m_WheelNormals[kJeepWheelCount];
    int m_WheelNormalCounts[kJeepWheelCount] = {};

    AJeepDrive();

    // From the touched marks of the last physics step: moves 0x10 into 0x8,
    // sets 0x1 (two wheels and upright) and 0x2 (anything touched); a wheel
    // that was not touched gets material "none". Clears the normal counts.
    void UpdateGroundFlags();
    // Shapes a contact of the unit's object number own with other: free
    // sliding underside and roof friction on the chassis, no friction on
    // the wheels (their grip is the tyre force), softened against bodies.
    void ShapeContact(int own, const APhysicsObject* other, AContactInfo* info);
    // A chassis contact with a sphere centred at centre: the normals by the
    // adjust mode, and a push on the chassis away from the sphere that
    // grows with the chassis' speed.
    void AdjustSphereContact(const D3DXVECTOR3& centre, const AJeepSphereAdjust& adjust, AContactInfo* info);
    // A chassis contact with a box: a normal within 30 degrees of the
    // direction to the chassis turns toward it (fully within 10); the box
    // keeps the normal it had.
    void AdjustBoxContact(AContactInfo* info);
    // Mean of the wheels' ground normals; the up vector without any.
    D3DXVECTOR3 GetGroundNormal() const;

    float Param(EJeepFloat f) const { return m_pType->m_Floats[f]; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    // Directions of the chassis: forward local -y, side local -x, up +z.
    D3DXVECTOR3 GetForward() const;
    D3DXVECTOR3 GetSide() const;
    D3DXVECTOR3 GetUp() const;
    // Mean surface friction of the four wheels, 0 for one not touching.
    float GetMeanWheelFriction() const;
    // Friction of wheel k against generic ground, 0 when not touching.
    float GetWheelFriction(int k) const;

    // Per engine entry of the type, in order: the joint drive, the relative
    // group (resistance, tyre friction, drive on the wheels or air control
    // off the ground, steering) or the direct move.
    void ApplyEngines(float dt);

    void ApplyResistance(APhysicsObject* o);
    void ApplyTyreFriction(APhysicsObject* o);
    void ApplyDrive(APhysicsObject* o);
    void ApplySteering(APhysicsObject* o, float dt);
    void ApplyAirControl(APhysicsObject* o);
    void ApplyAirstreamTurn();
    void ApplyStability();
    void ApplyTurnOver();
    void DriveEngineJoint(APhysicsObject* o, int objectIndex, int jointIndex, float dt);
    void ApplyDirectMove(APhysicsObject* o);
};

// Drives a jeep on the server: smooths the control record into steer and
// throttle, works out the ground flags, jumps, and applies the force model
// to the bodies before each physics step.
class ASVUnitJeepController : public ASVUnitController
{
    GIMBREL_CLASS(ASVUnitJeepController)
public:
    static constexpr float kSteerTime = 0.01f;
    static constexpr float kJumpWheelTime = 0.1f;
    static constexpr float kJumpCooldown = 0.5f;
    static constexpr float kSuperJumpTime = 0.5f;
    static constexpr float kCompressionRange = 2.0f;

    void Init() override;
    void Update(float dt) override;
    bool IsOverturned() override;
    bool IsTouchingGround() override { return m_Drive.HasFlag(JEEP_TOUCHING_GROUND); }
    bool IsSettledOnGround() override
    {
        return m_Drive.HasFlag(JEEP_TOUCHING_GROUND) && m_Drive.HasFlag(JEEP_CHASSIS_GROUND_LAST);
    }
    bool OnContact(APhysicsObject* own, APhysicsObject* other, AContactInfo* info, bool* accept) override;
    bool IsGhostDirty() override { return m_bGhostDirty; }
    void WriteGhost(ANetworkBitStream& stream, int player, bool full) override;
    bool HasFreeSeat() override;
    bool HasPassenger(AUnit* unit) override;
    int AddPassenger(AUnit* unit) override;
    int RemovePassenger(AUnit* unit) override;
    void OnSpecialMaterial(int kind) override;

    // Jumps with the normal or the super impulse within one step.
    void Jump(bool super);
    // Compression of wheel k against its rest place on the chassis.
    float GetWheelCompression(int k) const;

    const AJeepDrive& GetDrive() const { return m_Drive; }
    AJeepDrive& GetDrive() { return m_Drive; }
    float GetJumpCooldown() const { return m_JumpCooldown; }
    float GetTimeOnWheels() const { return m_TimeOnWheels; }

private:
    void ApplyForces(float dt);
    // The control record's bits less those this controller used up since
    // the record was last stored.
    uint32_t ControlBits() const;
    void Consume(uint32_t bits) { m_ConsumedBits |= bits; }
    // The sphere or box adjustment of a chassis contact with an object of
    // a unit that no player controls.
    void AdjustChassisContact(const APhysicsObject* other, AContactInfo* info);

    AJeepDrive m_Drive;
    APhysicsObject* m_pObjectStore[16] = {};
    float m_JumpCooldown = 0.0f;
    float m_TimeOnWheels = 0.0f;
    float m_MissileCooldown = 0.0f;
    float m_LastControlTime = 0.0f;
    uint32_t m_ConsumedBits = 0;
    AUnitId m_Seats[2];
    bool m_bGhostDirty = false;
};

// Front-wheel turn at full steer, in degrees.
constexpr float kJeepWheelTurnDegrees = -25.0f;

// (angle + forwardSpeed / radius x dt) wrapped into (-2 pi, 2 pi), keeping
// its sign; the radius is held to 0.01..100.
float JeepSpinAngle(float angle, float forwardSpeed, float radius, float dt);

// Shows a jeep on the client from the state the server controller writes:
// turns, spins and lifts the wheel models, and plays the engine, skid and
// jump sounds.
class ACLUnitJeepController : public ACLUnitController
{
    GIMBREL_CLASS(ACLUnitJeepController)
public:
    static constexpr float kSkidSlideSpeed = 10.0f;
    static constexpr float kSkidBrakeSpeed = 30.0f;
    static constexpr float kSlipGripLimit = 0.5f;
    static constexpr float kSkidStopAmount = 0.05f;
    static constexpr float kSkidStartChance = 0.2f;

    struct AWheel
    {
        float m_Compression = 0.0f;
        int m_Material = 0;
        bool m_bTouched = false;
    };

    ACLUnitJeepController();

    void Init() override;
    void Update(float dt) override;
    bool IsOverturned() override;
    bool IsTouchingGround() override { return (m_State & JEEP_TOUCHING_GROUND) != 0; }
    void ReadGhost(ANetworkBitStream& stream, bool full, int extra) override;
    bool AdjustModelRotation(int model, D3DXVECTOR3* offset, D3DXQUATERNION* rotation) override;
    bool IsVehicle() override { return true; }
    bool IsOnFoot() override { return false; }
    AUnit* GetMountedUnit() override { return nullptr; }
    bool HasFreeSeat() override;
    bool HasPassenger(AUnit* unit) override;

    // False when the stream failed; what was read before stays.
    bool ReadGhostChecked(ANetworkBitStream& stream, bool full);
    // -1 off the wheels, else the larger of the slide and braking measures,
    // raised by wheelspin on slippery ground.
    float GetSkidAmount();
    void UpdateSkidSound();
    void UpdateEngineSound();

    const AWheel& GetWheel(int k) const { return m_Wheels[k]; }
    std::uint8_t GetState() const { return m_State; }
    float GetSteer() const { return m_Steer; }
    float GetThrottle() const { return m_Throttle; }
    float GetSpinAngle() const { return m_SpinAngle; }
    void SetSpinAngle(float angle) { m_SpinAngle = angle; }
    float GetForwardSpeed() const { return m_ForwardSpeed; }
    void SetForwardSpeed(float speed) { m_ForwardSpeed = speed; }
    float GetAirBlend() const { return m_AirBlend; }
    // The velocity measured without a ghost.
    void SetVelocity(const D3DXVECTOR3& velocity) { m_Velocity = velocity; }
    const ASoundModulation& GetEngineModulation() const { return m_EngineModulation; }
    const ASoundHandle& GetSkidSound() const { return m_SkidSound; }

private:
    // The ghost's directions and velocity; the unit axes without a ghost.
    D3DXVECTOR3 GhostUp() const;
    D3DXVECTOR3 GhostForward() const;
    D3DXVECTOR3 GhostSide() const;
    D3DXVECTOR3 GhostVelocity() const;
    // Mean friction of the touching wheels (all wheels when all is set)
    // against generic ground, 0 for material "none"; count gets the wheels
    // counted.
    float MeanWheelFriction(bool all, int* count) const;

    D3DXVECTOR3 m_Velocity{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_Forward{0.0f, -1.0f, 0.0f};
    float m_Steer = 0.0f;
    float m_Throttle = 0.0f;
    float m_ForwardSpeed = 0.0f;
    float m_SkidAmount = 0.0f;
    std::uint8_t m_State = 0;
    float m_SpinAngle = 0.0f;
    AWheel m_Wheels[kJeepWheelCount];
    AUnitId m_Seats[2];
    ASoundModulation m_EngineModulation;
    float m_AirBlend = 0.0f;
    int m_ForwardGear = 0;
    int m_BackwardGear = 0;
    int m_AirGear = 0;
    float m_EngineSpeed = 0.0f;
    ASoundHandle m_SkidSound;
};
