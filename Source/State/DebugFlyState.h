// The debug fly state: a free camera over whatever the client shows.
#pragma once

#include "Root/GameState.h"

class ADebugFlyState : public AGameState
{
    GIMBREL_CLASS(ADebugFlyState)
public:
    ADebugFlyState();
    ~ADebugFlyState() override;

    void Update(float dt) override;
};
