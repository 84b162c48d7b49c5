// Draw items, materials, the pass table and the texture-effect pool against
// a recording device (no display).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Gimbrel/Helpers.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/Effect.h"
#include "Render/Material.h"
#include "Render/RenderItem.h"
#include "Render/RenderPassTable.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureEffect.h"
#include "Render/TextureManager.h"
#include "RenderTestSupport.h"
#include "Root/FileManager.h"

using namespace Gfx;

namespace
{

// An effect that answers a fixed pass info and counts its stage calls.
class FixedEffect : public AModelTextureEffect
{
public:
    // Without an argument the effect asks for one stage and leaves the other settings at their
    // defaults, enough for tests that care about lists and not about passes.
    explicit FixedEffect(const ATextureEffectPassInfo& info = Stage()) : m_Info(info) {}

    static ATextureEffectPassInfo Stage()
    {
        ATextureEffectPassInfo info;
        info.m_StageCount = 1;
        return info;
    }

    // Also notes the last pass number it was given. As -1 is the starting value, a test can tell
    // that an item never consulted the effect.
    void BuildPass(ARenderItem*, int lastPass, ATextureEffectPassInfo* info) override
    {
        m_LastPassSeen = lastPass;
        *info = m_Info;
    }
    // Notes the call and sets no states, so the states a test reads come from the item or the pass
    // table.
    void ApplyStageStates(ARenderItem*, ARenderSceneEvent*, int pass, int firstStage, int stageCount) override
    {
        m_Calls.push_back({pass, firstStage, stageCount});
    }

    struct Call
    {
        int pass, stage, count;
    };
    ATextureEffectPassInfo m_Info;
    int m_LastPassSeen = -1;
    std::vector<Call> m_Calls;
};

// An effect whose compiled form exists.
class LoadedEffect : public AEffect
{
public:
    // Passing itself as the compiled form makes the effect count as loaded without a shader file.
    LoadedEffect() : AEffect("loaded") { SetCompiled(this); }
};

// Adds the effects it holds for every pass value.
class ListSceneRenderer : public ABaseSceneRenderer
{
public:
    // Ignores the pass value, so its effects join the list for every item drawn with this
    // renderer.
    void AddPassTextureEffects(int, ATextureEffectList* effects) override
    {
        for (AModelTextureEffect* e : m_Effects)
            effects->Append(e);
    }
    std::vector<AModelTextureEffect*> m_Effects;
};

class RenderItemTest : public ::testing::Test
{
protected:
    // Binds the device to the cache before the managers and textures exist. The pass table is a
    // global that outlives a test, so the stage limit is set here and put back to 0 in TearDown.
    void SetUp() override
    {
        RenderState::Init(&m_device);
        RenderState::SetEffect(nullptr);
        RenderState::Reset();
        m_files = new AFileManager();
        m_textures = new ATextureManager();
        g_RenderPassTable.m_BlendStageLimit = 4;
        m_device.ClearCalls();
    }

    // Puts back the globals a test may have changed, so the next test does not depend on how this
    // one ended. The managers go in reverse order of creation.
    void TearDown() override
    {
        RenderState::SetEffect(nullptr);
        RenderState::Reset();
        g_RenderPassTable.m_BlendStageLimit = 0;
        g_DrawingShadowTexture = false;
        delete m_textures;
        delete m_files;
        RenderState::Init(nullptr);
    }

    // Registers the texture under its name, so a later request for that name finds this object and
    // needs no file in the game folder.
    ATexture* MakeTexture(const char* name)
    {
        ATexture* texture = m_textures->GetTexture(name);
        Texture* t = nullptr;
        // ASSERT_EQ returns from the function without a value, so a function with a result has to
        // use EXPECT_EQ.
        EXPECT_EQ(m_device.CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &t), Ok);
        texture->SetD3DTexture(t);
        t->Release();
        return texture;
    }

    RenderTest::ScratchGameFolder m_folder{"RenderItem"};
    RecordingDevice m_device;
    RenderTest::LogCapture m_log;
    // Items borrow their effect states from this pool without being handed it, as the free counts
    // in the tests show, so it has to outlive the items a test creates.
    AModelTextureEffectPool m_pool;
    AFileManager* m_files = nullptr;
    ATextureManager* m_textures = nullptr;
};

// Answers the effects in list order, so comparisons check the order as well as the content.
std::vector<AModelTextureEffect*> EffectsOf(const ARenderItem& item)
{
    std::vector<AModelTextureEffect*> out;
    for (ATextureEffectState* s = item.GetFirstTextureEffect(); s; s = s->m_pNext)
        out.push_back(s->m_pEffect);
    return out;
}

