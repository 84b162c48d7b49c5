// One world step of 200 boxes resting on a floor, alone and with 8 sprung
// four-wheel rigs: the physics manager (its broad phase over one group, or
// over a grid of world-map sections with each body a unit; contact
// building, queued contact joints with our row targets, validation) against
// bare ODE doing the same scene with a hash space and dSpaceCollide (the
// rigs' suspensions as the plain slider joints slider2 stands on).
// BareOdeStep reports both ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include <ode/ode.h>

#include "Gimbrel/Log.h"
#include "Physics/PhysicsManager.h"
#include "tests/Source/Physics/PhysicsRig.h"
#include "Unit/Unit.h"
#include "World/MapArea.h"
#include "bench/Physics/BareOde.h"

namespace
{

constexpr int kBodies = 200;
constexpr int kRow = 20;
constexpr dReal kStep = 1.0 / 30.0;
constexpr int kSettleSteps = 60;

constexpr float kRigErp = 0.2f;
constexpr float kRigCfm = 0.02f;

// Seconds per managed step by rig count: one group, and sections.
std::map<int, double> g_ManagerSecondsPerStep;
std::map<int, double> g_SectionSecondsPerStep;

void Quiet(int, const char*, va_list) {}

D3DXVECTOR3 BodyPosition(int i)
{
    return D3DXVECTOR3(float(i % kRow) * 2.5f, float(i / kRow) * 2.5f, 1.0f);
}

D3DXVECTOR3 RigPosition(int i)
{
    return D3DXVECTOR3(float(i) * 6.0f, 40.0f, 1.2f);
}

// A unit in a section holding physics objects.
class BenchUnit : public ASVUnit
{
public:
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    int GetPhysicsObjectCount() override { return int(m_Objects.size()); }
    APhysicsObject* GetPhysicsObject(int index) override { return m_Objects[std::size_t(index)]; }

    ABoundingSphere m_Sphere;
    std::vector<APhysicsObject*> m_Objects;
};

// The scene of the benchmarks, made through the manager. With sections:
// the floor is a static unit of the root, each box and each rig an active
// unit of the cell of a 4 x 4 grid that holds it; neighbouring cells
// overlap, so they are linked.
class ManagedScene
{
public:
    static constexpr int kCells = 4;
    static constexpr float kCellSize = 15.0f;
    static constexpr float kCellOverlap = 2.0f;

    ManagedScene(int rigs, bool sections) : m_Area(AMapAreaCoord{}, true)
    {
        m_Manager.SetGatherer(&GatherAllObjects, nullptr);
        if (sections)
        {
            AMapAreaSection* root = new AMapAreaSection(
                ABoundingBox(D3DXVECTOR3(-100, -100, -100), D3DXVECTOR3(200, 200, 100)));
            root->SetActive(true);
            m_Area.SetRootSection(root);
            for (int y = 0; y < kCells; ++y)
                for (int x = 0; x < kCells; ++x)
                {
                    const D3DXVECTOR3 min(-5.0f + x * kCellSize - kCellOverlap, -5.0f + y * kCellSize - kCellOverlap,
                                          -100.0f);
                    const D3DXVECTOR3 max = min + D3DXVECTOR3(kCellSize + 2 * kCellOverlap,
                                                              kCellSize + 2 * kCellOverlap, 200.0f);
                    m_Cells.push_back(root->CreateChild(ABoundingBox(min, max)));
                }
            int counter = 0;
            root->AssignIndices(counter);
            root->BuildLinks();
            m_Manager.SetGatherer(&GatherAreaSections, &m_Area);
        }
        AddUnit(sections ? m_Area.GetRootSection() : nullptr, false, D3DXVECTOR3(25, 25, -1), 100.0f,
                {Make(D3DXVECTOR3(25, 25, -1), D3DXVECTOR3(60, 60, 1), false)});
        for (int i = 0; i < kBodies; ++i)
            AddUnit(Cell(BodyPosition(i)), true, BodyPosition(i), 2.0f,
                    {Make(BodyPosition(i), D3DXVECTOR3(1, 1, 1), true)});
        for (int i = 0; i < rigs; ++i)
        {
            const std::size_t first = m_Objects.size();
            QuillTest::BuildWheelRig(m_Manager, m_Objects, RigPosition(i), kRigErp, kRigCfm);
            std::vector<APhysicsObject*> parts;
            for (std::size_t j = first; j < m_Objects.size(); ++j)
                parts.push_back(m_Objects[j].get());
            AddUnit(Cell(RigPosition(i)), true, RigPosition(i), 3.0f, parts);
        }
        for (int i = 0; i < kSettleSteps; ++i)
            m_Manager.Run(float(kStep));
    }
    ~ManagedScene()
    {
        m_Units.clear();
        for (auto& object : m_Objects)
            m_Manager.DestroyObject(object.get());
    }

