// Sun lighting (direction sign, world-space directions under a changing
// view, separate specular), ambient, material sources and EXP2 fog.
#include <algorithm>

#include "DeviceFixture.h"

using namespace GfxTest;
using namespace Gfx;

namespace
{

class DeviceLighting : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (IsSkipped())
            return;
        dev->SetRenderState(RS::Lighting, 1);
        Material m = {};
        m.diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
        dev->SetMaterial(&m);
        SetSun(D3DXVECTOR3(0, 0, -1));
        dev->LightEnable(0, true);
    }

    void SetSun(const D3DXVECTOR3& direction, ColourValue specular = {0, 0, 0, 0})
    {
        Light light = {};
        light.type = LightType::Directional;
        light.diffuse = {1, 1, 1, 0};
        light.specular = specular;
        light.direction = direction;
        ASSERT_EQ(dev->SetLight(0, &light), Ok);
    }

    // A full-screen quad at view depth z whose normal is n.
    uint32_t DrawLitQuad(float z, float nz = 1.0f)
    {
        Begin();
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000, 1.0f, 0);
        DrawStrip<VertexNT>({{-1, 1, z, 0, 0, nz, 0, 0},
                             {1, 1, z, 0, 0, nz, 1, 0},
                             {-1, -1, z, 0, 0, nz, 0, 1},
                             {1, -1, z, 0, 0, nz, 1, 1}},
                            kFvfNT);
        End();
        return Pixel(32, 32);
    }
};

TEST_F(DeviceLighting, TheSunLightsFacesTurnedTowardsItOnly)
{
    // Shining along -z onto a face whose normal is +z: full diffuse.
    EXPECT_TRUE(PixelNear(DrawLitQuad(0.5f), Argb(255, 255, 128, 64)));
    // Shining along +z: the face is unlit.
    SetSun(D3DXVECTOR3(0, 0, 1));
    EXPECT_TRUE(PixelNear(DrawLitQuad(0.5f), 0xFF000000));
    // At 60 degrees: cos = 0.5.
    SetSun(D3DXVECTOR3(0, std::sqrt(3.0f) / 2, -0.5f));
    EXPECT_TRUE(PixelNear(DrawLitQuad(0.5f), Argb(255, 128, 64, 32)));
}

TEST_F(DeviceLighting, DirectionsStayInWorldSpaceWhenTheViewChanges)
{
    EXPECT_TRUE(PixelNear(DrawLitQuad(0.5f), Argb(255, 255, 128, 64)));
    // Turn the view half around y: the quad at world z -0.5 with normal +z
    // is seen from behind it, still lit from the same world direction.
    D3DXMATRIX view;
    D3DXMatrixRotationY(&view, D3DX_PI);
    dev->SetTransform(Transform::View, &view);
    EXPECT_TRUE(PixelNear(DrawLitQuad(-0.5f, 1.0f), Argb(255, 255, 128, 64)));
    // And a normal turned away from the sun is dark under that view.
    EXPECT_TRUE(PixelNear(DrawLitQuad(-0.5f, -1.0f), 0xFF000000));
}

TEST_F(DeviceLighting, SpecularIsAddedAfterTexturingAndOnlyWhenEnabled)
{
    Material m = {};
    m.specular = {1, 1, 1, 1};
    m.power = 0.0f; // (N.H)^0 = 1 on every lit face
    dev->SetMaterial(&m);
    SetSun(D3DXVECTOR3(0, 0, -1), {0.5f, 0.25f, 1.0f, 0});
    dev->SetTexture(0, SolidTexture(0xFF000000)); // black texture kills the diffuse
    dev->SetRenderState(RS::SpecularEnable, 1);
    EXPECT_TRUE(PixelNear(DrawLitQuad(0.5f), Argb(255, 128, 64, 255)));
    dev->SetRenderState(RS::SpecularEnable, 0);
    EXPECT_TRUE(PixelNear(DrawLitQuad(0.5f), 0xFF000000));
}

