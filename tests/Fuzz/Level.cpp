// ".rlvl" levels, with the shipped definitions: any text reads or is
// refused, and a level that reads writes a text that reads and writes back
// the same (read, write, read, write is a fixed point).
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Gimbrel/Allocator.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Root/FileManager.h"

namespace
{

constexpr int kLayoutGroup = 12;

RMLevel* Read(const std::string& text)
{
    Gimbrel::TXmlReader reader;
    if (!reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
        return nullptr;
    return ReadRMLevel(&reader, "fuzz.rlvl", Gimbrel::GetAllocator(kLayoutGroup));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RMLevel* level = Read(Fuzz::Text(data, size));
    if (!level)
        return 0;
    std::string first;
    if (WriteRMLevelText(level, first))
    {
        RMLevel* again = Read(first);
        if (!again)
            Fuzz::Fail("a written level does not read");
        std::string second;
        if (!WriteRMLevelText(again, second) || second != first)
        {
            std::fprintf(stderr, "--- first\n%s--- second\n%s", first.c_str(), second.c_str());
            Fuzz::Fail("read and write are no fixed point");
        }
        DestroyRMLevel(again);
    }
    DestroyRMLevel(level);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    std::filesystem::current_path(QUILL_GAME_DIR);
    new AFileManager();
    CreateRMManager(Gimbrel::GetAllocator(kLayoutGroup));
    LoadRMDefinitionFiles("levels");
    g_pRMManager->NumberSpaceTypes();
    return 0;
}
