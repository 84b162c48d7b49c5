// The sound layer measured from the mixed output of a loopback device.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "Platform/Audio/AudioTestSupport.h"

using namespace Platform;
using namespace AudioTest;

namespace
{

// Mix frames skipped before measuring, while gain changes settle.
constexpr std::size_t kSettle = 4096;

// Every test gets a fresh loopback device, whose output only advances when Render asks for frames,
// so cursors and levels can be checked against exact frame counts. Render returns the mix of the
// whole device: a buffer left playing adds to later measurements, which is why the tests stop a
// buffer before measuring another.
class AudioDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pDevice = AudioDevice::CreateLoopback(kRate);
        ASSERT_NE(m_pDevice, nullptr);
        AudioListenerParams listener;
        listener.front = {0, 0, -1};
        // With front (0,0,-1), the cross product top x front is (0,-1,0) x (0,0,-1) = (1,0,0). The
        // stereo test relies on this: +x has to be the right-hand side.
        listener.top = {0, -1, 0}; // the camera's up, negated
        m_pDevice->GetListener()->SetAllParameters(listener);
        // Listener settings stay pending until this call, as DeferredMovesWaitForTheCommit checks.
        m_pDevice->GetListener()->CommitDeferredSettings();
    }

    // A buffer holding a 441 Hz sine of the given length.
    AudioBuffer* MakeBuffer(std::uint32_t flags, std::uint32_t frames = kRate, int channels = 1)
    {
        // The default 22050 frames are one second and hold exactly 441 periods of 50 frames, so a
        // looping buffer has no jump at the seam. The shorter lengths used below, 1000 and 100
        // frames, are whole periods as well.
        const std::string samples = Sine16(441.0, kRate, frames, channels);
        WaveFormat format{kWaveFormatPcm, std::uint16_t(channels), kRate,
                          kRate * 2 * std::uint32_t(channels), std::uint16_t(2 * channels), 16, 0};
        AudioBufferDesc desc;
        // Volume and frequency control are always added; pan and 3D have to be requested by the
        // caller through flags.
        desc.flags = flags | kAudioCapVolume | kAudioCapFrequency;
        desc.bytes = std::uint32_t(samples.size());
        desc.format = &format;
        AudioBuffer* buffer = nullptr;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. A failed creation is therefore passed on as null.
        EXPECT_EQ(m_pDevice->CreateBuffer(desc, &buffer), kAudioOk);
        if (!buffer)
            return nullptr;
        void* data = nullptr;
        std::uint32_t locked = 0;
        EXPECT_EQ(buffer->Lock(0, desc.bytes, &data, &locked), kAudioOk);
        EXPECT_EQ(locked, desc.bytes);
        std::memcpy(data, samples.data(), locked);
        EXPECT_EQ(buffer->Unlock(data, locked), kAudioOk);
        return buffer;
    }

    // A 3D buffer playing in a loop at position p (distances 1 and 10).
    AudioBuffer* Play3DAt(AudioVector p, float maxDistance = 10.0f)
    {
        // Left at the default single channel, since the device refuses a stereo 3D buffer. The
        // mute flag makes the sound stop beyond maxDistance, which the distance tests depend on.
        AudioBuffer* buffer = MakeBuffer(kAudioCap3D | kAudioCapMuteAtMaxDistance);
        Audio3DParams params;
        params.position = p;
        params.minDistance = 1.0f;
        params.maxDistance = maxDistance;
        EXPECT_EQ(buffer->Set3DParams(params), kAudioOk);
        EXPECT_EQ(buffer->Play(0, kAudioPlayLooping), kAudioOk);
        return buffer;
    }

    // Sums the RMS of both channels over the 4410 frames after the settling time. It stops the
    // buffer afterwards, so a caller must call Play again before measuring the same buffer a
    // second time.
    double LoudnessOf(AudioBuffer* buffer)
    {
        const Mix mix = Render(*m_pDevice, kSettle + 4410);
        buffer->Stop();
        return mix.Rms(0, kSettle) + mix.Rms(1, kSettle);
    }

    // Returns the status bits; 0 means the buffer is neither playing nor looping.
    std::uint32_t Status(AudioBuffer* buffer)
    {
        std::uint32_t status = 0;
        EXPECT_EQ(buffer->GetStatus(&status), kAudioOk);
        return status;
    }

    // The cursor counts bytes, not frames: a mono 16-bit buffer moves 2 per frame at its own rate.
    std::uint32_t Cursor(AudioBuffer* buffer)
    {
        std::uint32_t cursor = 0;
        EXPECT_EQ(buffer->GetCurrentPosition(&cursor), kAudioOk);
        return cursor;
    }

    std::unique_ptr<AudioDevice> m_pDevice;
};

