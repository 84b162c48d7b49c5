// A character record: the shown name, file name, colour and look of a
// player, its level, cash and campaign medal, its progress per campaign,
// and its record form (a mask of field groups, then those groups) shared by
// the character files and the network. It owns the item in hand.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"
#include "Player/CampaignProgress.h"

namespace Gimbrel
{
class TBitStream;
}

class ACampaign;
class ACharacterAction;
class AInventoryItem;

class ACharacterInfo : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACharacterInfo)
public:
    static constexpr int kNameSize = 30;
    // How a name was changed to be shown.
    enum
    {
        NAME_NOT_UTF8 = 1,          // bytes that are not UTF-8 became U+FFFD
        NAME_CUT_AT_LINE_BREAK = 2, // the text after a line break was dropped
    };
    static constexpr std::int32_t kRecordVersion = 2;
    static constexpr std::uint32_t kMaxCampaignMedal = 3;
    // Campaign counts at or above this load as no campaign progress.
    static constexpr int kMaxCampaignCount = 9999;
    static constexpr int kNewLevel = 1;
    static constexpr int kNewCash = 2000;

    // The record's field groups, and the dirty bits of their fields.
    enum : std::uint32_t
    {
        GROUP_LOOK = 0x01, // names, colour, appearance, campaign medal
        GROUP_HELD_ITEM = 0x02,
        GROUP_LEVEL = 0x04,
        GROUP_CASH = 0x08,
        GROUP_CURRENT_CAMPAIGN = 0x10,
        GROUP_CAMPAIGNS = 0x20,
        GROUP_UNIT_COUNT = 0x40,
        GROUP_CAMPAIGN_PROGRESS = GROUP_CURRENT_CAMPAIGN | GROUP_CAMPAIGNS,
        GROUP_ALL = 0xFFFFFFFFu,
        DIRTY_LOOK = GROUP_LOOK,
    };

    ACharacterInfo();
    ~ACharacterInfo() override;
    ACharacterInfo(const ACharacterInfo& other);
    // Copies everything but the dirty mask.
    ACharacterInfo& operator=(const ACharacterInfo& other);

    // Whether the text can name a character file: 1 to kNameSize - 1
    // characters of [A-Za-z0-9_], what InitNew makes.
    static bool IsValidFileName(const char* name);

    // A new character of that shown name: the file name is the cut name
    // with "_" for each byte that is no ASCII letter or digit; level 1,
    // cash 2000, no campaign progress.
    void InitNew(const char* name);

    // Made well-formed UTF-8 and one line (cut at the first line break), cut
    // to kNameSize - 1 bytes on a character boundary; null is the empty name.
    void SetName(const char* name);
    // Cut to kNameSize - 1 bytes, unchecked.
    void SetFileName(const char* name);
    void SetColour(std::uint32_t colour);
    // Main look in the high 16 bits, wheel look in the low 16 bits.
    void SetAppearance(std::uint32_t appearance);
    void SetCampaignMedal(std::uint32_t medal);
    void SetLevel(int level);
    void SetCash(int cash);

    const char* GetName() const { return m_Name; }
    const char* GetFileName() const { return m_FileName; }
    std::uint32_t GetColour() const { return m_Colour; }
    std::uint32_t GetAppearance() const { return m_Appearance; }
    int GetMainLook() const { return int(m_Appearance >> 16); }
    int GetWheelLook() const { return int(m_Appearance & 0xFFFF); }
    std::uint32_t GetCampaignMedal() const { return m_CampaignMedal; }
    int GetLevel() const { return m_Level; }
    int GetCash() const { return m_Cash; }
    bool IsEmpty() const { return m_FileName[0] == 0; }

    std::uint32_t GetDirty() const { return m_Dirty; }
    void MarkAllDirty() { m_Dirty = GROUP_ALL; }
    bool HasChanges() const { return m_Dirty != 0; }
    // Also clears the changed flag of every campaign record.
    void ClearDirty();

    // The record of that campaign, made current; appended (and set to the
    // campaign) when there is none. Null for a null campaign.
    ACharacterCampaignInfo* GetCampaignInfo(const ACampaign* campaign);
    // Null outside the list.
    const ACharacterCampaignInfo* GetCampaignInfoAt(int index) const;
    ACharacterCampaignInfo* GetCampaignInfoForWrite(int index);
    int GetCampaignInfoCount() const { return int(m_Campaigns.size()); }
    // -1 for none.
    int GetCurrentCampaign() const { return m_CurrentCampaign; }

    // The record with every group, or every group but campaign progress.
    bool WriteAll(Gimbrel::TBitStream& stream, bool withCampaignProgress) const;
    // The record with the dirty groups less those excluded.
    bool WriteDirty(Gimbrel::TBitStream& stream, std::uint32_t excluded = 0) const;
    // False (logged) on a short stream, another version, a medal above 3,
    // a bad held item, a unit count, or a refused group present; the groups
    // read before a failure keep what was read. Campaign progress of
    // campaigns not loaded is dropped.
    // nameChanges, when given, tells how the record's name was changed to be
    // shown (NAME_ flags; 0 also for a record without a name).
    bool Read(Gimbrel::TBitStream& stream, std::uint32_t refusedGroups = 0, int* nameChanges = nullptr);

    bool HasHeldItem() const { return m_pHeldItem != nullptr; }
    const AInventoryItem* GetHeldItem() const { return m_pHeldItem; }
    // The held item, now the caller's; none is left in hand.
    AInventoryItem* TakeHeldItem();
    // No unit slot is owned in this game.
    int GetUnitCount() const { return 0; }

    // Dropping needs a held item; the exchanges need an owned unit slot.
    bool CanApplyAction(const ACharacterAction& action) const;
    bool ApplyAction(const ACharacterAction& action);

private:
    bool WriteGroups(Gimbrel::TBitStream& stream, std::uint32_t mask) const;
    bool ReadCampaigns(Gimbrel::TBitStream& stream);
    // Removes the records whose campaign is not resolved.
    void DropUnresolvedCampaigns();

    AInventoryItem* m_pHeldItem = nullptr;
    char m_Name[kNameSize] = {};
    char m_FileName[kNameSize] = {};
    std::uint32_t m_Dirty = 0;
    int m_Level = 0;
    int m_Cash = 0;
    std::uint32_t m_Colour = 0;
    std::uint32_t m_Appearance = 0;
    std::uint32_t m_CampaignMedal = 0;
    int m_CurrentCampaign = -1;
    TCharacterVector<ACharacterCampaignInfo> m_Campaigns = MakeCharacterVector<ACharacterCampaignInfo>();
};
