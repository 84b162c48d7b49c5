// Shadows and debug drawing at 800 x 600 on the software rasteriser (run
// under Xvfb). Frames of the welded test grid with 20 test cars held above
// it at r_Shadows 0, 1 (set after the render start, as the console does) and
// 2, and the shadow pass alone, each against the frame without shadows;
// 1000 debug lines and 100 triangles a frame against the same vertices
// drawn with bare GL. The baselines run first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "Render/DebugShader.h"
#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "Render/RenderFrustum.h"
#include "Render/ShadowMapRenderer.h"
#include "Render/TextureEffect.h"
#include "RenderSession.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"
#include "bench/Baselines/Graphics/GlLineReference.h"
#include "tools/scene/SceneLevel.h"
#include "tools/scene/SceneUnit.h"

namespace
{

using RenderBench::MainWindow;
using RenderBench::SecondsPerFrame;
using RenderBench::Session;
using RenderBench::StartSession;

// Builds a scene or a set of debug vertices inside a fresh session for each benchmark, draws it in
// a timed loop and reports wall-clock seconds per frame as counters. Two globals carry baseline
// times from one benchmark to later ones: the level 0 shadow frame writes one, the bare GL drawing
// the other. The library runs benchmarks in the order they are registered, so each baseline has to
// stay registered ahead of the benchmarks that divide by it.
constexpr int kWidth = 800, kHeight = 600;
constexpr uint32_t kClear = 0xFF282828;
constexpr int kCars = 20;

class VisibleState : public AGameState
{
public:
    bool IsSceneVisible() override { return true; }
};

// The render objects made at the start level, then the level set as the
// console would; the grid, the cars and a camera 45 degrees above.
struct ShadowScene
{
    // The two levels differ when a benchmark wants render objects made at one value of r_Shadows
    // and frames drawn at another; passing the same value twice gives the plain case.
    ShadowScene(Session& session, int startLevel, int level) : render(session.Render())
    {
        // The creation mode is 2 only while the state manager is constructed and goes back to 0 at
        // once, so the objects made after it are not created under it.
        g_NetworkedCreationMode = 2;
        states = std::make_unique<AGameStateManager>();
        g_NetworkedCreationMode = 0;
        states->PushState(new VisibleState());
        cameras = std::make_unique<ACameraManager>();
        cameras->GetActiveCamera()->SetPlanes(1.0f, 120.0f);
        r_Shadows.SetInt(startLevel);
        render->CreateRenderObjects();
        r_Shadows.SetInt(level);
        // The sky shader is found by its class name and switched off, so its cost is in neither
        // the baseline nor the frames compared with it.
        for (AShader* s = render->GetShaders().GetFirst(); s; s = render->GetShaders().GetNext(s))
            if (std::strcmp(s->GetClassInfo()->GetName(), "ASkyShader") == 0)
                s->SetEnabled(false);
        effects = std::make_unique<AEffectManager>();
        models = std::make_unique<AModelManager>();
        level_.BuildTestGrid(*models, 8, 8);
        for (int i = 0; i < kCars; ++i)
        {
            cars.push_back(std::make_unique<ASceneVehicle>(models->GetModel("testcar", 0),
                                                           models->GetModel("testwheel", 0),
                                                           ASceneVehicle::kTestCarWheels));
            // Five cars to a row, four rows, all at height 3. The divisions are on integers before
            // the cast: car 7 has column 2 and row 1, which gives x = 0, y = -6 and 2.1 as the
            // second placement argument.
            cars.back()->SetPlacement(ScenePlacement(
                D3DXVECTOR3(float(i % 5 - 2) * 5.0f, float(i / 5 - 2) * 6.0f, 3.0f), 0.3f * float(i)));
        }
        // From (0, -30, 30) this direction meets the ground plane at the origin, the middle column
        // of the cars.
        D3DXVECTOR3 direction(0.0f, 1.0f, -1.0f);
        D3DXVec3Normalize(&direction, &direction);
        cameras->GetActiveCamera()->SetLookDirection(D3DXVECTOR3(0.0f, -30.0f, 30.0f), direction);
        // The welded batches are built at the first update.
        render->UpdateShaders(0.016f);
        // One whole frame is drawn here, before a caller starts its clock, so first-frame work
        // stays out of the measured loop.
        render->RenderFrame();
    }
    // Takes the scene down in the reverse of its construction. The cars and level pieces were made
    // from the model manager's models, so they go before it. The pool is a plain member declared
    // ahead of the managers and outlives them all.
    ~ShadowScene()
    {
        cars.clear();
        level_.Clear();
        models.reset();
        effects.reset();
        cameras.reset();
        states.reset();
    }

