// The level builder's save: SaveLevel of the generated race of about 100
// sections (the numbered backup copy of the previous file, the level text,
// the atomic write, the level list read again) against WriteFileAtomically
// of the same text alone, the baseline. The save reports its time over the
// baseline's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Gimbrel/FileUtil.h"
#include "Layout/RMLevelFile.h"
#include "State/LevelBuilderState.h"
#include "Support/HeadlessGame.h"
#include "Support/LevelBuilderFakeViews.h"
#include "LevelBuilderBench.h"

namespace
{

namespace fs = std::filesystem;

double g_WriteSeconds = 0.0;

template <class Work>
double Seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A private folder with "levels/backup" as the working folder while it lives.
class SaveFolder
{
public:
    SaveFolder()
        : m_Previous(fs::current_path()),
          m_Folder(fs::temp_directory_path() / ("quill_bench_levelsave_" + std::to_string(::getpid())))
    {
        fs::create_directories(m_Folder / "levels" / "backup");
        fs::current_path(m_Folder);
    }
    ~SaveFolder()
    {
        fs::current_path(m_Previous);
        fs::remove_all(m_Folder);
    }
    // The copies of earlier runs go (a builder keeps a few, not hundreds).
    void ClearBackups() const
    {
        fs::remove_all(m_Folder / "levels" / "backup");
        fs::create_directories(m_Folder / "levels" / "backup");
    }

private:
    fs::path m_Previous;
    fs::path m_Folder;
};

void WriteFileAtomicallyAlone(benchmark::State& state)
{
    TestSupport::FakeViewsScope views;
    TestSupport::HeadlessSystem game;
    ALevelBuilderGameState* builder = BenchSupport::MakeBuilder();
    std::string text;
    if (!WriteRMLevelText(builder->GetLevel(), text))
        state.SkipWithError("the level does not write");
    SaveFolder folder;
    double seconds = 0.0;
    for (auto _ : state)
        seconds += Seconds([&] {
            benchmark::DoNotOptimize(
                Gimbrel::WriteFileAtomically("levels/map_benchrace.rlvl", text.data(), text.size()));
        });
    state.counters["bytes"] = double(text.size());
    if (state.iterations() > 0)
        g_WriteSeconds = seconds / double(state.iterations());
}
BENCHMARK(WriteFileAtomicallyAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

void SaveLevel(benchmark::State& state)
{
    TestSupport::FakeViewsScope views;
    TestSupport::HeadlessSystem game(TestSupport::kGameFolder, {"ALevelListManager"});
    ALevelBuilderGameState* builder = BenchSupport::MakeBuilder();
    SaveFolder folder;
    // The first save makes the file the later ones back up.
    builder->SaveLevel();
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        folder.ClearBackups();
        builder->MarkChanged();
        state.ResumeTiming();
        seconds += Seconds([&] { benchmark::DoNotOptimize(builder->SaveLevel()); });
    }
    if (builder->IsChanged() || !fs::exists("levels/backup/map_benchrace_000.rlvl"))
        state.SkipWithError("the level was not saved with its backup");
    state.counters["sections"] = builder->CountSections();
    if (state.iterations() > 0 && g_WriteSeconds > 0.0)
        state.counters["save_over_write"] = seconds / double(state.iterations()) / g_WriteSeconds;
}
BENCHMARK(SaveLevel)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
