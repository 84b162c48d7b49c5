// Wave and Ogg sound files: formats, sizes and damaged input.
#include <gtest/gtest.h>

#include "Sound/SoundFile.h"
#include "Source/Sound/SoundTestSupport.h"

using namespace SoundTest;

namespace
{

class SoundFiles : public SoundGame
{
};

std::string PcmFormat(std::uint16_t tag = 1)
{
    return FormatBody(tag, 1, kRate, 16);
}

TEST_F(SoundFiles, WaveFormatAndDataTable)
{
    // Non-PCM format with two extra bytes.
    std::string extended = PcmFormat(2);
    Put16(extended, 2);
    extended += "xy";
    const std::string data = Sine16(441.0, kRate, 5);
    const struct
    {
        const char* name;
        std::string file;
        std::uint16_t tag;
        std::uint16_t extra;
        std::uint32_t size;
    } cases[] = {
        {"pcm", Riff(Chunk("fmt ", PcmFormat()) + Chunk("data", data)), 1, 0, 10},
        {"extended", Riff(Chunk("fmt ", extended) + Chunk("data", data)), 2, 2, 10},
        {"listfirst",
         Riff(Chunk("LIST", "INFOabc") + Chunk("fmt ", PcmFormat()) + Chunk("data", data)), 1, 0,
         10},
        {"oddchunk", Riff(Chunk("fmt ", PcmFormat()) + Chunk("junk", "123") + Chunk("data", data)),
         1, 0, 10},
        // The data chunk claims 1000 bytes; 10 are there.
        {"pastend",
         Riff(Chunk("fmt ", PcmFormat()) + std::string("data\xE8\x03\x00\x00", 8) + data), 1, 0, 10},
    };
    for (const auto& c : cases)
        WriteSound(std::string(c.name) + ".wav", c.file);
    Start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AWaveFile wave;
        ASSERT_TRUE(wave.Open(c.name));
        EXPECT_TRUE(wave.IsOpen());
        ASSERT_NE(wave.GetFormat(), nullptr);
        EXPECT_EQ(wave.GetFormat()->formatTag, c.tag);
        EXPECT_EQ(wave.GetFormat()->extraSize, c.extra);
        EXPECT_EQ(wave.GetFormat()->channels, 1);
        EXPECT_EQ(wave.GetFormat()->samplesPerSec, kRate);
        EXPECT_EQ(std::uint32_t(wave.GetSize()), c.size);
        if (c.extra)
        {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(wave.GetFormat() + 1), 2), "xy");
        }
        // A read beyond the data gives what is there; a second one nothing.
        char bytes[64];
        int read = -1;
        ASSERT_TRUE(wave.ResetPosition());
        ASSERT_TRUE(wave.Read(bytes, sizeof bytes, &read));
        EXPECT_EQ(std::uint32_t(read), c.size);
        EXPECT_EQ(std::string(bytes, std::size_t(read)), data.substr(0, c.size));
        ASSERT_TRUE(wave.Read(bytes, sizeof bytes, &read));
        EXPECT_EQ(read, 0);
        ASSERT_TRUE(wave.ResetPosition());
        ASSERT_TRUE(wave.Read(bytes, 4, &read));
        EXPECT_EQ(read, 4);
        wave.Close();
        EXPECT_FALSE(wave.IsOpen());
        EXPECT_FALSE(wave.Read(bytes, 4, &read));
    }
    EXPECT_TRUE(fixture::Logged("Failed to load wave file (CO_E_NOTINITIALIZED)\n", 3));
}