TEST_F(RenderItemTest, TexturePropertiesFollowTheSlotZeroTexture)
{
    ATexture* shiny = MakeTexture("shiny.tga");
    shiny->m_Flags |= ATexture::FLAG_SPECULAR;
    // Alpha comes first in PackColour: the 0.5 is red and the 0.25 green. In bytes, 127.5 rounds
    // to 128 and 63.75 to 64, the values expected below.
    shiny->m_SpecularColour = PackColour(1.0f, 0.5f, 0.25f, 0.0f);
    shiny->m_EnvSpecular = 0.5f;
    ATexture* plain = MakeTexture("plain.tga");

    AMaterial material;
    material.SetDiffuse(0.2f, 0.4f, 0.6f, 1.0f);
    material.SetTexture(1, shiny); // stages above 0 apply nothing
    // Still black after setting stage 1, which shows that the texture's properties have not been
    // applied yet.
    EXPECT_EQ(material.m_D3DMaterial.ambient.r, 0.0f);
    material.SetTexture(0, shiny);
    EXPECT_EQ(material.m_D3DMaterial.specular.r, 128.0f / 255.0f);
    EXPECT_EQ(material.m_D3DMaterial.specular.g, 64.0f / 255.0f);
    EXPECT_EQ(material.m_D3DMaterial.specular.b, 0.0f);
    // Ambient ends up at the diffuse blue set above, 0.6.
    EXPECT_EQ(material.m_D3DMaterial.ambient.b, 0.6f);
    EXPECT_EQ(material.m_D3DMaterial.power, 8.0f);
    EXPECT_EQ(material.GetEnvSpecular(), 0.5f);

    AMaterial matte;
    // Finds the object that MakeTexture registered, so the pointer comparison below holds.
    matte.SetTextureByName(0, "plain.tga");
    EXPECT_EQ(matte.GetTexture(0), plain);
    EXPECT_EQ(matte.m_D3DMaterial.power, 0.0f);
    EXPECT_EQ(matte.m_D3DMaterial.ambient.g, 1.0f);
    EXPECT_EQ(AMaterial().GetEnvSpecular(), 0.0f);

    EXPECT_EQ(AMaterial::Compare(matte, matte, 5, 10), 0);
    // The last two arguments are the costs of differing colours and of differing textures. These
    // two materials differ in both and still cost 5, so a colour difference settles the result and
    // the texture cost is not added.
    EXPECT_EQ(AMaterial::Compare(material, matte, 5, 10), 5);
    AMaterial otherSlot;
    otherSlot.Assign(matte);
    // Written straight into the array, so the colours stay equal and the texture in slot 2 is the
    // one difference.
    otherSlot.m_pTextures[2] = shiny;
    EXPECT_EQ(AMaterial::Compare(matte, otherSlot, 5, 10), 10);
}

// The free list works as a stack. The test empties the pool, frees and takes single nodes to see
// which come back, then returns the lot.
TEST_F(RenderItemTest, PoolHandsOutTheNodeFreedLastAndRunsDryAt512)
{
    FixedEffect effect;
    const int before = m_pool.GetFreeCount();
    EXPECT_EQ(before, AModelTextureEffectPool::NODE_COUNT);
    // Freeing null is allowed and must not change the count.
    m_pool.Free(nullptr);
    EXPECT_EQ(m_pool.GetFreeCount(), before);

    std::vector<ATextureEffectState*> taken;
    for (int i = 0; i < AModelTextureEffectPool::NODE_COUNT; ++i)
    {
        ATextureEffectState* node = m_pool.Allocate(&effect, 1);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->m_pEffect, &effect);
        taken.push_back(node);
    }
    // An empty pool answers null, so callers have to check the result.
    EXPECT_EQ(m_pool.Allocate(&effect, 0), nullptr);
    ATextureEffectState* middle = taken[200];
    m_pool.Free(middle);
    // A freed node drops its effect pointer, so a stale state does not go on naming an effect.
    EXPECT_EQ(middle->m_pEffect, nullptr);
    EXPECT_EQ(m_pool.Allocate(&effect, 0), middle);
    m_pool.Free(taken[3]);
    m_pool.Free(taken[7]);
    // Node 7 was freed after node 3, so it is handed out first.
    EXPECT_EQ(m_pool.Allocate(&effect, 0), taken[7]);
    EXPECT_EQ(m_pool.Allocate(&effect, 0), taken[3]);
    // Nodes 200, 3 and 7 were all taken again above, so each entry of the list is in use once and
    // is freed once.
    for (ATextureEffectState* node : taken)
        m_pool.Free(node);
    EXPECT_EQ(m_pool.GetFreeCount(), before);
}

