/*
 * Loads a room type from XML and serves it to the rooms built from it. ReadXml sends each child
 * element to a reader that fills the obstruction or region boxes, the portals, the contents or the
 * meld values. A malformed box or portal is dropped while the rest still loads; a failure of the
 * base class or the contents is what makes ReadXml return false. GetMeldEnds later turns two
 * portals into the end points and tangents of a meld.
 */
#include "Layout/RMRoomType.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMAlloc.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"

#include <algorithm>
#include <cmath>

RM_REGISTER_CREATABLE(RMRoomType, RMSpaceType)

namespace
{

const D3DXVECTOR3 kWorldUp(0.0f, 0.0f, 1.0f);

} // namespace

RMRoomType::RMRoomType(Gimbrel::TAllocator* allocator)
    : RMSpaceType(allocator), m_pAllocator(allocator), m_Obstruction(allocator), m_Region(allocator),
      m_pPortals(nullptr), m_PortalCount(0), m_Contents(allocator), m_MeldAxis(0.0f, 0.0f, 0.0f),
      m_MeldDistance1(0.0f), m_MeldDistance2(0.0f), m_bMeld(false)
{
}

RMRoomType::~RMRoomType() { RMFreePortalSections(m_pAllocator, &m_pPortals, &m_PortalCount); }

Gimbrel::TClassInfo* RMRoomType::GetSpaceClass() const { return RMRoom::StaticClassInfo(); }

bool RMRoomType::ReadXml(Gimbrel::TXmlReader* reader)
{
    bool ok = RMSpaceType::ReadXml(reader);
    // A Meld child element read later overwrites this flag, whatever the attribute said.
    reader->ReadBool(m_bMeld, "Meld", false);
    const int depth = reader->GetDepth();
    while (reader->NextNodeBelow(depth))
    {
        if (!reader->IsElement())
            continue;
        if (reader->IsElementNamed("Obstruction"))
            ReadBox(reader, &m_Obstruction);
        else if (reader->IsElementNamed("Region"))
            ReadBox(reader, &m_Region);
        else if (reader->IsElementNamed("Portal"))
            ReadPortal(reader);
        else if (reader->IsElementNamed("Contents"))
        {
            if (!m_Contents.ReadXml(reader))
                ok = false;
        }
        else if (reader->IsElementNamed("Meld"))
            ReadMeld(reader);
        else
            ReadXmlChildElement(reader);
    }
    // Both meld ends would lie on one portal and the zero tangents would
    // make the placement meaningless.
    if (m_bMeld && m_PortalCount < 2)
    {
        // This is judged after the loop and not in ReadMeld, because Portal elements may follow
        // the Meld element.
        LogWarning("Meld room type '%s' has fewer than two portals, not a meld\n", m_Name);
        m_bMeld = false;
    }
    return ok;
}

void RMRoomType::ReadBox(Gimbrel::TXmlReader* reader, RMOOBoxSet* set)
{
    const char* element = reader->GetElementName();
    const char* type = reader->GetAttribute("Type");
    if (!type)
    {
        reader->ReportError("%s has missing type field", element);
        return;
    }
    if (Gimbrel::CompareNoCase(type, "AABox") != 0)
    {
        reader->ReportError("%s has unknown type field '%s'", element, type);
        return;
    }
    ABoundingBox box;
    D3DXVECTOR3 extents;
    // Extents are half sizes and win over Min and Max: a centre of (1, 0, 0) with extents (2, 3,
    // 4) spans (-1, -3, -4) to (3, 3, 4). Without Centre the box sits on the origin.
    if (reader->ReadVector3(extents, "Extents", false))
    {
        D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
        reader->ReadVector3(centre, "Centre", false);
        box = ABoundingBox(centre - extents, centre + extents);
    }
    else
    {
        D3DXVECTOR3 min, max;
        if (!reader->ReadVector3(min, "Min", false) || !reader->ReadVector3(max, "Max", false))
            return;
        box = ABoundingBox(min, max);
    }
    set->AddBox(box);
}

