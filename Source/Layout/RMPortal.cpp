/*
 * Interns portal type names, grows arrays of portal sections and computes the matrix that sets one
 * room's portal against another's. For placement, the parent portal is taken to the world, both
 * portals become frames of side, direction and up, and AlignPortals chains them; the transform
 * functions store the result as a fixed or an animated placement. PortalsCoincide compares two
 * portals after the same step to the world. Matrices act on row vectors, so the leftmost factor
 * applies first.
 */
#include "Layout/RMPortal.h"

#include "Gimbrel/Geometry.h"
#include "Gimbrel/String.h"
#include "Layout/RMAlloc.h"
#include "Layout/RMManager.h"

#include <new>

RMPortalTypeManager* g_pRMPortalTypeManager = nullptr;

RM_REGISTER_CREATABLE(RMPortalSection, Gimbrel::TObject)
RM_REGISTER_CREATABLE(RMPortalSectionList, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(RMPortalTypeManager, Gimbrel::TObject, &RMCreateInstance<RMPortalTypeManager>, 1, 0,
                          &g_pRMPortalTypeManager, nullptr)

namespace
{

// cos(1 degree).
constexpr float kCoincideCos = 0.9998477f;
constexpr float kCoincideDistanceSq = 0.01f;

void SetRow(D3DXMATRIX* m, int row, const D3DXVECTOR3& v)
{
    m->m[row][0] = v.x;
    m->m[row][1] = v.y;
    m->m[row][2] = v.z;
}

D3DXVECTOR3 GetRow(const D3DXMATRIX& m, int row) { return D3DXVECTOR3(m.m[row][0], m.m[row][1], m.m[row][2]); }

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

// The frame with rows side, direction and up and the position as
// translation.
void PortalFrame(D3DXMATRIX* out, const D3DXVECTOR3& side, const D3DXVECTOR3& direction, const D3DXVECTOR3& up,
                 const D3DXVECTOR3& position)
{
    // SetRow writes three columns only; the identity supplies the last one, 0, 0, 0, 1.
    D3DXMatrixIdentity(out);
    SetRow(out, 0, side);
    SetRow(out, 1, direction);
    SetRow(out, 2, up);
    SetRow(out, 3, position);
}

struct WorldPortal
{
    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;
    D3DXVECTOR3 up;
};

void PlacePortal(WorldPortal* out, const RMPortalSection& portal, const RMTransform& transform)
{
    transform.TransformPoint(&out->position, portal.GetPosition());
    // The position goes along with each normal because an animated placement blends by point.
    transform.TransformNormal(&out->direction, portal.GetDirection(), portal.GetPosition());
    transform.TransformNormal(&out->up, portal.GetUp(), portal.GetPosition());
}

} // namespace

// ---------------------------------------------------------------------------
// Sections

RMPortalSection::RMPortalSection()
    : m_Position(0.0f, 0.0f, 0.0f), m_Direction(0.0f, 0.0f, 0.0f), m_Up(0.0f, 0.0f, 0.0f), m_Extents{0.0f, 0.0f},
      m_Type(nullptr)
{
}

RMPortalSection::RMPortalSection(Gimbrel::TAllocator*) : RMPortalSection() {}

// Nothing is normalised here; alignment and the 1 degree tests rely on callers passing unit,
// perpendicular direction and up.
bool RMPortalSection::Set(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, const D3DXVECTOR3& up,
                          float halfWidth, float halfHeight)
{
    m_Position = position;
    m_Direction = direction;
    m_Up = up;
    m_Extents[0] = halfWidth;
    m_Extents[1] = halfHeight;
    return true;
}

RMPortalSection* RMAppendPortalSection(Gimbrel::TAllocator* allocator, RMPortalSection** sections,
                                       std::int32_t* count)
{
    if (!allocator)
        return nullptr;
    const std::int32_t oldCount = *count;
    void* block = allocator->Allocate(static_cast<std::uint32_t>(sizeof(RMPortalSection) * (oldCount + 1)), nullptr,
                                      -1);
    if (!block)
        return nullptr;
    RMPortalSection* grown = static_cast<RMPortalSection*>(block);
    // Pointers to earlier sections die with the old block. The copied type pointer stays shared,
    // since the interned name belongs to the type manager.
    for (int i = 0; i < oldCount; ++i)
    {
        ::new (&grown[i]) RMPortalSection((*sections)[i]);
        (*sections)[i].~RMPortalSection();
    }
    ::new (&grown[oldCount]) RMPortalSection();
    if (*sections)
        allocator->Free(*sections);
    *sections = grown;
    *count = oldCount + 1;
    return &grown[oldCount];
}

void RMFreePortalSections(Gimbrel::TAllocator* allocator, RMPortalSection** sections, std::int32_t* count)
{
    if (*sections)
    {
        for (int i = 0; i < *count; ++i)
            (*sections)[i].~RMPortalSection();
        if (allocator)
            allocator->Free(*sections);
    }
    *sections = nullptr;
    *count = 0;
}

RMPortalSectionList::RMPortalSectionList(Gimbrel::TAllocator* allocator)
    : m_pAllocator(allocator), m_pSections(nullptr), m_Count(0)
{
}

RMPortalSectionList::~RMPortalSectionList() { RMFreePortalSections(m_pAllocator, &m_pSections, &m_Count); }

RMPortalSection* RMPortalSectionList::Add(const RMPortalSection& section)
{
    RMPortalSection* added = RMAppendPortalSection(m_pAllocator, &m_pSections, &m_Count);
    if (added)
        *added = section;
    return added;
}

// ---------------------------------------------------------------------------
// Portal types

RMPortalTypeManager::RMPortalTypeManager(Gimbrel::TAllocator* allocator)
    : m_pAllocator(allocator), m_Types(NameLess(), RMStdAllocator<const char*>(allocator))
{
    g_pRMPortalTypeManager = this;
}

RMPortalTypeManager::~RMPortalTypeManager()
{
    // Every portal type handed out ends here. The clear that follows drops the nodes without
    // comparing the freed strings.
    for (const char* name : m_Types)
        m_pAllocator->Free(const_cast<char*>(name));
    m_Types.clear();
    if (g_pRMPortalTypeManager == this)
        g_pRMPortalTypeManager = nullptr;
}

RMPortalType RMPortalTypeManager::FindOrAddType(const char* name)
{
    char key[kRMNameSize];
    Gimbrel::CopyString(key, sizeof(key), name ? name : "");
    // Looked up by the cut key, so a long name finds its earlier entry. The stored pointer is
    // returned, never the local key, as types are compared by address.
    auto found = m_Types.find(key);
    if (found != m_Types.end())
        return *found;
    char* stored = static_cast<char*>(m_pAllocator->Allocate(kRMNameSize, nullptr, -1));
    if (!stored)
        return nullptr;
    Gimbrel::CopyString(stored, kRMNameSize, key);
    m_Types.insert(stored);
    return stored;
}

// ---------------------------------------------------------------------------
// Alignment

void AlignPortals(D3DXMATRIX* out, const RMPortalSection& parentPortal, const RMTransform& parentTransform,
                  const RMPortalSection& childPortal, const D3DXVECTOR3* offsetPos, const D3DXVECTOR3* offsetAngles,
                  const D3DXVECTOR3* turnedOffset)
{
    WorldPortal parent;
    PlacePortal(&parent, parentPortal, parentTransform);
    // Side, direction and up form a right-handed set: direction (0, 1, 0) and up (0, 0, 1) give
    // side (1, 0, 0), an unturned frame.
    const D3DXVECTOR3 side = Cross(parent.direction, parent.up);
    D3DXMATRIX parentFrame;
    PortalFrame(&parentFrame, side, parent.direction, parent.up, parent.position);

    // The child portal faces the other way.
    const D3DXVECTOR3 childDirection = -childPortal.GetDirection();
    D3DXMATRIX childFrame;
    PortalFrame(&childFrame, Cross(childDirection, childPortal.GetUp()), childDirection, childPortal.GetUp(),
                childPortal.GetPosition());
    // Now takes the child's type frame to its portal's frame. The rigid inverse holds only for
    // unit, perpendicular rows.
    MatrixInvertRigid(&childFrame);

    // Yaw turns about the y row, the portal's direction, pitch about the side and roll about the
    // up.
    D3DXMATRIX turn;
    if (offsetAngles)
        D3DXMatrixRotationYawPitchRoll(&turn, offsetAngles->x, offsetAngles->y, offsetAngles->z);
    else
        D3DXMatrixIdentity(&turn);

    D3DXMATRIX turnedFrame;
    D3DXMatrixMultiply(&turnedFrame, &turn, &parentFrame);
    // The turn sits between the two frames, so it pivots on the portal, not on the world origin.
    // Without a turn, a parent portal at (10, 0, 0) facing +x and a child portal at (-2, 0, 0)
    // facing -x, ups alike, give a plain move of 12 along x.
    D3DXMatrixMultiply(out, &childFrame, &turnedFrame);

    D3DXVECTOR3 offset(0.0f, 0.0f, 0.0f);
    if (offsetPos)
        offset = side * offsetPos->x + parent.direction * offsetPos->y + parent.up * offsetPos->z;
    // With a roll of 90 degrees row 0 becomes the parent's direction, so a turned offset of (5, 0,
    // 0) moves 5 along the direction, where offsetPos would move 5 along the side.
    if (turnedOffset)
    {
        // The parent portal's axes turned by the turn, in the world.
        offset += GetRow(turnedFrame, 0) * turnedOffset->x + GetRow(turnedFrame, 1) * turnedOffset->y +
                  GetRow(turnedFrame, 2) * turnedOffset->z;
    }
    out->_41 += offset.x;
    out->_42 += offset.y;
    out->_43 += offset.z;
}

void AlignPortalTransform(RMTransform* out, const RMPortalSection& parentPortal, const RMTransform& parentTransform,
                          const RMPortalSection& childPortal, const D3DXVECTOR3* offsetPos,
                          const D3DXVECTOR3* offsetAngles)
{
    D3DXMATRIX matrix;
    AlignPortals(&matrix, parentPortal, parentTransform, childPortal, offsetPos, offsetAngles, nullptr);
    out->SetFromMatrix(matrix);
}

void MeldPortalTransform(RMTransform* out, const RMPortalSection& parentPortal, const RMTransform& parentTransform,
                         const RMPortalSection& childPortal, const D3DXVECTOR3* offsetPos,
                         const D3DXVECTOR3* offsetAngles, const RMMeldEnd& endA, const RMMeldEnd& endB)
{
    D3DXMATRIX start, end;
    // The start ignores both offsets; the end takes the position as a turned offset, measured
    // along the axes after the turn.
    AlignPortals(&start, parentPortal, parentTransform, childPortal, nullptr, nullptr, nullptr);
    AlignPortals(&end, parentPortal, parentTransform, childPortal, nullptr, offsetAngles, offsetPos);

    // Shifts the end matrix so that half of the piece's length runs along the start heading and
    // half along the end heading. For ends (0, 0, 0) and (0, 10, 0), an unturned start and an end
    // that turns +y to +x, fromA is (0, 5, 0) and fromB (-5, 0, 0), so the far end lands at (5, 5,
    // 0) instead of (10, 0, 0). Equal headings cancel to no shift.
    const D3DXVECTOR3 centre = (endA.position + endB.position) * 0.5f;
    D3DXVECTOR3 fromA, fromB;
    MatrixTransformNormal(&fromA, centre - endA.position, start);
    MatrixTransformNormal(&fromB, centre - endB.position, end);
    end._41 += fromA.x + fromB.x;
    end._42 += fromA.y + fromB.y;
    end._43 += fromA.z + fromB.z;

    RMTransformPlane startPlane, endPlane;
    startPlane.point = endA.position;
    // Left unnormalised, because the length of a meld end's direction is its tangent length.
    startPlane.normal = endA.direction;
    endPlane.point = endB.position;
    endPlane.normal = endB.direction;
    out->SetAnimated(start, end, startPlane, endPlane);
}

bool PortalsCoincide(const RMPortalSection& portalA, const RMTransform& transformA, const RMPortalSection& portalB,
                     const RMTransform& transformB)
{
    WorldPortal a, b;
    PlacePortal(&a, portalA, transformA);
    PlacePortal(&b, portalB, transformB);
    // Facing portals point against each other, so the dot product is near -1 and is negated; 2
    // degrees off gives 0.9994 and fails.
    if (-D3DXVec3Dot(&a.direction, &b.direction) < kCoincideCos)
        return false;
    const D3DXVECTOR3 apart = a.position - b.position;
    // Squared lengths are compared: 0.08 apart gives 0.0064 and passes, 0.12 gives 0.0144 and
    // fails.
    if (D3DXVec3LengthSq(&apart) > kCoincideDistanceSq)
        return false;
    // Rejects a portal rolled about its direction. Types and extents play no part in the result.
    return D3DXVec3Dot(&a.up, &b.up) >= kCoincideCos;
}
