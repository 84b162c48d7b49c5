// terrainshot DEFINITIONS LAYOUT SEED OUT.pgm [WIDTHxHEIGHT] [NAME=VALUE ...]
//
// Reads the definition file, generates a level from the named layout with
// the seed (the NAME=VALUE pairs become parameters of its entry, e.g.
// perlin1height=5 or east=1), and writes the heights of the level's first
// terrain as an 8-bit PGM picture, north at the top (256x256 unless given).
#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMDefinitions.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMTerrain.h"
#include "Layout/RMTerrainImage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

constexpr int kLayoutMemoryGroup = 12;

int Usage()
{
    std::fprintf(stderr, "usage: terrainshot DEFINITIONS LAYOUT SEED OUT.pgm [WIDTHxHEIGHT] [NAME=VALUE ...]\n");
    return 2;
}

// Takes the text only if all of it is a decimal number within min..max; on failure *out keeps its
// old value.
bool ParseInt(const char* text, long min, long max, long* out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // end == text catches text without digits, and *end catches a tail such as the "x" in "12x".
    if (end == text || *end || value < min || value > max)
        return false;
    *out = value;
    return true;
}

bool ReadDefinitionFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        LogError("Cannot open '%s'\n", path);
        return false;
    }
    std::stringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    Gimbrel::TXmlReader reader;
    reader.SetFileName(path);
    // The length passed counts the terminating null that c_str() supplies.
    if (!reader.Parse(text.c_str(), static_cast<std::int32_t>(text.size() + 1)))
    {
        LogError("Failed to open xml file '%s'\n", path);
        return false;
    }
    // A failed definition is reported and the others are kept.
    ReadRMDefinitions(&reader);
    // Runs once the reader has gone through the definitions, and before Run asks for a layout by
    // name.
    g_pRMManager->NumberSpaceTypes();
    return true;
}

// Visitor for VisitRMSpaces: user is the address of the caller's terrain pointer. The downcast
// relies on the class info passed with the visit, which limits it to terrains.
int FindTerrain(RMSpace* space, void* user)
{
    *static_cast<RMTerrain**>(user) = static_cast<RMTerrain*>(space);
    return 1;
}

int Run(int argc, char** argv)
{
    if (argc < 5)
        return Usage();
    const char* definitions = argv[1];
    const char* layoutName = argv[2];
    const char* outPath = argv[4];
    long seed = 0;
    // The limits keep the seed within 32 bits, so the narrowing cast below does not change it.
    if (!ParseInt(argv[3], INT32_MIN, INT32_MAX, &seed))
        return Usage();

    long width = 256, height = 256;
    RMLayoutInfo info(Gimbrel::GetAllocator(kLayoutMemoryGroup));
    info.SetSeed(static_cast<std::int32_t>(seed));
    // The definitions have to be loaded before AddLayout, or there would be no layout to find
    // under the given name.
    if (!ReadDefinitionFile(definitions))
        return 1;
    RMLayoutInfoEntry* entry = info.AddLayout(layoutName, nullptr);
    if (!entry)
    {
        LogError("No layout '%s'\n", layoutName);
        return 1;
    }
    for (int i = 5; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const std::size_t equals = argument.find('=');
        const std::size_t times = argument.find('x');
        // Parameters are tested before sizes, so a name that contains an 'x', such as "max=3", is
        // not mistaken for a size. An '=' in first place leaves no name and is not taken as a
        // parameter.
        if (equals != std::string::npos && equals > 0)
        {
            char* end = nullptr;
            const std::string valueText = argument.substr(equals + 1);
            const float value = std::strtof(valueText.c_str(), &end);
            // strtof reads an empty value as 0 without leaving a tail, so "east=" needs its own
            // test; "5m" fails because of the rest after the number.
            if (valueText.empty() || *end)
                return Usage();
            entry->AddParameter(argument.substr(0, equals).c_str(), value);
        }
        else if (times != std::string::npos &&
                 ParseInt(argument.substr(0, times).c_str(), 1, 8192, &width) &&
                 ParseInt(argument.substr(times + 1).c_str(), 1, 8192, &height))
        {
        }
        else
        {
            // Sizes with a missing or out-of-range side end here too, for instance "256x" or
            // "0x64", as both sides must lie in 1..8192.
            return Usage();
        }
    }

    RMLevel* level = g_pRMManager->GenerateLevel(info, Gimbrel::GetAllocator(kLayoutMemoryGroup));
    if (!level)
    {
        LogError("Layout '%s' failed to generate\n", layoutName);
        return 1;
    }
    // Stays null if the visit meets no terrain, which is how that case is recognised below.
    RMTerrain* terrain = nullptr;
    VisitRMSpaces(level->GetRoot(), &FindTerrain, &terrain, RMTerrain::StaticClassInfo());
    // From here on failures set the result instead of returning, so that the level is destroyed on
    // every path.
    int result = 0;
    if (!terrain)
    {
        LogError("Layout '%s' built no terrain\n", layoutName);
        result = 1;
    }
    else if (!WriteRMTerrainHeightImage(*terrain, outPath, static_cast<int>(width), static_cast<int>(height)))
    {
        result = 1;
    }
    else
    {
        std::printf("%s: %ldx%ld, %d affectors\n", outPath, width, height, terrain->GetAffectorCount());
    }
    g_pRMManager->DestroyLevel(level);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // The manager must exist before Run, which uses it through g_pRMManager. It is destroyed only
    // after Run has returned, when Run's layout info, a local, is already gone.
    if (!CreateRMManager(Gimbrel::GetAllocator(kLayoutMemoryGroup)))
    {
        std::fprintf(stderr, "terrainshot: no memory for the layout manager\n");
        return 1;
    }
    const int result = Run(argc, argv);
    DestroyRMManager();
    return result;
}
