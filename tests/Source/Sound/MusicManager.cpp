// The music manager on a 1 s track: contexts, fades, the restart delay, the
// remembered position and the loading and unloading of the track.
#include <gtest/gtest.h>

#include "Source/Sound/SoundTestSupport.h"
#include "Sound/MusicManager.h"

using namespace SoundTest;

namespace
{

constexpr float kStep = 1.0f / 30;
constexpr std::size_t kStepFrames = kRate / 30;

std::unique_ptr<Platform::AudioDevice> NoDevice()
{
    return nullptr;
}

class Music : public SoundGame
{
protected:
    void SetUp() override
    {
        SoundGame::SetUp();
        WriteSound("quillmoor.wav", MakeWave(1, 16, kRate, Sine16(441.0, kRate, kRate)));
    }
    void TearDown() override
    {
        m_pMusic.reset();
        g_MusicEnabled.SetBool(true);
        g_MusicEnabledInGame.SetBool(false);
        g_MusicVolume.SetInt(100);
        SoundGame::TearDown();
    }

    void StartMusic()
    {
        Start();
        m_pMusic = std::make_unique<AMusicManager>();
    }

    // One step of the game: the music manager runs, then the mixer plays it.
    Mix Step()
    {
        m_pMusic->Run(kStep);
        return m_pSounds->GetDevice() ? RenderMix(kStepFrames) : Mix();
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            Step();
    }
    bool Playing() const { return m_pMusic->GetHandle().IsPlaying(); }
    ASoundType* Track() const { return m_pMusic->GetTrack(); }

