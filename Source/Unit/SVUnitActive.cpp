/*
 * Runs the server side of a unit made of physics bodies: it builds them from the unit type,
 * follows them with a bounding sphere and tells clients about them. Body 0 leads, giving the
 * rotation and the sphere's centre, and the other bodies widen the sphere. Moves reported by the
 * physics shift the sphere and the unit's map section, while contacts leave their strongest hit in
 * m_Hit. Update then sends ghosts, removes a unit that is crushed, out of bounds or falling for
 * good, and last clears the hit for the next step.
 */
#include <algorithm>
#include <cmath>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/OrientedBox.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsManager.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitPhysicsTypeData.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

GIMBREL_REGISTER_CREATABLE(ASVUnitActive, ASVUnit)

void AUnitHit::Record(bool primary, const D3DXVECTOR3& dv, const D3DXVECTOR3& n, float m, int material)
{
    // Speed at which the body closes on the surface, negative when the two part. With dv (10,0,-4)
    // and n (0,0,1) it is 4.
    float s = -D3DXVec3Dot(&dv, &n);
    // The surface's motion along the normal is taken off and the rest held at 0: 5 less 2 counts
    // as 3, 2 less 5 as 0.
    if (m != 0.0f)
        s = std::max(s - m, 0.0f);
    float t = 0.0f;
    if (primary)
    {
        // Crossed with a unit normal, dv gives the sideways speed, which counts a fifth: sliding
        // at 10 gives t = 2, so closing at 4 is an impact, while sliding at 30 gives 6 and makes
        // it a scrape.
        D3DXVECTOR3 slide;
        D3DXVec3Cross(&slide, &n, &dv);
        // A slide wins above 5 * m_Value, so above 25 times its square; 24.99 leaves room for
        // rounding.
        const float slideSq = D3DXVec3LengthSq(&slide);
        // A slide well short of the value cannot win: its length is not needed.
        if (!(s > m_Value) && m_Value > 0.0f && slideSq < 24.99f * m_Value * m_Value)
            return;
        t = std::sqrt(slideSq) / 5.0f;
    }
    else
    {
        // Another body of the unit counts a third, and nothing below 2: closing at 9 records 3,
        // closing at 5 gives 1.67 and so 0. With t left at 0 such a body never records a scrape.
        s /= 3.0f;
        if (s < 2.0f)
            s = 0.0f;
    }
    if (s >= t)
    {
        if (s > m_Value)
        {
            m_Value = s;
            m_State = primary ? UNIT_HIT_IMPACT : UNIT_HIT_OTHER_BODY;
            m_Material = material;
        }
    }
    else if (t > m_Value)
    {
        m_Value = t;
        m_State = UNIT_HIT_SCRAPE;
        m_Material = material;
    }
}

ASVUnitActive::ASVUnitActive()
    : m_Rotation(g_IdentityQuaternion), m_PreviousRotation(g_IdentityQuaternion), m_Ghosts(this)
{
}

ASVUnitActive::~ASVUnitActive()
{
    ReleasePhysicsObjects();
}

void ASVUnitActive::ReleasePhysicsObjects()
{
    if (g_pPhysicsManager)
        for (int i = 0; i < m_ObjectCount; ++i)
            g_pPhysicsManager->DestroyObject(&m_pObjects[i]);
    delete[] m_pObjects;
    m_pObjects = nullptr;
    m_ObjectCount = 0;
}

