// Loot: random items for a level and random cash, dropped beside a unit.
#pragma once

#include "Root/Manager.h"

class AInventoryItem;
class AUnit;

class AItemGenerator : public ACommonManager
{
    GIMBREL_CLASS(AItemGenerator)
public:
    static constexpr int kLootItemCount = 3;

    AItemGenerator();
    ~AItemGenerator() override;

    // A new item (the caller's) of a type picked for the level, with the
    // type's size; null when there are no item types.
    AInventoryItem* GenerateItem(int level);
    // The unit drops the item (taking it; deleted when no drop was made).
    void GiveItem(AInventoryItem* item, AUnit* unit);
    // The unit drops a random amount for the level.
    void GenerateCash(int level, AUnit* unit);
    // Three items and cash.
    void GenerateLoot(int level, AUnit* unit);

    // The amount of a draw r in [0, 1) at the level, rounded by RoundCash.
    static int CashForDraw(int level, float r);
    // Above 1000 down to a multiple of 100, above 100 of 10, above 10 of 5.
    static int RoundCash(int amount);
};

extern AItemGenerator* g_pItemGenerator;
