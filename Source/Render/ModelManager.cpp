/*
 * Keeps the list of models and creates their shader models when they are first needed. The manager
 * reads the model list at construction, adds further models on request under keys of the form
 * name#shader#effect, and owns them all until it is destroyed. A model holds its levels of detail,
 * each tied to a shader class; Load asks the live shader of each level for a shader model, and
 * CreateShaderModelInstance triggers Load itself. Without any live shader, Load only fits the
 * bounds to the model file.
 */
#include "Render/ModelManager.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Gimbrel/Log.h"
#include "Render/Effect.h"
#include "Render/ListFiles.h"
#include "Render/ModelLoader.h"
#include "Render/RenderMemory.h"
#include "Render/Shader.h"
#include "Render/TextureEffect.h"
#include "Root/XmlFileReader.h"

AModelManager* g_pModelManager = nullptr;

GIMBREL_REGISTER_CLASS(AModel, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(AModelManager, AClientManager, GIMBREL_FACTORY(AModelManager), 1, 0,
                          &g_pModelManager, nullptr)

namespace
{

const char* const kListName = "models";
const char* const kDefaultShader = "AMeshShader";
// Attribute texts of the list: up to 99 characters.
constexpr int kTextCapacity = 100;
// Half the edge of the box that a model's bounds start from on each load, before shaders or the
// file fit are involved.
constexpr float kLoadBoundsHalfExtent = 1000.0f;

void CopyBounded(char* out, size_t capacity, const char* text)
{
    std::snprintf(out, capacity, "%s", text ? text : "");
}

Gimbrel::TClassInfo* FindShaderClass(const char* name)
{
    if (!name || !*name)
        return nullptr;
    return AShader::StaticClassInfo()->FindByName(name);
}

} // namespace

AModel::AModel()
{
    m_Name[0] = '\0';
}

// The model owns its texture effects; shader models are given back through their shaders in
// Unload.
AModel::~AModel()
{
    Unload();
    for (int i = 0; i < m_TextureEffectCount; ++i)
        delete m_pTextureEffects[i];
    m_TextureEffectCount = 0;
}

void AModel::SetName(const char* name)
{
    CopyBounded(m_Name, sizeof(m_Name), name);
}

void AModel::SetEffect(const char* effectName)
{
    // Looked up once, here. If the effect manager does not exist yet the model is left without an
    // effect, so that manager has to be created before the model list is read.
    m_pEffect = g_pEffectManager ? g_pEffectManager->GetEffect(effectName) : nullptr;
}

// Levels are stored in the order added, the first being full detail. Add them before Load: a model
// already loaded returns from Load at once, so a later level would have no shader model until an
// Unload and a new Load.
bool AModel::AddLod(const char* lodName, const char* shaderName, float lodDist)
{
    if (m_LodCount >= MAX_LODS)
    {
        LogWarning("Model '%s' has more than %i levels of detail; '%s' is ignored\n", m_Name, int(MAX_LODS),
                   lodName ? lodName : "");
        return false;
    }
    Gimbrel::TClassInfo* shader = FindShaderClass(shaderName);
    // An unknown or empty shader name takes over the first level's shader; for the first level
    // itself it means the default shader.
    if (!shader)
        shader = m_LodCount > 0 ? m_Lods[0].m_pShader : FindShaderClass(kDefaultShader);
    // A negative distance asks for the default of this level's index. It is squared below, so 20
    // is stored as 400 and can be compared with squared draw distances without a root.
    const float distance = lodDist < 0.0f ? DEFAULT_LOD_DISTANCES[m_LodCount] : lodDist;
    AModelLod& lod = m_Lods[m_LodCount++];
    CopyBounded(lod.m_Name, sizeof(lod.m_Name), lodName);
    lod.m_pShader = shader;
    lod.m_pShaderModel = nullptr;
    lod.m_SquaredDistance = distance * distance;
    return true;
}

// Ownership passes to the model only when this returns true; on false the caller still has to
// delete the effect.
bool AModel::AddTextureEffect(AModelTextureEffect* effect)
{
    if (!effect || m_TextureEffectCount >= MAX_TEXTURE_EFFECTS)
        return false;
    m_pTextureEffects[m_TextureEffectCount++] = effect;
    return true;
}

// Reads the singleton pointer registered for the class and gives null while no instance exists. It
// is looked up anew on each use, as shaders can come and go while the model stays.
AShader* AModel::GetLiveShader(const Gimbrel::TClassInfo* shaderClass)
{
    if (!shaderClass || !shaderClass->HasSingletonInstance())
        return nullptr;
    return *static_cast<AShader**>(shaderClass->GetSingletonSlot());
}

bool AModel::Load()
{
    if (m_bLoaded)
        return true;
    // Unload does not reset this flag, so a model that failed is not tried again.
    if (m_bFailed)
        return false;
    m_Bounds = ABoundingBox(D3DXVECTOR3(-kLoadBoundsHalfExtent, -kLoadBoundsHalfExtent, -kLoadBoundsHalfExtent),
                            D3DXVECTOR3(kLoadBoundsHalfExtent, kLoadBoundsHalfExtent, kLoadBoundsHalfExtent));
    bool anyLive = false;
    for (int i = 0; i < m_LodCount; ++i)
    {
        AShader* shader = GetLiveShader(m_Lods[i].m_pShader);
        if (!shader)
            continue;
        anyLive = true;
        // The bounds go in by address, so the shader can replace the starting box with the model's
        // real extent.
        m_Lods[i].m_pShaderModel = shader->CreateModel(m_Lods[i].m_Name, &m_Bounds);
        m_bFailed = m_Lods[i].m_pShaderModel == nullptr;
    }
    // Without a drawing shader (a headless server) the bounds still matter:
    // they come from the file of the full-detail level.
    if (!anyLive && m_LodCount > 0)
        m_bFailed = !FitBoundsToFile(m_Lods[0].m_Name);
    m_bLoaded = !m_bFailed;
    m_bLoadTried = 1;
    return m_bLoaded != 0;
}

// Collects the box in a local and assigns it only at the end, so a missing file or an empty mesh
// leaves m_Bounds unchanged.
bool AModel::FitBoundsToFile(const char* lodName)
{
    std::unique_ptr<AModelLoader> own;
    AModelLoader& loader = RendererModelLoader(&own);
    if (!loader.Load(lodName, 0))
        return false;
    const Mesh::MeshData* mesh = loader.GetMesh();
    const size_t vertexCount = mesh->GetVertexCount();
    ABoundingBox bounds;
    bounds.SetEmpty();
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const float* p = mesh->GetPosition(v);
        bounds.ExtendByPoint(D3DXVECTOR3(p[0], p[1], p[2]), 0.0f);
    }
    // The mesh pointer is invalid from here on; only the saved count and bounds are used below.
    // Releasing also frees the mesh when the loader is the renderer's and lives on.
    loader.Release();
    if (vertexCount == 0)
    {
        LogWarning("Model '%s' has no vertices\n", lodName);
        return false;
    }
    m_Bounds = bounds;
    return true;
}