TEST_F(DeviceLighting, AmbientAndVertexColourSources)
{
    dev->LightEnable(0, false);
    Material m = {};
    m.ambient = {1.0f, 0.5f, 1.0f, 1.0f};
    m.emissive = {0.0f, 0.0f, 0.25f, 0.0f};
    dev->SetMaterial(&m);
    dev->SetRenderState(RS::Ambient, 0xFF404040);
    EXPECT_TRUE(PixelNear(DrawLitQuad(0.5f), Argb(255, 64, 32, 128)));

    // Diffuse from the vertex colour (the default source), ambient from the
    // material: with the sun on a vertex-coloured quad.
    dev->LightEnable(0, true);
    dev->SetRenderState(RS::Ambient, 0);
    m = Material();
    m.diffuse = {1, 1, 1, 1};
    dev->SetMaterial(&m);
    std::vector<VertexND> v = {{-1, 1, 0.5f, 0, 0, 1, 0xFF00FF00},
                               {1, 1, 0.5f, 0, 0, 1, 0xFF00FF00},
                               {-1, -1, 0.5f, 0, 0, 1, 0xFF00FF00},
                               {1, -1, 0.5f, 0, 0, 1, 0xFF00FF00}};
    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000, 1.0f, 0);
    DrawStrip(v, kFvfND);
    End();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), 0xFF00FF00));
    // With the material as the diffuse source, the vertex colour is ignored.
    dev->SetRenderState(RS::DiffuseMaterialSource, MCS::Material);
    Begin();
    DrawStrip(v, kFvfND);
    End();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), 0xFFFFFFFF));
}

TEST_F(DeviceLighting, Exp2FogAtTwoDepthsAndNoneOnPretransformedVertices)
{
    dev->SetRenderState(RS::Lighting, 0);
    float c = 1.0f; // fov 90, aspect 1
    float zn = 1.0f, zf = 100.0f;
    D3DXMATRIX proj(c, 0, 0, 0, 0, c, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
    dev->SetTransform(Transform::Projection, &proj);
    float density = 0.2f;
    uint32_t bits;
    std::memcpy(&bits, &density, 4);
    dev->SetRenderState(RS::FogEnable, 1);
    dev->SetRenderState(RS::FogVertexMode, FogMode::Exp2);
    dev->SetRenderState(RS::FogDensity, bits);
    dev->SetRenderState(RS::FogColour, 0xFF000000);
    for (float depth : {2.0f, 8.0f})
    {
        Begin();
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF0000FF, 1.0f, 0);
        float s = depth; // covers the screen at this depth
        DrawStrip<VertexDT>({{-s, s, -depth, 0xFFFFFFFF, 0, 0},
                             {s, s, -depth, 0xFFFFFFFF, 1, 0},
                             {-s, -s, -depth, 0xFFFFFFFF, 0, 1},
                             {s, -s, -depth, 0xFFFFFFFF, 1, 1}},
                            kFvfDT);
        End();
        float f = std::exp(-(density * depth) * (density * depth));
        int v = int(255.0f * f + 0.5f);
        EXPECT_TRUE(PixelNear(Pixel(32, 32), Argb(255, v, v, v), 4)) << "depth " << depth;
    }
    Begin();
    DrawRect(0, 0, 64, 64, 0xFFFFFFFF, 0.0f);
    End();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), 0xFFFFFFFF, 0));
}

