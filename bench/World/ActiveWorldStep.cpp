// The full server world step with active units: 8 "porsche" rigs (active
// units of the shipped type, no controller) and 200 "crate"s on a floor,
// the world map's unit updates with their ghost writes to 2 players,
// physics and the removal sweep; against bare ODE stepping the same scene
// (hash space, dSpaceCollide, plain contact joints, the suspensions as
// slider joints). BareOdeScene steps both in blocks that take turns and
// reports the ratio as active_over_bare.
// GhostBytes reports the ghost bytes a player receives per second for 8, 16
// and 200 moving crates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>
#include <map>
#include <vector>

#include <ode/ode.h>

#include "Gimbrel/Log.h"
#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Root/FileManager.h"
#include "Root/Manager.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPhysicsTypeData.h"
#include "Unit/UnitType.h"
#include "World/WorldMapManager.h"
#include "bench/Physics/BareOde.h"
#include "tests/Support/TestFloor.h"

namespace
{

constexpr int kCrates = 200;
constexpr int kRow = 20;
constexpr int kRigs = 8;
constexpr int kPlayers = 2;
constexpr float kStep = 1.0f / 30.0f;
constexpr int kSettleSteps = 60;

void Quiet(int, const char*, va_list) {}

D3DXVECTOR3 CratePosition(int i)
{
    return D3DXVECTOR3(float(i % kRow) * 3.0f - 30.0f, float(i / kRow) * 3.0f - 30.0f, 1.1f);
}

D3DXVECTOR3 RigPosition(int i)
{
    return D3DXVECTOR3(float(i) * 8.0f - 30.0f, 40.0f, 2.0f);
}

// The server side of a game in the game folder: unit types, units, world
// map, physics, and a network with players whose streams are counted.
class ServerWorld
{
public:
    ServerWorld()
    {
        g_pLogWriter = Quiet;
        std::filesystem::current_path(QUILL_GAME_DIR);
        m_pFiles = new AFileManager;
        m_pPhysics = new APhysicsManager;
        m_pTypes = new AUnitTypeManager;
        for (int mode = 1; mode <= 2; ++mode)
        {
            g_NetworkedCreationMode = mode;
            m_Networked.push_back(new AUnitManager);
            m_Networked.push_back(new AWorldMapManager);
        }
        g_NetworkedCreationMode = 0;
        m_pNetwork = new ANetworkManager;
        m_pNetwork->StartServerSide();
        for (int i = 0; i < kPlayers; ++i)
            m_pNetwork->OnPlayerEvent(true, i, i + 1, std::uint32_t(100 + i));
        g_pServerWorldMapManager->CreateMapArea();
        g_pServerWorldMapManager->CreateEmptyContent();
        AUnitCreateData floor;
        floor.m_pStartSection = Root();
        g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVTestFloor::StaticClassInfo(), &floor);
        // The demo of what player 0 receives is written to a folder of its own.
        m_Folder = std::filesystem::temp_directory_path() / ("quill_ghost_bytes_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder / "demos");
        std::filesystem::current_path(m_Folder);
    }
    ~ServerWorld()
    {
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        m_pNetwork->StopServer();
        delete m_pNetwork;
        for (auto it = m_Networked.rbegin(); it != m_Networked.rend(); ++it)
            delete *it;
        delete m_pTypes;
        delete m_pPhysics;
        delete m_pFiles;
        std::filesystem::current_path(QUILL_GAME_DIR);
        std::filesystem::remove_all(m_Folder);
    }

    // Counts from here what player 0 receives.
    void StartCounting() { m_pNetwork->StartRecording("ghosts"); }
    // The bytes player 0 received since StartCounting: the message records
    // of the demo, without their length fields, frame and encoding marks.
    std::int64_t StopCounting()
    {
        m_pNetwork->StopRecording();
        std::ifstream in(m_Folder / "demos" / "ghosts.dmo", std::ios::binary);
        std::int64_t total = 0;
        for (int first = in.get(); first != EOF && first != 0xFC; first = in.get())
        {
            if (first == 0xFB)
                continue;
            if (first == 0xFD)
            {
                in.get(); // the vector encoding
                continue;
            }
            const int length = first * 256 + in.get();
            total += length;
            in.seekg(length, std::ios::cur);
        }
        return total;
    }

