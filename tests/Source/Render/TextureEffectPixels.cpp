// Texture effects on the real device: lit, textured boxes seen from above,
// drawn through their items' passes, plain and with each kind, checked by
// their pixels and saved side by side in one screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Render/Material.h"
#include "Render/RenderItem.h"
#include "Render/RenderPassTable.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/SkyShader.h"
#include "Render/Texture.h"
#include "Render/TextureEffectKinds.h"
#include "RenderTestSupport.h"

using namespace Gfx;

namespace
{

// Field order must match kBoxFvf, since the fixed vertex format expects position, normal and then
// texture coordinates. The struct is eight floats, and its size is also the stride given to
// SetGeometry.
struct BoxVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

constexpr uint32_t kBoxFvf = FVF::XYZ | FVF::Normal | FVF::Tex1;
// Each colour channel is 0x20, or 32, dark enough for the boxes to stand out and the value the
// ghost is averaged against.
constexpr uint32_t kBackground = 0xFF202020u;
// Boxes are 2 wide, so this leaves a gap of 0.8 between neighbours.
constexpr float kSpacing = 2.8f;

// A 2 x 2 x 2 box around the origin, each face mapped 0..1.
void BuildBox(std::vector<BoxVertex>* vertices, std::vector<uint16_t>* indices)
{
    // Each face gets four vertices of its own because its normal differs from its neighbours',
    // which gives 24 vertices and 36 indices. DrawBox has those counts written in.
    const float axes[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const auto& n : axes)
    {
        // Two axes across the face.
        const float a[3] = {n[1] != 0 || n[2] != 0 ? 1.0f : 0.0f, n[0] != 0 ? 1.0f : 0.0f, 0.0f};
        D3DXVECTOR3 normal(n[0], n[1], n[2]), s(a[0], a[1], a[2]), t;
        // The second face axis is normal x s. For the top face that is z x x = y, so u runs along
        // +x there and v falls along +y.
        D3DXVec3Cross(&t, &normal, &s);
        const uint16_t first = uint16_t(vertices->size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            // The normal moves the corner one unit out from the centre, and the two axes spread it
            // by one unit each way.
            D3DXVECTOR3 p = normal + s * c[0] + t * c[1];
            vertices->push_back({p.x, p.y, p.z, n[0], n[1], n[2], (c[0] + 1) * 0.5f, (1 - c[1]) * 0.5f});
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices->push_back(uint16_t(first + i));
    }
}

// Fixture that draws boxes in a row and reads the pixels back. A test calls BeginFrame, then
// DrawBox for each slot, then EndFrame, and samples the returned pixels with Top.
class TextureEffectPixelTest : public RenderTest::RenderManagerTest
{
protected:
    void SetUp() override
    {
        RenderManagerTest::SetUp();
        // A failed or skipped base SetUp returns here normally, so it has to be checked before
        // m_render is used. The pointers below then stay null, which TearDown allows for.
        if (HasFatalFailure() || IsSkipped())
            return;
        m_render->CreateRenderObjects();
        m_pool = new AModelTextureEffectPool();
        std::vector<BoxVertex> vertices;
        std::vector<uint16_t> indices;
        BuildBox(&vertices, &indices);
        ASSERT_EQ(RenderState::CreateVertexBuffer(uint32_t(vertices.size() * sizeof(BoxVertex)), Usage::WriteOnly,
                                                  kBoxFvf, Pool::Managed, &m_vertices),
                  Ok);
        ASSERT_EQ(RenderState::CreateIndexBuffer(uint32_t(indices.size() * 2), Usage::WriteOnly, Format::Index16,
                                                 Pool::Managed, &m_indices),
                  Ok);
        uint8_t* data = nullptr;
        ASSERT_EQ(m_vertices->Lock(0, 0, &data, 0), Ok);
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(BoxVertex));
        m_vertices->Unlock();
        ASSERT_EQ(m_indices->Lock(0, 0, &data, 0), Ok);
        std::memcpy(data, indices.data(), indices.size() * 2);
        m_indices->Unlock();

        // Shared by the boxes of a test, so changing its m_EnvSpecular affects each box drawn
        // after that.
        m_base = m_textures->GetTexture("crate.tga");
        // An opaque magenta disc of radius 6 texels around the middle of 16, that is 0.375 of the
        // decal's width, with full transparency outside it.
        m_decalTexture = MakeTexture(16, [](int x, int y) {
            const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
            return dx * dx + dy * dy < 36.0f ? 0xFFFF00FFu : 0x00000000u;
        });
        // Alpha in the left half of each repeat.
        m_patternTexture = MakeTexture(8, [](int x, int) { return x < 4 ? 0xFFFFFFFFu : 0x00FFFFFFu; });

        const float aspect = float(Width()) / float(Height());
        // The view is 50 degrees high from 20 units up. At the top faces, 19 away, half the height
        // is 19 * tan 25, about 8.9, while the row reaches 8.4 + 1 = 9.4 to each side, so it
        // relies on a window wider than it is tall.
        D3DXMatrixPerspectiveFovRH(&m_projection, D3DXToRadian(50.0f), aspect, 1.0f, 100.0f);
        D3DXVECTOR3 eye(0.0f, 0.0f, 20.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtRH(&m_view, &eye, &at, &up);
    }

    // Also runs after an early return from SetUp, hence the null checks. The textures and the pool
    // go before the base TearDown, which ends the managers they came from.
    void TearDown() override
    {
        RenderState::Reset();
        if (m_vertices)
            m_vertices->Release();
        if (m_indices)
            m_indices->Release();
        for (ATexture* t : m_owned)
            delete t;
        delete m_pool;
        g_RenderPassTable.m_BlendStageLimit = 0;
        RenderManagerTest::TearDown();
    }

    // Builds a texture from a function that returns the ARGB colour for each x and y.
    template <typename Pixel>
    ATexture* MakeTexture(int size, Pixel pixel)
    {
        Texture* t = nullptr;
        EXPECT_EQ(Device()->CreateTexture(uint32_t(size), uint32_t(size), 1, 0, Format::A8R8G8B8, Pool::Managed, &t),
                  Ok);
        LockedRect locked;
        EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), Ok);
        // Rows are found through the pitch in bytes, because the device may pad them beyond size *
        // 4.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] = pixel(x, y);
        t->UnlockRect(0);
        ATexture* texture = m_textures->CreateUnnamedTexture();
        texture->SetD3DTexture(t);
        t->Release();
        // The texture has no name to be looked up by, so the fixture keeps the pointer and deletes
        // it in TearDown.
        m_owned.push_back(texture);
        return texture;
    }

