// A defeated computer-driven unit drops its loot through the item
// generator: three items of level 1 and cash beside it.
#include <gtest/gtest.h>

#include <vector>

#include "Gimbrel/Random.h"
#include "Inventory/ItemGenerator.h"
#include "InventoryTestSupport.h"
#include "Root/SystemManager.h"
#include "Source/Unit/ControllableTestSupport.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPowerUp.h"

using namespace UnitTest;

namespace
{

class LootDrops : public ::testing::Test, public ControllableWorld
{
protected:
    LootDrops()
    {
        // The server class given here is the one that Items() looks for among the units.
        AUnitType* item = m_Managers.AddType("item", ASVUnitItem::StaticClassInfo(), ACLUnitActive::StaticClassInfo());
        AddPhysicsBlock(item, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(0.5f, 0.5f, 0.5f))->m_Mass = 1.0f;
    }
    ~LootDrops() override
    {
        // The body of the destructor runs before m_Items is destroyed, so dropped units and the
        // items they carry go while the item types still exist.
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
    }
    std::vector<ASVUnitItem*> Items()
    {
        std::vector<ASVUnitItem*> items;
        for (AUnit* unit : g_pServerUnitManager->GetUnits())
            if (unit->IsKindOf<ASVUnitItem>())
                items.push_back(static_cast<ASVUnitItem*>(unit));
        return items;
    }

    InventoryTest::ItemManagers m_Items;
};

TEST_F(LootDrops, ComputerUnitsDropThreeItemsAndCash)
{
    auto* follower = static_cast<ASVUnitControllableAI*>(
        Make(HumanType("follower", ASVUnitControllableAI::StaticClassInfo()), D3DXVECTOR3(0, 0, 5)));
    follower->DropLoot();
    EXPECT_TRUE(Items().empty()) << "no generator, no loot";

    // Nothing hands the generator to DropLoot; constructing it is enough for the next call to find
    // it.
    AItemGenerator generator;
    g_Random.Seed(9);
    follower->DropLoot();
    int items = 0;
    int cash = 0;
    for (ASVUnitItem* unit : Items())
    {
        // A dropped unit carries either an item or cash, so a null item marks the cash.
        if (const AInventoryItem* item = unit->GetInventoryItem())
        {
            ++items;
            ASSERT_NE(item->GetItemType(), nullptr);
            EXPECT_LT(item->GetItemType()->GetRankDistance(1), 5);
            EXPECT_EQ(item->GetWidth(), item->GetItemType()->GetXSize());
        }
        else
        {
            ++cash;
            // 10 to 110 is the range of CashForDraw for level 1.
            EXPECT_GE(unit->GetCash(), 10);
            EXPECT_LE(unit->GetCash(), 110);
        }
    }
    EXPECT_EQ(items, AItemGenerator::kLootItemCount);
    EXPECT_EQ(cash, 1);

    // Without item types only the cash drops.
    g_pServerUnitManager->DestroyAllUnits();
    // The first follower and its four drops must be gone, or Items() would count them again. The
    // old pointer is dead after this, hence the new follower.
    g_pServerUnitManager->RemoveMarkedUnits();
    follower = static_cast<ASVUnitControllableAI*>(
        Make(HumanType("follower2", ASVUnitControllableAI::StaticClassInfo()), D3DXVECTOR3(0, 0, 5)));
    m_Items.m_pTypes->Clear();
    follower->DropLoot();
    // The size of 1 also shows that no empty units are dropped in place of the missing items.
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_EQ(Items()[0]->GetInventoryItem(), nullptr);
}

} // namespace
