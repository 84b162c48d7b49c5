// The shadow-map renderer: classification by level and kind, blob decals at
// level 1, the levels a render start leaves, tiles, and the failures of its
// device resources.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "Gimbrel/Geometry.h"
#include "Render/RenderConVars.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderItem.h"
#include "Render/ShadowMapRenderer.h"
#include "Render/Texture.h"
#include "Render/TextureEffect.h"
#include "Render/TextureEffectKinds.h"
#include "RenderTestSupport.h"
#include "Root/ConsoleManager.h"
#include "Unit/Unit.h"

namespace
{

using Info = AShadowSceneEventUnitInfo;

// Keeps every decal it is given, as a one-frame state of its item.
class ReceiverUnit : public AUnit
{
public:
    // Accepts every call without testing the box, so what a unit has received shows which
    // receivers the renderer itself picked.
    bool AddTextureEffectInBox(AModelTextureEffect* effect, const ABoundingBox& box) override
    {
        m_Effects.push_back(effect);
        m_Boxes.push_back(box);
        m_Item.AddTextureEffect(effect, ATextureEffectState::FLAG_ONE_FRAME, 1);
        return true;
    }
    // Entry i of both lists comes from the same call. Nothing clears them, so after several frames
    // the newest decal is the last entry, and the pointers are not owned.
    std::vector<AModelTextureEffect*> m_Effects;
    std::vector<ABoundingBox> m_Boxes;
    ARenderItem m_Item;
};

// Must be constructed before a test changes the level or the texture size. As a fixture member it
// is, since members are built before SetUp runs, and it restores the values only after TearDown.
class LevelGuard
{
public:
    LevelGuard() : m_Shadows(r_Shadows.GetInt()), m_Size(r_ShadowTexSize.GetInt()) {}
    // A destructor also runs when a failed ASSERT leaves the test early, so the global settings
    // are restored then too.
    ~LevelGuard()
    {
        r_Shadows.SetInt(m_Shadows);
        r_ShadowTexSize.SetInt(m_Size);
    }

private:
    int m_Shadows, m_Size;
};

// Only the sphere's address is stored, so the caller's four floats (centre, then size) have to
// stay alive while the info is used.
Info MakeInfo(int kind, const float* sphere = nullptr, AUnit* owner = nullptr, float angle = 0.0f)
{
    Info info;
    info.m_Kind = kind;
    info.m_pSphere = sphere;
    info.m_pOwner = owner;
    info.m_Angle = angle;
    return info;
}

TEST(ShadowClassification, PassValuesAndReceiversByLevelAndKind)
{
    LevelGuard guard;
    AShadowMapRenderer renderer;
    // Columns: kinds 0 to 5.
    struct Row
    {
        int level;
        int classify[6];
        bool receiver[6];
    };
    // At level 2 the kinds split: 0, 1 and 4 are drawn into the map, 2 and 3 receive. At level 3
    // kinds 0 to 4 do both, and kind 5 takes part at no level.
    const Row rows[] = {
        {0, {0, 0, 0, 0, 0, 0}, {false, false, false, false, false, false}},
        {2, {1, 1, 0, 0, 1, 0}, {false, false, true, true, false, false}},
        {3, {1, 1, 1, 1, 1, 0}, {true, true, true, true, true, false}},
    };
    for (const Row& row : rows)
    {
        r_Shadows.SetInt(row.level);
        for (int kind = 0; kind <= 5; ++kind)
        {
            Info info = MakeInfo(kind);
            EXPECT_EQ(renderer.ClassifyUnit(nullptr, &info), row.classify[kind]) << row.level << " " << kind;
            EXPECT_EQ(renderer.IsReceiver(nullptr, &info), row.receiver[kind]) << row.level << " " << kind;
        }
        // An info of the base type carries no kind, and the pointer may be null; both must give 0
        // at each of these levels instead of being read as a shadow info.
        ARenderSceneEventUnitInfo plain;
        EXPECT_EQ(renderer.ClassifyUnit(nullptr, &plain), 0);
        EXPECT_FALSE(renderer.IsReceiver(nullptr, &plain));
        EXPECT_EQ(renderer.ClassifyUnit(nullptr, nullptr), 0);
    }

    // Level 1: nothing is drawn or received; casters and receivers are noted.
    r_Shadows.SetInt(1);
    const float sphere[4] = {0, 0, 0, 1};
    for (int kind = 0; kind <= 5; ++kind)
    {
        Info info = MakeInfo(kind, sphere);
        EXPECT_EQ(renderer.ClassifyUnit(nullptr, &info), 0) << kind;
        EXPECT_FALSE(renderer.IsReceiver(nullptr, &info)) << kind;
    }
    // No pass begins in this test, so the records are still there to count. Four records from six
    // kinds mean that some kinds leave none.
    EXPECT_EQ(renderer.GetCasterCount(), 2);
    EXPECT_EQ(renderer.GetReceiverCount(), 2);

    // The main scene renderer gives receivers pass value 2.
    r_Shadows.SetInt(2);
    // Asked at the same level, the main renderer gives both kinds a pass value, and receivers a
    // separate one.
    AMainSceneRenderer main;
    Info receiver = MakeInfo(Info::KIND_RECEIVER), caster = MakeInfo(Info::KIND_CASTER);
    EXPECT_EQ(main.ClassifyUnit(nullptr, &receiver), AMainSceneRenderer::PASS_VALUE_RECEIVER);
    EXPECT_EQ(main.ClassifyUnit(nullptr, &caster), 1);
}

// Runs without a device. A frame consists of Caster and Receiver calls, which only leave records
// through ClassifyUnit, followed by MakeDecals, which turns the records into decals.
class BlobTest : public ::testing::Test
{
protected:
    void SetUp() override { r_Shadows.SetInt(1); }

