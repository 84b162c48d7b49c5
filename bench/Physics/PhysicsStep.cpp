// One world step of 200 boxes resting on a floor, alone and with 8 sprung
// four-wheel rigs: the physics manager (its broad phase over one group,
// contact building, queued contact joints with our row targets, validation)
// against bare ODE doing the same scene with a hash space and dSpaceCollide
// (the rigs' suspensions as the plain slider joints slider2 stands on).
// BareOdeStep reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include <ode/ode.h>

#include "Gimbrel/Log.h"
#include "Physics/PhysicsManager.h"
#include "tests/Source/Physics/PhysicsRig.h"

namespace
{

constexpr int kBodies = 200;
constexpr int kRow = 20;
constexpr dReal kStep = 1.0 / 30.0;
constexpr int kSettleSteps = 60;

constexpr float kRigErp = 0.2f;
constexpr float kRigCfm = 0.02f;

// Seconds per managed step by rig count.
std::map<int, double> g_ManagerSecondsPerStep;

void Quiet(int, const char*, va_list) {}

D3DXVECTOR3 BodyPosition(int i)
{
    return D3DXVECTOR3(float(i % kRow) * 2.5f, float(i / kRow) * 2.5f, 1.0f);
}

D3DXVECTOR3 RigPosition(int i)
{
    return D3DXVECTOR3(float(i) * 6.0f, 40.0f, 1.2f);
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
    const int rigs = int(state.range(0));
    for (int i = 0; i < rigs; ++i)
        QuillTest::BuildWheelRig(manager, objects, RigPosition(i), kRigErp, kRigCfm);
    for (int i = 0; i < kSettleSteps; ++i)
        manager.Run(float(kStep));

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        manager.Run(float(kStep));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        g_ManagerSecondsPerStep[rigs] = seconds / double(state.iterations());
    for (auto& object : objects)
        manager.DestroyObject(object.get());
}
BENCHMARK(BM_PhysicsManagerStep)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// A body for the geom, with the mass of a box (the geom's sides) or a sphere.
dBodyID AddBareBody(BareScene& scene, dGeomID geom, const D3DXVECTOR3& at, float massTotal, bool box)
{
    dBodyID body = dBodyCreate(scene.world);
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
    dBodySetMass(body, &mass);
    dGeomSetBody(geom, body);
    dBodySetPosition(body, at.x, at.y, at.z);
    return body;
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
        AddBareBody(scene, dCreateBox(scene.space, 2, 2, 2), BodyPosition(i), 1.0f, true);
    const int rigs = int(state.range(0));
    for (int r = 0; r < rigs; ++r)
    {
        const D3DXVECTOR3 at = RigPosition(r);
        const D3DXVECTOR3& half = QuillTest::kRigChassisHalf;
        dBodyID chassis = AddBareBody(scene, dCreateBox(scene.space, 2 * half.x, 2 * half.y, 2 * half.z), at,
                                      QuillTest::kRigChassisMass, true);
        for (const D3DXVECTOR3& corner : QuillTest::kRigCorners)
        {
            const D3DXVECTOR3 p = at + corner - D3DXVECTOR3(0, 0, QuillTest::kRigWheelDrop);
            dBodyID wheel =
                AddBareBody(scene, dCreateSphere(scene.space, QuillTest::kRigWheelRadius), p, 0.5f, false);
            dJointID slider = dJointCreateSlider(scene.world, nullptr);
            dJointAttach(slider, wheel, chassis);
            dJointSetSliderAxis(slider, 0, 0, 1);
            dJointSetSliderParam(slider, dParamLoStop, 0);
            dJointSetSliderParam(slider, dParamHiStop, 0);
            dJointSetSliderParam(slider, dParamStopERP, kRigErp);
            dJointSetSliderParam(slider, dParamStopCFM, kRigCfm);
        }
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
    auto managed = g_ManagerSecondsPerStep.find(rigs);
    if (state.iterations() > 0 && seconds > 0.0 && managed != g_ManagerSecondsPerStep.end())
        state.counters["manager_over_bare"] = managed->second / (seconds / double(state.iterations()));
    dJointGroupDestroy(scene.contacts);
    dSpaceDestroy(scene.space);
    dWorldDestroy(scene.world);
}
BENCHMARK(BM_BareOdeStep)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
