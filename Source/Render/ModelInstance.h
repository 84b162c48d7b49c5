// A placed model: the owner's transform, one shader-model instance per
// level of detail, and per draw slot the level chosen last. Each draw picks
// the level from the squared distance, the quality setting and the slot.
#pragma once

#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"

class AModel;
class AModelAnimation;
class ARenderItem;
class AShaderModelInstance;
class AShaderModelInstanceCreateData;

class AModelInstance : public Gimbrel::TObject
{
    GIMBREL_CLASS(AModelInstance)
public:
    enum
    {
        MAX_LODS = 4,
        SLOT_MAIN = 0,
        SLOT_CLOSE_UP = 1, // never coarser than LOD 1 at the start; shares slot 0's memory
        SLOT_SHADOW = 2,   // always the coarsest LOD
        SLOT_VIEWER = 3,   // no memory
        REMEMBERED_SLOTS = 3,
    };
    // Squared world units a step into a LOD other than the remembered one
    // needs beyond its distance.
    static constexpr float LOD_MARGIN = 10.0f;

    AModelInstance();
    ~AModelInstance() override;

    AModelInstance(const AModelInstance&) = delete;
    AModelInstance& operator=(const AModelInstance&) = delete;

    // One shader-model instance per LOD of the model (null where it cannot
    // be made); data's first word becomes this instance's transform.
    bool Create(AModel* model, const D3DXMATRIX& transform, AShaderModelInstanceCreateData* data);
    bool CreateDefault(AModel* model, const D3DXMATRIX& transform);
    void Draw(ARenderItem* item, float squaredDistance, int slot, bool useTextureEffects);
    // The LOD a draw would choose (-1 with no LODs); remembers nothing.
    int ChooseLod(float squaredDistance, int slot) const;
    void OnTransformChanged();
    AModelAnimation* GetAnimation() const;
    void ReleaseInstances();

    AModel* GetModel() const { return m_pModel; }
    int GetLodCount() const { return m_LodCount; }
    AShaderModelInstance* GetLodInstance(int lod) const { return m_pLodInstances[lod]; }
    int GetLastLod(int slot) const { return m_LastLod[slot]; }

    D3DXMATRIX m_Transform;

private:
    AModel* m_pModel = nullptr;
    int m_LodCount = 0;
    AShaderModelInstance* m_pLodInstances[MAX_LODS] = {};
    int m_LastLod[REMEMBERED_SLOTS] = {-1, -1, -1};
};
