// The server world step with driven jeeps: "porsche"s under their
// controllers on a shipped level, crates, and 32 player slots whose flushed
// packets no transport takes (the server interface drops them). One step is
// the network's early run, the world map (unit updates with controllers,
// ghost writes), physics, the unit sweep and the network's flush.
//
// BM_WorldStep reports ms per step, its share of the fixed step and the
// jeep controllers' own microseconds per jeep per step. BM_BareOdeStep
// steps bare ODE with copies of the same bodies, geoms and joints taken
// after the settling (hash space, dSpaceCollide, the baseline's surface
// parameters, the manager's sleeping thresholds, the bodies asleep as they
// are), in blocks taking turns with blocks of world steps, and reports
// world_over_bare from the two in the same run. Both report the bodies
// awake at the end.
//
// A case is one pair of registrations at the end: add more there.
//
// BM_ComputerWorldStep: 8, 16 and 32 computer drivers in "porsche"s under
// the endless lap race on a generated race of 89 rooms, the same world step with
// their drivers, in ms per step and as a share of the fixed step; at 32 also
// per_jeep_32_over_8, the cost per driver against that at 8. Each field
// drives the same stretch of race (kRaceSteps from the start): a field
// bunched behind the start line costs more than one spread over the lap, so
// a run timed for a fixed while would compare a small field's long race with
// a large field's start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <ode/ode.h>

#include "Gimbrel/Log.h"
#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsObject.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/GameTime.h"
#include "Root/WinMain.h"
#include "Player/OpponentProfiles.h"
#include "Rules/GameRulesManager.h"
#include "Support/GeneratedRace.h"
#include "Support/HeadlessGame.h"
#include "Support/ScriptedJeeps.h"
#include "bench/Physics/BareOdeCopy.h"
#include "Support/RulesFrame.h"

namespace
{

constexpr int kPlayerSlots = 32;
constexpr int kSettleSteps = 90;
constexpr int kRaceSteps = 3000; // 100 s of race at the fixed step
constexpr int kCrateRow = 20;
constexpr float kCrateSpacing = 3.0f;

struct AWorldCase
{
    // Names the case's pair of registrations.
    const char* m_Name;
    const char* m_Level;
    int m_Jeeps;
    int m_Crates;
    // The first crate's place; the others stand in rows along +x, +y.
    D3DXVECTOR3 m_CrateCorner;
    TestSupport::AJeepScript m_Script;
};

// Seconds per step of the computer drivers' world, by their number.
std::map<int, double> g_ComputerSecondsPerStep;

void Quiet(int, const char*, va_list) {}

using Clock = std::chrono::steady_clock;

// The shipped jeep controller, timing its own updates.
class ATimedJeepController : public ASVUnitJeepController
{
public:
    void Update(float dt) override
    {
        const Clock::time_point start = Clock::now();
        ASVUnitJeepController::Update(dt);
        s_Seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    static inline double s_Seconds = 0.0;
};

// Reaches a unit's controller slots to put the timed controller in place of
// the one its type made.
struct AControllerSlots : ASVUnitControllable
{
    static ABaseUnitController*& At(ABaseUnitControllable& unit, int i)
    {
        return (unit.*(&AControllerSlots::m_pControllers))[i];
    }
};

void TimeController(ASVUnitControllable& jeep)
{
    for (int i = 0; i < jeep.GetControllerCount(); ++i)
    {
        ABaseUnitController*& slot = AControllerSlots::At(jeep, i);
        if (!slot->IsKindOf(ASVUnitJeepController::StaticClassInfo()))
            continue;
        auto* old = static_cast<ASVUnitJeepController*>(slot);
        if (old->GetDrive().m_SteeringMotor)
            dJointDestroy(old->GetDrive().m_SteeringMotor);
        auto* timed = new ATimedJeepController;
        timed->SetOwnerUnit(&jeep);
        timed->Init();
        slot = timed;
        delete old;
    }
}

// Rows of kCrateRow along +x, kCrateRow rows along +y, then the next layer
// above.
D3DXVECTOR3 CratePosition(const AWorldCase& c, int i)
{
    const int layer = kCrateRow * kCrateRow;
    return c.m_CrateCorner + D3DXVECTOR3(float(i % kCrateRow) * kCrateSpacing,
                                         float(i % layer / kCrateRow) * kCrateSpacing,
                                         float(i / layer) * kCrateSpacing);
}

// A level loaded on the server with the case's jeeps, crates and players.
class AJeepWorld
{
public:
    explicit AJeepWorld(const AWorldCase& c) : m_Case(c)
    {
        m_Network.StartServerSide();
        TestSupport::JoinPlayerSlots(m_Network, kPlayerSlots);
        g_pServerWorldMapManager->CreateMapArea();
        m_bLoaded = g_pServerWorldMapManager->LoadLevel(c.m_Level);
        if (!m_bLoaded)
            return;
        const std::vector<ASVUnitControllable*> jeeps = TestSupport::SpawnJeeps(c.m_Jeeps);
        for (std::size_t i = 0; i < jeeps.size(); ++i)
        {
            TimeController(*jeeps[i]);
            if (APlayerInfo* player = m_Players.GetPlayer(int(i), 0))
                player->SetUnit(jeeps[i]);
        }
        m_Jeeps = TestSupport::JeepIds(jeeps);
        for (int i = 0; i < c.m_Crates; ++i)
        {
            AUnitCreateData data;
            data.m_Position = CratePosition(c, i);
            data.m_pStartSection = g_pServerWorldMapManager->GetMapArea()->GetRootSection();
            m_Crates += g_pServerUnitManager->CreateUnitByName("crate", &data) ? 1 : 0;
        }
        for (int i = 0; i < kSettleSteps; ++i)
            Step();
    }
    ~AJeepWorld()
    {
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        m_Network.StopServer();
        g_pServerWorldMapManager->Unload();
    }
    AJeepWorld(const AJeepWorld&) = delete;
    AJeepWorld& operator=(const AJeepWorld&) = delete;

