// The music and the listener in the game's step, on a loopback device over
// the built game folder:
// - the step in which the track becomes audible (decode and upload: the
//   hitch of each fade-in) against a bare ov_read loop of the same file
//   into one buffer;
// - ASoundManager::Run with 32 looping 3D engines moved each step against
//   bare OpenAL (alListenerfv and 32 alSource3f).
// Each measured run reports its ratio to its baseline.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Gimbrel/Log.h"
#include "Root/FileManager.h"
#include "Sound/MusicManager.h"
#include "Sound/SoundManager.h"
#include "State/CameraManager.h"
#include "BareOvRead.h"

namespace
{

// Game seconds passed to each manager Run: 30 steps a second. It sets the simulated step, not how
// long a measured step takes.
constexpr float kStep = 1.0f / 30;
constexpr int kEngines = 32;

void Quiet(int, const char*, va_list) {}

// ASoundManager gets this as its device factory. A loopback device mixes at 22050 Hz into memory,
// so no sound hardware is needed.
std::unique_ptr<Platform::AudioDevice> MakeLoopback()
{
    return Platform::AudioDevice::CreateLoopback(22050);
}

// The one set of managers shared by the runs below. Members are destroyed in reverse order: music,
// cameras, sounds, then files, so each manager goes before those built ahead of it.
struct Game
{
    Game()
    {
        g_pLogWriter = Quiet;
        // This must come first, because the track path below is relative to the game folder. The
        // working directory is not put back afterwards.
        std::filesystem::current_path(QUILL_GAME_DIR);
        std::ifstream in(std::string("sound/") + AMusicManager::kTrackName + ".ogg", std::ios::binary);
        track.assign(std::istreambuf_iterator<char>(in), {});
        // The factory has to be set before the ASoundManager is constructed, or the manager would
        // not get the loopback device from it.
        ASoundManager::SetDeviceFactory(&MakeLoopback);
        files = std::make_unique<AFileManager>();
        sounds = std::make_unique<ASoundManager>();
        sounds->LoadSoundSet("frontend");
        sounds->LoadSoundSet("game");
        cameras = std::make_unique<ACameraManager>();
        music = std::make_unique<AMusicManager>();
    }

