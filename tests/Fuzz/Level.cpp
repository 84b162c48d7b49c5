// ".rlvl" levels, with the shipped definitions: any text reads or is
// refused, and a level that reads writes a text that reads and writes back
// the same (read, write, read, write is a fixed point) unless two of its
// spaces share an id.
#include <filesystem>
#include <set>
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

// Whether two spaces of the written text share a SpaceId. Such a level keeps
// both, and a later space names whichever of them was read last as its
// parent, so its tree may change on a save: it is not held to the fixed
// point.
bool SharesSpaceIds(const std::string& text)
{
    Gimbrel::TXmlReader reader;
    if (!reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
        return false;
    std::set<std::string> ids;
    while (reader.NextNode())
        if (reader.IsElementNamed("Space"))
            if (const char* id = reader.GetAttribute("SpaceId"); id && !ids.insert(id).second)
                return true;
    return false;
}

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
    if (WriteRMLevelText(level, first) && !SharesSpaceIds(first))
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
