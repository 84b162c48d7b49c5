#include "State/GameStates.h"

#include "Sound/MusicManager.h"

GIMBREL_REGISTER_CREATABLE(AServerGameState, AGameState)
GIMBREL_REGISTER_CREATABLE(AThirdPersonGameState, AGameState)

AServerGameState::AServerGameState() = default;
AServerGameState::~AServerGameState() = default;

AThirdPersonGameState::AThirdPersonGameState()
{
    if (g_pMusicManager)
        g_pMusicManager->SetContext(4);
}
AThirdPersonGameState::~AThirdPersonGameState() = default;

void AThirdPersonGameState::Update(float)
{
    HandleDebugKeys();
}

bool AThirdPersonGameState::IsSceneVisible()
{
    return true;
}
