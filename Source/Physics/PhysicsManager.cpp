/*
 * Steps the ODE world and keeps the game's physics objects in line with it. Each Run has a
 * gatherer choose movers and partners and hand them to CollideObjects, which narrows the pairs by
 * sphere and box before ODE collides them and BuildContactJoints takes each mover's contacts. The
 * queued contacts are then created, the world is stepped, the contact joints are emptied, and
 * PostStep copies positions back and tells the owners. The contact records and sweep arrays are
 * members reused from call to call, so a collision pass must not be started inside another.
 */
#include "Physics/PhysicsManager.h"

#include <algorithm>
#include <cmath>

#include "Gimbrel/Log.h"
#include "Physics/CollisionModel.h"
#include "Physics/CollisionModelContacts.h"
#include "Physics/Slider2.h"
#include "Root/GameTime.h"
#include "Sound/SoundManager.h"
#include "Unit/Unit.h"

APhysicsManager* g_pPhysicsManager = nullptr;
bool g_CheatLowGravity = false;
bool g_CheatSuperBounce = false;

GIMBREL_REGISTER_CLASS_EX(APhysicsManager, AServerManagerTask, GIMBREL_FACTORY(APhysicsManager), 1, 0,
                          &g_pPhysicsManager, nullptr)

namespace
{

APhysicsOwner* FindUnitOwner(APhysicsOwnerId owner)
{
    return FindUnit(owner);
}

} // namespace

// The test is negated so that a NaN step, which fails every comparison, also ends up as the
// minimum step.
float ClampPhysicsStep(float dt)
{
    if (!(dt >= kPhysicsMinStep))
        return kPhysicsMinStep;
    return std::min(dt, kPhysicsMaxStep);
}

APhysicsManager::APhysicsManager()
    : AServerManagerTask(3500, false), m_bDebugView(false), m_World(nullptr), m_Ray(nullptr),
      m_ContactGroup(nullptr), m_JointGroup(nullptr), m_pOwnerLookup(&FindUnitOwner), m_pGatherer(&GatherServerSections),
      m_pGathererUser(nullptr), m_bLowGravitySeen(false)
{
    g_pPhysicsManager = this;
    m_Sections.reserve(kPhysicsListReserve);
    m_Movers.reserve(kPhysicsListReserve);
    m_Partners.reserve(kPhysicsListReserve);
    // Resized rather than reserved, because CollideObjects writes records straight through data()
    // and needs the elements to exist.
    m_ContactBuffer.resize(kPhysicsContactsPerMover);
    m_ContactQueue.reserve(kPhysicsContactsPerMover);
    CreateWorld();
}

APhysicsManager::~APhysicsManager()
{
    // The joint groups and the Slider2 records go while the world still exists, since the records
    // are released by world and dWorldDestroy ends the handle.
    dGeomDestroy(m_Ray);
    dJointGroupDestroy(m_JointGroup);
    dJointGroupDestroy(m_ContactGroup);
    ReleaseSlider2Records(m_World);
    dWorldDestroy(m_World);
    m_Ray = nullptr;
    m_JointGroup = nullptr;
    m_ContactGroup = nullptr;
    m_World = nullptr;
    if (g_pPhysicsManager == this)
        g_pPhysicsManager = nullptr;
}