TEST_F(AudioDeviceTest, StopKeepsTheCursorAndPlayContinuesFromIt)
{
    AudioBuffer* buffer = MakeBuffer(0);
    ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
    EXPECT_EQ(Status(buffer), kAudioStatusPlaying);
    Render(*m_pDevice, 2205);
    ASSERT_EQ(buffer->Stop(), kAudioOk);
    const std::uint32_t stopped = Cursor(buffer);
    // 2205 frames of 2 bytes are 4410 bytes; the tolerance allows the cursor to be 300 frames off.
    EXPECT_NEAR(double(stopped), 4410.0, 600.0);
    EXPECT_EQ(Status(buffer), 0u);
    EXPECT_EQ(Render(*m_pDevice, 2205).Peak(), 0.0);
    // The render in between must not move a stopped cursor.
    EXPECT_EQ(Cursor(buffer), stopped);

    ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
    Render(*m_pDevice, 1000);
    EXPECT_GT(Cursor(buffer), stopped);

    // A buffer that plays only takes the new loop flag: the cursor goes on.
    const std::uint32_t before = Cursor(buffer);
    ASSERT_EQ(buffer->Play(0, kAudioPlayLooping), kAudioOk);
    EXPECT_EQ(Status(buffer), kAudioStatusPlaying | kAudioStatusLooping);
    EXPECT_GE(Cursor(buffer), before);
}

TEST_F(AudioDeviceTest, FinishedOneShotReplaysFromTheStart)
{
    // 1000 frames are 2000 bytes, so the 4000 frames rendered next run well past the end and the
    // buffer stops by itself.
    AudioBuffer* buffer = MakeBuffer(0, 1000);
    ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
    Render(*m_pDevice, 4000);
    EXPECT_EQ(Status(buffer), 0u);
    EXPECT_EQ(Render(*m_pDevice, 1000).Peak(), 0.0);
    ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
    const Mix mix = Render(*m_pDevice, 500);
    EXPECT_GT(mix.Peak(), 0.1);
    // 500 frames from the start put the cursor near 1000 bytes.
    EXPECT_LT(Cursor(buffer), 1200u);
    // A set cursor is where the next play starts.
    Render(*m_pDevice, 4000);
    ASSERT_EQ(buffer->SetCurrentPosition(1800), kAudioOk);
    ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
    // Read before anything is rendered. Byte 1800 is frame 900 of 1000, so only 100 frames remain
    // and a render could already finish the buffer.
    EXPECT_GE(Cursor(buffer), 1800u);
}

// Uses four buffers: one playing before the hold, one started during it, one started and stopped
// during it, and a 2D one the hold must not touch.
TEST_F(AudioDeviceTest, TheHoldPausesWorldBuffersOnlyAndReleasesThemWhereTheyWere)
{
    AudioBuffer* world = Play3DAt({0, 0, -2});
    AudioBuffer* later = MakeBuffer(kAudioCap3D);
    AudioBuffer* dropped = MakeBuffer(kAudioCap3D);
    AudioBuffer* flat = MakeBuffer(0);
    Audio3DParams params;
    params.position = {0, 0, -2};
    ASSERT_EQ(later->Set3DParams(params), kAudioOk);
    ASSERT_EQ(dropped->Set3DParams(params), kAudioOk);
    Render(*m_pDevice, 2205);

    m_pDevice->SetHold3D(true);
    EXPECT_TRUE(m_pDevice->IsHolding3D());
    // Taken after the hold begins, so it is the position the buffer must still have at the
    // release.
    const std::uint32_t held = Cursor(world);
    // Played while held: nothing until the release; one stopped stays so.
    ASSERT_EQ(later->Play(0, 0), kAudioOk);
    ASSERT_EQ(dropped->Play(0, 0), kAudioOk);
    ASSERT_EQ(dropped->Stop(), kAudioOk);
    EXPECT_EQ(Render(*m_pDevice, 2205).Peak(), 0.0);
    EXPECT_EQ(Cursor(world), held);
    // A held buffer still reports itself as playing; the hold does not show in the status.
    EXPECT_EQ(Status(world), kAudioStatusPlaying | kAudioStatusLooping);
    EXPECT_EQ(Status(later), kAudioStatusPlaying);
    EXPECT_EQ(Status(dropped), 0u);
    // Playing a held buffer only takes the loop flag.
    ASSERT_EQ(world->Play(0, 0), kAudioOk);
    EXPECT_EQ(Status(world), kAudioStatusPlaying);
    // A 2D buffer plays through the hold.
    ASSERT_EQ(flat->Play(0, 0), kAudioOk);
    EXPECT_GT(Render(*m_pDevice, 2205).Peak(), 0.1);
    // Stopped here so that the sound heard after the release can only come from 3D buffers.
    flat->Stop();

    m_pDevice->SetHold3D(false);
    EXPECT_GT(Render(*m_pDevice, 1000).Peak(), 0.1);
    EXPECT_GT(Cursor(world), held);
    // 1000 rendered frames are about 2000 bytes, and the limit is 2400. The buffer has 44100
    // bytes, so the cursor cannot have wrapped and hidden a jump.
    EXPECT_LT(Cursor(world), held + 2 * 1200);
    // This buffer was started during the hold, so it begins at byte 0 on release and is bound by
    // the same 2400 bytes.
    EXPECT_LT(Cursor(later), 2 * 1200u);
    EXPECT_EQ(Status(dropped), 0u);
}

