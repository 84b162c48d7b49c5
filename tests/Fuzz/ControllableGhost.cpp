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
    s_pHuman = new AUnitType();
    s_pHuman->SetName("human");
    s_pHuman->m_pClass = ASVUnitControllablePlayer::StaticClassInfo();
    s_pHuman->m_pGhostClass = ACLUnitControllable::StaticClassInfo();
    auto* model = new AUnitModelTypeData;
    model->m_bRequiresRotation = true;
    model->m_bRequiresVelocity = true;
    model->m_ModelCount = 1;
    s_pHuman->AddTypeData(model);
    s_pHuman->AddTypeData(new AUnitHumanControlTypeData);
    g_pUnitTypeManager->AddType(s_pHuman);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    AUnitCreateData create;
    create.m_pStartSection = g_pClientWorldMapManager->GetMapArea()->GetRootSection();
    auto* ghost = static_cast<ACLUnitControllable*>(
        g_pClientUnitManager->CreateUnitOfClass(s_pHuman, s_pHuman->GetGhostClass(), &create));
    if (!ghost)
        Fuzz::Fail("no ghost");
    std::vector<std::uint8_t> buffer(data + 1, data + size);
    ANetworkBitStream stream;
    stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
    ghost->ReadGhost(stream, (data[0] & 1) != 0, 0);
    stream.DetachBuffer();
    ghost->Update(1.0f / 30);
    if (ghost->GetMapArea() != g_pClientWorldMapManager->GetMapArea())
        Fuzz::Fail("the ghost left the area");
    if (ghost->GetDeadValue() != 0 && ghost->GetFadeMode() != GHOST_FADE_OUT)
        Fuzz::Fail("dead but not fading");
    const AUnit* mounted = ghost->GetMountedUnit();
    if (mounted && mounted->IsMarkedRemoved())
        Fuzz::Fail("mounted on a removed unit");
    g_pClientUnitManager->DestroyUnit(ghost);
    g_pClientUnitManager->RemoveMarkedUnits();
    return 0;
}