    // The reference to an array of exactly four floats makes the compiler refuse a shorter sphere.
    void Caster(const float (&sphere)[4], int kind = Info::KIND_CASTER, float angle = 0.0f)
    {
        Info info = MakeInfo(kind, sphere, nullptr, angle);
        m_renderer.ClassifyUnit(nullptr, &info);
    }
    void Receiver(const float (&sphere)[4], ReceiverUnit& unit)
    {
        Info info = MakeInfo(Info::KIND_RECEIVER, sphere, &unit);
        m_renderer.ClassifyUnit(nullptr, &info);
    }
    // BeginPass does the work at level 1: it matches casters with receivers, hands out the decals
    // and drops the records. Its false result says only that no shadow pass is to be drawn.
    bool MakeDecals() { return m_renderer.BeginPass(m_frustum, m_frustum, 0); }

    LevelGuard m_guard;
    // Declared before the renderer, so the pool is constructed first and destroyed after it.
    AModelTextureEffectPool m_pool;
    AShadowMapRenderer m_renderer;
    ARenderFrustum m_frustum;
};

TEST_F(BlobTest, CastersReachReceiversBelowThemWithinTheirRadiiAndThirty)
{
    const float caster[4] = {0, 0, 10, 2};
    struct Case
    {
        const char* what;
        float receiver[4];
        bool gets;
    };
    // The reach is 2 + 5 + 30 = 37, measured horizontally: at 36.9 the full distance, with 10 of
    // height, would already be about 38.2. The height rule compares the receiver's bottom with the
    // caster's centre: 15 - 5 = 10 still passes, 15.5 - 5 = 10.5 does not.
    const Case cases[] = {
        {"right below", {0, 0, 0, 5}, true},
        {"just inside the reach", {36.9f, 0, 0, 5}, true},
        {"just outside the reach", {0, 37.1f, 0, 5}, false},
        {"bottom level with the centre", {0, 0, 15, 5}, true},
        {"bottom above the centre", {0, 0, 15.5f, 5}, false},
    };
    for (const Case& c : cases)
    {
        // A new unit for each case, because the unit keeps all the decals it was ever given.
        ReceiverUnit unit;
        Caster(caster);
        Receiver(c.receiver, unit);
        EXPECT_FALSE(MakeDecals()) << "nothing is drawn at level 1";
        EXPECT_EQ(unit.m_Effects.size(), c.gets ? 1u : 0u) << c.what;
        EXPECT_EQ(m_renderer.GetCasterCount(), 0) << "records last one frame";
        EXPECT_EQ(m_renderer.GetReceiverCount(), 0);
    }
}

TEST_F(BlobTest, DecalsSitUnderTheCasterAndAreReusedFromFrameToFrame)
{
    ReceiverUnit ground, other;
    const float ground0[4] = {0, 0, 0, 50}, ground1[4] = {10, 0, -1, 50};
    const float round[4] = {3, 4, 5, 1.5f}, box[4] = {-6, 2, 4, 2};
    Caster(round);
    // The angle matters only for the second caster; the round one keeps a rotation of 0.
    Caster(box, Info::KIND_BOX_CASTER, 0.5f);
    Receiver(ground0, ground);
    Receiver(ground1, other);
    MakeDecals();
    ASSERT_EQ(m_renderer.GetDecalCount(), 2);
    ASSERT_EQ(ground.m_Effects.size(), 2u);
    ASSERT_EQ(other.m_Effects.size(), 2u);
    EXPECT_EQ(ground.m_Effects[0], other.m_Effects[0]) << "one decal per caster, shared by its receivers";
    EXPECT_EQ(ground.m_Effects[0], m_renderer.GetDecal(0));

    const AModelTextureEffect_FlatDecal* first = m_renderer.GetDecal(0);
    EXPECT_EQ(first->m_Centre, D3DXVECTOR3(3, 4, 5));
    // Width and length are twice the sphere's size: 2 * 1.5 = 3.
    EXPECT_EQ(first->m_Width, 3.0f);
    EXPECT_EQ(first->m_Length, 3.0f);
    EXPECT_EQ(first->m_Rotation, 0.0f);
    EXPECT_EQ(first->m_pTexture, nullptr) << "no texture manager: a decal that adds nothing";
    // Half extents (size, size, 15) at the caster's bottom plus 15.
    const ABoundingBox& bounds = ground.m_Boxes[0];
    // The bottom of the caster is 5 - 1.5 = 3.5 and the box is 30 high, so z runs from 3.5 to
    // 33.5. Sideways it reaches a full decal width, 3, from the centre (3, 4).
    EXPECT_EQ(bounds.Min, D3DXVECTOR3(0, 1, 3.5f));
    EXPECT_EQ(bounds.Max, D3DXVECTOR3(6, 7, 33.5f));
    EXPECT_EQ(m_renderer.GetDecal(1)->m_Rotation, 0.5f);
    // A turned box is bounded by its turned corners.
    AShadowMapRenderer::CasterRecord turned = {{-6, 2, 4, 2}, nullptr, Info::KIND_BOX_CASTER, 0.5f};
    AOrientedBox decalBox;
    AShadowMapRenderer::GetDecalBox(turned, &decalBox);
    // The half extent is twice the size, 4. Turned by 0.5 radians, the corners of that square
    // reach 4 * (0.878 + 0.479), about 5.43, along x.
    const float reach = 4.0f * (std::cos(0.5f) + std::sin(0.5f));
    EXPECT_NEAR(ground.m_Boxes[1].Max.x - ground.m_Boxes[1].Min.x, 2.0f * reach, 1e-4f);
    EXPECT_NEAR(decalBox.Centre.z, 4.0f - 2.0f + 15.0f, 1e-6f);

    // Next frame one caster: the first decal again, the second kept empty.
    Caster(round);
    Receiver(ground0, ground);
    MakeDecals();
    // The decal count never shrinks with the casters: two exist, one is in use. Receivers may
    // still hold the address of the spare one.
    EXPECT_EQ(m_renderer.GetDecalCount(), 2);
    EXPECT_EQ(m_renderer.GetDecalsUsed(), 1);
    // The unit still lists the two decals of the first frame, so the new one is at the back.
    EXPECT_EQ(ground.m_Effects.back(), first);
    EXPECT_EQ(m_renderer.GetDecal(1)->m_pTexture, nullptr);
}

TEST_F(BlobTest, DecalsOutliveStatesThatUnitsNeverRemoved)
{
    // Units that are not drawn in a main pass (view modes 2 to 4) keep
    // their one-frame states: the decals they point at must stay valid.
    ReceiverUnit ground;
    const float below[4] = {0, 0, 0, 10}, caster0[4] = {0, 0, 5, 1}, caster1[4] = {2, 0, 5, 1};
    Caster(caster0);
    Caster(caster1);
    Receiver(below, ground);
    MakeDecals();
    ASSERT_EQ(ground.m_Item.GetTextureEffectCount(), 2);
    // Neither an empty frame nor the render stop below may free a decal, since the item still
    // points at both.
    MakeDecals(); // no casters this frame
    m_renderer.OnRenderStop();
    ARenderSceneEvent main(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    EXPECT_EQ(ground.m_Item.BeginPasses(&main), 1) << "decals without texture add nothing";
    ground.m_Item.EndPasses();
    // Here the one-frame states finally go, after the renderer has been through a further frame
    // and a stop.
    ground.m_Item.RemoveFlaggedTextureEffects();
    EXPECT_EQ(ground.m_Item.GetTextureEffectCount(), 0);
}

class ShadowDeviceTest : public RenderTest::RenderManagerTest
{
protected:
    void SetUp() override
    {
        // Set before the base set-up, which creates the render manager and its device, so these
        // start from known values whatever ran before.
        r_Shadows.SetInt(2);
        r_ShadowTexSize.SetInt(256);
        RenderTest::RenderManagerTest::SetUp();
    }

    // The tests call CreateRenderObjects before they use this.
    AShadowMapRenderer* Shadows() const { return m_render->GetShadowRenderer(); }

    LevelGuard m_guard;
};

TEST_F(ShadowDeviceTest, RenderStartLowersTheLevelAndMakesTheResources)
{
    struct Case
    {
        int before;
        int after;
        bool surface;
    };
    // A start turns 3 into 2 and 1 into 0, while 2 and 0 stay. Only a level of 2 after the start
    // leaves a surface, a texture and an active map.
    const Case cases[] = {{3, 2, true}, {2, 2, true}, {1, 0, false}, {0, 0, false}};
    m_render->CreateRenderObjects();
    for (const Case& c : cases)
    {
        r_Shadows.SetInt(c.before);
        m_render->RestartRender();
        EXPECT_EQ(r_Shadows.GetInt(), c.after) << c.before;
        EXPECT_EQ(Shadows()->HasRenderToSurface(), c.surface) << c.before;
        EXPECT_EQ(Shadows()->IsActive(), c.surface) << c.before;
        EXPECT_EQ(Shadows()->GetShadowMap().HasTexture(), c.surface) << c.before;
        EXPECT_EQ(Shadows()->GetActiveMap() != nullptr, c.surface) << c.before;
        EXPECT_EQ(Shadows()->GetTextureSize(), c.surface ? 256 : 0) << c.before;
    }

    // Set from the console later, blobs work until the next start.
    r_Shadows.SetInt(1);
    // The last case above ended at level 0 without a surface. Blob decals need none, so level 1 is
    // active at once.
    EXPECT_TRUE(Shadows()->IsActive());
    EXPECT_FALSE(Shadows()->UsesTexture());
    // The texture level needs the surface a start makes.
    r_Shadows.SetInt(2);
    // Changing the variable alone creates nothing: level 2 stays inactive until RestartRender has
    // made the surface.
    EXPECT_FALSE(Shadows()->IsActive());
    m_render->RestartRender();
    EXPECT_TRUE(Shadows()->IsActive());
}

TEST_F(ShadowDeviceTest, SettingsHoldingThreeAreSavedAsTwoAfterTheFirstStart)
{
    // Makes a scratch folder the working directory, so the relative settings.xml below does not
    // touch the game folder. Declared before the console manager, it also outlives it.
    RenderTest::ScratchGameFolder folder("ShadowDevice");
    AConsoleManager console;
    {
        // The inner scope closes the stream, so the file is completely written before it is
        // loaded.
        std::ofstream out("settings.xml");
        out << "<Root>\n  <Var Name=\"r_Shadows\" Value=\"3\"/>\n</Root>\n";
    }
    ASSERT_TRUE(console.LoadSettings("settings.xml"));
    // Loading keeps the 3 as written; it is the first start, in CreateRenderObjects, that lowers
    // it.
    ASSERT_EQ(r_Shadows.GetInt(), 3);
    m_render->CreateRenderObjects();
    EXPECT_EQ(r_Shadows.GetInt(), 2);
    // Takes no file name: the settings go back to the file they were loaded from, which is then
    // read again.
    ASSERT_TRUE(console.SaveSettings());
    std::ifstream in("settings.xml");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"r_Shadows\" Value=\"2\""), std::string::npos) << text.str();
}

