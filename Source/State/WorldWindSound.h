// The looping wind behind a world: the 2D sound "worldwind" at volume 0.5
// whose frequency and volume drift toward random targets.
#pragma once

#include "Sound/SoundType.h"

class AWorldWindSound
{
public:
    // Starts the sound (nothing without a sound manager).
    AWorldWindSound();
    // Stops it.
    ~AWorldWindSound();
    AWorldWindSound(const AWorldWindSound&) = delete;
    AWorldWindSound& operator=(const AWorldWindSound&) = delete;

    // Only while the sound still plays: new targets every 1..3 s (frequency
    // scale 0.8..1.2, volume 0.4..1.0), 2% of the way to them each step.
    void Update(float dt);

    const ASoundHandle& GetHandle() const { return m_Handle; }
    const ASoundModulation& GetModulation() const { return m_Current; }

private:
    ASoundHandle m_Handle;
    ASoundModulation m_Current;
    ASoundModulation m_Target;
    float m_FrequencyCountdown = 0.0f;
    float m_VolumeCountdown = 0.0f;
};