    void BeginFrame()
    {
        Device()->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, kBackground, 1.0f, 0);
        ASSERT_EQ(Device()->BeginScene(), Ok);
        // The defaults come first, or they would overwrite the cull and depth states set next.
        // With culling off, the winding of the box faces does not matter.
        RenderState::SetDefaultStates(false);
        RenderState::SetRenderState(RS::CullMode, Cull::None);
        RenderState::SetRenderState(RS::ZEnable, 1);
        RenderState::SetViewMatrix(m_view);
        RenderState::SetProjectionMatrix(m_projection);
        RenderState::SetupSunLight();
        // Lets the scene renderer pick up the current sky texture for its environment map before
        // any item asks for it.
        m_render->GetMainSceneRenderer()->BeginPass();
        // Set once, since the boxes of a frame share one mesh and differ only in world matrix and
        // effects.
        RenderState::SetGeometry(kBoxFvf, m_vertices, sizeof(BoxVertex), m_indices);
    }

    // One box at slot (x position) through the item's passes.
    void DrawBox(int slot, ARenderItem* item)
    {
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, SlotX(slot), 0.0f, 0.0f);
        RenderState::SetWorldMatrix(world);
        // The event carries the main scene renderer, which adds its environment map according to
        // r_EnvMap, so a test has to set that variable before it calls DrawBox.
        ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE,
                                m_render->GetMainSceneRenderer());
        // The number of passes depends on the effects and the stage limit. The same mesh is drawn
        // once per pass, with the item setting its states before each draw.
        const int passes = item->BeginPasses(&event);
        for (int p = 0; p < passes; ++p)
        {
            item->ApplyPass(p, &event);
            RenderState::DrawIndexedPrimitive(Prim::TriangleList, 0, 24, 0, 12);
            item->EndPass();
        }
        item->EndPasses();
    }

    std::vector<uint32_t> EndFrame()
    {
        EXPECT_TRUE(m_render->EndFrame());
        return Front();
    }

    // Slot 3 sits at x = 0, and seven slots run from -8.4 to 8.4.
    static float SlotX(int slot) { return (float(slot) - 3.0f) * kSpacing; }

    // Screen pixel of a point on a box's top face, (fx, fy) in -1..1.
    void TopPoint(int slot, float fx, float fy, int* x, int* y) const
    {
        D3DXVIEWPORT viewport = {0, 0, uint32_t(Width()), uint32_t(Height()), 0.0f, 1.0f};
        // z = 1 is the plane of the top faces. The slot offset is already in this point, so the
        // projection below takes an identity world matrix.
        D3DXVECTOR3 world(SlotX(slot) + fx, fy, 1.0f), screen;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        D3DXVec3Project(&screen, &world, &viewport, &m_projection, &m_view, &identity);
        *x = int(screen.x);
        *y = int(screen.y);
    }

    uint32_t Top(const std::vector<uint32_t>& p, int slot, float fx = 0.0f, float fy = 0.0f) const
    {
        int x, y;
        TopPoint(slot, fx, fy, &x, &y);
        return At(p, x, y);
    }

    // White diffuse leaves the box colour to the texture and the light, which makes slots
    // comparable.
    void PlainItem(ARenderItem* item)
    {
        item->m_Material.SetDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
        item->m_Material.SetTexture(0, m_base);
    }

    AModelTextureEffectPool* m_pool = nullptr;
    VertexBuffer* m_vertices = nullptr;
    IndexBuffer* m_indices = nullptr;
    ATexture* m_base = nullptr;
    ATexture* m_decalTexture = nullptr;
    ATexture* m_patternTexture = nullptr;
    std::vector<ATexture*> m_owned;
    D3DXMATRIX m_view, m_projection;
};