// Release is called only while the level's shader is alive. Levels, names and texture effects
// stay, so the model can be loaded again.
void AModel::Unload()
{
    for (int i = 0; i < m_LodCount; ++i)
    {
        AModelLod& lod = m_Lods[i];
        if (lod.m_pShaderModel && GetLiveShader(lod.m_pShader))
        {
            lod.m_pShaderModel->Release();
            lod.m_pShaderModel = nullptr;
        }
    }
    m_bLoaded = 0;
}

// Loads on demand, which is how models from the list get their shader models. Null for a failed
// load, a level out of range or a shader that is not running.
AShaderModelInstance* AModel::CreateShaderModelInstance(AShaderModelInstanceCreateData* data, int lod)
{
    if (!Load() || lod < 0 || lod >= m_LodCount)
        return nullptr;
    AShader* shader = GetLiveShader(m_Lods[lod].m_pShader);
    return shader ? shader->CreateModelInstance(m_Lods[lod].m_pShaderModel, data) : nullptr;
}

// The first level's shader answers for the whole model; with no live shader nothing stands against
// moving.
bool AModel::CanMoveInstances() const
{
    AShader* shader = m_LodCount > 0 ? GetLiveShader(m_Lods[0].m_pShader) : nullptr;
    return shader ? shader->CanMoveInstances() : true;
}

AModelManager::AModelManager()
    : m_Models(Gimbrel::TStdAllocator<AModel*>(Gimbrel::GetAllocator(kRenderMemoryGroup)))
{
    g_pModelManager = this;
    ReadModelList(kListName);
}

AModelManager::~AModelManager()
{
    for (AModel* model : m_Models)
        delete model;
    m_Models.clear();
    if (g_pModelManager == this)
        g_pModelManager = nullptr;
}