    AMapAreaSection* Root() { return g_pServerWorldMapManager->GetMapArea()->GetRootSection(); }
    ASVUnitActive* Make(const char* type, const D3DXVECTOR3& at)
    {
        AUnitCreateData data;
        data.m_Position = at;
        data.m_pStartSection = Root();
        return static_cast<ASVUnitActive*>(g_pServerUnitManager->CreateUnitOfClass(
            g_pUnitTypeManager->FindType(type), ASVUnitActive::StaticClassInfo(), &data));
    }
    // One server step: network in, world map (unit updates and ghost
    // writes), physics, the sweep, network out.
    void Step()
    {
        m_pNetwork->RunEarly(kStep);
        g_pServerWorldMapManager->Run(kStep);
        m_pPhysics->Run(kStep);
        g_pServerUnitManager->Run(kStep);
        m_pNetwork->RunLate(kStep);
    }
    APhysicsManager& Physics() { return *m_pPhysics; }

private:
    AFileManager* m_pFiles;
    APhysicsManager* m_pPhysics;
    AUnitTypeManager* m_pTypes;
    std::vector<ABaseManager*> m_Networked;
    ANetworkManager* m_pNetwork;
    std::filesystem::path m_Folder;
};

void BM_ActiveWorldStep(benchmark::State& state)
{
    ServerWorld world;
    for (int i = 0; i < kCrates; ++i)
        world.Make("crate", CratePosition(i));
    for (int i = 0; i < kRigs; ++i)
        world.Make("porsche", RigPosition(i));
    for (int i = 0; i < kSettleSteps; ++i)
        world.Step();
    world.StartCounting();
    for (auto _ : state)
        world.Step();
    const std::int64_t bytes = world.StopCounting();
    if (state.iterations() > 0)
        state.counters["ghost_bytes_per_step_per_player"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_ActiveWorldStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bodies of the shipped types' physics blocks at a place, the blocks'
// joints as sliders to body 0.
void AddBareUnit(BareOde::Scene& scene, const AUnitType* type, const D3DXVECTOR3& at)
{
    std::vector<dBodyID> bodies;
    for (int i = 0; i < type->CountTypeData<AUnitPhysicsTypeData>(); ++i)
    {
        const AUnitPhysicsTypeData* block = type->GetTypeData<AUnitPhysicsTypeData>(i);
        const D3DXVECTOR3 p = at + block->m_Position;
        const D3DXVECTOR3& e = block->m_Extents;
        dGeomID geom = block->m_Shape == AUnitPhysicsTypeData::SHAPE_SPHERE ? dCreateSphere(scene.space, e.x)
                                                                             : dCreateBox(scene.space, 2 * e.x, 2 * e.y, 2 * e.z);
        dBodyID body = dBodyCreate(scene.world);
        dMass mass;
        if (block->m_Shape == AUnitPhysicsTypeData::SHAPE_SPHERE)
            dMassSetSphereTotal(&mass, block->m_Mass, e.x);
        else
            dMassSetBoxTotal(&mass, block->m_Mass, e.x, e.y, e.z);
        dBodySetMass(body, &mass);
        dGeomSetBody(geom, body);
        dBodySetPosition(body, p.x, p.y, p.z);
        if (!bodies.empty())
        {
            dJointID slider = dJointCreateSlider(scene.world, nullptr);
            dJointAttach(slider, body, bodies[0]);
            dJointSetSliderAxis(slider, 0, 0, 1);
            dJointSetSliderParam(slider, dParamLoStop, 0);
            dJointSetSliderParam(slider, dParamHiStop, 0);
        }
        bodies.push_back(body);
    }
}

// Blocks of world steps and of bare steps in turn, so that both meet the
// same load: the benchmark's time is the bare step's, and active_over_bare
// the world's time over the bare time of the same run.
constexpr int kBlockSteps = 16;

void BM_BareOdeScene(benchmark::State& state)
{
    ServerWorld world; // the shipped types, read the same way
    for (int i = 0; i < kCrates; ++i)
        world.Make("crate", CratePosition(i));
    for (int i = 0; i < kRigs; ++i)
        world.Make("porsche", RigPosition(i));
    BareOde::Scene scene;
    // Resting bodies fall asleep as the manager's do.
    dWorldSetAutoDisableFlag(scene.world, 1);
    dWorldSetAutoDisableLinearThreshold(scene.world, kPhysicsAutoDisableLinear);
    dWorldSetAutoDisableAngularThreshold(scene.world, kPhysicsAutoDisableAngular);
    dWorldSetAutoDisableSteps(scene.world, kPhysicsAutoDisableSteps);
    dGeomSetPosition(dCreateBox(scene.space, 400, 400, 2), 0, 0, -1);
    for (int i = 0; i < kCrates; ++i)
        AddBareUnit(scene, g_pUnitTypeManager->FindType("crate"), CratePosition(i));
    for (int i = 0; i < kRigs; ++i)
        AddBareUnit(scene, g_pUnitTypeManager->FindType("porsche"), RigPosition(i));
    for (int i = 0; i < kSettleSteps; ++i)
    {
        world.Step();
        BareOde::Step(scene, kStep);
    }
    double worldSeconds = 0.0;
    double bareSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlockSteps; ++i)
            world.Step();
        const auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlockSteps; ++i)
            BareOde::Step(scene, kStep);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - middle).count();
        worldSeconds += std::chrono::duration<double>(middle - start).count();
        bareSeconds += seconds;
        state.SetIterationTime(seconds / kBlockSteps);
    }
    if (bareSeconds > 0.0)
        state.counters["active_over_bare"] = worldSeconds / bareSeconds;
}
BENCHMARK(BM_BareOdeScene)->Unit(benchmark::kMillisecond)->UseManualTime();

// Crates kept sliding: every one sends an update each step.
void BM_GhostBytes(benchmark::State& state)
{
    ServerWorld world;
    std::vector<ASVUnitActive*> crates;
    for (int i = 0; i < int(state.range(0)); ++i)
        crates.push_back(world.Make("crate", CratePosition(i)));
    world.Step();
    world.StartCounting();
    for (auto _ : state)
    {
        for (ASVUnitActive* crate : crates)
            world.Physics().SetLinearVelocity(crate->GetPhysicsObject(0), D3DXVECTOR3(2, 1, 0));
        world.Step();
    }
    const std::int64_t bytes = world.StopCounting();
    if (state.iterations() > 0)
    {
        state.counters["bytes_per_second_per_player"] = double(bytes) / double(state.iterations()) / kStep;
        state.counters["bytes_per_unit_update"] = double(bytes) / double(state.iterations()) / double(crates.size());
    }
}
BENCHMARK(BM_GhostBytes)->Arg(8)->Arg(16)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
