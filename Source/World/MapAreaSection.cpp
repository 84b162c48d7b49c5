/*
 * Keeps a map area as a tree of boxes and files units into it, so that visibility, queries, ray
 * casts and drawing can skip whole branches. A unit sits in one section at a time: inserts walk
 * down to a section that holds its shape, moves climb first and then walk down, and both end in
 * AddUnit. SetPlayerVisible drives a player mask from which the active flag follows, and queries
 * pass over inactive sections below or beside their start. BuildLinks needs the finished tree, and
 * Write refuses a section with a negative index.
 */
#include "World/MapArea.h"

#include <algorithm>

#include "Gimbrel/BitStream.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"

GIMBREL_REGISTER_CLASS(AMapAreaSection, Gimbrel::TObject)

Gimbrel::TAllocator* GetMapAllocator()
{
    static Gimbrel::TDefaultAllocator allocator(10);
    return &allocator;
}

// Sorts the two ends per axis, so a segment that runs backwards still gives a proper box: from x =
// 5 along -1 for 3 units, Min.x is 2 and Max.x is 5.
void SetBoxFromSegment(ABoundingBox* box, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                       float length)
{
    const D3DXVECTOR3 end = origin + direction * length;
    box->Min = D3DXVECTOR3(std::min(origin.x, end.x), std::min(origin.y, end.y), std::min(origin.z, end.z));
    box->Max = D3DXVECTOR3(std::max(origin.x, end.x), std::max(origin.y, end.y), std::max(origin.z, end.z));
    box->MinW = 0.0f;
    box->MaxW = 0.0f;
}

void SetBoxMinMax(ABoundingBox* box, const float* min, const float* max)
{
    box->Min = D3DXVECTOR3(min[0], min[1], min[2]);
    box->MinW = min[3];
    box->Max = D3DXVECTOR3(max[0], max[1], max[2]);
    box->MaxW = max[3];
}

AMapAreaSection::AMapAreaSection() : m_Links(Gimbrel::TStdAllocator<AMapAreaSection*>(GetMapAllocator())) {}

AMapAreaSection::AMapAreaSection(const ABoundingBox& bounds) : AMapAreaSection()
{
    m_Bounds = bounds;
}

// Units are unlinked and lose their section pointer before Remove() runs, so that call no longer
// finds this section through them. Children are owned, and deleting one empties its subtree the
// same way.
AMapAreaSection::~AMapAreaSection()
{
    while (AUnit* unit = m_Units.GetFirst())
    {
        ASectionUnitList::Remove(unit);
        unit->m_pSection = nullptr;
        unit->Remove();
    }
    while (AMapAreaSection* child = m_Children.GetFirst())
    {
        AMapSectionList::Remove(child);
        delete child;
    }
}

AMapAreaSection* AMapAreaSection::CreateChild(const ABoundingBox& bounds)
{
    AMapAreaSection* child = new AMapAreaSection(bounds);
    child->m_Flags = m_Flags & FLAG_ACTIVE;
    child->m_pArea = m_pArea;
    AttachChild(child);
    return child;
}

void AMapAreaSection::AttachChild(AMapAreaSection* section)
{
    m_Children.Append(section);
    section->m_pParent = this;
}

void AMapAreaSection::SetActive(bool active)
{
    m_Flags = active ? (m_Flags | FLAG_ACTIVE) : (m_Flags & ~FLAG_ACTIVE);
}

// Numbers the tree parent first. From 0, a root with children A and B, where A has one child,
// gives root 0, A 1, A's child 2 and B 3, and leaves counter at 4.
void AMapAreaSection::AssignIndices(int& counter)
{
    m_Index = counter++;
    for (AMapAreaSection* child : m_Children)
        child->AssignIndices(counter);
}

// Links join overlapping siblings by plain pointer, so they must be rebuilt when boxes or siblings
// change. Each list is emptied first, which keeps a rebuild from adding duplicates.
void AMapAreaSection::BuildLinks()
{
    for (AMapAreaSection* child : m_Children)
        child->BuildLinks();
    m_Links.clear();
    if (!m_pParent)
        return;
    for (AMapAreaSection* sibling : m_pParent->m_Children)
    {
        if (sibling != this && BoxesOverlapStrict(sibling->m_Bounds, m_Bounds))
            m_Links.push_back(sibling);
    }
}