TEST_F(AudioDeviceTest, VolumeIsHundredthsOfADecibel)
{
    AudioBuffer* buffer = MakeBuffer(0);
    buffer->Play(0, kAudioPlayLooping);
    const double full = LoudnessOf(buffer);
    ASSERT_GT(full, 0.1);
    ASSERT_EQ(buffer->SetVolume(-600), kAudioOk);
    buffer->Play(0, kAudioPlayLooping);
    // The gain is 10^(volume/2000): -600 is -6 dB, or about 0.501 of the full amplitude.
    EXPECT_NEAR(LoudnessOf(buffer) / full, std::pow(10.0, -600.0 / 2000.0), 0.005);
    ASSERT_EQ(buffer->SetVolume(kAudioVolumeMin), kAudioOk);
    buffer->Play(0, kAudioPlayLooping);
    // Peak looks at every frame it is given, so the frames in which the gain still falls are
    // rendered separately and thrown away.
    Render(*m_pDevice, kSettle);
    EXPECT_EQ(Render(*m_pDevice, 4410).Peak(), 0.0);
    // Values outside the range are refused with an error, unlike frequencies, which are clamped.
    EXPECT_EQ(buffer->SetVolume(1), kAudioInvalidParam);
    EXPECT_EQ(buffer->SetVolume(-10001), kAudioInvalidParam);
}

TEST_F(AudioDeviceTest, FrequencySetsThePitch)
{
    AudioBuffer* buffer = MakeBuffer(0);
    const struct
    {
        std::uint32_t set, reported;
        // The pitch scales with the set rate: 441 Hz played at twice 22050 is heard as 882 Hz. A
        // set value of 0 restores the buffer's own rate, while 50 and 200000 are clamped to 100
        // and 100000.
        double heard;
    } cases[] = {{0, kRate, 441.0}, {kRate * 2, kRate * 2, 882.0}, {kRate / 2, kRate / 2, 220.5},
                 {50, 100, 441.0 * 100 / kRate}, {200000, 100000, 0}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(buffer->SetFrequency(c.set), kAudioOk);
        std::uint32_t hz = 0;
        ASSERT_EQ(buffer->GetFrequency(&hz), kAudioOk);
        EXPECT_EQ(hz, c.reported) << c.set;
        // The clamped cases check only the reported rate. At 100 Hz the sine is heard at 2 Hz, and
        // the 6929 frames left after settling, about 0.31 s, do not hold one period.
        if (c.heard < 100.0 || c.set == 200000)
            continue;
        buffer->SetCurrentPosition(0);
        buffer->Play(0, kAudioPlayLooping);
        const Mix mix = Render(*m_pDevice, kRate / 2);
        buffer->Stop();
        EXPECT_NEAR(mix.Frequency(kRate, kSettle), c.heard, c.heard * 0.01) << c.set;
    }
}