    std::string track;
    std::unique_ptr<AFileManager> files;
    std::unique_ptr<ASoundManager> sounds;
    std::unique_ptr<ACameraManager> cameras;
    std::unique_ptr<AMusicManager> music;
};

// Built on the first call and kept until the program exits, so the loading cost falls outside the
// loops and every later call gets the same managers.
Game& TheGame()
{
    static Game game;
    return game;
}

// Seconds per iteration handed from each baseline to the run compared with it. Zero means the
// baseline has not run, and the ratio is then left out. The library may call a benchmark several
// times, and the last call's value stays.
double g_BareDecodeSeconds = 0;
double g_BareListenerSeconds = 0;

void BM_BareTrackOvRead(benchmark::State& state)
{
    const std::string& ogg = TheGame().track;
    // Room for 32 s at 22050 frames a second and 4 bytes a frame (16-bit stereo), plus 8192 bytes:
    // 2,830,592 in all. It is allocated once, outside the loop, so the baseline times decoding
    // alone.
    std::vector<char> out(32 * 22050 * 4 + 8192);
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(SoundBench::BareOvRead(ogg, out));
        benchmark::DoNotOptimize(out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (state.iterations() > 0)
        g_BareDecodeSeconds = seconds / double(state.iterations());
}
BENCHMARK(BM_BareTrackOvRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The step of a fade-in from silence; the fade-out that unloads the track
// again is not timed.
void BM_MusicBecomesAudible(benchmark::State& state)
{
    Game& game = TheGame();
    double seconds = 0;
    for (auto _ : state)
    {
        // This call falls outside the local clock but inside the library's own timing, so the
        // ratio covers Run alone while the reported time also includes the context change.
        game.music->SetContext(2);
        const auto start = std::chrono::steady_clock::now();
        game.music->Run(kStep);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (!game.music->GetHandle().IsPlaying())
            state.SkipWithError("the track does not play");
        game.music->SetContext(0);
        // Runs until the track is unloaded, with no limit on the steps. If it stayed loaded, the
        // next iteration's first Run would have no decode to measure.
        while (game.music->IsLoaded())
            game.music->Run(kStep);
        state.ResumeTiming();
    }
    if (state.iterations() > 0 && g_BareDecodeSeconds > 0)
        state.counters["ratio_to_bare_ov_read"] = seconds / double(state.iterations()) / g_BareDecodeSeconds;
}
BENCHMARK(BM_MusicBecomesAudible)->Unit(benchmark::kMillisecond)->UseRealTime();

// A grid of 8 columns, 6 units apart from x = -21 to 21, with rows from y = 5 upwards. All engines
// drift 0.1 along x per step and jump back after 60 steps. Engine 10 at step 65 is in column 2,
// row 1: x = 12 - 21 + 0.5 = -8.5, y = 11.
D3DXVECTOR3 EnginePosition(int i, int step)
{
    return D3DXVECTOR3(float(i % 8) * 6 - 21 + float(step % 60) * 0.1f, float(i / 8) * 6 + 5, 0.5f);
}

void BM_BareListenerAnd32Sources(benchmark::State& state)
{
    // Called for its effect only: the al calls below need the current context that the sound
    // manager's device provides.
    TheGame();
    ALuint sources[kEngines];
    alGenSources(kEngines, sources);
    int step = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // OpenAL takes the forward vector first, here +y, then the up vector, here +z. This is the
        // same view the camera has in the sound manager's run.
        const float listener[6] = {0, 1, 0, 0, 0, 1};
        const float position[3] = {float(step % 60) * 0.1f, 0, 1};
        alListenerfv(AL_POSITION, position);
        alListenerfv(AL_ORIENTATION, listener);
        for (int i = 0; i < kEngines; ++i)
        {
            const D3DXVECTOR3 at = EnginePosition(i, step);
            alSource3f(sources[i], AL_POSITION, at.x, at.y, at.z);
        }
        ++step;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        g_BareListenerSeconds = seconds / double(state.iterations());
    alDeleteSources(kEngines, sources);
}
BENCHMARK(BM_BareListenerAnd32Sources)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SoundManagerRun32Engines(benchmark::State& state)
{
    Game& game = TheGame();
    ASoundType* engine = game.sounds->GetSoundType("jeepengine");
    ASoundHandle handles[kEngines];
    for (int i = 0; i < kEngines; ++i)
    {
        ASound3DPlayParams params(Platform::kAudioPlayLooping);
        params.m_Position = EnginePosition(i, 0);
        params.m_MinDistance = 5;
        params.m_MaxDistance = 120;
        engine->Play3D(handles[i], params);
    }
    ACamera* camera = game.cameras->GetActiveCamera();
    int step = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // The eye drifts along x exactly as the engines do, so every absolute position changes
        // from step to step while the distances between listener and engines stay the same.
        camera->LookAt(D3DXVECTOR3(float(step % 60) * 0.1f, 0, 1), D3DXVECTOR3(float(step % 60) * 0.1f, 10, 1));
        for (int i = 0; i < kEngines; ++i)
            if (ASoundBuffer* buffer = handles[i].GetBuffer())
                buffer->SetPositionVelocity(EnginePosition(i, step), D3DXVECTOR3(3, 0, 0));
        game.sounds->Run(kStep);
        ++step;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int playing = 0;
    // Each handle adds 0 or 1. A count below 32 shows that not every engine was still playing at
    // the end, which matters when reading the ratio.
    for (const ASoundHandle& handle : handles)
        playing += handle.IsPlaying();
    state.counters["playing"] = playing;
    if (state.iterations() > 0 && g_BareListenerSeconds > 0)
        state.counters["ratio_to_bare_openal"] = seconds / double(state.iterations()) / g_BareListenerSeconds;
    // The sound type belongs to the shared manager and outlives this call, so the engines are
    // stopped here rather than left looping into a later run.
    engine->StopAll();
}
BENCHMARK(BM_SoundManagerRun32Engines)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
