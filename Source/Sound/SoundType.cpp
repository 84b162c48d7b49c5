/*
 * Plays named sounds from pools of equal audio buffers and gives out small handles that go stale
 * once a buffer serves another play. Loading opens the sound file, allocates the pool, fills or
 * duplicates its buffers and discards the file. A play goes to a random variant if the sound has
 * variants; otherwise it takes a buffer from the pool, restores and refills lost memory, rewinds
 * it, sets the parameters, starts it and stamps a new serial into buffer and handle. Device and
 * master volume come from the global sound manager, and unloading leaves earlier handles with no
 * buffer to find.
 */
#include "Sound/SoundType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Gimbrel/String.h"
#include "Root/ConVar.h"
#include "Root/SystemManager.h"
#include "Sound/SoundFile.h"
#include "Sound/SoundManager.h"

GIMBREL_REGISTER_CLASS(ASoundType, Gimbrel::TObject)

namespace
{

Platform::AudioVector ToAudio(const D3DXVECTOR3& v)
{
    return {v.x, v.y, v.z};
}

// Null when there is no manager or no device, so loading gives up early and releasing leaves out
// the device call.
Platform::AudioDevice* GetDevice()
{
    return g_pSoundManager ? g_pSoundManager->GetDevice() : nullptr;
}

std::uint32_t ScaleFrequency(std::uint32_t base, float scale)
{
    // A negative result would wrap to a huge unsigned rate, so it is raised to 0. For example,
    // 22000 Hz at scale 1.5 gives 33000, and at scale -1 gives 0.
    const int hz = RoundHalfUp(float(base) * scale);
    return std::uint32_t(std::max(hz, 0));
}

// Variants of variants are followed this deep at most, so a loop of
// variants cannot recurse without end.
class VariantDepth
{
public:
    VariantDepth() { ++s_Depth; }
    ~VariantDepth() { --s_Depth; }
    bool Allowed() const { return s_Depth <= ASoundType::kMaxVariants; }

private:
    // One counter serves all sounds and both kinds of play. The destructor takes each level back
    // on return, so it is 0 again between plays.
    static inline int s_Depth = 0;
};

} // namespace

int VolumeToDecibels(float factor)
{
    if (factor >= 1.0f)
        return 0;
    // Written as a negated test so that NaN, which fails every comparison, also ends up silent
    // instead of reaching the logarithm.
    if (!(factor > 0.0f))
        return Platform::kAudioVolumeMin;
    return RoundHalfUp(20.0f * std::log10(factor));
}

// ---------------------------------------------------------------- modulation

void ASoundModulation::Lerp(const ASoundModulation& a, const ASoundModulation& b, float t)
{
    // Outside 0..1 the result stays at the nearer end: from scale 1 to 2, t = 0.25 gives 1.25 and
    // t = 3 gives 2. Each field is read before it is written, so a or b may be this object itself.
    t = std::clamp(t, 0.0f, 1.0f);
    m_FrequencyScale = a.m_FrequencyScale + (b.m_FrequencyScale - a.m_FrequencyScale) * t;
    m_Volume = a.m_Volume + (b.m_Volume - a.m_Volume) * t;
}

void ASoundModulation::Min(const ASoundModulation& other)
{
    m_FrequencyScale = std::min(m_FrequencyScale, other.m_FrequencyScale);
    m_Volume = std::min(m_Volume, other.m_Volume);
}

// ---------------------------------------------------------------- buffer

void ASoundBuffer::SetVolume(float factor)
{
    if (!m_pBuffer)
        return;
    // The play's volume, the sound's base volume and the master volume are all in decibels, so
    // adding them multiplies the loudness factors. The device takes hundredths: factor 0.5 is -6
    // dB, and with a base of -3 and a master of 0 the buffer gets -900. The clamp catches sums
    // such as that of factor 0, which lie far below the device's minimum.
    const int master = g_pSoundManager ? g_pSoundManager->GetMasterVolumeDecibels() : 0;
    const long long volume = 100LL * (VolumeToDecibels(factor) + m_BaseVolume + master);
    m_pBuffer->SetVolume(std::int32_t(std::clamp<long long>(volume, Platform::kAudioVolumeMin,
                                                            Platform::kAudioVolumeMax)));
}

