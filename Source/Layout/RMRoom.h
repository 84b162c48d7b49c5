// Rooms: the pieces a level is built from. A room is made from a room type
// and placed by hanging one of its portals on a portal of another room
// (optionally moved and turned by an offset), or by an offset alone
// relative to another room or to the world. Each portal records the room
// and portal it is joined to; joins between portals that touch are
// re-detected after every level update.
#pragma once

#include "Layout/RMPortal.h"
#include "Layout/RMSpace.h"

#include <cstdint>

class RMContents;
class RMRoom;
class RMRoomType;
struct AOrientedBox;

struct RMPortalLink
{
    // SpaceId of the room joined here; 0 when free.
    std::uint32_t room = 0;
    // That room's portal; -1 when free.
    std::int32_t portal = -1;

    bool IsFree() const { return room == 0; }
    void SetFree()
    {
        room = 0;
        portal = -1;
    }
};

// A join found between two placed rooms.
struct RMRoomJoin
{
    RMRoom* room;
    std::int16_t portal;
    std::int16_t ownPortal;
};

constexpr int kRMMaxRoomLinks = 8;
constexpr int kRMMaxRoomJoins = 500;
constexpr int kRMMaxJoinCandidates = 1000;

class RMRoom : public RMSpace
{
public:
    GIMBREL_CLASS(RMRoom)

    explicit RMRoom(Gimbrel::TAllocator* allocator);
    ~RMRoom() override;

    // Needs an RMRoomType: takes its meld flag, sizes the portal links,
    // computes the bounds under the current placement and creates the
    // contents.
    bool Initialise() override;
    void ReleaseLinks() override;
    bool Intersects(const RMOOBoxSet* boxes, const RMTransform* transform) override;
    bool WriteToStream(Gimbrel::TBitStream* stream) override;
    bool ReadFromStream(Gimbrel::TBitStream* stream) override;
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    bool WriteXml(Gimbrel::TXmlElement element) override;
    bool ReadXmlAttributes(Gimbrel::TXmlReader* reader) override;
    bool ReadXmlChild(Gimbrel::TXmlReader* reader) override;
    void UpdatePlacement() override;
    void DisconnectNeighbours() override;
    void ConnectNeighbours() override;
    void ValidateLinks() override;
    RMSpace* GetPlacementSource() const override;

    void SetOffsetPos(const D3DXVECTOR3& offset);
    void SetOffsetAngles(const D3DXVECTOR3& angles);
    void SetIsMeld(bool meld);
    void SetAbsOrientation(bool absolute);
    void SetContentsVariant(const RMContents* contents) { m_pContentsVariant = contents; }
    // Plain stores of the attachment (ConnectRoomPortals sets both).
    void SetAttachedLink(std::int32_t link) { m_AttachedLink = link; }
    void SetAttachedRoomId(std::uint32_t id) { m_AttachedRoomId = id; }

    const D3DXVECTOR3& GetOffsetPos() const { return m_OffsetPos; }
    const D3DXVECTOR3& GetOffsetAngles() const { return m_OffsetAngles; }
    bool GetIsMeld() const { return m_bIsMeld; }
    bool GetAbsOrientation() const { return m_bAbsOrientation; }
    const RMContents* GetContentsVariant() const { return m_pContentsVariant; }
    // The room's type when it is a room type, else null.
    RMRoomType* GetRoomType() const;

    // The own portal the room hangs from; -1 when not attached.
    int GetAttachedPortal() const { return m_AttachedLink - 1; }
    std::int32_t GetAttachedLink() const { return m_AttachedLink; }
    std::uint32_t GetAttachedRoomId() const { return m_AttachedRoomId; }
    // The portal of the other room the room hangs on; -1 when not attached.
    int GetAttachedParentPortal() const;

