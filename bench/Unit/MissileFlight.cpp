// One server step of 50 shipped homing missiles in flight, each seeking a
// far beacon from a heading of its own (aim, thrust, turn, path ray cast,
// nose), against 50 plain active units with the same ball bodies moved at
// the missiles' speed, doing the same world map, physics and sweep step.
// A unit that flies past the turning line or is gone is made again at its
// start (counted per step). BM_MissileFlight reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "AgainstBaseline.h"
#include "Gimbrel/Log.h"
#include "Physics/PhysicsManager.h"
#include "Root/GameTime.h"
#include "Support/HeadlessGame.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitMissile.h"
#include "Unit/UnitPhysicsTypeData.h"
#include "Unit/UnitTrigger.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

namespace
{

constexpr int kUnits = 50;
constexpr float kStep = 1.0f / 30;
constexpr float kSpeed = 60.0f;
// Reached in about 5 s, within the shipped missile's lifetime.
constexpr float kTurningLine = -300.0f;
constexpr int kSettleSteps = 30;

void Quiet(int, const char*, va_list) {}

class Scene
{
public:
    explicit Scene(bool missiles) : m_bMissiles(missiles)
    {
        m_Time.Update(kStep);
        g_pServerWorldMapManager->CreateMapArea();
        g_pServerWorldMapManager->CreateEmptyContent();
        m_pMissile = g_pUnitTypeManager->FindType("hmissile");
        const AUnitPhysicsTypeData* body = m_pMissile->GetTypeData<AUnitPhysicsTypeData>();
        m_pPlain = MakeType("plain", *body);
        AUnitPhysicsTypeData beaconBody;
        beaconBody.m_Shape = AUnitPhysicsTypeData::SHAPE_SPHERE;
        beaconBody.m_Extents = D3DXVECTOR3(2, 2, 2);
        AUnitType* beacon = MakeType("beacon", beaconBody);
        AUnitCreateData data;
        data.m_Position = D3DXVECTOR3(0, -6000, 50);
        data.m_pStartSection = Root();
        m_Beacon = g_pServerUnitManager->CreateUnit(beacon, &data)->GetId();
        m_Units.resize(kUnits);
        for (int i = 0; i < kUnits; ++i)
            Launch(i);
    }
    ~Scene()
    {
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        g_pServerWorldMapManager->Unload();
    }
    int GetLaunches() const { return m_Launches; }
    void Step()
    {
        for (int i = 0; i < kUnits; ++i)
        {
            AUnit* unit = FindUnit(m_Units[i]);
            if (!unit || unit->GetPosition()->Centre.y < kTurningLine)
            {
                if (unit)
                    g_pServerUnitManager->DestroyUnit(unit);
                Launch(i);
                ++m_Launches;
            }
            else if (!m_bMissiles)
                g_pPhysicsManager->SetLinearVelocity(unit->GetPhysicsObject(0), Heading(i) * kSpeed);
        }
        g_pServerWorldMapManager->Run(kStep);
        g_pPhysicsManager->Run(kStep);
        g_pServerUnitManager->Run(kStep);
    }

private:
    static AMapAreaSection* Root() { return g_pServerWorldMapManager->GetMapArea()->GetRootSection(); }
    static AUnitType* MakeType(const char* name, const AUnitPhysicsTypeData& like)
    {
        AUnitType* type = g_pUnitTypeManager->FindType(name);
        if (type)
            return type;
        type = new AUnitType();
        type->SetName(name);
        type->m_pClass = ASVUnitActive::StaticClassInfo();
        auto* block = new AUnitPhysicsTypeData;
        block->m_Shape = like.m_Shape;
        block->m_Extents = block->m_InitialExtents = like.m_Extents;
        block->m_Mass = like.m_Mass;
        block->m_bDynamic = like.m_bDynamic;
        block->m_bGravity = like.m_bGravity;
        block->m_bLightWeight = like.m_bLightWeight;
        block->m_SurfaceMaterial = like.m_SurfaceMaterial;
        type->AddTypeData(block);
        g_pUnitTypeManager->AddType(type);
        return type;
    }
    // Unit i's heading: -y turned outward by up to 15 degrees about z, so
    // that no two paths cross on the way to the beacon.
    static D3DXVECTOR3 Heading(int i)
    {
        const float yaw = (float(i % 10) - 4.5f) * 0.06f;
        return D3DXVECTOR3(std::sin(yaw), -std::cos(yaw), 0.0f);
    }
    void Launch(int i)
    {
        AUnitCreateData_Target data;
        data.m_Position = D3DXVECTOR3(float(i % 10) * 12.0f - 54.0f, 0.0f, 20.0f + float(i / 10) * 12.0f);
        const D3DXVECTOR3 heading = Heading(i);
        FacingRotationFromDirection(heading, &data.m_Rotation);
        data.m_pStartSection = Root();
        data.m_Target = m_Beacon;
        AUnit* unit = g_pServerUnitManager->CreateUnit(m_bMissiles ? m_pMissile : m_pPlain, &data);
        m_Units[std::size_t(i)] = unit ? unit->GetId() : AUnitId();
        if (unit && !m_bMissiles)
            g_pPhysicsManager->SetLinearVelocity(unit->GetPhysicsObject(0), heading * kSpeed);
    }

    AGameTime m_Time;
    bool m_bMissiles;
    AUnitType* m_pMissile = nullptr;
    AUnitType* m_pPlain = nullptr;
    AUnitId m_Beacon;
    std::vector<AUnitId> m_Units;
    int m_Launches = 0;
};

double Measure(benchmark::State& state, bool missiles)
{
    g_pLogWriter = Quiet;
    TestSupport::HeadlessGame game;
    Scene scene(missiles);
    for (int i = 0; i < kSettleSteps; ++i)
        scene.Step();
    const int launches = scene.GetLaunches();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        scene.Step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Units made again per step: a missile that went at once would show here.
    if (state.iterations() > 0)
        state.counters["relaunched_per_step"] = double(scene.GetLaunches() - launches) / double(state.iterations());
    return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}

[[maybe_unused]] const bool g_Registered =
    BenchSupport::RegisterAgainstBaseline("BM_PlainFlight", "BM_MissileFlight", "missiles_over_plain", &Measure);

} // namespace
