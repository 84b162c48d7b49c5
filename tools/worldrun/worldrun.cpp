// worldrun: loads a level headless on a server world and prints what the
// conversion made of it: sections, rooms (checkpoint, links, routes, spawn
// points, AI nodes), units by type and the size of the map stream. With
// --jeeps it then drops that many "porsche"s on the spawn points, drives
// them by a script for the given seconds and prints each jeep's speed,
// ground flags and position once a second. With --rules it runs a game of
// that rules variant (race_lapinf for --ai alone) with --ai computer players
// (of opponent profile P, or spread from easy to hard) and prints its
// phases, each player's checkpoints, laps, results and vehicles, a line per
// driver every 10 s and a summary (RulesRun.cpp); --lose S@T removes player
// S's vehicle at time T as a fall does, --dispose T moves every marked object
// of a puzzle below the area floor at time T; --ai-seed N seeds the
// drivers' random choices. With --loot a crate on the first spawn point
// drops loot of level L N times (LootRun.cpp).
//
//   worldrun [--game DIR] [--seed N] [--jeeps N] [--drive circle|straight]
//            [--ai N [--profile P] [--ai-seed N]] [--rules VARIANT] [--lose S@T]... [--dispose T]
//            [--seconds S] [--loot L [--drops N]] LEVEL
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/BitStream.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Gimbrel/String.h"
#include "Layout/RMManager.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/Packets.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/WinMain.h"
#include "Root/FileManager.h"
#include "Root/GameTime.h"
#include "Root/Manager.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesManager.h"
#include "Unit/UnitAI.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapAreaGenerator.h"
#include "World/WorldMapManager.h"
#include "tests/Support/ScriptedJeeps.h"
#include "tools/worldrun/RulesRun.h"
#include "tools/worldrun/LootRun.h"

namespace
{

constexpr int kLayoutMemoryGroup = 13;
constexpr int kScratchBytes = 1 << 20;
// The managers a server world needs, in creation order (a networked one as
// its server instance).
const char* const kManagers[] = {
    "ASoundManager", "AModelManager", "ACollisionModelManager", "APhysicsManager", "AUnitTypeManager",
    "AUnitManager",  "AUnitNameManager", "AWorldMapManager",
};

std::int32_t g_Seed = 0;
constexpr int kMaxJeeps = 32;
constexpr float kMaxSeconds = 3600.0f;

struct ADriveOptions
{
    int m_Jeeps = 0;
    TestSupport::AJeepScript m_Script = TestSupport::AJeepScript::Circle;
    float m_Seconds = 10.0f;
    int m_Drivers = 0;
    // Null: --ai runs the default driver rules.
    const char* m_pRules = nullptr;
    // -1: profiles spread from easy to hard.
    int m_Profile = -1;
    // The seed of the drivers' random choices, when given.
    bool m_bAISeeded = false;
    std::int32_t m_AISeed = 0;
    // -1: no loot drops.
    int m_LootLevel = -1;
    int m_LootDrops = WorldRun::kDefaultLootDrops;
    std::vector<WorldRun::ARulesRunOptions::ALoss> m_Losses;
    float m_DisposeAt = -1.0f;
};
constexpr int kMaxLootLevel = 1000;
constexpr int kMaxLootDrops = 10000;


void WriteLog(int level, const char* format, va_list args)
{
    if (level >= LOG_LEVEL_INFO)
        WriteLogToStandardError(level, format, args);
}

int Usage()
{
    std::fprintf(stderr, "usage: worldrun [--game DIR] [--seed N] [--jeeps N] [--drive circle|straight] "
                         "[--ai N [--profile P] [--ai-seed N]] [--rules VARIANT] [--lose S@T]... [--dispose T] [--seconds S] "
                         "[--loot L [--drops N]] LEVEL\n");
    return 2;
}

class Managers
{
public:
    Managers()
    {
        for (const char* name : kManagers)
        {
            Gimbrel::TClassInfo* info = ABaseManager::StaticClassInfo()->FindByName(name);
            if (!info || !info->GetFactory())
                continue;
            const bool networked = info->IsKindOf(ANetworkedManager::StaticClassInfo());
            g_NetworkedCreationMode = networked ? kCreatingServerSide : kCreatingNoSide;
            m_Made.push_back(static_cast<ABaseManager*>(info->GetFactory()(Gimbrel::GetAllocator(5))));
            g_NetworkedCreationMode = kCreatingNoSide;
        }
    }
    ~Managers()
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            delete *it;
    }
    Managers(const Managers&) = delete;
    Managers& operator=(const Managers&) = delete;

private:
    std::vector<ABaseManager*> m_Made;
};