AMapAreaSection* AMapAreaSection::FindByIndex(int index, bool recursive)
{
    if (m_Index == index)
        return this;
    for (AMapAreaSection* child : m_Children)
    {
        if (recursive)
        {
            if (AMapAreaSection* found = child->FindByIndex(index, true))
                return found;
        }
        else if (child->m_Index == index)
            return child;
    }
    return nullptr;
}

// Climbs until the box fits. The root is returned untested, so the result may not hold the box.
AMapAreaSection* AMapAreaSection::FindEnclosing(const ABoundingBox& box)
{
    AMapAreaSection* section = this;
    while (section->m_pParent && !BoxInsideBox(box, section->m_Bounds))
        section = section->m_pParent;
    return section;
}

// Reads the unit's state at the time of the call. If that state changes while the unit is filed
// here, the counts must be adjusted then, or removal will not undo what adding did.
void AMapAreaSection::CountUnit(AUnit* unit, int delta)
{
    m_UnitCount += delta;
    if (unit->IsActive())
        m_ActiveUnitCount += delta;
    if (unit->IsQueryable())
        m_QueryableUnitCount += delta;
}

// Moves the unit here and tells it just what differs from its old section. With an old mask of 011
// and a new one of 110, player 0 loses scope, player 2 gains it and player 1 is not mentioned. A
// unit without an old section starts from mask 0 and is told the activity state regardless.
void AMapAreaSection::AddUnit(AUnit* unit)
{
    AMapAreaSection* old = unit->GetSection();
    if (old == this)
        return;
    if (old)
        old->RemoveUnit(unit);
    unit->m_pSection = this;
    m_Units.Append(unit);
    CountUnit(unit, 1);
    const std::uint32_t oldMask = old ? old->m_PlayerMask : 0;
    for (int player = 0; player < 32; ++player)
    {
        const bool was = (oldMask >> player) & 1;
        const bool now = (m_PlayerMask >> player) & 1;
        if (was != now)
            unit->SetPlayerScope(player, now);
    }
    if (!old || old->IsActive() != IsActive())
        unit->SetSectionActive(IsActive());
}

// Sends no scope or activity change; AddUnit works those out afterwards from the old section's
// mask and flag, which this leaves alone.
void AMapAreaSection::RemoveUnit(AUnit* unit)
{
    if (unit->GetSection() != this)
        return;
    ASectionUnitList::Remove(unit);
    unit->m_pSection = nullptr;
    CountUnit(unit, -1);
}

namespace
{

// The deepest section below start whose box wholly holds the shape, taking
// the first such child at each level.
template <class Inside>
AMapAreaSection* DeepestHolder(AMapAreaSection* start, const Inside& inside)
{
    AMapAreaSection* section = start;
    for (;;)
    {
        AMapAreaSection* inner = nullptr;
        for (AMapAreaSection* child : section->GetChildren())
        {
            if (inside(child))
            {
                inner = child;
                break;
            }
        }
        if (!inner)
            return section;
        section = inner;
    }
}

// From the unit's section up to the first that still holds the shape (or
// the root).
template <class Inside>
AMapAreaSection* HolderAbove(AMapAreaSection* start, const Inside& inside)
{
    AMapAreaSection* section = start;
    while (section->GetParent() && !inside(section))
        section = section->GetParent();
    return section;
}

} // namespace

void AMapAreaSection::InsertUnitBySphere(AUnit* unit, const ABoundingSphere& sphere)
{
    // A negative class counts as wholly inside, so a sphere that crosses a child's border stays in
    // the larger section.
    DeepestHolder(this, [&sphere](AMapAreaSection* s) { return ClassifySphereBox(sphere, s->m_Bounds) < 0; })
        ->AddUnit(unit);
}

void AMapAreaSection::InsertUnitByBox(AUnit* unit, const ABoundingBox& box)
{
    DeepestHolder(this, [&box](AMapAreaSection* s) { return BoxInsideBox(box, s->m_Bounds); })->AddUnit(unit);
}

