// The sound manager: device start, the sound table and the volume terms.
#include <gtest/gtest.h>

#include "Physics/PhysicsManager.h"
#include "Source/Sound/SoundTestSupport.h"

using namespace SoundTest;

namespace
{

// Runs a real sound manager on a loopback device and checks its start, its table of named types,
// its volume conversion and its stopping of sounds. The fixture's Start builds the file manager
// and then the sound manager, so the device factory and the enable switch must be set before that
// call. Types are made on lookup and get buffers only from a load. A manager without a device
// still hands out types, but their loads fail and their plays leave empty handles. The last test
// builds its own managers over the game folder instead of using the fixture.
class SoundManagerTest : public SoundGame
{
};

// The result is 20 * log10(factor) rounded to the nearest whole decibel: 0.9 gives -0.92 and so
// -1, where cutting off the fraction would give 0. Factors above 1 are held at 0, and zero or less
// gives the floor of -10000.
TEST(SoundVolume, DecibelsFromLinearFactors)
{
    const struct
    {
        float factor;
        int decibels;
    } cases[] = {{1.0f, 0},   {2.0f, 0},    {0.0f, -10000}, {-1.0f, -10000}, {0.5f, -6},
                 {0.1f, -20}, {0.01f, -40}, {0.9f, -1},     {0.25f, -12}};
    for (const auto& c : cases)
        EXPECT_EQ(VolumeToDecibels(c.factor), c.decibels) << c.factor;
}

TEST_F(SoundManagerTest, StartsTheDeviceAndHoldsTheDummyType)
{
    Start();
    EXPECT_EQ(g_pSoundManager, m_pSounds.get());
    EXPECT_NE(m_pSounds->GetDevice(), nullptr);
    EXPECT_NE(m_pSounds->GetListener(), nullptr);
    EXPECT_TRUE(fixture::Logged("Created DirectSound\n", 1));
    ASoundType* dummy = m_pSounds->GetDummySoundType();
    ASSERT_NE(dummy, nullptr);
    EXPECT_STREQ(dummy->GetName(), "__dummy__");
    EXPECT_EQ(m_pSounds->GetSoundType("__dummy__"), dummy);

    InitImpactSounds();
    // The dummy type and the two impact sounds. The count is the same after the lookups below, so
    // InitImpactSounds had already made both types.
    EXPECT_EQ(m_pSounds->GetSoundCount(), 3u);
    EXPECT_STREQ(m_pSounds->GetSoundType("thump")->GetName(), "thump");
    EXPECT_STREQ(m_pSounds->GetSoundType("jeepimpact")->GetName(), "jeepimpact");
    EXPECT_EQ(m_pSounds->GetSoundCount(), 3u);
    m_pSounds.reset();
    EXPECT_EQ(g_pSoundManager, nullptr);
}

TEST_F(SoundManagerTest, LookupsCreateOneTypePerName)
{
    Start();
    const std::size_t start = m_pSounds->GetSoundCount();
    ASoundType* engine = m_pSounds->GetSoundType("engine");
    EXPECT_EQ(m_pSounds->GetSoundType("engine"), engine);
    EXPECT_NE(m_pSounds->GetSoundType("Engine"), engine);
    EXPECT_EQ(engine->GetBufferCount(), 0);
    // Only 31 characters count, also in the query.
    const std::string longName(40, 'x');
    ASoundType* cut = m_pSounds->GetSoundType(longName.c_str());
    EXPECT_EQ(std::string(cut->GetName()), longName.substr(0, 31));
    EXPECT_EQ(m_pSounds->GetSoundType((longName + "y").c_str()), cut);
    EXPECT_EQ(m_pSounds->GetSoundType(longName.substr(0, 31).c_str()), cut);
    ASoundType* empty = m_pSounds->GetSoundType("");
    EXPECT_EQ(m_pSounds->GetSoundType(nullptr), empty);
    // Four new types: "engine", "Engine", the cut name and the empty name. A null name shares the
    // empty one.
    EXPECT_EQ(m_pSounds->GetSoundCount(), start + 4);
}

TEST_F(SoundManagerTest, MasterVolumeIsClampedAndConverted)
{
    Start();
    const struct
    {
        int percent, decibels;
    } cases[] = {{100, 0}, {50, -6}, {10, -20}, {0, -10000}, {150, 0}, {-5, -10000}};
    // The setting is read again at each call, so a change needs no restart. 50 percent is a factor
    // of 0.5 and gives -6.
    for (const auto& c : cases)
    {
        g_SoundVolume.SetInt(c.percent);
        EXPECT_EQ(m_pSounds->GetMasterVolumeDecibels(), c.decibels) << c.percent;
    }
}

TEST_F(SoundManagerTest, StopAllSoundsStopsEveryBuffer)
{
    WriteSound("a.wav", MakeWave(1, 16, kRate, Sine16(441.0, kRate, 2000)));
    WriteSound("b.wav", MakeWave(1, 8, kRate, Sine8(441.0, kRate, 2000, 1)));
    Start();
    ASoundType* a = Load("a", 2, 0);
    ASoundType* b = Load("b", 1, 0);
    ASoundHandle handles[3];
    // Looping plays don't end by themselves, so only StopAllSounds can silence them here.
    const ASoundPlayParams looping(Platform::kAudioPlayLooping);
    a->Play(handles[0], looping);
    a->Play(handles[1], looping);
    b->Play(handles[2], looping);
    for (const ASoundHandle& handle : handles)
        EXPECT_TRUE(handle.IsPlaying());
    m_pSounds->StopAllSounds();
    for (const ASoundHandle& handle : handles)
        EXPECT_FALSE(handle.IsPlaying());
    EXPECT_EQ(RenderMix(2000).Peak(), 0.0);
}

std::unique_ptr<Platform::AudioDevice> NoDevice()
{
    return nullptr;
}

TEST_F(SoundManagerTest, WithoutADeviceEverySoundIsSilent)
{
    WriteSound("a.wav", MakeWave(1, 16, kRate, Sine16(441.0, kRate, 2000)));
    const struct
    {
        bool enabled;
        bool failed;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases)
    {
        // Drops the lines of the case before, so the log checks below see this start alone.
        fixture::g_Lines.clear();
        g_SoundEnabled.SetBool(c.enabled);
        // The first case has a working factory but sound switched off, which is no error. The
        // second is switched on and gets no device, which is logged at level 3.
        ASoundManager::SetDeviceFactory(c.failed ? &NoDevice : &MakeLoopback);
        Start();
        EXPECT_EQ(m_pSounds->GetDevice(), nullptr);
        EXPECT_EQ(m_pSounds->GetListener(), nullptr);
        EXPECT_EQ(fixture::Logged("Failed to create DirectSound\n", 3), c.failed);
        EXPECT_FALSE(fixture::Logged("Created DirectSound\n"));
        ASoundType* sound = m_pSounds->GetSoundType("a");
        ASSERT_NE(sound, nullptr);
        EXPECT_NE(m_pSounds->GetDummySoundType(), nullptr);
        // The file exists, so the load fails for want of a device alone.
        EXPECT_FALSE(sound->Load(1, Platform::kAudioCapVolume, 0));
        ASoundHandle handle;
        sound->PlayDefault(handle);
        EXPECT_EQ(handle.GetBuffer(), nullptr);
        m_pSounds->StopAllSounds();
        m_pSounds->CommitListener();
        m_pSounds.reset();
        m_pFiles.reset();
    }
}

} // namespace

namespace
{

// The impact sounds of the game folder load and are heard.
TEST(ShippedSounds, ImpactSoundsLoadAndPlay)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(QUILL_GAME_DIR);
    ASoundManager::SetDeviceFactory(&MakeLoopback);
    {
        // The sound manager is declared last and so destroyed first, while the file manager is
        // still there.
        AFileManager files;
        ASoundManager sounds;
        InitImpactSounds();
        for (const char* name : {"thump", "jeepimpact"})
        {
            SCOPED_TRACE(name);
            ASoundType* sound = sounds.GetSoundType(name);
            ASSERT_TRUE(sound->Load(2, Platform::kAudioCapVolume, 0));
            ASoundHandle handle;
            sound->PlayDefault(handle);
            EXPECT_TRUE(handle.IsPlaying());
            EXPECT_GT(Render(*sounds.GetDevice(), 2205).Peak(), 0.2);
            // One more second of output. With the 2205 frames above, each sound must end within
            // 1.1 seconds.
            Render(*sounds.GetDevice(), kRate);
            EXPECT_FALSE(handle.IsPlaying());
        }
    }
    ASoundManager::SetDeviceFactory(nullptr);
    std::filesystem::current_path(previous);
}

} // namespace
