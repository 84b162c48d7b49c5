// The debug fly state: a free camera over whatever the client shows.
#pragma once

#include "Root/GameState.h"

class ADebugFlyState : public AGameState
{
    GIMBREL_CLASS(ADebugFlyState)
public:
    ADebugFlyState();
    ~ADebugFlyState() override;

    // The camera first: the debug keys may leave (delete) the state.
    void Update(float dt) override;
    bool IsSceneVisible() override;
    // The local player's slot's area (a watched player's in a playback),
    // else the client map's area.
    AMapArea* GetSceneArea() override;
};
