/*
 * Carries out the commands that make levels from layouts, and the data check. RunGenerateCommand
 * picks a handler by name; each handler checks its arguments first, then loads the definitions,
 * then works on levels. Levels made or loaded here are handled one at a time and destroyed before
 * the next. The results are 0 for success, 1 for failure and 2 for bad usage. LoadDefinitions
 * borrows the global log writer, so only messages logged while loading reach g_Warnings.
 */
#include "Generate.h"

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Layout/RMDataCheck.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Root/FileManager.h"
#include "Root/LevelName.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int kLayoutMemoryGroup = 12;
const char kLevelFolder[] = "levels";

int g_Warnings = 0;

// Standard error; warnings and errors are counted while definitions load.
void CountingLog(int level, const char* format, va_list args)
{
    if (level >= LOG_LEVEL_WARNING)
        ++g_Warnings;
    WriteLogToStandardError(level, format, args);
}

// The definitions of "levels"; the number of warnings and errors they gave.
int LoadDefinitions()
{
    // The caller's writer is put back before returning, so what generation and the checks log
    // later is not counted.
    const TLogWriter previous = g_pLogWriter;
    g_pLogWriter = &CountingLog;
    g_Warnings = 0;
    LoadRMDefinitionFiles(kLevelFolder);
    g_pRMManager->NumberSpaceTypes();
    g_pLogWriter = previous;
    return g_Warnings;
}

// One decimal number must use up the whole text: "12x" stops at the x and "" has no digits, so
// both are reported. The target keeps its old value on failure.
bool ParseSeed(const char* text, std::int32_t* seed)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would reject
    // a good seed.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // With a 64-bit long, 3000000000 converts without error and only the range test turns it down;
    // with a 32-bit long errno does.
    if (errno != 0 || end == text || *end != 0 || value < INT32_MIN || value > INT32_MAX)
    {
        std::fprintf(stderr, "Bad seed '%s'\n", text);
        return false;
    }
    *seed = static_cast<std::int32_t>(value);
    return true;
}

// Returns null after reporting the reason; otherwise the caller owns the level and must pass it to
// DestroyRMLevel.
RMLevel* GenerateFromLayout(const char* layout, std::int32_t seed)
{
    Gimbrel::TAllocator* allocator = Gimbrel::GetAllocator(kLayoutMemoryGroup);
    RMLayoutInfo info(allocator);
    info.SetSeed(seed);
    if (!info.AddLayout(layout, nullptr))
    {
        std::fprintf(stderr, "No layout '%s'\n", layout);
        return nullptr;
    }
    RMLevel* level = g_pRMManager->GenerateLevel(info, allocator);
    if (!level)
        std::fprintf(stderr, "Layout '%s' failed to generate with seed %d\n", layout, seed);
    return level;
}

int Generate(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::int32_t seed = 0;
    if (!ParseSeed(argv[1], &seed))
        return 2;
    if (LoadDefinitions() != 0)
        std::fprintf(stderr, "The definitions gave warnings\n");
    RMLevel* level = GenerateFromLayout(argv[0], seed);
    if (!level)
        return 1;
    const bool saved = SaveRMLevel(level, argv[2]);
    if (!saved)
        std::fprintf(stderr, "Cannot write '%s'\n", argv[2]);
    DestroyRMLevel(level);
    return saved ? 0 : 1;
}

// Keeps empty fields, since BakeLevel goes by their position and count: a line with six tabs gives
// seven fields, even when nothing follows the last tab.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// True for exactly three numbers. The %c catches leftovers: "1 2 3 x" converts four items and "1
// 2" two, while trailing spaces still pass.
bool IsVector(const std::string& text)
{
    float x, y, z;
    char rest;
    return std::sscanf(text.c_str(), "%f %f %f %c", &x, &y, &z, &rest) == 3;
}

