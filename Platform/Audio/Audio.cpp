/*
 * Implements the audio device, its buffers and its listener on OpenAL. A device owns one context
 * and a list of buffers; each buffer is one OpenAL source playing samples that it may share with
 * duplicates. Data goes in through Lock and Unlock, which upload it, and Play fails until that has
 * succeeded. Listener settings and deferred buffer positions wait until the listener's
 * CommitDeferredSettings, which applies the listener first and then the buffers, since muting
 * depends on the distance between them. OpenAL calls act on the current context, so the entry
 * points make the device's own context current first.
 */
#include "Platform/Audio/Audio.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <vector>

namespace Platform
{

namespace
{

// Voices asked of the mixer; the device refuses buffers beyond what it
// granted.
constexpr ALCint kMonoVoicesWanted = 224;
constexpr ALCint kStereoVoicesWanted = 32;
constexpr float kSpeedOfSound = 343.3f; // units per second at distance factor 1

float VolumeToGain(std::int32_t volume)
{
    if (volume <= kAudioVolumeMin)
        return 0.0f;
    return std::pow(10.0f, float(std::min(volume, kAudioVolumeMax)) / 2000.0f);
}

// FLT_MAX in all three components marks a position that was not set yet, which is how 3D buffers
// start. One such component alone is still accepted.
bool IsUsablePosition(const AudioVector& v)
{
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        return false;
    return !(v.x == FLT_MAX && v.y == FLT_MAX && v.z == FLT_MAX);
}

bool IsFinite(const AudioVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Works in double because squares of large floats overflow: 1e30 squared is beyond the float
// range.
float Distance(const AudioVector& a, const AudioVector& b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

class AlBuffer;

// Samples shared by a buffer and its duplicates.
struct SharedSamples
{
    ALuint buffer = 0;
    ALenum alFormat = 0;
    WaveFormat format{};
    // The copy that Lock hands out. OpenAL gets its own copy at Unlock, so edits are not heard
    // before that.
    std::vector<std::uint8_t> bytes;
    // The buffers playing these samples, not owned. They enter in their constructor and leave in
    // their destructor.
    std::vector<AlBuffer*> users;
    // True after a successful Unlock; until then no source has the samples attached.
    bool uploaded = false;

    ~SharedSamples()
    {
        // OpenAL refuses to delete a buffer that a source still uses; ~AlBuffer detaches its
        // source before it gives up its share of the samples.
        if (buffer)
            alDeleteBuffers(1, &buffer);
    }
};

class AlDevice;

class AlBuffer final : public AudioBuffer
{
public:
    AlBuffer(AlDevice* device, std::shared_ptr<SharedSamples> samples, ALuint source,
             std::uint32_t flags);
    ~AlBuffer() override;

    std::int32_t GetStatus(std::uint32_t* status) override;
    std::int32_t Restore() override { return kAudioOk; }
    std::int32_t Lock(std::uint32_t offset, std::uint32_t bytes, void** data,
                      std::uint32_t* lockedBytes) override;
    std::int32_t Unlock(void* data, std::uint32_t bytes) override;
    std::int32_t Play(std::uint32_t priority, std::uint32_t flags) override;
    std::int32_t Stop() override;
    std::int32_t SetVolume(std::int32_t volume) override;
    std::int32_t GetVolume(std::int32_t* volume) override;
    std::int32_t SetPan(std::int32_t pan) override;
    std::int32_t SetFrequency(std::uint32_t hz) override;
    std::int32_t GetFrequency(std::uint32_t* hz) override;
    std::int32_t GetCurrentPosition(std::uint32_t* playCursor) override;
    std::int32_t SetCurrentPosition(std::uint32_t playCursor) override;
    std::int32_t Set3DParams(const Audio3DParams& params) override;
    std::int32_t Get3DParams(Audio3DParams* params) override;
    std::int32_t SetDeferredPosition(const AudioVector& position) override;
    std::int32_t SetDeferredVelocity(const AudioVector& velocity) override;
    bool Is3D() const override { return (m_Flags & kAudioCap3D) != 0; }

    // Applies the deferred position and velocity, then the mute rule.
    void Commit();
    void ApplyRolloff(float rolloff) const;
    void Attach() const;
    void Detach() const;
    // The device's hold: a playing 3D voice pauses; the release plays every
    // held one.
    void Hold();
    void Release();
    const std::shared_ptr<SharedSamples>& GetSamples() const { return m_pSamples; }
    std::uint32_t GetFlags() const { return m_Flags; }

private:
    void ApplyPosition() const;
    void UpdateMute();
    void ApplyGain() const;

    AlDevice* m_pDevice;
    std::shared_ptr<SharedSamples> m_pSamples;
    ALuint m_Source;
    std::uint32_t m_Flags;
    std::int32_t m_Volume = kAudioVolumeMax;
    std::int32_t m_Pan = 0;
    std::uint32_t m_Frequency = kAudioFrequencyOriginal;
    Audio3DParams m_3D;
    // Waiting values, copied into m_3D by Commit when their flag is set.
    AudioVector m_PendingPosition{};
    AudioVector m_PendingVelocity{};
    bool m_bPendingPosition = false;
    bool m_bPendingVelocity = false;
    bool m_bMuted = false;
    bool m_bHeld = false; // paused by the device's hold, to go on at its release
};

class AlListener final : public AudioListener
{
public:
    explicit AlListener(AlDevice* device) : m_pDevice(device) {}
    std::int32_t SetAllParameters(const AudioListenerParams& params) override
    {
        m_Pending = params;
        m_bPending = true;
        return kAudioOk;
    }
    std::int32_t GetAllParameters(AudioListenerParams* params) override
    {
        // Waiting settings are returned in preference to the committed ones, so a caller can read,
        // change and set again before the commit.
        if (!params)
            return kAudioInvalidParam;
        *params = m_bPending ? m_Pending : m_Current;
        return kAudioOk;
    }
    std::int32_t CommitDeferredSettings() override;

    // The committed settings.
    const AudioListenerParams& GetCurrent() const { return m_Current; }

private:
    void Apply() const;

    AlDevice* m_pDevice;
    AudioListenerParams m_Current;
    AudioListenerParams m_Pending;
    bool m_bPending = false;
};

class AlDevice final : public AudioDevice
{
public:
    AlDevice(ALCdevice* device, bool loopback) : m_pDevice(device), m_bLoopback(loopback), m_Listener(this) {}
    ~AlDevice() override
    {
        // The sources and buffers deleted below belong to this context.
        MakeCurrent();
        // ReleaseBuffer takes the entry out of the list, which is what ends this loop. Buffers the
        // caller did not release are freed here, and their pointers are dead afterwards.
        while (!m_Buffers.empty())
            ReleaseBuffer(m_Buffers.back());
        // A context must not be current when it is destroyed, and the device can be closed only
        // after its context is gone.
        alcMakeContextCurrent(nullptr);
        if (m_pContext)
            alcDestroyContext(m_pContext);
        alcCloseDevice(m_pDevice);
    }

    bool Start(const ALCint* formatAttributes);

    std::int32_t CreateBuffer(const AudioBufferDesc& desc, AudioBuffer** buffer) override;
    std::int32_t DuplicateBuffer(AudioBuffer* original, AudioBuffer** duplicate) override;
    void ReleaseBuffer(AudioBuffer* buffer) override;
    AudioListener* GetListener() override { return &m_Listener; }
    bool RenderSamples(float* frames, std::uint32_t frameCount) override
    {
        // Samples can be pulled only from a loopback device; a real one plays by itself.
        if (!m_bLoopback || !frames)
            return false;
        MakeCurrent();
        alcRenderSamplesSOFT(m_pDevice, frames, ALCsizei(frameCount));
        return true;
    }
    void GetVoiceCounts(std::int32_t* mono, std::int32_t* stereo) const override
    {
        if (mono)
            *mono = m_MonoVoices;
        if (stereo)
            *stereo = m_StereoVoices;
    }
    void SetHold3D(bool hold) override
    {
        // Repeating the same state does nothing, so holds do not nest: one release ends any number
        // of holds.
        if (hold == m_bHold3D)
            return;
        MakeCurrent();
        m_bHold3D = hold;
        for (AlBuffer* buffer : m_Buffers)
            hold ? buffer->Hold() : buffer->Release();
    }
    bool IsHolding3D() const override { return m_bHold3D; }

    void MakeCurrent() const
    {
        // The current context is shared by the whole process, so another device may have changed
        // it since the last call.
        if (alcGetCurrentContext() != m_pContext)
            alcMakeContextCurrent(m_pContext);
    }
    const AlListener& GetAlListener() const { return m_Listener; }
    const std::vector<AlBuffer*>& GetBuffers() const { return m_Buffers; }

private:
    std::int32_t AddBuffer(std::shared_ptr<SharedSamples> samples, std::uint32_t flags,
                           AudioBuffer** buffer);

    ALCdevice* m_pDevice;
    ALCcontext* m_pContext = nullptr;
    bool m_bLoopback;
    AlListener m_Listener;
    std::vector<AlBuffer*> m_Buffers;
    ALCint m_MonoVoices = 0;
    ALCint m_StereoVoices = 0;
    ALCint m_MonoInUse = 0;
    ALCint m_StereoInUse = 0;
    bool m_bHold3D = false;
};

// ---------------------------------------------------------------- device

bool AlDevice::Start(const ALCint* formatAttributes)
{
    std::vector<ALCint> attributes;
    // The list is made of key and value pairs ended by a 0 key; null means no extra attributes.
    for (const ALCint* a = formatAttributes; a && a[0]; a += 2)
        attributes.insert(attributes.end(), {a[0], a[1]});
    attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE, ALC_MONO_SOURCES,
                                         kMonoVoicesWanted, ALC_STEREO_SOURCES,
                                         kStereoVoicesWanted, 0});
    m_pContext = alcCreateContext(m_pDevice, attributes.data());
    if (!m_pContext || !alcMakeContextCurrent(m_pContext))
        return false;
    // The mixer may grant other numbers than were asked for. AddBuffer enforces the granted ones.
    alcGetIntegerv(m_pDevice, ALC_MONO_SOURCES, 1, &m_MonoVoices);
    alcGetIntegerv(m_pDevice, ALC_STEREO_SOURCES, 1, &m_StereoVoices);
    // Gain is ref / (ref + rolloff * (distance - ref)), with the distance clamped between
    // reference and maximum: reference 2, rolloff 1 and distance 4 give 0.5.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alSpeedOfSound(kSpeedOfSound);
    return true;
}

std::int32_t AlDevice::CreateBuffer(const AudioBufferDesc& desc, AudioBuffer** buffer)
{
    if (!buffer)
        return kAudioInvalidParam;
    *buffer = nullptr;
    const WaveFormat* format = desc.format;
    if (!format || desc.bytes == 0 || desc.bytes > kAudioMaxBufferBytes)
        return kAudioInvalidParam;
    // The block size must match the other fields: 16-bit stereo needs 2 * 16 / 8 = 4 bytes.
    if (format->formatTag != kWaveFormatPcm || (format->channels != 1 && format->channels != 2) ||
        (format->bitsPerSample != 8 && format->bitsPerSample != 16) ||
        format->samplesPerSec == 0 ||
        format->blockAlign != format->channels * format->bitsPerSample / 8)
        return kAudioBadFormat;
    // OpenAL places only mono sounds in space; stereo data would ignore the position.
    if ((desc.flags & kAudioCap3D) && format->channels != 1)
        return kAudioInvalidParam;
    MakeCurrent();
    auto samples = std::make_shared<SharedSamples>();
    samples->format = *format;
    // Only the fixed part of the format is copied, so no extra bytes may be announced.
    samples->format.extraSize = 0;
    samples->alFormat = format->channels == 1
                            ? (format->bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                            : (format->bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    try
    {
        // Starts as silence: 8-bit samples are unsigned with their middle at 0x80, 16-bit samples
        // are signed around 0.
        samples->bytes.assign(desc.bytes, format->bitsPerSample == 8 ? 0x80 : 0);
    }
    catch (const std::bad_alloc&)
    {
        return kAudioOutOfMemory;
    }
    // Clears any older error, so that the check below sees only this call's.
    alGetError();
    alGenBuffers(1, &samples->buffer);
    if (alGetError() != AL_NO_ERROR)
    {
        samples->buffer = 0;
        return kAudioOutOfMemory;
    }
    return AddBuffer(std::move(samples), desc.flags, buffer);
}

std::int32_t AlDevice::DuplicateBuffer(AudioBuffer* original, AudioBuffer** duplicate)
{
    if (!duplicate)
        return kAudioInvalidParam;
    *duplicate = nullptr;
    auto* source = static_cast<AlBuffer*>(original);
    // The pointer is compared with the live buffers before it is used, so null, released or
    // foreign buffers are rejected.
    if (!source || std::find(m_Buffers.begin(), m_Buffers.end(), source) == m_Buffers.end())
        return kAudioInvalidParam;
    MakeCurrent();
    // The samples are shared, not copied: an Unlock on either buffer changes both. Volume, pan,
    // frequency and 3D settings are not taken over and start at their defaults.
    return AddBuffer(source->GetSamples(), source->GetFlags(), duplicate);
}

std::int32_t AlDevice::AddBuffer(std::shared_ptr<SharedSamples> samples, std::uint32_t flags,
                                 AudioBuffer** buffer)
{
    const bool mono = samples->format.channels == 1;
    // A reference, so the increment below reaches the right counter. ReleaseBuffer must choose by
    // the same rule.
    ALCint& inUse = mono ? m_MonoInUse : m_StereoInUse;
    if (inUse >= (mono ? m_MonoVoices : m_StereoVoices))
        return kAudioOutOfMemory;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return kAudioOutOfMemory;
    ++inUse;
    auto* created = new AlBuffer(this, std::move(samples), source, flags);
    m_Buffers.push_back(created);
    // Commits pass the rolloff on only when it changes, so a new buffer has to pick up the current
    // one here.
    created->ApplyRolloff(m_Listener.GetCurrent().rolloffFactor);
    *buffer = created;
    return kAudioOk;
}

void AlDevice::ReleaseBuffer(AudioBuffer* buffer)
{
    // Null or an already released buffer is not found, and the call does nothing.
    auto it = std::find(m_Buffers.begin(), m_Buffers.end(), buffer);
    if (it == m_Buffers.end())
        return;
    MakeCurrent();
    AlBuffer* released = *it;
    m_Buffers.erase(it);
    (released->GetSamples()->format.channels == 1 ? m_MonoInUse : m_StereoInUse)--;
    delete released;
}

// ---------------------------------------------------------------- listener

void AlListener::Apply() const
{
    const AudioListenerParams& p = m_Current;
    // Each group of settings is checked by itself: a broken one leaves the mixer's previous value
    // in place and the others still apply.
    if (IsFinite(p.position))
        alListener3f(AL_POSITION, p.position.x, p.position.y, p.position.z);
    if (IsFinite(p.velocity))
        alListener3f(AL_VELOCITY, p.velocity.x, p.velocity.y, p.velocity.z);
    // The top vector points the other way from the mixer's up vector.
    if (IsFinite(p.front) && IsFinite(p.top))
    {
        const ALfloat orientation[6] = {p.front.x, p.front.y, p.front.z,
                                        -p.top.x,  -p.top.y,  -p.top.z};
        alListenerfv(AL_ORIENTATION, orientation);
    }
    if (std::isfinite(p.dopplerFactor) && p.dopplerFactor >= 0.0f)
        alDopplerFactor(p.dopplerFactor);
    // The factor is metres per unit, so the speed in units is divided by it: 0.5 gives 686.6 units
    // per second.
    if (std::isfinite(p.distanceFactor) && p.distanceFactor > 0.0f)
        alSpeedOfSound(kSpeedOfSound / p.distanceFactor);
}

std::int32_t AlListener::CommitDeferredSettings()
{
    m_pDevice->MakeCurrent();
    if (m_bPending)
    {
        m_bPending = false;
        const float previousRolloff = m_Current.rolloffFactor;
        m_Current = m_Pending;
        Apply();
        // OpenAL keeps the rolloff per source, so a change has to be written to each buffer.
        if (m_Current.rolloffFactor != previousRolloff)
            for (AlBuffer* buffer : m_pDevice->GetBuffers())
                buffer->ApplyRolloff(m_Current.rolloffFactor);
    }
    // Runs even without new listener settings, since buffers have waiting values of their own. It
    // comes after the listener update because the mute test reads the committed listener position.
    for (AlBuffer* buffer : m_pDevice->GetBuffers())
        buffer->Commit();
    return kAudioOk;
}

// ---------------------------------------------------------------- buffer

AlBuffer::AlBuffer(AlDevice* device, std::shared_ptr<SharedSamples> samples, ALuint source,
                   std::uint32_t flags)
    : m_pDevice(device), m_pSamples(std::move(samples)), m_Source(source), m_Flags(flags)
{
    m_pSamples->users.push_back(this);
    if (Is3D())
    {
        alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_FALSE);
        // Nothing is heard before a position is given.
        m_3D.position = {FLT_MAX, FLT_MAX, FLT_MAX};
        m_bMuted = true;
    }
    else
    {
        // A relative position is measured from the listener, so a plain sound stays with it; zero
        // rolloff keeps distance out of its gain.
        alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(m_Source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    ApplyPosition();
    ApplyGain();
    // True for a duplicate of samples already unlocked, which can then play at once.
    if (m_pSamples->uploaded)
        Attach();
}

AlBuffer::~AlBuffer()
{
    // A source must be stopped before its samples can be detached, and detached before the shared
    // samples may be freed.
    alSourceStop(m_Source);
    alSourcei(m_Source, AL_BUFFER, 0);
    alDeleteSources(1, &m_Source);
    auto& users = m_pSamples->users;
    // Without this, a later Unlock through a duplicate would reach a deleted buffer.
    users.erase(std::remove(users.begin(), users.end(), this), users.end());
}

void AlBuffer::Attach() const
{
    alSourcei(m_Source, AL_BUFFER, ALint(m_pSamples->buffer));
}

void AlBuffer::Detach() const
{
    alSourceStop(m_Source);
    alSourcei(m_Source, AL_BUFFER, 0);
}

// Pausing keeps the place in the sound. Plain buffers play on, and voices that are not playing are
// left unmarked so that the release does not start them.
void AlBuffer::Hold()
{
    if (!Is3D())
        return;
    ALint state = AL_INITIAL;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        return;
    alSourcePause(m_Source);
    m_bHeld = true;
}

void AlBuffer::Release()
{
    if (!m_bHeld)
        return;
    m_bHeld = false;
    // Needed for voices whose Play came during the hold, as Play returns before it works out their
    // mute and gain.
    UpdateMute();
    ApplyGain();
    alSourcePlay(m_Source);
}

std::int32_t AlBuffer::GetStatus(std::uint32_t* status)
{
    if (!status)
        return kAudioInvalidParam;
    m_pDevice->MakeCurrent();
    ALint state = AL_INITIAL;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    *status = 0;
    // A held voice counts as playing, so callers do not take a pause by the device for the end of
    // the sound.
    if (state != AL_PLAYING && !m_bHeld)
        return kAudioOk;
    ALint looping = AL_FALSE;
    alGetSourcei(m_Source, AL_LOOPING, &looping);
    *status = kAudioStatusPlaying | (looping ? std::uint32_t(kAudioStatusLooping) : 0u);
    return kAudioOk;
}

// Points into the shared bytes and cuts the length at the end, without wrapping: offset 900 and
// 200 bytes in a buffer of 1000 lock 100.
std::int32_t AlBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, void** data,
                            std::uint32_t* lockedBytes)
{
    const std::uint32_t size = std::uint32_t(m_pSamples->bytes.size());
    if (!data || !lockedBytes || offset >= size)
        return kAudioInvalidParam;
    *data = m_pSamples->bytes.data() + offset;
    *lockedBytes = std::min(bytes, size - offset);
    return kAudioOk;
}

// The pointer only has to lie within the samples; the whole buffer is uploaded, whatever part was
// locked. Voices that were playing are stopped by the detach and not restarted here.
std::int32_t AlBuffer::Unlock(void* data, std::uint32_t)
{
    SharedSamples& samples = *m_pSamples;
    auto* first = static_cast<std::uint8_t*>(data);
    if (first < samples.bytes.data() || first >= samples.bytes.data() + samples.bytes.size())
        return kAudioInvalidParam;
    m_pDevice->MakeCurrent();
    // A buffer in use by a voice cannot take new data.
    for (AlBuffer* user : samples.users)
        user->Detach();
    // Cut to whole sample frames, which the upload requires: 1003 bytes with blocks of 4 send
    // 1000.
    const std::uint32_t whole =
        std::uint32_t(samples.bytes.size()) / samples.format.blockAlign * samples.format.blockAlign;
    alGetError();
    alBufferData(samples.buffer, samples.alFormat, samples.bytes.data(), ALsizei(whole),
                 ALsizei(samples.format.samplesPerSec));
    samples.uploaded = alGetError() == AL_NO_ERROR;
    // After a failed upload all users stay detached and Play fails until an Unlock succeeds.
    if (!samples.uploaded)
        return kAudioFail;
    for (AlBuffer* user : samples.users)
        user->Attach();
    return kAudioOk;
}

std::int32_t AlBuffer::Play(std::uint32_t, std::uint32_t flags)
{
    if (!m_pSamples->uploaded)
        return kAudioFail;
    m_pDevice->MakeCurrent();
    // Set before the playing check, so a second Play can switch looping without restarting the
    // sound.
    alSourcei(m_Source, AL_LOOPING, (flags & kAudioPlayLooping) ? AL_TRUE : AL_FALSE);
    ALint state = AL_INITIAL;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || m_bHeld)
        return kAudioOk;
    if (Is3D() && m_pDevice->IsHolding3D())
    {
        // Starts at the release.
        m_bHeld = true;
        return kAudioOk;
    }
    if (Is3D())
    {
        // The listener may have moved since the last mute test, so it is repeated before the first
        // sample is heard.
        UpdateMute();
        ApplyGain();
    }
    alSourcePlay(m_Source);
    return kAudioOk;
}

std::int32_t AlBuffer::Stop()
{
    m_pDevice->MakeCurrent();
    // Cleared so that a later release does not start the sound again.
    m_bHeld = false;
    // A pause and not a stop: the next Play goes on from the same place unless the position is set
    // first.
    alSourcePause(m_Source);
    return kAudioOk;
}

std::int32_t AlBuffer::SetVolume(std::int32_t volume)
{
    if (volume < kAudioVolumeMin || volume > kAudioVolumeMax)
        return kAudioInvalidParam;
    m_Volume = volume;
    m_pDevice->MakeCurrent();
    ApplyGain();
    return kAudioOk;
}

std::int32_t AlBuffer::GetVolume(std::int32_t* volume)
{
    if (!volume)
        return kAudioInvalidParam;
    *volume = m_Volume;
    return kAudioOk;
}

std::int32_t AlBuffer::SetPan(std::int32_t pan)
{
    // Panning places the source beside the listener, which would overwrite a 3D buffer's own
    // position.
    if (pan < kAudioPanLeft || pan > kAudioPanRight || Is3D())
        return kAudioInvalidParam;
    m_Pan = pan;
    m_pDevice->MakeCurrent();
    ApplyPosition();
    return kAudioOk;
}

std::int32_t AlBuffer::SetFrequency(std::uint32_t hz)
{
    // The value for the original rate is exempt from the clamp, which could turn it into an
    // ordinary frequency.
    if (hz != kAudioFrequencyOriginal)
        hz = std::clamp(hz, kAudioFrequencyMin, kAudioFrequencyMax);
    m_Frequency = hz;
    // Pitch is the ratio to the recorded rate: 44100 for samples of 22050 plays at 2.0, twice as
    // fast.
    const float pitch = hz == kAudioFrequencyOriginal
                            ? 1.0f
                            : float(double(hz) / double(m_pSamples->format.samplesPerSec));
    m_pDevice->MakeCurrent();
    alSourcef(m_Source, AL_PITCH, pitch);
    return kAudioOk;
}

std::int32_t AlBuffer::GetFrequency(std::uint32_t* hz)
{
    if (!hz)
        return kAudioInvalidParam;
    *hz = m_Frequency != kAudioFrequencyOriginal ? m_Frequency : m_pSamples->format.samplesPerSec;
    return kAudioOk;
}

std::int32_t AlBuffer::GetCurrentPosition(std::uint32_t* playCursor)
{
    if (!playCursor)
        return kAudioInvalidParam;
    m_pDevice->MakeCurrent();
    ALint offset = 0;
    alGetSourcei(m_Source, AL_BYTE_OFFSET, &offset);
    *playCursor = std::uint32_t(std::max(offset, 0));
    return kAudioOk;
}

std::int32_t AlBuffer::SetCurrentPosition(std::uint32_t playCursor)
{
    const std::uint32_t size = std::uint32_t(m_pSamples->bytes.size());
    if (playCursor >= size)
        return kAudioInvalidParam;
    // No source has samples attached yet, so a valid position is accepted without effect.
    if (!m_pSamples->uploaded)
        return kAudioOk;
    const std::uint32_t align = m_pSamples->format.blockAlign;
    m_pDevice->MakeCurrent();
    // Rounded down to a whole frame: 1003 with blocks of 4 becomes 1000.
    alSourcei(m_Source, AL_BYTE_OFFSET, ALint(playCursor / align * align));
    return kAudioOk;
}

std::int32_t AlBuffer::Set3DParams(const Audio3DParams& params)
{
    if (!Is3D())
        return kAudioInvalidParam;
    // Written as negated comparisons so that NaN is rejected too. An infinite maximum passes and
    // is replaced by FLT_MAX below.
    if (!(params.minDistance > 0.0f) || !(params.maxDistance > 0.0f) ||
        !std::isfinite(params.minDistance))
        return kAudioInvalidParam;
    m_3D = params;
    // Older waiting values are dropped, or the next commit would overwrite the ones just set.
    m_bPendingPosition = m_bPendingVelocity = false;
    m_pDevice->MakeCurrent();
    ApplyPosition();
    alSourcef(m_Source, AL_REFERENCE_DISTANCE, params.minDistance);
    alSourcef(m_Source, AL_MAX_DISTANCE, std::isfinite(params.maxDistance) ? params.maxDistance : FLT_MAX);
    UpdateMute();
    ApplyGain();
    return kAudioOk;
}

std::int32_t AlBuffer::Get3DParams(Audio3DParams* params)
{
    if (!Is3D() || !params)
        return kAudioInvalidParam;
    *params = m_3D;
    return kAudioOk;
}

std::int32_t AlBuffer::SetDeferredPosition(const AudioVector& position)
{
    if (!Is3D())
        return kAudioInvalidParam;
    m_PendingPosition = position;
    // A second call before the commit replaces the first.
    m_bPendingPosition = true;
    return kAudioOk;
}

std::int32_t AlBuffer::SetDeferredVelocity(const AudioVector& velocity)
{
    if (!Is3D())
        return kAudioInvalidParam;
    m_PendingVelocity = velocity;
    m_bPendingVelocity = true;
    return kAudioOk;
}

void AlBuffer::Commit()
{
    if (!Is3D())
        return;
    if (m_bPendingPosition)
        m_3D.position = m_PendingPosition;
    if (m_bPendingVelocity)
        m_3D.velocity = m_PendingVelocity;
    if (m_bPendingPosition || m_bPendingVelocity)
        ApplyPosition();
    m_bPendingPosition = m_bPendingVelocity = false;
    // The mute test runs even with nothing waiting, because the listener may have moved; the gain
    // is written only when the result changes.
    const bool wasMuted = m_bMuted;
    UpdateMute();
    if (m_bMuted != wasMuted)
        ApplyGain();
}

void AlBuffer::ApplyRolloff(float rolloff) const
{
    // Negative values become 0 (no falloff), and non-finite ones fall back to 1.
    if (Is3D())
        alSourcef(m_Source, AL_ROLLOFF_FACTOR, std::isfinite(rolloff) ? std::max(rolloff, 0.0f) : 1.0f);
}

void AlBuffer::ApplyPosition() const
{
    if (Is3D())
    {
        // An unset or broken position stays away from the mixer: muted.
        if (IsUsablePosition(m_3D.position))
            alSource3f(m_Source, AL_POSITION, m_3D.position.x, m_3D.position.y, m_3D.position.z);
        // A broken velocity becomes standing still, so the sound keeps playing without a Doppler
        // shift.
        const AudioVector v = IsFinite(m_3D.velocity) ? m_3D.velocity : AudioVector{0, 0, 0};
        alSource3f(m_Source, AL_VELOCITY, v.x, v.y, v.z);
        return;
    }
    // Pan as a direction on a circle around the listener (mono data only).
    const float side = float(m_Pan) / float(kAudioPanRight);
    // A quarter turn at full pan: centre gives (0, 0, -1), straight ahead, and full right gives
    // (1, 0, 0). The distance stays 1 throughout.
    const float angle = side * 1.5707964f;
    alSource3f(m_Source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
}

// With the mute flag and a maximum of 50, a sound at exactly 50 is heard and one at 51 is silent.
// Without the flag, distance alone does not mute.
void AlBuffer::UpdateMute()
{
    if (!Is3D())
        return;
    const AudioVector& listener = m_pDevice->GetAlListener().GetCurrent().position;
    if (!IsUsablePosition(m_3D.position))
        m_bMuted = true;
    else
        m_bMuted = (m_Flags & kAudioCapMuteAtMaxDistance) &&
                   Distance(listener, m_3D.position) > m_3D.maxDistance;
}

void AlBuffer::ApplyGain() const
{
    // m_Volume is kept while muted, so the old loudness returns when the mute ends.
    alSourcef(m_Source, AL_GAIN, m_bMuted ? 0.0f : VolumeToGain(m_Volume));
}

std::unique_ptr<AudioDevice> StartDevice(ALCdevice* device, bool loopback,
                                         const ALCint* formatAttributes)
{
    if (!device)
        return nullptr;
    // The new object owns the device handle from here, so a failed start closes it through the
    // destructor.
    auto created = std::make_unique<AlDevice>(device, loopback);
    if (!created->Start(formatAttributes))
        return nullptr;
    return created;
}

} // namespace

std::unique_ptr<AudioDevice> AudioDevice::Create()
{
    return StartDevice(alcOpenDevice(nullptr), false, nullptr);
}

std::unique_ptr<AudioDevice> AudioDevice::CreateLoopback(std::uint32_t rate)
{
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device)
        return nullptr;
    if (!alcIsRenderFormatSupportedSOFT(device, ALCsizei(rate), ALC_STEREO_SOFT, ALC_FLOAT_SOFT))
    {
        // Closed by hand, because no AlDevice owns it yet.
        alcCloseDevice(device);
        return nullptr;
    }
    // Fixes the output to stereo floats at the given rate, the layout RenderSamples writes, so its
    // caller needs two floats per frame. The limiter is off so that it does not alter loud output.
    const ALCint format[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                             ALC_FLOAT_SOFT,           ALC_FREQUENCY,   ALCint(rate),
                             ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,       0};
    return StartDevice(device, true, format);
}

} // namespace Platform