void APhysicsManager::CreateWorld()
{
    m_World = dWorldCreate();
    dWorldSetGravity(m_World, 0, 0, kPhysicsGravity);
    // Lets ODE put slow bodies to sleep. A sleeping body does not fall when its support goes,
    // which is why PostStep wakes it.
    dWorldSetAutoDisableFlag(m_World, 1);
    dWorldSetAutoDisableLinearThreshold(m_World, kPhysicsAutoDisableLinear);
    dWorldSetAutoDisableAngularThreshold(m_World, kPhysicsAutoDisableAngular);
    dWorldSetAutoDisableSteps(m_World, kPhysicsAutoDisableSteps);
    dWorldSetERP(m_World, kPhysicsErp);
    dWorldSetCFM(m_World, kPhysicsCfm);
    // Our row targets apply the correcting-velocity cap themselves.
    dWorldSetContactMaxCorrectingVel(m_World, dInfinity);
    dWorldSetContactSurfaceLayer(m_World, kPhysicsSurfaceLayer);
    // One ray in no space serves all ray tests. RayTest sets its origin, direction and length each
    // time, while the two flags set here persist.
    m_Ray = dCreateRay(nullptr, 0);
    dGeomRaySetFirstContact(m_Ray, 1);
    dGeomRaySetBackfaceCull(m_Ray, 1);
    m_ContactGroup = dJointGroupCreate(0);
    m_JointGroup = dJointGroupCreate(0);
}

APhysicsOwner* APhysicsManager::FindOwner(const APhysicsObject* object) const
{
    return m_pOwnerLookup && object ? m_pOwnerLookup(object->GetOwner()) : nullptr;
}

APhysicsOwner* APhysicsManager::FindOwner(const APhysicsObject* object, AOwnerCache& cache) const
{
    // Units leave the lookup only in the removal sweep, after the step.
    if (object != cache.m_pObject || !object)
    {
        cache.m_pObject = object;
        cache.m_pOwner = FindOwner(object);
    }
    return cache.m_pOwner;
}

// Writes gravity while the cheat is on and once more after it goes off. On the first run after
// that, m_bLowGravitySeen is still true, so normal gravity is restored and the flag drops; later
// runs return early and leave the world's gravity alone.
void APhysicsManager::ApplyLowGravity()
{
    if (!g_CheatLowGravity && !m_bLowGravitySeen)
        return;
    m_bLowGravitySeen = g_CheatLowGravity;
    dWorldSetGravity(m_World, 0, 0, g_CheatLowGravity ? kPhysicsLowGravity : kPhysicsGravity);
}

void APhysicsManager::Run(float dt)
{
    ApplyLowGravity();
    if (m_pGatherer)
        m_pGatherer(this, m_pGathererUser);
    // Emptied before PostStep, where an owner may destroy an object that these lists would still
    // point to.
    m_Movers.clear();
    m_Partners.clear();
    const float step = ClampPhysicsStep(dt);
    CreateQueuedContacts(step);
    dWorldQuickStep(m_World, step);
    // Contact joints hold for one step only. Left in the group, they would go on acting in the
    // next step beside the new ones.
    dJointGroupEmpty(m_ContactGroup);
    PostStep();
    m_Sections.clear();
}

void GatherAllObjects(APhysicsManager* manager, void*)
{
    std::vector<APhysicsObject*>& movers = manager->GetMoverList();
    std::vector<APhysicsObject*>& partners = manager->GetPartnerList();
    for (APhysicsObject* object : manager->GetBodyObjects())
        movers.push_back(object);
    for (APhysicsObject* object : manager->GetStaticObjects())
        partners.push_back(object);
    // CollideObjects works on the raw arrays of these two vectors, so neither may grow until it
    // returns.
    manager->CollideObjects(movers.data(), int(movers.size()), partners.data(), int(partners.size()));
}

