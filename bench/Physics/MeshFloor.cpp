// Objects on a generated 10,000-triangle floor mesh. One world step of 200
// spheres, boxes and capsules resting and rolling on it, alone and with 8
// sprung four-wheel rigs: the physics manager (its broad phase over one
// group, mesh contacts with their triangle data, the mesh passes, queued
// contact joints, validation) against bare ODE doing the same scene with the
// same trimesh data, a hash space, dCollide and plain contact joints (the
// rigs' suspensions as plain slider joints). BareOdeMeshStep reports the
// ratio. Then the collision model's load of that floor against the parse of
// its .x text alone; XParseAlone reports that ratio. fallen_through counts
// the bodies below the floor after settling (0 when the scene is sound).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <ode/ode.h>

#include "Gimbrel/Log.h"
#include "Physics/CollisionModelManager.h"
#include "Physics/PhysicsManager.h"
#include "Platform/Mesh/XFile.h"
#include "Root/FileManager.h"
#include "bench/Physics/BareOde.h"
#include "tests/Source/Physics/PhysicsRig.h"

namespace
{

// 200 bodies in rows of 20 give ten rows, which BodyPosition spreads over one end of the floor.
constexpr int kBodies = 200;
constexpr int kRow = 20;
constexpr dReal kStep = 1.0 / 30.0;
// 60 steps of 1/30 s are two simulated seconds, run before timing so that the bodies have dropped
// onto the floor and contacts exist.
constexpr int kSettleSteps = 60;
constexpr float kRigErp = 0.2f;
constexpr float kRigCfm = 0.02f;
// 50 x 100 quads of 1.2: 10,000 triangles over 60 x 120.
constexpr int kCellsX = 50;
constexpr int kCellsY = 100;
constexpr float kCell = 1.2f;
const char* const kFloorName = "floor10k";

// Seconds per step keyed by the number of rigs, written by the manager benchmark and read by the
// bare one. The library may call a benchmark several times with growing iteration counts; the last
// call's value stays.
std::map<int, double> g_ManagerSecondsPerStep;
// Zero means that the load has not been measured, and BM_XParseAlone then reports no ratio.
double g_LoadSeconds = 0;

void Quiet(int, const char*, va_list) {}

// Stays within -0.3 and 0.3, which the fall test at z = -1 relies on: no point of the floor comes
// near that limit.
float Height(float x, float y)
{
    return 0.3f * std::sin(x * 0.3f) * std::cos(y * 0.3f);
}

// Writes 51 * 101 = 5151 vertices and 50 * 100 = 5000 four-cornered faces, which become 10,000
// triangles once each face is split in two.
std::string FloorText()
{
    std::ostringstream out;
    const int columns = kCellsX + 1, rows = kCellsY + 1;
    out << "xof 0303txt 0032\nMesh Floor {\n" << columns * rows << ";\n";
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
        {
            const float x = float(i) * kCell, y = float(j) * kCell;
            // The format wants a comma between entries and a semicolon after the last. For the
            // last vertex, i = 50 and j = 100, the sum is 50 + 5100 + 1 = 5151, no longer below
            // the count, so the list is closed.
            out << x << ";" << y << ";" << Height(x, y) << ";" << (i + j * columns + 1 < columns * rows ? ",\n" : ";\n");
        }
    out << kCellsX * kCellsY << ";\n";
    for (int j = 0; j < kCellsY; ++j)
        for (int i = 0; i < kCellsX; ++i)
        {
            const int a = i + j * columns;
            // The corners run counter-clockwise seen from above: face 0 is 0, 1, 52, 51. Another
            // order would turn the face over.
            out << "4;" << a << "," << a + 1 << "," << a + 1 + columns << "," << a + columns
                << (i + 1 == kCellsX && j + 1 == kCellsY ? ";;\n" : ";,\n");
        }
    // A single upward normal serves the whole floor, so each face names index 0 four times. The
    // slopes of Height are not reflected in it.
    out << "MeshNormals { 1; 0;0;1;; " << kCellsX * kCellsY << ";\n";
    for (int f = 0; f < kCellsX * kCellsY; ++f)
        out << "4;0,0,0,0;" << (f + 1 < kCellsX * kCellsY ? "," : ";") << "\n";
    out << "}\nMeshTextureCoords { " << columns * rows << ";\n";
    for (int v = 0; v < columns * rows; ++v)
        out << "0.5;0.5;" << (v + 1 < columns * rows ? "," : ";") << "\n";
    out << "}\nMeshMaterialList { 1; 1; 0;;\nMaterial Material__1_concrete { 1;1;1;1;; 4; 0;0;0;; 0;0;0;; "
           "TextureFilename { \"concrete.tga\"; } }\n}\n}\n";
    return out.str();
}

// A game folder holding the floor, the file manager and the collision models.
class FloorFolder
{
public:
    // The previous directory is taken in the initializer, before the body changes it. The text is
    // written to disk and the directory entered before the managers are built, so they start with
    // the floor in place.
    FloorFolder() : m_Previous(std::filesystem::current_path())
    {
        g_pLogWriter = Quiet;
        // The process id in the name keeps two runs at the same time from deleting each other's
        // folder.
        m_Folder = std::filesystem::temp_directory_path() / ("quill_bench_meshfloor_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder / "art");
        std::filesystem::create_directories(m_Folder / "game");
        m_Text = FloorText();
        std::ofstream(m_Folder / "art" / (std::string(kFloorName) + ".x")) << m_Text;
        std::filesystem::current_path(m_Folder);
        m_Files = std::make_unique<AFileManager>();
        m_Models = std::make_unique<ACollisionModelManager>();
    }
    ~FloorFolder()
    {
        m_Models.reset();
        m_Files.reset();
        // The process has to leave the folder before it is removed, and the managers are already
        // gone by then.
        std::filesystem::current_path(m_Previous);
        std::filesystem::remove_all(m_Folder);
    }
    ACollisionModelManager& Models() { return *m_Models; }
    const std::string& Text() const { return m_Text; }

private:
    std::filesystem::path m_Previous;
    std::filesystem::path m_Folder;
    std::string m_Text;
    std::unique_ptr<AFileManager> m_Files;
    std::unique_ptr<ACollisionModelManager> m_Models;
};

// Bodies span x 5 to 52.5 and y 5 to 27.5, inside the 60 by 120 floor. They start at z = 1.2,
// above its highest point.
D3DXVECTOR3 BodyPosition(int i)
{
    return D3DXVECTOR3(5.0f + float(i % kRow) * 2.5f, 5.0f + float(i / kRow) * 2.5f, 1.2f);
}

// Every third body rolls.
D3DXVECTOR3 BodyVelocity(int i)
{
    // The same i % 3 picks the shape in both step benchmarks, and case 0 is the sphere, so the
    // rolling bodies are the spheres.
    return i % 3 == 0 ? D3DXVECTOR3(1.0f, 0.5f, 0.0f) : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// Eight rigs stand at x 5 to 47 on y = 100, far from the loose bodies, whose last row is at y =
// 27.5.
D3DXVECTOR3 RigPosition(int i)
{
    return D3DXVECTOR3(5.0f + float(i) * 6.0f, 100.0f, 1.6f);
}

void BM_MeshFloorManagerStep(benchmark::State& state)
{
    FloorFolder folder;
    APhysicsManager manager;
    manager.SetGatherer(&GatherAllObjects, nullptr);
    std::vector<std::unique_ptr<APhysicsObject>> objects;
    ACollisionModelInstance instance(folder.Models().GetModel(kFloorName));
    {
        APhysicsObjectCreateData data;
        data.m_pCollisionModelInstance = &instance;
        objects.push_back(std::make_unique<APhysicsObject>());
        manager.CreateModelObject(objects.back().get(), data);
        // A failed load shows up as an object without a geom. Going on would time bodies in free
        // fall, so the benchmark stops with an error.
        if (!objects.back()->GetGeom())
        {
            state.SkipWithError("floor did not load");
            return;
        }
    }
    for (int i = 0; i < kBodies; ++i)
    {
        // One set of data serves all three shapes. The sizes have to match those in
        // BM_BareOdeMeshStep: radius 0.5, box side 1, capsule length 1.
        APhysicsObjectCreateData data;
        data.m_Position = BodyPosition(i);
        data.m_LinearVelocity = BodyVelocity(i);
        data.m_bDynamic = true;
        data.m_HalfExtents = D3DXVECTOR3(0.5f, 0.5f, 0.5f);
        data.m_MassExtents = D3DXVECTOR3(1, 1, 1);
        data.m_fRadius = 0.5f;
        data.m_fLength = 1.0f;
        objects.push_back(std::make_unique<APhysicsObject>());
        APhysicsObject* object = objects.back().get();
        switch (i % 3)
        {
        case 0: manager.CreateSphereObject(object, data); break;
        case 1: manager.CreateBoxObject(object, data); break;
        default: manager.CreateCapsuleObject(object, data); break;
        }
        // Bodies at rest would otherwise fall asleep and drop out of the simulation, and the step
        // would get cheaper the longer the benchmark ran. The bare scene does the same.
        dBodySetAutoDisableFlag(object->GetBody(), 0);
    }
    const int rigs = int(state.range(0));
    for (int i = 0; i < rigs; ++i)
        QuillTest::BuildWheelRig(manager, objects, RigPosition(i), kRigErp, kRigCfm);
    for (int i = 0; i < kSettleSteps; ++i)
        manager.Run(float(kStep));
    int fallen = 0;
    for (APhysicsObject* object : manager.GetBodyObjects())
        fallen += object->GetPosition().z < -1.0f ? 1 : 0;
    state.counters["fallen_through"] = fallen;

    // The loop is timed by hand as well, because the other benchmark needs the seconds per step as
    // a number. Set-up and settling lie outside the span.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        manager.Run(float(kStep));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        g_ManagerSecondsPerStep[rigs] = seconds / double(state.iterations());
    // The objects are taken out while the manager and the floor's model instance still exist; the
    // instance, declared last, is the first local to be destroyed.
    for (auto& object : objects)
        manager.DestroyObject(object.get());
}
BENCHMARK(BM_MeshFloorManagerStep)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareOdeMeshStep(benchmark::State& state)
{
    FloorFolder folder;
    ACollisionModel* floor = folder.Models().GetModel(kFloorName);
    // No physics object triggers the load here, so it is asked for directly before the trimesh
    // data is used.
    if (!floor->EnsureLoaded())
    {
        state.SkipWithError("floor did not load");
        return;
    }
    BareOde::Scene scene;
    // The geom uses the model's trimesh data without a copy. The scene is declared after the
    // folder and is therefore destroyed first, while the data still exists.
    dGeomID mesh = dCreateTriMesh(scene.space, floor->GetTrimeshData(), nullptr, nullptr, nullptr);
    // Switches off the trimesh's temporal coherence for each class, so no collision results are
    // carried over from the step before.
    for (int geomClass : {dSphereClass, dBoxClass, dCapsuleClass})
        dGeomTriMeshEnableTC(mesh, geomClass, 0);
    for (int i = 0; i < kBodies; ++i)
    {
        dMass mass;
        dGeomID geom;
        switch (i % 3)
        {
        case 0:
            geom = dCreateSphere(scene.space, 0.5);
            dMassSetSphereTotal(&mass, 1, 0.5);
            break;
        case 1:
            geom = dCreateBox(scene.space, 1, 1, 1);
            dMassSetBoxTotal(&mass, 1, 1, 1, 1);
            break;
        default:
            geom = dCreateCapsule(scene.space, 0.5, 1);
            // Direction 3 is the z axis, the one ODE's capsule geom lies along; mass and shape
            // have to agree.
            dMassSetCapsuleTotal(&mass, 1, 3, 0.5, 1);
            break;
        }
        dBodyID body = BareOde::AddBody(scene, geom, BodyPosition(i), mass);
        dBodySetAutoDisableFlag(body, 0);
        const D3DXVECTOR3 v = BodyVelocity(i);
        dBodySetLinearVel(body, v.x, v.y, v.z);
    }
    const int rigs = int(state.range(0));
    for (int r = 0; r < rigs; ++r)
        BareOde::AddRig(scene, RigPosition(r), kRigErp, kRigCfm);
    auto step = [&scene] { BareOde::Step(scene, kStep); };
    for (int i = 0; i < kSettleSteps; ++i)
        step();
    int fallen = 0;
    for (dBodyID body : scene.bodies)
        fallen += dBodyGetPosition(body)[2] < -1.0 ? 1 : 0;
    state.counters["fallen_through"] = fallen;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The ratio needs the manager benchmark to have run first with the same rig count. When a
    // filter leaves it out, the lookup fails and no counter appears. With 3 ms managed and 2 ms
    // bare it reads 1.5.
    auto managed = g_ManagerSecondsPerStep.find(rigs);
    if (state.iterations() > 0 && seconds > 0.0 && managed != g_ManagerSecondsPerStep.end())
        state.counters["manager_over_bare"] = managed->second / (seconds / double(state.iterations()));
}
BENCHMARK(BM_BareOdeMeshStep)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Creates and deletes the model in every iteration, since a model that is already loaded would
// leave EnsureLoaded nothing to measure. The stored seconds cover the load alone, while the
// library's own time includes creation and deletion too.
void BM_CollisionModelLoad(benchmark::State& state)
{
    FloorFolder folder;
    double seconds = 0;
    for (auto _ : state)
    {
        ACollisionModel* model = folder.Models().CreateModel(kFloorName);
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = model->EnsureLoaded();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(loaded);
        folder.Models().DeleteModel(model);
    }
    if (state.iterations() > 0)
        g_LoadSeconds = seconds / double(state.iterations());
}
BENCHMARK(BM_CollisionModelLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Parses the text already held in memory, with a fresh XFile each time, so no disk access is
// counted. The ratio relies on BM_CollisionModelLoad having run before.
void BM_XParseAlone(benchmark::State& state)
{
    FloorFolder folder;
    const std::string& text = folder.Text();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        Mesh::XFile file;
        std::string error;
        benchmark::DoNotOptimize(file.Parse(text.data(), text.size(), &error));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0 && seconds > 0.0 && g_LoadSeconds > 0.0)
        state.counters["load_over_parse"] = g_LoadSeconds / (seconds / double(state.iterations()));
}
BENCHMARK(BM_XParseAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
