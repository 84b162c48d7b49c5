// rmtool [--game FOLDER] dump LEVEL
// rmtool [--game FOLDER] check [LEVEL ...]
//
// Works in the game folder (the current one unless given): reads the layout
// definitions of "levels" and the level files through the file manager.
// LEVEL is a level name (levels/map_<name>.rlvl) or a path to a ".rlvl" file.
//
// dump prints the level's header and its space tree, one space a line.
// check reads the definitions and every level (or the ones given) and
// reports what is wrong: definition errors, files that do not load, spaces
// whose type has gone, joins not recorded on both rooms, names that cannot
// be level names. Exit code 0 when nothing was reported, 1 otherwise, 2 for
// a usage error.
#include "Generate.h"
#include "Gimbrel/Allocator.h"
#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMDataCheck.h"
#include "Layout/RMEntity.h"
#include "Layout/RMEntityChain.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMSpace.h"
#include "Layout/RMSpaceType.h"
#include "Layout/RMVolume.h"
#include "Root/FileManager.h"
#include "Root/LevelName.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int kLayoutMemoryGroup = 12;
const char kLevelFolder[] = "levels";

int g_Problems = 0;

// A room hanging on another by a pair of portals that also coincide meets
// that pair again when its neighbours are joined, whenever the other room
// still has a free portal: every grown level logs this. The joins
// themselves are checked after loading.
const char kExpectedJoinWarning[] = "Multiple rooms join the same portal, ignoring connection\n";

// Messages go to standard error; warnings and errors count as problems.
void WriteLog(int level, const char* format, va_list args)
{
    if (level >= LOG_LEVEL_WARNING && std::strcmp(format, kExpectedJoinWarning) != 0)
        ++g_Problems;
    WriteLogToStandardError(level, format, args);
}

int Usage()
{
    std::fprintf(stderr, "usage: rmtool [--game FOLDER] dump LEVEL\n"
                         "       rmtool [--game FOLDER] check [LEVEL ...]\n");
    return 2;
}

bool IsPath(const char* level)
{
    const std::size_t length = std::strlen(level);
    return std::strchr(level, '/') || (length > 5 && std::strcmp(level + length - 5, ".rlvl") == 0);
}

// A reader that names the file in its messages from the parse on.
struct NamedXmlReader : Gimbrel::TXmlReader
{
    bool Parse(const std::string& text, const std::string& fileName)
    {
        return ParseNamed(text.c_str(), static_cast<std::int32_t>(text.size() + 1), fileName.c_str());
    }
};

// Deeper spaces of a dump are indented no further.
constexpr int kMaxDumpIndent = 32;

// The file name part of a path.
const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Reads a level given by path or by name; null (reported) when it does not
// load. The header comes too when asked for.
RMLevel* ReadLevel(const char* level, RMLevelHeader** header)
{
    std::string text;
    std::string fileName;
    if (IsPath(level))
    {
        std::ifstream file(level, std::ios::binary);
        if (!file)
        {
            LogError("Cannot open '%s'\n", level);
            return nullptr;
        }
        std::stringstream contents;
        contents << file.rdbuf();
        text = contents.str();
        fileName = BaseName(level);
    }
    else
    {
        char name[128];
        if (!FormatLevelFileName(name, sizeof(name), level))
            return nullptr;
        char* buffer = nullptr;
        std::int32_t size = 0;
        if (!g_pFileManager->ReadFile(kLevelFolder, name, &buffer, &size, false))
        {
            LogError("Cannot read level '%s/%s'\n", kLevelFolder, name);
            return nullptr;
        }
        text.assign(buffer, static_cast<std::size_t>(size));
        delete[] buffer;
        fileName = name;
    }
    Gimbrel::TAllocator* allocator = Gimbrel::GetAllocator(kLayoutMemoryGroup);
    // The header has a cursor of its own; the text is parsed (and any XML
    // error reported) once before.
    NamedXmlReader reader;
    if (!reader.Parse(text, fileName))
    {
        LogWarning("Failed to open xml file '%s'\n", fileName.c_str());
        return nullptr;
    }
    if (header)
    {
        NamedXmlReader headerReader;
        *header = headerReader.Parse(text, fileName) ? ReadRMLevelHeader(&headerReader, fileName.c_str(), allocator)
                                                     : nullptr;
    }
    RMLevel* loaded = ReadRMLevel(&reader, fileName.c_str(), allocator);
    if (!loaded)
        LogWarning("Level '%s' does not load\n", fileName.c_str());
    return loaded;
}

void PrintVector(const char* label, const D3DXVECTOR3& v) { std::printf(" %s=(%g %g %g)", label, v.x, v.y, v.z); }