void AModelManager::ReadModelList(const char* name)
{
    AXmlFileReader reader;
    if (!reader.Open(kListFolder, name, kListExtension))
    {
        LogError("Failed to read '%s'\n", name);
        return;
    }
    while (reader.NextNode())
        if (reader.IsElementNamed("Model"))
            ReadModelElement(reader);
}

// Consumes the element with everything below it, leaving the reader ready for the next Model. The
// model's own name serves as the name of its first level, so Lod elements describe the second
// level onwards.
void AModelManager::ReadModelElement(Gimbrel::TXmlReader& reader)
{
    const int depth = reader.GetDepth();
    char modelName[kTextCapacity] = "", shader[kTextCapacity] = "", effect[kTextCapacity] = "";
    const bool named = reader.ReadString(modelName, sizeof(modelName), "Name", true) && modelName[0];
    reader.ReadString(shader, sizeof(shader), "Shader", false);
    reader.ReadString(effect, sizeof(effect), "Effect", false);
    AModel* model = named ? CreateModel(modelName, modelName, shader, effect) : nullptr;
    // The element's descendants belong to it, also when it is skipped.
    while (reader.NextNodeBelow(depth))
    {
        if (!model)
            continue;
        if (reader.IsElementNamed("Lod"))
        {
            char lodName[kTextCapacity] = "", lodShader[kTextCapacity] = "";
            // Negative on purpose: AddLod reads it as a request for the default distance.
            float distance = -1.0f;
            if (!reader.ReadString(lodName, sizeof(lodName), "Name", true) || !lodName[0])
                continue;
            reader.ReadString(lodShader, sizeof(lodShader), "Shader", false);
            reader.ReadOptionalFloat(distance, "LodDist", 0.0f);
            model->AddLod(lodName, lodShader, distance);
        }
        else if (reader.IsElementNamed("TextureEffect"))
        {
            AModelTextureEffect* textureEffect = AModelTextureEffect::CreateByType(reader.GetAttribute("Type"));
            // Both a failed read and a full model leave the effect without an owner, so it is
            // deleted here.
            if (textureEffect && (!textureEffect->Load(reader) || !model->AddTextureEffect(textureEffect)))
                delete textureEffect;
        }
    }
}

// Case-sensitive, and the first match wins, so of two models with the same name the later one is
// never returned.
AModel* AModelManager::Find(const char* name) const
{
    if (!name)
        return nullptr;
    for (AModel* model : m_Models)
        if (std::strcmp(model->GetName(), name) == 0)
            return model;
    return nullptr;
}

// Does not look for an existing model of that name; GetModel does so before calling. The manager
// owns the result, so callers must not delete it.
AModel* AModelManager::CreateModel(const char* modelName, const char* lodName, const char* shaderName,
                                   const char* effectName)
{
    AModel* model = new AModel();
    model->SetName(modelName);
    if (effectName && *effectName)
        model->SetEffect(effectName);
    model->AddLod(lodName, shaderName, -1.0f);
    m_Models.push_back(model);
    return model;
}

// The whole key is the model's name, so the same key finds the same model next time.
// "crate#AMeshShader#shine" creates a model of that full name whose first level is crate, drawn
// with AMeshShader and the effect shine. A new model is returned even if its load fails, and stays
// in the list.
AModel* AModelManager::GetModel(const char* key, int)
{
    if (!key)
        return nullptr;
    char whole[kTextCapacity];
    // Cut before the search, so that an overlong key is looked up in the same form in which it is
    // stored.
    CopyBounded(whole, sizeof(whole), key);
    if (AModel* model = Find(whole))
        return model;
    char parts[kTextCapacity];
    std::memcpy(parts, whole, sizeof(parts));
    char* shader = std::strchr(parts, '#');
    char* effect = nullptr;
    if (shader)
    {
        *shader++ = '\0';
        effect = std::strchr(shader, '#');
        if (effect)
            *effect++ = '\0';
    }
    AModel* model = CreateModel(whole, parts, shader ? shader : "", effect ? effect : "");
    model->Load();
    return model;
}

AModel* AModelManager::GetModelWithShader(const char* name, const char* shader, const char* effect, int flag)
{
    char key[kTextCapacity];
    // Both separators are written even for empty parts, so "crate" alone becomes "crate##", a
    // different entry from "crate".
    std::snprintf(key, sizeof(key), "%s#%s#%s", name ? name : "", shader ? shader : "", effect ? effect : "");
    return GetModel(key, flag);
}

// The models stay in the list and pointers to them remain valid; each loads again when an instance
// is next requested.
void AModelManager::UnloadAll()
{
    for (AModel* model : m_Models)
        model->Unload();
}