bool ASVUnitActive::Create(AUnitCreateData* data)
{
    const bool result = ASVUnit::Create(data);
    AUnitType* type = GetType();
    const AUnitModelTypeData* model = type ? type->GetTypeData<AUnitModelTypeData>() : nullptr;
    if (model)
    {
        m_ReplicationFlags = (model->m_bUpdatePosition ? UNIT_REPLICATE_POSITION : 0u) |
                             (model->m_bRequiresVelocity ? UNIT_REPLICATE_VELOCITY : 0u) |
                             (model->m_bRequiresRotation ? UNIT_REPLICATE_ROTATION : 0u);
    }
    else
        m_ReplicationFlags |= UNIT_REPLICATE_POSITION;
    SetQueryable(true);
    SetActive(true);
    SetDisposalObject(type && type->IsDisposalObject());

    m_Sphere = ABoundingSphere(data->m_Position, 1.0f);
    m_Rotation = data->m_Rotation;
    CreatePhysicsObjects(*data);
    if (m_ObjectCount > 0)
    {
        m_Rotation = m_pObjects[0].GetOrientation();
        m_Sphere = ABoundingSphere(m_pObjects[0].GetPosition(), m_pObjects[0].GetRadius());
    }
    m_PreviousRotation = m_Rotation;
    if (data->m_pStartSection)
        data->m_pStartSection->InsertUnitBySphere(this, m_Sphere);
    // FollowBody0 reads body 0 without a check, hence the count test. It adds the other bodies to
    // the sphere, which so far covers body 0 alone, and relocates the unit.
    if (m_ObjectCount > 0)
        FollowBody0();
    return result;
}

void ASVUnitActive::CreatePhysicsObjects(const AUnitCreateData& data)
{
    AUnitType* type = GetType();
    const int count = type ? type->CountTypeData<AUnitPhysicsTypeData>() : 0;
    m_ObjectCount = 0;
    if (count == 0 || !g_pPhysicsManager)
        return;
    m_pObjects = new APhysicsObject[std::size_t(count)];
    if (!m_pObjects)
        return;
    m_ObjectCount = count;
    // All bodies exist before the first joint is made, so a joint can tie a body to one later in
    // the list. Entry i of the type's physics data belongs to body i.
    for (int i = 0; i < count; ++i)
        type->GetTypeData<AUnitPhysicsTypeData>(i)->CreateObject(&m_pObjects[i], data, this);
    for (int i = 0; i < count; ++i)
        type->GetTypeData<AUnitPhysicsTypeData>(i)->CreateJoints(&m_pObjects[i], data, this);
}

void ASVUnitActive::Teleport(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation, AMapArea* area)
{
    AUnitType* type = GetType();
    for (int i = 0; i < m_ObjectCount && type; ++i)
        type->GetTypeData<AUnitPhysicsTypeData>(i)->PlaceObject(&m_pObjects[i], position, rotation);
    if (m_ObjectCount > 0)
    {
        m_Rotation = m_pObjects[0].GetOrientation();
        m_Sphere = ABoundingSphere(m_pObjects[0].GetPosition(), m_pObjects[0].GetRadius());
        for (int i = 1; i < m_ObjectCount; ++i)
            GrowSphere(m_pObjects[i]);
    }
    else
    {
        m_Rotation = rotation;
        m_Sphere.Centre = position;
    }
    // Insertion starts at the root of the target area, as the new place need not lie near the old
    // section. With no area the sphere moves but the section stays as it was.
    AMapAreaSection* root = area ? area->GetRootSection() : nullptr;
    if (root)
        root->InsertUnitBySphere(this, m_Sphere);
}

bool ASVUnitActive::AnyObjectFlag(std::uint32_t flag) const
{
    for (int i = 0; i < m_ObjectCount; ++i)
        if (m_pObjects[i].HasFlag(flag))
            return true;
    return false;
}

bool ASVUnitActive::IsBody0Valid() const
{
    return m_ObjectCount > 0 && !m_pObjects[0].HasFlag(PHYSICS_INVALID);
}

// Minus infinity when the area is unknown, so that a test for lying below the floor fails.
float ASVUnitActive::GetAreaFloor() const
{
    AMapArea* area = GetMapArea();
    AMapAreaSection* root = area ? area->GetRootSection() : nullptr;
    return root ? root->GetBounds().Min.z : -HUGE_VALF;
}

float ASVUnitActive::GetLevelFloor() const
{
    AMapArea* area = GetMapArea();
    const AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;
    // A graph made without bounds (still empty) gives no floor.
    if (!graph || graph->GetRoomCount() == 0 || graph->GetBounds().Min.z > graph->GetBounds().Max.z)
        return -HUGE_VALF;
    return graph->GetBounds().Min.z - kUnitFallDepth;
}

APhysicsObject* ASVUnitActive::GetPhysicsObject(int index)
{
    return &m_pObjects[index];
}

