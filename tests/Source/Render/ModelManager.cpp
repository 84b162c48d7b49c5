// Models and the model manager with a test shader: the model list, keys,
// LOD distances and shaders, texture effects, loading once and failing once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Render/Effect.h"
#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"
#include "Render/RenderConVars.h"
#include "Render/RenderItem.h"
#include "Render/Shader.h"
#include "Render/TextureEffectKinds.h"
#include "RenderTestSupport.h"
#include "Root/FileManager.h"

namespace
{

// Counts the draws it receives.
class ATestShaderInstance : public AShaderModelInstance
{
public:
    // CreateModelInstance makes these with new, so whoever releases one must not use the pointer
    // again.
    void Release() override { delete this; }
    void OnTransformChanged() override { ++m_TransformChanges; }
    void Draw(ARenderItem* item) override
    {
        // The statics let a test see which instance drew without a path of its own to it. Tests
        // set s_LastDrawn to null before a draw, so null afterwards means that nothing was drawn.
        s_LastDrawn = this;
        s_LastItem = item;
        ++s_Draws;
    }
    int m_TransformChanges = 0;
    static inline ATestShaderInstance* s_LastDrawn = nullptr;
    static inline int s_Draws = 0;
    static inline ARenderItem* s_LastItem = nullptr;
};

// Has no materials and only counts its releases. The count is static because the object is gone
// when a test wants to read it, and it is never reset, so tests compare it with a value taken
// earlier.
class ATestShaderModel : public AShaderModel
{
public:
    int GetMaterialCount() override { return 0; }
    AMaterial* GetMaterial(int) override { return nullptr; }
    void Release() override
    {
        ++s_Released;
        delete this;
    }
    static inline int s_Released = 0;
};

} // namespace

// A live shader that builds a model for every LOD name but "missing", and
// one that is never alive.
class ATestListShader : public AShader
{
    GIMBREL_CLASS(ATestListShader)
public:
    // The pointer is set for as long as the object exists, which is what makes this shader alive
    // to the model code. The fixture holds one as a member, so every test starts with a live
    // shader and new counters.
    ATestListShader() { s_pShader = this; }
    ~ATestListShader() override { s_pShader = nullptr; }
    AShaderModel* CreateModel(const char* lodName, ABoundingBox* bounds) override
    {
        // Counted before the name is checked, so a failed attempt counts too. The key test uses
        // this to show that a failed model is tried just once.
        ++m_Created;
        m_LastName = lodName;
        if (m_LastName == "missing")
            return nullptr;
        *bounds = ABoundingBox(D3DXVECTOR3(-1, -2, -3), D3DXVECTOR3(1, 2, 3));
        return new ATestShaderModel();
    }
    // Differs from what a model has without this shader, so a test can tell whether the answer
    // came from here.
    bool CanMoveInstances() override { return false; }
    AShaderModelInstance* CreateModelInstance(AShaderModel* model, AShaderModelInstanceCreateData* data) override
    {
        // Keeps the first word of the create data, which a test compares with the address of the
        // instance's transform. The data may be null.
        m_LastTransformWord = data ? data->m_Words[0] : nullptr;
        // A null model gives a null instance, so a LOD that failed to load has nothing to draw.
        return model ? new ATestShaderInstance() : nullptr;
    }
    int m_Created = 0;
    void* m_LastTransformWord = nullptr;
    std::string m_LastName;
    static inline ATestListShader* s_pShader = nullptr;
};

class ASleepingShader : public AShader
{
    GIMBREL_CLASS(ASleepingShader)
public:
    // Nothing sets this pointer, so the class can be found by name but has no live object. Models
    // use it to get a LOD that is configured but cannot be built.
    static inline ASleepingShader* s_pShader = nullptr;
};

// The address of s_pShader is registered, not its value, because the pointer is still null at that
// time and changes as the fixtures come and go.
GIMBREL_REGISTER_CLASS_EX(ATestListShader, AShader, nullptr, 1, 0, &ATestListShader::s_pShader, nullptr)
GIMBREL_REGISTER_CLASS_EX(ASleepingShader, AShader, nullptr, 1, 0, &ASleepingShader::s_pShader, nullptr)