// Tests each mover against the later movers, so a pair of movers is met once, and then against all
// partners. A mover's contacts share one buffer: if the first pair yields 5 records, the next
// writes from records + 5 with 5 less room. When the buffer is full, CollidePair gets a max of 0
// and adds nothing.
void APhysicsManager::CollideObjects(APhysicsObject* const* movers, int moverCount,
                                     APhysicsObject* const* partners, int partnerCount)
{
    APhysicsContact* records = m_ContactBuffer.data();
    // A contact handler that moves an object ends the sweep: the plain loop
    // takes the remaining movers.
    const bool sweep = moverCount >= kPhysicsSweepMovers && BuildNearMovers(movers, moverCount);
    const unsigned serial = m_uPositionSerial;
    for (int i = 0; i < moverCount; ++i)
    {
        APhysicsObject* mover = movers[i];
        mover->UpdateBoundsIfDirty();
        int n = 0;
        auto candidate = [&](APhysicsObject* other) {
            // The sphere test comes first because it needs no up-to-date bounds, so a distant
            // object is rejected before its box is refreshed. Squares are compared to avoid a
            // root, and spheres that just touch go on: radii 1 and 2 at distance 3 give 9 > 9,
            // which is false.
            const D3DXVECTOR3 d = mover->m_Position - other->m_Position;
            const float reach = mover->m_fRadius + other->m_fRadius;
            if (D3DXVec3Dot(&d, &d) > reach * reach)
                return;
            other->UpdateBoundsIfDirty();
            const float* a = mover->m_Bounds;
            const float* b = other->m_Bounds;
            for (int axis = 0; axis < 3; ++axis)
                if (a[axis * 2] > b[axis * 2 + 1] || b[axis * 2] > a[axis * 2 + 1])
                    return;
            n += CollidePair(mover, other, records + n, kPhysicsContactsPerMover - n);
        };
        if (sweep && serial == m_uPositionSerial)
        {
            // The near list is ascending and holds only higher indices, so candidates come in the
            // same order as in the plain loop and the records fill up alike.
            for (const int* j = NearMoversBegin(i); j != NearMoversEnd(i); ++j)
                candidate(movers[*j]);
        }
        else
            for (int j = i + 1; j < moverCount; ++j)
                candidate(movers[j]);
        for (int j = 0; j < partnerCount; ++j)
            candidate(partners[j]);
        mover->m_CollideMemo.EndPass();
        if (n > 0)
            BuildContactJoints(mover, records, n);
    }
}

namespace
{

// A bound on the distance (and so on each axis) of two objects that can pass
// the sphere pre-test; its margin lies far outside float rounding.
float SweepReach(float a, float b)
{
    // Radii 1 and 2 give 3.004 where the exact pre-test uses 3, so the sweep may offer a pair too
    // many but does not lose one to rounding.
    return (a + b) * 1.001f + 0.001f;
}

// Cells along each axis, either side of zero.
constexpr double kSweepCellLimit = 1.0e9;

// floor(coordinate / cell) for quotients within the cell limit.
int SweepCell(double coordinate, double cell)
{
    const double v = coordinate / cell;
    // The cast rounds toward zero, so negative fractions need one step down: -0.5 truncates to 0
    // and becomes -1, while -2.0 stays -2. Without it, the cells either side of zero would merge.
    const int truncated = int(v);
    return double(truncated) > v ? truncated - 1 : truncated;
}

} // namespace

