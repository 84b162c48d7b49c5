// The welded shader's rebuild on the recording device (not recording): 300
// floor tiles on a 20 x 15 grid, every border welded to its neighbours,
// baked into their batch, against a plain copy of the same vertex and index
// bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Gimbrel/Log.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "Render/RenderState.h"
#include "Render/TextureEffect.h"
#include "Render/TextureManager.h"
#include "Render/WeldedShader.h"
#include "Root/FileManager.h"
#include "tools/scene/SceneLevel.h"

namespace
{

// Measures how much dearer baking the welded batches is than moving the bytes they end up holding.
// Each benchmark builds its own Grid, which silences the log, points the render state at its
// device, places the tiles and runs one shader update so that the batches exist. The copy
// benchmark runs first and leaves its seconds per iteration in a global, which the rebuild
// benchmark divides by.
void Quiet(int, const char*, va_list) {}

struct Grid
{
    Grid()
    {
        const char* game = std::getenv("QUILL_GAME_DIR");
        std::filesystem::current_path(game ? game : "game");
        g_pLogWriter = &Quiet;
        device.recording = false;
        RenderState::Init(&device);
        RenderState::Reset();
        files = std::make_unique<AFileManager>();
        textures = std::make_unique<ATextureManager>();
        effects = std::make_unique<AEffectManager>();
        models = std::make_unique<AModelManager>();
        // The tiles stand 4 units apart, from (0, 0) to (76, 56).
        for (int j = 0; j < 15; ++j)
            for (int i = 0; i < 20; ++i)
                level.AddPiece(*models, "weld_floor", ScenePlacement(D3DXVECTOR3(4.0f * float(i), 4.0f * float(j), 0)));
        shader.Update(0.0f);
    }
    // The pieces go before the model manager they came from, and the render state lets go of the
    // device while it still exists. The other members follow after the body in reverse order of
    // declaration, the device last.
    ~Grid()
    {
        level.Clear();
        models.reset();
        RenderState::Reset();
        RenderState::Init(nullptr);
    }

    Gfx::RecordingDevice device;
    AModelTextureEffectPool pool;
    AWeldedShader shader;
    std::unique_ptr<AFileManager> files;
    std::unique_ptr<ATextureManager> textures;
    std::unique_ptr<AEffectManager> effects;
    std::unique_ptr<AModelManager> models;
    ASceneLevel level;
};

// Zero until the copy benchmark has run; the ratio is then left out.
double g_CopySeconds = 0.0;

void BM_PlainCopyOfTheBakedBytes(benchmark::State& state)
{
    Grid grid;
    size_t vertexBytes = 0, indexBytes = 0;
    for (int b = 0; b < grid.shader.GetBatchCount(); ++b)
    {
        // Counts the used part of each batch, not its capacity, with two bytes for each index.
        vertexBytes += grid.shader.GetBatch(b)->GetUsedVertices() * sizeof(AWeldedVertex);
        indexBytes += grid.shader.GetBatch(b)->GetUsedIndices() * sizeof(uint16_t);
    }
    // The second vector takes its size from the first, so their order in this declaration matters.
    std::vector<uint8_t> from(vertexBytes + indexBytes, 1), to(from.size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        // Nothing reads the copy, so without these two calls the compiler could drop it.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    g_CopySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                    double(std::max<int64_t>(1, state.iterations()));
    state.counters["bytes"] = double(from.size());
}
BENCHMARK(BM_PlainCopyOfTheBakedBytes)->Unit(benchmark::kMicrosecond);

void BM_WeldedRebuildOf300Pieces(benchmark::State& state)
{
    Grid grid;
    const auto start = std::chrono::steady_clock::now();
    // One iteration rebuilds all the batches, which matches the copy of all their bytes in one go.
    for (auto _ : state)
        for (int b = 0; b < grid.shader.GetBatchCount(); ++b)
            grid.shader.RebuildBatch(grid.shader.GetBatch(b));
    // The lower bound of 1 keeps a run without iterations from dividing by zero.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           double(std::max<int64_t>(1, state.iterations()));
    state.counters["pieces"] = double(grid.shader.GetInstanceCount());
    state.counters["batches"] = double(grid.shader.GetBatchCount());
    if (g_CopySeconds > 0.0)
        state.counters["rebuild_over_copy"] = seconds / g_CopySeconds;
}
BENCHMARK(BM_WeldedRebuildOf300Pieces)->Unit(benchmark::kMillisecond);

} // namespace
