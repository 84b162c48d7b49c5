// What the game sounds like: the real sound, music and camera managers over
// the shipped sound sets and music track, on a loopback device, stepped at
// the game's 1/30 s with one step's frames mixed after each step. The music
// gain is the mix's RMS (channels summed) over that of the same samples of
// the decoded track, normalised by a play of the track at full level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "Root/FileManager.h"
#include "Source/Sound/SoundTestSupport.h"
#include "Root/SystemManager.h"
#include "Sound/MusicManager.h"
#include "Sound/SoundConVars.h"
#include "Sound/SoundManager.h"
#include "State/CameraManager.h"

using namespace SoundTest;

namespace
{

constexpr float kStep = 1.0f / 30;
constexpr std::size_t kStepFrames = kRate / 30;
constexpr std::size_t kTrackFrameBytes = 4; // 16-bit stereo

int StepAt(double seconds)
{
    return int(std::lround(seconds / kStep));
}

class GameAudio : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::current_path(QUILL_GAME_DIR);
        s_Track = DecodeOggFile("sound/quillmoor.ogg");
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_Track.empty()) << "sound/quillmoor.ogg";
        ASoundManager::SetDeviceFactory(&MakeLoopback);
        m_pFiles = std::make_unique<AFileManager>();
        m_pSounds = std::make_unique<ASoundManager>();
        ASSERT_NE(m_pSounds->GetDevice(), nullptr);
        m_pSounds->LoadSoundSet("frontend");
        m_pSounds->LoadSoundSet("game");
        m_pCameras = std::make_unique<ACameraManager>();
        m_pCameras->GetActiveCamera()->LookAt(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 10, 0));
        m_pMusic = std::make_unique<AMusicManager>();
        m_FullLevel = MeasureFullLevel();
    }
    void TearDown() override
    {
        m_pMusic.reset();
        m_pCameras.reset();
        m_pSounds.reset();
        m_pFiles.reset();
        ASoundManager::SetDeviceFactory(nullptr);
        g_MusicEnabled.SetBool(true);
        g_MusicVolume.SetInt(100);
    }

    static double SummedSquares(const float* frames, std::size_t count)
    {
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            const double v = double(frames[2 * i]) + frames[2 * i + 1];
            sum += v * v;
        }
        return sum;
    }
    // The mix over the track's samples from frame on.
    static double Ratio(const Mix& mix, std::size_t frame)
    {
        const std::size_t count = std::min(mix.Count(), s_Track.size() / 2 - std::min(frame, s_Track.size() / 2));
        const double track = SummedSquares(s_Track.data() + 2 * frame, count);
        return track > 0 ? std::sqrt(SummedSquares(mix.frames.data(), count) / track) : 0.0;
    }

    // The ratio at full level: one second of the track played by hand.
    double MeasureFullLevel()
    {
        ASoundType* track = m_pMusic->GetTrack();
        if (!track->Load(1, Platform::kAudioCapVolume, 0))
            return 0;
        ASoundHandle handle;
        track->PlayDefault(handle);
        const Mix mix = Render(*m_pSounds->GetDevice(), kRate);
        track->Unload();
        return Ratio(mix, 0);
    }

    // One game step: the managers' tasks in the game's order, then the mix.
    // Gain: the music's, or -1 while no track plays.
    Mix Step(double* gain = nullptr, std::size_t* trackFrame = nullptr)
    {
        m_pSounds->Run(kStep);
        m_pMusic->Run(kStep);
        ++m_Step;
        const ASoundHandle& handle = m_pMusic->GetHandle();
        const bool playing = handle.IsPlaying();
        const std::size_t frame = playing ? handle.GetBuffer()->GetPlayPosition() / kTrackFrameBytes : 0;
        Mix mix = Render(*m_pSounds->GetDevice(), kStepFrames);
        if (gain)
            *gain = playing ? Ratio(mix, frame) / m_FullLevel : -1.0;
        if (trackFrame)
            *trackFrame = frame;
        return mix;
    }
    void StepTo(int step)
    {
        while (m_Step < step)
            Step();
    }
    double Seconds() const { return m_Step * double(kStep); }
    // The engine's loop at a place, as a jeep plays it.
    ASoundHandle PlayEngine(const D3DXVECTOR3& at)
    {
        ASound3DPlayParams params(Platform::kAudioPlayLooping);
        params.m_Position = at;
        params.m_MinDistance = 5;
        params.m_MaxDistance = 120;
        ASoundHandle handle;
        m_pSounds->GetSoundType("jeepengine")->Play3D(handle, params);
        return handle;
    }

    static inline std::vector<float> s_Track;
    std::unique_ptr<AFileManager> m_pFiles;
    std::unique_ptr<ASoundManager> m_pSounds;
    std::unique_ptr<ACameraManager> m_pCameras;
    std::unique_ptr<AMusicManager> m_pMusic;
    double m_FullLevel = 0;
    int m_Step = 0;
};