// Follows the free count while effects are added, copied and removed, to show that an item returns
// each node it borrows, whether by removal, by being overwritten or by being destroyed.
TEST_F(RenderItemTest, ItemsBorrowStatesAndGiveEveryOneBack)
{
    FixedEffect a, b, c;
    const int before = m_pool.GetFreeCount();
    for (int frame = 0; frame < 50; ++frame)
    {
        AModelRenderItem owner;
        ATextureEffectState* sa = owner.AddTextureEffect(&a, 0, 1);
        ASSERT_NE(sa, nullptr);
        // An effect already in the list keeps its node and its flags. Had the one-frame flag been
        // taken over, a lasting effect would vanish at the next clean-up.
        EXPECT_EQ(owner.AddTextureEffect(&a, ATextureEffectState::FLAG_ONE_FRAME, 1), sa);
        EXPECT_EQ(sa->m_Flags, 0);
        owner.AddTextureEffect(&b, ATextureEffectState::FLAG_ONE_FRAME, 1);
        // A last argument of -1 puts the effect at the front and 1 at the end, hence the order c,
        // a, b.
        owner.AddTextureEffect(&c, 0, -1);
        EXPECT_EQ(EffectsOf(owner), (std::vector<AModelTextureEffect*>{&c, &a, &b}));

        ARenderItem subset;
        // Gives the target a state of its own first, so building the subset item has to return
        // that node before copying the owner's list.
        subset.AddTextureEffect(&b, 0, 1);
        owner.BuildSubsetItem(&subset, 0, AMaterial());
        EXPECT_EQ(EffectsOf(subset), EffectsOf(owner));
        // The third state is b. Its one-frame flag must travel with the copy.
        EXPECT_EQ(subset.GetFirstTextureEffect()->m_pNext->m_pNext->m_Flags, ATextureEffectState::FLAG_ONE_FRAME);
        // Three nodes for the owner and three for the subset. From the second round on, this would
        // also fail if an earlier round had kept a node.
        EXPECT_EQ(m_pool.GetFreeCount(), before - 6);

        owner.RemoveFlaggedTextureEffects();
        EXPECT_EQ(EffectsOf(owner), (std::vector<AModelTextureEffect*>{&c, &a}));
        owner.RemoveTextureEffect(&c);
        // Removing an effect that is no longer in the list does nothing; in particular it must not
        // free a node twice.
        owner.RemoveTextureEffect(&c);
        EXPECT_EQ(EffectsOf(owner), (std::vector<AModelTextureEffect*>{&a}));
    }
    // At the end of each round the owner still held one node and the subset three, so their
    // destructors had to give back these four.
    EXPECT_EQ(m_pool.GetFreeCount(), before);
}

TEST_F(RenderItemTest, AnEmptyPoolLeavesItemsAsTheyWereWithOneWarningPerFrame)
{
    FixedEffect a, b, spare;
    std::vector<ATextureEffectState*> hoard;
    // Leaves exactly one node, which the first effect of the source item then takes.
    while (m_pool.GetFreeCount() > 1)
        hoard.push_back(m_pool.Allocate(&spare, 0));
    ARenderItem source;
    source.AddTextureEffect(&a, 0, 1);
    // A failed add answers null and leaves the list as it was, so the item can still be drawn with
    // the effects it has.
    EXPECT_EQ(source.AddTextureEffect(&b, 0, 1), nullptr);
    EXPECT_EQ(source.AddTextureEffect(&b, 0, 1), nullptr);
    EXPECT_EQ(EffectsOf(source), (std::vector<AModelTextureEffect*>{&a}));
    hoard.push_back(m_pool.Allocate(&spare, 0));
    ARenderItem copy;
    copy.Assign(source);
    // With no node to copy into, the copy ends up without effects instead of sharing the source's
    // nodes, which both items would later free.
    EXPECT_EQ(copy.GetTextureEffectCount(), 0);
    int warnings = 0;
    for (const std::string& line : m_log.Lines())
        warnings += line.rfind("Texture effect pool is empty", 0) == 0 ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    // Allows one more warning, so a lasting shortage is reported once per frame and not once per
    // item.
    m_pool.NewFrame();
    EXPECT_EQ(source.AddTextureEffect(&b, 0, 1), nullptr);
    // The inner search finds the first warning and the outer one starts just behind it, so a
    // result of 0 or more means there is a second.
    EXPECT_GE(m_log.Find("Texture effect pool is empty", m_log.Find("Texture effect pool is empty") + 1), 0);
    for (ATextureEffectState* node : hoard)
        m_pool.Free(node);
    copy.Assign(source);
    EXPECT_EQ(EffectsOf(copy), EffectsOf(source));
}

