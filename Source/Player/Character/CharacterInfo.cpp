/*
 * Holds a character's names, look, level, cash, held item and campaign progress, and moves them
 * through a bit stream in groups. Setters mark the groups they touch in m_Dirty; WriteDirty sends
 * those and WriteAll a fixed set, both through WriteGroups, whose leading mask tells Read what
 * follows. Groups carry no sizes, so WriteGroups and Read must keep the same order and widths. The
 * campaigns have to be loaded before Read, which drops progress whose campaign it cannot resolve.
 */
#include "Player/Character/CharacterInfo.h"

#include <cstring>
#include <string>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Inventory/InventoryItem.h"
#include "Player/Character/CharacterAction.h"

GIMBREL_REGISTER_CLASS_EX(ACharacterInfo, Gimbrel::TObject, GIMBREL_FACTORY(ACharacterInfo), 2, 0,
                          nullptr, nullptr)

namespace
{

bool IsAsciiLetterOrDigit(unsigned char c)
{
    // Spelled out as ranges so that the answer does not depend on the locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The text cut to the field, the rest of the field zero.
void StoreField(char (&field)[ACharacterInfo::kNameSize], const char* text)
{
    // WriteGroups sends all 30 bytes of a field, so the rest of a longer earlier text must not
    // stay behind the terminator.
    std::memset(field, 0, sizeof field);
    Gimbrel::CopyString(field, sizeof field, text);
}

// The text as well-formed UTF-8 and one line (cut at the first line
// break), cut on a character boundary to fit the field; what was changed
// (ACharacterInfo::NAME_...).
int StoreShownName(char (&field)[ACharacterInfo::kNameSize], const char* text)
{
    std::string valid;
    int changes = Gimbrel::CopyValidUtf8(valid, text ? text : "") ? 0 : ACharacterInfo::NAME_NOT_UTF8;
    const std::size_t lineBreak = valid.find_first_of("\r\n");
    if (lineBreak != std::string::npos)
    {
        valid.resize(lineBreak);
        changes |= ACharacterInfo::NAME_CUT_AT_LINE_BREAK;
    }
    std::size_t length = valid.size();
    if (length > sizeof field - 1)
    {
        length = sizeof field - 1;
        // Steps back while the first byte cut off is a UTF-8 continuation byte. If a two-byte
        // character fills bytes 28 and 29, the length goes from 29 to 28 and the whole character
        // is dropped, not half of it. A cut to length sets no flag in the result.
        while (length > 0 && (static_cast<unsigned char>(valid[length]) & 0xC0) == 0x80)
            --length;
    }
    valid.resize(length);
    StoreField(field, valid.c_str());
    return changes;
}

} // namespace

ACharacterInfo::ACharacterInfo() = default;
ACharacterInfo::~ACharacterInfo()
{
    delete m_pHeldItem;
}

// The assignment deletes the held item it finds, so this relies on m_pHeldItem starting as null.
ACharacterInfo::ACharacterInfo(const ACharacterInfo& other) : Gimbrel::TObject()
{
    *this = other;
}

ACharacterInfo& ACharacterInfo::operator=(const ACharacterInfo& other)
{
    // Without this test, assigning an object to itself would delete the held item before copying
    // it. The dirty mask is not copied: the target keeps its own marks.
    if (this != &other)
    {
        std::memcpy(m_Name, other.m_Name, sizeof m_Name);
        std::memcpy(m_FileName, other.m_FileName, sizeof m_FileName);
        m_Level = other.m_Level;
        m_Cash = other.m_Cash;
        m_Colour = other.m_Colour;
        m_Appearance = other.m_Appearance;
        m_CampaignMedal = other.m_CampaignMedal;
        m_CurrentCampaign = other.m_CurrentCampaign;
        m_Campaigns = other.m_Campaigns;
        delete m_pHeldItem;
        // Each character owns its item and deletes it in the destructor, so the copy needs an item
        // of its own.
        m_pHeldItem = other.m_pHeldItem ? new AInventoryItem(*other.m_pHeldItem) : nullptr;
    }
    return *this;
}

AInventoryItem* ACharacterInfo::TakeHeldItem()
{
    // Ownership passes to the caller; clearing the member keeps the destructor from deleting the
    // item as well. The result is null when nothing is held.
    AInventoryItem* item = m_pHeldItem;
    m_pHeldItem = nullptr;
    m_Dirty |= GROUP_HELD_ITEM;
    return item;
}

bool ACharacterInfo::IsValidFileName(const char* name)
{
    if (!name || !*name)
        return false;
    std::size_t length = 0;
    for (; name[length]; ++length)
    {
        const unsigned char c = static_cast<unsigned char>(name[length]);
        // Accepts 1 to 29 characters; the length test fires at index 29, the 30th character. Dots
        // and slashes are refused, so the name can carry neither a folder nor an extension.
        if (length >= kNameSize - 1 || (!IsAsciiLetterOrDigit(c) && c != '_'))
            return false;
    }
    return true;
}

void ACharacterInfo::InitNew(const char* name)
{
    SetName(name);
    char fileName[kNameSize] = {};
    // Works on m_Name, already cut to 29 bytes, so the result fits and passes IsValidFileName
    // unless the name is empty. "Red 7!" gives "Red_7_". A character of several bytes gives one
    // underscore per byte, and different names can give the same file name.
    for (int i = 0; m_Name[i]; ++i)
        fileName[i] = IsAsciiLetterOrDigit(static_cast<unsigned char>(m_Name[i])) ? m_Name[i] : '_';
    SetFileName(fileName);
    SetLevel(kNewLevel);
    SetCash(kNewCash);
    m_CurrentCampaign = -1;
    m_Campaigns.clear();
    // These members were set directly, not through setters, so their groups are marked by hand.
    m_Dirty |= GROUP_CURRENT_CAMPAIGN | GROUP_CAMPAIGNS | GROUP_UNIT_COUNT;
}

void ACharacterInfo::SetName(const char* name)
{
    StoreShownName(m_Name, name);
    m_Dirty |= DIRTY_LOOK;
}

void ACharacterInfo::SetFileName(const char* name)
{
    StoreField(m_FileName, name ? name : "");
    m_Dirty |= GROUP_LOOK;
}

void ACharacterInfo::ClearDirty()
{
    m_Dirty = 0;
    // Each campaign record has a changed flag of its own beside the mask; both are cleared
    // together.
    for (ACharacterCampaignInfo& campaign : m_Campaigns)
        campaign.ClearChanged();
}

// More than a lookup: it adds a record when the campaign has none and makes the campaign the
// current one. The returned pointer lasts only until m_Campaigns next changes size.
ACharacterCampaignInfo* ACharacterInfo::GetCampaignInfo(const ACampaign* campaign)
{
    if (!campaign)
        return nullptr;
    int index = -1;
    for (int i = 0; i < GetCampaignInfoCount() && index < 0; ++i)
    {
        if (m_Campaigns[std::size_t(i)].GetCampaign() == campaign)
            index = i;
    }
    if (index < 0)
    {
        // The count before the append is the new record's index.
        index = GetCampaignInfoCount();
        m_Campaigns.emplace_back();
        m_Campaigns.back().SetCampaign(campaign);
        m_Campaigns.back().SetIndex(index);
        m_Dirty |= GROUP_CAMPAIGNS;
    }
    // Marked only on a real change, so asking again for the current campaign causes nothing to be
    // sent.
    if (m_CurrentCampaign != index)
    {
        m_CurrentCampaign = index;
        m_Dirty |= GROUP_CURRENT_CAMPAIGN;
    }
    return &m_Campaigns[std::size_t(index)];
}

const ACharacterCampaignInfo* ACharacterInfo::GetCampaignInfoAt(int index) const
{
    return index >= 0 && index < GetCampaignInfoCount() ? &m_Campaigns[std::size_t(index)] : nullptr;
}

ACharacterCampaignInfo* ACharacterInfo::GetCampaignInfoForWrite(int index)
{
    if (index < 0 || index >= GetCampaignInfoCount())
        return nullptr;
    // Marked in advance, because what the caller writes through the pointer is not seen here.
    m_Dirty |= GROUP_CAMPAIGNS;
    return &m_Campaigns[std::size_t(index)];
}

void ACharacterInfo::SetCampaignMedal(std::uint32_t medal)
{
    m_CampaignMedal = medal;
    m_Dirty |= GROUP_LOOK;
}

void ACharacterInfo::SetLevel(int level)
{
    // Kept to the 8 bits that the record stores: 256 becomes 0 and -1 becomes 255.
    m_Level = level & 0xFF;
    m_Dirty |= GROUP_LEVEL;
}

void ACharacterInfo::SetCash(int cash)
{
    // Kept to 16 bits like the stored field, so 70000 wraps to 4464.
    m_Cash = cash & 0xFFFF;
    m_Dirty |= GROUP_CASH;
}

void ACharacterInfo::SetColour(std::uint32_t colour)
{
    m_Colour = colour;
    m_Dirty |= DIRTY_LOOK;
}

void ACharacterInfo::SetAppearance(std::uint32_t appearance)
{
    m_Appearance = appearance;
    m_Dirty |= DIRTY_LOOK;
}

bool ACharacterInfo::CanApplyAction(const ACharacterAction& action) const
{
    switch (action.Kind)
    {
    case ACharacterAction::KIND_DROP:
        return HasHeldItem();
    case ACharacterAction::KIND_BOX:
    case ACharacterAction::KIND_EQUIPMENT:
        return action.UnitSlot >= 0 && action.UnitSlot < GetUnitCount();
    default:
        return false;
    }
}

bool ACharacterInfo::ApplyAction(const ACharacterAction& action)
{
    // A drop is carried out by the player, who owns the vehicle; the unit
    // slot exchanges never pass the check.
    return CanApplyAction(action);
}

bool ACharacterInfo::WriteAll(Gimbrel::TBitStream& stream, bool withCampaignProgress) const
{
    return WriteGroups(stream, withCampaignProgress ? GROUP_ALL : GROUP_ALL & ~GROUP_CAMPAIGN_PROGRESS);
}

bool ACharacterInfo::WriteDirty(Gimbrel::TBitStream& stream, std::uint32_t excluded) const
{
    // Leaves m_Dirty as it is, so the same changes can be written several times with different
    // exclusions. They stay marked until ClearDirty.
    return WriteGroups(stream, m_Dirty & ~excluded);
}

bool ACharacterInfo::WriteGroups(Gimbrel::TBitStream& stream, std::uint32_t mask) const
{
    stream.WriteInt32(std::int32_t(mask));
    if (mask & GROUP_LOOK)
    {
        // The version travels with the look group only; a record without that group is read
        // without a version check.
        stream.WriteInt32(kRecordVersion);
        stream.WriteBytes(m_Name, kNameSize);
        stream.WriteBytes(m_FileName, kNameSize);
        stream.WriteInt32(std::int32_t(m_Colour));
        stream.WriteInt32(std::int32_t(m_Appearance));
        stream.WriteInt32(std::int32_t(m_CampaignMedal));
    }
    if (mask & GROUP_LEVEL)
        stream.WriteUInt8(std::uint32_t(m_Level));
    if (mask & GROUP_CASH)
        stream.WriteUInt16(std::uint32_t(m_Cash));
    if ((mask & GROUP_HELD_ITEM) && !WriteOptionalItem(m_pHeldItem, stream))
        return false;
    // Shifted by one so that -1, no current campaign, fits an unsigned field: -1 is written as 0
    // and index 2 as 3.
    if (mask & GROUP_CURRENT_CAMPAIGN)
        stream.WriteUInt16(std::uint32_t(m_CurrentCampaign + 1));
    if (mask & GROUP_CAMPAIGNS)
    {
        stream.WriteUInt16(std::uint32_t(m_Campaigns.size()));
        // Single results are not tested; the overflow check at the end covers them all.
        for (const ACharacterCampaignInfo& campaign : m_Campaigns)
            campaign.Write(stream);
    }
    if (mask & GROUP_UNIT_COUNT)
        stream.WriteUInt8(std::uint32_t(GetUnitCount()));
    return !stream.HasOverflowed();
}

namespace
{

// A 30-byte name field; the last byte is forced to 0.
bool ReadName(Gimbrel::TBitStream& stream, char (&read)[ACharacterInfo::kNameSize])
{
    if (!stream.ReadBytes(read, ACharacterInfo::kNameSize))
        return false;
    // The bytes may hold no terminator at all, and the callers treat the field as a C string.
    read[ACharacterInfo::kNameSize - 1] = 0;
    return true;
}

} // namespace

bool ACharacterInfo::Read(Gimbrel::TBitStream& stream, std::uint32_t refusedGroups, int* nameChanges)
{
    // Set first so that the caller finds a defined value after every early return. When Read
    // returns false, groups read before the failure keep their new values, so the object can be a
    // mix of old and new.
    if (nameChanges)
        *nameChanges = 0;
    std::int32_t mask = 0;
    if (!stream.ReadInt32(mask))
        return false;
    const std::uint32_t groups = std::uint32_t(mask);
    // Comes before any member is touched. A refused group cannot be stepped over, as its size is
    // not in the stream, so the whole record is refused.
    if (groups & refusedGroups)
    {
        LogWarning("Character record with refused groups (mask 0x%08X%s) not read\n", groups,
                   (groups & refusedGroups & GROUP_CAMPAIGN_PROGRESS) ? ", campaign progress" : "");
        return false;
    }
    if (groups & GROUP_LOOK)
    {
        std::int32_t version = 0;
        if (!stream.ReadInt32(version))
            return false;
        if (version != kRecordVersion)
        {
            LogError("Invalid character version %i for game %i\n", version, kRecordVersion);
            return false;
        }
        std::int32_t colour = 0, appearance = 0, medal = 0;
        char name[kNameSize], fileName[kNameSize];
        if (!ReadName(stream, name) || !ReadName(stream, fileName))
            return false;
        // The name is put through the same rules as in SetName, because the bytes of a stream need
        // not be valid UTF-8 or a single line.
        const int changes = StoreShownName(m_Name, name);
        if (nameChanges)
            *nameChanges = changes;
        StoreField(m_FileName, fileName);
        if (!stream.ReadInt32(colour) || !stream.ReadInt32(appearance) || !stream.ReadInt32(medal))
            return false;
        // The cast turns a negative value into a very large one, so one comparison covers both
        // ends.
        if (std::uint32_t(medal) > kMaxCampaignMedal)
        {
            LogWarning("Character campaign medal %u is above %u\n", std::uint32_t(medal), kMaxCampaignMedal);
            return false;
        }
        m_Colour = std::uint32_t(colour);
        m_Appearance = std::uint32_t(appearance);
        m_CampaignMedal = std::uint32_t(medal);
    }
    if ((groups & GROUP_LEVEL) && !stream.ReadUInt8ToInt(m_Level))
        return false;
    if ((groups & GROUP_CASH) && !stream.ReadUInt16ToInt(m_Cash))
        return false;
    if (groups & GROUP_HELD_ITEM)
    {
        delete m_pHeldItem;
        // Cleared before the read so that a failure leaves no pointer to the deleted item.
        m_pHeldItem = nullptr;
        if (!ReadOptionalItem(m_pHeldItem, stream))
        {
            LogWarning("Character record holds an item that cannot be read\n");
            return false;
        }
    }
    if (groups & GROUP_CURRENT_CAMPAIGN)
    {
        std::int32_t current = 0;
        if (!stream.ReadUInt16ToInt(current))
            return false;
        // Undoes the shift made in WriteGroups: 0 becomes -1 again.
        m_CurrentCampaign = current - 1;
    }
    if ((groups & GROUP_CAMPAIGNS) && !ReadCampaigns(stream))
        return false;
    // Can be checked only after the campaigns are read. It also covers a record that brings an
    // index without bringing campaigns.
    if (m_CurrentCampaign >= GetCampaignInfoCount())
        m_CurrentCampaign = -1;
    if (groups & GROUP_UNIT_COUNT)
    {
        std::int32_t units = 0;
        if (!stream.ReadUInt8ToInt(units))
            return false;
        // Nothing here reads unit data, so a count other than 0 ends the read.
        if (units != 0)
        {
            LogWarning("Character record with a unit count of %i\n", units);
            return false;
        }
    }
    // Runs last, since it renumbers the records and needs the final m_CurrentCampaign to follow
    // them.
    DropUnresolvedCampaigns();
    return !stream.HasOverflowed();
}

bool ACharacterInfo::ReadCampaigns(Gimbrel::TBitStream& stream)
{
    m_Campaigns.clear();
    std::int32_t count = 0;
    if (!stream.ReadUInt16ToInt(count) || count <= 0 || count >= kMaxCampaignCount)
    {
        // An unlikely count is no progress, not a failure; a short stream
        // fails the record all the same.
        return true;
    }
    m_Campaigns.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
    {
        ACharacterCampaignInfo& campaign = m_Campaigns[std::size_t(i)];
        if (!campaign.Read(stream))
        {
            if (stream.HasOverflowed())
                return false;
            // The stream is still good here, so only this block was refused. The empty record
            // holds its place, which keeps later indices in step with m_CurrentCampaign until
            // DropUnresolvedCampaigns removes it.
            campaign = ACharacterCampaignInfo();
        }
        campaign.SetIndex(i);
    }
    return true;
}

void ACharacterInfo::DropUnresolvedCampaigns()
{
    // Closes the gaps in place and keeps the order. Of four records with number 1 unresolved, 2
    // moves to 1 and 3 to 2; a current index of 2 becomes 1. If the current record itself is
    // dropped, the index ends as -1.
    int kept = 0;
    int current = -1;
    for (int i = 0; i < GetCampaignInfoCount(); ++i)
    {
        ACharacterCampaignInfo& campaign = m_Campaigns[std::size_t(i)];
        if (!campaign.GetCampaign())
            continue;
        if (i == m_CurrentCampaign)
            current = kept;
        if (kept != i)
            m_Campaigns[std::size_t(kept)] = campaign;
        m_Campaigns[std::size_t(kept)].SetIndex(kept);
        ++kept;
    }
    // Cuts off the tail, whose records were either moved forward or unresolved.
    m_Campaigns.resize(std::size_t(kept));
    m_CurrentCampaign = current;
}