// A subset far into a shared buffer: the per-vertex values (fog factors,
// pre-transformed positions) are those of the vertices its indices name.
TEST_F(DeviceLighting, IndexedDrawsFarIntoTheirBufferGetTheirOwnVertexValues)
{
    dev->SetRenderState(RS::Lighting, 0);
    D3DXMATRIX proj(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 1);
    dev->SetTransform(Transform::Projection, &proj);
    const float density = 0.2f;
    uint32_t bits;
    std::memcpy(&bits, &density, 4);
    dev->SetRenderState(RS::FogEnable, 1);
    dev->SetRenderState(RS::FogVertexMode, FogMode::Exp2);
    dev->SetRenderState(RS::FogDensity, bits);
    dev->SetRenderState(RS::FogColour, 0xFF000000);
    // A strip of four at vertex 150 of 200, the others red and elsewhere.
    auto drawFarIn = [&](auto filler, const auto& quad, uint32_t fvf, uint32_t clear) {
        std::vector<decltype(filler)> vertices(200, filler);
        std::copy(std::begin(quad), std::end(quad), vertices.begin() + 150);
        Gfx::IndexBuffer* ib = MakeIndices({150, 151, 152, 153});
        dev->SetVertexFormat(fvf);
        dev->SetStreamSource(0, MakeVertices(vertices, fvf), sizeof(filler));
        dev->SetIndices(ib, 0);
        Begin();
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, clear, 1.0f, 0);
        EXPECT_EQ(dev->DrawIndexedPrimitive(Prim::TriangleStrip, 150, 4, 0, 2), Ok);
        End();
    };
    const VertexDT quad[4] = {{-1, 1, -2, 0xFFFFFFFF, 0, 0},
                              {1, 1, -2, 0xFFFFFFFF, 1, 0},
                              {-1, -1, -2, 0xFFFFFFFF, 0, 1},
                              {1, -1, -2, 0xFFFFFFFF, 1, 1}};
    drawFarIn(VertexDT{0, 0, -9, 0xFFFF0000, 0, 0}, quad, kFvfDT, 0xFF0000FF);
    const int v = int(255.0f * std::exp(-(density * 2.0f) * (density * 2.0f)) + 0.5f);
    EXPECT_TRUE(PixelNear(Pixel(32, 32), Argb(255, v, v, v), 3));
    dev->SetRenderState(RS::FogEnable, 0);

    const VertexRhw rect[4] = {{8, 8, 0.5f, 1, 0xFF00FF00, 0, 0},
                               {24, 8, 0.5f, 1, 0xFF00FF00, 1, 0},
                               {8, 24, 0.5f, 1, 0xFF00FF00, 0, 1},
                               {24, 24, 0.5f, 1, 0xFF00FF00, 1, 1}};
    drawFarIn(VertexRhw{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0}, rect, kFvfRhw, 0xFF000000);
    EXPECT_TRUE(PixelNear(Pixel(16, 16), 0xFF00FF00, 2));
    EXPECT_TRUE(PixelNear(Pixel(40, 40), 0xFF000000, 2));
}

// Vertex fog is computed per vertex from the view depth and the factor is
// interpolated, as on the reference device: a wall sloping from depth 2 to
// depth 8 reads the mean of its two edges' factors half-way, not the factor
// at depth 5. Table fog stays per pixel.
TEST_F(DeviceLighting, VertexFogInterpolatesTheFactorsOfTheVertices)
{
    dev->SetRenderState(RS::Lighting, 0);
    // Orthographic (w stays 1, so screen interpolation is linear): view z
    // 0..-10 to depth 0..1.
    D3DXMATRIX proj(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 1);
    dev->SetTransform(Transform::Projection, &proj);
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    struct Case
    {
        uint32_t mode;
        bool table;
        float (*factor)(float depth);
    };
    const Case cases[] = {
        {FogMode::Exp2, false, [](float d) { return std::exp(-(0.2f * d) * (0.2f * d)); }},
        {FogMode::Exp, false, [](float d) { return std::exp(-0.2f * d); }},
        {FogMode::Linear, false, [](float d) { return (10.0f - d) / (10.0f - 1.0f); }},
        {FogMode::Exp2, true, [](float d) { return std::exp(-(0.2f * d) * (0.2f * d)); }},
    };
    dev->SetRenderState(RS::FogEnable, 1);
    dev->SetRenderState(RS::FogDensity, bits(0.2f));
    dev->SetRenderState(RS::FogStart, bits(1.0f));
    dev->SetRenderState(RS::FogEnd, bits(10.0f));
    dev->SetRenderState(RS::FogColour, 0xFF000000);
    for (const Case& c : cases)
    {
        dev->SetRenderState(RS::FogVertexMode, c.table ? FogMode::None : c.mode);
        dev->SetRenderState(RS::FogTableMode, c.table ? c.mode : FogMode::None);
        Begin();
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF0000FF, 1.0f, 0);
        DrawStrip<VertexDT>({{-1, 1, -2, 0xFFFFFFFF, 0, 0},
                             {1, 1, -8, 0xFFFFFFFF, 1, 0},
                             {-1, -1, -2, 0xFFFFFFFF, 0, 1},
                             {1, -1, -8, 0xFFFFFFFF, 1, 1}},
                            kFvfDT);
        End();
        // Pixel 32's centre is the middle of the screen.
        const float f = c.table ? c.factor(5.0f) : 0.5f * (c.factor(2.0f) + c.factor(8.0f));
        const int v = int(255.0f * f + 0.5f);
        EXPECT_TRUE(PixelNear(Pixel(32, 32), Argb(255, v, v, v), 3)) << "mode " << c.mode << " table " << c.table;
    }
    dev->SetRenderState(RS::FogTableMode, FogMode::None);
    dev->SetRenderState(RS::FogEnable, 0);
}

} // namespace
