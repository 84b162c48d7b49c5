/*
 * Keeps one shader-model instance for each level of detail of a model and draws one of them per
 * call. Create fills the instances; Draw asks ChooseLod for a level and records it per slot, and
 * the next ChooseLod for that slot uses the record to damp switching. The creation data carries a
 * pointer to m_Transform, so the object has to stay at its address while instances live, and a
 * changed transform is announced through OnTransformChanged.
 */
#include "Render/ModelInstance.h"

#include <algorithm>

#include "Gimbrel/Geometry.h"
#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "Render/RenderConVars.h"
#include "Render/RenderItem.h"
#include "Render/Shader.h"

GIMBREL_REGISTER_CLASS(AModelInstance, Gimbrel::TObject)

AModelInstance::AModelInstance() : m_Transform(g_IdentityMatrix) {}

AModelInstance::~AModelInstance()
{
    ReleaseInstances();
}

bool AModelInstance::Create(AModel* model, const D3DXMATRIX& transform, AShaderModelInstanceCreateData* data)
{
    ReleaseInstances();
    m_Transform = transform;
    m_pModel = model;
    // The address is stored, not a copy of the matrix, and it must be in place before the
    // instances are created below.
    if (data)
        data->m_Words[0] = &m_Transform;
    m_LodCount = model ? std::min(model->GetLodCount(), int(MAX_LODS)) : 0;
    for (int i = 0; i < m_LodCount; ++i)
        m_pLodInstances[i] = model->CreateShaderModelInstance(data, i);
    for (int& lod : m_LastLod)
        lod = -1;
    return true;
}

bool AModelInstance::CreateDefault(AModel* model, const D3DXMATRIX& transform)
{
    AShaderModelInstanceCreateData data;
    return Create(model, transform, &data);
}

int AModelInstance::ChooseLod(float squaredDistance, int slot) const
{
    const bool closeUp = slot == SLOT_CLOSE_UP;
    if (closeUp)
        slot = SLOT_MAIN;
    if (m_LodCount <= 0 || !m_pModel)
        return -1;
    const int remembered = slot < REMEMBERED_SLOTS ? m_LastLod[slot] : -1;
    const int quality = slot == SLOT_SHADOW ? 0 : r_ModelQuality.GetInt();
    // Quality 0 starts at LOD 3, quality 1 at LOD 2, and 3 or more at LOD 0. With only two levels
    // a start of 3 becomes LOD 1.
    int start = std::max(3 - quality, 0);
    if (start >= m_LodCount)
        start = m_LodCount - 1;
    if (closeUp)
        start = std::min(start, 1);
    int chosen = start;
    for (int i = start; i <= m_LodCount - 2; ++i)
    {
        const int next = i + 1;
        // With LOD 1 at squared distance 400 and LOD 0 remembered, the step out comes at 410; once
        // LOD 1 is remembered it holds down to 400. The gap prevents flicker at the border.
        const float margin = next == remembered ? 0.0f : LOD_MARGIN;
        const float nextDistance = m_pModel->GetLod(next).m_SquaredDistance;
        if (!(squaredDistance >= nextDistance + margin))
            break;
        // A level that shares its predecessor's distance is passed over, but the walk still goes
        // on to later ones.
        if (nextDistance != m_pModel->GetLod(i).m_SquaredDistance)
            chosen = next;
    }
    return chosen;
}

void AModelInstance::Draw(ARenderItem* item, float squaredDistance, int slot, bool useTextureEffects)
{
    const int chosen = ChooseLod(squaredDistance, slot);
    if (chosen < 0 || !item)
        return;
    AShaderModelInstance* instance = m_pLodInstances[chosen];
    if (!instance)
        return;
    if (!item->m_pEffect)
        item->m_pEffect = m_pModel->GetEffect();
    AEffect* effect = item->m_pEffect;
    const bool effectLoaded =
        effect && (effect->IsLoaded() || (!effect->WasLoadAttempted() && effect->Load()));
    if (r_UnitTextureEffects.GetInt() != 0 && useTextureEffects && !effectLoaded)
        for (int i = 0; i < m_pModel->GetTextureEffectCount(); ++i)
            item->AddTextureEffect(m_pModel->GetTextureEffect(i), ATextureEffectState::FLAG_ONE_FRAME, 0);
    instance->Draw(item);
    // Reached only after a real draw, so a missing instance leaves the memory as it was.
    const int memory = slot == SLOT_CLOSE_UP ? SLOT_MAIN : slot;
    if (memory >= 0 && memory < REMEMBERED_SLOTS)
        m_LastLod[memory] = chosen;
}

void AModelInstance::OnTransformChanged()
{
    for (int i = 0; i < m_LodCount; ++i)
        if (m_pLodInstances[i])
            m_pLodInstances[i]->OnTransformChanged();
}

AModelAnimation* AModelInstance::GetAnimation() const
{
    return (m_LodCount > 0 && m_pLodInstances[0]) ? m_pLodInstances[0]->GetAnimation() : nullptr;
}

void AModelInstance::ReleaseInstances()
{
    for (int i = 0; i < m_LodCount; ++i)
        if (m_pLodInstances[i])
        {
            m_pLodInstances[i]->Release();
            m_pLodInstances[i] = nullptr;
        }
    // The count bounds the loop above, so it is cleared afterwards; a second call then finds
    // nothing to release.
    m_pModel = nullptr;
    m_LodCount = 0;
}
