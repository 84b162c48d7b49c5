#include "Player/Character/CharacterManager.h"

#include <cstring>

#include "Gimbrel/Log.h"
#include "Inventory/InventoryEquipType.h"
#include "Player/Character/CharacterUnitInfoType.h"
#include "Root/XmlFileReader.h"

ACharacterManager* g_pCharacterManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ACharacterManager, ACommonManager, GIMBREL_FACTORY(ACharacterManager), 1,
                          -10, &g_pCharacterManager, nullptr)

ACharacterManager::ACharacterManager()
{
    g_pCharacterManager = this;
    ReadUnitInfoTypes();
}

ACharacterManager::~ACharacterManager()
{
    g_pCharacterManager = nullptr;
}

int ACharacterManager::LoadActiveCharacter()
{
    return -1;
}

ACharacterInfo* ACharacterManager::GetCharacter(int)
{
    return nullptr;
}

void ACharacterManager::ReadUnitInfoTypes()
{
    if (!g_pInventoryEquipTypeManager)
    {
        LogWarning("No equip type manager: no character unit info types read\n");
        return;
    }
    AXmlFileReader reader;
    if (!reader.Open("game", "characterunitinfotypes", "xml"))
        return;
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("CharacterUnitInfoType"))
            continue;
        auto type = std::make_unique<ACharacterUnitInfoType>();
        if (!type->ReadXml(reader))
        {
            GIMBREL_CRITICAL_ERROR("Failed to create character unit info type");
        }
        m_UnitInfoTypes.push_back(std::move(type));
    }
}

ACharacterUnitInfoType* ACharacterManager::FindUnitInfoType(const char* name) const
{
    for (const auto& type : m_UnitInfoTypes)
    {
        if (name && std::strcmp(type->GetName(), name) == 0)
            return type.get();
    }
    return nullptr;
}

ACharacterUnitInfoType* ACharacterManager::GetUnitInfoType(int index) const
{
    return index >= 0 && index < GetUnitInfoTypeCount() ? m_UnitInfoTypes[std::size_t(index)].get() : nullptr;
}
