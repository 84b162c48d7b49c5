/*
 * Keeps a room's joins to its neighbours and works out from them where the room stands. Joins are
 * stored per portal as the other room's space id and portal index, and ids are looked up in the
 * level on each use, so no room pointers are held. The link array must be sized from the room
 * type, by Initialise or ReadXml, before portals can be joined. One join may be the attachment,
 * from which UpdatePlacement derives the transform; ConnectNeighbours adds joins where portals
 * happen to meet. Code that frees or fills a link must keep m_ConnectedCount in step and mark the
 * placement stale if the attachment changes.
 */
#include "Layout/RMRoom.h"

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMAlloc.h"
#include "Layout/RMContents.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMOOBoxSet.h"
#include "Layout/RMRoomType.h"
#include "Gimbrel/XmlWriter.h"


#include <algorithm>
#include <new>

RM_REGISTER_CREATABLE(RMRoom, RMSpace)

namespace
{

// Returned by reference from GetPortal for a bad index, so it has to outlive the call.
const RMPortalSection kNoPortal;

bool IsZero(const D3DXVECTOR3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Ids may name no space or a space of another kind; both come back as null.
RMRoom* AsRoom(RMSpace* space)
{
    return space && space->IsKindOf<RMRoom>() ? static_cast<RMRoom*>(space) : nullptr;
}

// The angles are in radians and in the order yaw, pitch, roll, so x turns about the Y axis, y
// about X and z about Z. The offset goes into the fourth row, which with D3DX row vectors means
// rotate first, then move. Either pointer may be null for no change.
void MatrixFromOffsets(D3DXMATRIX* out, const D3DXVECTOR3* offsetPos, const D3DXVECTOR3* offsetAngles)
{
    if (offsetAngles)
        D3DXMatrixRotationYawPitchRoll(out, offsetAngles->x, offsetAngles->y, offsetAngles->z);
    else
        D3DXMatrixIdentity(out);
    if (offsetPos)
    {
        out->_41 = offsetPos->x;
        out->_42 = offsetPos->y;
        out->_43 = offsetPos->z;
    }
}

} // namespace

RMRoom::RMRoom(Gimbrel::TAllocator* allocator)
    : RMSpace(allocator), m_OffsetPos(0.0f, 0.0f, 0.0f), m_OffsetAngles(0.0f, 0.0f, 0.0f), m_pPortalLinks(nullptr),
      m_PortalCount(0), m_LinkCount(0), m_Links{}, m_ConnectedCount(0), m_pContentsVariant(nullptr),
      m_AttachedLink(0), m_AttachedRoomId(0), m_bIsMeld(false), m_bAbsOrientation(false), m_MapValue(0),
      m_pLinkAllocator(nullptr)
{
}

// Frees this room's own links only; links that neighbours hold to it are not touched.
RMRoom::~RMRoom() { ReleaseLinks(); }

// Null both without a type and with a type of another kind, so callers test the result before
// using portals or the obstruction.
RMRoomType* RMRoom::GetRoomType() const
{
    return m_pSpaceType && m_pSpaceType->IsKindOf<RMRoomType>() ? static_cast<RMRoomType*>(m_pSpaceType) : nullptr;
}

Gimbrel::TAllocator* RMRoom::GetLevelAllocator() const
{
    return m_pLevel ? m_pLevel->GetAllocator() : GetAllocator();
}

// ---------------------------------------------------------------------------
// Space operations

bool RMRoom::Initialise()
{
    RMRoomType* type = GetRoomType();
    if (!type)
        return false;
    // Overwrites any earlier setting, so a caller that wants another value calls SetIsMeld after
    // initialising.
    m_bIsMeld = type->IsMeld();
    ABoundingBox bounds;
    type->GetObstruction().GetWorldBounds(&bounds, m_Transform);
    SetBounds(bounds);
    if (type->GetPortalCount() > 0)
        ResizePortalLinks(GetLevelAllocator(), type->GetPortalCount());
    // The variant has to be set before this call, and the object it points to must still exist
    // here.
    type->CreateContents(this, m_pContentsVariant);
    return true;
}

void RMRoom::ReleaseLinks()
{
    // Freed through the allocator remembered at allocation, since GetLevelAllocator gives a
    // different answer once m_pLevel changes.
    if (m_pPortalLinks && m_pLinkAllocator)
        m_pLinkAllocator->Free(m_pPortalLinks);
    m_pPortalLinks = nullptr;
    m_pLinkAllocator = nullptr;
    m_PortalCount = 0;
    m_ConnectedCount = 0;
}

bool RMRoom::Intersects(const RMOOBoxSet* boxes, const RMTransform* transform)
{
    const RMRoomType* type = GetRoomType();
    if (!type || !boxes || !transform)
        return false;
    // Tests the obstruction at the transform as it stands; a stale placement is not refreshed
    // here.
    return OOBoxSetsIntersect(type->GetObstruction(), m_Transform, *boxes, *transform);
}

bool RMRoom::WriteToStream(Gimbrel::TBitStream* stream)
{
    if (!stream)
        return false;
    // Only the type number is sent, in 16 bits, with 0 for a room without a type. Offsets and
    // portal links do not travel.
    stream->WriteUInt16(m_pSpaceType ? static_cast<std::uint32_t>(m_pSpaceType->GetNumber()) : 0u);
    return !stream->HasOverflowed();
}

bool RMRoom::ReadFromStream(Gimbrel::TBitStream* stream)
{
    if (!stream)
        return false;
    std::int32_t number = 0;
    stream->ReadUInt16ToInt(number);
    RMSpaceType* type = g_pRMManager ? g_pRMManager->GetSpaceTypeByNumber(number) : nullptr;
    // The class must match exactly, which is stricter than GetRoomType: a type derived from
    // RMRoomType is refused here.
    if (type && type->GetClassInfo() != RMRoomType::StaticClassInfo())
        type = nullptr;
    SetSpaceType(type);
    if (RMRoomType* roomType = GetRoomType())
    {
        ABoundingBox bounds;
        roomType->GetObstruction().GetWorldBounds(&bounds, m_Transform);
        SetBounds(bounds);
    }
    // An unknown number leaves the room without a type but is no failure; only a stream overflow
    // is.
    return !stream->HasOverflowed();
}

bool RMRoom::ReadXml(Gimbrel::TXmlReader* reader)
{
    // The attributes come first because they give the type, whose portal count sizes the link
    // array that the Portal children then fill.
    if (!ReadXmlAttributes(reader))
        return false;
    const RMRoomType* type = GetRoomType();
    ResizePortalLinks(GetLevelAllocator(), type ? type->GetPortalCount() : 0);
    // The file's attach portal is an index into the links just sized.
    if (m_AttachedLink < 0 || m_AttachedLink > m_PortalCount)
    {
        LogWarning("Room %u has attached link %d beyond its %d portals, not attaching\n", m_SpaceId, m_AttachedLink,
                   m_PortalCount);
        // With 0 no portal is used, and the room is placed from m_AttachedRoomId if that names a
        // room.
        m_AttachedLink = 0;
    }
    m_LinkCount = 0;
    if (!ReadXmlChildren(reader))
        return false;
    // ReadXmlChild fills links without counting them, so the count is taken once at the end. The
    // ids are still unchecked; ValidateLinks does that.
    m_ConnectedCount = CountConnected();
    return true;
}

bool RMRoom::WriteXml(Gimbrel::TXmlElement element)
{
    RMSpace::WriteXml(element);
    if (!IsZero(m_OffsetPos))
        element.SetVector3("OffsetPos", m_OffsetPos);
    if (!IsZero(m_OffsetAngles))
        element.SetVector3("OffsetAngles", m_OffsetAngles);
    // IsMeld and AttachedLink are written whatever their value, as ReadXmlAttributes does not
    // reset them first, unlike the offsets and AbsOrientation.
    element.SetBool("IsMeld", m_bIsMeld);
    if (m_bAbsOrientation)
        element.SetBool("AbsOrientation", true);
    element.SetInt("AttachedLink", m_AttachedLink);
    element.SetInt("AttachedRoomId", static_cast<int>(m_AttachedRoomId));
    for (int i = 0; i < m_LinkCount; ++i)
    {
        if (Gimbrel::TXmlElement link = element.AddChild("Link"); !link.IsNull())
            link.SetInt("Room", static_cast<int>(m_Links[i]));
    }
    for (int i = 0; i < m_PortalCount; ++i)
    {
        const RMPortalLink& link = m_pPortalLinks[i];
        // Free portals are left out, which is why the index is written: with portals 0 and 3
        // joined out of four, two elements appear, with Index 0 and 3.
        if (link.IsFree())
            continue;
        if (Gimbrel::TXmlElement portal = element.AddChild("Portal"); !portal.IsNull())
        {
            portal.SetInt("Index", i);
            portal.SetInt("Room", static_cast<int>(link.room));
            portal.SetInt("Portal", link.portal);
        }
    }
    return true;
}

bool RMRoom::ReadXmlAttributes(Gimbrel::TXmlReader* reader)
{
    m_OffsetPos = g_ZeroVector;
    ReadPlacement(reader, m_OffsetPos, "OffsetPos", false);
    m_OffsetAngles = g_ZeroVector;
    ReadPlacement(reader, m_OffsetAngles, "OffsetAngles", false);
    reader->ReadBool(m_bIsMeld, "IsMeld", true);
    m_bAbsOrientation = false;
    reader->ReadBool(m_bAbsOrientation, "AbsOrientation", false);
    reader->ReadInt(m_AttachedLink, "AttachedLink", true);
    std::int32_t attachedRoom = 0;
    reader->ReadInt(attachedRoom, "AttachedRoomId", false);
    m_AttachedRoomId = static_cast<std::uint32_t>(attachedRoom);
    MarkStale();
    if (!RMSpace::ReadXmlAttributes(reader))
        return false;
    // A type of another kind gives the room no portals or shape either.
    if (!GetRoomType())
    {
        LogWarning("Room with missing type\n");
        return false;
    }
    return true;
}

bool RMRoom::ReadXmlChild(Gimbrel::TXmlReader* reader)
{
    if (reader->IsElementNamed("Link"))
    {
        std::int32_t room = 0;
        // Links beyond kRMMaxRoomLinks are dropped.
        if (reader->ReadInt(room, "Room", true) && m_LinkCount < kRMMaxRoomLinks)
            m_Links[m_LinkCount++] = static_cast<std::uint32_t>(room);
    }
    else if (reader->IsElementNamed("Portal"))
    {
        std::int32_t index = -1;
        // The index is checked against the array sized in ReadXml, so a portal the type does not
        // have is ignored.
        if (reader->ReadInt(index, "Index", true) && index >= 0 && index < m_PortalCount)
        {
            RMPortalLink& link = m_pPortalLinks[index];
            std::int32_t room = static_cast<std::int32_t>(link.room);
            if (reader->ReadInt(room, "Room", true))
                link.room = static_cast<std::uint32_t>(room);
            reader->ReadInt(link.portal, "Portal", true);
        }
    }
    return RMSpace::ReadXmlChild(reader);
}

// A room attached through a portal is placed from the room that portal joins, otherwise from
// m_AttachedRoomId. Null means there is no such room, and the offsets alone then place it.
RMSpace* RMRoom::GetPlacementSource() const
{
    if (!m_pLevel || !GetRoomType())
        return nullptr;
    // m_AttachedLink is the portal index plus one, so that 0 can mean no portal: a value of 1
    // stands for portal 0.
    const bool linked = m_AttachedLink > 0 && m_AttachedLink <= m_PortalCount;
    return AsRoom(m_pLevel->FindSpace(linked ? m_pPortalLinks[m_AttachedLink - 1].room : m_AttachedRoomId));
}

void RMRoom::UpdatePlacement()
{
    const RMRoomType* type = GetRoomType();
    if (!type)
        return;
    int otherPortal = -1;
    if (m_AttachedLink > 0 && m_AttachedLink <= m_PortalCount)
    {
        const RMPortalLink& link = m_pPortalLinks[m_AttachedLink - 1];
        // Copied from the link so that the id keeps naming the same room if the portal is
        // disconnected later.
        m_AttachedRoomId = link.room;
        otherPortal = link.portal;
    }
    RMRoom* other = AsRoom(GetPlacementSource());
    RMTransform transform;
    // Without an attached portal both portal indices are -1 here, which ComputeRoomTransform takes
    // as a placement without portals.
    ComputeRoomTransform(&transform, type, m_bIsMeld, m_bAbsOrientation, other, otherPortal, m_AttachedLink - 1,
                         &m_OffsetPos, &m_OffsetAngles);
    ABoundingBox bounds;
    type->GetObstruction().GetWorldBounds(&bounds, transform);
    SetTransform(transform);
    SetBounds(bounds);
}

void RMRoom::DisconnectNeighbours()
{
    DisconnectPortals(false);
}

// Rebuilds the joins that come from portals meeting in space. The attachment and the portals to
// children are kept, since they decide where rooms stand and must not depend on what lies nearby.
void RMRoom::ConnectNeighbours()
{
    DisconnectPortals(false);
    RMRoomJoin joins[kRMMaxRoomJoins];
    const int count = FindJoins(joins, kRMMaxRoomJoins);
    for (int i = 0; i < count; ++i)
    {
        RMRoom* other = joins[i].room;
        const int k = joins[i].portal;
        const int j = joins[i].ownPortal;
        RMPortalLink& theirs = other->m_pPortalLinks[k];
        RMPortalLink& mine = m_pPortalLinks[j];
        // FindJoins does not look at single links, so it can report the portals kept above, or one
        // neighbour portal for two of ours. The first pair keeps the portal.
        if (!mine.IsFree() || !theirs.IsFree())
        {
            LogWarning("Multiple rooms join the same portal, ignoring connection\n");
            continue;
        }
        // Both ends and both counts change together; IsPortalToChild and DisconnectPortal rely on
        // the two ends naming each other.
        theirs.room = m_SpaceId;
        theirs.portal = j;
        ++other->m_ConnectedCount;
        mine.room = other->GetSpaceId();
        mine.portal = k;
        ++m_ConnectedCount;
    }
}

void RMRoom::ValidateLinks()
{
    for (int i = 0; i < m_LinkCount;)
    {
        const std::uint32_t id = m_Links[i];
        if (m_pLevel && AsRoom(m_pLevel->FindSpace(id)))
        {
            ++i;
            continue;
        }
        LogInfo("Room has invalid linked neighbour id %i\n", static_cast<int>(id));
        // The last id moves into the gap and i stays, so that the moved id is tested too: with 9
        // missing, 5 9 7 becomes 5 7 and 7 is looked at next.
        m_Links[i] = m_Links[--m_LinkCount];
    }
    for (int i = 0; i < m_PortalCount; ++i)
    {
        RMPortalLink& link = m_pPortalLinks[i];
        if (link.IsFree())
            continue;
        const RMRoom* other = m_pLevel ? AsRoom(m_pLevel->FindSpace(link.room)) : nullptr;
        // A portal index beyond the joined room's portals is as bad as a
        // missing room.
        if (other && link.portal >= 0 && link.portal < other->m_PortalCount)
            continue;
        LogInfo("Room has invalid joined neighbour id %i\n", static_cast<int>(link.room));
        link.SetFree();
        --m_ConnectedCount;
    }
    // Has to come last: it uses the attached link's room and portal index without testing them,
    // which is sound only once the loop above has freed the bad links.
    ValidateAttachedLink();
}

void RMRoom::ValidateAttachedLink()
{
    // No attached portal is no error; the room may still be placed from m_AttachedRoomId.
    const int own = GetAttachedPortal();
    if (own < 0 || own >= m_PortalCount)
        return;
    RMPortalLink& link = m_pPortalLinks[own];
    // The joins kept from the file are the attached portals and the portals
    // to children, so the two ends of an attachment must name each other: a
    // free end on the parent is joined back here, one that names another
    // room leaves this room placed on its own.
    if (!link.IsFree())
    {
        RMRoom* parent = AsRoom(m_pLevel->FindSpace(link.room));
        RMPortalLink& back = parent->m_pPortalLinks[link.portal];
        if (back.IsFree())
        {
            back.room = m_SpaceId;
            back.portal = own;
            ++parent->m_ConnectedCount;
        }
        // Also holds right after the free end was filled in above, so a repaired attachment is
        // kept.
        if (back.room == m_SpaceId && back.portal == own)
            return;
        LogWarning("Room %u is attached through portal %d to room %u, whose portal %d joins another room; placing it "
                   "on its own\n",
                   m_SpaceId, own, link.room, link.portal);
        link.SetFree();
        --m_ConnectedCount;
    }
    else
        LogWarning("Room %u is attached through portal %d, which joins no room; placing it on its own\n", m_SpaceId,
                   own);
    // Left attached, the room would be placed from whatever room joins that
    // portal after this read: on the next read it would stand elsewhere.
    m_AttachedLink = 0;
    // Both fields must be cleared, as GetPlacementSource falls back on the id when there is no
    // attached link. The offsets then become the room's position in the level.
    m_AttachedRoomId = 0;
    MarkStale();
}

// ---------------------------------------------------------------------------
// Setters and portal queries

void RMRoom::SetOffsetPos(const D3DXVECTOR3& offset)
{
    // The setters only mark the placement stale; the transform keeps its old value until it is
    // next updated.
    m_OffsetPos = offset;
    MarkStale();
}

void RMRoom::SetOffsetAngles(const D3DXVECTOR3& angles)
{
    m_OffsetAngles = angles;
    MarkStale();
}

void RMRoom::SetIsMeld(bool meld)
{
    m_bIsMeld = meld;
    MarkStale();
}

void RMRoom::SetAbsOrientation(bool absolute)
{
    m_bAbsOrientation = absolute;
    MarkStale();
}

int RMRoom::GetAttachedParentPortal() const
{
    // Gives -1 when the room is not attached through a portal.
    if (m_AttachedLink < 1 || m_AttachedLink > m_PortalCount)
        return -1;
    return m_pPortalLinks[m_AttachedLink - 1].portal;
}

const RMPortalSection& RMRoom::GetPortal(int index) const
{
    const RMRoomType* type = GetRoomType();
    // The bound is the type's portal count, not the size of the link array, so this also works
    // before the links are sized.
    if (!type || index < 0 || index >= type->GetPortalCount())
        return kNoPortal;
    return type->GetPortal(index);
}

RMPortalType RMRoom::GetPortalType(int index) const { return GetPortal(index).GetType(); }

void RMRoom::GetPortalPosition(D3DXVECTOR3* out, int index) const
{
    m_Transform.TransformPoint(out, GetPortal(index).GetPosition());
}

void RMRoom::GetPortalDirection(D3DXVECTOR3* out, int index) const
{
    const RMPortalSection& portal = GetPortal(index);
    m_Transform.TransformNormal(out, portal.GetDirection(), portal.GetPosition());
}

void RMRoom::GetPortalUp(D3DXVECTOR3* out, int index) const
{
    const RMPortalSection& portal = GetPortal(index);
    m_Transform.TransformNormal(out, portal.GetUp(), portal.GetPosition());
}

RMRoom* RMRoom::GetLinkedRoom(int index) const
{
    // A room returned here need not join back, and its portal index may be out of range; callers
    // that write to the other end check both.
    if (index < 0 || index >= m_PortalCount || m_pPortalLinks[index].IsFree() || !m_pLevel)
        return nullptr;
    return AsRoom(m_pLevel->FindSpace(m_pPortalLinks[index].room));
}

RMPortalType RMRoom::GetLinkedPortalType(int index) const
{
    const RMRoom* other = GetLinkedRoom(index);
    if (!other)
        return nullptr;
    // The index was checked by GetLinkedRoom, and a bad index on the other side ends in
    // GetPortal's empty portal.
    return other->GetPortalType(m_pPortalLinks[index].portal);
}

RMSpace* RMRoom::GetLink(int index) const
{
    // The link list is separate from the portal joins: a room can be listed here without sharing a
    // portal.
    if (index < 0 || index >= m_LinkCount || !m_pLevel)
        return nullptr;
    return m_pLevel->FindSpace(m_Links[index]);
}

bool RMRoom::IsLinkedTo(const RMSpace* room) const
{
    if (!room)
        return false;
    for (int i = 0; i < m_LinkCount; ++i)
    {
        if (m_Links[i] == room->GetSpaceId())
            return true;
    }
    return false;
}

// Changes this room's list only; a mutual link takes a call on each room. Adding an id twice has
// no effect, and a full list ignores the new one.
void RMRoom::SetLinked(const RMSpace* room, bool on)
{
    if (!room)
        return;
    const std::uint32_t id = room->GetSpaceId();
    for (int i = 0; i < m_LinkCount; ++i)
    {
        if (m_Links[i] != id)
            continue;
        // The last id fills the gap, so the order is not kept: removing 3 from 3 8 5 leaves 5 8.
        if (!on)
            m_Links[i] = m_Links[--m_LinkCount];
        return;
    }
    if (on && m_LinkCount < kRMMaxRoomLinks)
        m_Links[m_LinkCount++] = id;
}

bool RMRoom::IsPortalToChild(int index) const
{
    const RMRoom* other = GetLinkedRoom(index);
    const int attached = other ? other->GetAttachedPortal() : -1;
    // A room that is attached through some other portal, or not at all, is a neighbour and not a
    // child. The range test protects the lookup below.
    if (attached < 0 || attached >= other->m_PortalCount || attached != m_pPortalLinks[index].portal)
        return false;
    // The child's attachment must name this portal: a one-sided link read
    // from a file to another room's attached portal is no child's.
    const RMPortalLink& back = other->m_pPortalLinks[attached];
    return back.room == m_SpaceId && back.portal == index;
}

// True for a free portal as well, since it is neither the attachment nor a child's.
bool RMRoom::IsJoinPortal(int index) const
{
    if (index == GetAttachedPortal())
        return false;
    return !IsPortalToChild(index);
}

// Frees both ends of a join and, if either room was attached through it, ends that attachment.
void RMRoom::DisconnectPortal(int index)
{
    if (index < 0 || index >= m_PortalCount)
        return;
    RMPortalLink& link = m_pPortalLinks[index];
    if (RMRoom* other = GetLinkedRoom(index))
    {
        const int theirs = link.portal;
        // Only a link that points back here is ours to drop: a one-sided
        // link (read from a file) leaves the other room's own join alone.
        if (theirs >= 0 && theirs < other->m_PortalCount &&
            other->m_pPortalLinks[theirs].room == m_SpaceId &&
            other->m_pPortalLinks[theirs].portal == index)
        {
            RMPortalLink& back = other->m_pPortalLinks[theirs];
            if (!back.IsFree())
                --other->m_ConnectedCount;
            if (other->m_AttachedLink == theirs + 1)
            {
                // The other room was attached here. It keeps its m_AttachedRoomId, so its next
                // placement goes by that room and its offsets, no longer by the portal.
                other->m_AttachedLink = 0;
                other->MarkStale();
            }
            back.SetFree();
        }
    }
    // Counted before SetFree below; a portal that was already free must not lower the count.
    if (!link.IsFree())
        --m_ConnectedCount;
    if (m_AttachedLink == index + 1)
    {
        m_AttachedLink = 0;
        MarkStale();
    }
    link.SetFree();
}

// With all false, the attachment and the children's portals stay, and only the joins found by
// position go.
void RMRoom::DisconnectPortals(bool all)
{
    for (int i = 0; i < m_PortalCount; ++i)
    {
        if (!all && (i == GetAttachedPortal() || IsPortalToChild(i)))
            continue;
        DisconnectPortal(i);
    }
}

int RMRoom::FindPortalToRoom(const RMSpace* room) const
{
    // Needed for more than safety of the argument: GetLinkedRoom gives null for a free portal,
    // which would match a null room.
    if (!room)
        return -1;
    for (int i = 0; i < m_PortalCount; ++i)
    {
        if (GetLinkedRoom(i) == room)
            return i;
    }
    return -1;
}

int RMRoom::FindPortalFacing(const D3DXVECTOR3& direction) const
{
    const RMRoomType* type = GetRoomType();
    if (!type)
        return -1;
    int best = -1;
    // Starting at zero rules out portals that face sideways or away. Equal values keep the lower
    // index: products of -1, 0.7 and 0.7 pick portal 1.
    float bestDot = 0.0f;
    const int attached = GetAttachedPortal();
    for (int i = 0; i < type->GetPortalCount(); ++i)
    {
        // The way to the parent is never offered. Whether a portal is free is not looked at.
        if (i == attached)
            continue;
        D3DXVECTOR3 world;
        GetPortalDirection(&world, i);
        const float dot = D3DXVec3Dot(&world, &direction);
        if (dot > bestDot)
        {
            bestDot = dot;
            best = i;
        }
    }
    return best;
}

int RMRoom::PickFreePortal() const
{
    // Scan the links first: the connected count can disagree with them, and
    // drawing would never end on a room without a free portal.
    bool anyFree = false;
    int firstFree = -1;
    for (int i = 0; i < m_PortalCount && !anyFree; ++i)
    {
        if (m_pPortalLinks[i].IsFree())
        {
            anyFree = true;
            firstFree = i;
        }
    }
    if (!anyFree)
        return -1;
    if (!g_pRMManager)
        return firstFree;
    // Draws over all portals and repeats until a free one comes up, so the number of random draws
    // varies with the joins. With only portal 3 of four free, it goes on until 3 is drawn.
    for (;;)
    {
        const int index = g_pRMManager->m_Random.GetInt(0, m_PortalCount - 1);
        if (index >= 0 && index < m_PortalCount && m_pPortalLinks[index].IsFree())
            return index;
    }
}

// Also returns 0 when no portal is free, so the caller must know beforehand that there is one.
int RMRoom::GetLastFreePortal() const
{
    for (int i = m_PortalCount - 1; i >= 0; --i)
    {
        if (m_pPortalLinks[i].IsFree())
            return i;
    }
    return 0;
}

void RMRoom::GetObstructionOrientedBounds(AOrientedBox* out) const
{
    // Without a room type the output is left as it was.
    if (const RMRoomType* type = GetRoomType())
        type->GetObstruction().GetOrientedBound(out, m_Transform);
}

bool RMRoom::ResizePortalLinks(Gimbrel::TAllocator* allocator, std::int32_t count)
{
    // An equal count keeps the array and its joins as they are.
    if (count == m_PortalCount)
        return true;
    RMPortalLink* links = nullptr;
    if (count > 0)
    {
        if (!allocator)
            return false;
        void* block = allocator->Allocate(static_cast<std::uint32_t>(sizeof(RMPortalLink) * count), nullptr, -1);
        // The old array is still in place here, so a failed allocation leaves the room unchanged.
        if (!block)
            return false;
        links = static_cast<RMPortalLink*>(block);
        const int kept = std::min(count, m_PortalCount);
        // The block is raw memory, so each link is constructed in place: first the old ones that
        // still fit, then free ones. Growing from 2 to 4 keeps links 0 and 1. It must run before
        // the old array is freed.
        for (int i = 0; i < count; ++i)
            ::new (&links[i]) RMPortalLink(i < kept ? m_pPortalLinks[i] : RMPortalLink());
    }
    if (m_pPortalLinks && m_pLinkAllocator)
        m_pLinkAllocator->Free(m_pPortalLinks);
    m_pPortalLinks = links;
    m_pLinkAllocator = links ? allocator : nullptr;
    // The connected count is not adjusted; after shrinking, the caller has to count again as
    // ReadXml does.
    m_PortalCount = count > 0 ? count : 0;
    return true;
}

int RMRoom::CountConnected() const
{
    int count = 0;
    for (int i = 0; i < m_PortalCount; ++i)
    {
        if (!m_pPortalLinks[i].IsFree())
            ++count;
    }
    return count;
}

// Lists pairs of portals that meet, without changing any room. Each own portal appears at most
// once, while a neighbour's portal may appear more often.
int RMRoom::FindJoins(RMRoomJoin* joins, int capacity) const
{
    const RMRoomType* type = GetRoomType();
    if (!type || !m_pLevel)
        return 0;
    // One unit wider on each side, so that rooms which only touch are found: a box ending at x =
    // 10 is searched up to 11.
    ABoundingBox query(m_Bounds.Min - D3DXVECTOR3(1.0f, 1.0f, 1.0f), m_Bounds.Max + D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    RMSpace* candidates[kRMMaxJoinCandidates];
    const int candidateCount =
        m_pLevel->QuerySpacesInBox(candidates, kRMMaxJoinCandidates, query, RMRoom::StaticClassInfo(), this);

    // Types read from definitions have at most this many portals; portals
    // of rooms beyond it take part in no join.
    const int ownCount = std::min({m_PortalCount, type->GetPortalCount(), kRMMaxRoomPortals});
    D3DXVECTOR3 ownPositions[kRMMaxRoomPortals];
    bool paired[kRMMaxRoomPortals];
    for (int j = 0; j < ownCount; ++j)
    {
        m_Transform.TransformPoint(&ownPositions[j], type->GetPortal(j).GetPosition());
        paired[j] = false;
    }

    int count = 0;
    for (int c = 0; c < candidateCount; ++c)
    {
        const RMRoom* other = static_cast<const RMRoom*>(candidates[c]);
        const RMRoomType* otherType = other->GetRoomType();
        // A neighbour with no portal left cannot take a join. The static_cast above rests on the
        // class passed to the query.
        if (!otherType || other->m_ConnectedCount >= other->m_PortalCount)
            continue;
        const int otherCount = std::min(other->m_PortalCount, otherType->GetPortalCount());
        for (int k = 0; k < otherCount; ++k)
        {
            const RMPortalSection& theirs = otherType->GetPortal(k);
            D3DXVECTOR3 position;
            other->m_Transform.TransformPoint(&position, theirs.GetPosition());
            if (!PointInBox(position, query))
                continue;
            for (int j = 0; j < ownCount; ++j)
            {
                if (paired[j])
                    continue;
                const D3DXVECTOR3 apart = position - ownPositions[j];
                // The cheap distance test comes first. It compares squares, so portals up to one
                // unit apart go on to the exact test: 0.6 by 0.8 gives 1.0 and passes, 1 by 0.5
                // gives 1.25 and does not.
                if (D3DXVec3LengthSq(&apart) > 1.0f ||
                    !PortalsCoincide(type->GetPortal(j), m_Transform, theirs, other->m_Transform) ||
                    count >= capacity)
                    continue;
                // The const is dropped because ConnectNeighbours writes to the neighbour's links.
                joins[count].room = const_cast<RMRoom*>(other);
                joins[count].portal = static_cast<std::int16_t>(k);
                joins[count].ownPortal = static_cast<std::int16_t>(j);
                ++count;
                paired[j] = true;
            }
        }
    }
    return count;
}

// ---------------------------------------------------------------------------
// Free functions

void ConnectRoomPortals(RMRoom* roomA, int portalA, RMRoom* roomB, int portalB, bool attach)
{
    if (!roomA || !roomB)
        return;
    // A portal of -1 on either side means the rooms are not joined by portals; attach can then
    // still tie room B to room A.
    if (portalA != -1 && portalB != -1)
    {
        // An index out of range does nothing at all, not even the attachment.
        if (portalA < 0 || portalA >= roomA->GetPortalCount() || portalB < 0 || portalB >= roomB->GetPortalCount())
            return;
        // Both portals are expected to be free: the links are overwritten and the counts raised
        // without a test.
        RMPortalLink& a = roomA->GetPortalLink(portalA);
        a.room = roomB->GetSpaceId();
        a.portal = portalB;
        roomA->SetConnectedCount(roomA->GetConnectedCount() + 1);
        RMPortalLink& b = roomB->GetPortalLink(portalB);
        b.room = roomA->GetSpaceId();
        b.portal = portalA;
        roomB->SetConnectedCount(roomB->GetConnectedCount() + 1);
        if (attach)
        {
            // Room B is the child. Its own portal is stored plus one, so portal 0 becomes 1, and 0
            // is left to mean no portal.
            roomB->SetAttachedLink(portalB + 1);
            roomB->SetAttachedRoomId(roomA->GetSpaceId());
            roomB->MarkStale();
        }
        return;
    }
    if (attach)
    {
        roomB->SetAttachedLink(0);
        roomB->SetAttachedRoomId(roomA->GetSpaceId());
        roomB->MarkStale();
    }
}

// Places a room from its offsets and, if given, another room. Joined portals take precedence, then
// the other room's start matrix; with no other room the offsets are the placement. The absolute
// flag matters only in the second case.
void ComputeRoomTransform(RMTransform* out, const RMRoomType* type, bool meld, bool absolute, RMRoom* other,
                          int otherPortal, int ownPortal, const D3DXVECTOR3* offsetPos,
                          const D3DXVECTOR3* offsetAngles)
{
    D3DXMATRIX matrix;
    MatrixFromOffsets(&matrix, offsetPos, offsetAngles);
    if (!other)
    {
        out->SetFromMatrix(matrix);
        return;
    }
    // The other room may itself wait for its own parent, so this can work up the whole chain
    // before its transform is read.
    other->UpdateIfStale();
    const RMRoomType* otherType = other->GetRoomType();
    // Indices beyond either type's portals are taken as no portal.
    const bool portalsValid = type && otherType && otherPortal >= 0 && otherPortal < otherType->GetPortalCount() &&
                              ownPortal >= 0 && ownPortal < type->GetPortalCount();
    if (portalsValid)
    {
        const RMPortalSection& parentPortal = otherType->GetPortal(otherPortal);
        const RMPortalSection& ownSection = type->GetPortal(ownPortal);
        // A meld needs two distinct ends.
        if (meld && type->GetPortalCount() >= 2)
        {
            RMMeldEnd endA, endB;
            // The room is entered at its own attached portal; the -1 leaves the far end unnamed.
            type->GetMeldEnds(&endA, &endB, ownPortal, -1);
            MeldPortalTransform(out, parentPortal, other->GetTransform(), ownSection, offsetPos, offsetAngles, endA,
                                endB);
        }
        else
            AlignPortalTransform(out, parentPortal, other->GetTransform(), ownSection, offsetPos, offsetAngles);
        return;
    }
    const D3DXMATRIX& start = other->GetTransform().GetStartMatrix();
    D3DXMATRIX carried;
    // Own offsets come first, then the other room's matrix, so the offset is measured along the
    // other room's axes.
    D3DXMatrixMultiply(&carried, &matrix, &start);
    if (absolute)
    {
        // Takes only the position from the other room and keeps the rotation of the offsets. With
        // the other room at x = 10 turned by a yaw of 90 degrees and an offset of 1 in x, both
        // cases stand at (10, 0, -1), but here the room itself is not turned.
        matrix._41 = carried._41;
        matrix._42 = carried._42;
        matrix._43 = carried._43;
        out->SetFromMatrix(matrix);
    }
    else
        out->SetFromMatrix(carried);
}