    std::unique_ptr<AMusicManager> m_pMusic;
};

TEST_F(Music, ContextsWantMusicByTheSwitches)
{
    StartMusic();
    EXPECT_EQ(Track(), m_pSounds->GetSoundType("quillmoor"));
    EXPECT_EQ(g_pMusicManager, m_pMusic.get());
    const struct
    {
        bool enabled, inGame;
        bool wanted[7];
    } cases[] = {{true, false, {false, true, true, false, false, false, false}},
                 {true, true, {false, true, true, true, true, true, false}},
                 {false, false, {false, false, false, false, false, false, false}},
                 {false, true, {false, false, false, false, false, false, false}}};
    for (const auto& c : cases)
    {
        g_MusicEnabled.SetBool(c.enabled);
        g_MusicEnabledInGame.SetBool(c.inGame);
        for (int context = 0; context <= 6; ++context)
        {
            EXPECT_EQ(m_pMusic->SetContext(context), c.wanted[context])
                << context << " enabled " << c.enabled << " in game " << c.inGame;
            EXPECT_EQ(m_pMusic->IsWanted(), c.wanted[context]);
        }
    }
    m_pMusic.reset();
    EXPECT_EQ(g_pMusicManager, nullptr);
}

TEST_F(Music, FadesInAtItsLevelFadesOutAndResumesWhereItStopped)
{
    StartMusic();
    EXPECT_FALSE(m_pMusic->IsLoaded());
    m_pMusic->SetContext(2);
    Step();
    EXPECT_TRUE(m_pMusic->IsLoaded());
    EXPECT_TRUE(Playing());
    EXPECT_FLOAT_EQ(m_pMusic->GetLevel(), kStep / 2);
    EXPECT_EQ(m_pMusic->GetRestartDelay(), 2.0f);
    // Started at the level, not at full volume.
    std::int32_t volume = 0;
    m_pMusic->GetHandle().GetBuffer()->m_pBuffer->GetVolume(&volume);
    EXPECT_EQ(volume, 100 * VolumeToDecibels(kStep / 2));
    Steps(5);
    EXPECT_NEAR(m_pMusic->GetLevel(), 0.1f, 1e-5f);

    // Play (context 4) without in-game music: out within 2 s.
    EXPECT_FALSE(m_pMusic->SetContext(4));
    EXPECT_EQ(m_pMusic->GetRestartDelay(), 0.0f);
    int steps = 0;
    while (Playing() && steps < 90)
    {
        Step();
        ++steps;
    }
    EXPECT_LE(steps, 7);
    EXPECT_EQ(m_pMusic->GetLevel(), 0.0f);
    EXPECT_FALSE(m_pMusic->IsLoaded());
    EXPECT_EQ(Track()->GetBufferCount(), 0) << "the decoded track is freed";
    const std::uint32_t remembered = m_pMusic->GetRememberedPosition();
    // Every step but the last has played, 16-bit mono: 2 bytes a frame.
    EXPECT_NEAR(double(remembered), 2.0 * kStepFrames * (6 + steps - 1), 2.0 * kStepFrames);

    m_pMusic->SetContext(2);
    Step();
    EXPECT_TRUE(Playing());
    EXPECT_NEAR(double(m_pMusic->GetHandle().GetBuffer()->GetPlayPosition()), double(remembered),
                3.0 * kStepFrames);
    EXPECT_EQ(m_pMusic->GetRememberedPosition(), remembered);
}

TEST_F(Music, AnEndedTrackStartsAgainAfterTwoSeconds)
{
    StartMusic();
    m_pMusic->SetContext(1);
    int steps = 0;
    while (steps < 60 && (steps == 0 || Playing()))
    {
        Step();
        ++steps;
    }
    EXPECT_NEAR(steps, 31, 1) << "a second of track";
    int silent = 0;
    for (; silent < 90; ++silent)
    {
        const Mix mix = Step();
        if (Playing())
            break;
        EXPECT_EQ(mix.Peak(), 0.0);
    }
    EXPECT_NEAR(silent, 60, 1);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(m_pMusic->GetRememberedPosition(), 0u) << "from the start";
    EXPECT_GT(RenderMix(kStepFrames).Peak(), 0.1);
}

TEST_F(Music, StoppedWithEverySoundItPlaysAgainAfterTheDelay)
{
    StartMusic();
    m_pMusic->SetContext(2);
    Steps(5);
    ASSERT_TRUE(Playing());
    // As when a game is unloaded.
    m_pSounds->StopAllSounds();
    int silent = 0;
    for (; silent < 90; ++silent)
    {
        Step();
        if (Playing())
            break;
    }
    EXPECT_NEAR(silent, 60, 1);
    EXPECT_TRUE(Playing());
    EXPECT_TRUE(m_pMusic->IsLoaded());
}

TEST_F(Music, AFadeOutDuringTheRestartDelayUnloadsTheTrack)
{
    StartMusic();
    m_pMusic->SetContext(1);
    Steps(40);
    ASSERT_FALSE(Playing());
    ASSERT_TRUE(m_pMusic->IsLoaded());
    g_MusicEnabled.SetBool(false);
    int steps = 0;
    while (m_pMusic->GetLevel() > 0.0f && steps < 90)
    {
        Step();
        ++steps;
    }
    EXPECT_FALSE(m_pMusic->IsWanted()) << "no state has to say so";
    EXPECT_LE(steps, 61);
    Step();
    EXPECT_FALSE(m_pMusic->IsLoaded());
    EXPECT_EQ(Track()->GetBufferCount(), 0);
    EXPECT_EQ(m_pMusic->GetRememberedPosition(), 0u) << "remembered only from a playing track";
}

TEST_F(Music, TheVolumeSettingCapsTheLevel)
{
    g_MusicVolume.SetInt(50);
    StartMusic();
    m_pMusic->SetContext(2);
    Steps(30);
    EXPECT_FLOAT_EQ(m_pMusic->GetLevel(), 0.5f);
    g_MusicVolume.SetInt(20);
    Step();
    EXPECT_FLOAT_EQ(m_pMusic->GetLevel(), 0.2f) << "at once";

    // Volume 0 never plays nor loads.
    m_pMusic.reset();
    g_MusicVolume.SetInt(0);
    m_pMusic = std::make_unique<AMusicManager>();
    m_pMusic->SetContext(2);
    for (int i = 0; i < 90; ++i)
        EXPECT_EQ(Step().Peak(), 0.0);
    EXPECT_FALSE(Playing());
    EXPECT_FALSE(m_pMusic->IsLoaded());
}

TEST_F(Music, WithoutADeviceItKeepsTryingSilently)
{
    ASoundManager::SetDeviceFactory(&NoDevice);
    StartMusic();
    fixture::g_Lines.clear();
    m_pMusic->SetContext(2);
    Steps(200);
    EXPECT_FALSE(Playing());
    EXPECT_FALSE(m_pMusic->IsLoaded());
    EXPECT_TRUE(fixture::g_Lines.empty());
}

} // namespace
