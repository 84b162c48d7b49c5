/*
 * Plays one looping sound and makes it wander: Update picks random targets on two separate
 * countdowns and eases the current modulation toward them. Both countdowns start at zero, so the
 * first Update already picks targets.
 */
#include "State/WorldWindSound.h"

#include "Gimbrel/Random.h"
#include "Root/SystemManager.h"
#include "Sound/SoundManager.h"

namespace
{
constexpr float kStartVolume = 0.5f;
}

AWorldWindSound::AWorldWindSound()
{
    m_Current.m_Volume = kStartVolume;
    m_Target = m_Current;
    if (!g_pSoundManager)
        return;
    if (ASoundType* type = g_pSoundManager->GetSoundType("worldwind"))
    {
        ASoundPlayParams params(1);
        params.m_Volume = kStartVolume;
        type->Play(m_Handle, params);
    }
}

AWorldWindSound::~AWorldWindSound()
{
    m_Handle.Stop();
}

void AWorldWindSound::Update(float dt)
{
    ASoundBuffer* buffer = m_Handle.GetBuffer();
    if (!buffer)
        return;
    m_FrequencyCountdown -= dt;
    if (m_FrequencyCountdown <= 0.0f)
    {
        m_FrequencyCountdown = (g_Random.GetFloat() + 0.5f) * 2.0f;
        m_Target.m_FrequencyScale = g_Random.GetFloatInRange(0.8f, 1.2f);
    }
    m_VolumeCountdown -= dt;
    if (m_VolumeCountdown <= 0.0f)
    {
        m_VolumeCountdown = (g_Random.GetFloat() + 0.5f) * 2.0f;
        m_Target.m_Volume = g_Random.GetFloatInRange(0.4f, 1.0f);
    }
    if (m_Current.NotEqual(m_Target))
    {
        // Lerp writes into m_Current, so the start value is copied first. The step is per call and
        // ignores dt: about 34 calls halve the distance to a target.
        const ASoundModulation from = m_Current;
        m_Current.Lerp(from, m_Target, 0.02f);
        buffer->ApplyModulation(m_Current);
    }
}
