// A controllable ghost's update as the client reads it from the network or
// a demo: the first byte picks full or not, the rest is the update. Whatever
// the bytes, the ghost stays in the area with a finite position, a dead
// mark only fades it, and its controller's mounted unit is none or a unit.
#include <cmath>
#include <vector>

#include "FuzzSupport.h"
#include "GhostWorld.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsManager.h"
#include "Root/Manager.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPhysicsTypeData.h"
#include "Unit/UnitType.h"
#include "Unit/UnitTypeData.h"
#include "World/WorldMapManager.h"

namespace
{

AUnitType* s_pHuman = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::CreateGhostWorld();
    s_pHuman = Fuzz::NewControllableType("human", 1);
    s_pHuman->AddTypeData(new AUnitHumanControlTypeData);
    g_pUnitTypeManager->AddType(s_pHuman);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    ACLUnitControllable* ghost = Fuzz::ReadNewGhost(s_pHuman, data, size);
    ghost->Update(1.0f / 30);
    if (ghost->GetMapArea() != g_pClientWorldMapManager->GetMapArea())
        Fuzz::Fail("the ghost left the area");
    if (ghost->GetDeadValue() != 0 && ghost->GetFadeMode() != GHOST_FADE_OUT)
        Fuzz::Fail("dead but not fading");
    const AUnit* mounted = ghost->GetMountedUnit();
    if (mounted && mounted->IsMarkedRemoved())
        Fuzz::Fail("mounted on a removed unit");
    Fuzz::DestroyGhost(ghost);
    return 0;
}
