// Sounds loaded loose and from a package through the real managers, played
// in 2D and 3D and measured in the mixed output.
#include <gtest/gtest.h>

#include "Source/Sound/SoundTestSupport.h"

using namespace SoundTest;

namespace
{

// Plays loose and packed sounds through the real managers and measures what comes out of the
// mixer. SetUp writes the files and then starts the managers. A test loads a type, plays it in a
// loop and passes the handle to Measure, which renders, stops the play and returns the level of
// each side and the frequency. The first kSettle frames are left out of the figures. Most checks
// compare two measurements, so they depend on ratios and not on the absolute level.
constexpr std::size_t kSettle = 4096;
// 0.4 seconds at 22050 frames a second, about 176 periods of the 441 Hz tone.
constexpr std::size_t kWindow = 8820;

class SoundPlayback : public SoundGame
{
protected:
    void SetUp() override
    {
        // The clips last one second and hold 441 whole periods, so a loop joins without a jump.
        // The package is written before Start, which builds the file manager.
        SoundGame::SetUp();
        WriteSound("mono16.wav", MakeWave(1, 16, kRate, Sine16(441.0, kRate, kRate)));
        WriteSound("stereo8.wav", MakeWave(2, 8, kRate, Sine8(441.0, kRate, kRate, 2)));
        WriteSound("tone.ogg", SineOgg(1, kRate));
        fixture::WritePackage(m_Folder / "sounds.pak",
                              {{"sound/packed16.wav", MakeWave(1, 16, kRate, Sine16(441.0, kRate, kRate))},
                               {"sound/packedogg.ogg", SineOgg(2, kRate)}});
        Start();
    }

    // Plays in a loop, measures and stops: left and right RMS, frequency.
    struct Heard
    {
        double left, right, hz;
    };
    Heard Measure(ASoundHandle& handle)
    {
        const Mix mix = RenderMix(kSettle + kWindow);
        // Without the stop the loop would still sound in the next measurement.
        handle.Stop();
        return {mix.Rms(0, kSettle), mix.Rms(1, kSettle), mix.Frequency(kRate, kSettle)};
    }
};

TEST_F(SoundPlayback, EveryKindOfFilePlaysItsTone)
{
    for (const char* name : {"mono16", "stereo8", "tone", "packed16", "packedogg"})
    {
        SCOPED_TRACE(name);
        ASoundType* sound = Load(name, 2, Platform::kAudioCapFrequency | Platform::kAudioCapPan);
        ASSERT_EQ(sound->GetBufferCount(), 2);
        ASoundPlayParams params(Platform::kAudioPlayLooping);
        ASoundHandle handle;
        sound->Play(handle, params);
        ASSERT_TRUE(handle.IsPlaying());
        const Heard full = Measure(handle);
        EXPECT_GT(full.left, 0.2);
        EXPECT_NEAR(full.right / full.left, 1.0, 0.05);
        EXPECT_NEAR(full.hz, 441.0, 4.0);

        // Half volume is -6 dB; twice the frequency an octave up.
        params.m_Volume = 0.5f;
        // At double speed the 12916 rendered frames use 25832 frames of the clip, more than its
        // 22050, so the play has to loop.
        params.m_FrequencyScale = 2.0f;
        sound->Play(handle, params);
        const Heard changed = Measure(handle);
        // The factor passes through whole decibels: 0.5 becomes -6, which is a gain of 0.501.
        EXPECT_NEAR(changed.left / full.left, std::pow(10.0, -6.0 / 20.0), 0.01);
        EXPECT_NEAR(changed.hz, 882.0, 8.0);
    }
}

TEST_F(SoundPlayback, PanMovesAMonoSoundToOneSide)
{
    ASoundType* sound = Load("mono16", 1, Platform::kAudioCapPan);
    ASoundPlayParams params(Platform::kAudioPlayLooping);
    params.m_Pan = Platform::kAudioPanRight;
    ASoundHandle handle;
    sound->Play(handle, params);
    const Heard right = Measure(handle);
    EXPECT_GT(right.right, 4.0 * right.left);
}

TEST_F(SoundPlayback, WorldSoundsFallOffWithDistanceAndSide)
{
    ASoundType* sound = Load("mono16", 4, Platform::kAudioCap3D);
    ASSERT_TRUE(sound->Is3D());
    ASound3DPlayParams params(Platform::kAudioPlayLooping);
    // Inside the range the gain is the minimum distance over the distance: 2/4 is 0.5 and 2/8 is
    // 0.25. Past 20 the sound is mute.
    params.m_MinDistance = 2.0f;
    params.m_MaxDistance = 20.0f;
    const auto heardAt = [&](D3DXVECTOR3 position) {
        params.m_Position = position;
        ASoundHandle handle;
        sound->Play3D(handle, params);
        EXPECT_TRUE(handle.IsPlaying());
        return Measure(handle);
    };
    const Heard near = heardAt(D3DXVECTOR3(0, 0, -2));
    ASSERT_GT(near.left, 0.1);
    EXPECT_NEAR(near.left / near.right, 1.0, 0.05);
    EXPECT_NEAR(heardAt(D3DXVECTOR3(0, 0, -4)).left / near.left, 0.5, 0.01);
    EXPECT_NEAR(heardAt(D3DXVECTOR3(0, 0, -8)).left / near.left, 0.25, 0.01);
    // The listener faces -z, so +x is on its right.
    const Heard right = heardAt(D3DXVECTOR3(5, 0, 0));
    EXPECT_GT(right.right, 2.0 * right.left);
    const Heard left = heardAt(D3DXVECTOR3(-5, 0, 0));
    EXPECT_GT(left.left, 2.0 * left.right);
    const Heard beyond = heardAt(D3DXVECTOR3(0, 0, -20.5f));
    EXPECT_EQ(beyond.left + beyond.right, 0.0);
    // The default position is unset: nothing is heard.
    params = ASound3DPlayParams(Platform::kAudioPlayLooping);
    ASoundHandle handle;
    sound->Play3D(handle, params);
    // The play itself succeeds, so the silence measured below comes from the position and not from
    // a refused play.
    EXPECT_TRUE(handle.IsPlaying());
    const Heard unset = Measure(handle);
    EXPECT_EQ(unset.left + unset.right, 0.0);
}

TEST_F(SoundPlayback, MovesTakeEffectAtTheListenerCommit)
{
    ASoundType* sound = Load("tone", 1, Platform::kAudioCap3D);
    ASound3DPlayParams params(Platform::kAudioPlayLooping);
    params.m_Position = D3DXVECTOR3(0, 0, -1);
    ASoundHandle handle;
    sound->Play3D(handle, params);
    ASoundBuffer* buffer = handle.GetBuffer();
    ASSERT_NE(buffer, nullptr);
    RenderMix(kSettle);
    buffer->SetPositionVelocity(D3DXVECTOR3(0, 0, -30), D3DXVECTOR3(0, 0, 0));
    // The new position is still pending, so the sound is heard from its old place one unit away.
    EXPECT_GT(RenderMix(kWindow).Rms(0), 0.1);
    m_pSounds->CommitListener();
    // Renders past the change before the check for exact silence.
    RenderMix(kSettle);
    EXPECT_EQ(RenderMix(kWindow).Peak(), 0.0);
    buffer->SetPositionVelocity(D3DXVECTOR3(0, 0, -2), D3DXVECTOR3(0, 0, 0));
    m_pSounds->CommitListener();
    RenderMix(kSettle);
    EXPECT_GT(RenderMix(kWindow).Rms(0), 0.1);
}

} // namespace