int StreamBytes(AMapArea& area, Gimbrel::TVectorEncoding encoding)
{
    std::vector<std::uint8_t> scratch(kScratchBytes);
    Gimbrel::TBitStream stream;
    stream.SetVectorEncoding(encoding);
    stream.SetBuffer(scratch.data(), std::int32_t(scratch.size()), 1);
    return area.Serialise(stream) ? stream.GetWriteBytePosition() : -1;
}

// Rooms in sections of their own: one section per room, none shared.
bool OneSectionPerRoom(AMapArea& area)
{
    const AMapRoomGraph& graph = *area.GetRoomGraph();
    std::map<int, int> uses;
    for (int i = 0; i < graph.GetRoomCount(); ++i)
    {
        const int index = graph.GetRoom(i)->GetSectionIndex();
        if (!area.GetRootSection()->FindByIndex(index, true) || ++uses[index] > 1)
            return false;
    }
    return true;
}

void PrintSections(AMapArea& area)
{
    AMapAreaSection* root = area.GetRootSection();
    const ABoundingBox& b = root->GetBounds();
    int cells = 0, rooms = 0, others = 0;
    for (AMapAreaSection* child : root->GetChildren())
    {
        if (child->GetChildren().GetFirst() || child->GetBounds().Max.x - child->GetBounds().Min.x > 1000.0f)
        {
            ++cells;
            for (AMapAreaSection* inner : child->GetChildren())
                rooms += inner ? 1 : 0;
        }
        else
            ++others;
    }
    std::printf("root section: %.1f %.1f %.1f .. %.1f %.1f %.1f\n", b.Min.x, b.Min.y, b.Min.z, b.Max.x, b.Max.y,
                b.Max.z);
    std::printf("cells: %d\nroom sections in cells: %d\nsections under the root: %d\n", cells, rooms, others);
}

void PrintRooms(const AMapRoomGraph& graph)
{
    std::printf("rooms: %d\ncheckpoints: %d\n", graph.GetRoomCount(), graph.GetCheckpointCount());
    for (int c = 0; c < graph.GetCheckpointCount(); ++c)
        std::printf("checkpoint %d: room %d order %d\n", c, graph.GetCheckpointRoomIndex(c),
                    graph.GetCheckpointOrder(c));
    for (int i = 0; i < graph.GetRoomCount(); ++i)
    {
        const AMapRoomNode* room = graph.GetRoom(i);
        std::printf("room %d: section %d checkpoint %d\n", i, room->GetSectionIndex(), room->GetCheckpointIndex());
        std::string links;
        for (const AMapRoomLink& link : room->GetLinks())
            links += " " + std::to_string(link.m_pTarget->GetRoomIndex()) + ((link.m_Flags & 1) ? "j" : "");
        std::printf("  links:%s\n", links.c_str());
        std::string routes;
        for (const AMapRoomRoute& route : room->GetRoutes())
            routes += " " + (route.m_pNext ? std::to_string(route.m_pNext->GetRoomIndex()) : std::string("-"));
        std::printf("  routes:%s\n", routes.c_str());
        std::printf("  spawn points: %d\n", room->GetSpawnPointCount());
        for (int s = 0; s < room->GetSpawnPointCount(); ++s)
        {
            const D3DXVECTOR3& p = room->GetSpawnPoint(s).m_Position;
            std::printf("    %.2f %.2f %.2f\n", p.x, p.y, p.z);
        }
        std::printf("  ai nodes: %d\n", room->GetAINodeCount());
    }
}

