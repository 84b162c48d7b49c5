/*
 * Places boxes through a transform's matrices, then tests them for overlap or merges them into
 * bounds. An animated transform places a box twice, by its start and its end matrix, and both
 * placements count. The overlap tests work on shrunk boxes and stop at the first hit, while the
 * two bounds use full-size boxes. The stored boxes are written only by AddBox.
 */
#include "Layout/RMOOBoxSet.h"

#include "Gimbrel/Helpers.h"
#include "Layout/RMAlloc.h"
#include "Layout/RMTransform.h"

#include <cfloat>
#include <cstring>
#include <new>

RM_REGISTER_CREATABLE(RMOOBoxSet, Gimbrel::TObject)

namespace
{

// The overlap tolerance of the layout library.
constexpr float kOverlapShrink = 0.1f;

void PlaceBox(AOrientedBox* out, const AOrientedBox& box, const D3DXMATRIX& matrix, bool shrink)
{
    out->SetTransformed(box, matrix);
    if (shrink)
        out->Inflate(-kOverlapShrink, -kOverlapShrink, -kOverlapShrink);
}

bool PlacedBoxesOverlap(const AOrientedBox& a, const AOrientedBox& b)
{
    GeomBox geomA, geomB;
    a.ToGeomBox(&geomA);
    b.ToGeomBox(&geomB);
    return TestBoxBox(geomA, geomB);
}

// A placed (and shrunk) box against every placement of b's boxes.
bool BoxAgainstSet(const AOrientedBox& placedA, const RMOOBoxSet& b, const RMTransform& transformB)
{
    AOrientedBox placedB;
    for (int j = 0; j < b.GetCount(); ++j)
    {
        PlaceBox(&placedB, b.GetBox(j), transformB.GetStartMatrix(), true);
        if (PlacedBoxesOverlap(placedA, placedB))
            return true;
        if (transformB.IsAnimated())
        {
            PlaceBox(&placedB, b.GetBox(j), transformB.GetEndMatrix(), true);
            if (PlacedBoxesOverlap(placedA, placedB))
                return true;
        }
    }
    return false;
}

} // namespace

RMOOBoxSet::RMOOBoxSet(Gimbrel::TAllocator* allocator) : m_pAllocator(allocator), m_pBoxes(nullptr), m_Count(0) {}

RMOOBoxSet::~RMOOBoxSet()
{
    // No destructor is run on the boxes here or in AddBox, so AOrientedBox must go on owning
    // nothing.
    if (m_pBoxes && m_pAllocator)
        m_pAllocator->Free(m_pBoxes);
    m_pBoxes = nullptr;
    m_Count = 0;
}

// Grows by one box per call and fills the new block before freeing the old. Four adds copy 0 + 1 +
// 2 + 3 = 6 boxes, and references from GetBox do not outlive the next add.
bool RMOOBoxSet::AddBox(const ABoundingBox& box)
{
    if (!m_pAllocator)
        return false;
    const std::uint32_t bytes = static_cast<std::uint32_t>(sizeof(AOrientedBox) * (m_Count + 1));
    void* block = m_pAllocator->Allocate(bytes, nullptr, -1);
    if (!block)
        return false;
    AOrientedBox* boxes = static_cast<AOrientedBox*>(block);
    for (int i = 0; i < m_Count; ++i)
        ::new (&boxes[i]) AOrientedBox(m_pBoxes[i]);
    ::new (&boxes[m_Count]) AOrientedBox();
    boxes[m_Count].SetFromBoundingBox(box);
    if (m_pBoxes)
        m_pAllocator->Free(m_pBoxes);
    m_pBoxes = boxes;
    ++m_Count;
    return true;
}

bool RMOOBoxSet::ContainsPoint(const D3DXVECTOR3& point) const
{
    for (int i = 0; i < m_Count; ++i)
    {
        if (PointInOrientedBox(point, m_pBoxes[i]))
            return true;
    }
    return false;
}

void RMOOBoxSet::GetWorldBounds(ABoundingBox* out, const RMTransform& transform) const
{
    out->SetEmpty();
    AOrientedBox placed;
    for (int i = 0; i < m_Count; ++i)
    {
        PlaceBox(&placed, m_pBoxes[i], transform.GetStartMatrix(), false);
        placed.ExtendBounds(&out->Min, &out->Max);
        if (transform.IsAnimated())
        {
            PlaceBox(&placed, m_pBoxes[i], transform.GetEndMatrix(), false);
            placed.ExtendBounds(&out->Min, &out->Max);
        }
    }
}

void RMOOBoxSet::GetOrientedBound(AOrientedBox* out, const RMTransform& transform) const
{
    if (m_Count == 0)
        return;
    PlaceBox(out, m_pBoxes[0], transform.GetStartMatrix(), false);
    AOrientedBox placed;
    for (int i = 1; i < m_Count; ++i)
    {
        PlaceBox(&placed, m_pBoxes[i], transform.GetStartMatrix(), false);
        out->ExtendToBox(placed);
    }
    if (transform.IsAnimated())
    {
        // Starts at 0, since box 0 has so far been placed only by the start matrix; three animated
        // boxes make 1 + 2 + 3 = 6 placements.
        for (int i = 0; i < m_Count; ++i)
        {
            PlaceBox(&placed, m_pBoxes[i], transform.GetEndMatrix(), false);
            out->ExtendToBox(placed);
        }
    }
}

bool OOBoxSetsIntersect(const RMOOBoxSet& a, const RMTransform& transformA, const RMOOBoxSet& b,
                        const RMTransform& transformB)
{
    AOrientedBox placedA;
    for (int i = 0; i < a.GetCount(); ++i)
    {
        PlaceBox(&placedA, a.GetBox(i), transformA.GetStartMatrix(), true);
        if (BoxAgainstSet(placedA, b, transformB))
            return true;
        // Start against end counts too: two boxes against three, all animated, take up to 4 x 6 =
        // 24 tests.
        if (transformA.IsAnimated())
        {
            PlaceBox(&placedA, a.GetBox(i), transformA.GetEndMatrix(), true);
            if (BoxAgainstSet(placedA, b, transformB))
                return true;
        }
    }
    return false;
}

bool OOBoxSetIntersectsBox(const RMOOBoxSet& set, const RMTransform& transform, const ABoundingBox& box)
{
    AOrientedBox world;
    world.SetFromBoundingBox(box);
    // The world box does not pass through PlaceBox, so it is shrunk here to keep the same 0.2
    // allowance as between two sets.
    world.Inflate(-kOverlapShrink, -kOverlapShrink, -kOverlapShrink);
    return BoxAgainstSet(world, set, transform);
}