// Fills m_NearStart and m_NearList with, for each mover, the higher-numbered movers close enough
// to pass the sphere test. It sorts movers into a grid over x and y; z counts only in the distance
// test. False means a position or radius the grid cannot hold, and the caller then tries all
// pairs. There must be at least one mover, since the middle radius is read.
bool APhysicsManager::BuildNearMovers(APhysicsObject* const* movers, int moverCount)
{
    m_SweepOrder.clear();
    m_SweepRadii.clear();
    for (int i = 0; i < moverCount; ++i)
    {
        const APhysicsObject* mover = movers[i];
        const D3DXVECTOR3& p = mover->m_Position;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(mover->m_fRadius) ||
            mover->m_fRadius < 0.0f)
            return false;
        m_SweepRadii.push_back(mover->m_fRadius);
    }
    // Cells as wide as the reach of two movers of the middle size: most
    // movers search the cells next to their own, larger ones further (over
    // the columns that hold movers only).
    auto middle = m_SweepRadii.begin() + moverCount / 2;
    // Reorders m_SweepRadii, so from here on its entries no longer match mover indices and radii
    // are read from the movers.
    std::nth_element(m_SweepRadii.begin(), middle, m_SweepRadii.end());
    // Two radii of 1 give a reach of 2.003 and a cell of 2.02303. As the cell is wider than the
    // reach, a middle-sized mover searches at most three cells along an axis. The fixed margin in
    // SweepReach keeps the cell above zero even when the radii are zero.
    const double cell = double(SweepReach(*middle, *middle)) * 1.01;
    for (int i = 0; i < moverCount; ++i)
    {
        const D3DXVECTOR3& p = movers[i]->m_Position;
        const float reach = SweepReach(movers[i]->m_fRadius, movers[i]->m_fRadius);
        // The reach is included because the search below asks for cells at position plus and minus
        // reach, and these must fit an int too.
        if (std::fabs(double(p.x) / cell) + double(reach) / cell > kSweepCellLimit ||
            std::fabs(double(p.y) / cell) + double(reach) / cell > kSweepCellLimit)
            return false;
        m_SweepOrder.push_back({SweepCell(p.x, cell), SweepCell(p.y, cell), i});
    }
    // Sorting by x and then y makes each column one contiguous run that can be binary searched by
    // y. The mover index breaks ties, so the order is fully determined.
    std::sort(m_SweepOrder.begin(), m_SweepOrder.end(), [](const ASweepEntry& a, const ASweepEntry& b) {
        if (a.m_iCellX != b.m_iCellX)
            return a.m_iCellX < b.m_iCellX;
        if (a.m_iCellY != b.m_iCellY)
            return a.m_iCellY < b.m_iCellY;
        return a.m_iMover < b.m_iMover;
    });
    m_SweepPlaces.resize(size_t(moverCount));
    m_SweepColumns.clear();
    for (int k = 0; k < moverCount; ++k)
    {
        const ASweepEntry& entry = m_SweepOrder[size_t(k)];
        const APhysicsObject* mover = movers[entry.m_iMover];
        // Kept parallel to m_SweepOrder: place k belongs to entry k, not to mover k.
        m_SweepPlaces[size_t(k)] = {mover->m_Position, mover->m_fRadius};
        // Columns are half-open runs of the sorted order. Entries with x cells 0, 0, 3 give the
        // columns {0, 0, 2} and {3, 2, 3}.
        if (m_SweepColumns.empty() || m_SweepColumns.back().m_iCellX != entry.m_iCellX)
            m_SweepColumns.push_back({entry.m_iCellX, k, k});
        m_SweepColumns.back().m_iEnd = k + 1;
    }

    // Each pair is found from its larger mover (the lower index between
    // equals): the larger one's reach bounds the pair's.
    m_SweepPairs.clear();
    for (int k = 0; k < moverCount; ++k)
    {
        const int a = m_SweepOrder[size_t(k)].m_iMover;
        const ASweepPlace& own = m_SweepPlaces[size_t(k)];
        const D3DXVECTOR3& p = own.m_Position;
        const float search = SweepReach(own.m_fRadius, own.m_fRadius);
        const int x0 = SweepCell(double(p.x) - double(search), cell);
        const int x1 = SweepCell(double(p.x) + double(search), cell);
        const int y0 = SweepCell(double(p.y) - double(search), cell);
        const int y1 = SweepCell(double(p.y) + double(search), cell);
        auto column = std::lower_bound(m_SweepColumns.begin(), m_SweepColumns.end(), x0,
                                       [](const ASweepColumn& c, int x) { return c.m_iCellX < x; });
        for (; column != m_SweepColumns.end() && column->m_iCellX <= x1; ++column)
        {
            const auto columnEnd = m_SweepOrder.begin() + column->m_iEnd;
            auto entry = std::lower_bound(m_SweepOrder.begin() + column->m_iBegin, columnEnd, y0,
                                          [](const ASweepEntry& e, int cellY) { return e.m_iCellY < cellY; });
            for (; entry != columnEnd && entry->m_iCellY <= y1; ++entry)
            {
                const int b = entry->m_iMover;
                const ASweepPlace& other = m_SweepPlaces[size_t(entry - m_SweepOrder.begin())];
                // Equal radii are settled by index: movers 2 and 5 are paired from 2 and skipped
                // from 5. The same test drops a mover's match with itself.
                if (other.m_fRadius > own.m_fRadius || (other.m_fRadius == own.m_fRadius && b <= a))
                    continue;
                const D3DXVECTOR3 d = p - other.m_Position;
                const float reach = SweepReach(own.m_fRadius, other.m_fRadius);
                if (D3DXVec3Dot(&d, &d) > reach * reach)
                    continue;
                m_SweepPairs.emplace_back(std::min(a, b), std::max(a, b));
            }
        }
    }

    // Laid out per lower mover, each run ascending.
    m_NearStart.assign(size_t(moverCount) + 1, 0);
    for (const auto& pair : m_SweepPairs)
        ++m_NearStart[size_t(pair.first) + 1];
    for (int i = 0; i < moverCount; ++i)
        m_NearStart[size_t(i) + 1] += m_NearStart[size_t(i)];
    m_NearList.resize(m_SweepPairs.size());
    std::vector<int>& fill = m_SweepFill;
    // A separate write cursor for each mover, because advancing m_NearStart itself would lose the
    // starts that the sort below and CollideObjects need.
    fill.assign(m_NearStart.begin(), m_NearStart.end() - 1);
    for (const auto& pair : m_SweepPairs)
        m_NearList[size_t(fill[size_t(pair.first)]++)] = pair.second;
    for (int i = 0; i < moverCount; ++i)
        std::sort(m_NearList.begin() + m_NearStart[size_t(i)], m_NearList.begin() + m_NearStart[size_t(i) + 1]);
    return true;
}