void DumpSpace(const RMSpace* space, int depth)
{
    std::printf("%*s%s #%u", std::min(depth, kMaxDumpIndent) * 2, "", space->GetClassInfo()->GetName(),
                space->GetSpaceId());
    if (const RMSpaceType* type = space->GetSpaceType())
        std::printf(" type=%s", type->GetName());
    else if (*space->GetMissingTypeName())
        std::printf(" type=%s (missing)", space->GetMissingTypeName());
    if (space->IsKindOf(RMRoom::StaticClassInfo()))
    {
        const RMRoom* room = static_cast<const RMRoom*>(space);
        std::printf(" portals=%d joined=%d links=%d", room->GetPortalCount(), room->GetConnectedCount(),
                    room->GetLinkCount());
        if (room->GetAttachedRoomId())
            std::printf(" attached=#%u/%d", room->GetAttachedRoomId(), room->GetAttachedLink() - 1);
        if (room->GetIsMeld())
            std::printf(" meld");
    }
    else if (space->IsKindOf(RMEntity::StaticClassInfo()))
    {
        const RMEntity* entity = static_cast<const RMEntity*>(space);
        if (*entity->GetUserName())
            std::printf(" name=\"%s\"", entity->GetUserName());
        PrintVector("pos", entity->GetLocalPos());
        PrintVector("ext", entity->GetLocalExt());
        if (space->GetClassInfo() == RMEntityChain::StaticClassInfo())
            std::printf(" nodes=%d", static_cast<const RMEntityChain*>(space)->GetNodeCount());
    }
    D3DXVECTOR3 centre;
    space->GetBounds().GetCentre(&centre);
    PrintVector("centre", centre);
    const RMUserData& data = space->GetUserData();
    for (int i = 0; i < data.GetEntryCount(); ++i)
        std::printf(" %s=\"%s\"", data.GetEntryName(i), data.GetEntryValue(i));
    std::printf("\n");
    for (const RMSpace* child = space->GetFirstChild(); child; child = space->GetNextChild(child))
        DumpSpace(child, depth + 1);
}

int Dump(const char* levelName)
{
    RMLevelHeader* header = nullptr;
    RMLevel* level = ReadLevel(levelName, &header);
    if (header)
    {
        char gameTypes[200];
        header->GameTypes.ToString(gameTypes, sizeof(gameTypes));
        std::printf("level %s game types \"%s\" default \"%s\"\n", header->Name.c_str(), gameTypes,
                    header->DefaultGameType.c_str());
        DestroyRMLevelHeader(header);
    }
    if (!level)
        return 1;
    std::printf("next space id %d, %d spaces\n", level->GetNextSpaceId(), level->GetSpaceIdCount());
    DumpSpace(level->GetRoot(), 0);
    DestroyRMLevel(level);
    return 0;
}

// Entities (and their kinds) whose type has gone; rooms without one do not
// load at all.
int CheckTypes(RMSpace* space, void*)
{
    if (space->IsKindOf(RMEntity::StaticClassInfo()))
        RMSpaceHasType(space);
    return 0;
}

void CheckLevel(const char* levelName)
{
    RMLevelHeader* header = nullptr;
    RMLevel* level = ReadLevel(levelName, &header);
    if (!header)
        LogWarning("Level '%s' has no header\n", levelName);
    DestroyRMLevelHeader(header);
    if (!level)
        return;
    VisitRMSpaces(level->GetRoot(), &CheckTypes, nullptr, nullptr);
    RMCheckLevelJoins(level, levelName);
    DestroyRMLevel(level);
}

int Check(const std::vector<const char*>& levels)
{
    // Definition problems are logged while reading.
    LoadRMDefinitionFiles(kLevelFolder);
    g_pRMManager->NumberSpaceTypes();
    if (!levels.empty())
    {
        for (const char* level : levels)
            CheckLevel(level);
    }
    else
    {
        const std::vector<AFileListEntry> files = g_pFileManager->ListFiles(kLevelFolder, "*.rlvl", true);
        for (const AFileListEntry& file : files)
        {
            const char* name = file.m_Name;
            std::string levelName(name, std::strlen(name) - 5);
            if (levelName.compare(0, 4, "map_") != 0 || !IsValidLevelName(levelName.c_str() + 4))
                LogWarning("Level file '%s' does not have the form map_<name>.rlvl\n", name);
            const std::string path = std::string(kLevelFolder) + "/" + name;
            if (file.m_pEntry)
            {
                // Packaged: read through the file manager by name.
                if (levelName.compare(0, 4, "map_") == 0 && IsValidLevelName(levelName.c_str() + 4))
                    CheckLevel(levelName.c_str() + 4);
            }
            else
                CheckLevel(path.c_str());
        }
        std::printf("%zu level files checked\n", files.size());
    }
    std::printf("%d problems\n", g_Problems);
    return g_Problems ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    int next = 1;
    if (next + 1 < argc && std::strcmp(argv[next], "--game") == 0)
    {
        if (!Gimbrel::ChangeFolder(argv[next + 1]))
        {
            std::fprintf(stderr, "Cannot enter '%s'\n", argv[next + 1]);
            return 2;
        }
        next += 2;
    }
    if (next >= argc)
        return Usage();
    const char* command = argv[next++];
    const bool dump = std::strcmp(command, "dump") == 0;
    const bool check = std::strcmp(command, "check") == 0;
    const bool generate = IsGenerateCommand(command);
    if ((!dump && !check && !generate) || (dump && argc - next != 1))
        return Usage();

    g_pLogWriter = &WriteLog;
    std::unique_ptr<AFileManager> files = std::make_unique<AFileManager>();
    if (!CreateRMManager(Gimbrel::GetAllocator(kLayoutMemoryGroup)))
    {
        std::fprintf(stderr, "Cannot create the layout manager\n");
        return 1;
    }
    int result = 0;
    if (dump)
    {
        LoadRMDefinitionFiles(kLevelFolder);
        g_pRMManager->NumberSpaceTypes();
        result = Dump(argv[next]);
    }
    else if (generate)
        result = RunGenerateCommand(command, argc - next, argv + next);
    else
        result = Check(std::vector<const char*>(argv + next, argv + argc));
    DestroyRMManager();
    files.reset();
    return result;
}
