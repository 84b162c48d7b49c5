// Sound output: a device with sound buffers and a 3D listener. Each buffer
// holds PCM samples and plays them with its own volume, pan, frequency and,
// for 3D buffers, placement. Results are 0 on success and a negative code
// otherwise (the codes below).
#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Audio/WaveFormat.h"

namespace Platform
{

constexpr std::int32_t kAudioOk = 0;
constexpr std::int32_t kAudioFail = std::int32_t(0x80004005);
constexpr std::int32_t kAudioInvalidParam = std::int32_t(0x80070057);
constexpr std::int32_t kAudioOutOfMemory = std::int32_t(0x8007000E);
constexpr std::int32_t kAudioBadFormat = std::int32_t(0x88780064);
constexpr std::int32_t kAudioUnsupported = std::int32_t(0x80004001);

// Buffer capabilities.
enum : std::uint32_t
{
    kAudioCap3D = 0x10,
    kAudioCapFrequency = 0x20,
    kAudioCapPan = 0x40,
    kAudioCapVolume = 0x80,
    kAudioCapEffects = 0x200,
    kAudioCapPlayCursor = 0x10000,
    kAudioCapMuteAtMaxDistance = 0x20000,
};

// Buffer status bits.
enum : std::uint32_t
{
    kAudioStatusPlaying = 0x1,
    kAudioStatusLost = 0x2,
    kAudioStatusLooping = 0x4,
};

constexpr std::uint32_t kAudioPlayLooping = 0x1;

constexpr std::int32_t kAudioVolumeMin = -10000; // silence, in hundredths of a decibel
constexpr std::int32_t kAudioVolumeMax = 0;
constexpr std::int32_t kAudioPanLeft = -10000;
constexpr std::int32_t kAudioPanRight = 10000;
constexpr std::uint32_t kAudioFrequencyOriginal = 0;
constexpr std::uint32_t kAudioFrequencyMin = 100;
constexpr std::uint32_t kAudioFrequencyMax = 100000;
constexpr std::uint32_t kAudioMaxBufferBytes = 0x0FFFFFFF;

struct AudioVector
{
    float x, y, z;
};

struct AudioBufferDesc
{
    std::uint32_t flags = 0;
    std::uint32_t bytes = 0;
    const WaveFormat* format = nullptr;
};

struct Audio3DParams
{
    AudioVector position{0, 0, 0};
    AudioVector velocity{0, 0, 0};
    float minDistance = 1.0f;
    float maxDistance = 1e9f;
};

struct AudioListenerParams
{
    AudioVector position{0, 0, 0};
    AudioVector velocity{0, 0, 0};
    AudioVector front{0, 0, 1};
    AudioVector top{0, 1, 0};
    float distanceFactor = 1.0f;
    float rolloffFactor = 1.0f;
    float dopplerFactor = 1.0f;
};

class AudioDevice;

class AudioBuffer
{
public:
    virtual ~AudioBuffer() = default;

    virtual std::int32_t GetStatus(std::uint32_t* status) = 0;
    // Buffers are never lost here, so this always succeeds.
    virtual std::int32_t Restore() = 0;
    // The sample memory from offset; shared with every duplicate.
    virtual std::int32_t Lock(std::uint32_t offset, std::uint32_t bytes, void** data,
                              std::uint32_t* lockedBytes) = 0;
    // Hands the written samples to the mixer.
    virtual std::int32_t Unlock(void* data, std::uint32_t bytes) = 0;
    // Starts from the cursor; a buffer that already plays only takes the
    // loop flag. A finished one-shot starts again from the beginning.
    virtual std::int32_t Play(std::uint32_t priority, std::uint32_t flags) = 0;
    // Pauses: the cursor stays where it is.
    virtual std::int32_t Stop() = 0;
    virtual std::int32_t SetVolume(std::int32_t hundredthsOfDecibel) = 0;
    virtual std::int32_t GetVolume(std::int32_t* volume) = 0;
    virtual std::int32_t SetPan(std::int32_t pan) = 0;
    // Hz, or kAudioFrequencyOriginal for the data's own rate.
    virtual std::int32_t SetFrequency(std::uint32_t hz) = 0;
    virtual std::int32_t GetFrequency(std::uint32_t* hz) = 0;
    // The play cursor in bytes.
    virtual std::int32_t GetCurrentPosition(std::uint32_t* playCursor) = 0;
    virtual std::int32_t SetCurrentPosition(std::uint32_t playCursor) = 0;

    // 3D buffers only (kAudioInvalidParam otherwise): every parameter at
    // once, at once.
    virtual std::int32_t Set3DParams(const Audio3DParams& params) = 0;
    virtual std::int32_t Get3DParams(Audio3DParams* params) = 0;
    // Take effect at the listener's next commit.
    virtual std::int32_t SetDeferredPosition(const AudioVector& position) = 0;
    virtual std::int32_t SetDeferredVelocity(const AudioVector& velocity) = 0;
    virtual bool Is3D() const = 0;
};

class AudioListener
{
public:
    virtual ~AudioListener() = default;
    // Deferred: takes effect at the commit.
    virtual std::int32_t SetAllParameters(const AudioListenerParams& params) = 0;
    virtual std::int32_t GetAllParameters(AudioListenerParams* params) = 0;
    // Applies the deferred settings of the listener and of every buffer.
    virtual std::int32_t CommitDeferredSettings() = 0;
};

class AudioDevice
{
public:
    virtual ~AudioDevice() = default;

    // The default playback device; null when none opens.
    static std::unique_ptr<AudioDevice> Create();
    // A device that mixes on demand into stereo float frames at the rate
    // (RenderSamples), with no sound card; null when unavailable.
    static std::unique_ptr<AudioDevice> CreateLoopback(std::uint32_t rate);

    // PCM 8 or 16 bits, mono or stereo; 3D buffers must be mono.
    virtual std::int32_t CreateBuffer(const AudioBufferDesc& desc, AudioBuffer** buffer) = 0;
    // A new buffer over the same samples.
    virtual std::int32_t DuplicateBuffer(AudioBuffer* original, AudioBuffer** duplicate) = 0;
    // Deletes a buffer of this device.
    virtual void ReleaseBuffer(AudioBuffer* buffer) = 0;
    virtual AudioListener* GetListener() = 0;
    // Loopback devices only: mixes frames stereo float frames (left, right).
    virtual bool RenderSamples(float* frames, std::uint32_t frameCount) = 0;
    // How many mono and stereo voices the mixer granted.
    virtual void GetVoiceCounts(std::int32_t* mono, std::int32_t* stereo) const = 0;
    // Holds every 3D buffer while set: a playing one keeps its cursor and
    // goes on at the release, one played meanwhile starts then, and both
    // report playing until stopped. 2D buffers are not held.
    virtual void SetHold3D(bool hold) = 0;
    virtual bool IsHolding3D() const = 0;
};

} // namespace Platform
