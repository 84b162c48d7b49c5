// One world step of 200 boxes resting on a floor: the physics manager
// (its broad phase over one group, contact building, queued contact joints
// with our row targets, validation) against bare ODE doing the same scene
// with a hash space and dSpaceCollide. BareOdeStep reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <ode/ode.h>

#include "Gimbrel/Log.h"
#include "Physics/PhysicsManager.h"

namespace
{

constexpr int kBodies = 200;
constexpr int kRow = 20;
constexpr dReal kStep = 1.0 / 30.0;
constexpr int kSettleSteps = 60;

double g_ManagerSecondsPerStep = 0.0;

void Quiet(int, const char*, va_list) {}

D3DXVECTOR3 BodyPosition(int i)
{
    return D3DXVECTOR3(float(i % kRow) * 2.5f, float(i / kRow) * 2.5f, 1.0f);
}

void BM_PhysicsManagerStep(benchmark::State& state)
{
    g_pLogWriter = Quiet;
    APhysicsManager manager;
    manager.SetGatherer(&GatherAllObjects, nullptr);
    std::vector<std::unique_ptr<APhysicsObject>> objects;
    auto make = [&](D3DXVECTOR3 position, D3DXVECTOR3 half, bool dynamic) {
        APhysicsObjectCreateData data;
        data.m_Position = position;
        data.m_HalfExtents = half;
        data.m_MassExtents = half * 2.0f;
        data.m_bDynamic = dynamic;
        objects.push_back(std::make_unique<APhysicsObject>());
        manager.CreateBoxObject(objects.back().get(), data);
        if (dynamic)
            dBodySetAutoDisableFlag(objects.back()->GetBody(), 0);
    };
    make(D3DXVECTOR3(25, 25, -1), D3DXVECTOR3(60, 60, 1), false);
    for (int i = 0; i < kBodies; ++i)
        make(BodyPosition(i), D3DXVECTOR3(1, 1, 1), true);
    for (int i = 0; i < kSettleSteps; ++i)
        manager.Run(float(kStep));

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        manager.Run(float(kStep));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        g_ManagerSecondsPerStep = seconds / double(state.iterations());
    for (auto& object : objects)
        manager.DestroyObject(object.get());
}
BENCHMARK(BM_PhysicsManagerStep)->Unit(benchmark::kMillisecond)->UseRealTime();

struct BareScene
{
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    std::vector<dContact> buffer = std::vector<dContact>(kPhysicsContactsPerMover);
};

void NearCallback(void* data, dGeomID a, dGeomID b)
{
    auto* scene = static_cast<BareScene*>(data);
    dBodyID bodyA = dGeomGetBody(a);
    dBodyID bodyB = dGeomGetBody(b);
    if (bodyA && bodyB && dAreConnectedExcluding(bodyA, bodyB, dJointTypeContact))
        return;
    const int n = dCollide(a, b, kPhysicsContactsPerMover, &scene->buffer[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i)
    {
        dContact& contact = scene->buffer[i];
        contact.surface = dSurfaceParameters{};
        contact.surface.mode = dContactApprox1_1 | dContactApprox1_2;
        contact.surface.mu = 1.0;
        dJointID joint = dJointCreateContact(scene->world, scene->contacts, &contact);
        dJointAttach(joint, bodyA, bodyB);
    }
}

void BM_BareOdeStep(benchmark::State& state)
{
    AOdeGuard guard;
    BareScene scene;
    scene.world = dWorldCreate();
    dWorldSetGravity(scene.world, 0, 0, kPhysicsGravity);
    dWorldSetERP(scene.world, kPhysicsErp);
    dWorldSetCFM(scene.world, kPhysicsCfm);
    dWorldSetContactMaxCorrectingVel(scene.world, kPhysicsMaxCorrectingVel);
    dWorldSetContactSurfaceLayer(scene.world, kPhysicsSurfaceLayer);
    scene.space = dHashSpaceCreate(nullptr);
    scene.contacts = dJointGroupCreate(0);
    dCreateBox(scene.space, 120, 120, 2);
    dGeomSetPosition(dSpaceGetGeom(scene.space, 0), 25, 25, -1);
    for (int i = 0; i < kBodies; ++i)
    {
        dGeomID geom = dCreateBox(scene.space, 2, 2, 2);
        dBodyID body = dBodyCreate(scene.world);
        dMass mass;
        dMassSetBoxTotal(&mass, 1.0, 2, 2, 2);
        dBodySetMass(body, &mass);
        dGeomSetBody(geom, body);
        const D3DXVECTOR3 p = BodyPosition(i);
        dBodySetPosition(body, p.x, p.y, p.z);
    }
    auto step = [&scene] {
        dSpaceCollide(scene.space, &scene, &NearCallback);
        dWorldQuickStep(scene.world, kStep);
        dJointGroupEmpty(scene.contacts);
    };
    for (int i = 0; i < kSettleSteps; ++i)
        step();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0 && seconds > 0.0 && g_ManagerSecondsPerStep > 0.0)
        state.counters["manager_over_bare"] = g_ManagerSecondsPerStep / (seconds / double(state.iterations()));
    dJointGroupDestroy(scene.contacts);
    dSpaceDestroy(scene.space);
    dWorldDestroy(scene.world);
}
BENCHMARK(BM_BareOdeStep)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
