// Character unit info types: a vehicle or unit a character can own, its
// unit type, cost, stash size, equipment slots and health values. Read once
// by the character manager from "game/characterunitinfotypes.xml"; each
// with an "Equip" child adds an equip type of its name.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"

namespace Gimbrel
{
class TXmlReader;
}
class AInventoryEquipType;

class ACharacterUnitInfoType : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACharacterUnitInfoType)
public:
    static constexpr int kNameLength = 20;
    // The box form holds each stash side in a byte.
    static constexpr int kMaxStashSize = 255;

    // The element at the reader and its children; false when a required
    // attribute, the stash sizes or the equip type failed.
    bool ReadXml(Gimbrel::TXmlReader& reader);
    // Adds the equip type of the type's name with the "Slot" children.
    bool ReadEquip(Gimbrel::TXmlReader& reader);

    const char* GetName() const { return m_Name; }
    const char* GetUnit() const { return m_Unit; }
    bool IsVehicle() const { return m_bIsVehicle; }
    int GetCost() const { return m_Cost; }
    int GetBoxWidth() const { return m_BoxWidth; }
    int GetBoxHeight() const { return m_BoxHeight; }
    AInventoryEquipType* GetEquipType() const { return m_pEquipType; }
    float GetShields() const { return m_Shields; }
    float GetArmour() const { return m_Armour; }
    float GetHealth() const { return m_Health; }
    float GetArmourProtection() const { return m_ArmourProtection; }

private:
    bool ReadStash(Gimbrel::TXmlReader& reader);
    void ReadHealth(Gimbrel::TXmlReader& reader);

    char m_Name[kNameLength + 1] = "";
    char m_Unit[kNameLength + 1] = "";
    bool m_bIsVehicle = false;
    std::int32_t m_Cost = 0;
    std::int32_t m_BoxWidth = 0;
    std::int32_t m_BoxHeight = 0;
    AInventoryEquipType* m_pEquipType = nullptr;
    float m_Shields = 0.0f;
    float m_Armour = 0.0f;
    float m_Health = 0.0f;
    float m_ArmourProtection = 0.5f;
};
