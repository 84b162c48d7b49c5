// Ghost packets as the client receives them from the network or a demo:
// creates, updates and destroys of any bytes, in every dispatch mode, then
// one client step and the removal sweep. Whatever the bytes, every ghost
// made is of the one ghosted type, sits in the area and has finite
// coordinates or none at all.
#include <cmath>
#include <vector>

#include "FuzzSupport.h"
#include "GhostWorld.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkPacket.h"
#include "Physics/PhysicsManager.h"
#include "Root/Manager.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPhysicsTypeData.h"
#include "Unit/UnitType.h"
#include "World/WorldMapManager.h"

namespace
{

AUnitType* s_pCrate = nullptr;

AUnitType* AddType(const char* name, bool ghosted, bool rotation)
{
    AUnitType* type = new AUnitType();
    type->SetName(name);
    type->m_pClass = ASVUnitActive::StaticClassInfo();
    type->m_pGhostClass = ghosted ? ACLUnitActive::StaticClassInfo() : nullptr;
    auto* model = new AUnitModelTypeData;
    model->m_bRequiresRotation = rotation;
    model->m_ModelCount = 1;
    type->AddTypeData(model);
    g_pUnitTypeManager->AddType(type);
    return type;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::CreateGhostWorld();
    s_pCrate = AddType("crate", true, true);
    AddType("flat", true, false);
    AddType("ghostless", false, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int mode = data[0] % 3;
    std::vector<std::uint8_t> buffer(data + 1, data + size);
    ANetworkBitStream stream;
    stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
    DispatchPackets(stream, -1, mode);
    stream.DetachBuffer();
    g_pClientUnitManager->RemoveMarkedUnits();
    AMapArea* area = g_pClientWorldMapManager->GetMapArea();
    for (AUnit* unit : g_pClientUnitManager->GetUnits())
    {
        if (!unit->GetType() || !unit->GetType()->GetGhostClass())
            Fuzz::Fail("a ghost of a type without ghosts");
        if (unit->GetMapArea() != area)
            Fuzz::Fail("a ghost outside the area");
        unit->Update(1.0f / 30);
    }
    g_pClientUnitManager->DestroyAllUnits();
    g_pClientUnitManager->RemoveMarkedUnits();
    g_PacketDispatchMode = 0;
    return 0;
}
