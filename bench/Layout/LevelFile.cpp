// Level files: save, load and header reading of a level of 1000 spaces
// (rooms in a row, each with an entity and a volume); start-up of the level
// list over 200 level files.
#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMDefinitions.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMVolume.h"
#include "Platform/System/FileSystem.h"
#include "Root/FileManager.h"
#include "Root/LevelList.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

const char* const kDefinitions = R"(<Root>
  <EntityType Name="Lamp"/>
  <VolumeType Name="tracktrigger"/>
  <RoomType Name="Box">
    <Obstruction Type="AABox" Min="-5 -5 0" Max="5 5 4"/>
    <Portal Pos="0 5 2" Dir="0 1 0" Type="door"/>
    <Portal Pos="0 -5 2" Dir="0 -1 0" Type="door"/>
  </RoomType>
</Root>)";

void Quiet(int, const char*, va_list) {}

std::filesystem::path BenchFolder()
{
    return std::filesystem::temp_directory_path() / "quill_bench_LevelFile";
}

// The RM manager with the definitions, made once.
void EnsureManager()
{
    if (g_pRMManager)
        return;
    g_pLogWriter = &Quiet;
    CreateRMManager(Gimbrel::GetAllocator(12));
    Gimbrel::TXmlReader reader;
    reader.Parse(kDefinitions, static_cast<std::int32_t>(std::strlen(kDefinitions)) + 1);
    ReadRMDefinitions(&reader);
}

// 333 rooms hung one on the next, each with a lamp and a trigger volume:
// 1000 spaces with the root.
RMLevel* BuildLevel()
{
    EnsureManager();
    RMLevel* level = CreateRMLevel(Gimbrel::GetAllocator(12));
    level->SetGameTypes("race*;arena*");
    RMSpaceType* box = g_pRMManager->FindSpaceType("Box", nullptr, false);
    RMSpaceType* lamp = g_pRMManager->FindSpaceType("Lamp", nullptr, false);
    RMSpaceType* trigger = g_pRMManager->FindSpaceType("tracktrigger", nullptr, false);
    RMRoom* previous = nullptr;
    for (int i = 0; i < 333; ++i)
    {
        RMRoom* room = static_cast<RMRoom*>(level->CreateSpace(RMRoom::StaticClassInfo(), box, nullptr));
        level->InitialiseSpace(room);
        if (previous)
            ConnectRoomPortals(previous, 0, room, 1, true);
        RMSpace* entity = level->CreateSpace(RMEntity::StaticClassInfo(), lamp, room);
        entity->SetLocalPlacement(room, D3DXVECTOR3(1.0f, 2.0f, 3.0f), D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f),
                                  D3DXVECTOR3(0.5f, 0.5f, 0.5f));
        entity->GetUserData().SetString("Model", "lamp.x");
        RMSpace* volume = level->CreateSpace(RMVolume::StaticClassInfo(), trigger, room);
        volume->SetLocalPlacement(room, D3DXVECTOR3(0.0f, 0.0f, 2.0f), D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f),
                                  D3DXVECTOR3(4.0f, 4.0f, 2.0f));
        previous = room;
    }
    level->UpdateAndComputeBounds();
    return level;
}

const std::string& LevelText()
{
    static const std::string text = [] {
        RMLevel* level = BuildLevel();
        std::string out;
        WriteRMLevelText(level, out);
        DestroyRMLevel(level);
        return out;
    }();
    return text;
}

void BM_SaveLevelText(benchmark::State& state)
{
    RMLevel* level = BuildLevel();
    for (auto _ : state)
    {
        std::string text;
        WriteRMLevelText(level, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(LevelText().size()));
    DestroyRMLevel(level);
}
BENCHMARK(BM_SaveLevelText)->Unit(benchmark::kMillisecond);

void BM_SaveLevelFile(benchmark::State& state)
{
    RMLevel* level = BuildLevel();
    std::filesystem::create_directories(BenchFolder());
    const std::string path = (BenchFolder() / "map_bench.rlvl").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveRMLevel(level, path.c_str()));
    Platform::RemoveFile(path.c_str());
    DestroyRMLevel(level);
}
BENCHMARK(BM_SaveLevelFile)->Unit(benchmark::kMillisecond);

void BM_LoadLevel(benchmark::State& state)
{
    const std::string& text = LevelText();
    for (auto _ : state)
    {
        Gimbrel::TXmlReader reader;
        reader.Parse(text.c_str(), static_cast<std::int32_t>(text.size()) + 1);
        // The level goes straight to DestroyRMLevel, which keeps the read.
        // (DoNotOptimize on this pointer is miscompiled by GCC 12 under
        // AddressSanitizer: the destroy then gets a stale stack slot.)
        DestroyRMLevel(ReadRMLevel(&reader, "map_bench.rlvl", Gimbrel::GetAllocator(12)));
    }
}
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond);

// What the level list does per file: parse the whole text, read the header.
void BM_ReadLevelHeader(benchmark::State& state)
{
    const std::string& text = LevelText();
    for (auto _ : state)
    {
        g_XmlPileAllocator.Reset();
        Gimbrel::TXmlReader reader(&g_XmlPileAllocator);
        reader.Parse(text.c_str(), static_cast<std::int32_t>(text.size()) + 1);
        // Straight to the destroy, as in BM_LoadLevel.
        DestroyRMLevelHeader(ReadRMLevelHeader(&reader, "map_bench.rlvl", Gimbrel::GetAllocator(22)));
    }
    g_XmlPileAllocator.Reset();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadLevelHeader)->Unit(benchmark::kMillisecond);

// Construction of the level list over 200 small level files and the parse
// of every header that start-up finishes before the front end. With an
// argument, one more file nests that many elements: it is refused before
// parsing, so start-up stays near the plain folder's time (argument 0, the
// baseline).
void BM_LevelListStartUp(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path folder = BenchFolder() / "startup";
    fs::remove_all(folder);
    fs::create_directories(folder / "levels");
    for (int i = 0; i < 200; ++i)
    {
        std::ofstream out(folder / "levels" / ("map_level" + std::to_string(i) + ".rlvl"), std::ios::binary);
        out << "<?xml version=\"1.0\" ?>\n<Root><Level GameTypes=\"race*\" DefaultGameType=\"race\" "
               "NextSpaceId=\"2\"><Space Class=\"RMSpace\" Parent=\"0\" SpaceId=\"1\"/></Level></Root>\n";
    }
    if (const int depth = static_cast<int>(state.range(0)))
    {
        std::ofstream out(folder / "levels" / "map_deep.rlvl", std::ios::binary);
        out << "<Root><Level NextSpaceId=\"2\">";
        for (int i = 0; i < depth; ++i)
            out << "<UserData>";
        for (int i = 0; i < depth; ++i)
            out << "</UserData>";
        out << "</Level></Root>\n";
    }
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    g_pLogWriter = &Quiet;
    {
        AFileManager files;
        for (auto _ : state)
        {
            ALevelListManager list;
            list.FinishPendingParses();
            benchmark::DoNotOptimize(list.GetLevelCount());
        }
    }
    fs::current_path(previous);
    fs::remove_all(folder);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 200);
}
BENCHMARK(BM_LevelListStartUp)->Arg(0)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