// The scale applies to the stored base frequency, not to the current one, so repeated calls do not
// build up.
void ASoundBuffer::SetFrequencyScale(float scale)
{
    if (m_pBuffer)
        m_pBuffer->SetFrequency(ScaleFrequency(m_BaseFrequency, scale));
}

void ASoundBuffer::ApplyModulation(const ASoundModulation& modulation)
{
    SetVolume(modulation.m_Volume);
    SetFrequencyScale(modulation.m_FrequencyScale);
}

// Both values are deferred: they take effect with the sound manager's CommitListener, which lets
// many moving sounds be updated in one step. On a 2D sound the call does nothing.
void ASoundBuffer::SetPositionVelocity(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity)
{
    if (!m_p3DBuffer)
        return;
    m_p3DBuffer->SetDeferredPosition(ToAudio(position));
    m_p3DBuffer->SetDeferredVelocity(ToAudio(velocity));
}

std::uint32_t ASoundBuffer::GetPlayPosition()
{
    std::uint32_t position = 0;
    if (m_pBuffer)
        m_pBuffer->GetCurrentPosition(&position);
    return position;
}

void ASoundBuffer::SetPlayPosition(std::uint32_t bytes)
{
    if (m_pBuffer)
        m_pBuffer->SetCurrentPosition(bytes);
}

// A buffer whose status cannot be read counts as not playing.
bool ASoundBuffer::IsPlaying()
{
    std::uint32_t status = 0;
    return m_pBuffer && m_pBuffer->GetStatus(&status) == Platform::kAudioOk &&
           (status & Platform::kAudioStatusPlaying);
}

void ASoundBuffer::Stop()
{
    if (m_pBuffer)
        m_pBuffer->Stop();
}

void ASoundBuffer::Release()
{
    if (m_pBuffer)
    {
        if (Platform::AudioDevice* device = GetDevice())
            device->ReleaseBuffer(m_pBuffer);
    }
    // Both pointers name the same device buffer, so it is released once and both are cleared
    // together. Clearing them makes the other methods do nothing afterwards.
    m_pBuffer = nullptr;
    m_p3DBuffer = nullptr;
}

// ---------------------------------------------------------------- handle

ASoundBuffer* ASoundHandle::GetBuffer() const
{
    if (!m_pType)
        return nullptr;
    // The low 16 bits give the index and the high bits count the plays. Serial 0x00030002 means
    // buffer 2 in its third play; after the next play the buffer holds 0x00040002 and this handle
    // finds nothing. The range check also covers an unloaded sound, whose count is 0.
    const int index = int(m_Serial & 0xFFFF);
    if (index >= m_pType->GetBufferCount())
        return nullptr;
    ASoundBuffer* buffer = &m_pType->GetBuffers()[index];
    return buffer->m_Serial == m_Serial ? buffer : nullptr;
}

bool ASoundHandle::IsPlaying() const
{
    ASoundBuffer* buffer = GetBuffer();
    return buffer && buffer->IsPlaying();
}

void ASoundHandle::Stop() const
{
    if (ASoundBuffer* buffer = GetBuffer())
        buffer->Stop();
}

// ---------------------------------------------------------------- sound

ASoundType::ASoundType(const char* name)
{
    Gimbrel::CopyString(m_Name, sizeof m_Name, name ? name : "");
    m_FileName[0] = '\0';
}

ASoundType::~ASoundType()
{
    Unload();
}

void ASoundType::Fail(const char* step, std::int32_t result)
{
    LogError("Sound '%s': %s (%i)\n", m_Name, step, int(result));
}

void ASoundType::Warn(const char* step)
{
    LogWarning("Sound '%s': %s\n", m_Name, step);
}

bool ASoundType::Load(int bufferCount, std::uint32_t flags, int baseVolume)
{
    return LoadFromFile(m_Name, bufferCount, flags, baseVolume);
}

// Tries the wave format first and Ogg second, so a wave file wins when both exist. The file
// returned is open and not empty, and the caller must delete it.
ASoundFile* ASoundType::OpenSoundFile()
{
    ASoundFile* file = new AWaveFile;
    if (file->Open(m_FileName) && file->GetSize() > 0)
        return file;
    delete file;
    file = new AOggFile;
    if (file->Open(m_FileName) && file->GetSize() > 0)
        return file;
    delete file;
    return nullptr;
}

