// An item of a character's inventory: what loot carries and containers hold.
#pragma once

#include "Gimbrel/Object.h"

class AInventoryItem : public Gimbrel::TObject
{
public:
    ~AInventoryItem() override = default;
};
