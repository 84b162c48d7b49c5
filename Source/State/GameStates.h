// The states of a running game: the server's, which leaves all play to the
// managers' tasks, and the client's third-person play state (a placeholder
// that shows the scene and handles the debug keys).
#pragma once

#include "Root/GameState.h"

class AServerGameState : public AGameState
{
    GIMBREL_CLASS(AServerGameState)
public:
    AServerGameState();
    ~AServerGameState() override;
};

class AThirdPersonGameState : public AGameState
{
    GIMBREL_CLASS(AThirdPersonGameState)
public:
    AThirdPersonGameState();
    ~AThirdPersonGameState() override;

    void Update(float dt) override;
    bool IsSceneVisible() override;
};
