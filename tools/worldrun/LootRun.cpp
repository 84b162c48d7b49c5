/*
 * Tests loot generation in the live server world. One crate is placed on the loaded level, loot is
 * generated on it again and again, and each drop is read back from the server's unit list instead
 * of from the generator. After a drop is printed its units are marked and swept, so that they are
 * not counted again with the next one. The level and the server managers must exist before the run
 * starts, while the item managers live only as long as the run.
 */
#include "tools/worldrun/LootRun.h"

#include <cstdio>
#include <vector>

#include "Inventory/InventoryItem.h"
#include "Inventory/ItemCategoryManager.h"
#include "Inventory/ItemGenerator.h"
#include "Inventory/ItemTypeManager.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPowerUp.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace WorldRun
{

namespace
{

// The first spawn point of the level's rooms.
bool FindFirstSpawnPoint(AMapArea& area, D3DXVECTOR3& position)
{
    const AMapRoomGraph& graph = *area.GetRoomGraph();
    for (int i = 0; i < graph.GetRoomCount(); ++i)
    {
        const AMapRoomNode* room = graph.GetRoom(i);
        if (room->GetSpawnPointCount() > 0)
        {
            position = room->GetSpawnPoint(0).m_Position;
            return true;
        }
    }
    return false;
}

// Prints the drop's "item" units, items first, and removes them.
int PrintDrop(int drop)
{
    std::vector<ASVUnitItem*> items;
    for (AUnit* unit : g_pServerUnitManager->GetUnits())
        if (!unit->IsMarkedRemoved() && unit->IsKindOf<ASVUnitItem>())
            items.push_back(static_cast<ASVUnitItem*>(unit));
    // Counts only units that carry an inventory item. Cash units have none, so they are skipped
    // here and printed by the second loop.
    int printed = 0;
    for (ASVUnitItem* unit : items)
    {
        const AInventoryItem* item = unit->GetInventoryItem();
        if (!item)
            continue;
        const AItemType* type = item->GetItemType();
        std::printf("loot %d item %s %dx%d\n", drop, type ? type->GetName() : "(no type)", item->GetWidth(),
                    item->GetHeight());
        ++printed;
    }
    for (ASVUnitItem* unit : items)
    {
        if (!unit->GetInventoryItem())
            std::printf("loot %d cash %d\n", drop, unit->GetCash());
        g_pServerUnitManager->MarkRemoved(unit);
    }
    g_pServerUnitManager->RemoveMarkedUnits();
    return printed;
}

} // namespace

int RunLootDrops(int level, int drops)
{
    AMapArea* area = g_pServerWorldMapManager ? g_pServerWorldMapManager->GetMapArea() : nullptr;
    D3DXVECTOR3 position;
    // The tests run left to right, so the area is known to exist before the search uses it, and
    // position is set only if the search succeeds.
    if (!area || !area->GetRootSection() || !g_pServerUnitManager || !FindFirstSpawnPoint(*area, position))
    {
        std::fprintf(stderr, "No spawn point for the crate\n");
        return 1;
    }
    AItemCategoryManager categories;
    AItemTypeManager types;
    AItemGenerator generator;
    std::printf("loot: level %d, %d item types\n", level, types.GetTypeCount());
    AUnitCreateData data;
    data.m_Position = position;
    data.m_pStartSection = area->GetRootSection();
    AUnit* crate = g_pServerUnitManager->CreateUnitByName("crate", &data);
    if (!crate)
    {
        std::fprintf(stderr, "No \"crate\" was made\n");
        return 1;
    }
    int result = 0;
    for (int drop = 1; drop <= drops; ++drop)
    {
        generator.GenerateLoot(level, crate);
        // A wrong item count fails the run but does not stop it, so the remaining drops are still
        // printed.
        if (PrintDrop(drop) != AItemGenerator::kLootItemCount)
            result = 1;
    }
    g_pServerUnitManager->DestroyAllUnits();
    g_pServerUnitManager->RemoveMarkedUnits();
    return result;
}

} // namespace WorldRun
