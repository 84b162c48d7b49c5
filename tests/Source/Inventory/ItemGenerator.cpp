// The item generator: cash amounts and their rounding, generated items.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "Gimbrel/Random.h"
#include "Inventory/ItemGenerator.h"
#include "InventoryTestSupport.h"
#include "Root/SystemManager.h"

using namespace InventoryTest;

namespace
{

// Rounding goes down, to a step that grows with the amount: 47 becomes 45 (step 5), 999 becomes
// 990 (step 10) and 1999 becomes 1900 (step 100).
TEST(ItemGenerator, CashIsRoundedByItsSize)
{
    struct Case
    {
        int amount;
        int rounded;
    };
    for (const Case& c : {Case{1, 1}, Case{10, 10}, Case{11, 10}, Case{47, 45}, Case{100, 100}, Case{105, 100},
                          Case{999, 990}, Case{1000, 1000}, Case{1999, 1900}, Case{2008, 2000}})
        EXPECT_EQ(AItemGenerator::RoundCash(c.amount), c.rounded) << c.amount;
}

TEST(ItemGenerator, CashRangesPerLevel)
{
    struct Case
    {
        int level;
        int low;
        int high;
    };
    for (const Case& c : {Case{0, 1, 10}, Case{1, 10, 110}, Case{20, 200, 2000}})
    {
        EXPECT_EQ(AItemGenerator::CashForDraw(c.level, 0.0f), c.low) << c.level;
        // 0.99999994 is the largest float below 1, so this is the last draw of a range that
        // excludes 1, and it must still reach the high end.
        EXPECT_EQ(AItemGenerator::CashForDraw(c.level, 0.99999994f), c.high) << c.level;
    }
    std::set<int> levelZero;
    for (int i = 0; i < 1000; ++i)
        levelZero.insert(AItemGenerator::CashForDraw(0, float(i) / 1000.0f));
    EXPECT_EQ(levelZero, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "level 0 is not rounded";
    for (int i = 0; i < 1000; ++i)
    {
        const int amount = AItemGenerator::CashForDraw(20, float(i) / 1000.0f);
        // Level 20 starts at 200, so the step of 5 for small amounts cannot occur here.
        EXPECT_EQ(amount % (amount > 1000 ? 100 : 10), 0) << amount;
    }
}

TEST(ItemGenerator, ItemsTakeTheirTypesSize)
{
    auto generator = std::make_unique<AItemGenerator>();
    {
        // The inner block destroys these managers, so the same generator is tried first with an
        // empty type manager and then with none.
        ItemManagers empty(false);
        EXPECT_EQ(generator->GenerateItem(3), nullptr) << "no types";
    }
    EXPECT_EQ(generator->GenerateItem(3), nullptr) << "no type manager";
    ItemManagers managers;
    g_Random.Seed(3);
    std::set<int> types;
    for (int i = 0; i < 200; ++i)
    {
        // The caller owns the generated item.
        std::unique_ptr<AInventoryItem> item(generator->GenerateItem(20));
        ASSERT_NE(item, nullptr);
        const AItemType* type = item->GetItemType();
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(item->GetWidth(), type->GetXSize());
        EXPECT_EQ(item->GetHeight(), type->GetYSize());
        // The distance is negative for types above the level and has no lower bound here; from 5
        // upwards a type is never drawn.
        EXPECT_LT(type->GetRankDistance(20), 5);
        types.insert(item->GetItemTypeIndex());
    }
    EXPECT_GT(types.size(), 1u);
    EXPECT_EQ(generator->GetClassInfo()->GetPriority(), -2);
}

} // namespace