// Specular is four times the tint, limited to 1: 0.1 gives 0.4, 0.2 gives 0.8, and 0.5 would give
// 2 and is cut to 1. The tint's alpha goes to diffuse alone.
TEST_F(RenderItemTest, TintSetsDiffuseAmbientAndClampedSpecular)
{
    ARenderItem item;
    item.SetTintColour(0.1f, 0.5f, 0.2f, 0.75f);
    const Material& m = item.m_Material.m_D3DMaterial;
    EXPECT_EQ(m.diffuse.g, 0.5f);
    EXPECT_EQ(m.diffuse.a, 0.75f);
    EXPECT_EQ(m.ambient.r, 0.0f);
    EXPECT_EQ(m.ambient.a, 1.0f);
    EXPECT_NEAR(m.specular.r, 0.4f, 1e-6);
    EXPECT_EQ(m.specular.g, 1.0f);
    EXPECT_NEAR(m.specular.b, 0.8f, 1e-6);
    EXPECT_EQ(m.specular.a, 0.0f);
}

TEST_F(RenderItemTest, SubsetItemsTakeOverrideTintAndVariantPerSubset)
{
    ATexture* base = MakeTexture("body.tga");
    // The name matters: variant 2 of "body.tga" is looked up as "body2.tga".
    ATexture* variant = MakeTexture("body2.tga");
    // The word override is special only after a member function's declarator, so it can serve as a
    // variable name here.
    ATexture* override = MakeTexture("special.tga");
    AMaterial subsetMaterial;
    subsetMaterial.SetDiffuse(0.3f, 0.3f, 0.3f, 1.0f);
    subsetMaterial.SetTexture(0, base);
    LoadedEffect loaded;

    ATexture* none = nullptr;
    // A subset of -1 means all subsets. A null override, a tint of 0 and a variant of 0 each mean
    // that the feature is off. The expected red of 1 in the override rows shows that an override
    // also replaces the subset's own diffuse colour of 0.3.
    struct Case
    {
        const char* what;
        ATexture* override;
        int overrideSubset;
        uint32_t tint;
        int tintSubset;
        int variant, variantSubset;
        AEffect* effect;
        int subset;
        ATexture* expectedTexture;
        float expectedDiffuseRed;
    } cases[] = {
        {"plain", none, 0, 0, -1, 0, -1, nullptr, 1, base, 0.3f},
        {"override of subset 0 on subset 0", override, 0, 0, -1, 0, -1, nullptr, 0, override, 1.0f},
        {"override of subset 0 on subset 1", override, 0, 0, -1, 0, -1, nullptr, 1, base, 0.3f},
        {"override of every subset", override, -1, 0, -1, 0, -1, nullptr, 3, override, 1.0f},
        {"tint on subset 1", none, 0, 0xFF804020u, 1, 0, -1, nullptr, 1, base, 128.0f / 255.0f},
        {"tint on subset 1, drawing 0", none, 0, 0xFF804020u, 1, 0, -1, nullptr, 0, base, 0.3f},
        {"tint on every subset", none, 0, 0xFF804020u, -1, 0, -1, nullptr, 3, base, 128.0f / 255.0f},
        {"tint under a loaded effect", none, 0, 0xFF804020u, -1, 0, -1, &loaded, 1, base, 0.3f},
        {"variant on subset 2", none, 0, 0, -1, 2, 2, nullptr, 2, variant, 0.3f},
        {"variant on all", none, 0, 0, -1, 2, -1, nullptr, 3, variant, 0.3f},
        {"variant on subset 5", none, 0, 0, -1, 2, 5, nullptr, 5, base, 0.3f},
    };
    for (const Case& c : cases)
    {
        AModelRenderItem owner;
        owner.m_pOverrideTexture = c.override;
        owner.m_OverrideSubset = c.overrideSubset;
        // Packed with alpha first, so 0xFF804020 has red 0x80, which is 128 / 255. Under a loaded
        // effect the tint is ignored and the red stays 0.3.
        owner.m_TintColour = c.tint;
        owner.m_TintSubset = c.tintSubset;
        owner.SetTextureVariant(c.variant, c.variantSubset);
        owner.m_pEffect = c.effect;
        // An arbitrary value that must arrive in the subset item whatever else the case changes.
        owner.SetPassValue(7);
        ARenderItem out;
        owner.BuildSubsetItem(&out, c.subset, subsetMaterial);
        EXPECT_EQ(out.m_Material.GetTexture(0), c.expectedTexture) << c.what;
        EXPECT_NEAR(out.m_Material.m_D3DMaterial.diffuse.r, c.expectedDiffuseRed, 1e-6) << c.what;
        EXPECT_EQ(out.m_PassValue, 7) << c.what;
        EXPECT_EQ(out.m_pEffect, c.effect) << c.what;
    }
}

