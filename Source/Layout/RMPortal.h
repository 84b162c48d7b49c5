// Portal sections of room types, the registry of portal types, and the
// geometry that puts a room against another room's portal.
#pragma once

#include "Gimbrel/Object.h"
#include "Layout/RMAlloc.h"
#include "Layout/RMTransform.h"
#include "Platform/Math/D3DXMath.h"

#include <cstdint>
#include <cstring>
#include <set>

// A portal type is the pointer to its interned name: two portals have the
// same type exactly when the pointers are equal.
using RMPortalType = const char*;

class RMPortalSection : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMPortalSection)

    RMPortalSection();
    explicit RMPortalSection(Gimbrel::TAllocator* allocator);
    RMPortalSection(const RMPortalSection&) = default;
    RMPortalSection& operator=(const RMPortalSection&) = default;

    // Stores the values (the type is set separately); always true.
    bool Set(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, const D3DXVECTOR3& up, float halfWidth,
             float halfHeight);
    void SetType(RMPortalType type) { m_Type = type; }

    const D3DXVECTOR3& GetPosition() const { return m_Position; }
    // Unit length, out of the room through the opening.
    const D3DXVECTOR3& GetDirection() const { return m_Direction; }
    // Unit length, perpendicular to the direction.
    const D3DXVECTOR3& GetUp() const { return m_Up; }
    float GetHalfWidth() const { return m_Extents[0]; }
    float GetHalfHeight() const { return m_Extents[1]; }
    RMPortalType GetType() const { return m_Type; }

private:
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Direction;
    D3DXVECTOR3 m_Up;
    float m_Extents[2];
    RMPortalType m_Type;
};

// An array of portal sections from the RM manager's allocator.
class RMPortalSectionList : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMPortalSectionList)

    explicit RMPortalSectionList(Gimbrel::TAllocator* allocator);
    ~RMPortalSectionList() override;

    RMPortalSectionList(const RMPortalSectionList&) = delete;
    RMPortalSectionList& operator=(const RMPortalSectionList&) = delete;

    // Appends a copy; null when no storage was to be had.
    RMPortalSection* Add(const RMPortalSection& section);
    std::int32_t GetCount() const { return m_Count; }
    RMPortalSection& GetSection(int index) const { return m_pSections[index]; }

private:
    Gimbrel::TAllocator* m_pAllocator;
    RMPortalSection* m_pSections;
    std::int32_t m_Count;
};

// Grows a section array from the allocator to count + 1 entries, copying the
// old ones over and freeing the old storage; the new last entry is a default
// section. Null (and the array unchanged) when the allocator has nothing.
RMPortalSection* RMAppendPortalSection(Gimbrel::TAllocator* allocator, RMPortalSection** sections,
                                       std::int32_t* count);
// Destroys the sections and frees the array; count becomes 0.
void RMFreePortalSections(Gimbrel::TAllocator* allocator, RMPortalSection** sections, std::int32_t* count);

class RMPortalTypeManager : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMPortalTypeManager)

    explicit RMPortalTypeManager(Gimbrel::TAllocator* allocator);
    ~RMPortalTypeManager() override;

    RMPortalTypeManager(const RMPortalTypeManager&) = delete;
    RMPortalTypeManager& operator=(const RMPortalTypeManager&) = delete;

    // The interned name (cut to 29 characters, compared case-sensitively),
    // added when new; null only when no storage was to be had.
    RMPortalType FindOrAddType(const char* name);
    int GetTypeCount() const { return static_cast<int>(m_Types.size()); }

    Gimbrel::TAllocator* GetAllocator() const { return m_pAllocator; }

private:
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    Gimbrel::TAllocator* m_pAllocator;
    std::set<const char*, NameLess, RMStdAllocator<const char*>> m_Types;
};

extern RMPortalTypeManager* g_pRMPortalTypeManager;

// One end of a meld piece in the type's frame: position, and a direction
// whose length is the tangent length.
struct RMMeldEnd
{
    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;
};

// The matrix that puts the child portal against the parent portal (placed
// by the parent transform), facing it with the same up: inverse(child
// portal frame) x turn x parent portal frame. The offset position moves
// along the parent portal's side (x), direction (y) and up (z); the turned
// offset moves along those axes after the turn. Offset angles are yaw
// (about the portal's direction), pitch and roll in radians.
void AlignPortals(D3DXMATRIX* out, const RMPortalSection& parentPortal, const RMTransform& parentTransform,
                  const RMPortalSection& childPortal, const D3DXVECTOR3* offsetPos, const D3DXVECTOR3* offsetAngles,
                  const D3DXVECTOR3* turnedOffset);
// A transform that is not animated made by AlignPortals without a turned
// offset.
void AlignPortalTransform(RMTransform* out, const RMPortalSection& parentPortal, const RMTransform& parentTransform,
                          const RMPortalSection& childPortal, const D3DXVECTOR3* offsetPos,
                          const D3DXVECTOR3* offsetAngles);
// The animated placement of a meld piece: its near end (a) stays on the
// parent portal, its far end (b) is carried by the offsets.
void MeldPortalTransform(RMTransform* out, const RMPortalSection& parentPortal, const RMTransform& parentTransform,
                         const RMPortalSection& childPortal, const D3DXVECTOR3* offsetPos,
                         const D3DXVECTOR3* offsetAngles, const RMMeldEnd& endA, const RMMeldEnd& endB);
// The two placed portals face each other within 1 degree, lie within 0.1 of
// each other and have ups within 1 degree.
bool PortalsCoincide(const RMPortalSection& portalA, const RMTransform& transformA, const RMPortalSection& portalB,
                     const RMTransform& transformB);