// The rotation that turns the local z axis into minus the direction: a
// camera node looks along minus its third row.
D3DXQUATERNION LookRotation(const D3DXVECTOR3& direction)
{
    const D3DXVECTOR3 from(0.0f, 0.0f, 1.0f);
    D3DXVECTOR3 to = -direction;
    // The products below give the sine and cosine of the angle only for unit vectors.
    D3DXVec3Normalize(&to, &to);
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &from, &to);
    // The axis has the sine of the angle as its length and w is 1 plus the cosine, so normalising
    // gives the half-angle quaternion. Direction (0, -1, 0) makes to (0, 1, 0), axis (-1, 0, 0)
    // and w 1, which becomes about (-0.707, 0, 0, 0.707), a quarter turn.
    const float w = 1.0f + D3DXVec3Dot(&from, &to);
    // A direction along plus z puts to opposite from: the cross product vanishes and leaves no
    // axis, so a half turn about x is used.
    if (w < 1e-6f)
        return D3DXQUATERNION(1.0f, 0.0f, 0.0f, 0.0f);
    D3DXQUATERNION q(axis.x, axis.y, axis.z, w);
    D3DXQuaternionNormalize(&q, &q);
    return q;
}

// "x y z dx dy dz" nodes joined by ";" (or "-") as "cameranode" entities
// under the level's root, in order; false on a bad list.
bool AddCameraNodes(RMLevel* level, const std::string& text)
{
    if (text == "-" || text.empty())
        return true;
    RMSpaceType* type = g_pRMManager->FindSpaceType("cameranode", RMEntityType::StaticClassInfo(), true);
    if (!type)
        return false;
    std::stringstream nodes(text);
    std::string node;
    int order = 0;
    // A ";" at the very end adds no node, but an empty piece between two fails the list. Nodes
    // made before a bad one stay in the level, which BakeLevel then does not save.
    while (std::getline(nodes, node, ';'))
    {
        D3DXVECTOR3 p, d;
        char rest;
        // A direction shorter than 0.001 is refused because LookRotation has to normalise it.
        if (std::sscanf(node.c_str(), "%f %f %f %f %f %f %c", &p.x, &p.y, &p.z, &d.x, &d.y, &d.z, &rest) != 6 ||
            D3DXVec3LengthSq(&d) < 1e-6f)
            return false;
        RMSpace* entity = level->CreateSpace(RMEntity::StaticClassInfo(), type, nullptr);
        if (!entity || !level->InitialiseSpace(entity))
            return false;
        entity->SetWorldPlacement(p, LookRotation(d), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        entity->GetUserData().SetInt("Order", order++);
        entity->UpdateIfStale();
    }
    return true;
}

// One line of the bake list; false (reported) when it is bad or the level
// does not come out right.
bool BakeLevel(const std::vector<std::string>& fields, const char* folder, int lineNumber)
{
    std::int32_t seed = 0;
    // The size test comes first because the later ones index up to field 6. The stem must be
    // "map_" followed by a valid level name.
    if ((fields.size() != 7 && fields.size() != 8) || fields[0].compare(0, 4, "map_") != 0 || !IsValidLevelName(fields[0].c_str() + 4) ||
        !ParseSeed(fields[2].c_str(), &seed) || !IsVector(fields[5]) || !IsVector(fields[6]))
    {
        std::fprintf(stderr, "Bake list line %d is not stem, layout, seed, game types, default game type, "
                             "level-shot position and direction[, camera nodes]\n",
                     lineNumber);
        return false;
    }
    RMLevel* level = GenerateFromLayout(fields[1].c_str(), seed);
    if (!level)
        return false;
    level->SetGameTypes(fields[3].c_str());
    level->SetDefaultGameType(fields[4].c_str());
    level->GetUserData().SetString("LevelShotPos", fields[5].c_str());
    level->GetUserData().SetString("LevelShotDir", fields[6].c_str());
    // From here on failures are gathered instead of returned, so one run reports all it finds and
    // the level is still destroyed at the end.
    bool ok = true;
    if (fields.size() == 8 && !AddCameraNodes(level, fields[7]))
    {
        std::fprintf(stderr, "Bake list line %d: bad camera nodes '%s'\n", lineNumber, fields[7].c_str());
        ok = false;
    }
    if (!level->SupportsGameType(fields[4].c_str()))
    {
        std::fprintf(stderr, "%s: the default game type '%s' is not among its game types\n", fields[0].c_str(),
                     fields[4].c_str());
        ok = false;
    }
    if (RMCheckLevel(level, fields[0].c_str(), level->SupportsGameType("race")) != 0)
        ok = false;
    const std::string path = std::string(folder) + "/" + fields[0] + ".rlvl";
    // Written only after all the checks passed, so a bad line leaves a file already at this path
    // as it was.
    if (ok && !SaveRMLevel(level, path.c_str()))
    {
        std::fprintf(stderr, "Cannot write '%s'\n", path.c_str());
        ok = false;
    }
    DestroyRMLevel(level);
    return ok;
}

// A bad line is counted and the rest are still baked; one failure is enough for result 1. Unlike
// Generate, this stops on definition warnings.
int Bake(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::ifstream list(argv[0]);
    if (!list)
    {
        std::fprintf(stderr, "Cannot open the bake list '%s'\n", argv[0]);
        return 1;
    }
    if (LoadDefinitions() != 0)
    {
        std::fprintf(stderr, "The definitions gave warnings, nothing baked\n");
        return 1;
    }
    int failures = 0;
    int lineNumber = 0;
    std::string line;
    while (std::getline(list, line))
    {
        // Counted before comments and blank lines are skipped, so reported numbers match the list
        // file.
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        if (!BakeLevel(SplitTabs(line), argv[1], lineNumber))
            ++failures;
    }
    return failures ? 1 : 0;
}

// Returns one problem for each file that does not load, plus what RMCheckLevel returns for the
// others.
int CheckLevelFiles()
{
    int problems = 0;
    const std::vector<AFileListEntry> files = g_pFileManager->ListFiles(kLevelFolder, "*.rlvl", true);
    for (const AFileListEntry& file : files)
    {
        RMLevel* level = LoadRMLevel(kLevelFolder, file.m_Name, Gimbrel::GetAllocator(kLayoutMemoryGroup));
        if (!level)
        {
            LogError("Level file '%s' does not load\n", file.m_Name);
            ++problems;
            continue;
        }
        problems += RMCheckLevel(level, file.m_Name, level->SupportsGameType("race"));
        DestroyRMLevel(level);
    }
    std::printf("%zu level files checked\n", files.size());
    return problems;
}

int DataCheck(int argc, char** argv)
{
    std::int32_t seeds = 20;
    if (argc > 1 || (argc == 1 && (!ParseSeed(argv[0], &seeds) || seeds < 1)))
        return 2;
    const int definitionWarnings = LoadDefinitions();
    if (definitionWarnings)
        std::fprintf(stderr, "The definitions gave %d warnings or errors\n", definitionWarnings);
    // Generation logs warnings of its own (portals that meet twice); only
    // the checks' own findings count from here on.
    int problems = definitionWarnings;
    problems += RMCheckDefinitions();
    problems += RMCheckLayouts(seeds);
    problems += CheckLevelFiles();
    std::printf("%d problems\n", problems);
    // The count itself is not returned: 2 problems would read as bad usage in RunGenerateCommand.
    return problems ? 1 : 0;
}

} // namespace

bool IsGenerateCommand(const char* command)
{
    return std::strcmp(command, "generate") == 0 || std::strcmp(command, "bake") == 0 ||
           std::strcmp(command, "datacheck") == 0;
}

int RunGenerateCommand(const char* command, int argc, char** argv)
{
    int result = 2;
    if (std::strcmp(command, "generate") == 0)
        result = Generate(argc, argv);
    else if (std::strcmp(command, "bake") == 0)
        result = Bake(argc, argv);
    else if (std::strcmp(command, "datacheck") == 0)
        result = DataCheck(argc, argv);
    if (result == 2)
        std::fprintf(stderr, "usage: rmtool [--game FOLDER] generate LAYOUT SEED OUT\n"
                             "       rmtool [--game FOLDER] bake LIST FOLDER\n"
                             "       rmtool [--game FOLDER] datacheck [SEEDS]\n");
    return result;
}