TEST_F(ShadowDeviceTest, RefusedSurfacesSwitchShadowsOffWithTheirLine)
{
    m_render->CreateRenderObjects();
    struct Case
    {
        const char* line;
        // A plain function pointer is enough, since the lambdas capture nothing. Each one arms a
        // single failure for the next creation of its kind.
        void (*fail)(Gfx::Device*);
        bool surface;
    };
    // The two failures differ in what is left. When the depth surface is refused there is no
    // render-to-surface object; when the texture is refused that object already exists and stays,
    // though shadows are off in both cases.
    const Case cases[] = {
        {"Failed to create render to shadow surface, disabling shadows\n",
         [](Gfx::Device* d) { d->FailNextDepthSurface(Gfx::ErrOutOfVideoMemory); }, false},
        {"Failed to create render target\n",
         [](Gfx::Device* d) { d->FailNextRenderTargetTexture(Gfx::ErrOutOfVideoMemory); }, true},
    };
    for (const Case& c : cases)
    {
        // The previous case left the level at 0, and a start at 0 would not try to create anything
        // that could fail.
        r_Shadows.SetInt(2);
        // A new capture empties the line list, so Find cannot match a line from the case before.
        RenderTest::LogCapture log;
        c.fail(Device());
        m_render->RestartRender();
        EXPECT_NE(log.Find(c.line), -1) << c.line;
        EXPECT_EQ(r_Shadows.GetInt(), 0) << c.line;
        EXPECT_FALSE(Shadows()->IsActive()) << c.line;
        EXPECT_EQ(Shadows()->HasRenderToSurface(), c.surface) << c.line;
        EXPECT_FALSE(Shadows()->GetShadowMap().HasTexture()) << c.line;
        // A frame has to be drawable after the failure, with the level at 0 and no shadow texture.
        m_render->RenderFrame();
        EXPECT_TRUE(m_render->IsDeviceValid());
    }
    // The next start with shadows asked for again works.
    r_Shadows.SetInt(2);
    m_render->RestartRender();
    EXPECT_TRUE(Shadows()->GetShadowMap().HasTexture());
}