// Two items start out equal, one gets a change, and the cost must be the sum of fixed amounts:
// 1000 for the effect, 100 for the pass value, 5 for colours or 10 for textures, and 100 for the
// effect list.
TEST_F(RenderItemTest, StateChangeCostAddsEachDifference)
{
    FixedEffect e1, e2;
    AEffect named("named");
    ATexture* t = MakeTexture("t.tga");
    struct Case
    {
        const char* what;
        // A lambda converts to a plain function pointer only if it captures nothing, so the
        // effects and the texture are handed in as arguments.
        void (*change)(ARenderItem*, FixedEffect*, FixedEffect*, AEffect*, ATexture*);
        int cost;
    } cases[] = {
        {"equal", [](ARenderItem*, FixedEffect*, FixedEffect*, AEffect*, ATexture*) {}, 0},
        {"effect", [](ARenderItem* b, FixedEffect*, FixedEffect*, AEffect* n, ATexture*) { b->m_pEffect = n; }, 1000},
        {"pass value", [](ARenderItem* b, FixedEffect*, FixedEffect*, AEffect*, ATexture*) { b->SetPassValue(2); },
         100},
        {"material",
         [](ARenderItem* b, FixedEffect*, FixedEffect*, AEffect*, ATexture*) { b->m_Material.SetDiffuse(0, 0, 0, 1); },
         5},
        {"texture",
         [](ARenderItem* b, FixedEffect*, FixedEffect*, AEffect*, ATexture* tex) {
             b->m_Material.m_pTextures[3] = tex;
         },
         10},
        {"longer state list",
         [](ARenderItem* b, FixedEffect*, FixedEffect* x, AEffect*, ATexture*) { b->AddTextureEffect(x, 0, 1); },
         100},
        {"other effect in the list",
         [](ARenderItem* b, FixedEffect* x1, FixedEffect* x2, AEffect*, ATexture*) {
             // Keeps the list at one entry, so the lengths agree and the cost has to come from
             // comparing the effects themselves.
             b->RemoveTextureEffect(x1);
             b->AddTextureEffect(x2, 0, 1);
         },
         100},
        {"all at once",
         [](ARenderItem* b, FixedEffect*, FixedEffect* x, AEffect* n, ATexture*) {
             b->m_pEffect = n;
             b->SetPassValue(2);
             b->m_Material.SetDiffuse(0, 0, 0, 1);
             // The total is 1000 + 100 + 5 + 100 = 1205.
             b->AddTextureEffect(x, 0, 1);
         },
         1205},
    };
    for (const Case& c : cases)
    {
        ARenderItem a, b;
        a.SetPassValue(1);
        b.SetPassValue(1);
        a.AddTextureEffect(&e1, 0, 1);
        b.AddTextureEffect(&e1, 0, 1);
        c.change(&b, &e1, &e2, &named, t);
        EXPECT_EQ(GetStateChangeCost(a, b), c.cost) << c.what;
        // The cost must not depend on which item is drawn first.
        EXPECT_EQ(GetStateChangeCost(b, a), c.cost) << c.what;
        // While a shadow texture is drawn, all of these differences cost nothing.
        g_DrawingShadowTexture = true;
        EXPECT_EQ(GetStateChangeCost(a, b), 0) << c.what;
        g_DrawingShadowTexture = false;
    }
}

// The defaults describe an easy-going effect: it may share pass 0, may open a new pass, lets
// others share its pass and keeps the base stage.
ATextureEffectPassInfo Info(int stages, bool join = true, bool open = true, bool own = false, bool replaces = false)
{
    ATextureEffectPassInfo info;
    info.m_StageCount = stages;
    info.m_bJoinsFirstPass = join;
    info.m_bMayOpenPass = open;
    info.m_bOwnPass = own;
    info.m_bReplacesBase = replaces;
    return info;
}

