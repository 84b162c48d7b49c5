// The world a client reads ghosts into: the unit type manager, both sides'
// unit and world-map managers, and the client's empty map area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Network/NetworkBitStream.h"
#include "Root/Manager.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "Unit/UnitTypeData.h"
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

// A player-controlled type whose ghosts carry rotation and velocity and
// draw models; the caller adds its control block and registers it.
inline AUnitType* NewControllableType(const char* name, int models)
{
    auto* type = new AUnitType();
    type->SetName(name);
    type->m_pClass = ASVUnitControllablePlayer::StaticClassInfo();
    type->m_pGhostClass = ACLUnitControllable::StaticClassInfo();
    auto* model = new AUnitModelTypeData;
    model->m_bRequiresRotation = true;
    model->m_bRequiresVelocity = true;
    model->m_ModelCount = models;
    type->AddTypeData(model);
    return type;
}

// A new ghost of the type (its ghost class a T) in the client's area after
// it read the update: the first byte picks full or not (size at least 1),
// the rest is the update.
template <class T = ACLUnitControllable>
T* ReadNewGhost(AUnitType* type, const std::uint8_t* data, std::size_t size)
{
    AUnitCreateData create;
    create.m_pStartSection = g_pClientWorldMapManager->GetMapArea()->GetRootSection();
    auto* ghost = static_cast<T*>(g_pClientUnitManager->CreateUnitOfClass(type, type->GetGhostClass(), &create));
    if (!ghost)
        Fail("no ghost");
    std::vector<std::uint8_t> buffer(data + 1, data + size);
    ANetworkBitStream stream;
    stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
    ghost->ReadGhost(stream, (data[0] & 1) != 0, 0);
    stream.DetachBuffer();
    return ghost;
}

inline void DestroyGhost(AUnit* ghost)
{
    g_pClientUnitManager->DestroyUnit(ghost);
    g_pClientUnitManager->RemoveMarkedUnits();
}

} // namespace Fuzz