    // Borrowed from the session, which therefore has to be declared before the scene and outlive
    // it.
    ARenderManager* render;
    AModelTextureEffectPool pool;
    std::unique_ptr<AGameStateManager> states;
    std::unique_ptr<ACameraManager> cameras;
    std::unique_ptr<AEffectManager> effects;
    std::unique_ptr<AModelManager> models;
    ASceneLevel level_;
    std::vector<std::unique_ptr<ASceneVehicle>> cars;
};

// Seconds per frame at level 0; zero means that the baseline has not run, for example because a
// filter left it out.
double g_NoShadowSeconds = 0.0;

// Adds the ratio to the baseline, or no counter when there is none to divide by. A 15 ms frame
// over a 10 ms baseline reports 1.5.
void Report(benchmark::State& state, double seconds)
{
    if (g_NoShadowSeconds > 0.0)
        state.counters["over_no_shadows"] = seconds / g_NoShadowSeconds;
}

// Arg: the level. 0 is the baseline of the others.
void BM_ShadowFrame(benchmark::State& state)
{
    auto session = StartSession(state, kWidth, kHeight);
    if (!session)
        return;
    const int level = int(state.range(0));
    // Level 1 is the case of a change after the start: the objects are made at 2 and the variable
    // then drops to 1. Levels 0 and 2 start at their own value.
    ShadowScene scene(*session, level == 1 ? 2 : level, level);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        scene.render->UpdateShaders(0.016f);
        scene.render->RenderFrame();
    }
    const double seconds = SecondsPerFrame(start, state);
    // Stored before the report, so level 0 compares with itself and shows 1. The library may call
    // this function several times while it settles the iteration count; the last call's value
    // stays.
    if (level == 0)
        g_NoShadowSeconds = seconds;
    // Read after the loop, so these counters describe the state the last frame left behind.
    AShadowMapRenderer* shadows = scene.render->GetShadowRenderer();
    state.counters["decals"] = double(shadows->GetDecalsUsed());
    state.counters["shadow_pass"] = shadows->IsPassBegun() ? 1.0 : 0.0;
    Report(state, seconds);
}
BENCHMARK(BM_ShadowFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The light's pass of r_Shadows 2, then an empty presented frame so that
// the rasteriser finishes its work.
void BM_ShadowPassAlone(benchmark::State& state)
{
    auto session = StartSession(state, kWidth, kHeight);
    if (!session)
        return;
    ShadowScene scene(*session, 2, 2);
    Gfx::Device* device = scene.render->GetDevice();
    // The loop calls the shadow pass directly and not through RenderFrame, so the frustum is set
    // up here. Once is enough because the camera does not move.
    scene.render->GetFrustum()->UpdateFromCamera();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        scene.render->RenderShadowScene();
        device->Clear(0, nullptr, Gfx::ClearFlag::Target | Gfx::ClearFlag::ZBuffer, kClear, 1.0f, 0);
        device->BeginScene();
        scene.render->EndFrame();
    }
    // The time of the pass plus the empty frame is divided by that of a whole frame at level 0, so
    // 0.5 means half a shadowless frame.
    Report(state, SecondsPerFrame(start, state));
}
BENCHMARK(BM_ShadowPassAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- debug drawing ------------------------------------------------------------

double g_BareDebugSeconds = 0.0;

// 1000 lines and 100 triangles in front of a camera at the origin looking
// along +y, as the reference's vertices.
std::vector<Platform::GlLineReference::Vertex> DebugVertices()
{
    // Line vertices come first, two for each line, then three for each triangle. Both debug
    // benchmarks split the array at MAX_LINES * 2, so this order must hold.
    std::vector<Platform::GlLineReference::Vertex> vertices;
    for (int i = 0; i < ADebugShader::MAX_LINES; ++i)
    {
        const float x = float(i % 50) * 0.4f - 10.0f, z = float(i / 50) * 0.5f - 5.0f;
        const uint32_t colour = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        vertices.push_back({x, 20.0f, z, colour});
        vertices.push_back({x + 0.3f, 22.0f, z + 0.4f, colour});
    }
    for (int i = 0; i < ADebugShader::MAX_TRIANGLES; ++i)
    {
        // Ten triangles to a row, at y = 18 and so nearer the camera than the lines: triangle 23
        // starts at x = -4, z = -3.
        const float x = float(i % 10) * 2.0f - 10.0f, z = float(i / 10) * 1.0f - 5.0f;
        vertices.push_back({x, 18.0f, z, 0xFF20A040u});
        vertices.push_back({x + 1.5f, 18.0f, z, 0xFF20A040u});
        vertices.push_back({x, 18.0f, z + 0.8f, 0xFF20A040u});
    }
    return vertices;
}

void LookAlongY(ACameraManager& cameras)
{
    // The vertices lie between y = 18 and y = 22, well inside these planes.
    cameras.GetActiveCamera()->SetPlanes(1.0f, 100.0f);
    cameras.GetActiveCamera()->SetLookDirection(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
}

void BM_DebugLinesBareGl(benchmark::State& state)
{
    auto session = StartSession(state, kWidth, kHeight);
    if (!session)
        return;
    ACameraManager cameras;
    LookAlongY(cameras);
    D3DXMATRIX view, projection;
    // The camera's matrix places it in the world; the inverse takes world points into its space.
    // The projection comes from the render manager, so the bare drawing uses the engine's own.
    D3DXMatrixInverseRigid(&view, &GetCurrentCamera()->GetMatrix());
    session->Render()->GetProjectionMatrix(&projection);
    const std::vector<Platform::GlLineReference::Vertex> vertices = DebugVertices();
    Platform::GlLineReference reference;
    const size_t lineVertices = size_t(ADebugShader::MAX_LINES) * 2;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (!reference.Draw(kWidth, kHeight, &view._11, &projection._11, kClear, vertices.data(), lineVertices,
                            vertices.size() - lineVertices))
        {
            state.SkipWithError("bare GL draw failed");
            break;
        }
        MainWindow()->Swap();
    }
    g_BareDebugSeconds = SecondsPerFrame(start, state);
}
BENCHMARK(BM_DebugLinesBareGl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DebugLinesFrame(benchmark::State& state)
{
    auto session = StartSession(state, kWidth, kHeight);
    if (!session)
        return;
    ACameraManager cameras;
    LookAlongY(cameras);
    // The variable outlives a session's scene, and the shadow benchmarks leave it at their last
    // level, so it is set back before the render objects are made.
    r_Shadows.SetInt(0);
    ARenderManager* render = session->Render();
    render->CreateRenderObjects();
    ADebugShader* debug = g_pDebugShader;
    const std::vector<Platform::GlLineReference::Vertex> vertices = DebugVertices();
    const size_t lineVertices = size_t(ADebugShader::MAX_LINES) * 2;
    auto point = [](const Platform::GlLineReference::Vertex& v) { return D3DXVECTOR3(v.x, v.y, v.z); };
    int drawnLines = 0, drawnTriangles = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < lineVertices; i += 2)
            debug->AddLine(point(vertices[i]), point(vertices[i + 1]), vertices[i].colour, vertices[i + 1].colour,
                           0.0f);
        // The bound keeps all three corners inside the array. AddTriangle takes a single colour,
        // and the first corner's will do because the three are equal.
        for (size_t i = lineVertices; i + 2 < vertices.size(); i += 3)
            debug->AddTriangle(point(vertices[i]), point(vertices[i + 1]), point(vertices[i + 2]),
                               vertices[i].colour, 0.0f);
        // Counted after queuing and before the update and the drawing, so the counters show what
        // the last frame was given to draw.
        drawnLines = debug->GetLineCount();
        drawnTriangles = debug->GetTriangleCount();
        render->UpdateShaders(0.016f);
        render->RenderFrame();
    }
    const double seconds = SecondsPerFrame(start, state);
    state.counters["lines"] = double(drawnLines);
    state.counters["triangles"] = double(drawnTriangles);
    if (g_BareDebugSeconds > 0.0)
        state.counters["over_bare_gl"] = seconds / g_BareDebugSeconds;
}
BENCHMARK(BM_DebugLinesFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
