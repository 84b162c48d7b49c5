// The power-ups' pickup scan: one step of 100 power-ups, each updating and
// testing its sphere against the units of 32 computer players (none close
// enough to collect), against a bare loop over the same 100 x 32 sphere
// tests on plain arrays. BM_PowerUpStep reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Gimbrel/Log.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Rules/PowerUpTypes.h"
#include "tests/Source/Unit/ActiveTestSupport.h"
#include "Unit/UnitPowerUp.h"

namespace
{

// Two benchmarks build the same scene and pass one number between them. The bare one leaves its
// seconds per step in g_BareSecondsPerStep, and the power-up one divides its own time by that, so
// the bare one has to run first; being registered first puts it there. The scene keeps both the
// live power-ups and copies of their spheres, which gives the two loops the same positions to
// test. Nothing steps physics or sweeps units while the clock runs.
constexpr int kPowerUps = 100;
constexpr int kPlayers = 32;
constexpr float kStep = 1.0f / 50;

// Stays 0 when the bare benchmark is filtered out, and the ratio is then not reported.
double g_BareSecondsPerStep = 0.0;

void Quiet(int, const char*, va_list) {}

// The unit type manager finds no unit list here.
struct AQuietLog
{
    // Bases are constructed in the order they are listed, so as the first base this silences the
    // log before ActiveWorld's constructor runs.
    AQuietLog() { g_pLogWriter = Quiet; }
};

// Power-ups on a grid at z = 0, the players' units on a grid 10 above.
class APickupScene : private AQuietLog, public UnitTest::ActiveWorld
{
public:
    APickupScene()
    {
        AUnitType* powerUp = m_Managers.AddType("powerup_generic", ASVUnitPowerUp::StaticClassInfo(),
                                                ACLUnitPowerUp::StaticClassInfo());
        UnitTest::AddPhysicsBlock(powerUp, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(1, 1, 1));
        AUnitType* vehicle = AddType("vehicle");
        UnitTest::AddPhysicsBlock(vehicle, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(2, 2, 2));
        for (int i = 0; i < kPowerUps; ++i)
        {
            AUnitCreateData_PowerUp data;
            data.m_PowerUpType = POWERUP_SUPERSPEED;
            // Rows of 10, 8 apart: power-up 47 lies at x = 56, y = 32.
            data.m_Position = D3DXVECTOR3(float(i % 10) * 8.0f, float(i / 10) * 8.0f, 0.0f);
            data.m_pStartSection = Root();
            m_PowerUps.push_back(static_cast<ASVUnitPowerUp*>(g_pServerUnitManager->CreateUnit(powerUp, &data)));
            m_PowerUpSpheres.push_back(*m_PowerUps.back()->GetPosition());
        }
        for (int i = 0; i < kPlayers; ++i)
        {
            m_Players.AddAIPlayer(0);
            ASVUnitActive* unit =
                MakeServer(vehicle, D3DXVECTOR3(float(i % 8) * 10.0f, float(i / 8) * 10.0f, 10.0f));
            // Looks up the player just added by i, which relies on players being numbered from 0
            // in the order they are added.
            m_Players.GetPlayer(i, 0)->SetUnit(unit);
            m_PlayerSpheres.push_back(*unit->GetPosition());
        }
        for (ASVUnitPowerUp* p : m_PowerUps)
            Physics().EnableBody(p->GetPhysicsObject(0), false);
    }
    ~APickupScene()
    {
        // The units are swept here, while the player manager and the base's managers still exist;
        // those go after this body.
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
    }

    AServerPlayerManager m_Players;
    std::vector<ASVUnitPowerUp*> m_PowerUps;
    std::vector<ABoundingSphere> m_PowerUpSpheres;
    std::vector<ABoundingSphere> m_PlayerSpheres;
};

void BM_BareSphereTests(benchmark::State& state)
{
    APickupScene scene;
    int hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (const ABoundingSphere& p : scene.m_PowerUpSpheres)
            for (const ABoundingSphere& u : scene.m_PlayerSpheres)
                if (SpheresOverlap(u, p))
                {
                    ++hits;
                    // Leaves the inner loop at the first overlap. With no overlap, each iteration
                    // makes the full 100 x 32 = 3200 tests.
                    break;
                }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(hits);
    if (state.iterations() > 0)
        g_BareSecondsPerStep = seconds / double(state.iterations());
}
BENCHMARK(BM_BareSphereTests)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PowerUpStep(benchmark::State& state)
{
    APickupScene scene;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (ASVUnitPowerUp* p : scene.m_PowerUps)
            p->Update(kStep);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Checked after the clock has stopped. A collected power-up would no longer stand for a full
    // scan, so one is enough to fail the run.
    int collected = 0;
    for (ASVUnitPowerUp* p : scene.m_PowerUps)
        collected += p->IsMarkedRemoved();
    if (collected != 0)
        state.SkipWithError("a power-up was collected");
    if (state.iterations() > 0 && g_BareSecondsPerStep > 0.0)
        state.counters["ratio_to_bare_sphere_tests"] = seconds / double(state.iterations()) / g_BareSecondsPerStep;
}
BENCHMARK(BM_PowerUpStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