namespace
{

// Every field of the record but the contact geometry, as a zeroed record has it.
void ClearAroundGeometry(APhysicsContact& record, APhysicsObject* partner)
{
    record.m_FaceNormal = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    record.m_FaceCentroid = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    record.m_Contact.surface = dSurfaceParameters{};
    for (dReal& f : record.m_Contact.fdir1)
        f = 0;
    record.m_Extension = APhysicsContactExtension{};
    record.m_pPartner = partner;
    record.m_bJointCreated = false;
    record.m_bMeshContact = false;
    record.m_bDiscarded = false;
}

} // namespace

namespace
{

// No body, or one asleep: ODE leaves its geom where it is.
bool StandsStill(dBodyID body)
{
    return !body || !dBodyIsEnabled(body);
}

uint32_t TagsOf(const APhysicsObject* object)
{
    const ACollisionModelInstance* instance = object->GetCollisionModelInstance();
    return instance ? instance->GetTagMask() : 0;
}

} // namespace

// Collides two geoms, or returns the contacts kept from an earlier call when neither body can have
// moved by itself. The stride makes dCollide put each geometry inside its own record. Results are
// kept in the memo of a, so the same pair given in the other order is looked up elsewhere.
int APhysicsManager::Collide(APhysicsObject* a, APhysicsObject* b, APhysicsContact* records, int max)
{
    dContactGeom* first = &records[0].m_Contact.geom;
    const int stride = int(sizeof(APhysicsContact));
    if (!StandsStill(a->GetBody()) || !StandsStill(b->GetBody()))
        return dCollide(a->GetGeom(), b->GetGeom(), max, first, stride);
    // The key takes in what the contacts depend on. Poses are part of it because a sleeping or
    // bodiless object can still be placed by hand, and max because a result cut short at a small
    // limit would not do for a larger one.
    APhysicsCollideMemo::AKey key;
    key.m_pPartner = b;
    key.m_uPartnerSerial = b->m_uSerial;
    key.m_iMax = max;
    key.m_uOwnTags = TagsOf(a);
    key.m_uPartnerTags = TagsOf(b);
    key.m_OwnPose = APhysicsCollideMemo::PoseOf(a->GetGeom());
    key.m_PartnerPose = APhysicsCollideMemo::PoseOf(b->GetGeom());
    if (const std::vector<dContactGeom>* kept = a->m_CollideMemo.Find(key))
    {
        const int n = std::min(max, int(kept->size()));
        for (int i = 0; i < n; ++i)
            records[i].m_Contact.geom = (*kept)[size_t(i)];
        return n;
    }
    const int n = dCollide(a->GetGeom(), b->GetGeom(), max, first, stride);
    a->m_CollideMemo.Store(key, first, std::min(n, max), stride);
    return n;
}

