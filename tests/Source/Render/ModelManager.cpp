// Models and the model manager with a test shader: the model list, keys,
// LOD distances and shaders, texture effects, loading once and failing once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "Render/Shader.h"
#include "Render/TextureEffectKinds.h"
#include "RenderTestSupport.h"
#include "Root/FileManager.h"

namespace
{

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
    ATestListShader() { s_pShader = this; }
    ~ATestListShader() override { s_pShader = nullptr; }
    AShaderModel* CreateModel(const char* lodName, ABoundingBox* bounds) override
    {
        ++m_Created;
        m_LastName = lodName;
        if (m_LastName == "missing")
            return nullptr;
        *bounds = ABoundingBox(D3DXVECTOR3(-1, -2, -3), D3DXVECTOR3(1, 2, 3));
        return new ATestShaderModel();
    }
    bool CanMoveInstances() override { return false; }
    int m_Created = 0;
    std::string m_LastName;
    static inline ATestListShader* s_pShader = nullptr;
};

class ASleepingShader : public AShader
{
    GIMBREL_CLASS(ASleepingShader)
public:
    static inline ASleepingShader* s_pShader = nullptr;
};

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
    void TearDown() override
    {
        delete m_models;
        delete m_pool;
        delete m_effects;
        delete m_files;
    }
    void Start(const std::string& list)
    {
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
    ASSERT_EQ(m_models->GetModelCount(), 2);
    AModel* car = m_models->Find("car");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(m_models->Find("Car"), nullptr);
    ASSERT_EQ(car->GetLodCount(), 4);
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
    ASSERT_NE(car->GetEffect(), nullptr);
    EXPECT_STREQ(car->GetEffect()->GetName(), "shiny");
    ASSERT_EQ(car->GetTextureEffectCount(), 2);
    EXPECT_TRUE(car->GetTextureEffect(0)->IsKindOf<AModelTextureEffect_Ghost>());
    EXPECT_EQ(static_cast<AModelTextureEffect_NormalGlow*>(car->GetTextureEffect(1))->m_MaxGlowColour, 0xFFFF0000u);
    EXPECT_FALSE(car->WasLoadTried()) << "list models load on first use";

    // The last LOD whose shader lives decides; the sleeping one is skipped.
    EXPECT_TRUE(car->Load());
    EXPECT_EQ(m_shader.m_Created, 3);
    EXPECT_EQ(car->GetLod(2).m_pShaderModel, nullptr);
    EXPECT_EQ(car->GetBounds().Max.z, 3.0f);
    EXPECT_FALSE(car->CanMoveInstances());
    const int released = ATestShaderModel::s_Released;
    m_models->UnloadAll();
    EXPECT_EQ(ATestShaderModel::s_Released, released + 3);
    EXPECT_FALSE(car->IsLoaded());
    EXPECT_TRUE(car->Load());
    EXPECT_EQ(m_shader.m_Created, 6);

    AModel* plain = m_models->Find("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetLod(0).m_pShader, AShader::StaticClassInfo()->FindByName("AMeshShader"));
    EXPECT_EQ(plain->GetEffect(), nullptr);
    EXPECT_TRUE(plain->CanMoveInstances());
}

TEST_F(ModelManagerTest, KeysNameTheirModelsWholeAndFailedModelsStayFailed)
{
    Start("");
    EXPECT_GE(m_log.Find("Failed to read 'models'"), 0);
    AModel* a = m_models->GetModel("box#ATESTLISTSHADER#", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), "box#ATESTLISTSHADER#");
    EXPECT_STREQ(a->GetLod(0).m_Name, "box");
    EXPECT_EQ(a->GetLod(0).m_pShader, ATestListShader::StaticClassInfo());
    EXPECT_EQ(a->GetEffect(), nullptr);
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_EQ(m_models->GetModelWithShader("box", "ATESTLISTSHADER", "", 0), a);
    EXPECT_EQ(m_shader.m_Created, 1);

    const std::string longKey = "a_model_name_well_past_thirty_one_characters#ATestListShader#glow";
    AModel* b = m_models->GetModel(longKey.c_str(), 0);
    EXPECT_EQ(m_models->GetModel(longKey.c_str(), 0), b);
    EXPECT_EQ(b->GetName(), longKey);
    ASSERT_NE(b->GetEffect(), nullptr);
    EXPECT_STREQ(b->GetEffect()->GetName(), "glow");
    EXPECT_EQ(m_shader.m_Created, 2);

    AModel* missing = m_models->GetModel("missing#ATestListShader", 0);
    EXPECT_TRUE(missing->IsFailed());
    EXPECT_EQ(m_models->GetModel("missing#ATestListShader", 0), missing);
    EXPECT_FALSE(missing->Load());
    EXPECT_EQ(m_shader.m_Created, 3);
    EXPECT_EQ(missing->CreateShaderModelInstance(nullptr, 0), nullptr);
    EXPECT_EQ(m_models->GetModelCount(), 3);
}

} // namespace
