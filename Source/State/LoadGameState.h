// The loading state: from the front end (or a restart) into a running game.
// It shows a box with the text of each step and a quit choice; the hosting
// process creates the level, the server game state and the rules; then it
// waits for the level and the rules state to reach the client and hands
// over to the play state. A quit or a time-out shows the failure and
// returns to the attract mode.
#pragma once

#include "State/FrontEndStates.h"

class AGuiMessageBox;

class ALoadGameState : public AFrontEndBaseState
{
    GIMBREL_CLASS(ALoadGameState)
public:
    enum
    {
        STEP_INITIAL = 0,
        STEP_CREATING_MAP = 1,
        STEP_RECEIVING_MAP = 2,
        STEP_WAITING = 3,
        STEP_READY = 4,
        STEP_FAILED = 5,
        STEP_COUNT = 6,
    };
    // The longest wait for the rules state, and the failure's showing time
    // (a quit shortens it once the first part has passed).
    static constexpr float kRulesWaitSeconds = 5.0f;
    static constexpr float kFailedSeconds = 3.0f;
    static constexpr float kFailedQuitSeconds = 0.5f;

    // The settings pass to the state.
    explicit ALoadGameState(AGameStartSettings* settings, bool withSky = false);
    ~ALoadGameState() override;

    void Update(float dt) override;
    bool IsSceneVisible() override;

    void SetStep(int step);
    int GetStep() const { return m_Step; }
    float GetTimeInStep() const { return m_TimeInStep; }
    AGuiMessageBox* GetMessageBox() const { return m_pMessageBox; }

    // The locale key of a step's text.
    static const char* GetStepTextId(int step);
    // Seconds of work per step, shared by every loading state.
    static float GetStepSeconds(int step) { return s_StepSeconds[step]; }

private:
    // Each returns false once the state has been replaced.
    void DoInitialStep();
    void DoCreateMapStep();
    bool DoWaitingStep();
    bool DoFailedStep(bool quit);
    void HandOver();

    static float s_StepSeconds[STEP_COUNT];

    int m_Step;
    float m_TimeInStep;
    AGuiMessageBox* m_pMessageBox;
};
