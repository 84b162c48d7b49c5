// Section queries against their brute-force baselines: a ray cast through a
// tree of 500 sections holding 1000 units against testing every unit, and
// the server's per-step visibility pass for 32 players. The ratio of the
// two ray-cast times is the gain of the section tree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Gimbrel/Random.h"
#include "Unit/Unit.h"
#include "World/MapArea.h"

namespace
{

class ABenchUnit : public ASVUnit
{
public:
    explicit ABenchUnit(const D3DXVECTOR3& centre) : m_Sphere(centre, 2.0f) { SetQueryable(true); }
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    bool RayTest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, float* distance,
                 ARayTestSurface*) override
    {
        float t = 0.0f;
        if (!SegmentTouchesSphere(m_Sphere, origin, direction, length, &t))
            return false;
        *distance = t;
        return true;
    }
    ABoundingSphere m_Sphere;
};

// A 1000 x 1000 x 100 world: root, 20 columns of 24 cells, 19 cells split
// further: 1 + 20 + 480 - 1 = 500 sections.
struct AWorld
{
    AMapArea area{AMapAreaCoord{}, true};
    std::vector<std::unique_ptr<ABenchUnit>> units;

    AWorld()
    {
        AMapAreaSection* root = new AMapAreaSection(
            ABoundingBox(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1000, 1000, 100)));
        root->SetActive(true);
        area.SetRootSection(root);
        for (int x = 0; x < 20; ++x)
        {
            AMapAreaSection* column = root->CreateChild(
                ABoundingBox(D3DXVECTOR3(x * 50.0f, 0, 0), D3DXVECTOR3(x * 50.0f + 50, 1000, 100)));
            for (int y = 0; y < 24; ++y)
                column->CreateChild(ABoundingBox(D3DXVECTOR3(x * 50.0f, y * 41.0f, 0),
                                                 D3DXVECTOR3(x * 50.0f + 50, y * 41.0f + 41, 100)));
        }
        int counter = 0;
        root->AssignIndices(counter);
        root->BuildLinks();
        Gimbrel::TRandom random(7);
        for (int i = 0; i < 1000; ++i)
        {
            units.push_back(std::make_unique<ABenchUnit>(D3DXVECTOR3(
                random.GetFloatInRange(5, 995), random.GetFloatInRange(5, 995), random.GetFloatInRange(5, 95))));
            root->InsertUnitBySphere(units.back().get(), units.back()->m_Sphere);
        }
    }
};

AWorld& World()
{
    static AWorld world;
    return world;
}

void BM_RayCastUnits(benchmark::State& state)
{
    AWorld& world = World();
    ABenchUnit* caster = world.units[0].get();
    const D3DXVECTOR3 direction(0.6f, 0.8f, 0.0f);
    for (auto _ : state)
    {
        float distance = 0.0f;
        benchmark::DoNotOptimize(RayCastUnits(caster->GetSection(), caster->m_Sphere.Centre, direction, 60.0f,
                                              &distance, caster));
    }
}
BENCHMARK(BM_RayCastUnits);

// Baseline: the same segment tested against every unit.
void BM_RayCastBruteForce(benchmark::State& state)
{
    AWorld& world = World();
    ABenchUnit* caster = world.units[0].get();
    const D3DXVECTOR3 direction(0.6f, 0.8f, 0.0f);
    for (auto _ : state)
    {
        float best = 60.0f;
        AUnit* hit = nullptr;
        for (const auto& unit : world.units)
        {
            float distance = 0.0f;
            if (unit.get() != caster &&
                unit->RayTest(caster->m_Sphere.Centre, direction, best, &distance, nullptr))
            {
                best = distance;
                hit = unit.get();
            }
        }
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_RayCastBruteForce);

// The server's step once every player already sees every section.
void BM_SetPlayerVisibleAllPlayers(benchmark::State& state)
{
    AWorld& world = World();
    AMapAreaSection* root = world.area.GetRootSection();
    for (auto _ : state)
    {
        for (int player = 0; player < 32; ++player)
            root->SetPlayerVisible(player, true);
    }
}
BENCHMARK(BM_SetPlayerVisibleAllPlayers);

} // namespace