double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

TEST_F(GameAudio, MusicFadesByContextResumesAndRestarts)
{
    ASSERT_GT(m_FullLevel, 0.1);
    std::printf("track: %zu frames, full-level ratio %.4f\n", s_Track.size() / 2, m_FullLevel);
    EXPECT_EQ(s_Track.size() / 2, std::size_t(32 * kRate));

    // The attract mode at 0 s: -12 dB after 15 steps, full from 2 s.
    m_pMusic->SetContext(1);
    double gain = 0;
    StepTo(14);
    Step(&gain);
    std::printf("0.5 s: gain %.4f (0.25 wanted)\n", gain);
    EXPECT_NEAR(gain, 0.25, 0.025);
    double least = 10, most = 0;
    while (m_Step < StepAt(10.0))
    {
        Step(&gain);
        if (m_Step > StepAt(2.0))
        {
            least = std::min(least, gain);
            most = std::max(most, gain);
        }
    }
    std::printf("2-10 s: gain %.4f .. %.4f (1 wanted)\n", least, most);
    EXPECT_NEAR(least, 1.0, 0.05);
    EXPECT_NEAR(most, 1.0, 0.05);

    // Play at 10 s: silent from 12 s and one step, the track freed.
    m_pMusic->SetContext(4);
    StepTo(StepAt(12.0) + 1);
    EXPECT_FALSE(m_pMusic->GetHandle().IsPlaying());
    double peak = 0;
    while (m_Step < StepAt(15.0))
        peak = std::max(peak, Step().Peak());
    EXPECT_EQ(peak, 0.0);
    EXPECT_FALSE(m_pMusic->IsLoaded());
    EXPECT_EQ(m_pMusic->GetTrack()->GetBufferCount(), 0);
    const double remembered = double(m_pMusic->GetRememberedPosition() / kTrackFrameBytes) / kRate;
    std::printf("faded out: position %.4f s (12 wanted)\n", remembered);
    EXPECT_NEAR(remembered, 12.0, kStep);

    // The menus at 15 s: heard at once, where the track was left.
    m_pMusic->SetContext(2);
    std::vector<double> heard, track;
    std::size_t frame = 0;
    Mix mix = Step(&gain, &frame);
    EXPECT_GT(mix.Peak(), 0.0) << "heard within a step";
    const std::size_t resumedAt = frame;
    // The track at that place, as loud as the music is in each step.
    for (int i = 0;; ++i)
    {
        const double level = m_pMusic->GetLevel();
        for (std::size_t k = 0; k < mix.Count(); ++k)
        {
            heard.push_back(double(mix.frames[2 * k]) + mix.frames[2 * k + 1]);
            const std::size_t at = resumedAt + heard.size() - 1;
            track.push_back(level * (double(s_Track[2 * at]) + s_Track[2 * at + 1]));
        }
        if (i == 14)
            break;
        mix = Step();
    }
    const double correlation = Correlation(heard, track);
    std::printf("resumed at %.4f s: correlation %.4f over 0.5 s\n", double(resumedAt) / kRate, correlation);
    EXPECT_GE(correlation, 0.9);

    // The track ends at 35 s: two seconds without it, then it again.
    while (m_pMusic->GetHandle().IsPlaying() && m_Step < StepAt(40.0))
        Step();
    const double endedAt = Seconds();
    int silent = 0;
    peak = 0;
    for (; silent < 90; ++silent)
    {
        mix = Step();
        if (m_pMusic->GetHandle().IsPlaying())
            break;
        peak = std::max(peak, mix.Peak());
    }
    std::printf("ended at %.4f s; %i silent steps\n", endedAt, silent);
    EXPECT_NEAR(endedAt, 35.0, 2 * kStep);
    EXPECT_NEAR(silent, 60, 1);
    EXPECT_EQ(peak, 0.0);
    EXPECT_TRUE(m_pMusic->GetHandle().IsPlaying());
    EXPECT_GT(Step().Peak(), 0.0);
}

