// The world a client reads ghosts into: the unit type manager, both sides'
// unit and world-map managers, and the client's empty map area.
#pragma once

#include "Root/Manager.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "World/WorldMapManager.h"

namespace Fuzz
{

inline void CreateGhostWorld()
{
    new AUnitTypeManager();
    for (int mode = 1; mode <= 2; ++mode)
    {
        g_NetworkedCreationMode = mode;
        new AUnitManager();
        new AWorldMapManager();
    }
    g_NetworkedCreationMode = 0;
    g_pClientWorldMapManager->CreateMapArea();
    g_pClientWorldMapManager->CreateEmptyContent();
}

} // namespace Fuzz