// On failure a buffer that was already created stays in place; LoadFromFile then calls Unload,
// which releases it.
bool ASoundType::CreateBuffer(ASoundBuffer& buffer, ASoundFile* file)
{
    Platform::AudioDevice* device = GetDevice();
    Platform::AudioBufferDesc desc;
    desc.flags = m_Flags;
    desc.bytes = std::uint32_t(file->GetSize());
    desc.format = file->GetFormat();
    const std::int32_t result =
        device ? device->CreateBuffer(desc, &buffer.m_pBuffer) : Platform::kAudioFail;
    if (result != Platform::kAudioOk)
    {
        Fail("CreateSoundBuffer", result);
        return false;
    }
    if (!FillBufferWithSound(&buffer, file))
    {
        Fail("FillBufferWithSound", Platform::kAudioFail);
        return false;
    }
    return true;
}

bool ASoundType::LoadFromFile(const char* fileName, int bufferCount, std::uint32_t flags,
                              int baseVolume)
{
    // A loaded sound keeps its first settings: another load with other flags or another count
    // changes nothing until Unload has been called.
    if (m_BufferCount > 0)
        return true;
    // Without a device nothing loads; start-up has said so already.
    if (!GetDevice())
        return false;
    flags |= Platform::kAudioCapPlayCursor;
    if (flags & Platform::kAudioCap3D)
        flags |= Platform::kAudioCapMuteAtMaxDistance;
    Gimbrel::CopyString(m_FileName, sizeof m_FileName, fileName ? fileName : "");
    m_Flags = flags;
    m_BaseVolume = baseVolume;
    ASoundFile* file = OpenSoundFile();
    if (!file)
    {
        // No buffers exist yet here; the call puts back the flags that were set above.
        Unload();
        Fail("Wave failed", Platform::kAudioFail);
        return false;
    }
    // The index of a buffer must fit into the low 16 bits of its serial, which limits the count.
    if (bufferCount <= 0 || bufferCount > 0xFFFF)
    {
        delete file;
        Unload();
        Fail("Buffer count", Platform::kAudioInvalidParam);
        return false;
    }
    void* block = Gimbrel::GetAllocator(kSoundMemoryGroup)
                      ->TryAllocate(std::uint32_t(sizeof(ASoundBuffer) * std::size_t(bufferCount)));
    if (!block)
    {
        delete file;
        Unload();
        Fail("new", Platform::kAudioOutOfMemory);
        return false;
    }
    m_pBuffers = static_cast<ASoundBuffer*>(block);
    m_BufferCount = bufferCount;
    // All entries are constructed before the first one is created on the device, because Unload
    // walks the whole pool after a failure at any point. Starting each serial at the index is what
    // lets handles find their buffer.
    for (int i = 0; i < bufferCount; ++i)
    {
        new (&m_pBuffers[i]) ASoundBuffer;
        m_pBuffers[i].m_Serial = std::uint32_t(i);
    }
    bool ok = CreateBuffer(m_pBuffers[0], file);
    // Normally the first buffer is filled from the file and the others are duplicated from it, so
    // it has to succeed first. With the effects flag each buffer is created and filled from the
    // file on its own.
    for (int i = 1; ok && i < bufferCount; ++i)
    {
        if (m_Flags & Platform::kAudioCapEffects)
        {
            ok = CreateBuffer(m_pBuffers[i], file);
            continue;
        }
        const std::int32_t result =
            GetDevice()->DuplicateBuffer(m_pBuffers[0].m_pBuffer, &m_pBuffers[i].m_pBuffer);
        if (result != Platform::kAudioOk)
        {
            Fail("DuplicateSoundBuffer", result);
            ok = false;
        }
    }
    delete file;
    if (!ok)
    {
        Unload();
        return false;
    }
    // The 3D pointer is the same buffer again and serves as the mark of a 3D sound. The pool
    // shares one set of flags, so buffer 0 can speak for all of them.
    for (int i = 0; i < bufferCount; ++i)
        m_pBuffers[i].m_p3DBuffer = m_pBuffers[i].m_pBuffer->Is3D() ? m_pBuffers[i].m_pBuffer : nullptr;
    m_b3D = m_pBuffers[0].m_p3DBuffer != nullptr;
    return true;
}

