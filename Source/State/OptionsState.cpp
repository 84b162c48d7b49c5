#include "State/OptionsState.h"

GIMBREL_REGISTER_CLASS(AFrontEndOptionsState, AFrontEndBaseState)

AFrontEndOptionsState::AFrontEndOptionsState(AGameStartSettings* settings) : AFrontEndBaseState(settings, true)
{
}

AFrontEndOptionsState::~AFrontEndOptionsState() = default;

void AFrontEndOptionsState::Update(float dt)
{
    if (!ReturnToDemoOnEscape(this))
        AFrontEndBaseState::Update(dt);
}
