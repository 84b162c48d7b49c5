/*
 * Reads a unit type's physics blocks from XML and turns them into physics objects and joints for
 * its units. Load fills a block, optionally starting from the owner's previous one, and passes
 * Joint elements to ReadJoint. CheckUnitTypeIndexes runs once the whole type is loaded, because a
 * joint may name a block that comes later. For a unit, CreateObject has to run on its objects
 * before CreateJoints links them; PlaceObject and StopObject act on objects that already exist.
 * Positions are kept in the unit's frame and turned into the world's on use.
 */
#include "Unit/UnitPhysicsTypeData.h"

#include <cstdio>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Physics/CollisionModelManager.h"
#include "Physics/PhysicsManager.h"
#include "Unit/Unit.h"
#include "Unit/UnitType.h"

GIMBREL_REGISTER_CREATABLE(AUnitPhysicsTypeData, AUnitTypeData)

const char* const AUnitPhysicsTypeData::kShapeNames[SHAPE_NONE] = {"sphere", "box", "capsule", "model"};

// Takes the last block in the owner's list, so it yields the previous block only while the one
// being loaded is not in that list yet. With three blocks listed it returns index 2.
const AUnitPhysicsTypeData* AUnitPhysicsTypeData::FindPrevious() const
{
    if (!m_pOwner)
        return nullptr;
    const int count = m_pOwner->CountTypeData<AUnitPhysicsTypeData>();
    return count > 0 ? m_pOwner->GetTypeData<AUnitPhysicsTypeData>(count - 1) : nullptr;
}

// Copies settings of the object but no joints: those are read afresh for each block, and a joint
// has its own CopyPrev in ReadJoint.
void AUnitPhysicsTypeData::CopyObjectFrom(const AUnitPhysicsTypeData& other)
{
    m_Extents = other.m_Extents;
    m_InitialExtents = other.m_InitialExtents;
    m_Position = other.m_Position;
    m_GeomOffset = other.m_GeomOffset;
    Gimbrel::CopyString(m_CollisionModel, sizeof(m_CollisionModel), other.m_CollisionModel);
    m_Shape = other.m_Shape;
    m_ExtraGravity = other.m_ExtraGravity;
    m_Mass = other.m_Mass;
    m_LinearResistance = other.m_LinearResistance;
    m_AngularResistance = other.m_AngularResistance;
    m_SurfaceMaterial = other.m_SurfaceMaterial;
    m_bDynamic = other.m_bDynamic;
    m_bUserContact = other.m_bUserContact;
    m_bGravity = other.m_bGravity;
    m_bSuperStrength = other.m_bSuperStrength;
    m_bLightWeight = other.m_bLightWeight;
}

