// Shared fixture of the device tests: one hidden window and device per test
// program, reset to the default states before each test, and pixel probes
// with a tolerance (software rasterisers drift between versions).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Graphics/Device.h"
#include "Platform/Window/Window.h"
#include "Support/DisplayRule.h"

namespace GfxTest
{

// Side of the hidden window and of the back buffer. Tests use literal pixels such as (54, 32) and
// rectangles up to 64, so a change here moves every such probe.
constexpr uint32_t kSize = 64;

// The vertex structs are copied byte for byte into vertex buffers, and their size is the stream
// stride. Field order must therefore match the paired kFvf mask, and four-byte fields keep padding
// out.
struct VertexNT // XYZ | NORMAL | TEX1, 32 bytes
{
    float x, y, z, nx, ny, nz, u, v;
};
struct VertexDT // XYZ | DIFFUSE | TEX1, 24 bytes
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct VertexND // XYZ | NORMAL | DIFFUSE, 28 bytes
{
    float x, y, z, nx, ny, nz;
    uint32_t colour;
};
struct VertexT // XYZ | TEX1, 20 bytes
{
    float x, y, z, u, v;
};
// Positions are already in target pixels, so no transform applies to them; DrawRect passes rhw as
// 1.
struct VertexRhw // XYZRHW | DIFFUSE | TEX1, 28 bytes
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

// Each mask belongs to the struct of the same suffix. DrawStrip takes the two separately and
// nothing checks the pairing.
constexpr uint32_t kFvfNT = Gfx::FVF::XYZ | Gfx::FVF::Normal | Gfx::FVF::Tex1;
constexpr uint32_t kFvfDT = Gfx::FVF::XYZ | Gfx::FVF::Diffuse | Gfx::FVF::Tex1;
constexpr uint32_t kFvfND = Gfx::FVF::XYZ | Gfx::FVF::Normal | Gfx::FVF::Diffuse;
constexpr uint32_t kFvfT = Gfx::FVF::XYZ | Gfx::FVF::Tex1;
constexpr uint32_t kFvfRhw = Gfx::FVF::XYZRHW | Gfx::FVF::Diffuse | Gfx::FVF::Tex1;

// Shift 24 picks alpha, 16 red, 8 green and 0 blue, the layout that Argb packs.
inline int Channel(uint32_t argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}

// True when every channel (alpha too when checkAlpha) is within tolerance.
inline bool Near(uint32_t a, uint32_t b, int tolerance, bool checkAlpha = false)
{
    // Stopping at 24 leaves alpha out, since an X8R8G8B8 back buffer has no meaningful alpha. With
    // tolerance 3, green 0x80 matches 0x7D to 0x83.
    for (int shift = 0; shift < (checkAlpha ? 32 : 24); shift += 8)
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
            return false;
    return true;
}

class DeviceTest : public ::testing::Test
{
protected:
    // googletest runs this before the first test of each suite. An early return leaves s_device
    // null, and SetUp checks for that instead of failing here.
    static void SetUpTestSuite()
    {
        s_api = Gfx::CreateApi(Gfx::ApiVersion);
        if (!s_api)
            return;
        Platform::WindowDesc desc;
        desc.title = "device test";
        desc.width = int(kSize);
        desc.height = int(kSize);
        desc.hidden = true;
        s_window = Platform::Window::Create(desc);
        if (!s_window)
            return;
        // Params() reads s_window, so it must come after the window is created.
        Gfx::PresentParameters params = Params();
        if (s_api->CreateDevice(0, Gfx::DeviceType::Hal, s_window, Gfx::CreateFlag::HardwareVertexProcessing, &params,
                                &s_device) != Gfx::Ok)
            s_device = nullptr;
    }

    static void TearDownTestSuite()
    {
        // Released in reverse order of creation: the device uses the window and comes from the API
        // object. Clearing the pointers lets a later suite whose set-up stops early see null
        // rather than a dead object.
        if (s_device)
            s_device->Release();
        s_device = nullptr;
        delete s_window;
        s_window = nullptr;
        if (s_api)
            s_api->Release();
        s_api = nullptr;
    }

    // Used both to create the device and to reset it, so every test starts with the same back
    // buffer and depth format. Fields not named here keep their value-initialised state.
    static Gfx::PresentParameters Params()
    {
        Gfx::PresentParameters p = {};
        p.backBufferWidth = kSize;
        p.backBufferHeight = kSize;
        p.backBufferFormat = Gfx::Format::X8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = Gfx::SwapEffect::Discard;
        p.deviceWindow = s_window;
        p.windowed = true;
        p.enableAutoDepthStencil = true;
        p.autoDepthStencilFormat = Gfx::Format::D16;
        return p;
    }

