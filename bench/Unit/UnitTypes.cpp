// The shipped unit types through AUnitTypeManager (the unit list and every
// type file, through the file manager, with every block made and read)
// against parsing the same files with bare TinyXML and visiting every
// attribute; and a debug reload of the set.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "Gimbrel/Log.h"
#include "Root/FileManager.h"
#include "Sound/SoundConVars.h"
#include "Sound/SoundManager.h"
#include "Unit/UnitType.h"

namespace
{

namespace fs = std::filesystem;

void Quiet(int, const char*, va_list) {}

// A copy of the game's "units" as the current folder's, with the managers
// unit types need; made once.
void EnsureFolder()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    g_pLogWriter = &Quiet;
    const fs::path folder = fs::temp_directory_path() / "quill_bench_UnitTypes";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(fs::path(QUILL_GAME_DIR) / "units", folder / "units", fs::copy_options::recursive);
    fs::current_path(folder);
    g_SoundEnabled.SetBool(false);
    new AFileManager();
    new ASoundManager();
}

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_LoadShippedTypes(benchmark::State& state)
{
    EnsureFolder();
    int types = 0;
    for (auto _ : state)
    {
        AUnitTypeManager manager;
        types = manager.GetTypeCount();
        benchmark::DoNotOptimize(types);
    }
    state.counters["types"] = types;
}
BENCHMARK(BM_LoadShippedTypes);

// Baseline: the same files read and parsed, every element's attributes
// visited, nothing made.
void BM_BareTinyXmlParse(benchmark::State& state)
{
    EnsureFolder();
    std::vector<std::string> names;
    {
        TiXmlDocument list;
        list.Parse(ReadWhole("units/unitlist.xml").c_str());
        for (TiXmlElement* unit = list.RootElement()->FirstChildElement("Unit"); unit;
             unit = unit->NextSiblingElement("Unit"))
            names.push_back(unit->Attribute("Name"));
    }
    for (auto _ : state)
    {
        std::size_t attributes = 0;
        TiXmlDocument list;
        list.Parse(ReadWhole("units/unitlist.xml").c_str());
        for (const std::string& name : names)
        {
            TiXmlDocument document;
            document.Parse(ReadWhole("units/" + name + ".xml").c_str());
            std::vector<TiXmlElement*> stack{document.RootElement()};
            while (!stack.empty())
            {
                TiXmlElement* element = stack.back();
                stack.pop_back();
                for (TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
                    attributes += a->ValueStr().size();
                for (TiXmlElement* child = element->FirstChildElement(); child;
                     child = child->NextSiblingElement())
                    stack.push_back(child);
            }
        }
        benchmark::DoNotOptimize(attributes);
    }
}
BENCHMARK(BM_BareTinyXmlParse);

void BM_ReloadShippedTypes(benchmark::State& state)
{
    EnsureFolder();
    AUnitTypeManager manager;
    for (auto _ : state)
        manager.ReloadAll();
}
BENCHMARK(BM_ReloadShippedTypes);

} // namespace
