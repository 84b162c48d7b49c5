// Named sounds: a fixed number of buffers with the same samples, so one
// sound can be heard several times at once, played in 2D or 3D through
// small handles; or a group of variants of which a random one plays.
#pragma once

#include <cfloat>
#include <cstdint>

#include "Gimbrel/Object.h"
#include "Platform/Audio/Audio.h"
#include "Platform/Math/D3DXMath.h"

class ASoundFile;
class ASoundType;

// Linear factor -> whole decibels: 0 at 1 or more, -10000 at 0 or less,
// else 20 log10(factor) rounded half up.
int VolumeToDecibels(float factor);

constexpr std::uint32_t kSoundFrequencyDefault = 22000;

struct ASoundBuffer
{
    void SetVolume(float factor);
    void SetFrequencyScale(float scale);
    void ApplyModulation(const struct ASoundModulation& modulation);
    void SetPositionVelocity(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity);
    std::uint32_t GetPlayPosition();
    void SetPlayPosition(std::uint32_t bytes);
    bool IsPlaying();
    void Stop();
    void Release();
    void NextSerial() { m_Serial += 0x10000; }

    Platform::AudioBuffer* m_pBuffer = nullptr;
    Platform::AudioBuffer* m_p3DBuffer = nullptr; // null for 2D sounds
    std::uint32_t m_Serial = 0;                   // low 16 bits: index in the sound
    std::uint32_t m_BaseFrequency = kSoundFrequencyDefault;
    int m_BaseVolume = 0;                         // decibels
};

// One play of a sound; finds nothing once its buffer serves another play.
struct ASoundHandle
{
    ASoundBuffer* GetBuffer() const;
    bool IsPlaying() const;
    void Stop() const;

    ASoundType* m_pType = nullptr;
    std::uint32_t m_Serial = 0;
};

struct ASoundPlayParams
{
    explicit ASoundPlayParams(std::int32_t flags = 0) : m_Flags(flags) {}

    std::int32_t m_Priority = 0;
    std::int32_t m_Flags;               // 1 = looping
    float m_Volume = 1.0f;              // linear 0..1
    float m_FrequencyScale = 1.0f;
    std::int32_t m_Pan = 0;             // -10000 (left) to 10000 (right)
};

struct ASound3DPlayParams : ASoundPlayParams
{
    explicit ASound3DPlayParams(std::int32_t flags = 0) : ASoundPlayParams(flags) {}

    D3DXVECTOR3 m_Position{FLT_MAX, FLT_MAX, FLT_MAX}; // unset
    D3DXVECTOR3 m_Velocity{0.0f, 0.0f, 0.0f};
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 10.0f;
};

// A control value that engine and ambient sounds compute every step.
struct ASoundModulation
{
    void Multiply(const ASoundModulation& other)
    {
        m_FrequencyScale *= other.m_FrequencyScale;
        m_Volume *= other.m_Volume;
    }
    bool NotEqual(const ASoundModulation& other) const
    {
        return m_FrequencyScale != other.m_FrequencyScale || m_Volume != other.m_Volume;
    }
    // a + (b - a) t, t clamped to 0..1.
    void Lerp(const ASoundModulation& a, const ASoundModulation& b, float t);
    void Min(const ASoundModulation& other);

    float m_FrequencyScale = 1.0f;
    float m_Volume = 1.0f;
};

class ASoundType : public Gimbrel::TObject
{
    GIMBREL_CLASS(ASoundType)
public:
    static constexpr int kNameSize = 32;
    static constexpr int kMaxVariants = 16;

    explicit ASoundType(const char* name);
    ~ASoundType() override;
    ASoundType(const ASoundType&) = delete;
    ASoundType& operator=(const ASoundType&) = delete;

    void Play(ASoundHandle& handle, const ASoundPlayParams& params);
    void Play3D(ASoundHandle& handle, const ASound3DPlayParams& params);
    void PlayDefault(ASoundHandle& handle);

    bool LoadFromFile(const char* fileName, int bufferCount, std::uint32_t flags, int baseVolume);
    bool Load(int bufferCount, std::uint32_t flags, int baseVolume);
    void Unload();
    void StopAll();
    int AddVariant(ASoundType* variant);

    ASoundBuffer* GetFreeBuffer(bool* cutOff = nullptr);
    ASoundType* PickVariant();
    bool RestoreBuffer(ASoundBuffer* buffer, bool* restored);
    bool RefillBuffers(ASoundBuffer* buffer);
    bool FillBufferWithSound(ASoundBuffer* buffer, ASoundFile* file);

    const char* GetName() const { return m_Name; }
    const char* GetFileName() const { return m_FileName; }
    int GetBufferCount() const { return m_BufferCount; }
    ASoundBuffer* GetBuffers() const { return m_pBuffers; }
    bool Is3D() const { return m_b3D; }
    std::uint32_t GetFlags() const { return m_Flags; }
    int GetBaseVolume() const { return m_BaseVolume; }
    int GetVariantCount() const { return m_VariantCount; }
    ASoundType* GetVariant(int index) const { return m_Variants[index]; }

private:
    ASoundFile* OpenSoundFile();
    bool CreateBuffer(ASoundBuffer& buffer, ASoundFile* file);
    bool HasFreeBuffer();
    void ApplyPlayParams(ASoundBuffer* buffer, const ASoundPlayParams& params);
    // The shared part of both plays up to the parameters: a free buffer,
    // restored and refilled when needed.
    ASoundBuffer* PrepareBuffer(const ASoundPlayParams& params);
    void Fail(const char* step, std::int32_t result);
    void Warn(const char* step);

    ASoundBuffer* m_pBuffers = nullptr;
    int m_BufferCount = 0;
    char m_Name[kNameSize];
    char m_FileName[kNameSize];
    int m_VariantCount = 0;
    ASoundType* m_Variants[kMaxVariants] = {};
    bool m_b3D = false;
    std::uint32_t m_Flags = 0;
    int m_FreeBufferCursor = 0;
    int m_BaseVolume = 0;
    std::uint32_t m_BaseFrequency = 0;
};