// Takes and returns the record by value, so these helpers can be nested around Info without
// changing a shared record.
ATextureEffectPassInfo Blending(ATextureEffectPassInfo info, uint32_t src, uint32_t dest)
{
    info.m_bAlphaBlend = 1;
    info.m_SrcBlend = src;
    info.m_DestBlend = dest;
    return info;
}

ATextureEffectPassInfo Factor(ATextureEffectPassInfo info, uint32_t factor)
{
    info.m_bSetsTextureFactor = 1;
    info.m_TextureFactor = factor;
    return info;
}

// Feeds lists of effect requests through BeginPasses and compares the stages in each pass. In the
// shared-pass rows a pass holds one stage fewer than the limit: at 3, base plus one effect fit in
// pass 0, and a second effect opens pass 1, giving 2 and 1.
TEST_F(RenderItemTest, PassTableSharesSplitsAndDropsAsTheEffectsAsk)
{
    const uint32_t SA = Blend::SrcAlpha, ISA = Blend::InvSrcAlpha, ONE = Blend::One;
    struct Case
    {
        const char* what;
        int blendStages;
        std::vector<ATextureEffectPassInfo> infos;
        // Pass 0 counts the base stage as well. Sixteen one-stage effects at a limit of 20
        // therefore give 16, not 17: the base and fifteen effects fill the records and the last
        // effect is dropped.
        std::vector<int> stagesPerPass;
        // Alpha blend of each pass's first record (-1: not checked).
        std::vector<int> passBlend;
    } cases[] = {
        {"no effects", 4, {}, {1}, {0}},
        {"one effect at 3 shares", 3, {Info(1)}, {2}, {}},
        {"one effect at 2 opens pass 1", 2, {Info(1)}, {1, 1}, {}},
        {"two effects at 4 share", 4, {Info(1), Info(1)}, {3}, {}},
        {"two effects at 3: the second opens pass 1", 3, {Info(1), Info(1)}, {2, 1}, {}},
        {"two effects at 2: a pass each", 2, {Info(1), Info(1)}, {1, 1, 1}, {}},
        {"a two-stage effect", 4, {Info(2)}, {3}, {}},
        {"may not join: pass 1 with its blend", 4, {Blending(Info(1, false), SA, ISA)}, {1, 1}, {0, 1}},
        {"may not join nor open: dropped", 4, {Info(1, false, false)}, {1}, {}},
        {"own pass, and nothing joins it", 4, {Info(1, true, true, true), Info(1)}, {1, 1, 1}, {}},
        {"replaces base", 4, {Info(1, true, true, false, true)}, {1}, {}},
        {"blend in a shared pass 0 stays off", 4, {Blending(Info(1), SA, ISA)}, {2}, {0}},
        {"blend joining pass 1 goes to its first record", 4, {Info(1, false), Blending(Info(1), SA, ISA)}, {1, 2},
         {0, 1}},
        {"different blends split", 4, {Blending(Info(1, false), SA, ISA), Blending(Info(1), ONE, ONE)}, {1, 1, 1},
         {}},
        {"equal blends share", 4, {Blending(Info(1, false), SA, ISA), Blending(Info(1), SA, ISA)}, {1, 2}, {}},
        {"different texture factors split", 4, {Factor(Info(1), 0x10), Factor(Info(1), 0x20)}, {2, 1}, {}},
        {"equal texture factors share", 4, {Factor(Info(1), 0x10), Factor(Info(1), 0x10)}, {3}, {}},
        {"pass 0 full: an effect that may not open is dropped", 2, {Info(1, true, false)}, {1}, {}},
        {"more stages than four: dropped", 4, {Info(5)}, {1}, {}},
        {"a seventeenth stage record is dropped", 20, std::vector<ATextureEffectPassInfo>(16, Info(1)), {16}, {}},
        {"passes past sixteen are dropped", 4, std::vector<ATextureEffectPassInfo>(17, Info(1, true, true, true)),
         std::vector<int>(16, 1), {}},
    };
    for (const Case& c : cases)
    {
        g_RenderPassTable.m_BlendStageLimit = c.blendStages;
        std::vector<FixedEffect*> effects;
        ARenderItem item;
        for (const ATextureEffectPassInfo& info : c.infos)
        {
            // The number of effects varies by case, and the item stores pointers, so each effect
            // lives on the heap at a fixed address.
            effects.push_back(new FixedEffect(info));
            item.AddTextureEffect(effects.back(), 0, 1);
        }
        ListSceneRenderer renderer;
        ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, &renderer);
        int passes = item.BeginPasses(&event);
        // Fatal, because the returned count is used as the bound for reading the table.
        ASSERT_EQ(passes, g_RenderPassTable.m_PassCount) << c.what;
        std::vector<int> stages;
        for (int p = 0; p < passes; ++p)
            stages.push_back(g_RenderPassTable.m_Passes[p].m_StageCount);
        EXPECT_EQ(stages, c.stagesPerPass) << c.what;
        // Stops at the shorter of the two, so a case with an empty blend list checks no blending
        // and a missing pass is not read.
        for (size_t p = 0; p < c.passBlend.size() && p < size_t(passes); ++p)
            EXPECT_EQ(g_RenderPassTable.m_Passes[p].m_Stages[0].m_Info.m_bAlphaBlend, c.passBlend[p])
                << c.what << " pass " << p;
        for (FixedEffect* e : effects)
            delete e;
    }
}

