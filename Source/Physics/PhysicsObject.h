// One collision shape of a unit: a geom, with an ODE body when dynamic.
#pragma once

#include <cstdint>

#include <ode/ode.h>

#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"
#include "Physics/CollideMemo.h"
#include "Physics/PhysicsNames.h"
#include "Physics/PhysicsOwner.h"
#include "Platform/Math/D3DXMath.h"

class ACollisionModel;
class ACollisionModelInstance;

enum EPhysicsObjectFlags : uint32_t
{
    PHYSICS_HAS_BODY = 0x1,
    PHYSICS_USER_CONTACT = 0x4,
    PHYSICS_TOUCHED_LAST_STEP = 0x8,
    PHYSICS_TOUCHED_THIS_STEP = 0x10,
    PHYSICS_INVALID = 0x20,
    PHYSICS_COLLISION_OFF = 0x40,
    PHYSICS_STEP_NOTIFY = 0x80,
    PHYSICS_CRUSHER = 0x100,
    PHYSICS_CRUSHED = 0x200,
    PHYSICS_STRENGTH_CLASS_1 = 0x400,
    PHYSICS_STRENGTH_CLASS_2 = 0x800,
    PHYSICS_LIGHT_WEIGHT = 0x1000,
    PHYSICS_BOUNDS_DIRTY = 0x2000,
    // Put to sleep by its owner (its section went inactive, a rider
    // mounted): losing its support does not wake it.
    PHYSICS_HELD_ASLEEP = 0x4000,
};

// Damping used where the create data gives a negative value.
constexpr float kPhysicsDefaultDamping = 0.001f;

// What the creation operations need to make an object.
struct APhysicsObjectCreateData
{
    D3DXVECTOR3 m_Position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_LinearVelocity{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_AngularVelocity{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_GeomOffsetPosition{0.0f, 0.0f, 0.0f};
    D3DXQUATERNION m_GeomOffsetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    D3DXQUATERNION m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
    float m_fMass = 1.0f;
    bool m_bDynamic = false;
    bool m_bUserContact = false;
    APhysicsOwnerId m_Owner;
    int32_t m_iSurfaceMaterial = 0;
    float m_fLinearDamping = -1.0f;
    float m_fAngularDamping = -1.0f;

    // Box
    D3DXVECTOR3 m_HalfExtents{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_MassExtents{0.0f, 0.0f, 0.0f};
    // Sphere and capped cylinder
    float m_fRadius = 0.0f;
    float m_fLength = 0.0f;
    // Mesh
    ACollisionModel* m_pCollisionModel = nullptr;
    ACollisionModelInstance* m_pCollisionModelInstance = nullptr;
};

// One joint of the physics type data; anchor and axes in world coordinates.
struct APhysicsJointData
{
    D3DXVECTOR3 m_Anchor{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_Axis1{1.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_Axis2{0.0f, 1.0f, 0.0f};
    D3DXVECTOR3 m_Axis3{0.0f, 0.0f, 1.0f};
    // Per axis, in EPhysicsJointParam order. Negative values other than
    // LoStop, HiStop and Vel mean "not set".
    float m_Params[kPhysicsJointAxisCount][PHYSICS_JOINT_PARAM_COUNT];

    APhysicsJointData();
};

class APhysicsObject : public Gimbrel::TObject, public Gimbrel::TDList<APhysicsObject>::Node
{
    GIMBREL_CLASS(APhysicsObject)
public:
    APhysicsObject();
    ~APhysicsObject() override = default;

    bool HasBody() const { return (m_uFlags & PHYSICS_HAS_BODY) != 0; }
    bool HasFlag(uint32_t flag) const { return (m_uFlags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_uFlags = on ? (m_uFlags | flag) : (m_uFlags & ~flag); }
    uint32_t GetFlags() const { return m_uFlags; }

    dGeomID GetGeom() const { return m_Geom; }
    // The body, or null for a static object.
    dBodyID GetBody() const { return m_Geom && HasBody() ? dGeomGetBody(m_Geom) : nullptr; }
    APhysicsOwnerId GetOwner() const { return m_Owner; }
    void SetOwner(APhysicsOwnerId owner) { m_Owner = owner; }
    int32_t GetSurfaceMaterial() const { return m_iSurfaceMaterial; }
    float GetRadius() const { return m_fRadius; }
    const D3DXVECTOR3& GetStoredPosition() const { return m_Position; }
    ACollisionModelInstance* GetCollisionModelInstance() const { return m_pCollisionModelInstance; }
    float GetLinearDamping() const { return m_fLinearDamping; }
    float GetAngularDamping() const { return m_fAngularDamping; }

    // The identity without a geom or while invalid, else the geom's.
    D3DXQUATERNION GetOrientation() const;
    // The body position with a body, else the stored position.
    D3DXVECTOR3 GetPosition() const;
    // GetOrientation's rotation with the stored position as translation.
    D3DXMATRIX GetTransform() const;
    // Min and max per axis: x0 x1 y0 y1 z0 z1.
    const float* GetBounds() const { return m_Bounds; }
    void UpdateBounds();
    void UpdateBoundsIfDirty()
    {
        if (HasFlag(PHYSICS_BOUNDS_DIRTY))
            UpdateBounds();
    }

    void SetUserContact(bool on) { SetFlag(PHYSICS_USER_CONTACT, on); }
    void SetCrusher(bool on) { SetFlag(PHYSICS_CRUSHER, on); }
    void SetCrushed(bool on) { SetFlag(PHYSICS_CRUSHED, on); }
    void SetLightWeight(bool on) { SetFlag(PHYSICS_LIGHT_WEIGHT, on); }
    // 1 or 2 sets that class alone; anything else clears both.
    void SetStrengthClass(int strengthClass);
    // 1 for class 1, 2 for class 2, else 0.
    int GetStrengthClass() const;

private:
    friend class APhysicsManager;

    D3DXVECTOR3 m_Position;
    float m_fRadius;
    float m_Bounds[6];
    uint32_t m_uFlags;
    dGeomID m_Geom;
    APhysicsOwnerId m_Owner;
    int32_t m_iSurfaceMaterial;
    ACollisionModelInstance* m_pCollisionModelInstance;
    float m_fLinearDamping;
    float m_fAngularDamping;
    // Unique to each geom made: a memo's partner is the one it met.
    uint64_t m_uSerial = 0;
    APhysicsCollideMemo m_CollideMemo;
};

inline D3DXVECTOR3 VectorFromOde(const dReal* v)
{
    return D3DXVECTOR3(float(v[0]), float(v[1]), float(v[2]));
}

// ODE's quaternions are w, x, y, z; ours x, y, z, w.
void QuaternionToOde(const D3DXQUATERNION& q, dQuaternion out);
D3DXQUATERNION QuaternionFromOde(const dReal* q);
// ODE's rotation matrix is the transpose of our row-vector rotation.
D3DXMATRIX RotationFromOde(const dReal* r);
void RotationToOde(const D3DXMATRIX& m, dMatrix3 out);
