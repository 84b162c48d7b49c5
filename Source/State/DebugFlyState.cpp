#include "State/DebugFlyState.h"

GIMBREL_REGISTER_CREATABLE(ADebugFlyState, AGameState)

ADebugFlyState::ADebugFlyState() = default;
ADebugFlyState::~ADebugFlyState() = default;

void ADebugFlyState::Update(float dt)
{
    HandleDebugKeys();
    UpdateDebugFlyCamera(dt);
}