TEST_F(GameAudio, TheSwitchesActWithoutAContext)
{
    g_MusicVolume.SetInt(50);
    m_pMusic->SetContext(2);
    double gain = 0, least = 10, most = 0;
    while (m_Step < StepAt(4.0))
    {
        Step(&gain);
        if (m_Step >= StepAt(1.0))
        {
            least = std::min(least, gain);
            most = std::max(most, gain);
        }
    }
    std::printf("volume 50, 1-4 s: gain %.4f .. %.4f (0.5 wanted)\n", least, most);
    EXPECT_NEAR(least, 0.5, 0.025);
    EXPECT_NEAR(most, 0.5, 0.025);

    g_MusicEnabled.SetBool(false);
    const int off = m_Step;
    int silentFrom = -1;
    while (m_Step < off + StepAt(3.0))
    {
        const double peak = Step().Peak();
        if (peak > 0)
            silentFrom = -1;
        else if (silentFrom < 0)
            silentFrom = m_Step;
    }
    std::printf("music off: silent after %i steps\n", silentFrom - off);
    ASSERT_GE(silentFrom, 0);
    EXPECT_LE(silentFrom - off, StepAt(2.0) + 1);
}

TEST_F(GameAudio, AnEngineIsHeardFromItsSide)
{
    ASSERT_TRUE(m_pSounds->GetSoundType("jeepengine")->Is3D());
    const ASoundHandle handle = PlayEngine(D3DXVECTOR3(8, 0, 0));
    ASSERT_TRUE(handle.IsPlaying());
    Step();
    Mix mix = Step();
    std::printf("engine 8 right: left %.4f right %.4f\n", mix.Rms(0), mix.Rms(1));
    EXPECT_GT(mix.Rms(1), 2 * mix.Rms(0));

    // Turned about in a step: the engine is on the left from the next one.
    m_pCameras->GetActiveCamera()->LookAt(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -10, 0));
    mix = Step();
    std::printf("turning: left %.4f right %.4f\n", mix.Rms(0), mix.Rms(1));
    for (int i = 0; i < 3; ++i)
    {
        mix = Step();
        std::printf("turned: left %.4f right %.4f\n", mix.Rms(0), mix.Rms(1));
        EXPECT_GT(mix.Rms(0), 2 * mix.Rms(1));
    }

    // 200 units away, past its largest distance: nothing.
    handle.GetBuffer()->SetPositionVelocity(D3DXVECTOR3(200, 0, 0), D3DXVECTOR3(0, 0, 0));
    Step();
    mix = Step();
    EXPECT_TRUE(handle.IsPlaying());
    EXPECT_EQ(mix.Peak(), 0.0);
}

TEST_F(GameAudio, TheWorldIsSilentWhilePausedAndGoesOnWhereItWas)
{
    ASystemManager system;
    ASoundType* thump = m_pSounds->GetSoundType("thump");
    ASoundType* click = m_pSounds->GetSoundType("guiclick");
    const ASoundHandle running = PlayEngine(D3DXVECTOR3(0, 8, 0));
    ASSERT_TRUE(running.IsPlaying());
    Step();
    const double heard = Step().Peak();
    EXPECT_GT(heard, 0.0);

    // Paused: from the next step nothing of the world is heard, though the
    // engine's play goes on; a world sound started meanwhile waits too.
    system.SetPaused(true);
    Step();
    const std::uint32_t held = running.GetBuffer()->GetPlayPosition();
    ASoundHandle landed;
    ASound3DPlayParams once;
    once.m_Position = D3DXVECTOR3(0, 6, 0);
    thump->Play3D(landed, once);
    double peak = 0;
    for (int i = 0; i < 15; ++i)
        peak = std::max(peak, Step().Peak());
    EXPECT_EQ(peak, 0.0);
    EXPECT_TRUE(running.IsPlaying());
    EXPECT_TRUE(landed.IsPlaying());
    EXPECT_EQ(running.GetBuffer()->GetPlayPosition(), held);

    // The menu's click is heard over the paused world.
    ASoundHandle clicked;
    click->PlayDefault(clicked);
    EXPECT_GT(Step().Peak(), 0.0) << "the click";
    while (clicked.IsPlaying())
        Step();
    EXPECT_EQ(Step().Peak(), 0.0);

    // Going on: the engine from where it was held, and the landing.
    system.SetPaused(false);
    Step();
    EXPECT_TRUE(landed.IsPlaying());
    EXPECT_GT(Step().Peak(), 0.0);
    EXPECT_NE(running.GetBuffer()->GetPlayPosition(), held);
}

TEST_F(GameAudio, MusicGoesOnWhilePaused)
{
    ASystemManager system;
    m_pMusic->SetContext(2);
    StepTo(StepAt(2.5));
    system.SetPaused(true);
    double gain = 0;
    for (int i = 0; i < StepAt(1.0); ++i)
        Step(&gain);
    EXPECT_NEAR(gain, 1.0, 0.05);
}

} // namespace