D3DXVECTOR3 ASVUnitActive::GetVelocity()
{
    if (!IsBody0Valid() || !g_pPhysicsManager)
        return g_ZeroVector;
    return g_pPhysicsManager->GetLinearVelocity(&m_pObjects[0]);
}

void ASVUnitActive::Update(float dt)
{
    if (IsBody0Valid())
        m_Rotation = m_pObjects[0].GetOrientation();
    const bool awake = m_bHasMoved || m_ObjectCount == 0 ||
                       (g_pPhysicsManager && g_pPhysicsManager->IsBodyEnabled(&m_pObjects[0]));
    // The step in which the unit falls asleep asks for a full update, so clients get its resting
    // place. A unit that does not replicate its position sends only when it wakes or falls asleep.
    const bool full = (m_bAwakeLastStep && !awake) || IsGhostDirty();
    const bool send = awake != m_bAwakeLastStep || (m_ReplicationFlags & UNIT_REPLICATE_POSITION) != 0;
    if ((awake || m_bAwakeLastStep) && send)
        m_Ghosts.SendUpdates(m_pSection, full);
    m_bAwakeLastStep = awake;
    if (g_pPhysicsManager && g_pPhysicsManager->IsDebugView())
        for (int i = 0; i < m_ObjectCount; ++i)
        {
            g_pPhysicsManager->DrawObject(&m_pObjects[i]);
            g_pPhysicsManager->DrawJoints(&m_pObjects[i]);
        }

    if (AnyObjectFlag(PHYSICS_CRUSHED | PHYSICS_INVALID))
    {
        Remove();
        return;
    }
    const D3DXVECTOR3& c = m_Sphere.Centre;
    if (c.x < -kUnitLimitXY || c.x > kUnitLimitXY || c.y < -kUnitLimitXY || c.y > kUnitLimitXY ||
        c.z < -kUnitLimitZ || c.z > kUnitLimitZ)
    {
        LogWarning("Removing '%s' (%i), due to position (%f,%f,%f)\n", GetType() ? GetType()->GetName() : "",
                   m_Id.GetIndex(), double(c.x), double(c.y), double(c.z));
        Remove();
        return;
    }
    const bool inContact = AnyObjectFlag(PHYSICS_TOUCHED_LAST_STEP);
    m_AirborneTime = inContact ? 0.0f : m_AirborneTime + dt;

    const AUnitPhysicsTypeData* physics = GetType() ? GetType()->GetTypeData<AUnitPhysicsTypeData>() : nullptr;
    if (physics && physics->m_ExtraGravity != 0.0f && m_ObjectCount > 0 && g_pPhysicsManager)
        g_pPhysicsManager->AddForce(&m_pObjects[0], D3DXVECTOR3(0.0f, 0.0f, -physics->m_ExtraGravity));

    if (c.z < GetAreaFloor() || c.z < GetLevelFloor())
    {
        Remove();
        return;
    }
    if (inContact || m_ObjectCount == 0)
        m_DeepTimer = 0.0f;
    else if (HasNoGroundAhead())
    {
        m_DeepTimer += dt;
        const float period = GetType() ? GetType()->GetDeepDiePeriod() : AUnitType::kDefaultDeepDiePeriod;
        // At least half the period is credited, so a unit that has just left the ground needs the
        // look ahead to fail for over half of it. With a period of 4 it goes after a little over 2
        // seconds; one already airborne for 3 goes after about half a second.
        if (m_DeepTimer + std::max(m_AirborneTime, period * 0.5f) > period)
        {
            Remove();
            return;
        }
    }
    else
        m_DeepTimer = 0.0f;

    // Cleared last, after the ghosts above had their chance to send the hits collected since the
    // previous step.
    m_Hit.Reset();
    m_PreviousRotation = m_Rotation;
}

namespace
{

struct AGroundProbe
{
    AUnit* m_pSelf;
    const AOrientedBox* m_pBox;
    bool m_bGround;
};

bool ProbeGround(AUnit* unit, void* context)
{
    AGroundProbe& probe = *static_cast<AGroundProbe*>(context);
    if (unit == probe.m_pSelf || unit->IsMarkedRemoved())
        return true;
    const AOrientedBox* box = unit->GetOrientedBox();
    // A unit without an oriented box counts as ground, which favours keeping the falling unit. One
    // find settles the answer, so false is returned.
    if (!box || OrientedBoxesOverlap(*box, *probe.m_pBox))
    {
        probe.m_bGround = true;
        return false;
    }
    return true;
}

} // namespace