// The scene renderer's effect is gathered first, yet the item's effect ends up at stage 0, because
// it asks to replace the base. The scene's effect keeps the stage after it.
TEST_F(RenderItemTest, SceneRendererEffectsComeBeforeTheItemsAndReplacingTakesStageZero)
{
    FixedEffect fromScene, fromItem(Info(1, true, true, false, true));
    ListSceneRenderer renderer;
    renderer.m_Effects = {&fromScene};
    ARenderItem item;
    item.AddTextureEffect(&fromItem, 0, 1);
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, &renderer);
    ASSERT_EQ(item.BeginPasses(&event), 1);
    const ARenderPass& pass = g_RenderPassTable.m_Passes[0];
    ASSERT_EQ(pass.m_StageCount, 2);
    EXPECT_EQ(pass.m_Stages[0].m_pEffect, &fromItem);
    EXPECT_EQ(pass.m_Stages[1].m_pEffect, &fromScene);
    // When the scene's effect was asked, pass 0 was the last pass there was.
    EXPECT_EQ(fromScene.m_LastPassSeen, 0);
}

// Builds two passes, applies them in turn and reads the cache after each. The first effect shares
// pass 0 with the base texture; the second may not join it and brings its own blend, factor and
// lighting.
TEST_F(RenderItemTest, ApplyingPassesSetsBaseStatesEffectStagesAndTextures)
{
    ATexture* base = MakeTexture("base.tga");
    ATexture* extra = MakeTexture("extra.tga");
    ATextureEffectPassInfo shared = Info(1);
    // The effect's texture has to reach the material slot of the stage it is given, which is stage
    // 1, behind the base.
    shared.m_pTextures[0] = extra;
    ATextureEffectPassInfo second = Factor(Blending(Info(1, false), Blend::SrcAlpha, Blend::InvSrcAlpha), 0x80000000u);
    second.m_bLighting = 0;
    FixedEffect e1(shared), e2(second);
    ARenderItem item;
    item.m_Material.SetTexture(0, base);
    item.AddTextureEffect(&e1, 0, 1);
    item.AddTextureEffect(&e2, 0, 1);
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    ASSERT_EQ(item.BeginPasses(&event), 2);

    item.ApplyPass(0, &event);
    uint32_t value = 0;
    ASSERT_TRUE(RenderState::GetStageStateRecord(0, TSS::ColourOp, &value, nullptr));
    // The base stage multiplies the texture by the other colour argument, while alpha is taken
    // from the first argument alone.
    EXPECT_EQ(value, TOP::Modulate);
    RenderState::GetStageStateRecord(0, TSS::AlphaOp, &value, nullptr);
    EXPECT_EQ(value, TOP::SelectArg1);
    RenderState::GetStageStateRecord(0, TSS::TextureTransformFlags, &value, nullptr);
    EXPECT_EQ(value, TTF::Disable);
    RenderState::GetStageStateRecord(2, TSS::ColourOp, &value, nullptr);
    // Pass 0 uses stages 0 and 1. Stage processing ends at the first disabled stage, so turning
    // off stage 2 ends the chain.
    EXPECT_EQ(value, TOP::Disable);
    RenderState::GetRenderStateRecord(RS::AlphaBlendEnable, &value, nullptr);
    EXPECT_EQ(value, 0u);
    RenderState::GetRenderStateRecord(RS::Lighting, &value, nullptr);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(RenderState::GetMaterial().m_pTextures[0], base);
    EXPECT_EQ(RenderState::GetMaterial().m_pTextures[1], extra);
    ASSERT_EQ(e1.m_Calls.size(), 1u);
    // The base holds stage 0, so the effect is told to set its one stage from 1.
    EXPECT_EQ(e1.m_Calls[0].stage, 1);
    EXPECT_EQ(e1.m_Calls[0].count, 1);

    item.ApplyPass(1, &event);
    RenderState::GetRenderStateRecord(RS::AlphaBlendEnable, &value, nullptr);
    EXPECT_EQ(value, 1u);
    RenderState::GetRenderStateRecord(RS::SrcBlend, &value, nullptr);
    EXPECT_EQ(value, Blend::SrcAlpha);
    RenderState::GetRenderStateRecord(RS::TextureFactor, &value, nullptr);
    EXPECT_EQ(value, 0x80000000u);
    RenderState::GetRenderStateRecord(RS::Lighting, &value, nullptr);
    EXPECT_EQ(value, 0u);
    RenderState::GetStageStateRecord(1, TSS::ColourOp, &value, nullptr);
    // Pass 0 had stage 1 in use, so it must be turned off here or the extra texture would carry
    // over into this pass.
    EXPECT_EQ(value, TOP::Disable);
    ASSERT_EQ(e2.m_Calls.size(), 1u);
    EXPECT_EQ(e2.m_Calls[0].pass, 1);
    // No base stage is repeated in pass 1, so the effect starts at stage 0.
    EXPECT_EQ(e2.m_Calls[0].stage, 0);
    item.EndPass();
    item.EndPasses();
    // EndPasses puts the default effect back, so the next item does not inherit anything from this
    // one.
    EXPECT_EQ(RenderState::GetEffect(), AEffect::GetDefault());
}