TEST_F(SoundFiles, DamagedWavesLogTheirStepAndLeaveTheSoundUnloaded)
{
    const std::string data = Sine16(441.0, kRate, 100);
    std::string hugeExtra = PcmFormat(2);
    Put16(hugeExtra, 60000);
    // Files that open but give no usable format fail at the buffer.
    const std::string bufferFailed = "CreateSoundBuffer (-2147024809)";
    const struct
    {
        const char* name;
        std::string file;
        std::vector<const char*> steps;
        std::string soundLine;
    } cases[] = {
        {"empty", "", {"mmioOpen"}, "Wave failed (-2147467259)"},
        {"truncated", "RIFF\x20\x00", {"mmioDescend", "ResetPosition"}, "Wave failed (-2147467259)"},
        {"notwave", Chunk("RIFF", "AVI " + Chunk("data", data)), {"mmioFOURCC"}, bufferFailed},
        {"shortfmt", Riff(Chunk("fmt ", PcmFormat().substr(0, 14)) + Chunk("data", data)),
         {"sizeof(PCMWAVEFORMAT)"}, bufferFailed},
        {"nofmt", Riff(Chunk("data", data)), {"mmioDescend"}, bufferFailed},
        {"hugeextra", Riff(Chunk("fmt ", hugeExtra) + Chunk("data", data)), {"mmioRead"},
         bufferFailed},
        {"nodata", Riff(Chunk("fmt ", PcmFormat())), {"mmioDescend", "ResetPosition"},
         "Wave failed (-2147467259)"},
        {"nonpcm", Riff(Chunk("fmt ", FormatBody(1, 1, kRate, 24)) + Chunk("data", data)), {},
         "CreateSoundBuffer (-2005401500)"},
    };
    for (const auto& c : cases)
        WriteSound(std::string(c.name) + ".wav", c.file);
    Start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fixture::g_Lines.clear();
        ASoundType* sound = m_pSounds->GetSoundType(c.name);
        EXPECT_FALSE(sound->Load(2, Platform::kAudioCapVolume, 0));
        for (const char* step : c.steps)
            EXPECT_TRUE(fixture::Logged(std::string("Failed to load wave file (") + step + ")\n", 3))
                << step;
        EXPECT_TRUE(fixture::Logged("Sound '" + std::string(c.name) + "': " + c.soundLine + "\n", 3));
        EXPECT_EQ(sound->GetBufferCount(), 0);
        EXPECT_EQ(sound->GetFlags(), 0u);
        ASoundHandle handle;
        sound->PlayDefault(handle);
        EXPECT_EQ(handle.GetBuffer(), nullptr);
        EXPECT_FALSE(handle.IsPlaying());
        handle.Stop();
    }
    // Missing everywhere: quiet opens, then the sound's own line.
    AWaveFile missing;
    fixture::g_Lines.clear();
    EXPECT_FALSE(missing.Open("absent"));
    EXPECT_TRUE(fixture::g_Lines.empty());
    EXPECT_FALSE(m_pSounds->GetSoundType("absent")->Load(1, 0, 0));
    EXPECT_TRUE(fixture::Logged("Sound 'absent': Wave failed (-2147467259)\n", 3));
}