// Asks whether an upright box ahead of and below the unit is empty of other units. Answers false,
// so no countdown runs, without a section, when the section has no links, or when the horizontal
// speed is under about 0.03 and gives no direction.
bool ASVUnitActive::HasNoGroundAhead()
{
    if (!m_pSection || m_pSection->GetLinks().empty())
        return false;
    const float floor = GetAreaFloor();
    const D3DXVECTOR3 v = GetVelocity();
    D3DXVECTOR3 h(v.x, v.y, 0.0f);
    if (v.x * v.x + v.y * v.y < 0.001f)
        return false;
    D3DXVec3Normalize(&h, &h);
    // h turned by -pi/2 about z.
    const D3DXVECTOR3 side(h.y, -h.x, 0.0f);
    const float x = m_Sphere.Centre.x, y = m_Sphere.Centre.y, z = m_Sphere.Centre.z, r = m_Sphere.Radius;
    const float top = v.z > 0.0f ? 200.0f : 0.0f;
    const float bottom = floor - 10.0f;
    AOrientedBox box;
    // The box runs from the unit's centre to 500 ahead and from 10 below the area floor up to the
    // unit, or to 200 above it while it rises. Falling at z 100 over floor 0 it spans -10 to 100:
    // centre 45, half height 55.
    box.Centre = D3DXVECTOR3(x + 250.0f * h.x, y + 250.0f * h.y, (bottom + (z + top)) / 2.0f);
    box.CentreW = 0.0f;
    box.Axes[0] = {side, 3.0f * r};
    box.Axes[1] = {h, 250.0f};
    box.Axes[2] = {g_UnitZ, (z + top - bottom) / 2.0f};
    ABoundingBox bounds;
    box.ExtendBounds(&bounds.Min, &bounds.Max);
    AGroundProbe probe{this, &box, false};
    m_pSection->FindEnclosing(bounds)->ForEachUnitInOrientedBox(&ProbeGround, &probe, box, true, true);
    return !probe.m_bGround;
}

// Needs at least one body. The centre is taken anew from body 0 while the radius carries over,
// then the other bodies widen the sphere. False means that the unit was removed.
bool ASVUnitActive::FollowBody0()
{
    const APhysicsObject& body0 = m_pObjects[0];
    m_Rotation = body0.GetOrientation();
    m_Sphere.Centre = body0.GetPosition();
    for (int i = 1; i < m_ObjectCount; ++i)
        GrowSphere(m_pObjects[i]);
    return Resection();
}

bool ASVUnitActive::Resection()
{
    const D3DXVECTOR3& c = m_Sphere.Centre;
    // The limit is compared with the squared distance from the origin plus the plain radius. The
    // test precedes the relocation, so a runaway position does not reach the section tree.
    if (c.x * c.x + c.y * c.y + c.z * c.z + m_Sphere.Radius > kUnitInvalidPositionLimit)
    {
        LogWarning("Unit '%s' in an invalid position (%f,%f,%f,%f), removing", GetClassInfo()->GetName(),
                   double(c.x), double(c.y), double(c.z), double(m_Sphere.Radius));
        Remove();
        return false;
    }
    if (m_pSection)
        m_pSection->RelocateUnitBySphere(this, m_Sphere);
    return true;
}

void ASVUnitActive::GrowSphere(const APhysicsObject& object)
{
    m_Sphere.GrowToContain(ABoundingSphere(object.GetPosition(), object.GetRadius()));
}

void ASVUnitActive::OnPhysicsMoved(APhysicsObject* object)
{
    m_bHasMoved = true;
    if (m_ObjectCount == 0)
        return;
    if (object == &m_pObjects[0])
        FollowBody0();
    else
    {
        GrowSphere(*object);
        Resection();
    }
}

