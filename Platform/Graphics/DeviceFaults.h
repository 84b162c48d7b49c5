// Test-only faults of a device (internal to the graphics layer): a loss
// that TestCooperativeLevel walks from lost to not-reset, and one-shot
// failures of the next begin-scene, present or reset.
#pragma once

#include "Platform/Graphics/GraphicsTypes.h"

namespace Gfx
{

class DeviceFaults
{
public:
    // Lost for lostAnswers more questions, then not reset until a reset.
    void StartLoss(int lostAnswers);
    void EndLoss() { m_lostAnswers = -1; }
    bool IsLost() const { return m_lostAnswers >= 0; }
    // Still answering lost: a reset fails with ErrDeviceLost.
    bool IsStillLost() const { return m_lostAnswers > 0; }
    Result TestCooperativeLevel();

    // The injected failure of the next call, or Ok; each is given out once.
    // ErrDeviceLost from begin-scene or present also starts a loss.
    Result TakeResetFailure();
    // What begin-scene or present answers: its injected failure, else
    // ErrDeviceLost while lost, else Ok.
    Result BeginSceneAnswer() { return Answer(failBeginScene); }
    Result PresentAnswer() { return Answer(failPresent); }

    Result failBeginScene = Ok;
    Result failPresent = Ok;
    Result failReset = Ok;

private:
    Result Answer(Result& slot);

    int m_lostAnswers = -1; // -1: not lost
};

} // namespace Gfx