// Can be called repeatedly, and also after a partly failed load. Name, file name and variants are
// kept, so the sound can be loaded again.
void ASoundType::Unload()
{
    if (m_pBuffers)
    {
        for (int i = 0; i < m_BufferCount; ++i)
        {
            m_pBuffers[i].Stop();
            m_pBuffers[i].Release();
            // The pool was built by placement new in a raw block, so the destructors are run by
            // hand and the block goes back to the allocator group it came from.
            m_pBuffers[i].~ASoundBuffer();
        }
        Gimbrel::GetAllocator(kSoundMemoryGroup)->Free(m_pBuffers);
    }
    m_pBuffers = nullptr;
    m_BufferCount = 0;
    m_Flags = 0;
    m_b3D = false;
    m_FreeBufferCursor = 0;
}

void ASoundType::StopAll()
{
    for (int i = 0; i < m_BufferCount; ++i)
        m_pBuffers[i].Stop();
}

// Returns the index of the variant, the existing one for a duplicate, or -1 when the table is
// full. A variant therefore cannot be added twice to raise its chance. The group does not own its
// variants, which must stay alive as long as it may play them.
int ASoundType::AddVariant(ASoundType* variant)
{
    for (int i = 0; i < m_VariantCount; ++i)
        if (m_Variants[i] == variant)
            return i;
    if (m_VariantCount >= kMaxVariants)
        return -1;
    m_Variants[m_VariantCount] = variant;
    return m_VariantCount++;
}

bool ASoundType::FillBufferWithSound(ASoundBuffer* buffer, ASoundFile* file)
{
    if (!buffer || !buffer->m_pBuffer)
    {
        Fail("CO_E_NOTINITIALIZED", Platform::kAudioFail);
        return false;
    }
    Platform::AudioBuffer* audio = buffer->m_pBuffer;
    std::uint32_t status = 0;
    std::int32_t result = audio->GetStatus(&status);
    if (result != Platform::kAudioOk)
        Fail("GetStatus", result);
    else if (status & Platform::kAudioStatusLost)
        audio->Restore();
    void* data = nullptr;
    std::uint32_t locked = 0;
    result = audio->Lock(0, std::uint32_t(file->GetSize()), &data, &locked);
    if (result != Platform::kAudioOk)
    {
        Fail("Lock", result);
        return false;
    }
    int read = 0;
    // The same open file fills several buffers in turn, so each fill must start again at the first
    // sample.
    bool ok = file->ResetPosition();
    if (!ok)
        Fail("ResetPosition", Platform::kAudioFail);
    else if (!(ok = file->Read(data, int(locked), &read)))
        Fail("Read", Platform::kAudioFail);
    // The rest of the locked range is overwritten with silence so that no old memory is heard.
    // Samples of 8 bits are unsigned with their middle at 0x80; for other sizes silence is 0.
    if (ok && std::uint32_t(read) < locked)
    {
        const Platform::WaveFormat* format = file->GetFormat();
        const int silence = format && format->bitsPerSample == 8 ? 0x80 : 0;
        std::memset(static_cast<unsigned char*>(data) + read, silence, locked - std::uint32_t(read));
    }
    // Reached after a failed read too, so the buffer never stays locked.
    audio->Unlock(data, locked);
    return ok;
}

// Refills the whole pool, but the result tells only whether the given buffer was filled. If the
// file can no longer be opened the sound is unloaded, which frees the pool: after false the caller
// must not touch the buffer pointer.
bool ASoundType::RefillBuffers(ASoundBuffer* buffer)
{
    ASoundFile* file = OpenSoundFile();
    if (!file)
    {
        Unload();
        Fail("Wave failed", Platform::kAudioFail);
        return false;
    }
    bool result = false;
    for (int i = 0; i < m_BufferCount; ++i)
    {
        const bool filled = FillBufferWithSound(&m_pBuffers[i], file);
        if (&m_pBuffers[i] == buffer)
            result = filled;
    }
    delete file;
    return result;
}

