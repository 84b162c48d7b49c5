/*
 * Makes the loot for a level: items whose types are drawn by rank and weight, then cash that grows
 * with the level. GenerateLoot runs the whole sequence, and the item and cash draws share one
 * random source, so changing their order or number changes what follows.
 */
#include "Inventory/ItemGenerator.h"

#include <cmath>

#include "Gimbrel/Random.h"
#include "Inventory/InventoryItem.h"
#include "Inventory/ItemTypeManager.h"
#include "Root/SystemManager.h"
#include "Unit/UnitPowerUp.h"

AItemGenerator* g_pItemGenerator = nullptr;

GIMBREL_REGISTER_CLASS_EX(AItemGenerator, ACommonManager, GIMBREL_FACTORY(AItemGenerator), 1, -2,
                          &g_pItemGenerator, nullptr)

AItemGenerator::AItemGenerator()
{
    g_pItemGenerator = this;
}

AItemGenerator::~AItemGenerator()
{
    if (g_pItemGenerator == this)
        g_pItemGenerator = nullptr;
}

AInventoryItem* AItemGenerator::GenerateItem(int level)
{
    if (!g_pItemTypeManager || g_pItemTypeManager->GetTypeCount() == 0)
        return nullptr;
    const int index = g_pItemTypeManager->PickRandomType(level);
    // The type is not null here: PickRandomType returns a position in the list or 0, and the list
    // is not empty.
    const AItemType* type = g_pItemTypeManager->GetType(index);
    AInventoryItem* item = new AInventoryItem();
    item->SetSize(type->GetXSize(), type->GetYSize());
    item->SetItemType(index);
    return item;
}

void AItemGenerator::GiveItem(AInventoryItem* item, AUnit* unit)
{
    DropInventoryItem(item, unit);
}

// The limits themselves belong to the lower step: 1234 gives 1200, 1000 stays 1000, 57 gives 55
// and 7 stays 7.
int AItemGenerator::RoundCash(int amount)
{
    if (amount > 1000)
        return amount / 100 * 100;
    if (amount > 100)
        return amount / 10 * 10;
    if (amount > 10)
        return amount / 5 * 5;
    return amount;
}

int AItemGenerator::CashForDraw(int level, float r)
{
    const float low = 1.0f + 9.99f * float(level);
    const float high = 10.0f + 99.9f * float(level);
    const float x = low + r * (high - low);
    // Together with the halving below this rounds to the nearest whole number, halves upwards.
    // Level 10 with r 0.5 gives x about 554.95, doubled 1110, halved 555, and RoundCash makes it
    // 550.
    const int doubled = int(std::lround(2.0f * x + 0.5f));
    return RoundCash(doubled / 2);
}

void AItemGenerator::GenerateCash(int level, AUnit* unit)
{
    DropCash(CashForDraw(level, g_Random.GetFloat()), unit);
}

void AItemGenerator::GenerateLoot(int level, AUnit* unit)
{
    for (int i = 0; i < kLootItemCount; ++i)
    {
        if (AInventoryItem* item = GenerateItem(level))
            GiveItem(item, unit);
    }
    GenerateCash(level, unit);
}
