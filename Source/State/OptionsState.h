// The options screen of the front end.
#pragma once

#include "State/FrontEndStates.h"

class AFrontEndOptionsState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndOptionsState)
public:
    explicit AFrontEndOptionsState(AGameStartSettings* settings);
    ~AFrontEndOptionsState() override;
    void Update(float dt) override;
};
