/*
 * Fills one unit info type from its XML element: ReadXml takes the attributes, then walks the
 * direct children and passes the known ones to their own readers. All of them move the same reader
 * forward, so attributes must be read before the walk begins. A bad attribute stops the read
 * there, while a bad child only marks the result and the walk goes on.
 */
#include "Player/Character/CharacterUnitInfoType.h"

#include <cstring>

#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Inventory/InventoryEquipType.h"
#include "Inventory/InventoryItem.h"

GIMBREL_REGISTER_CLASS(ACharacterUnitInfoType, Gimbrel::TObject)

bool ACharacterUnitInfoType::ReadXml(Gimbrel::TXmlReader& reader)
{
    bool ok = ReadRecordName(reader, m_Name, kNameLength);
    const char* unit = reader.GetAttribute("Unit");
    // 20 characters fit m_Unit with its ending zero; 21 are refused. A missing attribute goes to
    // the required read below, which fails.
    if (unit && std::strlen(unit) > std::size_t(kNameLength))
    {
        reader.ReportError("Unit '%s' is longer than %i characters\n", unit, kNameLength);
        ok = false;
    }
    else
    {
        ok = reader.ReadString(m_Unit, sizeof m_Unit, "Unit", true) && ok;
    }
    // The read stands left of && so that it still runs after an earlier failure.
    ok = reader.ReadInt(m_Cost, "Cost", true) && ok;
    ok = reader.ReadBool(m_bIsVehicle, "IsVehicle", true) && ok;
    if (!ok)
        return false;

    // Taken before the walk moves the reader. With the type at depth 2, only elements at depth 3
    // are handled; a "Slot" at 4 is passed over, also when ReadEquip stopped early.
    const std::int32_t depth = reader.GetDepth();
    while (reader.NextNodeBelow(depth))
    {
        if (reader.GetDepth() != depth + 1)
            continue;
        if (reader.IsElementNamed("Stash"))
            ok = ReadStash(reader) && ok;
        else if (reader.IsElementNamed("Equip"))
            ok = ReadEquip(reader) && ok;
        else if (reader.IsElementNamed("Health"))
            ReadHealth(reader);
    }
    return ok;
}

bool ACharacterUnitInfoType::ReadStash(Gimbrel::TXmlReader& reader)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The single | makes both reads run, so two bad sizes are found in one pass.
    if (!reader.ReadInt(width, "XSize", true) | !reader.ReadInt(height, "YSize", true))
        return false;
    if (width < 0 || height < 0 || width > kMaxStashSize || height > kMaxStashSize)
    {
        reader.ReportError("Stash size %i x %i is outside 0..%i\n", width, height, kMaxStashSize);
        return false;
    }
    m_BoxWidth = width;
    m_BoxHeight = height;
    return true;
}

void ACharacterUnitInfoType::ReadHealth(Gimbrel::TXmlReader& reader)
{
    // None of the four is required and no result is checked, so "Health" cannot fail the type.
    reader.ReadFloat(m_Shields, "Shields", false);
    reader.ReadFloat(m_Armour, "Armour", false);
    reader.ReadFloat(m_Health, "Health", false);
    reader.ReadFloat(m_ArmourProtection, "ArmourProtection", false);
}

bool ACharacterUnitInfoType::ReadEquip(Gimbrel::TXmlReader& reader)
{
    if (!g_pInventoryEquipTypeManager)
    {
        reader.ReportError("No equip type manager for equip type '%s'\n", m_Name);
        return false;
    }
    // Also refuses a second "Equip" child, since the first has already added the name.
    if (g_pInventoryEquipTypeManager->FindEquipType(m_Name))
    {
        reader.ReportError("Equip type '%s' already exists\n", m_Name);
        return false;
    }
    m_pEquipType = g_pInventoryEquipTypeManager->AddEquipType(m_Name);
    if (!m_pEquipType)
        return false;
    const std::int32_t depth = reader.GetDepth();
    while (reader.NextNodeBelow(depth))
    {
        if (!reader.IsElementNamed("Slot"))
            continue;
        const char* name = reader.GetAttribute("Name");
        if (!name)
        {
            reader.ReportError("Equip type slot missing a name\n");
            // The equip type and the slots added so far stay in the manager.
            return false;
        }
        if (!g_pInventoryEquipTypeManager->AddSlot(m_pEquipType, name))
        {
            reader.ReportError("Equip type slot has invalid name\n");
            return false;
        }
    }
    return true;
}
