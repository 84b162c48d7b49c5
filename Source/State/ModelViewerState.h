// The model viewer of the front end's extras.
#pragma once

#include "Root/GameState.h"

class AModelViewerState : public AGameState
{
    GIMBREL_CLASS(AModelViewerState)
public:
    AModelViewerState();
    ~AModelViewerState() override;
    void Update(float dt) override;
    bool IsSceneVisible() override;
};
