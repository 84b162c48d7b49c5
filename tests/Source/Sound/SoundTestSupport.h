// Helpers of the sound tests: Ogg Vorbis images, and a game folder with a
// file manager and a sound manager mixing into a loopback device.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Audio/AudioTestSupport.h"
#include "Root/FileManager.h"
#include "Source/Root/FileManagerFixture.h"
#include "Sound/SoundConVars.h"
#include "Sound/SoundManager.h"
#include "tools/sound/OggEncoder.h"

namespace SoundTest
{

using namespace AudioTest;
using SoundTools::EncodeOgg;

inline std::string SineOgg(int channels, std::uint32_t frames, double hz = 441.0)
{
    return EncodeOgg(channels, kRate, frames, [hz](std::uint32_t i, int) {
        return float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / kRate));
    });
}

// An Ogg file decoded to interleaved samples in -1..1; empty when it does
// not open.
inline std::vector<float> DecodeOggFile(const char* path, int* channels = nullptr, long* rate = nullptr)
{
    std::vector<float> samples;
    OggVorbis_File file;
    if (ov_fopen(path, &file) != 0)
        return samples;
    if (const vorbis_info* info = ov_info(&file, -1))
    {
        if (channels)
            *channels = info->channels;
        if (rate)
            *rate = info->rate;
    }
    char block[8192];
    int section = 0;
    long got;
    while ((got = ov_read(&file, block, sizeof block, 0, 2, 1, &section)) > 0)
        for (long i = 0; i + 1 < got; i += 2)
            samples.push_back(float(std::int16_t(std::uint16_t(std::uint8_t(block[i])) |
                                                 std::uint16_t(std::uint8_t(block[i + 1]) << 8))) /
                              32768.0f);
    ov_clear(&file);
    return samples;
}

inline std::unique_ptr<Platform::AudioDevice> MakeLoopback()
{
    return Platform::AudioDevice::CreateLoopback(kRate);
}

// A game folder (loose files under "sound/", packages beside them), a file
// manager over it and a sound manager on a loopback device. The listener
// stands at the origin facing -z.
class SoundGame : public fixture::GameFolder
{
protected:
    void SetUp() override
    {
        fixture::GameFolder::SetUp();
        ASoundManager::SetDeviceFactory(&MakeLoopback);
    }
    void TearDown() override
    {
        m_pSounds.reset();
        m_pFiles.reset();
        ASoundManager::SetDeviceFactory(nullptr);
        g_SoundVolume.SetInt(100);
        g_SoundEnabled.SetBool(true);
        fixture::GameFolder::TearDown();
    }

    void WriteSound(const std::string& file, const std::string& bytes)
    {
        fixture::WriteLoose(m_Folder / "sound" / file, bytes);
    }

    // Starts the managers once the files are written.
    void Start()
    {
        m_pFiles = std::make_unique<AFileManager>();
        m_pSounds = std::make_unique<ASoundManager>();
        if (Platform::AudioListener* listener = m_pSounds->GetListener())
        {
            Platform::AudioListenerParams params;
            params.front = {0, 0, -1};
            params.top = {0, -1, 0};
            listener->SetAllParameters(params);
            m_pSounds->CommitListener();
        }
    }

    ASoundType* Load(const char* name, int count, std::uint32_t flags)
    {
        ASoundType* sound = m_pSounds->GetSoundType(name);
        EXPECT_TRUE(sound->Load(count, flags | Platform::kAudioCapVolume, 0)) << name;
        return sound;
    }

    Mix RenderMix(std::size_t frames) { return Render(*m_pSounds->GetDevice(), frames); }

    std::unique_ptr<AFileManager> m_pFiles;
    std::unique_ptr<ASoundManager> m_pSounds;
};

} // namespace SoundTest
