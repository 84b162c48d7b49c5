// The character manager (placeholder: no character is ever loaded; the
// two reads are virtual so that tests can stand a character in). It reads
// the character unit info types when it is made.
#pragma once

#include <memory>
#include <vector>

#include "Root/Manager.h"

class ACharacterInfo;
class ACharacterUnitInfoType;

class ACharacterManager : public ACommonManager
{
    GIMBREL_CLASS(ACharacterManager)
public:
    ACharacterManager();
    ~ACharacterManager() override;

    // Loads the character named by g_ActiveCharacter; its index, or -1.
    virtual int LoadActiveCharacter();
    virtual ACharacterInfo* GetCharacter(int index);

    // The types of "game/characterunitinfotypes.xml"; none without the file
    // or without an equip-type manager. A type that fails is fatal.
    void ReadUnitInfoTypes();
    // Exact name match; null when none.
    ACharacterUnitInfoType* FindUnitInfoType(const char* name) const;
    // Null outside the list.
    ACharacterUnitInfoType* GetUnitInfoType(int index) const;
    int GetUnitInfoTypeCount() const { return int(m_UnitInfoTypes.size()); }

private:
    std::vector<std::unique_ptr<ACharacterUnitInfoType>> m_UnitInfoTypes;
};

extern ACharacterManager* g_pCharacterManager;