    APhysicsManager m_Manager;

private:
    APhysicsObject* Make(D3DXVECTOR3 position, D3DXVECTOR3 half, bool dynamic)
    {
        APhysicsObjectCreateData data;
        data.m_Position = position;
        data.m_HalfExtents = half;
        data.m_MassExtents = half * 2.0f;
        data.m_bDynamic = dynamic;
        m_Objects.push_back(std::make_unique<APhysicsObject>());
        m_Manager.CreateBoxObject(m_Objects.back().get(), data);
        if (dynamic)
            dBodySetAutoDisableFlag(m_Objects.back()->GetBody(), 0);
        return m_Objects.back().get();
    }
    AMapAreaSection* Cell(const D3DXVECTOR3& at) const
    {
        if (m_Cells.empty())
            return nullptr;
        const int x = std::clamp(int((at.x + 5.0f) / kCellSize), 0, kCells - 1);
        const int y = std::clamp(int((at.y + 5.0f) / kCellSize), 0, kCells - 1);
        return m_Cells[std::size_t(y * kCells + x)];
    }
    void AddUnit(AMapAreaSection* section, bool active, const D3DXVECTOR3& at, float radius,
                 std::vector<APhysicsObject*> objects)
    {
        if (!section)
            return;
        auto unit = std::make_unique<BenchUnit>();
        unit->SetActive(active);
        unit->SetQueryable(true);
        unit->m_Sphere = ABoundingSphere(at, radius);
        unit->m_Objects = std::move(objects);
        section->AddUnit(unit.get());
        m_Units.push_back(std::move(unit));
    }

    std::vector<std::unique_ptr<APhysicsObject>> m_Objects;
    AMapArea m_Area;
    std::vector<AMapAreaSection*> m_Cells;
    std::vector<std::unique_ptr<BenchUnit>> m_Units;
};

// Steps the scene while the state runs; the seconds per step go to the map.
void RunManaged(benchmark::State& state, bool sections, std::map<int, double>& record)
{
    g_pLogWriter = Quiet;
    const int rigs = int(state.range(0));
    ManagedScene scene(rigs, sections);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        scene.m_Manager.Run(float(kStep));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        record[rigs] = seconds / double(state.iterations());
}

void BM_PhysicsManagerStep(benchmark::State& state)
{
    RunManaged(state, false, g_ManagerSecondsPerStep);
}
BENCHMARK(BM_PhysicsManagerStep)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhysicsManagerSectionStep(benchmark::State& state)
{
    RunManaged(state, true, g_SectionSecondsPerStep);
}
BENCHMARK(BM_PhysicsManagerSectionStep)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A body for the geom, with the mass of a box (the geom's sides) or a sphere.
dBodyID AddBareBody(BareOde::Scene& scene, dGeomID geom, const D3DXVECTOR3& at, float massTotal, bool box)
{
    dMass mass;
    if (box)
    {
        dVector3 sides;
        dGeomBoxGetLengths(geom, sides);
        dMassSetBoxTotal(&mass, massTotal, sides[0], sides[1], sides[2]);
    }
    else
    {
        dMassSetSphereTotal(&mass, massTotal, dGeomSphereGetRadius(geom));
    }
    return BareOde::AddBody(scene, geom, at, mass);
}

void BM_BareOdeStep(benchmark::State& state)
{
    AOdeGuard guard;
    BareOde::Scene scene;
    dCreateBox(scene.space, 120, 120, 2);
    dGeomSetPosition(dSpaceGetGeom(scene.space, 0), 25, 25, -1);
    for (int i = 0; i < kBodies; ++i)
        AddBareBody(scene, dCreateBox(scene.space, 2, 2, 2), BodyPosition(i), 1.0f, true);
    const int rigs = int(state.range(0));
    for (int r = 0; r < rigs; ++r)
        BareOde::AddRig(scene, RigPosition(r), kRigErp, kRigCfm);
    auto step = [&scene] { BareOde::Step(scene, kStep); };
    for (int i = 0; i < kSettleSteps; ++i)
        step();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0 && seconds > 0.0)
    {
        const double bare = seconds / double(state.iterations());
        if (auto managed = g_ManagerSecondsPerStep.find(rigs); managed != g_ManagerSecondsPerStep.end())
            state.counters["manager_over_bare"] = managed->second / bare;
        if (auto managed = g_SectionSecondsPerStep.find(rigs); managed != g_SectionSecondsPerStep.end())
            state.counters["sections_over_bare"] = managed->second / bare;
    }
}
BENCHMARK(BM_BareOdeStep)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
