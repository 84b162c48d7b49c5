// The keyboard into the local player's control record: throttle, steering
// with a ramp that grows while a steering key is held and fades after its
// release, and the button bits.
#pragma once

#include "Gimbrel/Object.h"

class APlayerControl;

class AGameControlsHelper : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGameControlsHelper)
public:
    // Steering ramp: 0.6 at 0.4 s, 1.0 at 0.9 s; a release fades in 0.1 s.
    static constexpr float kFirstSegmentTime = 0.4f;
    static constexpr float kFirstSegmentValue = 0.6f;
    static constexpr float kFullTime = 0.9f;
    static constexpr float kReleaseTime = 0.1f;

    // The control's button bits the keys set.
    enum : unsigned
    {
        BUTTON_JUMP = 0x1,
        BUTTON_TURN_OVER = 0x2,
        BUTTON_RESPAWN = 0x4,
        BUTTON_FIRE = 0x8,
    };

    AGameControlsHelper();
    ~AGameControlsHelper() override;

    // Adds steering to the x axis and throttle to the y axis and sets the
    // button bits (the caller builds the record empty).
    void UpdateControls(float dt, APlayerControl* control);

    static float SteerRamp(float t);
    static float ReleaseRamp(float release);

private:
    float m_LeftHold;
    float m_RightHold;
    float m_LeftRelease;
    float m_RightRelease;
};
