// The physics type data: one physics object of a unit (its shape, mass and
// contact settings) and at most two joints that hold it. A unit has one
// object per physics block of its type, numbered in block order.
#pragma once

#include "Physics/PhysicsNames.h"
#include "Physics/PhysicsObject.h"
#include "Unit/UnitTypeData.h"

class AUnit;
class AUnitCreateData;

class AUnitPhysicsTypeData : public AUnitTypeData
{
    GIMBREL_CLASS(AUnitPhysicsTypeData)
public:
    static constexpr int kMaxJoints = 2;
    static constexpr int kNameSize = 30;

    enum EShape
    {
        SHAPE_SPHERE,
        SHAPE_BOX,
        SHAPE_CAPSULE,
        SHAPE_MODEL,
        SHAPE_NONE,
    };
    static const char* const kShapeNames[SHAPE_NONE];

    struct AJoint
    {
        int m_Parent = -1;
        int m_Type = PHYSICS_JOINT_NONE;
        APhysicsJointData m_Data;
    };

    bool Load(Gimbrel::TXmlReader& reader) override;
    // One "Joint" element; false on a third joint, an unknown joint type or
    // missing fields.
    bool ReadJoint(Gimbrel::TXmlReader& reader);

    // The x extent: a sphere's radius.
    float GetRadius() const { return m_Extents.x; }

    // The create data of this block's object for a unit placed at the
    // placement's position and rotation (the block's position and geom
    // offset are in the unit's frame); the owner is the unit's id when a
    // unit is given.
    void FillCreateData(APhysicsObjectCreateData& data, const AUnitCreateData& placement,
                        const AUnit* unit) const;
    // Creates the object by shape through the physics manager, then sets its
    // gravity, strength class and light weight. A block without a shape
    // creates nothing. Always true.
    bool CreateObject(APhysicsObject* object, const AUnitCreateData& placement, AUnit* unit) const;
    // The block's joints between the object and its parent objects of the
    // unit (the world for parent -1), anchors and axes turned into the
    // placement's frame. Every object of the unit must exist already.
    void CreateJoints(APhysicsObject* object, const AUnitCreateData& placement, AUnit* unit) const;
    // Moves the object to a unit placed at the position and rotation, and
    // stops it.
    void PlaceObject(APhysicsObject* object, const D3DXVECTOR3& position, const D3DXQUATERNION& rotation) const;
    // Zero linear and angular velocity.
    void StopObject(APhysicsObject* object) const;

    D3DXVECTOR3 m_Extents{1.0f, 1.0f, 1.0f};
    D3DXVECTOR3 m_InitialExtents{1.0f, 1.0f, 1.0f};
    D3DXVECTOR3 m_Position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_GeomOffset{0.0f, 0.0f, 0.0f};
    char m_CollisionModel[kNameSize] = {};
    int m_JointCount = 0;
    AJoint m_Joints[kMaxJoints];
    int m_CollisionAdjust = 0;
    float m_CollisionAdjustData = 0.0f;
    float m_CollisionAdjustPushMin = 0.0f;
    float m_CollisionAdjustPushMax = 0.0f;
    float m_CollisionAdjustPushSpeed = 1.0f;
    int m_Shape = SHAPE_NONE;
    float m_ExtraGravity = 0.0f;
    float m_Mass = 1.0f;
    float m_LinearResistance = -1.0f;
    float m_AngularResistance = -1.0f;
    int m_SurfaceMaterial = 0;
    bool m_bDynamic = false;
    bool m_bUserContact = true;
    bool m_bGravity = true;
    bool m_bSuperStrength = false;
    bool m_bLightWeight = false;

private:
    // The owner's last physics block so far; null when there is none.
    const AUnitPhysicsTypeData* FindPrevious() const;
    void CopyObjectFrom(const AUnitPhysicsTypeData& other);
    // The placement's position plus the rotated block position.
    D3DXVECTOR3 PlacedPosition(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation) const;
    const char* GetTypeName() const;
};

// Checks, once a type has loaded, that every index into its physics objects
// names one: a joint parent that does not becomes the world, an engine entry
// that does not is dropped, and a jeep control of a type with fewer objects
// than a jeep needs (chassis and four wheels) is taken out of the type. Each
// mend is logged.
void CheckUnitTypeIndexes(AUnitType* type);

constexpr int kJeepPhysicsObjectCount = 5;
