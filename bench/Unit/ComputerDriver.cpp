// The computer drivers' planning cost: AUnitJeepAI::Update per driver per
// step, timed inside the running world (eight drivers in the endless lap race
// on map_race01 and on a generated race of 89 rooms), against one
// bare RayCastUnits of the probe's length from each driver's probe origin,
// the one ray a driver casts per step. BM_ProbeRayCast reports
// driver_over_raycast.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "Gimbrel/Log.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerManager.h"
#include "Root/WinMain.h"
#include "Rules/GameRulesManager.h"
#include "Support/GeneratedRace.h"
#include "Support/HeadlessGame.h"
#include "Unit/UnitAI.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"
#include "Rules/RaceGameRules.h"
#include "Support/RulesFrame.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kDrivers = 8;
constexpr int kSettleSteps = 300;
const char* const kGenerated = "generated";

// Microseconds per driver update, by level.
std::map<std::string, double> g_DriverMicroseconds;

void Quiet(int, const char*, va_list) {}

// The shipped driver, timing its own updates.
class ATimedJeepAI : public AUnitJeepAI
{
public:
    void Update(float dt) override
    {
        const Clock::time_point start = Clock::now();
        AUnitJeepAI::Update(dt);
        s_Seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++s_Calls;
    }
    static inline double s_Seconds = 0.0;
    static inline long s_Calls = 0;
};

// Reaches a unit's driver slot to put the timed driver in place of the one
// its type made.
struct AAISlot : ASVUnitControllable
{
    static AUnitAI*& Of(ASVUnitControllable& unit) { return unit.*(&AAISlot::m_pAI); }
};

void TimeDriver(ASVUnitControllable& unit)
{
    AUnitAI*& slot = AAISlot::Of(unit);
    if (!slot)
        return;
    auto* timed = new ATimedJeepAI;
    timed->Attach(&unit, slot->GetTypeData());
    timed->Start();
    delete slot;
    slot = timed;
}

// Eight drivers, easy to hard, racing on the level for a while.
class ADriverWorld
{
public:
    explicit ADriverWorld(const std::string& level)
    {
        g_pLogWriter = Quiet;
        m_pGame = std::make_unique<TestSupport::HeadlessGame>();
        m_pPlayers = std::make_unique<AServerPlayerManager>();
        m_pRules = std::make_unique<AServerGameRulesManager>();
        if (level == kGenerated)
            m_bLoaded = TestSupport::LoadGeneratedRace();
        else
        {
            g_pServerWorldMapManager->CreateMapArea();
            m_bLoaded = g_pServerWorldMapManager->LoadLevel(level.c_str());
        }
        if (!m_bLoaded)
            return;
        m_Network.StartServerSide();
        for (int i = 0; i < kDrivers; ++i)
            m_pPlayers->AddAIPlayer(FindProfileOfDifficulty(i % 4, i / 4));
        // The countdown's first tick makes the vehicles.
        m_bLoaded = TestSupport::StartRules(*m_pRules, "race_lapinf");
        if (m_bLoaded)
            Step();
        for (int i = 0; m_bLoaded && i < kDrivers; ++i)
            if (ASVUnitControllable* vehicle = ARaceGameRules::GetVehicle(m_pPlayers->GetPlayer(i, 0)))
                TimeDriver(*vehicle);
        for (int i = 0; m_bLoaded && i < kSettleSteps; ++i)
            Step();
    }
    ~ADriverWorld()
    {
        m_pRules->ClearRules();
        if (g_pServerUnitManager)
        {
            g_pServerUnitManager->DestroyAllUnits();
            g_pServerUnitManager->RemoveMarkedUnits();
        }
        if (g_pServerWorldMapManager)
            g_pServerWorldMapManager->Unload();
        m_Network.StopServer();
        m_pRules.reset();
        m_pPlayers.reset();
        m_pGame.reset();
    }

    bool Ready(benchmark::State& state) const
    {
        if (!m_bLoaded)
            state.SkipWithError("the level or a driver was not made");
        return m_bLoaded;
    }
    // A vehicle the rules made after a give-up has an untimed driver.
    ASVUnitControllable* GetVehicle(int i) const { return ARaceGameRules::GetVehicle(m_pPlayers->GetPlayer(i, 0)); }
    void Step() { TestSupport::StepServerRules(m_Network, *m_pPlayers, *m_pRules, kFixedStep); }

private:
    std::unique_ptr<TestSupport::HeadlessGame> m_pGame;
    ANetworkManager m_Network;
    std::unique_ptr<AServerPlayerManager> m_pPlayers;
    std::unique_ptr<AServerGameRulesManager> m_pRules;
    bool m_bLoaded = false;
};

void BM_DriverUpdate(benchmark::State& state, std::string level)
{
    ADriverWorld world(level);
    if (!world.Ready(state))
        return;
    ATimedJeepAI::s_Seconds = 0.0;
    ATimedJeepAI::s_Calls = 0;
    for (auto _ : state)
        world.Step();
    if (ATimedJeepAI::s_Calls == 0)
        return;
    const double us = ATimedJeepAI::s_Seconds * 1e6 / double(ATimedJeepAI::s_Calls);
    g_DriverMicroseconds[level] = us;
    state.counters["driver_us_per_step"] = us;
    state.counters["rooms"] = g_pServerWorldMapManager->GetMapArea()->GetRoomGraph()->GetRoomCount();
}

// The baseline: the probe's ray alone, from each driver where it stands.
void BM_ProbeRayCast(benchmark::State& state, std::string level)
{
    ADriverWorld world(level);
    if (!world.Ready(state))
        return;
    long casts = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
        for (int i = 0; i < kDrivers; ++i)
            if (ASVUnitControllable* vehicle = world.GetVehicle(i))
            {
                const D3DXVECTOR3 origin =
                    vehicle->GetPosition()->Centre + AUnitJeepAI::kProbeLift * vehicle->GetUpVector();
                benchmark::DoNotOptimize(RayCastUnits(vehicle->GetSection(), origin, vehicle->GetForwardVector(),
                                                      AUnitJeepAI::kProbeLength, nullptr, vehicle));
                ++casts;
            }
    if (casts == 0)
        return;
    const double us = std::chrono::duration<double>(Clock::now() - start).count() * 1e6 / double(casts);
    state.counters["raycast_us"] = us;
    const auto it = g_DriverMicroseconds.find(level);
    if (it != g_DriverMicroseconds.end())
        state.counters["driver_over_raycast"] = it->second / us;
}

BENCHMARK_CAPTURE(BM_DriverUpdate, map_race01, std::string("map_race01"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProbeRayCast, map_race01, std::string("map_race01"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DriverUpdate, generated_89_rooms, std::string(kGenerated))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProbeRayCast, generated_89_rooms, std::string(kGenerated))->Unit(benchmark::kMicrosecond);

} // namespace