namespace
{

class ModelManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_files = new AFileManager();
        m_effects = new AEffectManager();
        m_pool = new AModelTextureEffectPool();
    }
    // Deletes in the reverse order of creation, the models first. This runs before the fixture's
    // members are destroyed, so m_shader is still alive while the models release what it built.
    void TearDown() override
    {
        delete m_models;
        delete m_pool;
        delete m_effects;
        delete m_files;
    }
    void Start(const std::string& list)
    {
        // The list has to be on disk before the manager is made, since the constructor reads it.
        // An empty string writes no file, which is the case of a missing list.
        if (!list.empty())
            std::ofstream(m_folder.Path() / "game" / "models.xml") << list;
        m_models = new AModelManager();
    }

    RenderTest::ScratchGameFolder m_folder{"ModelManager"};
    RenderTest::LogCapture m_log;
    ATestListShader m_shader;
    AFileManager* m_files = nullptr;
    AEffectManager* m_effects = nullptr;
    AModelTextureEffectPool* m_pool = nullptr;
    AModelManager* m_models = nullptr;
};

TEST_F(ModelManagerTest, ListModelsHaveTheirLodsDistancesShadersAndEffects)
{
    Start("<Models>"
          " <Model Name=\"car\" Shader=\"atestlistshader\" Effect=\"shiny\">"
          "  <Lod Name=\"car1\"/>"
          "  <Group><Lod Name=\"car2\" LodDist=\"-5\" Shader=\"ASleepingShader\"/></Group>"
          "  <Lod Name=\"car3\" LodDist=\"40\" Shader=\"NoSuchShader\"/>"
          "  <Lod Name=\"car4\"/>"
          "  <Lod/>"
          "  <TextureEffect Type=\"Ghost\"/>"
          "  <TextureEffect Type=\"NormalGlow\" GlowColour=\"1 0 0 1\"/>"
          "  <TextureEffect Type=\"Sparkle\"/>"
          "  <TextureEffect/>"
          " </Model>"
          " <Model Shader=\"ATestListShader\"/>"
          " <Model Name=\"plain\"/>"
          "</Models>");
    // Two of the three entries count: the Model without a Name is left out.
    ASSERT_EQ(m_models->GetModelCount(), 2);
    AModel* car = m_models->Find("car");
    ASSERT_NE(car, nullptr);
    // Model names are case-sensitive, whereas shader names are not: the list above spells the
    // shader "atestlistshader".
    EXPECT_EQ(m_models->Find("Car"), nullptr);
    // The model itself is LOD 0, so three of the listed LODs fit. The one nested in Group counts
    // like the others, car4 is one too many, and the one without a Name is skipped.
    ASSERT_EQ(car->GetLodCount(), 4);
    // Distances are stored squared. LODs 1 and 2 default to 80 and 150; car2 keeps its default
    // because -5 is refused, and car3 uses its own 40 although that is nearer than car2. The
    // unknown shader of car3 falls back to the shader of the model.
    const struct
    {
        const char* name;
        Gimbrel::TClassInfo* shader;
        float squared;
    } lods[] = {
        {"car", ATestListShader::StaticClassInfo(), 0.0f},
        {"car1", ATestListShader::StaticClassInfo(), 80.0f * 80.0f},
        {"car2", ASleepingShader::StaticClassInfo(), 150.0f * 150.0f},
        {"car3", ATestListShader::StaticClassInfo(), 40.0f * 40.0f},
    };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(car->GetLod(i).m_Name, lods[i].name);
        EXPECT_EQ(car->GetLod(i).m_pShader, lods[i].shader) << i;
        EXPECT_EQ(car->GetLod(i).m_SquaredDistance, lods[i].squared) << i;
    }
    EXPECT_GE(m_log.Find("Model 'car' has more than 4 levels of detail; 'car4' is ignored"), 0);
    EXPECT_GE(m_log.Find("Xml file"), 0) << "a Model and a Lod without Name are reported";
    // A negative distance keeps the default and is reported.
    EXPECT_TRUE(std::any_of(m_log.Lines().begin(), m_log.Lines().end(), [](const std::string& line) {
        return line.find("<Lod> attribute 'LodDist' is '-5': below 0; keeping the default") != std::string::npos;
    }));
    ASSERT_NE(car->GetEffect(), nullptr);
    EXPECT_STREQ(car->GetEffect()->GetName(), "shiny");
    // Four are listed and two are kept: the unknown type and the entry without a type are left
    // out, and the order of the rest stays.
    ASSERT_EQ(car->GetTextureEffectCount(), 2);
    EXPECT_TRUE(car->GetTextureEffect(0)->IsKindOf<AModelTextureEffect_Ghost>());
    // "1 0 0 1" is red, green, blue, alpha, while the packed colour has alpha in its top byte and
    // red next, hence 0xFFFF0000.
    EXPECT_EQ(static_cast<AModelTextureEffect_NormalGlow*>(car->GetTextureEffect(1))->m_MaxGlowColour, 0xFFFF0000u);
    EXPECT_FALSE(car->WasLoadTried()) << "list models load on first use";

    // The last LOD whose shader lives decides; the sleeping one is skipped.
    EXPECT_TRUE(car->Load());
    // Built for car, car1 and car3. The shader of car2 is not alive, so its model stays null
    // without failing the whole Load.
    EXPECT_EQ(m_shader.m_Created, 3);
    EXPECT_EQ(car->GetLod(2).m_pShaderModel, nullptr);
    EXPECT_EQ(car->GetBounds().Max.z, 3.0f);
    EXPECT_FALSE(car->CanMoveInstances());
    // The counter runs on across tests, so the three releases are measured from here.
    const int released = ATestShaderModel::s_Released;
    m_models->UnloadAll();
    EXPECT_EQ(ATestShaderModel::s_Released, released + 3);
    EXPECT_FALSE(car->IsLoaded());
    // An unloaded model is not a failed one: Load builds the three shader models again, which
    // brings the count to 6.
    EXPECT_TRUE(car->Load());
    EXPECT_EQ(m_shader.m_Created, 6);

    AModel* plain = m_models->Find("plain");
    ASSERT_NE(plain, nullptr);
    // A model that names no shader gets AMeshShader, and without an Effect attribute it has none.
    EXPECT_EQ(plain->GetLod(0).m_pShader, AShader::StaticClassInfo()->FindByName("AMeshShader"));
    EXPECT_EQ(plain->GetEffect(), nullptr);
    EXPECT_TRUE(plain->CanMoveInstances());
}