bool AUnitPhysicsTypeData::Load(Gimbrel::TXmlReader& reader)
{
    bool result = AUnitTypeData::Load(reader);
    // ReadJoint appends at this count, so it has to be zero before the children are read.
    m_JointCount = 0;

    bool copyPrev = false;
    reader.ReadBool(copyPrev, "CopyPrev", false);
    bool copied = false;
    if (copyPrev)
    {
        if (const AUnitPhysicsTypeData* previous = FindPrevious())
        {
            CopyObjectFrom(*previous);
            copied = true;
        }
        else
            LogWarning("Failed to copy previous object for physics type\n");
    }
    // Attributes are mandatory only when nothing was copied. A CopyPrev that finds no previous
    // block logs a warning and then needs the full set like any other block.
    const bool required = !copied;

    char text[kNameSize];
    const bool hasType = reader.ReadString(text, sizeof(text), "Type", required);
    if (hasType)
    {
        // Cleared before the search so that an unmatched name ends as SHAPE_NONE instead of
        // keeping a copied shape.
        m_Shape = SHAPE_NONE;
        for (int i = 0; i < SHAPE_NONE; ++i)
        {
            if (Gimbrel::CompareNoCase(kShapeNames[i], text) == 0)
            {
                m_Shape = i;
                break;
            }
        }
        if (m_Shape == SHAPE_NONE)
            reader.ReportError("Unknown type '%s'", text);
    }

    bool hasExtents;
    float radius;
    // Radius fills all three extents and Length then replaces z: Radius 2 with Length 6 gives (2,
    // 2, 6), from which CreateObject takes x as a capsule's radius and z as its length. Extents is
    // not read when Radius is present.
    if (reader.ReadFloat(radius, "Radius", false))
    {
        m_Extents = D3DXVECTOR3(radius, radius, radius);
        reader.ReadFloat(m_Extents.z, "Length", false);
        hasExtents = true;
    }
    else
        hasExtents = reader.ReadVector3(m_Extents, "Extents", required);
    // The extents used for a box's mass follow its size unless InitialExtents is given, so this
    // has to come after Extents or Radius.
    m_InitialExtents = m_Extents;
    reader.ReadVector3(m_InitialExtents, "InitialExtents", false);

    // Dynamic is read before Mass because a mass is demanded only of a dynamic block that copied
    // nothing.
    const bool hasDynamic = reader.ReadBool(m_bDynamic, "Dynamic", required);
    reader.ReadFloat(m_Mass, "Mass", required && m_bDynamic);
    reader.ReadBool(m_bUserContact, "UserContact", false);
    reader.ReadBool(m_bGravity, "Gravity", false);
    reader.ReadBool(m_bSuperStrength, "SuperStrength", false);
    reader.ReadBool(m_bLightWeight, "LightWeight", false);
    reader.ReadInt(m_CollisionAdjust, "CollisionAdjust", false);
    reader.ReadFloat(m_CollisionAdjustData, "CollisionAdjustData", false);
    reader.ReadFloat(m_CollisionAdjustPushMin, "CollisionAdjustPushMin", false);
    reader.ReadFloat(m_CollisionAdjustPushMax, "CollisionAdjustPushMax", false);
    reader.ReadFloat(m_CollisionAdjustPushSpeed, "CollisionAdjustPushSpeed", false);
    reader.ReadFloat(m_ExtraGravity, "ExtraGravity", false);
    reader.ReadFloat(m_LinearResistance, "LinearResistance", false);
    reader.ReadFloat(m_AngularResistance, "AngularResistance", false);
    // Looked up only when the attribute is there, so a copied material, or the default 0, survives
    // its absence.
    if (const char* material = reader.GetAttribute("Material"))
        m_SurfaceMaterial = FindSurfaceMaterial(material);

    if (reader.ReadVector3(m_Position, "Offset", false))
        LogWarning("Obselete Offset field found, use Position instead\n");
    if (copied)
    {
        // A copied block may give just x and y and keep its z: a copied (1, 2, 0.5) with a
        // Position of -1 and 2 becomes (-1, 2, 0.5).
        float xy[2];
        if (reader.ReadVector2(xy, "Position", false))
        {
            m_Position.x = xy[0];
            m_Position.y = xy[1];
        }
        else
            reader.ReadVector3(m_Position, "Position", false);
    }
    else
        reader.ReadVector3(m_Position, "Position", false);

    reader.ReadVector3(m_GeomOffset, "GeomOffset", false);
    bool hasModel = true;
    if (m_Shape == SHAPE_MODEL)
        hasModel = reader.ReadString(m_CollisionModel, sizeof(m_CollisionModel), "CollisionModel", required);

    // hasModel stays true for the other shapes, so only a model block can fail for want of a
    // CollisionModel.
    if (!copied && (!hasType || !hasExtents || !hasDynamic || !hasModel))
        result = false;

    if (result && reader.HasChildren())
    {
        const std::int32_t depth = reader.GetDepth();
        // Elements other than Joint are passed over. The first joint that fails ends the walk and
        // fails the whole load.
        while (result && reader.NextNodeBelow(depth))
        {
            if (reader.IsElementNamed("Joint"))
                result = ReadJoint(reader) && result;
        }
    }
    return result;
}