TEST_F(ShadowDeviceTest, TilesGoRowByRowAndComeBack)
{
    m_render->CreateRenderObjects();
    AShadowMapRenderer& shadows = *Shadows();
    ASSERT_EQ(shadows.GetPages().size(), 1u) << "the map's tile";
    EXPECT_EQ(shadows.GetPages()[0]->m_FreeTiles, 0);
    // Pages are 256 wide, so tiles of 128 give 2 x 2 = 4 to a page. The map's own page was made
    // with a single tile and is full.
    shadows.SetTileSizeForTest(128);
    struct Expected
    {
        int page, column, row;
    };
    // Page 0 has nothing free, so the first four tiles fill page 1, column before row, and the
    // fifth opens page 2.
    const Expected expected[] = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}, {2, 0, 0}};
    std::vector<ATexture*> textures;
    for (const Expected& e : expected)
    {
        ATexture* texture = nullptr;
        int column = -1, row = -1;
        ASSERT_TRUE(shadows.AllocateTile(&texture, &column, &row));
        EXPECT_EQ(texture, shadows.GetPages()[size_t(e.page)]->m_pTexture);
        EXPECT_EQ(column, e.column);
        EXPECT_EQ(row, e.row);
        textures.push_back(texture);
    }
    ASSERT_EQ(shadows.GetPages().size(), 3u);
    EXPECT_EQ(shadows.GetPages()[1]->m_FreeTiles, 0);
    ASSERT_NE(textures[0]->GetD3DTexture(), nullptr);
    // The texture is as large as the page, not the tile; tiles on one page share it and differ
    // only in column and row.
    EXPECT_EQ(textures[0]->GetD3DTexture()->GetWidth(), 256u);
    EXPECT_TRUE(textures[0]->GetD3DTexture()->IsRenderTarget());

    // Gives back the second tile of page 1, column 1 and row 0, the only free one on that page.
    shadows.FreeTile(textures[1], 1, 0);
    EXPECT_EQ(shadows.GetPages()[1]->m_FreeTiles, 1);
    ATexture* texture = nullptr;
    int column = -1, row = -1;
    ASSERT_TRUE(shadows.AllocateTile(&texture, &column, &row));
    // Page 2 still has three free tiles, but the earlier page is searched first, so the same tile
    // comes back.
    EXPECT_EQ(texture, textures[1]);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 0);
    shadows.FreeTile(textures[1], 5, 5); // out of the grid: ignored
    // Still 0: a position outside the 2 x 2 grid must not raise the free count, or a later
    // allocation would look for a tile that is not there.
    EXPECT_EQ(shadows.GetPages()[1]->m_FreeTiles, 0);

    // A stop gives every page back, so the device can be reset.
    m_render->OnRenderStop();
    // The tiles taken above were not freed one by one; the stop drops the pages even with tiles in
    // use.
    EXPECT_TRUE(shadows.GetPages().empty());
    EXPECT_FALSE(shadows.GetShadowMap().HasTexture());
    EXPECT_FALSE(shadows.HasRenderToSurface());
}

} // namespace