TEST_F(ModelManagerTest, KeysNameTheirModelsWholeAndFailedModelsStayFailed)
{
    Start("");
    EXPECT_GE(m_log.Find("Failed to read 'models'"), 0);
    // A key reads name#shader#effect. The whole key becomes the name of the model while its LOD 0
    // is plain "box". The empty last part means no effect, and the shader is found whatever its
    // case.
    AModel* a = m_models->GetModel("box#ATESTLISTSHADER#", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), "box#ATESTLISTSHADER#");
    EXPECT_STREQ(a->GetLod(0).m_Name, "box");
    EXPECT_EQ(a->GetLod(0).m_pShader, ATestListShader::StaticClassInfo());
    EXPECT_EQ(a->GetEffect(), nullptr);
    EXPECT_TRUE(a->IsLoaded());
    // The same key given in parts finds the same model, and the count of 1 shows that nothing was
    // built twice.
    EXPECT_EQ(m_models->GetModelWithShader("box", "ATESTLISTSHADER", "", 0), a);
    EXPECT_EQ(m_shader.m_Created, 1);

    // Longer than 31 characters already before the first "#", so cutting the key would lose the
    // shader and the effect. The second lookup must return the same model.
    const std::string longKey = "a_model_name_well_past_thirty_one_characters#ATestListShader#glow";
    AModel* b = m_models->GetModel(longKey.c_str(), 0);
    EXPECT_EQ(m_models->GetModel(longKey.c_str(), 0), b);
    EXPECT_EQ(b->GetName(), longKey);
    ASSERT_NE(b->GetEffect(), nullptr);
    EXPECT_STREQ(b->GetEffect()->GetName(), "glow");
    EXPECT_EQ(m_shader.m_Created, 2);

    // The effect part may be left out altogether. The failed model stays in the list under its
    // key, so asking again returns it, and neither that nor Load tries a second time: the count
    // goes from 2 to 3 and stays there.
    AModel* missing = m_models->GetModel("missing#ATestListShader", 0);
    EXPECT_TRUE(missing->IsFailed());
    EXPECT_EQ(m_models->GetModel("missing#ATestListShader", 0), missing);
    EXPECT_FALSE(missing->Load());
    EXPECT_EQ(m_shader.m_Created, 3);
    EXPECT_EQ(missing->CreateShaderModelInstance(nullptr, 0), nullptr);
    EXPECT_EQ(m_models->GetModelCount(), 3);
}

