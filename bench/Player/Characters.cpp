// Loading every character: LoadAllCharacters over 100 character files, each
// with progress in 3 campaigns of 40 levels, against the baseline of
// reading the same files through AFileManager::ReadFile. The baseline runs
// first; the load reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Player/CampaignManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Root/FileManager.h"

namespace
{

namespace fs = std::filesystem;

constexpr int kCharacters = 100;
constexpr int kCampaigns = 3;
constexpr int kLevels = 40;

// Installed as g_pLogWriter, it drops what is logged, so log output adds nothing to the timed
// loops.
void Quiet(int, const char*, va_list) {}

// The managers over a folder of 100 characters of their own.
class Characters
{
public:
    Characters()
    {
        g_pLogWriter = &Quiet;
        // The process id in the name keeps two runs at the same time out of each other's folder.
        m_Folder = fs::temp_directory_path() / ("quill_bench_characters_" + std::to_string(getpid()));
        fs::create_directories(m_Folder);
        fs::current_path(m_Folder);
        m_pFiles = new AFileManager;
        m_pCampaigns = new ACampaignManager;
        m_pCharacters = new ACharacterManager;
        for (int c = 0; c < kCampaigns; ++c)
        {
            std::string text = "<Campaign Name=\"bench" + std::to_string(c) +
                               "\" DefaultGameRules=\"race_lap1\"><Stage>";
            for (int l = 0; l < kLevels; ++l)
                text += "<Level LevelName=\"level" + std::to_string(l) + "\"/>";
            text += "</Stage></Campaign>";
            Gimbrel::TXmlReader reader;
            // The length passed is one more than text.size(), so it takes in the terminating null
            // of c_str().
            reader.Parse(text.c_str(), std::int32_t(text.size()) + 1);
            m_pCampaigns->ReadCampaignFile(reader);
        }
        // The campaigns must be read before this loop: GetCampaign(c) supplies the campaign that
        // each progress record is made for.
        for (int i = 0; i < kCharacters; ++i)
        {
            ACharacterInfo character;
            character.InitNew(("Driver " + std::to_string(i)).c_str());
            for (int c = 0; c < kCampaigns; ++c)
            {
                ACharacterCampaignInfo* progress = character.GetCampaignInfo(m_pCampaigns->GetCampaign(c));
                for (int l = 0; l < kLevels; ++l)
                {
                    // Medals cycle through 0 to 3, shifted by one per character: character 5 at
                    // level 2 gets (5 + 2) % 4 = 3. The time is just the level's index.
                    progress->GetLevelInfoForWrite(l)->Medal = (i + l) % 4;
                    progress->GetLevelInfoForWrite(l)->TimeValue = float(l);
                }
            }
            m_pCharacters->SaveCharacter(&character);
        }
    }
    // The managers go in reverse order of creation. The working directory moves out of the folder
    // before the folder is removed.
    ~Characters()
    {
        delete m_pCharacters;
        delete m_pCampaigns;
        delete m_pFiles;
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(m_Folder);
    }

    fs::path m_Folder;
    AFileManager* m_pFiles;
    ACampaignManager* m_pCampaigns;
    ACharacterManager* m_pCharacters;
};

// Built on the first call and kept until exit, so both benchmarks work on the same files. They
// call it ahead of TimeLoop, which keeps the setup out of the measured time.
Characters& Shared()
{
    static Characters characters;
    return characters;
}

// Set by BM_ReadCharacterFiles and read by BM_LoadAllCharacters. It stays 0 when a filter leaves
// the read benchmark out, and the ratio is then not reported.
double g_ReadSeconds = 0.0;

// Seconds per iteration of the state's loop around run.
template <typename Run>
double TimeLoop(benchmark::State& state, Run run)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        run();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return state.iterations() > 0 ? elapsed.count() / double(state.iterations()) : 0.0;
}

void BM_ReadCharacterFiles(benchmark::State& state)
{
    // Called only for its effect: the character files and the file manager must exist before the
    // loop.
    Shared();
    g_ReadSeconds = TimeLoop(state, [] {
        const std::vector<AFileListEntry> files = g_pFileManager->ListFiles("characters", "*.chr", true);
        for (const AFileListEntry& file : files)
        {
            char* buffer = nullptr;
            std::int32_t size = 0;
            if (g_pFileManager->ReadFile("characters", file.m_Name, &buffer, &size, true))
                g_pFileManager->ReleaseBuffer(buffer);
            benchmark::DoNotOptimize(size);
        }
    });
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
// Benchmarks run in the order they are registered, so this one has to stay above
// BM_LoadAllCharacters.
BENCHMARK(BM_ReadCharacterFiles)->Unit(benchmark::kMillisecond);

void BM_LoadAllCharacters(benchmark::State& state)
{
    Characters& characters = Shared();
    const double seconds = TimeLoop(state, [&] {
        characters.m_pCharacters->LoadAllCharacters();
        benchmark::DoNotOptimize(characters.m_pCharacters->GetCharacterCount());
    });
    if (seconds > 0.0 && g_ReadSeconds > 0.0)
        state.counters["load_over_read"] = seconds / g_ReadSeconds;
    // Checked after many loads in a row, so this also catches a load that adds to the previous
    // list: two such loads would give 200.
    if (characters.m_pCharacters->GetCharacterCount() != kCharacters)
        state.SkipWithError("not every character loaded");
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_LoadAllCharacters)->Unit(benchmark::kMillisecond);

} // namespace