// Sum of the three colour channels, from 0 to 765; alpha is left out.
int Brightness(uint32_t c)
{
    return RenderTest::Channel(c, 0) + RenderTest::Channel(c, 8) + RenderTest::Channel(c, 16);
}

TEST_F(TextureEffectPixelTest, EachKindDrawsOnTheBoxBesideThePlainOne)
{
    // High enough for the environment map to accept the base texture; at 0.25 it would decline.
    m_base->m_EnvSpecular = 0.5f;
    ASSERT_NE(g_pSkyShader, nullptr);
    AModelTextureEffect_FlatDecal decal;
    decal.SetTexture(m_decalTexture);
    // Centred at (0.5, 0.5) on the top face with size 1, the decal covers 0 to 1 on both axes. The
    // sample at (-0.6, -0.6) is therefore outside it. Its z of 0 does not matter, as it is
    // projected along z.
    decal.SetPosition(SlotX(1) + 0.5f, 0.5f, 0.0f);
    decal.SetSize(1.0f, 1.0f);
    AModelTextureEffect_Ghost ghost;
    ghost.m_Strength = 0.5f;
    AModelTextureEffect_EnvMap env;
    // This map belongs to the test and not to the scene renderer, so BeginPass does not fill its
    // texture and it has to be updated here.
    env.UpdateTexture();
    ASSERT_NE(env.m_pTexture, nullptr);
    AModelTextureEffect_NormalGlow glow;
    // Time 0 is the top of the pulse. The minimum colour is blue, so a pulse taken at the wrong
    // end would not come out red.
    glow.m_PulseTime = 0.0f;
    glow.m_MinGlowColour = 0x000000FFu;
    glow.m_MaxGlowColour = 0x00FF0000u;
    AModelTextureEffect_Pattern pattern;
    pattern.m_pTexture = m_patternTexture;
    pattern.m_Centre = D3DXVECTOR3(SlotX(5), 0.0f, 0.0f);
    pattern.m_Width = pattern.m_Length = 0.5f;
    // The pattern's alpha is texture + factor - 0.5. With 0x80, about 0.502, texels of alpha 1
    // come out near 1 and texels of alpha 0 near 0, so the stripes are fully on or off.
    pattern.m_Colour = 0x80FFFFFFu;
    AModelTextureEffect_Test test;
    // The index is the slot: 0 stays plain for comparison, and the checks below use the same
    // numbers.
    AModelTextureEffect* kinds[] = {nullptr, &decal, &ghost, &env, &glow, &pattern, &test};

    BeginFrame();
    for (int slot = 0; slot < 7; ++slot)
    {
        ARenderItem item;
        PlainItem(&item);
        if (kinds[slot])
        {
            ASSERT_NE(item.AddTextureEffect(kinds[slot], 0, 1), nullptr);
        }
        // The environment map comes from the scene renderer only for its box.
        r_EnvMap.SetInt(slot == 3 ? 1 : 0);
        DrawBox(slot, &item);
    }
    // Switched back on because the variable is global and the last slot left it at 0.
    r_EnvMap.SetInt(1);
    std::vector<uint32_t> p = EndFrame();
    const std::string folder = std::string(QUILL_TEST_TMP) + "/TextureEffectPixels";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(m_render->SaveScreenshot((folder + "/kinds").c_str(), 0, -1, -1));

    const uint32_t plain = Top(p, 0);
    EXPECT_FALSE(RenderTest::Near(plain, kBackground & 0xFFFFFF, 24)) << "the plain box is drawn";
    // The decal: magenta at its centre, the box's own colour far from it.
    EXPECT_TRUE(RenderTest::Near(Top(p, 1, 0.5f, 0.5f), 0xFF00FF, 40)) << std::hex << Top(p, 1, 0.5f, 0.5f);
    EXPECT_TRUE(RenderTest::Near(Top(p, 1, -0.6f, -0.6f), Top(p, 0, -0.6f, -0.6f), 6));
    // The ghost: half way between the box and the background.
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(RenderTest::Channel(Top(p, 2), shift),
                    (RenderTest::Channel(plain, shift) + RenderTest::Channel(kBackground, shift)) / 2, 4);
    // The sheen brightens or tints the box.
    EXPECT_FALSE(RenderTest::Near(Top(p, 3), plain, 6));
    // The glow at its pulse maximum: the maximum colour, red.
    EXPECT_TRUE(RenderTest::Near(Top(p, 4), 0xFF0000, 8)) << std::hex << Top(p, 4);
    // The pattern: white in one half of each 0.5 repeat (u from 0 to 0.5
    // past each repeat's start at the centre - 0.25), the box in the other.
    EXPECT_GT(Brightness(Top(p, 5, 0.375f, 0.0f)), Brightness(Top(p, 5, 0.125f, 0.0f)) + 60);
    // With the centre at u = 0.5, a sample at 0.125 has u = 0.5 + 0.125 / 0.5 = 0.75, the clear
    // half, and one at 0.375 has u = 1.25, which wraps to 0.25, the white half. Adding 0.5 to x
    // moves exactly one repeat on, so each pair must match.
    EXPECT_TRUE(RenderTest::Near(Top(p, 5, 0.125f, 0.0f), Top(p, 5, 0.625f, 0.0f), 10));
    EXPECT_TRUE(RenderTest::Near(Top(p, 5, 0.375f, 0.0f), Top(p, 5, 0.875f, 0.0f), 10));
    // The test texture changes the box.
    EXPECT_FALSE(RenderTest::Near(Top(p, 6, 0.3f, 0.3f), Top(p, 0, 0.3f, 0.3f), 6));
}