bool ASVUnitActive::OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact)
{
    if (!own || !contact)
        return true;
    D3DXVECTOR3 dv = g_pPhysicsManager ? g_pPhysicsManager->GetLinearVelocity(own) : g_ZeroVector;
    if (other && g_pPhysicsManager)
        dv -= g_pPhysicsManager->GetLinearVelocity(other);
    const APhysicsContactExtension* extension = contact->m_pExtension;
    // ASVUnitModel::OnCollide stores a moving model's speed along the normal under this same flag.
    const float push = extension && (extension->m_uMode & PHYSICS_CONTACT_NORMAL_MOTION) ? float(extension->m_MotionN)
                                                                                       : 0.0f;
    m_Hit.Record(m_ObjectCount > 0 && own == &m_pObjects[0], dv, contact->m_Normal, push,
                 contact->m_iPartnerMaterial);
    return true;
}

void ASVUnitActive::Translate(const D3DXVECTOR3& offset)
{
    m_Sphere.Centre += offset;
    for (int i = 0; i < m_ObjectCount; ++i)
        if (g_pPhysicsManager)
            g_pPhysicsManager->SetPosition(&m_pObjects[i], m_pObjects[i].GetPosition() + offset);
}

void ASVUnitActive::SetSectionActive(bool active)
{
    if (!g_pPhysicsManager)
        return;
    for (int i = 0; i < m_ObjectCount; ++i)
        if (m_pObjects[i].HasBody())
            g_pPhysicsManager->EnableBody(&m_pObjects[i], active);
}

void ASVUnitActive::SetPlayerScope(int player, bool inScope)
{
    if (inScope)
        m_Ghosts.CreateGhost(player);
    else
        m_Ghosts.DestroyGhost(player);
}

void ASVUnitActive::ApplyForce(const AHitRecord& hit)
{
    if (m_ObjectCount == 0 || !hit.m_pForce || !g_pPhysicsManager)
        return;
    // The whole force acts on body 0, so it is multiplied by the number of bodies: 100 on a unit
    // of three becomes 300.
    const D3DXVECTOR3 force = *hit.m_pForce * float(m_ObjectCount);
    if (hit.m_pPoint)
        g_pPhysicsManager->AddForceAtPosition(&m_pObjects[0], force, *hit.m_pPoint, 0.1f);
    else
        g_pPhysicsManager->AddForce(&m_pObjects[0], force);
}

void ASVUnitActive::SetPositionSphere(const ABoundingSphere& sphere)
{
    m_Sphere = sphere;
    if (m_pSection)
        m_pSection->RelocateUnitBySphere(this, m_Sphere);
}

// The reader must take the fields in this order. Nothing in the stream tells whether a rotation is
// there, so the reader has to know that by other means.
void ASVUnitActive::WriteGhost(ANetworkBitStream& stream, int, bool)
{
    Gimbrel::WriteNetVector(stream, m_Sphere.Centre);
    if (m_ReplicationFlags & UNIT_REPLICATE_ROTATION)
        Gimbrel::WriteNetQuaternion(stream, m_Rotation);
    // No section goes out as 65535, the low 16 bits of -1.
    stream.WriteUInt16(std::uint32_t(m_pSection ? m_pSection->GetIndex() : -1) & 0xFFFFu);
    const D3DXVECTOR3 velocity = GetVelocity();
    const bool sendVelocity = IsBody0Valid() && (m_ReplicationFlags & UNIT_REPLICATE_VELOCITY) &&
                              D3DXVec3Dot(&velocity, &velocity) > kGhostVelocityThreshold;
    // The state byte precedes the optional parts because its bits tell which of them follow: a hit
    // value when the hit bits are not 0, a velocity when its bit is set.
    const std::uint32_t state = (std::uint32_t(m_Hit.m_Material) & GHOST_STATE_MATERIAL_MASK) |
                                ((std::uint32_t(m_Hit.m_State) << GHOST_STATE_HIT_SHIFT) & GHOST_STATE_HIT_MASK) |
                                (sendVelocity ? std::uint32_t(GHOST_STATE_VELOCITY) : 0u);
    stream.WriteUInt8(state);
    if (state & GHOST_STATE_HIT_MASK)
        stream.WriteFloat8(m_Hit.m_Value, kGhostHitValueMin, kGhostHitValueMax);
    if (sendVelocity)
        Gimbrel::WriteNetVector(stream, velocity);
}