// The fields are checked before AddPortal is called, so a rejected portal leaves no half-filled
// section behind.
void RMRoomType::ReadPortal(Gimbrel::TXmlReader* reader)
{
    D3DXVECTOR3 position, direction, up;
    const bool hasPosition = reader->ReadVector3(position, "Pos", true);
    const bool hasDirection = reader->ReadVector3(direction, "Dir", true);
    const char* typeName = reader->GetAttribute("Type");
    if (!typeName || !typeName[0])
    {
        LogWarning("Portal missing type, using default\n");
        typeName = "default";
    }
    RMPortalType type = g_pRMPortalTypeManager ? g_pRMPortalTypeManager->FindOrAddType(typeName) : nullptr;

    if (!hasPosition || !hasDirection)
    {
        reader->ReportError("Missing portal fields");
        return;
    }
    if (D3DXVec3LengthSq(&direction) < 0.1f)
    {
        reader->ReportError("Invalid portal dir field");
        return;
    }
    D3DXVec3Normalize(&direction, &direction);

    if (reader->GetAttribute("Up"))
    {
        if (!reader->ReadVector3(up, "Up", true))
            return;
        if (D3DXVec3LengthSq(&up) < 0.1f)
        {
            reader->ReportError("Invalid portal up field");
            return;
        }
        D3DXVec3Normalize(&up, &up);
        // Both vectors have unit length, so the dot product is the cosine between them; 0.01
        // tolerates about half a degree off square.
        if (std::fabs(D3DXVec3Dot(&up, &direction)) > 0.01f)
        {
            reader->ReportError("Portal up and dir fields aren't perpendicular");
            return;
        }
    }
    else
    {
        // Within about 8 degrees of vertical, world up is too close to the direction to derive an
        // up vector from.
        if (std::fabs(D3DXVec3Dot(&kWorldUp, &direction)) > 0.99f)
        {
            reader->ReportWarning("Portal dir vertical, and no local up specified");
            return;
        }
        Vec3TripleCross(&up, kWorldUp, direction);
        D3DXVec3Normalize(&up, &up);
    }

    if (m_PortalCount >= kRMMaxRoomPortals)
    {
        reader->ReportWarning("Room type %s has more than %i portals, portal dropped", m_Name, kRMMaxRoomPortals);
        return;
    }
    RMPortalSection* portal = AddPortal();
    if (!portal)
        return;
    portal->Set(position, direction, up, 10.0f, 10.0f);
    portal->SetType(type);

    // This is a warning alone and the portal stays. Only boxes read so far are tested, so a Portal
    // element ahead of its Obstruction can get the warning too.
    if (!m_Obstruction.ContainsPoint(position))
        LogWarning("Portal (%.2f,%.2f,%.2f) outside room %s bounds\n", position.x, position.y, position.z, m_Name);
}

void RMRoomType::ReadMeld(Gimbrel::TXmlReader* reader)
{
    const bool hasAxis = reader->ReadVector3(m_MeldAxis, "Axis", true);
    float distance = 0.0f;
    if (reader->ReadFloat(distance, "Dist", false))
    {
        // A single Dist of 5 becomes the pair 0 and 5, and Dist1 and Dist2 are then not read.
        m_MeldDistance1 = 0.0f;
        m_MeldDistance2 = distance;
        m_bMeld = hasAxis;
        return;
    }
    const bool hasFirst = reader->ReadFloat(m_MeldDistance1, "Dist1", true);
    const bool hasSecond = reader->ReadFloat(m_MeldDistance2, "Dist2", true);
    m_bMeld = hasAxis && hasFirst && hasSecond;
}

void RMRoomType::CreateContents(RMRoom* room, const RMContents* variant)
{
    if (room)
        m_Contents.Instantiate(room->GetLevel(), room, variant);
}

int RMRoomType::PickRandomPortal() const
{
    if (!g_pRMManager)
        return 0;
    // Both ends are included, so the type needs at least one portal for the range to be valid.
    return g_pRMManager->m_Random.GetInt(0, m_PortalCount - 1);
}

bool RMRoomType::HasPortalType(RMPortalType type) const
{
    for (int i = 0; i < m_PortalCount; ++i)
    {
        if (m_pPortals[i].GetType() == type)
            return true;
    }
    return false;
}

RMPortalSection* RMRoomType::AddPortal() { return RMAppendPortalSection(m_pAllocator, &m_pPortals, &m_PortalCount); }

void RMRoomType::GetMeldEnds(RMMeldEnd* endA, RMMeldEnd* endB, int portalA, int portalB) const
{
    const int last = m_PortalCount - 1;
    if (portalA == -1)
        portalA = 0;
    // With three portals, -1 and -1 give portals 0 and 2, while 2 and -1 give 2 and 0, so a
    // default B differs from A once there are two portals.
    if (portalB == -1)
        portalB = portalA == last ? 0 : last;
    // A type without portals lands here too: last is -1 and the defaulted portalA of 0 exceeds it.
    if (portalA < 0 || portalA > last || portalB < 0 || portalB > last)
    {
        *endA = RMMeldEnd{g_ZeroVector, g_ZeroVector};
        *endB = *endA;
        return;
    }
    const RMPortalSection& a = m_pPortals[portalA];
    const RMPortalSection& b = m_pPortals[portalB];
    endA->position = a.GetPosition();
    // A's direction is reversed so that both ends point along the way from A to B; for a straight
    // room whose portals face -x and +x, both become +x.
    endA->direction = -a.GetDirection();
    endB->position = b.GetPosition();
    endB->direction = b.GetDirection();

    const D3DXVECTOR3 apart = endB->position - endA->position;
    // The tangent length is the largest axis distance, not the straight-line one: ends (10, 4, 0)
    // apart give 10, or 17.1 when the directions differ by more than about 26 degrees.
    float tangent = std::max(std::fabs(apart.x), std::max(std::fabs(apart.y), std::fabs(apart.z)));
    tangent *= D3DXVec3Dot(&endA->direction, &endB->direction) > 0.9f ? 1.0f : 1.71f;
    // Scaled last, since the dot product above needs unit directions. From here direction holds a
    // tangent.
    endA->direction *= tangent;
    endB->direction *= tangent;
}
