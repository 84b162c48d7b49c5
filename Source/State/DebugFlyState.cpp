/*
 * Moves a free camera and handles the debug keys each update, while the scene stays visible in an
 * area looked up afresh on every call.
 */
#include "State/DebugFlyState.h"

#include "Player/PlayerManager.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CREATABLE(ADebugFlyState, AGameState)

ADebugFlyState::ADebugFlyState() = default;
ADebugFlyState::~ADebugFlyState() = default;

void ADebugFlyState::Update(float dt)
{
    UpdateDebugFlyCamera(dt);
    HandleDebugKeys();
}

bool ADebugFlyState::IsSceneVisible()
{
    return true;
}

AMapArea* ADebugFlyState::GetSceneArea()
{
    // An index of -1 means no local player; a player without a unit area also falls through to the
    // map's area.
    if (g_pClientPlayerManager && g_pClientPlayerManager->GetLocalPlayerIndex() != -1)
    {
        if (AMapArea* area = g_pClientPlayerManager->GetPlayerUnitArea(g_pClientPlayerManager->GetLocalPlayerIndex(),
                                                                        g_pClientPlayerManager->GetLocalPlayerTable()))
            return area;
    }
    return g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
}
