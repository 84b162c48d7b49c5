// Draw throughput of the OpenGL device (software rasteriser under the test
// display): 1000 small draws with stable and with churning state, the
// OpenGL calls each draw costs, and dynamic-buffer upload speed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "Platform/Graphics/Device.h"
#include "Platform/Window/Window.h"

namespace
{

// Field order and size must match kFvf: a position, a 32-bit colour, then one texture coordinate
// pair, 24 bytes in all. sizeof(Vertex) is also the stream stride, so a field added here needs the
// matching format flag.
struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kFvf = Gfx::FVF::XYZ | Gfx::FVF::Diffuse | Gfx::FVF::Tex1;
constexpr uint32_t kSize = 128;
// The quads sit in a grid 32 wide, which has room for 1024, so a larger count would wrap rows onto
// earlier ones.
constexpr int kDraws = 1000;

struct Context
{
    Gfx::Api* api = nullptr;
    Platform::Window* window = nullptr;
    Gfx::Device* device = nullptr;
    Gfx::VertexBuffer* quads = nullptr;
    Gfx::Texture* textures[2] = {};

    // Stops at the first failure and leaves what was already made in the members, where the
    // destructor finds it. The null defaults are what make such a half-open object destructible.
    bool Open()
    {
        api = Gfx::CreateApi(Gfx::ApiVersion);
        if (!api)
            return false;
        Platform::WindowDesc desc;
        desc.width = desc.height = int(kSize);
        desc.hidden = true;
        window = Platform::Window::Create(desc);
        if (!window)
            return false;
        Gfx::PresentParameters p = {};
        p.backBufferWidth = p.backBufferHeight = kSize;
        p.backBufferFormat = Gfx::Format::X8R8G8B8;
        p.windowed = true;
        p.enableAutoDepthStencil = true;
        p.autoDepthStencilFormat = Gfx::Format::D16;
        p.deviceWindow = window;
        if (api->CreateDevice(0, Gfx::DeviceType::Hal, window, Gfx::CreateFlag::HardwareVertexProcessing, &p,
                              &device) != Gfx::Ok)
            return false;
        // 1000 tiny quads (4 x 4 pixels) as triangle lists.
        std::vector<Vertex> v;
        for (int i = 0; i < kDraws; ++i)
        {
            // Cells are 1/16 apart and quads 1/32 wide, so neighbours never overlap. Quad 33 is
            // column 1, row 1, and starts at (-0.9375, -0.9375).
            float x = -1.0f + float(i % 32) / 16.0f, y = -1.0f + float((i / 32) % 32) / 16.0f, s = 1.0f / 32.0f;
            // The unsigned factor makes the product wrap instead of overflowing as an int. Its low
            // 24 bits become the colour under a full alpha: quad 1 gets 0xFF3779B1.
            uint32_t c = 0xFF000000u | uint32_t(i * 2654435761u & 0xFFFFFFu);
            // Two triangles share the diagonal from (x + s, y + s) to (x, y). The six unindexed
            // vertices are why draw i starts at vertex 6 * i.
            Vertex q[6] = {{x, y + s, 0.5f, c, 0, 0}, {x + s, y + s, 0.5f, c, 1, 0}, {x, y, 0.5f, c, 0, 1},
                           {x + s, y + s, 0.5f, c, 1, 0}, {x + s, y, 0.5f, c, 1, 1}, {x, y, 0.5f, c, 0, 1}};
            v.insert(v.end(), q, q + 6);
        }
        device->CreateVertexBuffer(uint32_t(v.size() * sizeof(Vertex)), Gfx::Usage::WriteOnly, kFvf,
                                   Gfx::Pool::Managed, &quads);
        uint8_t* data = nullptr;
        quads->Lock(0, 0, &data, 0);
        std::memcpy(data, v.data(), v.size() * sizeof(Vertex));
        quads->Unlock();
        for (int t = 0; t < 2; ++t)
        {
            device->CreateTexture(8, 8, 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &textures[t]);
            Gfx::LockedRect lr;
            textures[t]->LockRect(0, &lr, nullptr, 0);
            // One fill covers the level as long as its rows are packed, 8 texels of 4 bytes each.
            // Texture 0 is opaque white, texture 1 is 0x80 in every channel.
            std::memset(lr.bits, t ? 0x80 : 0xFF, 8 * 8 * 4);
            textures[t]->UnlockRect(0);
        }
        device->SetRenderState(Gfx::RS::Lighting, 0);
        return true;
    }

