// 200 beams resolved in one step of the beam manager (look-up of the firing
// unit, ray cast, hit record) against 200 bare RayCastUnits of the same
// segments; the manager's run reports the ratio. No player slots: the
// packets are left out of both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "Source/Unit/UnitTestSupport.h"
#include "Source/World/BeamTestSupport.h"
#include "World/BeamManager.h"

namespace
{

// Tied to the manager's own limit, so one step resolves as many beams as its queue is meant to
// hold.
constexpr int kBeams = ABeamManager::kMaxBeams;
// Seconds for one whole ring of kBeams rays, not for one ray. BM_BeamStep divides by it, so the
// bare run has to be registered first.
double g_BareSeconds = 0.0;

using BeamTest::ASVBeamTarget;

class ASilentBeamManager : public ABeamManager
{
protected:
    int GetPlayerSlotCount() override { return 0; }
};

// A gun at the origin and a ring of targets, one beam direction each.
struct ABeamScene
{
    // The root section must be set before the first Make, which hands it to each unit as its start
    // section. The targets stand on a circle of radius 40, well inside the box of 100 each way;
    // with 200 beams they are 1.8 degrees, or about 1.26 units, apart.
    ABeamScene()
    {
        root = new AMapAreaSection(WorldTest::Box(-100, -100, -100, 100, 100, 100));
        root->SetActive(true);
        area.SetRootSection(root);
        gun = Make(D3DXVECTOR3(0, 0, 0));
        for (int i = 0; i < kBeams; ++i)
        {
            const float angle = 2.0f * D3DX_PI * float(i) / float(kBeams);
            const D3DXVECTOR3 direction(std::cos(angle), std::sin(angle), 0.0f);
            Make(direction * 40.0f);
            directions.push_back(direction);
        }
    }
    // The body runs before the members are destroyed, so the units go while the area and the
    // managers still exist.
    ~ABeamScene() { g_pServerUnitManager->DestroyAllUnits(); }

    AUnit* Make(const D3DXVECTOR3& position)
    {
        AUnitCreateData data;
        data.m_Position = position;
        data.m_pStartSection = root;
        return g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVBeamTarget::StaticClassInfo(), &data);
    }

    // Declared first, so it is constructed before the area and destroyed after it; the
    // constructor's body can then create units through the global manager.
    UnitTest::Managers managers;
    AMapArea area{AMapAreaCoord{}, true};
    AMapAreaSection* root;
    AUnit* gun;
    std::vector<D3DXVECTOR3> directions;
};

void BM_BareRayCasts(benchmark::State& state)
{
    ABeamScene scene;
    const D3DXVECTOR3 origin(0, 0, 0);
    // One clock reading around the whole loop, so reading the clock adds nothing to the single
    // rays.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (const D3DXVECTOR3& direction : scene.directions)
        {
            float distance = 0.0f;
            benchmark::DoNotOptimize(RayCastUnits(scene.gun->GetSection(), origin, direction,
                                                  ABeamManager::kBeamLength, &distance, scene.gun));
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        g_BareSeconds = seconds / double(state.iterations());
}
BENCHMARK(BM_BareRayCasts)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BeamStep(benchmark::State& state)
{
    ABeamScene scene;
    ASilentBeamManager beams;
    const D3DXVECTOR3 origin(0, 0, 0);
    double seconds = 0.0;
    for (auto _ : state)
    {
        // Every iteration queues a full ring again, since Run is to be timed with the same load
        // each time. Queueing is not counted: the benchmark's timer is paused, and start is taken
        // only after it resumes.
        state.PauseTiming();
        for (const D3DXVECTOR3& direction : scene.directions)
            beams.QueueBeam(origin, direction, &scene.area, scene.gun->GetId(), AUnitId(), 0);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        beams.Run(1.0f / 60.0f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Both figures cover kBeams beams, so they divide directly: 300 us for the step over 200 us
    // for the bare rays reports 1.5. Without a bare run there is no ratio.
    if (state.iterations() > 0 && g_BareSeconds > 0.0)
        state.counters["ratio_to_bare_ray_casts"] = seconds / double(state.iterations()) / g_BareSeconds;
}
BENCHMARK(BM_BeamStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