// Loudness follows minDistance / distance: 1 / 2 gives 0.5 at distance 2. Closer than the minimum
// it stays at full level, so 0.5 units away sounds like 1.
TEST_F(AudioDeviceTest, DistanceFallsOffFromTheMinimumAndMutesBeyondTheMaximum)
{
    const double atMinimum = LoudnessOf(Play3DAt({0, 0, -1}));
    ASSERT_GT(atMinimum, 0.1);
    EXPECT_NEAR(LoudnessOf(Play3DAt({0, 0, -2})) / atMinimum, 0.5, 0.01);
    EXPECT_NEAR(LoudnessOf(Play3DAt({0, 0, -0.5f})) / atMinimum, 1.0, 0.01);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Besides a point just past the maximum of 10, these are positions whose distance is hard to
    // compute: squaring FLT_MAX overflows a float, and a NaN compares false with any limit. All
    // must come out as exact silence.
    const AudioVector silent[] = {
        {0, 0, -10.5f}, {FLT_MAX, FLT_MAX, FLT_MAX}, {nan, 0, -1}, {0, INFINITY, 0}};
    for (const AudioVector& p : silent)
        EXPECT_EQ(LoudnessOf(Play3DAt(p)), 0.0) << p.x << " " << p.y << " " << p.z;
}

TEST_F(AudioDeviceTest, DeferredMovesWaitForTheCommit)
{
    AudioBuffer* buffer = Play3DAt({0, 0, -1});
    Render(*m_pDevice, kSettle);
    // 20 units away is past the maximum of 10, so the commit turns an audible buffer into a silent
    // one.
    ASSERT_EQ(buffer->SetDeferredPosition({0, 0, -20}), kAudioOk);
    ASSERT_EQ(buffer->SetDeferredVelocity({0, 0, 0}), kAudioOk);
    EXPECT_GT(Render(*m_pDevice, 2205).Rms(0), 0.05);
    m_pDevice->GetListener()->CommitDeferredSettings();
    Render(*m_pDevice, kSettle);
    EXPECT_EQ(Render(*m_pDevice, 2205).Peak(), 0.0);

    // Moving the listener next to it makes it heard again.
    AudioListenerParams listener;
    // Reads the current settings first, so that only the position changes and the orientation from
    // SetUp is kept.
    m_pDevice->GetListener()->GetAllParameters(&listener);
    // One unit from the source at -20, which is its minimum distance and so full level.
    listener.position = {0, 0, -19};
    m_pDevice->GetListener()->SetAllParameters(listener);
    Render(*m_pDevice, kSettle);
    EXPECT_EQ(Render(*m_pDevice, 2205).Peak(), 0.0);
    m_pDevice->GetListener()->CommitDeferredSettings();
    Render(*m_pDevice, kSettle);
    EXPECT_GT(Render(*m_pDevice, 2205).Rms(0), 0.05);
}

TEST_F(AudioDeviceTest, SourceOnTheRightIsLouderOnTheRight)
{
    AudioBuffer* buffer = Play3DAt({3, 0, 0});
    const Mix mix = Render(*m_pDevice, kSettle + 4410);
    // Without this the 3D source would go on sounding on the right and spoil the pan measurement.
    buffer->Stop();
    EXPECT_GT(mix.Rms(1, kSettle), 2.0 * mix.Rms(0, kSettle));

    // Pan of a 2D buffer.
    AudioBuffer* left = MakeBuffer(kAudioCapPan);
    ASSERT_EQ(left->SetPan(kAudioPanLeft), kAudioOk);
    left->Play(0, kAudioPlayLooping);
    const Mix panned = Render(*m_pDevice, kSettle + 4410);
    EXPECT_GT(panned.Rms(0, kSettle), 2.0 * panned.Rms(1, kSettle));
}

TEST_F(AudioDeviceTest, DuplicatesShareTheSamples)
{
    AudioBuffer* original = MakeBuffer(0);
    AudioBuffer* duplicate = nullptr;
    ASSERT_EQ(m_pDevice->DuplicateBuffer(original, &duplicate), kAudioOk);
    duplicate->Play(0, kAudioPlayLooping);
    const double heard = LoudnessOf(duplicate);
    EXPECT_GT(heard, 0.1);
    // Silence written through the original reaches the duplicate.
    void* data = nullptr;
    std::uint32_t locked = 0;
    ASSERT_EQ(original->Lock(0, kRate * 2, &data, &locked), kAudioOk);
    // Locks and clears all 44100 bytes, so the duplicate must be exactly silent rather than just
    // quieter.
    std::memset(data, 0, locked);
    ASSERT_EQ(original->Unlock(data, locked), kAudioOk);
    duplicate->Play(0, kAudioPlayLooping);
    EXPECT_EQ(LoudnessOf(duplicate), 0.0);
    // The duplicate must outlive its original. The shared samples are silent by now, so the status
    // is checked instead of the loudness.
    m_pDevice->ReleaseBuffer(original);
    duplicate->Play(0, kAudioPlayLooping);
    EXPECT_EQ(Status(duplicate), kAudioStatusPlaying | kAudioStatusLooping);
}

