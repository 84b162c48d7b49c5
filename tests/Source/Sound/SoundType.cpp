// Sound types: buffers, handles, variants, play parameters.
#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "Root/SystemManager.h"
#include "Source/Sound/SoundTestSupport.h"
#include "Sound/SoundFile.h"

using namespace SoundTest;

namespace
{

// Tests a sound type from loading to playing: its buffers, the handles that refer to them, its
// variants, and the volume and frequency set on a buffer. A play picks a buffer, raises that
// buffer's serial and copies it into the handle, and the handle counts as valid only while the two
// match. A type with variants passes the play on to one of them. This counter is raised by the
// replaced operator new, and the last test compares it before and after a run of plays.
std::atomic<int> g_NewCount{0};

} // namespace

// Counts every allocation of the program, so a test can show that a path
// makes none. The replacements pair malloc with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    // The standard array form of new calls this one, so arrays are counted too.
    ++g_NewCount;
    // malloc may return null for a size of zero, but operator new must return a usable pointer, so
    // at least one byte is asked for.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    // Callers of this form don't test for null, so failure has to be thrown.
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

// The compiler may call the sized form instead of the plain one, so both are replaced and both end
// in free.
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
#pragma GCC diagnostic pop

namespace
{

// The tone lasts one second and keeps sounding through the short renders here. The short file has
// 200 frames, so one render of 2000 outlasts it.
class SoundTypes : public SoundGame
{
protected:
    void SetUp() override
    {
        SoundGame::SetUp();
        WriteSound("tone.wav", MakeWave(1, 16, kRate, Sine16(441.0, kRate, kRate)));
        WriteSound("short.wav", MakeWave(1, 16, kRate, Sine16(441.0, kRate, 200)));
        Start();
    }