bool ASoundType::RestoreBuffer(ASoundBuffer* buffer, bool* restored)
{
    *restored = false;
    if (!buffer || !buffer->m_pBuffer)
    {
        Fail("CO_E_NOTINITIALIZED", Platform::kAudioFail);
        return false;
    }
    std::uint32_t status = 0;
    const std::int32_t result = buffer->m_pBuffer->GetStatus(&status);
    if (result != Platform::kAudioOk)
    {
        Fail("GetStatus", result);
        return false;
    }
    // Restoring brings back the memory but not the samples, so the caller is told through restored
    // to refill it. A buffer that is still lost afterwards counts as a failure.
    if (status & Platform::kAudioStatusLost)
    {
        buffer->m_pBuffer->Restore();
        buffer->m_pBuffer->GetStatus(&status);
        if (status & Platform::kAudioStatusLost)
            return false;
        *restored = true;
    }
    return true;
}

ASoundBuffer* ASoundType::GetFreeBuffer(bool* cutOff)
{
    if (cutOff)
        *cutOff = false;
    if (m_BufferCount <= 0)
        return nullptr;
    // The search starts after the buffer given out last and wraps around. With 4 buffers and the
    // cursor at 3 it tries 3, 0, 1, 2; if 0 is the first idle one, the cursor moves to 1. When all
    // are busy, this order makes the plays being cut off rotate through the pool.
    int cursor = m_FreeBufferCursor % m_BufferCount;
    ASoundBuffer* chosen = nullptr;
    for (int tried = 0; tried < m_BufferCount && !chosen; ++tried)
    {
        ASoundBuffer& buffer = m_pBuffers[(cursor + tried) % m_BufferCount];
        if (!buffer.m_pBuffer)
            continue;
        std::uint32_t status = 0;
        if (buffer.m_pBuffer->GetStatus(&status) != Platform::kAudioOk ||
            !(status & Platform::kAudioStatusPlaying))
            chosen = &buffer;
    }
    if (!chosen)
    {
        // Every buffer plays: the one at the cursor is cut off.
        chosen = &m_pBuffers[cursor];
        if (!chosen->m_pBuffer)
            return nullptr;
        if (cutOff)
            *cutOff = true;
    }
    m_FreeBufferCursor = int((chosen - m_pBuffers + 1) % m_BufferCount);
    return chosen;
}

bool ASoundType::HasFreeBuffer()
{
    for (int i = 0; i < m_BufferCount; ++i)
        if (m_pBuffers[i].m_pBuffer && !m_pBuffers[i].IsPlaying())
            return true;
    return false;
}

// Prefers variants with an idle buffer, so that a running play is not cut off while another
// variant is free. A variant without buffers of its own, such as a nested group, is reached only
// through the fallback at the end.
ASoundType* ASoundType::PickVariant()
{
    if (m_VariantCount == 0)
        return nullptr;
    ASoundType* choice = nullptr;
    int candidates = 0;
    for (int i = 0; i < m_VariantCount; ++i)
    {
        if (!m_Variants[i]->HasFreeBuffer())
            continue;
        ++candidates;
        // Draws evenly in one pass without knowing the number of candidates: the k-th one replaces
        // the choice with probability 1/k. Of three, the first is kept with 1/2 * 2/3 = 1/3, like
        // the other two. The first candidate is compared with 0, so it is always taken.
        if (g_Random.GetDouble() >= double(candidates - 1) / double(candidates))
            choice = m_Variants[i];
    }
    if (choice)
        return choice;
    return m_Variants[std::clamp(g_Random.GetInt(0, m_VariantCount - 1), 0, m_VariantCount - 1)];
}

void ASoundType::ApplyPlayParams(ASoundBuffer* buffer, const ASoundPlayParams& params)
{
    // Must come before SetVolume, which adds the buffer's base volume.
    buffer->m_BaseVolume = m_BaseVolume;
    buffer->SetVolume(params.m_Volume);
    if (m_Flags & Platform::kAudioCapFrequency)
    {
        // The natural rate is read once, before any scale is applied. Reading it at each play
        // would return a rate that is already scaled: 22050 at scale 2 becomes 44100, and the next
        // play would reach 88200.
        if (m_BaseFrequency == 0)
        {
            std::uint32_t hz = 0;
            if (buffer->m_pBuffer->GetFrequency(&hz) != Platform::kAudioOk || hz == 0)
                hz = kSoundFrequencyDefault;
            m_BaseFrequency = hz;
        }
        buffer->m_BaseFrequency = m_BaseFrequency;
        buffer->SetFrequencyScale(params.m_FrequencyScale);
    }
    if (m_Flags & Platform::kAudioCapPan)
        buffer->m_pBuffer->SetPan(std::clamp<std::int32_t>(params.m_Pan, Platform::kAudioPanLeft,
                                                           Platform::kAudioPanRight));
}

