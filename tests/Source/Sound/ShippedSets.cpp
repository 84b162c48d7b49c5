// The shipped sound sets and music track: every sound that the code and the
// unit files look up is defined, each entry loads and is heard as its
// callers play it, and the track is what the music manager expects.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Gimbrel/Xml.h"
#include "Physics/PhysicsManager.h"
#include "Root/FileManager.h"
#include "Source/Sound/SoundTestSupport.h"
#include "Sound/MusicManager.h"
#include "Sound/SoundFile.h"
#include "Sound/SoundManager.h"
#include "State/CameraManager.h"
#include "Support/HeadlessGame.h"
#include "World/SpcMatEffectManager.h"

using namespace SoundTest;

namespace
{

// The front end's click comes with the GUI's own sounds; until its file is
// generated the set names it without it.
constexpr const char* kPendingSound = "guiclick";
// Looked up only when played, so not in the table after start-up.
const char* const kPlayedByName[] = {"pupickup"};

struct Entry
{
    std::string set, name;
};

// The Sound elements of the shipped sets, read as the manager reads them.
std::vector<Entry> ReadEntries()
{
    std::vector<Entry> entries;
    for (const char* set : {"frontend", "game"})
    {
        Gimbrel::TXmlReader reader;
        const std::string path = std::string("game/sounds_") + set + ".xml";
        std::string text;
        {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            EXPECT_NE(file, nullptr) << path;
            if (!file)
                continue;
            char block[4096];
            std::size_t got;
            while ((got = std::fread(block, 1, sizeof block, file)) > 0)
                text.append(block, got);
            std::fclose(file);
        }
        EXPECT_TRUE(reader.Parse(text.c_str(), std::int32_t(text.size()) + 1)) << path;
        while (reader.NextNode())
            if (reader.IsElementNamed("Sound"))
                entries.push_back({set, reader.GetAttribute("Name") ? reader.GetAttribute("Name") : ""});
    }
    return entries;
}

bool Pending(const std::string& name)
{
    return name == kPendingSound && !std::filesystem::exists(std::string("sound/") + kPendingSound + ".wav");
}

class ShippedSets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(g_pSoundManager, nullptr);
        ASSERT_NE(g_pSoundManager->GetDevice(), nullptr);
        g_pSoundManager->LoadSoundSet("frontend");
        g_pSoundManager->LoadSoundSet("game");
    }

    // The game's managers, the sound manager's on a loopback device.
    struct Loopback
    {
        Loopback() { ASoundManager::SetDeviceFactory(&MakeLoopback); }
        ~Loopback() { ASoundManager::SetDeviceFactory(nullptr); }
    } m_Loopback;
    TestSupport::HeadlessGame m_Game;
};

TEST_F(ShippedSets, EverySoundLookedUpIsDefined)
{
    // The lookups the game makes at start (units, surfaces, impacts, the
    // music) and those made only when a sound plays.
    ASpcMatEffectManager surfaces;
    InitImpactSounds();
    AMusicManager music;
    for (const char* name : kPlayedByName)
        g_pSoundManager->GetSoundType(name);
    int lookedUp = 0;
    for (ASoundType* sound : g_pSoundManager->GetSounds())
    {
        const std::string name = sound->GetName();
        if (name.empty() || name == ASoundManager::kDummySoundName || name == AMusicManager::kTrackName)
            continue;
        ++lookedUp;
        if (Pending(name))
            continue;
        EXPECT_TRUE(sound->GetBufferCount() > 0 || sound->GetVariantCount() > 0) << "'" << name << "' is not defined";
    }
    EXPECT_GT(lookedUp, 15);
    EXPECT_EQ(music.GetTrack()->GetBufferCount(), 0) << "no set defines the track";
    for (const Entry& entry : ReadEntries())
        EXPECT_NE(entry.name, AMusicManager::kTrackName) << "the music manager loads the track itself";
}

TEST_F(ShippedSets, EachEntryIsHeardAsItsCallersPlayIt)
{
    ACameraManager cameras;
    cameras.GetActiveCamera()->LookAt(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 10, 0));
    g_pSoundManager->Run(1.0f / 30);
    Platform::AudioDevice& device = *g_pSoundManager->GetDevice();
    const std::vector<Entry> entries = ReadEntries();
    EXPECT_GT(entries.size(), 15u);
    for (const Entry& entry : entries)
    {
        SCOPED_TRACE(entry.set + " " + entry.name);
        if (Pending(entry.name))
            continue;
        ASoundType* sound = g_pSoundManager->GetSoundType(entry.name.c_str());
        ASSERT_GT(sound->GetBufferCount(), 0);
        ASoundHandle handle;
        if (sound->Is3D())
        {
            ASound3DPlayParams params;
            params.m_Position = D3DXVECTOR3(0, 2, 0);
            sound->Play3D(handle, params);
        }
        else
            sound->PlayDefault(handle);
        g_pSoundManager->CommitListener();
        ASSERT_TRUE(handle.IsPlaying());
        const double peak = Render(device, kRate).Peak();
        std::printf("%-16s %s peak %.3f\n", entry.name.c_str(), sound->Is3D() ? "3D" : "2D", peak);
        EXPECT_GT(peak, 0.05);
        g_pSoundManager->StopAllSounds();
    }
}

TEST_F(ShippedSets, TheTrackDecodesToThirtyTwoStereoSecondsEndingInSilence)
{
    // Held decoded in one pile while it plays.
    AOggFile ogg;
    ASSERT_TRUE(ogg.Open(AMusicManager::kTrackName));
    EXPECT_EQ(ogg.GetPileCount(), 1);
    EXPECT_EQ(ogg.GetSize(), 32 * int(kRate) * 4);

    const std::string path = std::string("sound/") + AMusicManager::kTrackName + ".ogg";
    EXPECT_LT(std::filesystem::file_size(path), 300u * 1024u);
    int channels = 0;
    long rate = 0;
    const std::vector<float> samples = DecodeOggFile(path.c_str(), &channels, &rate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, long(kRate));
    const double seconds = double(samples.size() / 2) / kRate;
    EXPECT_NEAR(seconds, 32.0, 0.1);
    double tail = 0, sum = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        sum += double(samples[i]) * samples[i];
        if (i >= samples.size() - 2 * std::size_t(0.05 * kRate))
            tail = std::max(tail, double(std::fabs(samples[i])));
    }
    const double rms = std::sqrt(sum / double(samples.size()));
    std::printf("%.3f s, RMS %.4f, last 50 ms peak %.6f\n", seconds, rms, tail);
    EXPECT_LT(tail, 0.001);
    EXPECT_NEAR(rms, 0.15, 0.02);
}

} // namespace