// Climbs from the unit's present section only as far as needed and then descends again, so a small
// move tests few boxes. If the descent ends in the same section, AddUnit returns at once.
void AMapAreaSection::RelocateUnitBySphere(AUnit* unit, const ABoundingSphere& sphere)
{
    AMapAreaSection* start = unit->GetSection() ? unit->GetSection() : this;
    HolderAbove(start, [&sphere](AMapAreaSection* s) { return ClassifySphereBox(sphere, s->m_Bounds) < 0; })
        ->InsertUnitBySphere(unit, sphere);
}

void AMapAreaSection::RelocateUnitByBox(AUnit* unit, const ABoundingBox& box)
{
    AMapAreaSection* start = unit->GetSection() ? unit->GetSection() : this;
    HolderAbove(start, [&box](AMapAreaSection* s) { return BoxInsideBox(box, s->m_Bounds); })
        ->InsertUnitByBox(unit, box);
}

void AMapAreaSection::SetPlayerVisible(int player, bool visible)
{
    // player must be 0 to 31, the width of the mask.
    const std::uint32_t bit = 1u << player;
    const bool was = (m_PlayerMask & bit) != 0;
    if (was != visible)
    {
        m_PlayerMask = visible ? (m_PlayerMask | bit) : (m_PlayerMask & ~bit);
        // A section is active while some player sees it. With mask 01, hiding player 0 leaves 0
        // and turns it off; with 11 it leaves 10, and units hear just the scope change.
        const bool wasActive = IsActive();
        SetActive(m_PlayerMask != 0);
        const bool activeChanged = wasActive != IsActive();
        for (AUnit* unit = m_Units.GetFirst(); unit;)
        {
            // Fetched before the calls below, which may unlink the unit.
            AUnit* next = m_Units.GetNext(unit);
            if (!unit->IsMarkedRemoved())
            {
                unit->SetPlayerScope(player, visible);
                if (activeChanged)
                    unit->SetSectionActive(IsActive());
            }
            unit = next;
        }
    }
    // Showing goes down even if the bit was already set, which reaches children that still lack
    // it. Hiding stops where the bit was already clear.
    if (visible || was)
    {
        for (AMapAreaSection* child : m_Children)
            child->SetPlayerVisible(player, visible);
    }
}

void AMapAreaSection::ForEachSection(SectionFn fn, void* context)
{
    // A false result prunes this branch and does not stop the walk elsewhere. The starting section
    // is offered even when inactive.
    if (!fn(this, context))
        return;
    for (AMapAreaSection* child : m_Children)
    {
        if (child->IsActive())
            child->ForEachSection(fn, context);
    }
}

namespace
{

// The walk shared by the unit queries: offers the section's units that
// test admits, then the active linked sections and children.
template <class Admit, class Enter>
bool WalkUnits(AMapAreaSection* section, AMapAreaSection::UnitFn fn, void* context, bool children,
               bool linked, const Admit& admit, const Enter& enter)
{
    // True means carry on: a refused section is skipped together with its links and children,
    // while false from fn ends the whole walk.
    if (!enter(section))
        return true;
    ASectionUnitList& units = section->GetUnits();
    for (AUnit* unit = units.GetFirst(); unit;)
    {
        AUnit* next = units.GetNext(unit);
        if (!unit->IsMarkedRemoved() && admit(unit) && !fn(unit, context))
            return false;
        unit = next;
    }
    if (linked)
    {
        for (AMapAreaSection* other : section->GetLinks())
        {
            // Passes linked as false because siblings can link to each other, and following links
            // from there could go back and forth without end.
            if (other->IsActive() && !WalkUnits(other, fn, context, children, false, admit, enter))
                return false;
        }
    }
    if (children)
    {
        for (AMapAreaSection* child : section->GetChildren())
        {
            if (child->IsActive() && !WalkUnits(child, fn, context, children, false, admit, enter))
                return false;
        }
    }
    return true;
}

} // namespace