ASoundBuffer* ASoundType::PrepareBuffer(const ASoundPlayParams& params)
{
    bool cutOff = false;
    ASoundBuffer* buffer = GetFreeBuffer(&cutOff);
    if (!buffer)
    {
        Fail("GetFreeBuffer", Platform::kAudioFail);
        return nullptr;
    }
    bool restored = false;
    if (!RestoreBuffer(buffer, &restored))
    {
        Fail("RestoreBuffer", Platform::kAudioFail);
        return nullptr;
    }
    // False may mean that the pool has been freed, so the buffer is not used on this path.
    if (restored && !RefillBuffers(buffer))
    {
        Fail("FillBufferWithSound", Platform::kAudioFail);
        return nullptr;
    }
    // A new play starts at the beginning, also in a buffer that was cut
    // off or stopped half-way.
    buffer->SetPlayPosition(0);
    ApplyPlayParams(buffer, params);
    return buffer;
}

void ASoundType::Play(ASoundHandle& handle, const ASoundPlayParams& params)
{
    // Cleared first, so that each early return below leaves an empty handle instead of one for an
    // earlier play.
    handle = ASoundHandle();
    if (ASoundType* variant = PickVariant())
    {
        // Up to 16 nested variant plays go through. A deeper one, or a group that picked itself,
        // plays nothing. A sound with variants does not use its own buffers.
        VariantDepth depth;
        if (variant != this && depth.Allowed())
            variant->Play(handle, params);
        return;
    }
    if (m_BufferCount == 0)
        return;
    if (m_b3D)
    {
        Warn("2D Play called on 3D sound");
        return;
    }
    ASoundBuffer* buffer = PrepareBuffer(params);
    if (!buffer)
        return;
    if (buffer->m_pBuffer->Play(std::uint32_t(params.m_Priority), std::uint32_t(params.m_Flags)) !=
        Platform::kAudioOk)
        return;
    buffer->SetVolume(params.m_Volume);
    if (m_Flags & Platform::kAudioCapFrequency)
        buffer->SetFrequencyScale(params.m_FrequencyScale);
    if (g_pSoundManager)
        g_pSoundManager->CommitListener();
    // The serial changes only once the play has started. From then on older handles to this buffer
    // find nothing, and only the new handle can stop or query it.
    buffer->NextSerial();
    handle.m_pType = this;
    handle.m_Serial = buffer->m_Serial;
}

void ASoundType::Play3D(ASoundHandle& handle, const ASound3DPlayParams& params)
{
    handle = ASoundHandle();
    if (ASoundType* variant = PickVariant())
    {
        VariantDepth depth;
        if (variant != this && depth.Allowed())
            variant->Play3D(handle, params);
        return;
    }
    if (m_BufferCount == 0)
        return;
    if (!m_b3D)
        Warn("Play3D called on 2D sound");
    ASoundBuffer* buffer = PrepareBuffer(params);
    // The placement below needs the 3D pointer, so a 2D sound ends here with an empty handle.
    if (!buffer || !buffer->m_p3DBuffer)
        return;
    Platform::Audio3DParams placement;
    placement.position = ToAudio(params.m_Position);
    placement.velocity = ToAudio(params.m_Velocity);
    placement.minDistance = params.m_MinDistance;
    placement.maxDistance = params.m_MaxDistance;
    if (buffer->m_p3DBuffer->Set3DParams(placement) != Platform::kAudioOk)
        return;
    if (buffer->m_pBuffer->Play(std::uint32_t(params.m_Priority), std::uint32_t(params.m_Flags)) !=
        Platform::kAudioOk)
        return;
    buffer->NextSerial();
    handle.m_pType = this;
    handle.m_Serial = buffer->m_Serial;
}

// Plays once at full volume and natural rate. It is a 2D play, so a 3D sound only logs a warning.
void ASoundType::PlayDefault(ASoundHandle& handle)
{
    Play(handle, ASoundPlayParams(0));
}