// The same effect is offered by the scene renderer and by the item. Its pass number staying at -1
// shows that neither list was consulted.
TEST_F(RenderItemTest, AShadowPassIsOnePassThatAppliesNothing)
{
    FixedEffect effect;
    ListSceneRenderer renderer;
    renderer.m_Effects = {&effect};
    ARenderItem item;
    item.AddTextureEffect(&effect, 0, 1);
    ARenderSceneEvent shadow(nullptr, nullptr, RENDER_PASS_SHADOW | RENDER_PASS_SCENE_VISIBLE, &renderer);
    EXPECT_EQ(item.BeginPasses(&shadow), 1);
    EXPECT_EQ(effect.m_LastPassSeen, -1);
    // Clears away whatever BeginPasses sent, so the empty log speaks for ApplyPass alone.
    m_device.ClearCalls();
    item.ApplyPass(0, &shadow);
    EXPECT_TRUE(m_device.GetCalls().empty());
}

// With a compiled effect on the item, the pass table has a single pass and the item's texture
// effects are left out: they are neither asked for a pass nor told to set stages.
TEST_F(RenderItemTest, ALoadedEffectDrawsItsOwnSinglePass)
{
    LoadedEffect loaded;
    FixedEffect effect;
    ARenderItem item;
    item.m_pEffect = &loaded;
    item.AddTextureEffect(&effect, 0, 1);
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    EXPECT_EQ(item.BeginPasses(&event), 1);
    EXPECT_EQ(g_RenderPassTable.m_pActiveEffect, &loaded);
    EXPECT_EQ(RenderState::GetEffect(), &loaded);
    EXPECT_EQ(effect.m_LastPassSeen, -1);
    // BeginPasses resets texture coordinates for all stages, each reading the set with its own
    // number and without a transform, so leftovers from an earlier item do not reach the effect.
    for (uint32_t stage = 0; stage < Gfx::MaxTextureStages; ++stage)
    {
        // 99 is neither a stage number in use nor an expected flag, so a missing record shows up
        // as a failure.
        uint32_t index = 99, flags = 99;
        RenderState::GetStageStateRecord(stage, TSS::TexCoordIndex, &index, nullptr);
        RenderState::GetStageStateRecord(stage, TSS::TextureTransformFlags, &flags, nullptr);
        EXPECT_EQ(index, stage);
        EXPECT_EQ(flags, TTF::Disable);
    }
    m_device.ClearCalls();
    item.ApplyPass(0, &event);
    // ApplyPass sends nothing to the device, as the states of this pass are the loaded effect's
    // business.
    EXPECT_TRUE(m_device.GetCalls().empty());
    EXPECT_TRUE(effect.m_Calls.empty());
    item.EndPasses();
    EXPECT_EQ(RenderState::GetEffect(), AEffect::GetDefault());
}

} // namespace
