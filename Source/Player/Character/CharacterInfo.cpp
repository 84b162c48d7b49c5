#include "Player/Character/CharacterInfo.h"

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Inventory/InventoryItem.h"
#include "Player/Character/CharacterAction.h"

GIMBREL_REGISTER_CLASS_EX(ACharacterInfo, Gimbrel::TObject, GIMBREL_FACTORY(ACharacterInfo), 2, 0,
                          nullptr, nullptr)

ACharacterInfo::ACharacterInfo() = default;
ACharacterInfo::~ACharacterInfo()
{
    delete m_pHeldItem;
}

ACharacterInfo::ACharacterInfo(const ACharacterInfo& other) : Gimbrel::TObject()
{
    *this = other;
}

ACharacterInfo& ACharacterInfo::operator=(const ACharacterInfo& other)
{
    if (this != &other)
    {
        Gimbrel::CopyString(m_Name, sizeof(m_Name), other.m_Name);
        Gimbrel::CopyString(m_FileName, sizeof(m_FileName), other.m_FileName);
        m_Level = other.m_Level;
        m_Cash = other.m_Cash;
        m_Colour = other.m_Colour;
        m_Appearance = other.m_Appearance;
        m_CampaignMedal = other.m_CampaignMedal;
        delete m_pHeldItem;
        m_pHeldItem = other.m_pHeldItem ? new AInventoryItem(*other.m_pHeldItem) : nullptr;
    }
    return *this;
}

AInventoryItem* ACharacterInfo::TakeHeldItem()
{
    AInventoryItem* item = m_pHeldItem;
    m_pHeldItem = nullptr;
    m_Dirty |= GROUP_HELD_ITEM;
    return item;
}

void ACharacterInfo::SetName(const char* name)
{
    Gimbrel::CopyString(m_Name, sizeof(m_Name), name ? name : "");
    m_Dirty |= DIRTY_LOOK;
}

void ACharacterInfo::SetFileName(const char* name)
{
    Gimbrel::CopyString(m_FileName, sizeof(m_FileName), name ? name : "");
    m_Dirty |= GROUP_LOOK;
}

void ACharacterInfo::SetCampaignMedal(std::uint32_t medal)
{
    m_CampaignMedal = medal;
    m_Dirty |= GROUP_LOOK;
}

void ACharacterInfo::SetLevel(int level)
{
    m_Level = level & 0xFF;
    m_Dirty |= GROUP_LEVEL;
}

void ACharacterInfo::SetCash(int cash)
{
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
    return WriteGroups(stream, m_Dirty & ~excluded);
}

bool ACharacterInfo::WriteGroups(Gimbrel::TBitStream& stream, std::uint32_t mask) const
{
    stream.WriteInt32(std::int32_t(mask));
    if (mask & GROUP_LOOK)
    {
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
    // No campaign progress is kept: no current campaign and an empty list.
    if (mask & GROUP_CURRENT_CAMPAIGN)
        stream.WriteUInt16(0);
    if (mask & GROUP_CAMPAIGNS)
        stream.WriteUInt16(0);
    if (mask & GROUP_UNIT_COUNT)
        stream.WriteUInt8(std::uint32_t(GetUnitCount()));
    return !stream.HasOverflowed();
}

namespace
{

bool ReadName(Gimbrel::TBitStream& stream, char (&name)[ACharacterInfo::kNameSize])
{
    char read[ACharacterInfo::kNameSize];
    if (!stream.ReadBytes(read, ACharacterInfo::kNameSize))
        return false;
    read[ACharacterInfo::kNameSize - 1] = 0;
    Gimbrel::CopyString(name, sizeof(name), read);
    return true;
}

} // namespace

bool ACharacterInfo::Read(Gimbrel::TBitStream& stream)
{
    std::int32_t mask = 0;
    if (!stream.ReadInt32(mask))
        return false;
    const std::uint32_t groups = std::uint32_t(mask);
    if (groups & GROUP_CAMPAIGN_PROGRESS)
    {
        LogWarning("Character record with campaign progress (mask 0x%08X) cannot be read\n", groups);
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
        if (!ReadName(stream, m_Name) || !ReadName(stream, m_FileName) || !stream.ReadInt32(colour) ||
            !stream.ReadInt32(appearance) || !stream.ReadInt32(medal))
            return false;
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
        m_pHeldItem = nullptr;
        if (!ReadOptionalItem(m_pHeldItem, stream))
        {
            LogWarning("Character record holds an item that cannot be read\n");
            return false;
        }
    }
    if (groups & GROUP_UNIT_COUNT)
    {
        std::int32_t units = 0;
        if (!stream.ReadUInt8ToInt(units))
            return false;
        if (units != 0)
        {
            LogWarning("Character record with a unit count of %i\n", units);
            return false;
        }
    }
    return !stream.HasOverflowed();
}