bool AUnitPhysicsTypeData::ReadJoint(Gimbrel::TXmlReader& reader)
{
    if (m_JointCount >= kMaxJoints)
    {
        reader.ReportError("Too many joints");
        return false;
    }
    // The slot is taken and reset before anything is read, so no values of an earlier joint in it
    // can show through.
    AJoint& joint = m_Joints[m_JointCount++];
    joint = AJoint();

    bool copyPrev = false;
    reader.ReadBool(copyPrev, "CopyPrev", false);
    bool copied = false;
    if (copyPrev)
    {
        const AUnitPhysicsTypeData* previous = FindPrevious();
        if (previous && previous->m_JointCount > 0)
        {
            // The source is the previous block's first joint, even when the joint being read is
            // this block's second.
            joint = previous->m_Joints[0];
            copied = true;
        }
        else
            LogWarning("Failed to copy previous joint for physics type\n");
    }
    const bool required = !copied;

    bool result = true;
    const bool hasParent = reader.ReadInt(joint.m_Parent, "Parent", required);
    char type[64];
    const bool hasType = reader.ReadString(type, sizeof(type), "Type", required);
    if (hasType)
    {
        joint.m_Type = JointTypeFromName(type);
        if (joint.m_Type == PHYSICS_JOINT_NONE)
        {
            reader.ReportError("Unknown joint type '%s'", type);
            result = false;
        }
    }

    APhysicsJointData& data = joint.m_Data;
    // The anchor restarts at this block's position even after a copy, so a copied joint keeps its
    // axes and parameters but holds this object at its own place. Load must therefore have read
    // m_Position before it reaches the children.
    data.m_Anchor = m_Position;
    reader.ReadVector3(data.m_Anchor, "Position", false);
    reader.ReadVector3(data.m_Axis1, "Axis1", false);
    reader.ReadVector3(data.m_Axis2, "Axis2", false);
    for (int axis = 0; axis < kPhysicsJointAxisCount; ++axis)
    {
        for (int p = 0; p < PHYSICS_JOINT_PARAM_COUNT; ++p)
        {
            char name[64];
            // The first axis uses the bare parameter name and later ones add their number counted
            // from 1, so axis index 1 reads the name with a 2 appended.
            if (axis == 0)
                Gimbrel::CopyString(name, sizeof(name), GetJointParamName(p));
            else
                std::snprintf(name, sizeof(name), "%s%i", GetJointParamName(p), axis + 1);
            reader.ReadFloat(data.m_Params[axis][p], name, false);
        }
    }

    if (!copied && (!hasParent || !hasType))
        return false;
    return result;
}

