#include "State/GameStates.h"

GIMBREL_REGISTER_CREATABLE(AServerGameState, AGameState)
GIMBREL_REGISTER_CREATABLE(AThirdPersonGameState, AGameState)

AServerGameState::AServerGameState() = default;
AServerGameState::~AServerGameState() = default;

AThirdPersonGameState::AThirdPersonGameState() = default;
AThirdPersonGameState::~AThirdPersonGameState() = default;

void AThirdPersonGameState::Update(float)
{
    HandleDebugKeys();
}

bool AThirdPersonGameState::IsSceneVisible()
{
    return true;
}