TEST_F(ModelManagerTest, InstancesChooseTheirLodByDistanceQualityAndSlot)
{
    Start("<Models>"
          " <Model Name=\"car\" Shader=\"ATestListShader\">"
          "  <Lod Name=\"car1\"/><Lod Name=\"car2\"/>"
          "  <TextureEffect Type=\"Ghost\"/><TextureEffect Type=\"Test\"/>"
          " </Model>"
          " <Model Name=\"single\" Shader=\"ATestListShader\"/>"
          " <Model Name=\"twins\" Shader=\"ATestListShader\"><Lod Name=\"t1\" LodDist=\"0\"/></Model>"
          " <Model Name=\"missing\" Shader=\"ATestListShader\"/>"
          "</Models>");
    const struct
    {
        const char* what;
        const char* model;
        int quality;
        int slot;
        // The draws of a case run in order on one instance, as the LOD chosen last matters. LOD 1
        // of car starts at 80 * 80 = 6400. It is entered from 6410 on, a margin of 10, but kept
        // down to 6400, so 6405 gives LOD 0 or LOD 1 depending on the draw before. From LOD 2 the
        // margin of LOD 1 applies again, so 6409 goes straight to LOD 0.
        std::vector<std::pair<float, int>> draws; // squared distance, expected LOD (-1: nothing)
    } cases[] = {
        {"margin into and out of LOD 1", "car", 3, 0, {{6405, 0}, {6415, 1}, {6405, 1}, {6400, 1}, {6399, 0},
                                                       {6405, 0}, {6409, 0}, {6410, 1}}},
        {"LOD 2", "car", 3, 0, {{22600, 2}, {22500, 2}, {6409, 0}, {6410, 1}, {0, 0}}},
        {"quality 0 starts at the coarsest", "car", 0, 0, {{0, 2}, {1e9f, 2}}},
        {"quality 2 starts at LOD 1", "car", 2, 0, {{0, 1}, {22510, 2}}},
        {"close-up slot is capped at LOD 1", "car", 0, 1, {{0, 1}, {22510, 2}}},
        {"shadow slot is the coarsest", "car", 3, 2, {{0, 2}}},
        {"viewer slot remembers nothing", "car", 3, 3, {{6405, 0}, {6415, 1}, {6405, 0}}},
        {"one LOD", "single", 0, 2, {{1e9f, 0}}},
        {"equal distances never choose the later", "twins", 3, 0, {{0, 0}, {1e9f, 0}}},
        {"a failed model draws nothing", "missing", 3, 0, {{0, -1}}},
    };
    for (const auto& c : cases)
    {
        r_ModelQuality.SetInt(c.quality);
        // A new instance for each case, so that no remembered LOD carries over from the one
        // before.
        AModelInstance instance;
        AModel* model = m_models->Find(c.model);
        ASSERT_NE(model, nullptr) << c.what;
        // Succeeds for the "missing" model as well. The failure shows later, as a draw that
        // reaches no shader instance.
        ASSERT_TRUE(instance.CreateDefault(model, g_IdentityMatrix));
        ARenderItem item;
        for (const auto& [distance, lod] : c.draws)
        {
            ATestShaderInstance::s_LastDrawn = nullptr;
            instance.Draw(&item, distance, c.slot, true);
            // Finds the LOD by comparing the instance that drew with those the model instance
            // holds. The null check in the loop matters: without it a LOD that has no instance
            // would match when nothing was drawn.
            int drawn = -1;
            for (int i = 0; i < instance.GetLodCount(); ++i)
                if (ATestShaderInstance::s_LastDrawn && instance.GetLodInstance(i) == ATestShaderInstance::s_LastDrawn)
                    drawn = i;
            EXPECT_EQ(drawn, lod) << c.what << " at " << distance;
        }
    }
    // The quality is a global setting that outlives this fixture, so it is put back for the tests
    // that follow.
    r_ModelQuality.SetInt(3);
}