// Draws the same decal with a stage limit of 4, where it shares the base pass, and with 1, where
// it must blend over the frame in a second pass. Both routes have to give the same picture.
TEST_F(TextureEffectPixelTest, ADecalInPassOneMatchesTheDecalSharingPassZero)
{
    AModelTextureEffect_FlatDecal decal;
    decal.SetTexture(m_decalTexture);
    // At this size the magenta disc has a radius of 0.375 * 1.6 = 0.6. Samples at 0 and 0.3 fall
    // inside it, 0.7 falls on the transparent part of the decal and -0.9 lies outside the decal.
    decal.SetSize(1.6f, 1.6f);
    // Keeps the environment map from taking a stage, so the limit alone decides where the decal
    // goes.
    r_EnvMap.SetInt(0);
    std::vector<uint32_t> frames[2];
    for (int limit : {4, 1})
    {
        g_RenderPassTable.m_BlendStageLimit = limit;
        BeginFrame();
        for (int slot = 0; slot < 2; ++slot)
        {
            // One decal object serves both boxes; moving it is fine because each box is drawn
            // before the next move.
            decal.SetPosition(SlotX(slot), 0.0f, 0.0f);
            ARenderItem item;
            PlainItem(&item);
            item.AddTextureEffect(&decal, 0, 1);
            DrawBox(slot, &item);
        }
        frames[limit == 4 ? 0 : 1] = EndFrame();
    }
    r_EnvMap.SetInt(1);
    // Reads what the last frame left in the table, so the limit of 1 has to come second in the
    // loop.
    EXPECT_EQ(g_RenderPassTable.m_PassCount, 2);
    for (float f : {0.0f, 0.3f, 0.7f, -0.9f})
        EXPECT_TRUE(RenderTest::Near(Top(frames[0], 0, f, f), Top(frames[1], 0, f, f), 6))
            << f << std::hex << " " << Top(frames[0], 0, f, f) << " " << Top(frames[1], 0, f, f);
}

TEST_F(TextureEffectPixelTest, NoSheenAtEnvSpecularAQuarter)
{
    std::vector<uint32_t> frames[2];
    for (int i = 0; i < 2; ++i)
    {
        // Both boxes use this texture, so it is set before either is drawn. Within a frame only
        // r_EnvMap differs between them.
        m_base->m_EnvSpecular = i == 0 ? 0.25f : 0.5f;
        BeginFrame();
        ARenderItem plain, shiny;
        PlainItem(&plain);
        PlainItem(&shiny);
        r_EnvMap.SetInt(0);
        DrawBox(0, &plain);
        r_EnvMap.SetInt(1);
        DrawBox(1, &shiny);
        frames[i] = EndFrame();
    }
    m_base->m_EnvSpecular = 0.0f;
    // At 0.25 switching the map on must change nothing, so the tolerance is tight; at 0.5 the
    // difference has to exceed 6.
    EXPECT_TRUE(RenderTest::Near(Top(frames[0], 1), Top(frames[0], 0), 2));
    EXPECT_FALSE(RenderTest::Near(Top(frames[1], 1), Top(frames[1], 0), 6));
}

} // namespace
