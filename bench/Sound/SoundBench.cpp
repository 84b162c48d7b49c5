// Sound costs against the bare libraries: a 3D play of a loaded 8-buffer
// sound against alSourcePlay on a prepared source, and decoding a 60 s
// stereo Ogg file into piles against a bare ov_read loop into one buffer.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Gimbrel/Log.h"
#include "tests/Platform/Audio/AudioTestSupport.h"
#include "Root/FileManager.h"
#include "Sound/SoundFile.h"
#include "Sound/SoundManager.h"
#include "tools/sound/OggEncoder.h"
#include "BareOvRead.h"

namespace
{

namespace fs = std::filesystem;

// One rate for the loopback device, the tone file and the bare buffer, so both play benchmarks
// work on the same samples.
constexpr std::uint32_t kRate = AudioTest::kRate;
constexpr std::uint32_t kOggFrames = 60 * 44100;

void Quiet(int, const char*, va_list) {}

std::unique_ptr<Platform::AudioDevice> MakeLoopback()
{
    return Platform::AudioDevice::CreateLoopback(kRate);
}

// A game folder with "sound/tone.wav" and "sound/long.ogg", and the two
// managers over it.
struct SoundGame
{
    SoundGame()
    {
        g_pLogWriter = Quiet;
        previous = fs::current_path();
        // The random suffix keeps two runs at the same time from sharing a folder, which the
        // destructor of one would delete under the other.
        folder = fs::temp_directory_path() /
                 ("quill-bench-sound-" + std::to_string(std::random_device()()));
        fs::create_directories(folder / "sound");
        Write("tone.wav", AudioTest::MakeWave(1, 16, kRate, AudioTest::Sine16(441.0, kRate, kRate)));
        // Each channel gets its own frequency, so the two differ, and the 0.3 amplitude stays well
        // below clipping.
        ogg = SoundTools::EncodeOgg(2, 44100, kOggFrames, [](std::uint32_t i, int c) {
            return float(0.3 * std::sin(double(i) * (c ? 0.031 : 0.047)));
        });
        Write("long.ogg", ogg);
        // Both sound files are written by now. The managers are created after the change of
        // directory because sounds are found relative to it.
        fs::current_path(folder);
        ASoundManager::SetDeviceFactory(&MakeLoopback);
        files = std::make_unique<AFileManager>();
        sounds = std::make_unique<ASoundManager>();
    }
    ~SoundGame()
    {
        // The managers go first, sounds before files, in reverse order of creation. The working
        // directory is then restored before its folder is removed.
        sounds.reset();
        files.reset();
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    void Write(const char* name, const std::string& bytes)
    {
        std::ofstream out(folder / "sound" / name, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    fs::path previous, folder;
    std::string ogg;
    std::unique_ptr<AFileManager> files;
    std::unique_ptr<ASoundManager> sounds;
};

SoundGame& Game()
{
    static SoundGame game;
    return game;
}

void BM_Play3D(benchmark::State& state)
{
    ASoundType* sound = Game().sounds->GetSoundType("tone");
    sound->LoadFromFile("tone", 8, Platform::kAudioCap3D | Platform::kAudioCapVolume, 0);
    ASound3DPlayParams params(0);
    params.m_Position = D3DXVECTOR3(1, 0, -3);
    // One handle serves every play, so each iteration starts the sound again through a handle that
    // was already used.
    ASoundHandle handle;
    for (auto _ : state)
    {
        sound->Play3D(handle, params);
        benchmark::DoNotOptimize(handle);
    }
    sound->StopAll();
}
BENCHMARK(BM_Play3D);

// The same device's context is current: a source with the tone's samples.
void BM_BareSourcePlay(benchmark::State& state)
{
    // Creates the shared game if no earlier benchmark did; without its device there would be no
    // context for the al calls.
    Game();
    const std::string samples = AudioTest::Sine16(441.0, kRate, kRate);
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    // The samples are a string, so size() is already the byte count alBufferData expects. The
    // format is mono because OpenAL positions only mono buffers in space.
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size()), ALsizei(kRate));
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSource3f(source, AL_POSITION, 1, 0, -3);
    // Playing a source that is already playing restarts it from the beginning, so every iteration
    // does a full start.
    for (auto _ : state)
        alSourcePlay(source);
    alSourceStop(source);
    // The source goes before the buffer, since OpenAL refuses to delete a buffer still attached to
    // a source.
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
}
BENCHMARK(BM_BareSourcePlay);

void BM_DecodeOggFile(benchmark::State& state)
{
    Game();
    std::int64_t bytes = 0;
    std::int64_t peak = 0;
    for (auto _ : state)
    {
        // A fresh object each time, so every iteration pays for opening the file, filling the
        // piles and freeing them.
        AOggFile ogg;
        ogg.Open("long");
        bytes = ogg.GetSize();
        // The file copy and the piles are held at once.
        peak = std::int64_t(Game().ogg.size()) + std::int64_t(ogg.GetPileCount()) * AOggFile::kPileSize;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["peak_MB"] = double(peak) / 1048576.0;
}
BENCHMARK(BM_DecodeOggFile)->Unit(benchmark::kMillisecond);

void BM_BareOvRead(benchmark::State& state)
{
    const std::string& ogg = Game().ogg;
    // 2,646,000 frames of 4 bytes plus 8192 make 10,592,192 bytes, enough for the whole decoded
    // minute. The size also counts towards peak_MB below.
    std::vector<char> out(std::size_t(kOggFrames) * 4 + 8192);
    std::int64_t bytes = 0;
    for (auto _ : state)
    {
        bytes = std::int64_t(SoundBench::BareOvRead(ogg, out));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["peak_MB"] = double(ogg.size() + out.size()) / 1048576.0;
}
BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond);

} // namespace
