// The character choice of the front end.
#pragma once

#include "State/FrontEndStates.h"

// The list of saved characters.
class AFrontEndSelectCharacterState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndSelectCharacterState)
public:
    // afterChoice: -1 back to the attract mode, 0 on to the campaign.
    explicit AFrontEndSelectCharacterState(AGameStartSettings* settings = nullptr, int afterChoice = -1);
    ~AFrontEndSelectCharacterState() override;
    void Update(float dt) override;

    int GetAfterChoice() const { return m_AfterChoice; }

private:
    int m_AfterChoice;
};

// The client state becomes the character choice with the settings.
void StartCharacterChoice(AGameStartSettings* settings, int afterChoice);
