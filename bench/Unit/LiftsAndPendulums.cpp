// A server step (physics and unit updates) with 100 shipped lifts, each
// carrying a crate, and 100 shipped pendulums swinging through a crate on
// the floor, moving; against the same pieces and crates standing still.
// MovingPieces reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "AgainstBaseline.h"
#include "Gimbrel/Log.h"
#include "Physics/PhysicsManager.h"
#include "Support/HeadlessGame.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "Unit/UnitMechanics.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"
#include "tests/Support/TestFloor.h"

namespace
{

constexpr int kPieces = 100;
constexpr int kRow = 10;
constexpr float kStep = 1.0f / 30.0f;
constexpr int kSettleSteps = 30;

void Quiet(int, const char*, va_list) {}

class MechanicsScene
{
public:
    explicit MechanicsScene(bool moving)
    {
        g_pLogWriter = Quiet;
        g_pServerWorldMapManager->CreateMapArea();
        g_pServerWorldMapManager->CreateEmptyContent();
        AUnitCreateData floor;
        floor.m_pStartSection = Root();
        g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVTestFloor::StaticClassInfo(), &floor);
        for (int i = 0; i < kPieces; ++i)
        {
            const float x = float(i % kRow) * 14.0f - 70.0f, y = float(i / kRow) * 14.0f;
            // Lifts north of the x axis, their tops 0.5 above the floor.
            AUnit* lift = MakePiece("lift", D3DXVECTOR3(x, y + 10.0f, 0.5f));
            lift->HandleCommand("height", "6");
            lift->HandleCommand("period", "2");
            lift->HandleCommand("enabled", moving ? "1" : "0");
            if (i == 0)
                m_pFirstLift = lift;
            Make("crate", D3DXVECTOR3(x, y + 10.0f, 1.52f));
            // Pendulums south of it, a crate under each pivot.
            AUnit* pendulum = MakePiece("pendulum", D3DXVECTOR3(x, -y - 10.0f, 10.0f));
            pendulum->HandleCommand("period", "3");
            pendulum->HandleCommand("enabled", moving ? "1" : "0");
            Make("crate", D3DXVECTOR3(x, -y - 10.0f, 1.02f));
        }
        for (int i = 0; i < kSettleSteps; ++i)
            Step();
        // The scene is what it claims: the first lift has risen, or stands.
        const float risen = m_pFirstLift->GetPhysicsObject(0)->GetPosition().z - 0.5f;
        if ((risen > 0.01f) != moving)
            std::abort();
    }
    ~MechanicsScene()
    {
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        g_pServerWorldMapManager->Unload();
    }

    // The world map's task updates the units, then physics steps and the
    // unit manager sweeps.
    void Step()
    {
        g_pServerWorldMapManager->Run(kStep);
        g_pPhysicsManager->Run(kStep);
        g_pServerUnitManager->Run(kStep);
    }

private:
    AUnit* m_pFirstLift = nullptr;

    AMapAreaSection* Root() { return g_pServerWorldMapManager->GetMapArea()->GetRootSection(); }
    AUnit* Make(const char* type, const D3DXVECTOR3& at)
    {
        AUnitCreateData data;
        data.m_Position = at;
        data.m_pStartSection = Root();
        return g_pServerUnitManager->CreateUnitByName(type, &data);
    }
    // A shipped piece of the model of its type's name.
    AUnit* MakePiece(const char* type, const D3DXVECTOR3& at)
    {
        AUnitCreateData_Model data;
        data.m_Position = at;
        data.m_pStartSection = Root();
        data.SetModelName(type);
        AUnit* unit = CreateModelUnit(type, &data);
        if (!unit)
            std::abort();
        return unit;
    }
};

double SecondsPerStep(benchmark::State& state, bool moving)
{
    TestSupport::HeadlessGame game;
    MechanicsScene scene(moving);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        scene.Step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}

[[maybe_unused]] const bool g_Registered =
    BenchSupport::RegisterAgainstBaseline("BM_StandingPieces", "BM_MovingPieces", "ratio_to_standing", &SecondsPerStep);

} // namespace
