/*
 * Drives one music track from a wanted flag. SetContext decides whether music is wanted, and each
 * Run moves the level toward that, starts or stops the track to match and then sets the level on
 * the playing buffer. The fade comes before playback because the level alone decides whether the
 * track should be running.
 */
#include "Sound/MusicManager.h"

#include <algorithm>

#include "Sound/SoundConVars.h"
#include "Sound/SoundManager.h"

AMusicManager* g_pMusicManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AMusicManager, AClientManagerTask, GIMBREL_FACTORY(AMusicManager), 1, -10,
                          &g_pMusicManager, nullptr)

AMusicManager::AMusicManager() : AClientManagerTask(5500, true)
{
    g_pMusicManager = this;
    if (g_pSoundManager)
        m_pTrack = g_pSoundManager->GetSoundType(kTrackName);
}

AMusicManager::~AMusicManager()
{
    g_pMusicManager = nullptr;
}

bool AMusicManager::SetContext(int context)
{
    m_Context = context;
    bool wanted = false;
    if (context == 1 || context == 2)
        wanted = g_MusicEnabled.GetBool();
    else if (context >= 3 && context <= 5)
        wanted = g_MusicEnabled.GetBool() && g_MusicEnabledInGame.GetBool();
    m_bWanted = wanted;
    // Clearing the delay lets the next wanted context start the track at once.
    if (!wanted)
        m_RestartDelay = 0.0f;
    return wanted;
}

void AMusicManager::Run(float dt)
{
    // This only switches the flag off; after music is enabled again, SetContext has to be called
    // to want it.
    if (!g_MusicEnabled.GetBool())
        m_bWanted = false;
    UpdateFade(dt);
    UpdatePlayback(dt);
    if (ASoundBuffer* buffer = m_Handle.IsPlaying() ? m_Handle.GetBuffer() : nullptr)
        buffer->SetVolume(m_Level);
}

void AMusicManager::UpdateFade(float dt)
{
    // A full fade takes kFadeTime: a dt of 0.5 moves the level by 0.25. With a volume of 50 the
    // level stops at 0.5, and lowering the volume cuts it at once.
    if (m_bWanted)
        m_Level = std::min(m_Level + dt / kFadeTime, float(g_MusicVolume.GetInt()) * 0.01f);
    else
        m_Level = std::max(m_Level - dt / kFadeTime, 0.0f);
}

void AMusicManager::UpdatePlayback(float dt)
{
    if (!m_pTrack)
        return;
    const bool audible = m_Level > 0.0f;
    const bool playing = m_Handle.IsPlaying();
    if (audible && !playing)
    {
        // The delay is set at each start but runs down only while nothing plays, so it becomes the
        // silence between the track's end and its restart.
        if (m_RestartDelay > 0.0f)
        {
            m_RestartDelay = std::max(m_RestartDelay - dt, 0.0f);
            return;
        }
        if (!m_bLoaded)
            m_bLoaded = m_pTrack->Load(1, Platform::kAudioCapVolume, 0);
        // Started at the current level: the mixer runs on its own, and a
        // play begun at full volume would be heard so for a moment.
        ASoundPlayParams params(0);
        params.m_Volume = m_Level;
        m_pTrack->Play(m_Handle, params);
        m_RestartDelay = kRestartDelay;
        if (m_RememberedPosition != 0 && m_Handle.IsPlaying())
            m_Handle.GetBuffer()->SetPlayPosition(m_RememberedPosition);
    }
    else if (!audible && playing)
    {
        m_RememberedPosition = m_Handle.GetBuffer()->GetPlayPosition();
        m_Handle.Stop();
        UnloadTrack();
    }
    else if (!audible && m_bLoaded)
    {
        // Faded out while waiting to start again: the decoded track goes too.
        UnloadTrack();
    }
}

void AMusicManager::UnloadTrack()
{
    if (!m_bLoaded)
        return;
    m_pTrack->Unload();
    m_bLoaded = false;
}