void PrintUnits()
{
    std::map<std::string, int> counts;
    if (g_pServerUnitManager)
        for (AUnit* unit : g_pServerUnitManager->GetUnits())
            ++counts[unit->GetType() ? unit->GetType()->GetName() : "(no type)"];
    int total = 0;
    for (const auto& [name, count] : counts)
        total += count;
    std::printf("units: %d\n", total);
    for (const auto& [name, count] : counts)
        std::printf("  %s %d\n", name.c_str(), count);
}

// One line of what every level must have.
void PrintSummary(AMapArea& area)
{
    const AMapRoomGraph& graph = *area.GetRoomGraph();
    int cells = 0, bare = 0;
    for (AMapAreaSection* child : area.GetRootSection()->GetChildren())
        cells += child->GetBounds().Max.x - child->GetBounds().Min.x > 1000.0f ? 1 : 0;
    for (int i = 0; i < graph.GetRoomCount(); ++i)
        bare += graph.GetRoom(i)->GetSpawnPointCount() == 0 ? 1 : 0;
    const AMapRoomNode* start = graph.GetCheckpointCount() > 0 ? graph.GetCheckpointRoom(0) : nullptr;
    std::printf("summary: cells %d, one section per room %s, rooms without spawn points %d, "
                "start room spawn points %d\n",
                cells, OneSectionPerRoom(area) ? "yes" : "no", bare, start ? start->GetSpawnPointCount() : 0);
}

// One line per jeep: time, forward speed, the jeep's ground and jump flags
// (0x1 on its wheels, 0x2 touching, 0x4 jumped, ...) and where it is.
// A jeep that is gone is reported once, at the first line after its removal.
void PrintJeeps(float time, const std::vector<AUnitId>& jeeps, std::vector<bool>& gone)
{
    for (std::size_t i = 0; i < jeeps.size(); ++i)
    {
        ASVUnitControllable* live = TestSupport::LiveJeep(jeeps[i]);
        if (!live)
        {
            if (!gone[i])
                std::printf("t %.0f jeep %zu: removed\n", time, i);
            gone[i] = true;
            continue;
        }
        ASVUnitControllable& jeep = *live;
        const ASVUnitJeepController* controller = TestSupport::JeepControllerOf(jeep);
        const D3DXVECTOR3 p = jeep.GetPosition()->Centre;
        std::printf("t %.0f jeep %zu: speed %.2f flags 0x%02x position %.2f %.2f %.2f\n", time, i,
                    TestSupport::ForwardSpeed(jeep), controller ? unsigned(controller->GetDrive().m_Flags) : 0u,
                    p.x, p.y, p.z);
    }
}

// Jeeps on the loaded level, driven by the script in fixed steps; a player
// slot for each, so that their ghosts are written (and dropped: no
// transport carries them).
int DriveJeeps(const ADriveOptions& options)
{
    AGameTime time;
    AServerPlayerManager players;
    ANetworkManager network;
    network.StartServerSide();
    TestSupport::JoinPlayerSlots(network, options.m_Jeeps);
    const std::vector<ASVUnitControllable*> jeeps = TestSupport::SpawnJeeps(options.m_Jeeps);
    int result = 0;
    if (int(jeeps.size()) != options.m_Jeeps)
    {
        std::fprintf(stderr, "Made %zu of %d jeeps (no spawn points or no \"porsche\")\n", jeeps.size(),
                     options.m_Jeeps);
        result = 1;
    }
    else
    {
        for (std::size_t i = 0; i < jeeps.size(); ++i)
            if (APlayerInfo* player = players.GetPlayer(int(i), 0))
                player->SetUnit(jeeps[i]);
        const std::vector<AUnitId> ids = TestSupport::JeepIds(jeeps);
        std::vector<bool> gone(ids.size(), false);
        const int stepsPerSecond = int(1.0f / kFixedStep + 0.5f);
        const int steps = int(options.m_Seconds * float(stepsPerSecond) + 0.5f);
        PrintJeeps(0.0f, ids, gone);
        for (int step = 1; step <= steps; ++step)
        {
            TestSupport::DriveJeeps(options.m_Script, ids);
            TestSupport::StepServer(time, network);
            if (step % stepsPerSecond == 0)
                PrintJeeps(float(step / stepsPerSecond), ids, gone);
        }
    }
    g_pServerUnitManager->DestroyAllUnits();
    g_pServerUnitManager->RemoveMarkedUnits();
    network.StopServer();
    return result;
}

