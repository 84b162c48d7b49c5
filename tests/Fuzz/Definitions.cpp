// Level definitions with generation: the input is read as one more
// definition file over the shipped ones, then two layouts (picked and
// seeded by the input) generate a level each.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Gimbrel/Allocator.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMDefinitions.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Root/FileManager.h"

namespace
{

constexpr int kLayoutGroup = 12;

// 32-bit FNV-1a. It depends only on the bytes, so an input picks the same layouts and seeds on
// each run; empty input gives the starting value.
std::uint32_t Hash(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Gimbrel::TAllocator* allocator = Gimbrel::GetAllocator(kLayoutGroup);
    // The manager is built and destroyed for each input, so definitions from one input do not
    // carry over to the next.
    CreateRMManager(allocator);
    LoadRMDefinitionFiles("levels");
    const std::string text = Fuzz::Text(data, size);
    Gimbrel::TXmlReader reader;
    reader.SetFileName("fuzz.rdef");
    if (reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
        ReadRMDefinitions(&reader);
    // Runs after both sources are read and before any level is generated, even when the input did
    // not parse.
    g_pRMManager->NumberSpaceTypes();

    const auto& layouts = g_pRMManager->GetLayouts();
    const std::uint32_t hash = Hash(data, size);
    // Each round shifts the hash differently: for 0x12345678, round 1 picks the layout from
    // 0x123456 and seeds with 0x1234567. The empty check also keeps the remainder below from
    // dividing by zero.
    for (int round = 0; round < 2 && !layouts.empty(); ++round)
    {
        auto it = layouts.begin();
        std::advance(it, (hash >> (round * 8)) % layouts.size());
        RMLayoutInfo info(allocator);
        info.SetSeed(std::int32_t(hash >> (round * 4)));
        if (!info.AddLayout(it->first.text, nullptr))
            continue;
        // Getting no level is an accepted result; a level that is made is destroyed before its
        // manager.
        if (RMLevel* level = g_pRMManager->GenerateLevel(info, allocator))
            DestroyRMLevel(level);
    }
    DestroyRMManager();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    // The "levels" folder is named relative to this directory.
    std::filesystem::current_path(QUILL_GAME_DIR);
    new AFileManager();
    return 0;
}