    // Resources go before the device that made them, and the device before the window it was
    // created on.
    ~Context()
    {
        for (Gfx::Texture* t : textures)
            if (t)
                t->Release();
        if (quads)
            quads->Release();
        if (device)
            device->Release();
        delete window;
        if (api)
            api->Release();
    }
};

// The initialiser runs once, on the first call. A failed Open is remembered as null, so later
// benchmarks skip instead of trying again. On success all benchmarks share one device, and states
// set by one are still set when the next starts.
Context* GetContext()
{
    static Context* s_context = [] {
        Context* c = new Context();
        if (!c->Open())
        {
            delete c;
            return static_cast<Context*>(nullptr);
        }
        return c;
    }();
    return s_context;
}

void Draws(benchmark::State& state, bool churn)
{
    Context* c = GetContext();
    if (!c)
    {
        state.SkipWithError("no display");
        return;
    }
    Gfx::Device* d = c->device;
    d->SetVertexFormat(kFvf);
    d->SetStreamSource(0, c->quads, sizeof(Vertex));
    d->SetTexture(0, c->textures[0]);
    // Resetting after the setup calls keeps them out of the calls-per-draw figure, which then
    // spans whole frames, including Clear and Present.
    d->ResetStats();
    for (auto _ : state)
    {
        d->BeginScene();
        d->Clear(0, nullptr, Gfx::ClearFlag::Target | Gfx::ClearFlag::ZBuffer, 0xFF202020, 1.0f, 0);
        for (int i = 0; i < kDraws; ++i)
        {
            // The low three bits of i give a cycle of eight draws: texture and blending flip on
            // every draw, culling every second, the stage operation every fourth. Draw 5 has
            // texture 1, blending on, CCW culling and Modulate.
            if (churn)
            {
                d->SetTexture(0, c->textures[i & 1]);
                d->SetRenderState(Gfx::RS::AlphaBlendEnable, i & 1);
                d->SetRenderState(Gfx::RS::CullMode, (i & 2) ? Gfx::Cull::None : Gfx::Cull::CCW);
                d->SetTextureStageState(0, Gfx::TSS::ColourOp, (i & 4) ? Gfx::TOP::Modulate : Gfx::TOP::Add);
            }
            // Two triangles use six vertices, so the last draw reads vertices 5994 to 5999, the
            // end of the buffer.
            d->DrawPrimitive(Gfx::Prim::TriangleList, uint32_t(i) * 6, 2);
        }
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    const Gfx::DeviceStats& s = d->GetStats();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    state.counters["draws/s"] = benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
    state.counters["GL calls/draw"] = s.drawCalls ? double(s.glCalls) / double(s.drawCalls) : 0.0;
}

void BM_ThousandDrawsStableState(benchmark::State& state)
{
    Draws(state, false);
}
BENCHMARK(BM_ThousandDrawsStableState)->Unit(benchmark::kMillisecond);

void BM_ThousandDrawsChurningState(benchmark::State& state)
{
    Draws(state, true);
}
BENCHMARK(BM_ThousandDrawsChurningState)->Unit(benchmark::kMillisecond);

// Fill a default-pool dynamic buffer with a discarding lock and draw it,
// as the particle and dynamic shaders do every frame. The upload (lock, copy,
// unlock into the buffer object) and the draw are timed apart; the upload
// rate is compared with a plain memcpy of the same bytes.
void BM_DynamicBufferUpload(benchmark::State& state)
{
    Context* c = GetContext();
    if (!c)
    {
        state.SkipWithError("no display");
        return;
    }
    Gfx::Device* d = c->device;
    const uint32_t vertices = uint32_t(state.range(0));
    const size_t bytes = size_t(vertices) * sizeof(Vertex);
    Gfx::VertexBuffer* vb = nullptr;
    d->CreateVertexBuffer(uint32_t(bytes), Gfx::Usage::Dynamic | Gfx::Usage::WriteOnly, kFvf, Gfx::Pool::Default,
                          &vb);
    std::vector<Vertex> source(vertices), copy(vertices);
    // Points fill a 64 x 64 grid from -1 up to -1/64 on both axes. Past 4096 vertices the
    // positions repeat, so vertex 4096 lies on vertex 0.
    for (uint32_t i = 0; i < vertices; ++i)
        source[i] = {float(i % 64) / 64.0f - 1.0f, float(i / 64 % 64) / 64.0f - 1.0f, 0.5f, 0xFFFFFFFF, 0, 0};
    d->SetVertexFormat(kFvf);
    d->SetStreamSource(0, vb, sizeof(Vertex));
    using Clock = std::chrono::steady_clock;
    // The braces matter: a duration without an initialiser holds an indeterminate value, and both
    // are summed over all iterations.
    Clock::duration upload{}, draw{};
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        uint8_t* data = nullptr;
        // A discarding lock gives up the old contents, so the copy has to write every vertex the
        // draw reads.
        vb->Lock(0, 0, &data, Gfx::LockFlag::Discard);
        std::memcpy(data, source.data(), bytes);
        vb->Unlock();
        // One reading ends the upload and starts the draw, so no time falls between them. The draw
        // part covers submitting the calls; the loop has no Present.
        const Clock::time_point uploaded = Clock::now();
        d->BeginScene();
        d->DrawPrimitive(Gfx::Prim::PointList, 0, vertices);
        d->EndScene();
        draw += Clock::now() - uploaded;
        upload += uploaded - start;
    }
    // The baseline: the same bytes copied in memory (warm).
    std::memcpy(copy.data(), source.data(), bytes);
    const Clock::time_point start = Clock::now();
    const int copies = 2000;
    for (int i = 0; i < copies; ++i)
    {
        std::memcpy(copy.data(), source.data(), bytes);
        // Keeps the compiler from dropping copies that write the same bytes again.
        benchmark::DoNotOptimize(copy.data());
    }
    const double memcpySeconds = std::chrono::duration<double>(Clock::now() - start).count() / copies;
    const double iterations = double(state.iterations());
    const double uploadSeconds = std::chrono::duration<double>(upload).count() / iterations;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["upload_MB_per_s"] = double(bytes) / uploadSeconds / 1e6;
    state.counters["memcpy_MB_per_s"] = double(bytes) / memcpySeconds / 1e6;
    // A ratio of times, not rates: 2 means the upload takes twice as long as the plain copy.
    state.counters["upload_over_memcpy"] = uploadSeconds / memcpySeconds;
    state.counters["draw_us"] = std::chrono::duration<double, std::micro>(draw).count() / iterations;
    // The shared device outlives this buffer, so the stream is unbound before the release.
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
}
// 4096 and 12000 vertices, or 98304 and 288000 bytes per upload.
BENCHMARK(BM_DynamicBufferUpload)->Arg(1 << 12)->Arg(12000)->Unit(benchmark::kMicrosecond);

} // namespace