// The rules variant's game with the computer players; --ai alone runs the
// default driver rules with the drivers' summary.
int RunRules(const ADriveOptions& drive)
{
    WorldRun::ARulesRunOptions options;
    options.m_pVariant = drive.m_pRules ? drive.m_pRules : WorldRun::kDefaultDriverRules;
    options.m_bDriverSummary = !drive.m_pRules;
    options.m_Drivers = drive.m_Drivers;
    options.m_Profile = drive.m_Profile;
    options.m_Seconds = drive.m_Seconds;
    options.m_Losses = drive.m_Losses;
    options.m_DisposeAt = drive.m_DisposeAt;
    if (drive.m_bAISeeded)
        g_Random.Seed(std::uint32_t(drive.m_AISeed));
    return WorldRun::RunRules(options);
}

} // namespace

int main(int argc, char** argv)
{
    int next = 1;
    bool seeded = false;
    ADriveOptions drive;
    while (next + 1 < argc && argv[next][0] == '-')
    {
        if (std::strcmp(argv[next], "--game") == 0)
        {
            if (chdir(argv[next + 1]) != 0)
            {
                std::fprintf(stderr, "Cannot enter '%s'\n", argv[next + 1]);
                return 2;
            }
        }
        else if (std::strcmp(argv[next], "--seed") == 0)
        {
            if (!Gimbrel::ParseInt(argv[next + 1], g_Seed))
                return Usage();
            seeded = true;
        }
        else if (std::strcmp(argv[next], "--jeeps") == 0)
        {
            if (!Gimbrel::ParseInt(argv[next + 1], drive.m_Jeeps) || drive.m_Jeeps < 1 || drive.m_Jeeps > kMaxJeeps)
                return Usage();
        }
        else if (std::strcmp(argv[next], "--ai") == 0)
        {
            if (!Gimbrel::ParseInt(argv[next + 1], drive.m_Drivers) || drive.m_Drivers < 1 ||
                drive.m_Drivers > ABasePlayerManager::kMaxPlayers)
                return Usage();
        }
        else if (std::strcmp(argv[next], "--rules") == 0)
            drive.m_pRules = argv[next + 1];
        else if (std::strcmp(argv[next], "--profile") == 0)
        {
            if (!Gimbrel::ParseInt(argv[next + 1], drive.m_Profile) || drive.m_Profile < 0 ||
                drive.m_Profile >= kAIOpponentProfileCount)
                return Usage();
        }
        else if (std::strcmp(argv[next], "--ai-seed") == 0)
        {
            if (!Gimbrel::ParseInt(argv[next + 1], drive.m_AISeed))
                return Usage();
            drive.m_bAISeeded = true;
        }
        else if (std::strcmp(argv[next], "--loot") == 0)
        {
            if (!Gimbrel::ParseInt(argv[next + 1], drive.m_LootLevel) || drive.m_LootLevel < 0 ||
                drive.m_LootLevel > kMaxLootLevel)
                return Usage();
        }
        else if (std::strcmp(argv[next], "--drops") == 0)
        {
            if (!Gimbrel::ParseInt(argv[next + 1], drive.m_LootDrops) || drive.m_LootDrops < 1 ||
                drive.m_LootDrops > kMaxLootDrops)
                return Usage();
        }
        else if (std::strcmp(argv[next], "--drive") == 0)
        {
            if (!TestSupport::ParseJeepScript(argv[next + 1], drive.m_Script))
                return Usage();
        }
        else if (std::strcmp(argv[next], "--lose") == 0)
        {
            const char* at = std::strchr(argv[next + 1], '@');
            WorldRun::ARulesRunOptions::ALoss loss{};
            if (!at || !Gimbrel::ParseInt(std::string(argv[next + 1], std::size_t(at - argv[next + 1])).c_str(), loss.m_Slot) ||
                !Gimbrel::ParseFloat(at + 1, loss.m_Time) || loss.m_Slot < 0 ||
                loss.m_Slot >= ABasePlayerManager::kMaxPlayers || !(loss.m_Time >= 0.0f) || loss.m_Time > kMaxSeconds)
                return Usage();
            drive.m_Losses.push_back(loss);
        }
        else if (std::strcmp(argv[next], "--dispose") == 0)
        {
            if (!Gimbrel::ParseFloat(argv[next + 1], drive.m_DisposeAt) || !(drive.m_DisposeAt >= 0.0f) ||
                drive.m_DisposeAt > kMaxSeconds)
                return Usage();
        }
        else if (std::strcmp(argv[next], "--seconds") == 0)
        {
            if (!Gimbrel::ParseFloat(argv[next + 1], drive.m_Seconds) || !(drive.m_Seconds > 0.0f) ||
                drive.m_Seconds > kMaxSeconds)
                return Usage();
        }
        else
            return Usage();
        next += 2;
    }
    if (argc - next != 1)
        return Usage();
    const char* levelName = argv[next];

    g_pLogWriter = &WriteLog;
    if (seeded)
        AWorldMapAreaGenerator::SetSeedSource([] { return g_Seed; });
    std::unique_ptr<AFileManager> files = std::make_unique<AFileManager>();
    if (!CreateRMManager(Gimbrel::GetAllocator(kLayoutMemoryGroup)))
    {
        std::fprintf(stderr, "Cannot create the layout manager\n");
        return 1;
    }
    InstallRMRoadCurveInterpolation();
    LoadRMDefinitionFiles("levels");
    g_pRMManager->NumberSpaceTypes();
    int result = 0;
    {
        Managers managers;
        AWorldMapManager* world = g_pServerWorldMapManager;
        if (!world)
        {
            std::fprintf(stderr, "No world-map manager\n");
            result = 1;
        }
        else
        {
            world->CreateMapArea();
            if (!world->LoadLevel(levelName))
            {
                std::fprintf(stderr, "Level '%s' did not load\n", levelName);
                result = 1;
            }
            else
            {
                AMapArea& area = *world->GetMapArea();
                std::printf("level: %s\n", levelName);
                PrintSections(area);
                PrintRooms(*area.GetRoomGraph());
                PrintUnits();
                const int compact = StreamBytes(area, Gimbrel::TVectorEncoding::Compact);
                const int raw = StreamBytes(area, Gimbrel::TVectorEncoding::Raw);
                std::printf("map stream: compact %d bytes, raw %d bytes (packet holds %d)\n", compact, raw,
                            int(APacketLoadMap::kMaxMapBytes));
                PrintSummary(area);
                if (drive.m_Jeeps > 0 && drive.m_Drivers > 0)
                {
                    std::fprintf(stderr, "--jeeps and --ai do not go together\n");
                    result = 2;
                }
                else if (drive.m_Jeeps > 0)
                    result = DriveJeeps(drive);
                else if (drive.m_Drivers > 0 || drive.m_pRules)
                    result = RunRules(drive);
                else if (drive.m_LootLevel >= 0)
                    result = WorldRun::RunLootDrops(drive.m_LootLevel, drive.m_LootDrops);
            }
            world->Unload();
        }
    }
    DestroyRMManager();
    files.reset();
    return result;
}
