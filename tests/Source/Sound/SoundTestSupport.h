// Helpers of the sound tests: Ogg Vorbis images, and a game folder with a
// file manager and a sound manager mixing into a loopback device.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "Platform/Audio/AudioTestSupport.h"
#include "Root/FileManager.h"
#include "Source/Root/FileManagerFixture.h"
#include "Sound/SoundConVars.h"
#include "Sound/SoundManager.h"

namespace SoundTest
{

using namespace AudioTest;

// An Ogg Vorbis image of frames frames; sample(frame, channel) in -1..1.
inline std::string EncodeOgg(int channels, std::uint32_t rate, std::uint32_t frames,
                             const std::function<float(std::uint32_t, int)>& sample,
                             float quality = 0.1f)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, long(rate), quality) != 0)
        return {};
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::string out;
    auto append = [&](const ogg_page& page) {
        out.append(reinterpret_cast<const char*>(page.header), std::size_t(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), std::size_t(page.body_len));
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
        append(page);
    const std::uint32_t chunk = 4096;
    for (std::uint32_t at = 0;; at += chunk)
    {
        const std::uint32_t count = at < frames ? std::min(chunk, frames - at) : 0;
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (int c = 0; c < channels; ++c)
                for (std::uint32_t i = 0; i < count; ++i)
                    buffer[c][i] = sample(at + i, c);
        }
        vorbis_analysis_wrote(&dsp, int(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    append(page);
            }
        }
        if (count == 0)
            break;
    }
    while (ogg_stream_flush(&stream, &page))
        append(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

inline std::string SineOgg(int channels, std::uint32_t frames, double hz = 441.0)
{
    return EncodeOgg(channels, kRate, frames, [hz](std::uint32_t i, int) {
        return float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / kRate));
    });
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