int APhysicsManager::CollidePair(APhysicsObject* a, APhysicsObject* b, APhysicsContact* records, int max)
{
    if (a->HasFlag(PHYSICS_COLLISION_OFF) || b->HasFlag(PHYSICS_COLLISION_OFF) || max <= 0)
        return 0;
    if (!a->GetGeom() || !b->GetGeom())
        return 0;
    dBodyID bodyA = a->GetBody();
    dBodyID bodyB = b->GetBody();
    // Objects joined by a real joint do not collide with each other. Contact joints are left out
    // of the check, or a contact between two bodies would suppress their further contacts.
    if (bodyA && bodyB && dAreConnectedExcluding(bodyA, bodyB, dJointTypeContact))
        return 0;
    // dCollide fills the geometry; the rest of each record it gave is zeroed.
    const int n = std::min(max, Collide(a, b, records, max));
    for (int i = 0; i < n; ++i)
        ClearAroundGeometry(records[i], b);
    // Has to follow the loop above, which resets the face fields and m_bMeshContact. Only the
    // second object is checked for a mesh.
    if (dGeomGetClass(b->GetGeom()) == dTriMeshClass)
        MarkMeshContacts(b, records, n);
    return n;
}

void APhysicsManager::PostStep()
{
    // An owner may destroy its object when told that it moved.
    for (APhysicsObject *object = m_BodyObjects.GetFirst(), *next = nullptr; object; object = next)
    {
        next = m_BodyObjects.GetNext(object);
        const bool touchedBefore = object->HasFlag(PHYSICS_TOUCHED_LAST_STEP);
        const bool touchedNow = object->HasFlag(PHYSICS_TOUCHED_THIS_STEP);
        // Moves this step's touch into the last-step flag and clears the current one for the next
        // step. A body touched in step 1 but not in step 2 shows true then false in the second
        // pass, and is woken.
        object->SetFlag(PHYSICS_TOUCHED_LAST_STEP, touchedNow);
        object->SetFlag(PHYSICS_TOUCHED_THIS_STEP, false);
        // A body whose support is gone wakes, unless its owner holds it asleep
        // (no contacts are gathered for it then).
        if (touchedBefore && !touchedNow && !object->HasFlag(PHYSICS_HELD_ASLEEP))
            if (dBodyID body = object->GetBody())
                dBodyEnable(body);
        ValidateObject(object);
    }
}

namespace
{

bool AllFinite(const dReal* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

} // namespace

// Besides checking the numbers, this copies the ODE position into the object, applies damping and
// tells the owner. Objects lacking a geom or a body are left alone.
void APhysicsManager::ValidateObject(APhysicsObject* object)
{
    dGeomID geom = object->GetGeom();
    dBodyID body = object->GetBody();
    if (!geom || !body)
        return;
    const dReal* p = dGeomGetPosition(geom);
    dQuaternion q;
    dGeomGetQuaternion(geom, q);
    const dReal* v = dBodyGetLinearVel(body);
    const dReal* w = dBodyGetAngularVel(body);
    bool valid = true;
    if (!AllFinite(p, 3))
    {
        LogWarning("Invalid position (%f,%f,%f) for physics object\n", p[0], p[1], p[2]);
        valid = false;
    }
    // Compares the squared length, which is 1 for a proper rotation. The negated form also catches
    // NaN.
    if (!(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] >= 0.1))
    {
        LogWarning("Invalid rotation (%f,%f,%f,%f) for physics object\n", q[0], q[1], q[2], q[3]);
        valid = false;
    }
    if (!AllFinite(v, 3))
    {
        LogWarning("Invalid linear vel (%f,%f,%f) for physics object\n", v[0], v[1], v[2]);
        valid = false;
    }
    if (!AllFinite(w, 3))
    {
        LogWarning("Invalid angular vel (%f,%f,%f) for physics object\n", w[0], w[1], w[2]);
        valid = false;
    }
    if (!valid)
        object->SetFlag(PHYSICS_INVALID, true);
    else if (std::fpclassify(p[0]) == FP_SUBNORMAL || std::fpclassify(p[1]) == FP_SUBNORMAL ||
             std::fpclassify(p[2]) == FP_SUBNORMAL)
        LogWarning("Denormal position (%f,%f,%f) for physics object\n", p[0], p[1], p[2]);