    // Every jeep made, and every crate or as many as the unit map holds.
    bool IsComplete() const
    {
        const AUnitMap& map = g_pServerUnitManager->GetMainMap();
        return m_bLoaded && int(m_Jeeps.size()) == m_Case.m_Jeeps &&
               (m_Crates == m_Case.m_Crates || map.GetCount() == map.GetCapacity());
    }
    void Step()
    {
        TestSupport::DriveJeeps(m_Case.m_Script, m_Jeeps);
        TestSupport::StepServer(m_Time, m_Network);
    }

private:
    AWorldCase m_Case;
    AGameTime m_Time;
    AServerPlayerManager m_Players;
    ANetworkManager m_Network;
    bool m_bLoaded = false;
    std::vector<AUnitId> m_Jeeps;
    int m_Crates = 0;
};

struct AQuietLog
{
    AQuietLog() { g_pLogWriter = Quiet; }
};

// A case's world, loaded and settled, in a game of its own.
struct ASettledCase : AQuietLog
{
    explicit ASettledCase(const AWorldCase& c) : m_World(c) {}
    // False, with the benchmark skipped, when something was not made.
    bool Ready(benchmark::State& state) const
    {
        if (!m_World.IsComplete())
            state.SkipWithError("the level, a jeep or a crate was not made");
        return m_World.IsComplete();
    }