// Unlike the box versions, this offers units that are not queryable too.
bool AMapAreaSection::ForEachUnit(UnitFn fn, void* context, bool children, bool linked)
{
    return WalkUnits(
        this, fn, context, children, linked, [](AUnit*) { return true; },
        [](AMapAreaSection*) { return true; });
}

bool AMapAreaSection::ForEachUnitInBox(UnitFn fn, void* context, const ABoundingBox& box, bool children,
                                       bool linked)
{
    return WalkUnits(
        this, fn, context, children, linked,
        [&box](AUnit* unit) {
            const ABoundingSphere* sphere = unit->GetPosition();
            // Zero or less takes in spheres that cross the border as well as those inside.
            return unit->IsQueryable() && sphere && ClassifySphereBox(*sphere, box) <= 0;
        },
        [&box](AMapAreaSection* s) { return BoxesOverlap(s->GetBounds(), box); });
}

bool AMapAreaSection::ForEachUnitInOrientedBox(UnitFn fn, void* context, const AOrientedBox& box,
                                               bool children, bool linked)
{
    return WalkUnits(
        this, fn, context, children, linked,
        [&box](AUnit* unit) {
            const ABoundingSphere* sphere = unit->GetPosition();
            return unit->IsQueryable() && sphere && SphereOverlapsOrientedBox(*sphere, box);
        },
        [&box](AMapAreaSection* s) { return BoxOverlapsOrientedBox(s->GetBounds(), box); });
}

// Narrows the search as it goes: distance and box are shared by the whole recursion, so a hit in
// one section shortens the ray for the rest. direction must have unit length, as the dot product
// below serves as a distance along it.
void AMapAreaSection::SweepUnits(AcceptFn accept, void* context, ABoundingBox& box, const D3DXVECTOR3& origin,
                                 const D3DXVECTOR3& direction, float& distance, bool children, bool linked)
{
    if (!BoxesOverlap(m_Bounds, box))
        return;
    bool accepted = false;
    for (AUnit* unit = m_Units.GetFirst(); unit;)
    {
        AUnit* next = m_Units.GetNext(unit);
        const ABoundingSphere* sphere = unit->IsQueryable() && !unit->IsMarkedRemoved() ? unit->GetPosition() : nullptr;
        if (sphere)
        {
            const D3DXVECTOR3 toCentre = sphere->Centre - origin;
            float t = D3DXVec3Dot(&toCentre, &direction);
            // Clamping finds the segment's nearest point to the centre. With a ray of 10 along x
            // from 0 and a sphere of radius 3 at (12, 1, 0), t drops from 12 to 10, the offset is
            // (-2, -1, 0), and 5 <= 9 lets RayTest run.
            t = std::clamp(t, 0.0f, distance);
            const D3DXVECTOR3 closest = origin + direction * t - sphere->Centre;
            float hit = 0.0f;
            if (D3DXVec3Dot(&closest, &closest) <= sphere->Radius * sphere->Radius &&
                unit->RayTest(origin, direction, distance, &hit, nullptr) && accept(unit, context, hit))
            {
                distance = hit;
                accepted = true;
            }
        }
        unit = next;
    }
    // The box shrinks with the ray, so sections beyond the hit fail the overlap test at the top.
    if (accepted)
        SetBoxFromSegment(&box, origin, direction, distance);
    if (linked)
    {
        for (AMapAreaSection* other : m_Links)
        {
            if (other->IsActive())
                other->SweepUnits(accept, context, box, origin, direction, distance, children, false);
        }
    }
    if (children)
    {
        for (AMapAreaSection* child : m_Children)
        {
            if (child->IsActive())
                child->SweepUnits(accept, context, box, origin, direction, distance, children, false);
        }
    }
}

namespace
{

struct ARayCastContext
{
    AUnit* m_pIgnore;
    AUnit* m_pHit;
};

// Refusing the ignored unit leaves distance as it was, so units behind it can still be hit.
bool AcceptRayHit(AUnit* unit, void* context, float)
{
    ARayCastContext* cast = static_cast<ARayCastContext*>(context);
    if (unit == cast->m_pIgnore)
        return false;
    cast->m_pHit = unit;
    return true;
}

} // namespace