    std::int32_t GetPortalCount() const { return m_PortalCount; }
    std::int32_t GetConnectedCount() const { return m_ConnectedCount; }
    void SetConnectedCount(std::int32_t count) { m_ConnectedCount = count; }
    RMPortalLink& GetPortalLink(int index) { return m_pPortalLinks[index]; }
    const RMPortalLink& GetPortalLink(int index) const { return m_pPortalLinks[index]; }
    const RMPortalSection& GetPortal(int index) const;
    RMPortalType GetPortalType(int index) const;
    void GetPortalPosition(D3DXVECTOR3* out, int index) const;
    void GetPortalDirection(D3DXVECTOR3* out, int index) const;
    void GetPortalUp(D3DXVECTOR3* out, int index) const;
    // The room joined at the portal; null when free or gone.
    RMRoom* GetLinkedRoom(int index) const;
    RMPortalType GetLinkedPortalType(int index) const;

    // The other rooms linked apart from portals (at most 8).
    std::int32_t GetLinkCount() const { return m_LinkCount; }
    RMSpace* GetLink(int index) const;
    std::uint32_t GetLinkId(int index) const { return m_Links[index]; }
    bool IsLinkedTo(const RMSpace* room) const;
    void SetLinked(const RMSpace* room, bool on);

    // The room joined there hangs on this room through that join.
    bool IsPortalToChild(int index) const;
    // Neither the attach portal nor a portal a joined room hangs from.
    bool IsJoinPortal(int index) const;
    // Frees the join on both rooms; AttachedRoomId stays on both.
    void DisconnectPortal(int index);
    // Every portal; without all, the attach portal and the portals other
    // rooms hang from are kept.
    void DisconnectPortals(bool all);
    int FindPortalToRoom(const RMSpace* room) const;
    // The portal (not the attach portal) whose world direction is most along
    // the direction, positive dot products only; -1 when none.
    int FindPortalFacing(const D3DXVECTOR3& direction) const;
    // A free portal drawn uniformly (GetInt(0, count - 1), redrawn while
    // joined); -1, without drawing, when none is free.
    int PickFreePortal() const;
    // The highest free portal; 0 when none is free.
    int GetLastFreePortal() const;
    void GetObstructionOrientedBounds(AOrientedBox* out) const;
    // Resizes the portal links to count, keeping the first ones; new links
    // are free. The connected count is not changed.
    bool ResizePortalLinks(Gimbrel::TAllocator* allocator, std::int32_t count);
    // The joins of this room's portals with coinciding free portals of
    // nearby rooms; returns the number of records (at most capacity).
    int FindJoins(RMRoomJoin* joins, int capacity) const;

    // The world-map generator keeps its own per-room value here.
    std::int32_t GetMapValue() const { return m_MapValue; }
    void SetMapValue(std::int32_t value) { m_MapValue = value; }

private:
    // Read from a file: an attachment whose two ends disagree is dropped.
    void ValidateAttachedLink();
    int CountConnected() const;
    Gimbrel::TAllocator* GetLevelAllocator() const;

    D3DXVECTOR3 m_OffsetPos;
    D3DXVECTOR3 m_OffsetAngles;
    RMPortalLink* m_pPortalLinks;
    std::int32_t m_PortalCount;
    std::int32_t m_LinkCount;
    std::uint32_t m_Links[kRMMaxRoomLinks];
    std::int32_t m_ConnectedCount;
    const RMContents* m_pContentsVariant;
    std::int32_t m_AttachedLink;
    std::uint32_t m_AttachedRoomId;
    bool m_bIsMeld;
    bool m_bAbsOrientation;
    std::int32_t m_MapValue;
    // The allocator the portal links came from.
    Gimbrel::TAllocator* m_pLinkAllocator;
};

// Joins portal a of room A with portal b of room B on both rooms; with
// attach, B hangs on A through it. With an index of -1 nothing is joined
// and attach only places B against A (AttachedLink 0). The portals are not
// checked to be free.
void ConnectRoomPortals(RMRoom* roomA, int portalA, RMRoom* roomB, int portalB, bool attach);
// The placement of a room of the type: against the other room's portal
// (both indices valid), relative to the other room by the offsets (an index
// of -1; with absolute only the position follows), or in the world by the
// offsets (no other room).
void ComputeRoomTransform(RMTransform* out, const RMRoomType* type, bool meld, bool absolute, RMRoom* other,
                          int otherPortal, int ownPortal, const D3DXVECTOR3* offsetPos,
                          const D3DXVECTOR3* offsetAngles);