TEST_F(ModelManagerTest, InstancesAddTheModelsTextureEffectsOnceAsOneFrameStates)
{
    Start("<Models><Model Name=\"car\" Shader=\"ATestListShader\" Effect=\"fx\">"
          "<TextureEffect Type=\"Ghost\"/><TextureEffect Type=\"Test\"/></Model></Models>");
    AModel* car = m_models->Find("car");
    AModelInstance instance;
    D3DXMATRIX placed;
    D3DXMatrixTranslation(&placed, 1, 2, 3);
    AShaderModelInstanceCreateData data;
    ASSERT_TRUE(instance.Create(car, placed, &data));
    // The shader instance gets the address of the transform, not a copy, so it can follow later
    // changes. The address holds as long as the model instance stays where it is in memory.
    EXPECT_EQ(m_shader.m_LastTransformWord, &instance.m_Transform);
    EXPECT_EQ(instance.m_Transform._43, 3.0f);
    ARenderItem item;
    instance.Draw(&item, 0, 0, true);
    // The second draw on the same item must not add the effects again: the count below is 2, not
    // 4.
    instance.Draw(&item, 0, 0, true);
    EXPECT_EQ(ATestShaderInstance::s_LastItem, &item);
    EXPECT_EQ(item.m_pEffect, car->GetEffect());
    ASSERT_EQ(item.GetTextureEffectCount(), 2);
    EXPECT_EQ(item.GetFirstTextureEffect()->m_pEffect, car->GetTextureEffect(0));
    EXPECT_EQ(item.GetFirstTextureEffect()->m_Flags, ATextureEffectState::FLAG_ONE_FRAME);
    // The effects carry the one-frame flag, so this removes both and the next draw can add them
    // anew.
    item.RemoveFlaggedTextureEffects();
    EXPECT_EQ(item.GetTextureEffectCount(), 0);

    ARenderItem without;
    // Two switches can keep the effects off: the last argument of Draw, and r_UnitTextureEffects
    // even when that argument is true. The variable is global and is set back to 1 afterwards.
    instance.Draw(&without, 0, 0, false);
    EXPECT_EQ(without.GetTextureEffectCount(), 0);
    r_UnitTextureEffects.SetInt(0);
    instance.Draw(&without, 0, 0, true);
    EXPECT_EQ(without.GetTextureEffectCount(), 0);
    r_UnitTextureEffects.SetInt(1);

    instance.OnTransformChanged();
    // The call is passed on to the shader instance once. The draws before it caused no change of
    // their own.
    EXPECT_EQ(static_cast<ATestShaderInstance*>(instance.GetLodInstance(0))->m_TransformChanges, 1);
    EXPECT_EQ(instance.GetAnimation(), nullptr);
    instance.ReleaseInstances();
    EXPECT_EQ(instance.GetModel(), nullptr);
    EXPECT_EQ(instance.GetLodCount(), 0);
}

} // namespace

TEST_F(ModelManagerTest, WithoutALiveShaderTheBoundsFitTheModelFile)
{
    Start("<Models>"
          " <Model Name=\"wedge\" Shader=\"ASleepingShader\"><Lod Name=\"wedge_far\"/></Model>"
          " <Model Name=\"absent\" Shader=\"ASleepingShader\"/>"
          "</Models>");
    // Written after the manager exists, which is early enough because list models are read on
    // first use. No file is written for wedge_far.
    std::ofstream(m_folder.Path() / "art" / "wedge.x")
        << "xof 0303txt 0032\nFrame F { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }\n"
           "Mesh M { 4; -1;-2;0;, 3;-2;0;, 3;5;0;, -1;5;7;; 2; 3;0,1,2;, 3;0,2,3;; } }\n";
    AModel* wedge = m_models->Find("wedge");
    ASSERT_NE(wedge, nullptr);
    EXPECT_TRUE(wedge->Load()) << "LOD 0's file is read, the far one is not needed";
    // The frame's translation moves the positions.
    EXPECT_EQ(wedge->GetBounds().Min, D3DXVECTOR3(9.0f, -2.0f, 0.0f));
    // The frame moves x by 10, so the positions from -1 to 3 become 9 to 13, while y and z stay as
    // written. The 7 comes from the fourth vertex, which just the second triangle uses.
    EXPECT_EQ(wedge->GetBounds().Max, D3DXVECTOR3(13.0f, 5.0f, 7.0f));
    // The bounds came from the file alone: the live test shader was never asked for a model.
    EXPECT_EQ(m_shader.m_Created, 0);

    AModel* absent = m_models->Find("absent");
    // With neither a live shader nor a file there is nothing to take bounds from, so the model
    // fails for good.
    EXPECT_FALSE(absent->Load());
    EXPECT_TRUE(absent->IsFailed());
    EXPECT_GE(m_log.Find("Failed to load model 'absent.x'"), 0);
}
