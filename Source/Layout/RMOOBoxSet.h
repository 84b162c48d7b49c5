// A set of oriented boxes in a type's frame (room obstruction and regions).
// The set never moves: callers place it in the world through a transform.
// Overlap tests shrink every box by 0.1, so boxes that only touch (or
// interpenetrate by less than 0.2) do not count as overlapping.
#pragma once

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Object.h"

#include <cstdint>

class RMTransform;

class RMOOBoxSet : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMOOBoxSet)

    // The box array comes from the allocator (the RM manager's).
    explicit RMOOBoxSet(Gimbrel::TAllocator* allocator);
    ~RMOOBoxSet() override;

    RMOOBoxSet(const RMOOBoxSet&) = delete;
    RMOOBoxSet& operator=(const RMOOBoxSet&) = delete;

    // Appends the box as an oriented box on the world axes; false when no
    // storage was to be had (the set is unchanged).
    bool AddBox(const ABoundingBox& box);
    // Inside or on at least one box, in the set's own frame.
    bool ContainsPoint(const D3DXVECTOR3& point) const;
    // The axis-aligned box around every corner placed by the start matrix
    // (and by the end matrix too when animated); inverted for an empty set.
    void GetWorldBounds(ABoundingBox* out, const RMTransform& transform) const;
    // The first box placed by the start matrix, grown by every other
    // placement; an empty set leaves out untouched.
    void GetOrientedBound(AOrientedBox* out, const RMTransform& transform) const;

    std::int32_t GetCount() const { return m_Count; }
    const AOrientedBox& GetBox(int index) const { return m_pBoxes[index]; }

private:
    Gimbrel::TAllocator* m_pAllocator;
    AOrientedBox* m_pBoxes;
    std::int32_t m_Count;
};

// One box of a and one of b overlap, each placed in the world (start
// matrix, and end matrix when animated) and shrunk by 0.1.
bool OOBoxSetsIntersect(const RMOOBoxSet& a, const RMTransform& transformA, const RMOOBoxSet& b,
                        const RMTransform& transformB);
// One box of the set, placed and shrunk, overlaps the world box shrunk
// by 0.1.
bool OOBoxSetIntersectsBox(const RMOOBoxSet& set, const RMTransform& transform, const ABoundingBox& box);
