// One server step of 32 humans walking under player control on a floor:
// world map, physics, the units' updates (controllers included) and a ghost
// write of each unit for two players, against the same 32 capsules as plain
// active units without controllers, moved at the walking velocity, doing
// the same step. BM_HumanStep reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "AgainstBaseline.h"
#include "Gimbrel/Log.h"
#include "Network/NetworkBitStream.h"
#include "tests/Source/Unit/ControllableTestSupport.h"
#include "World/WorldMapManager.h"

namespace
{

// Both variants run through the same code, so their times can be compared. Measure builds a Scene
// of the kind asked for, settles it and then clocks Step alone. Step first gives the units their
// input, then runs map, physics and unit manager, and last writes the ghosts, so that these carry
// the state the step ended with. Floor, grid, body and model settings are shared; class, control
// block, player index and kind of input differ.
constexpr int kHumans = 32;
constexpr float kStep = 1.0f / 50;
// 25 steps of 1/50 s: half a simulated second before the clock starts.
constexpr int kSettleSteps = 25;

void Quiet(int, const char*, va_list) {}

class Scene
{
public:
    explicit Scene(bool humans)
    {
        // Raised just while the map manager is constructed and put back at once, so that nothing
        // made later is created under it.
        g_NetworkedCreationMode = 1;
        m_pMap = new AWorldMapManager;
        g_NetworkedCreationMode = 0;
        m_pMap->CreateMapArea();
        m_pMap->CreateEmptyContent();
        AUnitType* floor = m_Managers.AddType("floor", ASVUnitActive::StaticClassInfo());
        UnitTest::AddPhysicsBlock(floor, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(200, 200, 1))->m_bDynamic =
            false;
        Create(floor, D3DXVECTOR3(0, 0, -1), -1);
        AUnitType* type = m_Managers.AddType(
            "walker", humans ? ASVUnitControllablePlayer::StaticClassInfo() : ASVUnitActive::StaticClassInfo());
        UnitTest::AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_CAPSULE, D3DXVECTOR3(0.4f, 0.4f, 1.0f))
            ->m_Mass = 2.0f;
        UnitTest::AddModelBlock(type, true, true, true);
        if (humans)
            UnitTest::AddHumanControl(type);
        // Rows of 8, 6 apart: unit 13 starts at x = 30, y = 6. The humans share player index 0, so
        // the two ghost writes are for their own player and for another.
        for (int i = 0; i < kHumans; ++i)
            m_Units.push_back(static_cast<ASVUnitActive*>(
                Create(type, D3DXVECTOR3(float(i % 8) * 6.0f, float(i / 8) * 6.0f, 0.95f), humans ? 0 : -1)));
    }
    ~Scene()
    {
        // This body runs before the members are destroyed, so the units go while map, managers and
        // physics still exist.
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        delete m_pMap;
    }
    void Step()
    {
        // The count drives the angle: 0.02 a step is 1 radian a simulated second, a full turn in
        // about 314 steps, and at speed 6 a circle of radius 6.
        ++m_Steps;
        for (int i = 0; i < kHumans; ++i)
        {
            // Each walks a circle of its own phase; the plain capsules are
            // given the walking velocity, so that they stay awake too.
            const float a = float(m_Steps) * 0.02f + float(i);
            if (!m_Units[i]->GetClassInfo()->IsKindOf(ASVUnitControllable::StaticClassInfo()))
            {
                m_Physics.SetLinearVelocity(m_Units[i]->GetPhysicsObject(0),
                                            D3DXVECTOR3(6.0f * std::cos(a), 6.0f * std::sin(a), 0.0f));
                continue;
            }
            APlayerControl control;
            control.m_AxisX = std::cos(a);
            control.m_AxisY = std::sin(a);
            static_cast<ASVUnitControllable*>(m_Units[i])->SetControl(control);
        }
        m_pMap->Run(kStep);
        m_Physics.Run(kStep);
        g_pServerUnitManager->Run(kStep);
        for (ASVUnitActive* unit : m_Units)
            for (int player = 0; player < 2; ++player)
            {
                ANetworkBitStream out;
                out.SetBuffer(m_Buffer, sizeof m_Buffer, 1);
                // The last argument is true on steps 16, 32, 48 and so on. The buffer is reused,
                // each write replacing the one before.
                unit->WriteGhost(out, player, (m_Steps & 15) == 0);
                benchmark::DoNotOptimize(out.GetWriteBytePosition());
            }
    }

private:
    AUnit* Create(AUnitType* type, const D3DXVECTOR3& position, int player)
    {
        AUnitCreateData data;
        data.m_pStartSection = m_pMap->GetMapArea()->GetRootSection();
        data.m_Position = position;
        data.m_PlayerIndex = player;
        return g_pServerUnitManager->CreateUnit(type, &data);
    }

    APhysicsManager m_Physics;
    UnitTest::Managers m_Managers;
    AWorldMapManager* m_pMap = nullptr;
    std::vector<ASVUnitActive*> m_Units;
    std::uint8_t m_Buffer[256] = {};
    int m_Steps = 0;
};

double Measure(benchmark::State& state, bool humans)
{
    g_pLogWriter = Quiet;
    Scene scene(humans);
    for (int i = 0; i < kSettleSteps; ++i)
        scene.Step();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        scene.Step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}

[[maybe_unused]] const bool g_Registered =
    BenchSupport::RegisterAgainstBaseline("BM_PlainActiveStep", "BM_HumanStep", "humans_over_plain", &Measure);

} // namespace
