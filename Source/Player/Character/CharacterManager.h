// The character manager (placeholder: no character is ever loaded; the
// two reads are virtual so that tests can stand a character in).
#pragma once

#include "Root/Manager.h"

class ACharacterInfo;

class ACharacterManager : public ACommonManager
{
    GIMBREL_CLASS(ACharacterManager)
public:
    ACharacterManager();
    ~ACharacterManager() override;

    // Loads the character named by g_ActiveCharacter; its index, or -1.
    virtual int LoadActiveCharacter();
    virtual ACharacterInfo* GetCharacter(int index);
};

extern ACharacterManager* g_pCharacterManager;