namespace
{

// An exact test is enough: it picks out offsets left at zero, and a tiny non-zero one merely takes
// the full rotation with the same kind of result.
bool IsZero(const D3DXVECTOR3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

D3DXVECTOR3 Rotated(const D3DXQUATERNION& rotation, const D3DXVECTOR3& v)
{
    D3DXVECTOR4 out;
    QuatRotateVector(&out, rotation, v);
    return D3DXVECTOR3(out.x, out.y, out.z);
}

} // namespace

const char* AUnitPhysicsTypeData::GetTypeName() const
{
    return m_pOwner ? m_pOwner->GetName() : "";
}

// The block's position turns with the unit: for (1, 0, 0) and a unit turned half way round z, the
// object sits at the unit's position plus (-1, 0, 0). A zero offset skips the rotation, which
// would change nothing.
D3DXVECTOR3 AUnitPhysicsTypeData::PlacedPosition(const D3DXVECTOR3& position,
                                                 const D3DXQUATERNION& rotation) const
{
    return IsZero(m_Position) ? position : position + Rotated(rotation, m_Position);
}

void AUnitPhysicsTypeData::FillCreateData(APhysicsObjectCreateData& data, const AUnitCreateData& placement,
                                          const AUnit* unit) const
{
    data.m_Position = PlacedPosition(placement.m_Position, placement.m_Rotation);
    data.m_Rotation = placement.m_Rotation;
    // Turned by the unit's rotation but not added to the position, as it is passed separately. A
    // zero offset leaves the create data's own default.
    if (!IsZero(m_GeomOffset))
        data.m_GeomOffsetPosition = Rotated(placement.m_Rotation, m_GeomOffset);
    data.m_iSurfaceMaterial = m_SurfaceMaterial;
    data.m_fLinearDamping = m_LinearResistance;
    data.m_fAngularDamping = m_AngularResistance;
    data.m_LinearVelocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    data.m_AngularVelocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    data.m_bDynamic = m_bDynamic;
    data.m_bUserContact = m_bUserContact;
    data.m_fMass = m_Mass;
    if (unit)
        data.m_Owner = unit->GetId();
}

bool AUnitPhysicsTypeData::CreateObject(APhysicsObject* object, const AUnitCreateData& placement,
                                        AUnit* unit) const
{
    // Without a physics manager the object is left untouched and the call still reports success,
    // so creating a unit does not fail for lack of physics.
    APhysicsManager* manager = g_pPhysicsManager;
    if (!manager)
        return true;
    APhysicsObjectCreateData data;
    FillCreateData(data, placement, unit);
    switch (m_Shape)
    {
    case SHAPE_SPHERE:
        data.m_fRadius = m_Extents.x;
        manager->CreateSphereObject(object, data, GetTypeName());
        break;
    case SHAPE_BOX:
        // Collision size and mass size are passed separately, so a box can collide at one size and
        // have its mass worked out from another.
        data.m_HalfExtents = m_Extents;
        data.m_MassExtents = m_InitialExtents;
        manager->CreateBoxObject(object, data, GetTypeName());
        break;
    case SHAPE_CAPSULE:
        data.m_fRadius = m_Extents.x;
        data.m_fLength = m_Extents.z;
        manager->CreateCapsuleObject(object, data, GetTypeName());
        break;
    case SHAPE_MODEL:
        data.m_pCollisionModel = g_pCollisionModelManager ? g_pCollisionModelManager->GetModel(m_CollisionModel)
                                                          : nullptr;
        manager->CreateModelObject(object, data, GetTypeName());
        break;
    default: break;
    }
    // These settings are not part of the create data, so they are applied once the object has been
    // made.
    manager->SetGravityMode(object, m_bGravity);
    object->SetStrengthClass(m_bSuperStrength ? 1 : 0);
    object->SetLightWeight(m_bLightWeight);
    return true;
}

void AUnitPhysicsTypeData::CreateJoints(APhysicsObject* object, const AUnitCreateData& placement,
                                        AUnit* unit) const
{
    APhysicsManager* manager = g_pPhysicsManager;
    if (!manager)
        return;
    const D3DXQUATERNION& rotation = placement.m_Rotation;
    for (int i = 0; i < m_JointCount; ++i)
    {
        const AJoint& joint = m_Joints[i];
        // A null parent stands for the world; it results from a negative index or from a missing
        // unit.
        APhysicsObject* parent = joint.m_Parent >= 0 && unit ? unit->GetPhysicsObject(joint.m_Parent) : nullptr;
        // Works on a copy because the block belongs to the type and serves all its units, so its
        // joints must stay in the unit's frame.
        APhysicsJointData data = joint.m_Data;
        data.m_Axis1 = Rotated(rotation, data.m_Axis1);
        data.m_Axis2 = Rotated(rotation, data.m_Axis2);
        // The same transform as in PlacedPosition, so an anchor left at the block's position lands
        // on the object itself.
        data.m_Anchor = placement.m_Position + Rotated(rotation, data.m_Anchor);
        manager->CreateJoint(joint.m_Type, object, parent, data);
    }
}

void AUnitPhysicsTypeData::PlaceObject(APhysicsObject* object, const D3DXVECTOR3& position,
                                       const D3DXQUATERNION& rotation) const
{
    APhysicsManager* manager = g_pPhysicsManager;
    if (!manager)
        return;
    manager->SetPosition(object, PlacedPosition(position, rotation));
    manager->SetOrientation(object, rotation);
    // Stopped after the move so that the object does not carry its old motion to the new place.
    StopObject(object);
}

void AUnitPhysicsTypeData::StopObject(APhysicsObject* object) const
{
    if (APhysicsManager* manager = g_pPhysicsManager)
    {
        const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
        manager->SetVelocities(object, zero, zero);
    }
}

void CheckUnitTypeIndexes(AUnitType* type)
{
    const int objectCount = type->CountTypeData<AUnitPhysicsTypeData>();
    // Holds joint counts for the first 64 objects; later ones still have their parents checked but
    // get no entry here.
    int jointCounts[64] = {};
    for (int i = 0; i < objectCount; ++i)
    {
        AUnitPhysicsTypeData* physics = type->GetTypeData<AUnitPhysicsTypeData>(i);
        if (i < int(sizeof(jointCounts) / sizeof(jointCounts[0])))
            jointCounts[i] = physics->m_JointCount;
        for (int j = 0; j < physics->m_JointCount; ++j)
        {
            // A reference, so the mend below changes the type itself. With 3 objects, a joint of
            // object 1 may name 0, 2 or -1, while 1 (itself), 3 or -2 becomes -1.
            int& parent = physics->m_Joints[j].m_Parent;
            if (parent == -1 || (parent >= 0 && parent < objectCount && parent != i))
                continue;
            LogWarning("Unit type '%s': joint %i of object %i names parent object %i, which does not "
                       "exist; the world holds it instead\n",
                       type->GetName(), j + 1, i, parent);
            parent = -1;
        }
    }
    // Capped to the size of the table, so that the engine check is never told of more entries than
    // were filled.
    const int countedObjects = objectCount < 64 ? objectCount : 64;
    // Walks from the last to the first, so that taking one out leaves the indexes still to visit
    // unchanged.
    for (int n = type->CountTypeData<AUnitJeepControlTypeData>(); n-- > 0;)
    {
        AUnitJeepControlTypeData* jeep = type->GetTypeData<AUnitJeepControlTypeData>(n);
        if (objectCount < kJeepPhysicsObjectCount)
        {
            LogWarning("Unit type '%s' has %i physics objects, a jeep needs %i; its jeep control is "
                       "left out\n",
                       type->GetName(), objectCount, kJeepPhysicsObjectCount);
            type->RetireTypeData(jeep);
            continue;
        }
        jeep->CheckEngines(countedObjects, jointCounts);
    }
}