    TestSupport::HeadlessGame m_Game;
    AJeepWorld m_World;
};

// Seconds per call of step over the benchmark's iterations; 0 without any.
template <class Step>
double SecondsPerStep(benchmark::State& state, Step step)
{
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
        step();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}

void BM_WorldStep(benchmark::State& state, AWorldCase c)
{
    ASettledCase scene(c);
    if (!scene.Ready(state))
        return;
    ATimedJeepController::s_Seconds = 0.0;
    const double perStep = SecondsPerStep(state, [&scene] { scene.m_World.Step(); });
    if (perStep <= 0.0)
        return;
    int awake = 0;
    for (APhysicsObject* object : g_pPhysicsManager->GetBodyObjects())
        awake += g_pPhysicsManager->IsBodyEnabled(object) ? 1 : 0;
    state.counters["awake_bodies"] = awake;
    state.counters["share_of_step"] = perStep / double(kFixedStep);
    state.counters["controller_us_per_jeep"] =
        ATimedJeepController::s_Seconds * 1e6 / double(state.iterations()) / double(c.m_Jeeps);
}

// Blocks of world steps and of bare steps in turn, so that both meet the
// same load: the benchmark's time is the bare step's, and world_over_bare
// the world's time over the bare time of the same run.
constexpr int kBlockSteps = 8;

void BM_BareOdeStep(benchmark::State& state, AWorldCase c)
{
    ASettledCase scene(c);
    if (!scene.Ready(state))
        return;
    BareOde::ABareCopy bare(*g_pPhysicsManager);
    double worldSeconds = 0.0;
    double bareSeconds = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kBlockSteps; ++i)
            scene.m_World.Step();
        const Clock::time_point middle = Clock::now();
        for (int i = 0; i < kBlockSteps; ++i)
            bare.Step();
        const double seconds = std::chrono::duration<double>(Clock::now() - middle).count();
        worldSeconds += std::chrono::duration<double>(middle - start).count();
        bareSeconds += seconds;
        state.SetIterationTime(seconds / kBlockSteps);
    }
    state.counters["awake_bodies"] = bare.AwakeBodies();
    if (bareSeconds > 0.0)
        state.counters["world_over_bare"] = worldSeconds / bareSeconds;
}

// The arena's floor spans -60..60 at height 0; the jeeps circle about its
// spawn points south of the crates.
const AWorldCase kArenaCircles{"arena_8_circles", "map_arena01", 8, 200, D3DXVECTOR3(-28.5f, 24.0f, 1.0f),
                               TestSupport::AJeepScript::Circle};

// The crowded arena: crates up to the unit map's limit (the level's own
// units count too), in layers over the floor's middle.
const AWorldCase kArenaCrowded{"arena_8_crowded", "map_arena01", 8, 1000, D3DXVECTOR3(-28.5f, -28.5f, 1.0f),
                               TestSupport::AJeepScript::Circle};

// Computer drivers of profiles easy to hard racing on the generated race.
void BM_ComputerWorldStep(benchmark::State& state)
{
    AQuietLog quiet;
    TestSupport::HeadlessGame game;
    AServerPlayerManager players;
    AServerGameRulesManager rules;
    ANetworkManager network;
    network.StartServerSide();
    const int drivers = int(state.range(0));
    bool ready = TestSupport::LoadGeneratedRace();
    for (int i = 0; ready && i < drivers; ++i)
        ready = players.AddAIPlayer(FindProfileOfDifficulty(i % 4, i / 4));
    ready = ready && TestSupport::StartRules(rules, "race_lapinf");
    const auto step = [&network, &players, &rules] {
        TestSupport::StepServerRules(network, players, rules, kFixedStep);
    };
    for (int i = 0; ready && i < kSettleSteps; ++i)
        step();
    if (!ready)
        state.SkipWithError("the race or a driver was not made");
    else
    {
        const double perStep = SecondsPerStep(state, step);
        state.counters["share_of_step"] = perStep / double(kFixedStep);
        state.counters["ms_per_step"] = perStep * 1e3;
        g_ComputerSecondsPerStep[drivers] = perStep;
        // Linear growth keeps the cost per driver: at 32 against that at 8.
        const auto eight = g_ComputerSecondsPerStep.find(8);
        if (drivers == 32 && eight != g_ComputerSecondsPerStep.end() && eight->second > 0.0)
            state.counters["per_jeep_32_over_8"] = (perStep / 32.0) / (eight->second / 8.0);
    }
    rules.ClearRules();
    g_pServerUnitManager->DestroyAllUnits();
    g_pServerUnitManager->RemoveMarkedUnits();
    network.StopServer();
    g_pServerWorldMapManager->Unload();
}

} // namespace

BENCHMARK_CAPTURE(BM_WorldStep, arena_8_circles, kArenaCircles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BareOdeStep, arena_8_circles, kArenaCircles)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_WorldStep, arena_8_crowded, kArenaCrowded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BareOdeStep, arena_8_crowded, kArenaCrowded)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ComputerWorldStep)->Arg(8)->Arg(16)->Arg(32)->Iterations(kRaceSteps)->Unit(benchmark::kMillisecond)->UseRealTime();