    const D3DXVECTOR3 position{float(p[0]), float(p[1]), float(p[2])};
    const D3DXVECTOR3 offset = position - object->m_Position;
    // The limit is on the squared offset, so about 0.0032 units. The offset is taken from the last
    // stored position, so slow drift adds up: at 0.002 a step, the first step gives 0.000004 and
    // is ignored, and the second gives 0.000016 and counts as a move.
    const bool moved = D3DXVec3Dot(&offset, &offset) >= 0.00001f;
    if (moved)
        object->m_Position = position;

    dMass mass;
    dBodyGetMass(body, &mass);
    // Scaling by mass makes the slowdown independent of it: damping 0.5 at speed 4 decelerates by
    // 2 whatever the body weighs. The step is already over, so ODE holds these forces until the
    // next one.
    const dReal lin = -object->m_fLinearDamping * mass.mass;
    const dReal ang = -object->m_fAngularDamping * mass.mass;
    dBodyAddForce(body, lin * v[0], lin * v[1], lin * v[2]);
    dBodyAddTorque(body, ang * w[0], ang * w[1], ang * w[2]);

    const bool notify = object->HasFlag(PHYSICS_STEP_NOTIFY);
    if (!moved && !notify)
        return;
    object->SetFlag(PHYSICS_BOUNDS_DIRTY, true);
    APhysicsOwner* owner = FindOwner(object);
    if (!owner || owner->IsMarkedForRemoval())
        return;
    if (moved)
        owner->OnPhysicsMoved(object);
    if (notify)
        owner->OnPhysicsStepped(object);
}

// Casts the shared ray at one object. For a ray, ODE reports the distance to the hit as the
// contact depth, and a hit at exactly the full length is refused. On a miss distance and hit are
// left untouched, and hit is filled only for a mesh, where side2 is the triangle index.
bool APhysicsManager::RayTest(APhysicsObject* object, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                              float length, float* distance, ACollisionTriangle* hit)
{
    dGeomRaySet(m_Ray, origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
    dGeomRaySetLength(m_Ray, length);
    if (!object || !object->GetGeom())
        return false;
    dContactGeom contact;
    if (dCollide(m_Ray, object->GetGeom(), 1, &contact, int(sizeof(contact))) < 1)
        return false;
    if (!(contact.depth < length))
        return false;
    if (distance)
        *distance = float(contact.depth);
    if (hit && dGeomGetClass(object->GetGeom()) == dTriMeshClass)
        GetMeshTriangle(object, contact.side2, hit);
    return true;
}

// Steps per second, so 0.02 gives 50. Without a clock or with a step of zero the result is 0,
// which callers must not divide by.
float APhysicsManager::GetStepRate() const
{
    const float step = g_pGameTime ? g_pGameTime->GetStep() : 0.0f;
    return step > 0.0f ? 1.0f / step : 0.0f;
}

// Has an effect only once the sound manager exists, so it must be called after that is created.
void InitImpactSounds()
{
    if (!g_pSoundManager)
        return;
    g_pSoundManager->GetSoundType("thump");
    g_pSoundManager->GetSoundType("jeepimpact");
}