    // A sound of the tone file under another name.
    ASoundType* Tone(const char* name, int count, std::uint32_t flags)
    {
        ASoundType* sound = m_pSounds->GetSoundType(name);
        // Loading by file name lets one file serve many types, each with its own buffers and
        // flags. Volume control is added to whatever the test asks for.
        EXPECT_TRUE(sound->LoadFromFile("tone", count, flags | Platform::kAudioCapVolume, 0));
        return sound;
    }
};

TEST_F(SoundTypes, LoadingSetsBuffersSerialsAndFlags)
{
    ASoundType* flat = Tone("flat", 3, Platform::kAudioCapFrequency);
    ASSERT_EQ(flat->GetBufferCount(), 3);
    EXPECT_STREQ(flat->GetFileName(), "tone");
    EXPECT_FALSE(flat->Is3D());
    // The load adds the play cursor flag itself, and for a 3D sound also the one that mutes it
    // past its maximum distance.
    EXPECT_EQ(flat->GetFlags(), Platform::kAudioCapVolume | Platform::kAudioCapFrequency |
                                    Platform::kAudioCapPlayCursor);
    for (int i = 0; i < 3; ++i)
    {
        // A fresh serial is the buffer's index. Plays add to the upper 16 bits, so the index stays
        // readable in the lower ones.
        EXPECT_EQ(flat->GetBuffers()[i].m_Serial, std::uint32_t(i));
        EXPECT_EQ(flat->GetBuffers()[i].m_p3DBuffer, nullptr);
    }
    ASoundType* world = Tone("world", 2, Platform::kAudioCap3D);
    EXPECT_TRUE(world->Is3D());
    EXPECT_EQ(world->GetFlags(), Platform::kAudioCapVolume | Platform::kAudioCap3D |
                                     Platform::kAudioCapPlayCursor |
                                     Platform::kAudioCapMuteAtMaxDistance);
    EXPECT_NE(world->GetBuffers()[1].m_p3DBuffer, nullptr);
    // Loaded once: a second load changes nothing.
    EXPECT_TRUE(flat->LoadFromFile("short", 5, 0, -3));
    EXPECT_EQ(flat->GetBufferCount(), 3);
    flat->Unload();
    EXPECT_EQ(flat->GetBufferCount(), 0);
    EXPECT_EQ(flat->GetFlags(), 0u);
}

TEST_F(SoundTypes, DuplicatesShareSamplesUnlessEffectsAreAsked)
{
    const auto sampleMemory = [](ASoundType* sound, int index) {
        void* data = nullptr;
        std::uint32_t bytes = 0;
        // Only the address matters, so locking four bytes is enough. Equal addresses mean that two
        // buffers play from the same memory.
        sound->GetBuffers()[index].m_pBuffer->Lock(0, 4, &data, &bytes);
        sound->GetBuffers()[index].m_pBuffer->Unlock(data, bytes);
        return data;
    };
    ASoundType* shared = Tone("shared", 2, 0);
    EXPECT_EQ(sampleMemory(shared, 0), sampleMemory(shared, 1));
    ASoundType* own = Tone("own", 2, Platform::kAudioCapEffects);
    EXPECT_NE(sampleMemory(own, 0), sampleMemory(own, 1));
}

TEST_F(SoundTypes, ThirdPlayOfTwoBuffersCutsOffTheFirst)
{
    ASoundType* sound = Tone("two", 2, 0);
    ASoundHandle first, second, third;
    sound->PlayDefault(first);
    sound->PlayDefault(second);
    ASSERT_NE(first.GetBuffer(), nullptr);
    ASSERT_NE(second.GetBuffer(), nullptr);
    EXPECT_NE(first.GetBuffer(), second.GetBuffer());
    // The upper half counts the plays of the buffer and the lower half is its index: first play of
    // buffer 0, then first play of buffer 1.
    EXPECT_EQ(first.m_Serial, 0x10000u);
    EXPECT_EQ(second.m_Serial, 0x10001u);
    // Moves the first play about 2000 frames on, so a position under 400 after the third play can
    // only come from a rewind.
    RenderMix(2000);
    sound->PlayDefault(third);
    // Buffer 0 has been playing longest and is taken again for its second play. Its serial no
    // longer matches the 0x10000 in the first handle, which thereby becomes empty.
    EXPECT_EQ(third.m_Serial, 0x20000u);
    EXPECT_EQ(third.GetBuffer(), &sound->GetBuffers()[0]);
    // The new play starts from the beginning of the buffer.
    EXPECT_LT(third.GetBuffer()->GetPlayPosition(), 400u);
    EXPECT_EQ(first.GetBuffer(), nullptr);
    EXPECT_FALSE(first.IsPlaying());
    // Stopping through an outdated handle must not touch the play that now owns the buffer.
    first.Stop();
    EXPECT_TRUE(third.IsPlaying());
    third.Stop();
    EXPECT_FALSE(third.IsPlaying());
    EXPECT_TRUE(second.IsPlaying());
    // A stopped buffer is free again, and its next play starts afresh.
    ASoundHandle fourth;
    sound->PlayDefault(fourth);
    // Buffer 1 is still playing, so the free buffer is chosen and nothing is cut off.
    EXPECT_EQ(fourth.GetBuffer(), &sound->GetBuffers()[0]);
    EXPECT_LT(fourth.GetBuffer()->GetPlayPosition(), 400u);
    // Empty handles are harmless.
    ASoundHandle empty;
    EXPECT_EQ(empty.GetBuffer(), nullptr);
    EXPECT_FALSE(empty.IsPlaying());
    empty.Stop();
}

TEST_F(SoundTypes, FinishedPlayKeepsItsHandleUntilTheBufferIsReused)
{
    ASoundType* sound = m_pSounds->GetSoundType("short");
    ASSERT_TRUE(sound->Load(1, Platform::kAudioCapVolume, 0));
    ASoundHandle kept, next;
    sound->PlayDefault(kept);
    RenderMix(2000);
    // The end of a sound doesn't change the serial, so the handle still finds its buffer. Only the
    // next play, which has to take the single buffer, makes it empty.
    EXPECT_NE(kept.GetBuffer(), nullptr);
    EXPECT_FALSE(kept.IsPlaying());
    sound->PlayDefault(next);
    EXPECT_EQ(kept.GetBuffer(), nullptr);
    EXPECT_TRUE(next.IsPlaying());
}

TEST_F(SoundTypes, VariantWithAFreeBufferPlays)
{
    ASoundType* group = m_pSounds->GetSoundType("group");
    ASoundType* variants[3] = {Tone("v0", 1, 0), Tone("v1", 1, 0), Tone("v2", 1, 0)};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(group->AddVariant(variants[i]), i);
    // Adding a variant twice returns its existing index and makes no second entry.
    EXPECT_EQ(group->AddVariant(variants[1]), 1);
    ASoundHandle busy;
    variants[0]->Play(busy, ASoundPlayParams(Platform::kAudioPlayLooping));
    // Reusing the handle doesn't stop its earlier play, so variants 0 and 2 are both busy and 1 is
    // the only free choice.
    variants[2]->Play(busy, ASoundPlayParams(Platform::kAudioPlayLooping));
    for (int i = 0; i < 8; ++i)
    {
        ASoundHandle handle;
        group->PlayDefault(handle);
        EXPECT_EQ(handle.m_pType, variants[1]);
        handle.Stop();
    }
    // With every variant busy one of them is cut off.
    ASoundHandle handle;
    variants[1]->Play(busy, ASoundPlayParams(Platform::kAudioPlayLooping));
    // A busy group still plays: it takes a buffer from one of its variants instead of giving an
    // empty handle.
    group->PlayDefault(handle);
    EXPECT_NE(handle.m_pType, nullptr);
    // Every free variant gets its turn.
    for (ASoundType* variant : variants)
        variant->StopAll();
    int seen[3] = {};
    for (int i = 0; i < 60; ++i)
    {
        group->PlayDefault(handle);
        for (int v = 0; v < 3; ++v)
            seen[v] += handle.m_pType == variants[v];
        handle.Stop();
    }
    // Sixty plays over three variants average 20 each. The low bound of more than 5 leaves room
    // for chance.
    for (int v = 0; v < 3; ++v)
        EXPECT_GT(seen[v], 5) << v;
    // At most 16 variants; a loop of variants plays nothing and ends.
    ASoundType* many = m_pSounds->GetSoundType("many");
    for (int i = 0; i < 20; ++i)
        many->AddVariant(m_pSounds->GetSoundType(("m" + std::to_string(i)).c_str()));
    EXPECT_EQ(many->GetVariantCount(), ASoundType::kMaxVariants);
    ASoundType* a = m_pSounds->GetSoundType("loopa");
    ASoundType* b = m_pSounds->GetSoundType("loopb");
    a->AddVariant(b);
    // AddVariant is called directly here, without the cycle check of the sound sets, so the play
    // itself has to end when the variants lead back to each other.
    b->AddVariant(a);
    a->PlayDefault(handle);
    EXPECT_EQ(handle.m_pType, nullptr);
}

TEST_F(SoundTypes, WrongKindOfPlayWarnsAndGivesAnEmptyHandle)
{
    ASoundType* flat = Tone("flat", 1, 0);
    ASoundType* world = Tone("world", 1, Platform::kAudioCap3D);
    ASoundHandle handle;
    ASound3DPlayParams params(0);
    params.m_Position = D3DXVECTOR3(0, 0, -1);
    flat->Play3D(handle, params);
    EXPECT_EQ(handle.m_pType, nullptr);
    EXPECT_TRUE(fixture::Logged("Sound 'flat': Play3D called on 2D sound\n", 2));
    // The handle is emptied by the refused play, so the caller isn't left with an older one.
    world->PlayDefault(handle);
    EXPECT_EQ(handle.m_pType, nullptr);
    EXPECT_TRUE(fixture::Logged("Sound 'world': 2D Play called on 3D sound\n", 2));
    world->Play3D(handle, params);
    EXPECT_TRUE(handle.IsPlaying());
    // Unloaded sounds play nothing, silently.
    fixture::g_Lines.clear();
    m_pSounds->GetSoundType("nothing")->PlayDefault(handle);
    m_pSounds->GetSoundType("nothing")->Play3D(handle, params);
    EXPECT_EQ(handle.m_pType, nullptr);
    EXPECT_TRUE(fixture::g_Lines.empty());
}

TEST_F(SoundTypes, VolumeAndFrequencyFollowTheParameters)
{
    ASoundType* sound = Tone("tuned", 1, Platform::kAudioCapFrequency);
    ASoundPlayParams params(0);
    params.m_Volume = 0.5f;
    params.m_FrequencyScale = 1.5f;
    ASoundHandle handle;
    sound->Play(handle, params);
    ASoundBuffer* buffer = handle.GetBuffer();
    ASSERT_NE(buffer, nullptr);
    std::int32_t volume = 0;
    std::uint32_t hz = 0;
    buffer->m_pBuffer->GetVolume(&volume);
    buffer->m_pBuffer->GetFrequency(&hz);
    // The buffer takes hundredths of a decibel: 0.5 is -6 dB and so -600.
    EXPECT_EQ(volume, -600);
    EXPECT_EQ(buffer->m_BaseFrequency, kRate);
    EXPECT_EQ(hz, 33075u);

    const struct
    {
        int master;
        float volume, scale;
        std::int32_t expectedVolume;
        std::uint32_t expectedHz;
    } cases[] = {{100, 1.0f, 1.0f, 0, kRate},    {50, 1.0f, 0.5f, -600, 11025},
                 {50, 0.5f, 2.0f, -1200, 44100}, {0, 1.0f, 1.0f, -10000, kRate},
                 {100, 0.0f, 1.0f, -10000, kRate}, {100, 0.1f, 0.01f, -2000, 221}};
    for (const auto& c : cases)
    {
        g_SoundVolume.SetInt(c.master);
        ASoundModulation modulation;
        modulation.m_Volume = c.volume;
        modulation.m_FrequencyScale = c.scale;
        // The scale applies to the stored base frequency and not to the current one. A scale of
        // 0.5 therefore gives 11025 even after the earlier 1.5.
        buffer->ApplyModulation(modulation);
        buffer->m_pBuffer->GetVolume(&volume);
        buffer->m_pBuffer->GetFrequency(&hz);
        EXPECT_EQ(volume, c.expectedVolume) << c.master << " " << c.volume;
        EXPECT_EQ(hz, c.expectedHz) << c.scale;
    }
}

TEST_F(SoundTypes, ModulationArithmetic)
{
    ASoundModulation a, b, m;
    a.m_FrequencyScale = 1.0f;
    a.m_Volume = 0.2f;
    b.m_FrequencyScale = 3.0f;
    b.m_Volume = 0.6f;
    const struct
    {
        float t, frequency, volume;
    } lerps[] = {{0.5f, 2.0f, 0.4f}, {-1.0f, 1.0f, 0.2f}, {2.0f, 3.0f, 0.6f}};
    for (const auto& c : lerps)
    {
        // The position is held to 0..1, so -1 gives the first operand and 2 gives the second.
        // Halfway, the frequency is 1 + (3 - 1) * 0.5 = 2.
        m.Lerp(a, b, c.t);
        EXPECT_FLOAT_EQ(m.m_FrequencyScale, c.frequency);
        EXPECT_FLOAT_EQ(m.m_Volume, c.volume);
    }
    m = b;
    m.Multiply(b);
    EXPECT_FLOAT_EQ(m.m_FrequencyScale, 9.0f);
    EXPECT_FLOAT_EQ(m.m_Volume, 0.36f);
    // Each member takes its own minimum: 9 against 1, and 0.36 against 0.2.
    m.Min(a);
    EXPECT_FLOAT_EQ(m.m_FrequencyScale, 1.0f);
    EXPECT_FLOAT_EQ(m.m_Volume, 0.2f);
    EXPECT_FALSE(m.NotEqual(a));
    // A difference in one member is enough.
    m.m_Volume = 0.3f;
    EXPECT_TRUE(m.NotEqual(a));
}

TEST_F(SoundTypes, FillPadsShortDataWithSilence)
{
    // A file whose data runs short of its size.
    class ShortFile : public AWaveFile
    {
    public:
        // Only the bit depth varies, because it decides which byte value is silence.
        explicit ShortFile(int bits) : m_Format{1, 1, kRate, kRate, 1, std::uint16_t(bits), 0} {}
        int GetSize() override { return 16; }
        Platform::WaveFormat* GetFormat() override { return &m_Format; }
        bool ResetPosition() override { return true; }
        bool Read(void* buffer, int, int* read) override
        {
            // Delivers 4 of the 16 bytes that GetSize promises and reports success, so the filling
            // code has to notice the shortfall from the count.
            std::memset(buffer, 0x11, 4);
            *read = 4;
            return true;
        }
        Platform::WaveFormat m_Format;
    };
    for (int bits : {8, 16})
    {
        ASoundType* sound = Tone(("pad" + std::to_string(bits)).c_str(), 1, 0);
        ShortFile file(bits);
        ASSERT_TRUE(sound->FillBufferWithSound(&sound->GetBuffers()[0], &file));
        void* data = nullptr;
        std::uint32_t bytes = 0;
        sound->GetBuffers()[0].m_pBuffer->Lock(0, 16, &data, &bytes);
        const auto* samples = static_cast<const unsigned char*>(data);
        // Silence is 0x80 in unsigned 8-bit samples and 0 in signed 16-bit ones. The tone file
        // behind the buffer is 16-bit in both rounds, so the padding follows the format of the
        // file passed in.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(samples[i], i < 4 ? 0x11 : (bits == 8 ? 0x80 : 0)) << bits << " " << i;
        sound->GetBuffers()[0].m_pBuffer->Unlock(data, bytes);
    }
    ASoundType* sound = m_pSounds->GetSoundType("pad8");
    ShortFile file(8);
    EXPECT_FALSE(sound->FillBufferWithSound(nullptr, &file));
    EXPECT_TRUE(fixture::Logged("Sound 'pad8': CO_E_NOTINITIALIZED (-2147467259)\n", 3));
}

TEST_F(SoundTypes, PlayingAllocatesNothing)
{
    ASoundType* flat = Tone("flat", 8, Platform::kAudioCapFrequency | Platform::kAudioCapPan);
    ASoundType* world = Tone("world", 8, Platform::kAudioCap3D);
    ASound3DPlayParams params(0);
    params.m_Position = D3DXVECTOR3(1, 0, -2);
    ASoundHandle handle;
    // One play of each type before the count starts keeps first-time allocations out of it.
    flat->PlayDefault(handle);
    world->Play3D(handle, params);
    const int before = g_NewCount;
    // Twenty plays over eight buffers, with no rendering between them, also cover the case where a
    // playing buffer is cut off and reused. The loop has no test macros, as these could allocate
    // themselves.
    for (int i = 0; i < 20; ++i)
    {
        flat->PlayDefault(handle);
        handle.GetBuffer()->ApplyModulation(ASoundModulation());
        world->Play3D(handle, params);
        handle.GetBuffer()->SetPositionVelocity(D3DXVECTOR3(0, 0, -3), D3DXVECTOR3(0, 0, 0));
        m_pSounds->CommitListener();
    }
    EXPECT_EQ(g_NewCount - before, 0);
}

} // namespace