AUnit* RayCastUnits(AMapAreaSection* section, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                    float length, float* distance, AUnit* ignore)
{
    if (!section)
        return nullptr;
    ABoundingBox box;
    SetBoxFromSegment(&box, origin, direction, length);
    // Starts one level up so that the section's siblings are swept as children, then climbs
    // further if the segment leaves that box.
    AMapAreaSection* start = section->GetParent() ? section->GetParent() : section;
    start = start->FindEnclosing(box);
    float reach = length;
    ARayCastContext context{ignore, nullptr};
    start->SweepUnits(&AcceptRayHit, &context, box, origin, direction, reach, true, true);
    // Written on a miss too, when it still equals length; a null section returns before this.
    if (distance)
        *distance = reach;
    return context.m_pHit;
}

void AMapAreaSection::RenderUnits(ARenderSceneEvent* event)
{
    const D3DXVECTOR3 offset(event->m_ReferencePosition[0], event->m_ReferencePosition[1],
                             event->m_ReferencePosition[2]);
    // A hidden box drops its whole subtree, so child boxes must lie within the parent's. Without a
    // frustum no section is culled.
    if (event->m_pFrustum && !event->m_pFrustum->IsBoxVisible(m_Bounds, offset))
        return;
    for (AUnit* unit = m_Units.GetFirst(); unit;)
    {
        AUnit* next = m_Units.GetNext(unit);
        if (!unit->IsMarkedRemoved())
            unit->Render(event);
        unit = next;
    }
    for (AMapAreaSection* child : m_Children)
        child->RenderUnits(event);
}

// Counts the children first because their number goes ahead of them. A false result can leave a
// part-written tree in the stream, so the caller must discard it.
bool AMapAreaSection::Write(Gimbrel::TBitStream& stream) const
{
    int childCount = 0;
    for (AMapAreaSection* child : const_cast<AMapSectionList&>(m_Children))
    {
        (void)child;
        ++childCount;
    }
    if (childCount > kMaxStreamChildren || m_Index < 0 || m_Index > kMaxStreamIndex)
        return false;
    stream.WriteUInt15WithFlag(std::uint32_t(m_Index), childCount > 0);
    const float* corners[2] = {&m_Bounds.Min.x, &m_Bounds.Max.x};
    for (const float* corner : corners)
    {
        for (int axis = 0; axis < 3; ++axis)
            stream.WriteFloat16(std::clamp(corner[axis], -kStreamRange, kStreamRange), -kStreamRange, kStreamRange);
    }
    if (childCount > 0)
        stream.WriteUInt8(std::uint32_t(childCount));
    if (stream.HasOverflowed())
        return false;
    for (AMapAreaSection* child : const_cast<AMapSectionList&>(m_Children))
    {
        if (!child->Write(stream))
            return false;
    }
    return true;
}

// Mirrors Write: index and flag, Min, Max, optional count, then the children. Links are not in the
// stream, so BuildLinks must follow on the finished tree.
AMapAreaSection* AMapAreaSection::Read(Gimbrel::TBitStream& stream, AMapAreaSection* parent)
{
    if (stream.HasOverflowed())
        return nullptr;
    std::int32_t index = 0;
    bool hasChildren = false;
    stream.ReadUInt15WithFlag(index, hasChildren);
    float values[6] = {};
    for (float& value : values)
        stream.ReadFloat16(value, -kStreamRange, kStreamRange);
    std::int32_t childCount = 0;
    if (hasChildren)
        stream.ReadUInt8ToInt(childCount);
    if (stream.HasOverflowed())
        return nullptr;
    AMapAreaSection* section = new AMapAreaSection(
        ABoundingBox(D3DXVECTOR3(values[0], values[1], values[2]), D3DXVECTOR3(values[3], values[4], values[5])));
    section->SetActive(true);
    section->m_Index = index;
    for (int i = 0; i < childCount; ++i)
    {
        // A child attaches itself to section once its own read succeeds, so the delete below also
        // frees those already read.
        if (!Read(stream, section))
        {
            delete section;
            return nullptr;
        }
    }
    // Attached last, so a failed read leaves the parent untouched.
    if (parent)
        parent->AttachChild(section);
    return section;
}
