// Race layouts: chains of rooms. The fixed race lays down a list of
// sections, each a room of a named type hung on a chosen portal of an
// earlier section, with offsets that bend meld pieces; the random race
// grows a chain of random rooms, each hung on the one placed before it.
#pragma once

#include "Layout/RMContents.h"
#include "Layout/RMLayout.h"
#include "Layout/RMSimpleLayout.h"
#include "Layout/RMStringPattern.h"
#include "Layout/RMUserData.h"
#include "Platform/Math/D3DXMath.h"

#include <cstdint>
#include <vector>

class RMRoom;
class RMRoomType;

// Builds nothing: only the base "GameTypes" is read, and Generate fails.
class RMRaceLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMRaceLayout)

    explicit RMRaceLayout(Gimbrel::TAllocator* allocator);
};

// Flag bits of a section link.
enum : std::uint16_t
{
    // The new room lists the linked section's room.
    RM_RACE_LINK_FROM_NEW = 1,
    // The linked section's room lists the new room.
    RM_RACE_LINK_TO_NEW = 2,
};

struct RMRaceSectionLink
{
    std::uint16_t section;
    std::uint16_t flags;
};

constexpr int kRMMaxSectionLinks = 8;

struct RMRaceSection
{
    explicit RMRaceSection(Gimbrel::TAllocator* allocator);

    RMRaceSection(const RMRaceSection&) = delete;
    RMRaceSection& operator=(const RMRaceSection&) = delete;

    RMRoomType* pRoomType;
    D3DXVECTOR3 Offset;
    // Degrees.
    D3DXVECTOR3 Angles;
    std::int32_t LinkCount;
    RMRaceSectionLink Links[kRMMaxSectionLinks];
    std::int32_t Parent;
    std::int32_t OurPortal;
    std::int32_t ParentPortal;
    bool Meld;
    bool BlockSpawn;
    RMContents Contents;
    RMUserData UserData;
    // The room built for the section by the current generation.
    RMRoom* pRoom;
};

class RMFixedRaceLayout : public RMRaceLayout
{
public:
    GIMBREL_CLASS(RMFixedRaceLayout)

    explicit RMFixedRaceLayout(Gimbrel::TAllocator* allocator);
    ~RMFixedRaceLayout() override;

    // "GameTypes", then one section per "Section" child; a section whose
    // room type is missing is dropped.
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    // One "Section" child per section; defaults are left out.
    bool WriteXml(Gimbrel::TXmlElement element) override;
    // Uses no random numbers.
    bool Generate(RMLayoutContext* context) override;

    // A new section with the defaults, appended; null without storage.
    RMRaceSection* AddSection(RMRoomType* type);
    void ClearSections();
    int GetSectionCount() const { return static_cast<int>(m_Sections.size()); }
    RMRaceSection* GetSection(int index) const { return m_Sections[index]; }

private:
    void ReadSection(Gimbrel::TXmlReader* reader);

    Gimbrel::TAllocator* m_pAllocator;
    std::vector<RMRaceSection*, RMStdAllocator<RMRaceSection*>> m_Sections;
};

class RMRandomRaceLayout : public RMRaceLayout, public RMRoomGrowthSettings
{
public:
    GIMBREL_CLASS(RMRandomRaceLayout)

    explicit RMRandomRaceLayout(Gimbrel::TAllocator* allocator);

    // As the simple layout: "GameTypes", "NumRooms", "MinRooms", "MaxRooms",
    // "RoomTypes".
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    bool Generate(RMLayoutContext* context) override;
};
