// Room types: the templates rooms are made from: the solid shape, the
// regions where entities may stand, the portals at which rooms join, the
// contents every room of the type receives, and the meld flag of flexible
// connector pieces.
#pragma once

#include "Layout/RMContents.h"
#include "Layout/RMOOBoxSet.h"
#include "Layout/RMPortal.h"
#include "Layout/RMSpaceType.h"

#include <cstdint>

class RMRoom;

// Joins between rooms are detected with fixed storage for this many own
// portals; definitions may not give a room type more.
constexpr int kRMMaxRoomPortals = 50;

class RMRoomType : public RMSpaceType
{
public:
    GIMBREL_CLASS(RMRoomType)

    explicit RMRoomType(Gimbrel::TAllocator* allocator);
    ~RMRoomType() override;

    Gimbrel::TClassInfo* GetSpaceClass() const override;
    // The base fields, the "Meld" attribute, then every child element in
    // document order: boxes, portals, contents, the meld element, and what
    // the base reads. Only the base fields and the contents decide the
    // result.
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    // Hands the room, its level and the variant to the type's contents.
    virtual void CreateContents(RMRoom* room, const RMContents* variant);

    bool IsMeld() const { return m_bMeld; }
    void SetMeld(bool meld) { m_bMeld = meld; }
    // GetInt(0, count - 1) on the RM manager's generator; the type must have
    // a portal.
    int PickRandomPortal() const;
    bool HasPortalType(RMPortalType type) const;
    // Appends a default portal section; null when no storage was to be had.
    RMPortalSection* AddPortal();
    // The two ends of a meld piece in the type's frame (portal a -1: 0;
    // portal b -1: the last, or 0 when a is the last); the directions have
    // the tangent length.
    void GetMeldEnds(RMMeldEnd* endA, RMMeldEnd* endB, int portalA, int portalB) const;

    // Reading of one "Portal", and of one "Obstruction" or "Region" box.
    void ReadPortal(Gimbrel::TXmlReader* reader);
    void ReadBox(Gimbrel::TXmlReader* reader, RMOOBoxSet* set);

    std::int32_t GetPortalCount() const { return m_PortalCount; }
    RMPortalSection& GetPortal(int index) const { return m_pPortals[index]; }
    RMOOBoxSet& GetObstruction() { return m_Obstruction; }
    const RMOOBoxSet& GetObstruction() const { return m_Obstruction; }
    RMOOBoxSet& GetRegion() { return m_Region; }
    const RMOOBoxSet& GetRegion() const { return m_Region; }
    RMContents& GetContents() { return m_Contents; }
    const RMContents& GetContents() const { return m_Contents; }
    const D3DXVECTOR3& GetMeldAxis() const { return m_MeldAxis; }
    float GetMeldDistance1() const { return m_MeldDistance1; }
    float GetMeldDistance2() const { return m_MeldDistance2; }

private:
    void ReadMeld(Gimbrel::TXmlReader* reader);

    Gimbrel::TAllocator* m_pAllocator;
    RMOOBoxSet m_Obstruction;
    RMOOBoxSet m_Region;
    RMPortalSection* m_pPortals;
    std::int32_t m_PortalCount;
    RMContents m_Contents;
    D3DXVECTOR3 m_MeldAxis;
    float m_MeldDistance1;
    float m_MeldDistance2;
    bool m_bMeld;
};
