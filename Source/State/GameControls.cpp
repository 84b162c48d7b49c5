/*
 * Turns held keys into steering, throttle and button bits for a player control. UpdateControls
 * keeps a hold and a release time for each steering side between calls; UpdateSide advances them
 * by dt, and SteerRamp and ReleaseRamp turn them into a steering value. It should run once per
 * step, since each call moves the times on by dt.
 */
#include "State/GameControls.h"

#include <algorithm>

#include "Gimbrel/Helpers.h"
#include "Input/InputManager.h"
#include "Unit/PlayerControl.h"

GIMBREL_REGISTER_CREATABLE(AGameControlsHelper, Gimbrel::TObject)

namespace
{

struct AKeyBit
{
    int key;
    unsigned bit;
};

const AKeyBit kButtonKeys[] = {
    {KEY_SPACE, AGameControlsHelper::BUTTON_JUMP},       {KEY_RCONTROL, AGameControlsHelper::BUTTON_TURN_OVER},
    {KEY_LCONTROL, AGameControlsHelper::BUTTON_TURN_OVER}, {KEY_RSHIFT, AGameControlsHelper::BUTTON_FIRE},
    {KEY_LSHIFT, AGameControlsHelper::BUTTON_FIRE},      {KEY_ENTER, AGameControlsHelper::BUTTON_FIRE},
    {KEY_BACKSPACE, AGameControlsHelper::BUTTON_RESPAWN},
};

bool Down(int key)
{
    return g_pInputManager && g_pInputManager->IsDown(key, g_pInputManager->GetCurrentSnapshot());
}

bool EitherDown(int a, int b)
{
    return Down(a) || Down(b);
}

// One steering key: hold grows while down (continuing from the release
// value), release fades after it; a press clears the other side's release.
void UpdateSide(bool down, float dt, float& hold, float& release, float& otherRelease)
{
    if (down)
    {
        // With 0.1 seconds of release left, a new press goes on from 0.1 and not from 0, so quick
        // taps don't restart the ramp.
        hold = std::max(hold, release) + dt;
        release = std::min(hold, AGameControlsHelper::kReleaseTime);
        otherRelease = 0.0f;
    }
    else
    {
        hold = 0.0f;
        release = std::max(release - dt, 0.0f);
    }
}

} // namespace

AGameControlsHelper::AGameControlsHelper() : m_LeftHold(0.0f), m_RightHold(0.0f), m_LeftRelease(0.0f), m_RightRelease(0.0f)
{
}

AGameControlsHelper::~AGameControlsHelper() = default;

float AGameControlsHelper::SteerRamp(float t)
{
    if (t >= kFullTime)
        return 1.0f;
    // Both segments give kFirstSegmentValue at kFirstSegmentTime, so the ramp bends there without
    // a jump.
    if (t >= kFirstSegmentTime)
        return MapRangeClamped(kFirstSegmentTime, kFullTime, t, kFirstSegmentValue, 1.0f);
    return MapRangeClamped(0.0f, kFirstSegmentTime, t, 0.0f, kFirstSegmentValue);
}

float AGameControlsHelper::ReleaseRamp(float release)
{
    // Fades in a straight line: with half of kReleaseTime left, the result is half of
    // SteerRamp(kReleaseTime).
    return SteerRamp(kReleaseTime) * Clamp(release / kReleaseTime, 0.0f, 1.0f);
}

void AGameControlsHelper::UpdateControls(float dt, APlayerControl* control)
{
    float throttle = EitherDown(KEY_UP, KEY_W) ? 1.0f : 0.0f;
    if (EitherDown(KEY_DOWN, KEY_S))
        throttle -= 1.0f;
    const bool left = EitherDown(KEY_LEFT, KEY_A), right = EitherDown(KEY_RIGHT, KEY_D);
    UpdateSide(left, dt, m_LeftHold, m_LeftRelease, m_RightRelease);
    UpdateSide(right, dt, m_RightHold, m_RightRelease, m_LeftRelease);

    float steering = 0.0f;
    // Both sides held at once match none of these cases and leave the steering at 0.
    if (m_RightHold > 0.0f && m_LeftHold == 0.0f)
        steering = SteerRamp(m_RightHold);
    else if (m_RightHold == 0.0f && m_LeftHold > 0.0f)
        steering = -SteerRamp(m_LeftHold);
    else if (m_RightHold == 0.0f && m_LeftHold == 0.0f)
    {
        if (m_RightRelease > 0.0f && m_LeftRelease == 0.0f)
            steering = ReleaseRamp(m_RightRelease);
        else if (m_LeftRelease > 0.0f && m_RightRelease == 0.0f)
            steering = -ReleaseRamp(m_LeftRelease);
    }

    for (const AKeyBit& key : kButtonKeys)
        if (Down(key.key))
            control->m_Flags |= key.bit;
    // Axes and flags are added to what the control already holds, so the keys combine with input
    // put there earlier.
    control->m_AxisX += steering;
    control->m_AxisY += throttle;
}
