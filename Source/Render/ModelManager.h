// Models and the model manager: a model is a name, up to four levels of
// detail each drawn by a shader, an optional named effect and up to four
// texture effects. The manager reads the model list "models" and makes any
// other model on first request from its key "name#shader#effect".
#pragma once

#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/Object.h"
#include "Root/Manager.h"

class AEffect;
class AModelTextureEffect;
class AShader;
class AShaderModel;
class AShaderModelInstance;
class AShaderModelInstanceCreateData;

namespace Gimbrel
{
class TXmlReader;
}

struct AModelLod
{
    char m_Name[32] = {};
    Gimbrel::TClassInfo* m_pShader = nullptr;
    AShaderModel* m_pShaderModel = nullptr;
    float m_SquaredDistance = 0.0f;
};

class AModel : public Gimbrel::TObject
{
    GIMBREL_CLASS(AModel)
public:
    enum
    {
        MAX_LODS = 4,
        MAX_TEXTURE_EFFECTS = 4,
        NAME_CAPACITY = 100, // whole model keys
    };
    // Switch distances of the LODs when none is given.
    static constexpr float DEFAULT_LOD_DISTANCES[MAX_LODS] = {0.0f, 80.0f, 150.0f, 250.0f};

    AModel();
    ~AModel() override;

    // Up to 99 characters kept.
    void SetName(const char* name);
    const char* GetName() const { return m_Name; }
    void SetEffect(const char* effectName);
    // The shader class found by name below AShader (any case), else LOD 0's,
    // else the mesh shader; lodDist below 0 takes the default of the entry.
    // False, with a warning, when the table is full.
    bool AddLod(const char* lodName, const char* shaderName, float lodDist);
    // Takes ownership; false when the model has four.
    bool AddTextureEffect(AModelTextureEffect* effect);

    // The last LOD whose shader exists decides; a failed model never loads
    // again. With no live shader at all the bounds are fitted to the
    // positions of LOD 0's ".x" file, and a model without that file fails.
    bool Load();
    void Unload();
    AShaderModelInstance* CreateShaderModelInstance(AShaderModelInstanceCreateData* data, int lod);
    bool CanMoveInstances() const;

    bool IsLoaded() const { return m_bLoaded != 0; }
    bool IsFailed() const { return m_bFailed != 0; }
    bool WasLoadTried() const { return m_bLoadTried != 0; }
    int GetLodCount() const { return m_LodCount; }
    const AModelLod& GetLod(int i) const { return m_Lods[i]; }
    AEffect* GetEffect() const { return m_pEffect; }
    int GetTextureEffectCount() const { return m_TextureEffectCount; }
    AModelTextureEffect* GetTextureEffect(int i) const { return m_pTextureEffects[i]; }
    const ABoundingBox& GetBounds() const { return m_Bounds; }

    // The live shader of a class (its singleton), or null.
    static AShader* GetLiveShader(const Gimbrel::TClassInfo* shaderClass);

private:
    bool FitBoundsToFile(const char* lodName);

    ABoundingBox m_Bounds;
    char m_Name[NAME_CAPACITY];
    int m_LodCount = 0;
    AModelLod m_Lods[MAX_LODS];
    uint8_t m_bLoadTried = 0;
    uint8_t m_bLoaded = 0;
    uint8_t m_bFailed = 0;
    AEffect* m_pEffect = nullptr;
    int m_TextureEffectCount = 0;
    AModelTextureEffect* m_pTextureEffects[MAX_TEXTURE_EFFECTS] = {};
};

class AModelManager : public AClientManager
{
    GIMBREL_CLASS(AModelManager)
public:
    // Reads the model list "models".
    AModelManager();
    ~AModelManager() override;

    void ReadModelList(const char* name);
    // Exact name, case counts; null when absent.
    AModel* Find(const char* name) const;
    // Not loaded.
    AModel* CreateModel(const char* modelName, const char* lodName, const char* shaderName, const char* effectName);
    // The model of that key, made and loaded on first request (also when
    // loading fails). The flag is not looked at.
    AModel* GetModel(const char* key, int flag);
    AModel* GetModelWithShader(const char* name, const char* shader, const char* effect, int flag);
    // Unloads every model (shader models); the records stay.
    void UnloadAll();

    int GetModelCount() const { return int(m_Models.size()); }
    AModel* GetModelAt(int i) const { return m_Models[size_t(i)]; }

private:
    void ReadModelElement(Gimbrel::TXmlReader& reader);

    std::vector<AModel*, Gimbrel::TStdAllocator<AModel*>> m_Models;
};

extern AModelManager* g_pModelManager;