TEST_F(AudioDeviceTest, RefusesWhatTheMixerCannotPlay)
{
    // A valid format to vary: 2 channels of 16 bits make a 4-byte frame, and kRate * 4 bytes per
    // second.
    WaveFormat pcm{kWaveFormatPcm, 2, kRate, kRate * 4, 4, 16, 0};
    const struct
    {
        std::uint32_t flags;
        WaveFormat format;
        std::uint32_t bytes;
        std::int32_t result;
    } cases[] = {
        {0, pcm, 400, kAudioOk},
        {kAudioCap3D, pcm, 400, kAudioInvalidParam},  // stereo 3D
        {0, {3, 1, kRate, kRate * 4, 4, 32, 0}, 400, kAudioBadFormat},
        {0, {kWaveFormatPcm, 3, kRate, kRate * 6, 6, 16, 0}, 600, kAudioBadFormat},
        {0, {kWaveFormatPcm, 1, kRate, kRate * 3, 3, 24, 0}, 300, kAudioBadFormat},
        {0, {kWaveFormatPcm, 1, kRate, kRate * 2, 4, 16, 0}, 400, kAudioBadFormat}, // bad align
        {0, {kWaveFormatPcm, 1, 0, 0, 2, 16, 0}, 400, kAudioBadFormat},
        {0, pcm, 0, kAudioInvalidParam},
        {0, pcm, kAudioMaxBufferBytes + 1, kAudioInvalidParam},
    };
    for (const auto& c : cases)
    {
        AudioBufferDesc desc{c.flags, c.bytes, &c.format};
        AudioBuffer* buffer = nullptr;
        EXPECT_EQ(m_pDevice->CreateBuffer(desc, &buffer), c.result);
        // A refused creation must leave the pointer null.
        EXPECT_EQ(buffer != nullptr, c.result == kAudioOk);
    }
    AudioBuffer* buffer = nullptr;
    EXPECT_EQ(m_pDevice->CreateBuffer({0, 400, nullptr}, &buffer), kAudioInvalidParam);

    // 2D buffers have no 3D part; buffers are never lost.
    AudioBuffer* flat = MakeBuffer(0);
    EXPECT_FALSE(flat->Is3D());
    EXPECT_EQ(flat->Set3DParams(Audio3DParams()), kAudioInvalidParam);
    EXPECT_EQ(flat->SetDeferredPosition({0, 0, 0}), kAudioInvalidParam);
    EXPECT_EQ(flat->Restore(), kAudioOk);
    EXPECT_EQ(Status(flat) & kAudioStatusLost, 0u);
}

TEST_F(AudioDeviceTest, GrantsVoicesAndRefusesBeyondThem)
{
    std::int32_t mono = 0, stereo = 0;
    m_pDevice->GetVoiceCounts(&mono, &stereo);
    ASSERT_GT(mono, 16);
    ASSERT_GT(stereo, 0);
    AudioBuffer* original = MakeBuffer(0, 100);
    // Starts at 1 because the original takes a mono voice itself.
    int made = 1;
    // Duplicates until the device refuses. The assertion in the body ends the loop if it never
    // does.
    for (AudioBuffer* duplicate = nullptr;
         m_pDevice->DuplicateBuffer(original, &duplicate) == kAudioOk; ++made)
        ASSERT_LE(made, mono);
    EXPECT_EQ(made, mono);
    // Releasing one buffer gives its voice back, so one more creation must succeed.
    m_pDevice->ReleaseBuffer(original);
    EXPECT_NE(MakeBuffer(0, 100), nullptr);
}

TEST(AudioDevice, DefaultDeviceOpensOnTheTestDriver)
{
    // Tests run with the null output driver: the device opens without a
    // sound card.
    std::unique_ptr<AudioDevice> device = AudioDevice::Create();
    ASSERT_NE(device, nullptr);
    float frame[2];
    // Only a loopback device hands out its mix; a device opened for output refuses to render into
    // memory.
    EXPECT_FALSE(device->RenderSamples(frame, 1));
}

} // namespace
