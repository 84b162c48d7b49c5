#include "State/CharacterStates.h"

#include "Root/GameState.h"

GIMBREL_REGISTER_CREATABLE(AFrontEndSelectCharacterState, AFrontEndBaseState)

AFrontEndSelectCharacterState::AFrontEndSelectCharacterState(AGameStartSettings* settings, int afterChoice)
    : AFrontEndBaseState(settings, true, true), m_AfterChoice(afterChoice)
{
}

AFrontEndSelectCharacterState::~AFrontEndSelectCharacterState() = default;

void AFrontEndSelectCharacterState::Update(float dt)
{
    if (!ReturnToDemoOnEscape(this))
        AFrontEndBaseState::Update(dt);
}

void StartCharacterChoice(AGameStartSettings* settings, int afterChoice)
{
    if (g_pClientStateManager)
        g_pClientStateManager->SetState(new AFrontEndSelectCharacterState(settings, afterChoice));
    else
        delete settings;
}