    void SetUp() override
    {
        // Must precede any use of s_device, which is null when the suite could not make one.
        QUILL_REQUIRE_DISPLAY(s_device, Platform::GetLastError());
        Gfx::PresentParameters p = Params();
        // Reset returns ErrInvalidCall while a default-pool render target is alive, so one leaked
        // by an earlier test would show up here, in the next one.
        ASSERT_EQ(s_device->Reset(&p), Gfx::Ok);
        dev = s_device;
        // Lighting is on by default; most probes want plain colours.
        dev->SetRenderState(Gfx::RS::Lighting, 0);
        // With culling off, quads show whichever way their strip winds.
        dev->SetRenderState(Gfx::RS::CullMode, Gfx::Cull::None);
    }

    // Stage 0 colour = the texture alone.
    void SelectTextureColour()
    {
        dev->SetTextureStageState(0, Gfx::TSS::ColourOp, Gfx::TOP::SelectArg1);
        dev->SetTextureStageState(0, Gfx::TSS::ColourArg1, Gfx::TA::Texture);
    }

    void TearDown() override
    {
        // googletest calls TearDown even after a failed ASSERT in the test body, so resources
        // handed to Own are released on that path too.
        for (Gfx::Resource* r : m_owned)
            r->Release();
        m_owned.clear();
    }

    // Takes over the caller's reference: TearDown releases it, so the test must not do so as well.
    // The pointer must not be null.
    template <class T>
    T* Own(T* resource)
    {
        m_owned.push_back(resource);
        return resource;
    }