TEST_F(SoundFiles, OggDecodesWholeIntoPiles)
{
    WriteSound("mono.ogg", SineOgg(1, 10000));
    WriteSound("stereo.ogg", SineOgg(2, 22050));
    fixture::Files packed = {{"sound/packed.ogg", SineOgg(1, 3000)}};
    fixture::WritePackage(m_Folder / "sounds.pak", packed);
    Start();
    const struct
    {
        const char* name;
        int channels;
        std::uint32_t frames;
    } cases[] = {{"mono", 1, 10000}, {"stereo", 2, 22050}, {"packed", 1, 3000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AOggFile ogg;
        ASSERT_TRUE(ogg.Open(c.name));
        const Platform::WaveFormat* format = ogg.GetFormat();
        EXPECT_EQ(format->formatTag, Platform::kWaveFormatPcm);
        EXPECT_EQ(format->channels, c.channels);
        EXPECT_EQ(format->samplesPerSec, kRate);
        EXPECT_EQ(format->bitsPerSample, 16);
        EXPECT_EQ(format->blockAlign, 2 * c.channels);
        EXPECT_EQ(format->avgBytesPerSec, kRate * 2 * std::uint32_t(c.channels));
        EXPECT_EQ(std::uint32_t(ogg.GetSize()), c.frames * std::uint32_t(c.channels) * 2);
        EXPECT_EQ(ogg.GetPileCount(), 1);
        std::vector<char> bytes(std::size_t(ogg.GetSize()) + 2);
        int read = 0;
        EXPECT_FALSE(ogg.Read(bytes.data(), ogg.GetSize() - 2, &read));
        EXPECT_FALSE(ogg.Read(bytes.data(), ogg.GetSize() + 2, &read));
        EXPECT_TRUE(ogg.ResetPosition());
        ASSERT_TRUE(ogg.Read(bytes.data(), ogg.GetSize(), &read));
        EXPECT_EQ(read, ogg.GetSize());
        // The decoded sine keeps its level (0.5 peak, RMS about 0.354).
        double sum = 0;
        for (int i = 0; i < read / 2; ++i)
        {
            std::int16_t v;
            std::memcpy(&v, &bytes[std::size_t(2 * i)], 2);
            sum += double(v) * v;
        }
        EXPECT_NEAR(std::sqrt(sum / (read / 2)) / 32768.0, 0.354, 0.02);
    }
}

TEST_F(SoundFiles, LongOggSpansSeveralPiles)
{
    // 10 MB of decoded samples: 2621440 stereo frames.
    const std::uint32_t frames = 10 * 1024 * 1024 / 4;
    WriteSound("long.ogg", EncodeOgg(2, kRate, frames, [](std::uint32_t i, int c) {
                   return c ? 0.0f : float(0.25 * std::sin(double(i) * 0.05));
               }, -0.1f));
    Start();
    AOggFile ogg;
    ASSERT_TRUE(ogg.Open("long"));
    EXPECT_EQ(std::uint32_t(ogg.GetSize()), frames * 4);
    EXPECT_EQ(ogg.GetPileCount(), 3);
    ogg.Close();
    EXPECT_EQ(ogg.GetSize(), 0);
    EXPECT_EQ(ogg.GetPileCount(), 0);
}

TEST_F(SoundFiles, DamagedOggStreamsEnd)
{
    const std::string good = SineOgg(1, 44100);
    std::string scrambled = good;
    for (std::size_t i = scrambled.size() * 3 / 4; i < scrambled.size(); i += 97)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    const struct
    {
        const char* name;
        std::string file;
        bool opens;
        const char* line;
    } cases[] = {
        {"garbage", std::string("OggS") + std::string(200, '\x01'), false,
         "Ogg file 'garbage' is not an Ogg Vorbis stream\n"},
        {"cut", good.substr(0, 60), false, "Ogg file 'cut' is not an Ogg Vorbis stream\n"},
        {"surround", EncodeOgg(3, kRate, 2000, [](std::uint32_t, int) { return 0.0f; }), false,
         "Ogg file 'surround' has an unsupported format (3 channels, 22050 Hz)\n"},
        {"scrambled", scrambled, true, nullptr},
        {"tail", good.substr(0, good.size() * 2 / 3), true, nullptr},
    };
    for (const auto& c : cases)
        WriteSound(std::string(c.name) + ".ogg", c.file);
    Start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AOggFile ogg;
        EXPECT_EQ(ogg.Open(c.name), c.opens);
        if (c.line)
        {
            EXPECT_TRUE(fixture::Logged(c.line, 3));
        }
        // Whatever came is whole frames and less than the good stream.
        EXPECT_LT(ogg.GetSize(), 44100 * 2);
        EXPECT_EQ(ogg.GetSize() % 2, 0);
    }
}

TEST_F(SoundFiles, DecoderErrorsInARowEndTheStream)
{
    // A decoder that fails a given number of times before each good step.
    class FailingOgg : public AOggFile
    {
    public:
        FailingOgg(int errors, int goodSteps) : m_Errors(errors), m_GoodSteps(goodSteps) {}

    protected:
        long DecodeStep(void* buffer, int, int* link) override
        {
            *link = 0;
            if (m_GoodSteps == 0)
                return 0;
            if (m_Failed++ < m_Errors)
                return -3;
            m_Failed = 0;
            --m_GoodSteps;
            std::memset(buffer, 0, 100);
            return 100;
        }

    private:
        int m_Errors, m_GoodSteps, m_Failed = 0;
    };
    WriteSound("any.ogg", SineOgg(1, 1000));
    Start();
    const struct
    {
        int errors;
        bool opens;
    } cases[] = {{0, true}, {AOggFile::kMaxErrorsInRow - 1, true}, {AOggFile::kMaxErrorsInRow, false},
                 {1000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.errors);
        fixture::g_Lines.clear();
        FailingOgg ogg(c.errors, 3);
        EXPECT_EQ(ogg.Open("any"), c.opens);
        EXPECT_EQ(ogg.GetSize(), c.opens ? 300 : 0);
        EXPECT_EQ(fixture::Logged("Ogg file 'any' is damaged: decoding stopped after 64 errors\n", 3),
                  !c.opens);
    }
}

} // namespace
