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

    // Injected failures are given out once each. ErrDeviceLost from
    // begin-scene or present also starts a loss.
    // What a reset answers before it starts: its injected failure, a missing
    // parameter block, a loss not over yet, or live default-pool resources.
    Result ResetAnswer(const PresentParameters* params, int defaultPoolCount);
    // What begin-scene or present answers: its injected failure, else
    // ErrDeviceLost while lost, else Ok.
    Result BeginSceneAnswer() { return Answer(failBeginScene); }
    Result PresentAnswer() { return Answer(failPresent); }
    // What a creation answers before it starts: its injected failure, once.
    Result RenderTargetTextureAnswer() { return Take(failRenderTargetTexture); }
    Result DepthSurfaceAnswer() { return Take(failDepthSurface); }

    Result failBeginScene = Ok;
    Result failPresent = Ok;
    Result failReset = Ok;
    Result failRenderTargetTexture = Ok;
    Result failDepthSurface = Ok;

private:
    Result Answer(Result& slot);
    static Result Take(Result& slot);

    int m_lostAnswers = -1; // -1: not lost
};

} // namespace Gfx
