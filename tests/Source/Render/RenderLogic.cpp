// Render logic without a device: quality auto-detection, the frustum,
// effect slots, the font shader's text queue and the bitmap writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "DiskFaults.h"
#include "Render/BmpWriter.h"
#include "Render/Effect.h"
#include "Render/FontShader.h"
#include "Render/RenderConVars.h"
#include "Render/RenderDimensions.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderManager.h"
#include "Render/RenderScene.h"
#include "Render/TextFont.h"
#include "Root/EventHook.h"
#include "State/CameraManager.h"

namespace
{

// --- auto-detection --------------------------------------------------------

Gfx::Caps MakeCaps(bool hwTnL, uint32_t pixelShader)
{
    // Starts zeroed, so the detection sees only these two fields vary from case to case.
    Gfx::Caps caps = {};
    caps.devCaps = hwTnL ? uint32_t(Gfx::DevCaps::HwTransformAndLight) : 0u;
    caps.pixelShaderVersion = pixelShader;
    return caps;
}

TEST(RenderAutoDetect, CapsDecideTheQualitySettingsOnce)
{
    struct Case
    {
        bool hwTnL;
        uint32_t pixelShader;
        int specular, envMap, unitEffects, format32, shadows, models, particles;
    };
    const Case cases[] = {
        {true, Gfx::PixelShaderVersion(1, 1), 1, 1, 1, 1, 3, 3, 100},
        {true, Gfx::PixelShaderVersion(1, 0), 1, 1, 1, 1, 3, 3, 100},
        {true, 0, 1, 0, 1, 1, 2, 3, 100},
        {false, Gfx::PixelShaderVersion(1, 1), 0, 0, 0, 0, 1, 2, 50},
        {false, 0, 0, 0, 0, 0, 1, 2, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hwTnL " << c.hwTnL << " ps " << std::hex << c.pixelShader);
        // AutoDetectSettings clears this flag when it has run, so it must be set again for each
        // row, or every later row would still see the first row's values.
        r_AutoDetectSettings.SetInt(1);
        ARenderManager::AutoDetectSettings(MakeCaps(c.hwTnL, c.pixelShader));
        EXPECT_EQ(r_AutoDetectSettings.GetInt(), 0);
        EXPECT_EQ(r_Specular.GetInt(), c.specular);
        EXPECT_EQ(r_EnvMap.GetInt(), c.envMap);
        EXPECT_EQ(r_UnitTextureEffects.GetInt(), c.unitEffects);
        EXPECT_EQ(r_DisplayFormat32.GetInt(), c.format32);
        EXPECT_EQ(r_Shadows.GetInt(), c.shadows);
        EXPECT_EQ(r_ModelQuality.GetInt(), c.models);
        EXPECT_EQ(r_ParticleDensity.GetInt(), c.particles);
    }
    // Already done: a second start leaves the settings alone.
    r_Shadows.SetInt(0);
    // The last loop pass left the flag at 0. These caps would otherwise set shadows to 3, so a 0
    // that survives shows that the call changed nothing.
    ARenderManager::AutoDetectSettings(MakeCaps(true, Gfx::PixelShaderVersion(1, 1)));
    EXPECT_EQ(r_Shadows.GetInt(), 0);
}

// --- frustum ----------------------------------------------------------------

class FrustumTest : public ::testing::Test
{
protected:
    // The frustum is given neither the window size nor the camera here, yet UpdateFromCamera
    // depends on both, so they have to be set before it is called. 800 x 600 gives the height to
    // width ratio of 0.75 that the bounds test expects.
    void SetUp() override
    {
        m_dims.m_OuterWidth = 800;
        m_dims.m_OuterHeight = 600;
        // Eye at the origin looking along +y.
        m_cameras.GetActiveCamera()->SetLookDirection(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
        m_frustum.UpdateFromCamera();
    }

    static ABoundingBox Box(float x, float y, float z, float half)
    {
        return ABoundingBox(D3DXVECTOR3(x - half, y - half, z - half), D3DXVECTOR3(x + half, y + half, z + half));
    }

    // Declaration order matters: the dimensions and the camera manager are built before the
    // frustum and destroyed after it.
    ARenderDimensions m_dims;
    ACameraManager m_cameras;
    ARenderFrustum m_frustum;
    const D3DXVECTOR3 m_zero{0, 0, 0};
};

TEST_F(FrustumTest, PerspectiveVisibility)
{
    // Bounds: the eye and the far corners (half width fov x far).
    EXPECT_NEAR(m_frustum.GetBounds().Max.y, 1000.0f, 1e-2f);
    // Half the width grows by pi/4 per unit of depth, which is about 785.4 at the far distance of
    // 1000. Half the height is 0.75 of that, about 589.
    EXPECT_NEAR(m_frustum.GetBounds().Max.x, D3DX_PI / 4.0f * 1000.0f, 0.5f);
    EXPECT_NEAR(m_frustum.GetBounds().Max.z, D3DX_PI / 4.0f * 0.75f * 1000.0f, 0.5f);

    struct Case
    {
        ABoundingBox box;
        bool visible;
        const char* what;
    };
    // At depth 20 the half width is 20 x pi/4, about 15.7, and the half height about 11.8. The box
    // at x = 14 spans 13 to 15 and fits, while those at x = 700 and z = 500 lie far outside their
    // planes. Both are still within the overall bounds of 785 and 589, so a bounds check alone
    // would accept them.
    const Case cases[] = {
        {Box(0, 10, 0, 1), true, "ahead"},
        {Box(0, -10, 0, 1), false, "behind"},
        {Box(0, 1100, 0, 1), false, "beyond far"},
        {Box(700, 20, 0, 1), false, "inside the bounds, outside the side plane"},
        {Box(0, 20, 500, 1), false, "inside the bounds, above the top plane"},
        {Box(14, 20, 0, 1), true, "just inside the side plane"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_frustum.IsBoxVisible(c.box, m_zero), c.visible) << c.what;
    // The offset moves the box for the plane test only.
    EXPECT_FALSE(m_frustum.IsBoxVisible(Box(0, 10, 0, 1), D3DXVECTOR3(0, -30, 0)));

    EXPECT_TRUE(m_frustum.IsSphereVisible(ABoundingSphere(D3DXVECTOR3(0, 50, 0), 2), m_zero));
    EXPECT_FALSE(m_frustum.IsSphereVisible(ABoundingSphere(D3DXVECTOR3(0, -50, 0), 2), m_zero));
    EXPECT_FALSE(m_frustum.IsSphereVisible(ABoundingSphere(D3DXVECTOR3(700, 20, 0), 2), m_zero));

    AOrientedBox obb;
    obb.SetFromBoundingBox(Box(0, 10, 0, 1));
    EXPECT_TRUE(m_frustum.IsOrientedBoxVisible(obb));
    obb.SetFromBoundingBox(Box(0, -10, 0, 1));
    EXPECT_FALSE(m_frustum.IsOrientedBoxVisible(obb));

    EXPECT_FLOAT_EQ(m_frustum.GetViewDepth(m_zero, m_zero), 0.0f);
    // Depth is the signed distance along the view direction, so only the y of 7 counts here. It is
    // not clamped, and a point behind the eye gives a negative value.
    EXPECT_FLOAT_EQ(m_frustum.GetViewDepth(D3DXVECTOR3(3, 7, 1), m_zero), 7.0f);
    EXPECT_LT(m_frustum.GetViewDepth(D3DXVECTOR3(0, -2, 0), m_zero), 0.0f);
    D3DXVECTOR4 right, up;
    m_frustum.GetRight(&right);
    m_frustum.GetUp(&up);
    EXPECT_NEAR(right.x, 1.0f, 1e-6f);
    EXPECT_NEAR(up.z, 1.0f, 1e-6f);
}

TEST_F(FrustumTest, BoxModeUntilTheNextCameraUpdateEvenWhileFrozen)
{
    // A light's box looking down -z over the point (100, 0, 0).
    m_frustum.SetBox(D3DXVECTOR3(100, 0, 50), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 1, 0), 10, 20, 0, 100);
    ASSERT_TRUE(m_frustum.IsBoxMode());
    // The reach is the distance from the box's position to its farthest corner: the square root of
    // 10500, about 102.5.
    EXPECT_NEAR(m_frustum.GetReach(), std::sqrt(100.0f + 400.0f + 10000.0f), 1e-3f);
    EXPECT_TRUE(m_frustum.IsBoxVisible(Box(100, 0, 0, 1), m_zero));
    EXPECT_FALSE(m_frustum.IsBoxVisible(Box(0, 10, 0, 1), m_zero));
    // This sphere is 15 from the axis along x and comes no nearer than 14, so it is visible only
    // because the extent of 20, not 10, applies along x. The 10 goes with the y direction passed
    // as the third vector.
    EXPECT_TRUE(m_frustum.IsSphereVisible(ABoundingSphere(D3DXVECTOR3(115, 0, 0), 1), m_zero));
    EXPECT_FALSE(m_frustum.IsSphereVisible(ABoundingSphere(D3DXVECTOR3(100, 30, 0), 1), m_zero));

    m_frustum.SetFrozen(true);
    // Freezing holds the camera pose but must not hold box mode. Otherwise a frozen frustum would
    // go on culling against the light's box.
    m_frustum.UpdateFromCamera();
    EXPECT_FALSE(m_frustum.IsBoxMode());
    EXPECT_TRUE(m_frustum.IsBoxVisible(Box(0, 10, 0, 1), m_zero));
}

// The line sink is a plain function with no context argument, so it has to leave its results in a
// global. Clear it before each draw, as it keeps growing across calls.
std::vector<uint32_t> g_LineColours;
void CollectLine(const D3DXVECTOR3&, const D3DXVECTOR3&, uint32_t from, uint32_t)
{
    g_LineColours.push_back(from);
}

TEST_F(FrustumTest, FrozenKeepsThePoseAndDrawsItsOutline)
{
    m_frustum.SetFrozen(true);
    // The camera now faces the opposite way. While frozen, the update ignores this and the box at
    // y = 10 stays visible.
    m_cameras.GetActiveCamera()->SetLookDirection(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
    m_frustum.UpdateFromCamera();
    EXPECT_TRUE(m_frustum.IsBoxVisible(Box(0, 10, 0, 1), m_zero));
    EXPECT_FALSE(m_frustum.IsBoxVisible(Box(0, -10, 0, 1), m_zero));

    ARenderFrustum::s_pDebugLineSink = &CollectLine;
    g_LineColours.clear();
    m_frustum.DrawDebug();
    // Near and far rectangles, four joins and ten cross-sections.
    ASSERT_EQ(g_LineColours.size(), 12u + 40u);
    EXPECT_EQ(g_LineColours[0], 0xFF00FFFFu);
    EXPECT_EQ(g_LineColours[1], 0xFF00FF64u);
    EXPECT_EQ(g_LineColours[12], 0xFF00FF00u);
    // Index 48 is the first line of the tenth cross-section. Its colour is 225 above that of the
    // first section, which stays within the blue byte and so leaves green and alpha unchanged.
    EXPECT_EQ(g_LineColours[12 + 36], 0xFF00FF00u + 225u);

    m_frustum.SetFrozen(false);
    // Unfreezing takes effect on the next update, which picks up the turned camera.
    m_frustum.UpdateFromCamera();
    EXPECT_TRUE(m_frustum.IsBoxVisible(Box(0, -10, 0, 1), m_zero));
    m_frustum.SetBox(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 1, 0), 1, 1, 0, 1);
    g_LineColours.clear();
    m_frustum.DrawDebug();
    EXPECT_TRUE(g_LineColours.empty());
    // The sink is static and outlives this test, so it is reset to keep later draws from reaching
    // CollectLine.
    ARenderFrustum::s_pDebugLineSink = nullptr;
}

TEST_F(FrustumTest, MinimisedWindowDoesNotBreakTheFrustum)
{
    // With both sizes at 0 a plain ratio would be 0/0, a NaN that would spread into the bounds and
    // the planes.
    m_dims.m_OuterWidth = 0;
    m_dims.m_OuterHeight = 0;
    m_frustum.UpdateFromCamera();
    EXPECT_TRUE(std::isfinite(m_frustum.GetGeomFrustum().UpBound));
    EXPECT_TRUE(m_frustum.IsBoxVisible(Box(0, 10, 0, 1), m_zero));
}

// --- effects ----------------------------------------------------------------

TEST(EffectManager, NamesMapToSharedEffectsThatNeverLoad)
{
    AEffectManager manager;
    // A null name gives no effect, whereas an empty string below is a name like any other and gets
    // an effect of its own.
    EXPECT_EQ(manager.GetEffect(nullptr), nullptr);
    AEffect* glass = manager.GetEffect("glass");
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(manager.GetEffect("glass"), glass);
    // Names are case-sensitive, so this is a second effect.
    AEffect* upper = manager.GetEffect("Glass");
    EXPECT_NE(upper, glass);
    AEffect* empty = manager.GetEffect("");
    EXPECT_NE(empty, nullptr);
    EXPECT_NE(empty, AEffect::GetDefault());
    EXPECT_STREQ(empty->GetName(), "");
    // A long name is kept to 31 characters and still finds its effect.
    const std::string longName(40, 'x');
    AEffect* kept = manager.GetEffect(longName.c_str());
    EXPECT_EQ(std::string(kept->GetName()), std::string(31, 'x'));
    // The lookup has to allow for the same cut as the stored name. Comparing all 40 characters
    // with the kept 31 would never match, and each request would add another effect.
    EXPECT_EQ(manager.GetEffect(longName.c_str()), kept);
    // The four are "glass", "Glass", the empty name and the long one. The null and repeated
    // requests add nothing.
    EXPECT_EQ(manager.GetEffectCount(), 4);

    EXPECT_FALSE(glass->Load());
    EXPECT_TRUE(glass->WasLoadAttempted());
    ARenderStopEvent stop;
    // The stop event resets the attempt flag so that the reload can try again. The reload reaches
    // every effect tested here, including "Glass", which had not been asked to load before.
    BroadcastEvent(g_RenderStopHooks, &stop);
    EXPECT_FALSE(glass->WasLoadAttempted());
    SendReloadEvent();
    EXPECT_TRUE(glass->WasLoadAttempted());
    EXPECT_TRUE(upper->WasLoadAttempted());
    EXPECT_FALSE(glass->IsLoaded());
}

// --- font shader queue ------------------------------------------------------

TEST(FontShader, RecordsLiveUntilTheirTimeIsUpAndTheyWereDrawn)
{
    AFontShader shader;
    ARenderSceneEvent main(nullptr, nullptr, RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE, nullptr);
    ARenderSceneEvent shadow(nullptr, nullptr, RENDER_PASS_SHADOW, nullptr);

    // The five-second record counts all time from here, drawn or not: three updates of 1 make 3,
    // then 1 and 0.5 make 4.5, and the last 0.5 reaches 5.0 and removes it. Print's record has a
    // lifetime of 0, so it goes at the first update after a main pass.
    shader.PrintTimed(1, 2, 0xFF00FF00, 5.0f, "five %d", 5);
    shader.Print(3, 4, "frame");
    ASSERT_EQ(shader.GetRecordCount(), 2);
    EXPECT_EQ(shader.GetRecord(1).m_Colour, 0xFFFFFFFFu);
    EXPECT_EQ(shader.GetRecord(1).m_Lifetime, 0.0f);

    // Not drawn yet: nothing goes, even past its lifetime. Other passes do
    // not draw.
    shader.Update(1.0f);
    shader.Render(&shadow);
    shader.Update(1.0f);
    EXPECT_EQ(shader.GetRecordCount(), 2);
    shader.Render(&main);
    shader.Update(1.0f);
    ASSERT_EQ(shader.GetRecordCount(), 1);
    // Removing the other record leaves this one at index 0. One main pass is enough to mark it as
    // drawn for the rest of its life.
    EXPECT_STREQ(shader.GetRecord(0).m_Text, "five 5");
    shader.Update(1.0f);
    shader.Update(0.5f);
    EXPECT_EQ(shader.GetRecordCount(), 1);
    shader.Update(0.5f);
    EXPECT_EQ(shader.GetRecordCount(), 0);

    // A lifetime that ran out before any main pass waits for one.
    shader.PrintTimed(0, 0, 0xFFFFFFFF, 0.5f, "late");
    shader.Update(2.0f);
    EXPECT_EQ(shader.GetRecordCount(), 1);
    shader.Render(&main);
    // Even an update of zero length removes a record that has both expired and been drawn.
    shader.Update(0.0f);
    EXPECT_EQ(shader.GetRecordCount(), 0);
}

TEST(FontShader, LongTextIsCutAndFormatsAreOnlyTheCallersOwn)
{
    AFontShader shader;
    const std::string longText(250, 'a');
    shader.Print(0, 0, "%s", longText.c_str());
    EXPECT_EQ(std::string(shader.GetRecord(0).m_Text), std::string(199, 'a'));
    // A translated text with '%' in it stays as it is.
    shader.PrintTimed(0, 0, 0xFF453E38, 0.0f, "%s", "100% %s %n");
    EXPECT_STREQ(shader.GetRecord(1).m_Text, "100% %s %n");
    shader.Clear();
    EXPECT_EQ(shader.GetRecordCount(), 0);
    // Nothing here assigns the global, so the shader registers itself.
    EXPECT_EQ(g_pFontShader, &shader);
}

TEST(TextFont, Utf8AndLatin1Bytes)
{
    struct Case
    {
        const char* text;
        std::vector<uint32_t> codes;
    };
    // The three bytes E2 82 AC join as 0x2000 + 0x80 + 0x2C = 0x20AC. A byte that does not start a
    // valid sequence stands for itself, as with E9 followed by 't'. C0 AF would decode to 0x2F,
    // which fits in one byte, so the longer form is refused and both bytes are kept.
    const Case cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xE9t\xE9", {0xE9, 't', 0xE9}},        // Latin-1 bytes
        {"\xC0\xAF", {0xC0, 0xAF}},              // overlong: bytes
        {"\xE2\x82", {0xE2, 0x82}},              // cut short
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> codes;
        // NextTextCodePoint advances p itself. The loop ends only if each call consumes at least
        // one byte and never steps over the terminator, which the cut-short case puts to the test.
        for (const char* p = c.text; *p;)
            codes.push_back(NextTextCodePoint(p));
        EXPECT_EQ(codes, c.codes) << c.text;
    }
}

// --- bitmap files -----------------------------------------------------------

TEST(BmpWriter, WritesRowsTopFirstAndReplacesAtomically)
{
    const std::filesystem::path folder = std::filesystem::path(QUILL_TEST_TMP) / "Render_RenderLogic";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "image.bmp").string();
    // 3 x 2, ARGB in memory order B, G, R, A; rows padded to 4 bytes on disk.
    const uint32_t pixels[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030, 0xFFFFFFFF, 0xFF000000};
    // The last argument is the source row size in bytes: 3 pixels of 4 bytes.
    ASSERT_TRUE(WriteBmpFile(path.c_str(), reinterpret_cast<const uint8_t*>(pixels), 3, 2, 12));
    // The headers take 54 bytes. Each row holds 3 x 3 = 9 bytes of colour, padded to 12, so alpha
    // is not stored.
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 2u * 12u);
    int w = 0, h = 0, n = 0;
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    for (int i = 0; i < 6; ++i)
    {
        // The loader returns R, G, B bytes from the top row down. They are packed back into the
        // source layout and compared without alpha.
        const uint32_t got = (uint32_t(rgb[i * 3]) << 16) | (uint32_t(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
        EXPECT_EQ(got, pixels[i] & 0xFFFFFF) << i;
    }
    stbi_image_free(rgb);
    EXPECT_EQ(Temporaries(folder), 0);
    // The writer does not create a missing folder; it reports failure.
    EXPECT_FALSE(WriteBmpFile((folder / "missing" / "x.bmp").string().c_str(),
                              reinterpret_cast<const uint8_t*>(pixels), 3, 2, 12));
    EXPECT_FALSE(WriteBmpFile(path.c_str(), reinterpret_cast<const uint8_t*>(pixels), 0, 2, 12));
    // The zero-width call failed without touching the image already at that path.
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 2u * 12u);
}

} // namespace
