// A power-up ghost's update as the client reads it from the network or a
// demo: the first byte picks full or not, the rest is the update. Whatever
// the bytes, the kind is none or one of the eight, a ghost that never got a
// kind from a full update is removed, and an update cycles and spins it.
#include <cmath>

#include "FuzzSupport.h"
#include "GhostWorld.h"
#include "Root/Manager.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPowerUp.h"
#include "Unit/UnitType.h"
#include "Unit/UnitTypeData.h"
#include "World/WorldMapManager.h"

namespace
{

AUnitType* s_pPowerUp = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::CreateGhostWorld();
    s_pPowerUp = new AUnitType();
    s_pPowerUp->SetName("powerup_generic");
    s_pPowerUp->m_pClass = ASVUnitPowerUp::StaticClassInfo();
    s_pPowerUp->m_pGhostClass = ACLUnitPowerUp::StaticClassInfo();
    auto* model = new AUnitModelTypeData;
    model->m_ModelCount = 1;
    s_pPowerUp->AddTypeData(model);
    g_pUnitTypeManager->AddType(s_pPowerUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool full = (data[0] & 1) != 0;
    ACLUnitPowerUp* ghost = Fuzz::ReadNewGhost<ACLUnitPowerUp>(s_pPowerUp, data, size);
    const int type = ghost->GetPowerUpType();
    if (type < -1 || type >= POWERUP_TYPE_COUNT)
        Fuzz::Fail("kind out of range");
    if (full && type < 0 && !ghost->IsMarkedRemoved())
        Fuzz::Fail("a full update without a kind left the ghost");
    ghost->Update(1.0f / 30);
    const int shown = ghost->GetShownType();
    if (type >= 0 && (shown < 0 || shown >= POWERUP_TYPE_COUNT))
        Fuzz::Fail("shown kind out of range");
    if (!std::isfinite(ghost->GetSpinAngle()) || !std::isfinite(ghost->GetPosition()->Centre.x))
        Fuzz::Fail("not finite");
    Fuzz::DestroyGhost(ghost);
    return 0;
}
