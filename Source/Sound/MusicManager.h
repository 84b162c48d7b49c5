// The music manager: fades the one music track ("quillmoor") in and out by
// the kind of screen showing, restarts it after it ends, resumes it where a
// fade-out stopped it, and keeps it decoded only while it can be heard.
#pragma once

#include <cstdint>

#include "Root/Manager.h"
#include "Sound/SoundType.h"

class AMusicManager : public AClientManagerTask
{
    GIMBREL_CLASS(AMusicManager)
public:
    static constexpr const char* kTrackName = "quillmoor";
    static constexpr float kFadeTime = 2.0f;
    static constexpr float kRestartDelay = 2.0f;

    AMusicManager();
    ~AMusicManager() override;

    void Run(float dt) override;
    // The music wanted for a context: 1 attract mode, 2 front-end menus,
    // 3 level builder, 4 play (3 to 5 only with g_MusicEnabledInGame).
    bool SetContext(int context);
    // The last context set (0 before any).
    int GetContext() const { return m_Context; }

    ASoundType* GetTrack() const { return m_pTrack; }
    const ASoundHandle& GetHandle() const { return m_Handle; }
    std::uint32_t GetRememberedPosition() const { return m_RememberedPosition; }
    float GetLevel() const { return m_Level; }
    float GetRestartDelay() const { return m_RestartDelay; }
    bool IsWanted() const { return m_bWanted; }
    bool IsLoaded() const { return m_bLoaded; }

private:
    void UpdateFade(float dt);
    void UpdatePlayback(float dt);
    void UnloadTrack();

    ASoundType* m_pTrack = nullptr;
    ASoundHandle m_Handle;
    std::uint32_t m_RememberedPosition = 0;
    float m_Level = 0.0f;
    float m_RestartDelay = 0.0f;
    bool m_bWanted = false;
    bool m_bLoaded = false;
    int m_Context = 0;
};

extern AMusicManager* g_pMusicManager;