    template <class V>
    Gfx::VertexBuffer* MakeVertices(const std::vector<V>& vertices, uint32_t fvf,
                                    Gfx::Pool::Type pool = Gfx::Pool::Managed)
    {
        Gfx::VertexBuffer* vb = nullptr;
        // Default-pool buffers are made dynamic and locked with Discard below; managed ones get
        // neither flag. Both choices test the same pool argument and must stay in step.
        uint32_t usage = Gfx::Usage::WriteOnly | (pool == Gfx::Pool::Default ? Gfx::Usage::Dynamic : 0u);
        // EXPECT is used because ASSERT needs a function returning void.
        EXPECT_EQ(dev->CreateVertexBuffer(uint32_t(vertices.size() * sizeof(V)), usage, fvf, pool, &vb), Gfx::Ok);
        uint8_t* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, pool == Gfx::Pool::Default ? Gfx::LockFlag::Discard : 0u), Gfx::Ok);
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(V));
        vb->Unlock();
        return Own(vb);
    }

    Gfx::IndexBuffer* MakeIndices(const std::vector<uint16_t>& indices)
    {
        Gfx::IndexBuffer* ib = nullptr;
        // Two bytes per index to match Index16: six indices make a 12-byte buffer.
        EXPECT_EQ(dev->CreateIndexBuffer(uint32_t(indices.size() * 2), Gfx::Usage::WriteOnly, Gfx::Format::Index16,
                                         Gfx::Pool::Managed, &ib),
                  Gfx::Ok);
        uint8_t* data = nullptr;
        EXPECT_EQ(ib->Lock(0, 0, &data, 0), Gfx::Ok);
        std::memcpy(data, indices.data(), indices.size() * 2);
        ib->Unlock();
        return Own(ib);
    }

    // A texture of the given ARGB texels (row 0 first), in A8R8G8B8 unless
    // another format is named (then converted by the test's own packing).
    Gfx::Texture* MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb)
    {
        Gfx::Texture* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &t), Gfx::Ok);
        Gfx::LockedRect lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), Gfx::Ok);
        // Rows are copied one by one because the locked pitch may be wider than w * 4 bytes. The
        // vector must hold w * h texels; in a 2 x 2 texture row 1 starts at argb[2].
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, &argb[y * w], w * 4);
        t->UnlockRect(0);
        return Own(t);
    }

    Gfx::Texture* SolidTexture(uint32_t argb)
    {
        // With a single texel, every coordinate inside the texture reads the same colour, so tests
        // need not care about the mapping.
        return MakeTexture(1, 1, {argb});
    }

    // Draws a strip of four vertices.
    template <class V>
    void DrawStrip(const std::vector<V>& quad, uint32_t fvf)
    {
        // The buffer goes to m_owned, so it outlives the draw and stays valid while it is still
        // bound as the stream.
        Gfx::VertexBuffer* vb = MakeVertices(quad, fvf);
        dev->SetVertexFormat(fvf);
        dev->SetStreamSource(0, vb, sizeof(V));
        // A strip of n vertices has n - 2 triangles, so four give two. The subtraction is unsigned
        // and needs at least three vertices.
        EXPECT_EQ(dev->DrawPrimitive(Gfx::Prim::TriangleStrip, 0, uint32_t(quad.size()) - 2), Gfx::Ok);
    }

    // A pre-transformed rectangle in target pixels.
    void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f, float u0 = 0,
                  float v0 = 0, float u1 = 1, float v1 = 1)
    {
        // The order is top left, top right, bottom left, bottom right, as a strip needs; y grows
        // downwards here.
        DrawStrip<VertexRhw>({{x0, y0, z, 1, colour, u0, v0},
                              {x1, y0, z, 1, colour, u1, v0},
                              {x0, y1, z, 1, colour, u0, v1},
                              {x1, y1, z, 1, colour, u1, v1}},
                             kFvfRhw);
    }

    // A full-screen quad of untransformed vertices at view depth z (identity
    // transforms unless a test sets others), in clip-space units.
    void DrawClipQuad(float z, uint32_t colour, float x0 = -1, float y0 = -1, float x1 = 1, float y1 = 1)
    {
        // Clip-space y points up, so y1 is the top edge and gets v = 0. With x0 = -1 and x1 = 0
        // the quad covers the left half, columns 0 to 31.
        DrawStrip<VertexDT>({{x0, y1, z, colour, 0, 0},
                             {x1, y1, z, colour, 1, 0},
                             {x0, y0, z, colour, 0, 1},
                             {x1, y0, z, colour, 1, 1}},
                            kFvfDT);
    }

    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    void Begin()
    {
        ASSERT_EQ(dev->BeginScene(), Gfx::Ok);
    }

    void End()
    {
        ASSERT_EQ(dev->EndScene(), Gfx::Ok);
    }

    // Reads the current render target (back buffer unless set otherwise).
    std::vector<uint32_t> ReadTarget(uint32_t* width = nullptr)
    {
        Gfx::Surface* target = nullptr;
        EXPECT_EQ(dev->GetRenderTarget(&target), Gfx::Ok);
        std::vector<uint32_t> pixels = ReadSurface(target, width);
        // GetRenderTarget hands out a reference, which has to be given back after the read.
        target->Release();
        return pixels;
    }

    static std::vector<uint32_t> ReadSurface(Gfx::Surface* s, uint32_t* width = nullptr)
    {
        Gfx::LockedRect lr;
        std::vector<uint32_t> pixels;
        EXPECT_EQ(s->LockRect(&lr, nullptr, Gfx::LockFlag::ReadOnly), Gfx::Ok);
        if (!lr.bits)
            return pixels;
        uint32_t w = s->GetWidth(), h = s->GetHeight();
        pixels.resize(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
        {
            // Only the two 32-bit formats are copied; for another format the pixels stay zero.
            // Source rows step by pitch, while the result is packed with no gaps.
            if (s->GetFormat() == Gfx::Format::A8R8G8B8 || s->GetFormat() == Gfx::Format::X8R8G8B8)
                std::memcpy(&pixels[y * w], static_cast<uint8_t*>(lr.bits) + y * lr.pitch, w * 4);
        }
        s->UnlockRect();
        if (width)
            *width = w;
        return pixels;
    }

    // Reads the whole target on each call and returns 0 if nothing could be read. The coordinates
    // must lie inside the target: (10, 32) at width 64 is index 2058.
    uint32_t Pixel(uint32_t x, uint32_t y)
    {
        uint32_t w = 0;
        std::vector<uint32_t> p = ReadTarget(&w);
        return p.empty() ? 0 : p[y * w + x];
    }

    // Returns an AssertionResult so that a failing EXPECT_TRUE prints both colours. Alpha is not
    // compared.
    static ::testing::AssertionResult PixelNear(uint32_t actual, uint32_t expected, int tolerance = 3)
    {
        if (Near(actual, expected, tolerance))
            return ::testing::AssertionSuccess();
        char text[80];
        std::snprintf(text, sizeof(text), "pixel 0x%08X, expected 0x%08X (+-%d)", actual, expected, tolerance);
        return ::testing::AssertionFailure() << text;
    }

    // Borrowed from s_device for one test and never released through this pointer.
    Gfx::Device* dev = nullptr;
    std::vector<Gfx::Resource*> m_owned;

    // These statics belong to the base class, so all derived fixtures share one set rather than
    // having one each.
    static inline Gfx::Api* s_api = nullptr;
    static inline Platform::Window* s_window = nullptr;
    static inline Gfx::Device* s_device = nullptr;
};

// Nothing is clamped, so each value must be 0 to 255; a blue of 256 would spill into green.
// Argb(255, 128, 0, 127) gives 0xFF80007F.
inline uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

} // namespace GfxTest
