// A generated race of about 100 rooms for the benchmarks of whole worlds:
// a chain of the random race layout over the race pieces (no checkpoints),
// loaded on the server's world map. Needs a HeadlessGame. The chain stops
// where a piece would overlap another, so the seed picks the length.
#pragma once

#include "Gimbrel/Allocator.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Support/LayoutDefinitions.h"
#include "World/WorldMapManager.h"

namespace TestSupport
{

inline const char* const kGeneratedRaceName = "bench_race_chain_100";
inline const char* const kGeneratedRaceDefinitions = R"(<Definitions>
  <Layout Name="bench_race_chain_100" Class="RMRandomRaceLayout" MinRooms="80" MaxRooms="105"
          RoomTypes="race_straight;race_left;race_right;race_ramp*;race_meld"/>
</Definitions>
)";

// Seed 116 grows 89 rooms.
constexpr int kGeneratedRaceSeed = 116;

// The race generated with the seed and loaded; false when it did not
// generate or load.
inline bool LoadGeneratedRace(int seed = kGeneratedRaceSeed)
{
    if (!g_pRMManager->FindLayout(kGeneratedRaceName) && !ReadDefinitionText(kGeneratedRaceDefinitions))
        return false;
    g_pRMManager->NumberSpaceTypes();
    RMLayoutInfo info(Gimbrel::GetAllocator(13));
    info.SetSeed(seed);
    if (!info.AddLayout(kGeneratedRaceName, nullptr))
        return false;
    RMLevel* level = g_pRMManager->GenerateLevel(info, Gimbrel::GetAllocator(13));
    if (!level)
        return false;
    g_pServerWorldMapManager->CreateMapArea();
    const bool loaded = g_pServerWorldMapManager->LoadFromRMLevel(level);
    g_pRMManager->DestroyLevel(level);
    return loaded;
}

} // namespace TestSupport
