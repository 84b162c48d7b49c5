// The states of a running game: the server's, which leaves all play to the
// managers' tasks, and the client's third-person play state.
#pragma once

#include "Root/GameState.h"
#include "State/ThirdPersonState.h"

class AServerGameState : public AGameState
{
    GIMBREL_CLASS(AServerGameState)
public:
    AServerGameState();
    ~AServerGameState() override;
};
