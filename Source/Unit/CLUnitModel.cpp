// Client model units and melds: the ghosts that bring a level's pieces to a
// client.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Log.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsManager.h"
#include "Render/ModelManager.h"
#include "Render/RenderFrustum.h"
#include "Render/WeldedShader.h"
#include "Render/RenderItem.h"
#include "Render/RenderScene.h"
#include "Render/Shader.h"
#include "Render/ShadowMapRenderer.h"
#include "Render/TextureEffectKinds.h"
#include "Render/TextureManager.h"
#include "Render/WeldedShader.h"
#include "World/SpcMatEffectManager.h"
#include "Unit/UnitModel.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"

namespace
{

// Models welded with this shader read the words that FillShaderCreateData writes.
const char* const kWeldedShader = "aweldedshader";

// The child of the root on the way up from the section.
const AMapAreaSection* TopSection(const AMapAreaSection* section)
{
    // Stops one level below the root: with root, A and B nested in that order, B gives A, while A
    // and the root come back unchanged. Null stays null.
    while (section && section->GetParent() && section->GetParent()->GetParent())
        section = section->GetParent();
    return section;
}

void* WordOf(std::uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

} // namespace

// Types with no texture of their own give null, which ReadGhost uses to clear the override on the
// render item.
const char* ACLUnitModel::GetSpcMatTexture(int type)
{
    if (type == SPCMAT_ICE)
        return "sandstone_canvas.jpg";
    if (type == SPCMAT_RUBBER)
        return "acid_eaten.jpg";
    return nullptr;
}

ACLUnitModel::ACLUnitModel()
{
    D3DXMatrixIdentity(&m_Transform);
}

ACLUnitModel::~ACLUnitModel()
{
    ASpcMatEffectManager::ReleaseEffect(m_pSpcMatEffect);
    m_pSpcMatEffect = nullptr;
}

bool ACLUnitModel::Create(AUnitCreateData* data)
{
    const bool result = ACLUnit::Create(data);
    SetQueryable(true);
    SetStationary(GetType() && GetType()->IsStationary());
    // The section insertion goes by this sphere, so the sphere has to be placed first.
    // kStartRadius serves as the size until ReadGhost has a model to measure; null data puts the
    // unit at the origin.
    m_Sphere = ABoundingSphere(data ? data->m_Position : D3DXVECTOR3(0.0f, 0.0f, 0.0f), kStartRadius);
    if (data && data->m_pStartSection)
        data->m_pStartSection->InsertUnitBySphere(this, m_Sphere);
    return result;
}

void ACLUnitModel::Update(float)
{
    // Render drops flagged effects only after a main draw, so a unit that is culled or drawn for
    // shadows alone loses them here.
    m_RenderItem.RemoveFlaggedTextureEffects();
    // The contact's sound, played again each time it ends while the contact lasts.
    if (!m_SpcMatSound.IsPlaying() && (m_ClientFlags & CLIENT_SPCMAT_CONTACT) && m_SpcMatType != SPCMAT_NONE)
        PlaySpcMatSound(ASpcMatEffectManager::GetLoopSound(m_SpcMatType));
}

void ACLUnitModel::PlaySpcMatSwitchSound(bool contact)
{
    PlaySpcMatSound(contact ? ASpcMatEffectManager::GetOnSound(m_SpcMatType)
                            : ASpcMatEffectManager::GetOffSound(m_SpcMatType));
}

// The switch sounds and the contact loop share m_SpcMatSound. Update starts the loop only when
// that handle is not playing, so the loop waits for the switch-on sound to finish. A null sound
// leaves the handle alone.
void ACLUnitModel::PlaySpcMatSound(ASoundType* sound)
{
    if (!sound)
        return;
    ASound3DPlayParams params;
    params.m_Position = m_Sphere.Centre;
    params.m_MinDistance = kSpcMatSoundMinDistance;
    params.m_MaxDistance = kSpcMatSoundMaxDistance;
    sound->Play3D(m_SpcMatSound, params);
}

void ACLUnitModel::FillShaderCreateData(AShaderModelInstanceCreateData* data, std::uint32_t tagMask)
{
    // Units anywhere below the same child of the root share a group. A unit with no section gets
    // -1, which is all bits set once widened.
    const AMapAreaSection* top = TopSection(m_pSection);
    // The words as the welded shader reads them.
    data->m_Words[AWeldedInstanceWords::GROUP] = WordOf(std::uintptr_t(top ? top->GetIndex() : -1));
    data->m_Words[AWeldedInstanceWords::TAG_MASK] = WordOf(tagMask);
}

bool ACLUnitModel::CreateModelInstance(AModelInstance* instance, const char* name, std::uint32_t tagMask,
                                       const D3DXMATRIX& transform, bool welded)
{
    if (!g_pModelManager)
        return false;
    AModel* model = welded ? g_pModelManager->GetModelWithShader(name, kWeldedShader, "", 0)
                           : g_pModelManager->GetModel(name, 0);
    if (!model || model->IsFailed())
        return false;
    // Filled through FillShaderCreateData so that a meld can add its deformer word before the
    // instance is made.
    AShaderModelInstanceCreateData data;
    FillShaderCreateData(&data, tagMask);
    return instance->Create(model, transform, &data);
}

void ACLUnitModel::TransformBox(const ABoundingBox& bounds, const D3DXMATRIX& matrix, AOrientedBox* box)
{
    AOrientedBox local;
    local.SetFromBoundingBox(bounds);
    box->SetTransformed(local, matrix);
}

// Reads, in stream order: position and rotation, the section index with a flag, the material block
// and, on the first full ghost, the model extra, name and tag mask. Order and conditions must
// match the sender exactly, or whatever follows the first difference is misread.
void ACLUnitModel::ReadGhost(ANetworkBitStream& stream, bool full, int)
{
    // Decides what a failed read does: before the model info has arrived the unit has nothing to
    // show and is removed; afterwards the update is given up and the unit stays.
    const bool hadInfo = (m_ClientFlags & CLIENT_MODEL_INFO) != 0;
    // A stationary unit has its placement read only until the model info is known. After that its
    // centre and m_Transform stay as they are.
    const bool readPosition = !(hadInfo && IsStationary());
    D3DXVECTOR3 position = m_Sphere.Centre;
    D3DXQUATERNION rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (readPosition)
    {
        Gimbrel::ReadNetVector(stream, position);
        Gimbrel::ReadNetQuaternion(stream, rotation);
    }
    std::int32_t sectionIndex = 0;
    bool flag = false;
    if (!stream.ReadUInt15WithFlag(sectionIndex, flag))
    {
        if (!hadInfo)
            Remove();
        return;
    }
    AMapAreaSection* section = m_pSection;
    // The tree is searched only when the index differs from the present section's. An index not
    // found in the area counts as a failed read.
    if (!section || section->GetIndex() != sectionIndex)
    {
        AMapArea* area = GetMapArea();
        AMapAreaSection* root = area ? area->GetRootSection() : nullptr;
        section = root ? root->FindByIndex(sectionIndex, true) : nullptr;
        if (!section)
        {
            if (!hadInfo)
                Remove();
            return;
        }
    }
    // Saved before the flag is cleared, as the effect and sound steps at the end compare old
    // contact with new.
    const bool oldContact = (m_ClientFlags & CLIENT_SPCMAT_CONTACT) != 0;
    m_ClientFlags &= ~CLIENT_SPCMAT_CONTACT;
    bool typeChanged = false;
    // The flag has two meanings. In a full ghost it says that a material block follows; otherwise
    // it is the contact itself and no material bytes are read.
    if (flag)
    {
        if (full)
        {
            std::uint8_t type = 0;
            stream.ReadUInt8(type);
            // The type is checked before it is stored, since textures, sounds and effects are
            // picked by it. Marking the stream failed makes the overflow checks further down end
            // the read.
            if (type >= SPCMAT_TYPE_COUNT)
            {
                LogWarning("Model ghost: special material %i out of range\n", int(type));
                stream.MarkFailed();
            }
            else
            {
                typeChanged = type != m_SpcMatType;
                m_SpcMatType = type;
                if (type != SPCMAT_NONE)
                {
                    std::uint8_t contact = 0;
                    stream.ReadUInt8(m_SpcMatData);
                    stream.ReadUInt8(m_SpcMatSurface);
                    stream.ReadUInt8(contact);
                    if (contact)
                        m_ClientFlags |= CLIENT_SPCMAT_CONTACT;
                }
            }
        }
        else
            m_ClientFlags |= CLIENT_SPCMAT_CONTACT;
    }
    if (readPosition)
        m_Transform = ModelPlacementMatrix(position, rotation);
    bool created = false;
    if (full && !hadInfo && !stream.HasOverflowed())
    {
        std::uint8_t length = 0;
        char name[AUnitCreateData_Model::kModelNameSize] = {};
        std::int32_t tagMask = 0;
        bool welded = false;
        // The extra comes before the name, so a meld's deformer is filled by the time its instance
        // and box are made. The length counts the terminator: "lift" takes 5, with name[4] zero.
        // Refusing 0 also keeps name[length - 1] inside the array, and a length of exactly
        // kModelNameSize still fits.
        if (!ReadModelExtra(stream) || !stream.ReadUInt8(length))
            stream.MarkFailed();
        else if (length == 0 || length > AUnitCreateData_Model::kModelNameSize)
        {
            LogWarning("Model ghost: model name length %i out of range\n", int(length));
            stream.MarkFailed();
        }
        else if (stream.ReadBytes(name, length) && name[length - 1] != '\0')
        {
            LogWarning("Model ghost: model name not terminated\n");
            stream.MarkFailed();
        }
        if (!stream.HasOverflowed())
            stream.ReadUInt15WithFlag(tagMask, welded);
        if (stream.HasOverflowed())
        {
            Remove();
            return;
        }
        // Set before the model is created, so a model that cannot be made still counts as known:
        // the unit stays, and later ghosts are read without a name.
        m_ClientFlags |= CLIENT_MODEL_INFO;
        if (CreateModelInstance(&m_Instance, name, std::uint32_t(tagMask), m_Transform, welded))
        {
            created = true;
            const ABoundingBox& bounds = m_Instance.GetModel()->GetBounds();
            // Only the x and y extents count, not the height: a model 3 by 4 has a diagonal of 5.
            // GetShadowKind uses the resulting flag.
            const float dx = bounds.Max.x - bounds.Min.x, dy = bounds.Max.y - bounds.Min.y;
            if (std::sqrt(dx * dx + dy * dy) < kSmallModelDiagonal)
                m_ClientFlags |= CLIENT_SMALL_MODEL;
        }
    }
    else if (stream.HasOverflowed())
    {
        if (!hadInfo)
            Remove();
        return;
    }
    else if (readPosition && m_Instance.GetModel())
    {
        m_Instance.m_Transform = m_Transform;
        m_Instance.OnTransformChanged();
    }
    if (typeChanged && m_Instance.GetModel())
    {
        const char* texture = GetSpcMatTexture(m_SpcMatType);
        m_RenderItem.m_pOverrideTexture = texture && g_pTextureManager ? g_pTextureManager->GetTexture(texture)
                                                                       : nullptr;
        m_RenderItem.m_OverrideSubset = GetSpcMatPart();
    }
    if (readPosition || created)
    {
        AModel* model = m_Instance.GetModel();
        if (model)
        {
            model->Load();
            TransformBox(model->GetBounds(), m_Transform, &m_Box);
            ABoundingBox aabb;
            aabb.SetEmpty();
            m_Box.ExtendBounds(&aabb.Min, &aabb.Max);
            const D3DXVECTOR3 a = aabb.Min - position, b = aabb.Max - position;
            m_Sphere.Radius = std::max(D3DXVec3Length(&a), D3DXVec3Length(&b));
        }
        m_Sphere.Centre = position;
    }
    // The section cannot be null here: it is the present one with the same index or one found by
    // the search, and the other paths have returned.
    section->AddUnit(this);
    const bool contact = (m_ClientFlags & CLIENT_SPCMAT_CONTACT) != 0;
    if (typeChanged || contact != oldContact)
    {
        // Taken before RenewEffect, which is handed the old entry and may return another. The
        // render item is touched only when the effect pointer changes, so an effect kept by the
        // renewal is not added twice.
        AModelTextureEffect* oldEffect = m_pSpcMatEffect ? m_pSpcMatEffect->m_pEffect : nullptr;
        ASpcMatEffectEntry* renewed = ASpcMatEffectManager::RenewEffect(m_SpcMatType, m_SpcMatData, contact,
                                                                        m_Transform, GetSpcMatPart(),
                                                                        m_pSpcMatEffect);
        m_pSpcMatEffect = renewed;
        AModelTextureEffect* newEffect = renewed ? renewed->m_pEffect : nullptr;
        if (newEffect != oldEffect)
        {
            if (oldEffect)
                m_RenderItem.RemoveTextureEffect(oldEffect);
            if (newEffect)
                m_RenderItem.AddTextureEffect(newEffect, 0, 0);
        }
    }
    // Plays on a change alone, and after the new type is stored, because the sound is looked up by
    // m_SpcMatType.
    if (contact != oldContact && m_SpcMatType != SPCMAT_NONE)
        PlaySpcMatSwitchSound(contact);
}

// The order matters: a stationary unit is a plain receiver whatever its size, and of the rest only
// a mover flagged small becomes a texture caster.
int ACLUnitModel::GetShadowKind()
{
    if (IsStationary())
        return AShadowSceneEventUnitInfo::KIND_RECEIVER;
    if (IsMover() && (m_ClientFlags & CLIENT_SMALL_MODEL))
        return AShadowSceneEventUnitInfo::KIND_TEXTURE_CASTER;
    return AShadowSceneEventUnitInfo::KIND_RECEIVER_OTHER;
}

bool ACLUnitModel::AddTextureEffect(AModelTextureEffect* effect)
{
    // Flagged for one frame, so a caller has to add the effect again each frame to keep it
    // showing.
    m_RenderItem.AddTextureEffect(effect, ATextureEffectState::FLAG_ONE_FRAME, 0);
    return true;
}

bool ACLUnitModel::AddTextureEffectInBox(AModelTextureEffect* effect, const ABoundingBox& box)
{
    AOrientedBox other;
    other.SetFromBoundingBox(box);
    GeomBox a, b;
    m_Box.ToGeomBox(&a);
    other.ToGeomBox(&b);
    return TestBoxBox(a, b) && AddTextureEffect(effect);
}

void ACLUnitModel::Render(ARenderSceneEvent* event)
{
    if (!event || !m_Instance.GetModel() || (g_pPhysicsManager && g_pPhysicsManager->IsDebugView()))
        return;
    if (event->m_pFrustum && !event->m_pFrustum->IsOrientedBoxVisible(m_Box))
        return;
    const bool shadow = event->HasPassFlag(RENDER_PASS_SHADOW);
    const float sphere[4] = {m_Sphere.Centre.x, m_Sphere.Centre.y, m_Sphere.Centre.z, m_Sphere.Radius};
    AShadowSceneEventUnitInfo info;
    info.m_Kind = GetShadowKind();
    info.m_pSphere = sphere;
    info.m_pOwner = this;
    // Zero means that nothing is to be drawn for this unit; another value goes to the render item
    // as its pass value. Without a scene renderer the unit is drawn with 1.
    const int pass = event->m_pSceneRenderer ? event->m_pSceneRenderer->ClassifyUnit(this, &info) : 1;
    if (pass == 0)
        return;
    const D3DXVECTOR3 offset(event->m_ReferencePosition[0], event->m_ReferencePosition[1],
                             event->m_ReferencePosition[2]);
    const D3DXVECTOR3 eye = event->m_pFrustum ? event->m_pFrustum->GetEyePosition() : offset;
    const D3DXVECTOR3 toEye = m_Sphere.Centre - eye;
    m_RenderItem.SetPassValue(pass);
    PrepareRenderItem(m_RenderItem);
    const int slot = shadow ? AModelInstance::SLOT_SHADOW : AModelInstance::SLOT_MAIN;
    // The distance goes in squared: an eye 3 and 4 units off on two axes gives 25, not 5.
    m_Instance.Draw(&m_RenderItem, D3DXVec3Dot(&toEye, &toEye), slot, true);
    // A shadow pass leaves the flagged effects on, so a main draw that follows still has them.
    if (!shadow)
        m_RenderItem.RemoveFlaggedTextureEffects();
    ++event->m_DrawnCounts[0];
}

bool ACLUnitMeld::ReadModelExtra(ANetworkBitStream& stream)
{
    // False makes ReadGhost fail the stream and remove the unit, so no meld is built from a
    // half-read deformer.
    return m_Deformer.Read(stream);
}

void ACLUnitMeld::FillShaderCreateData(AShaderModelInstanceCreateData* data, std::uint32_t tagMask)
{
    ACLUnitModel::FillShaderCreateData(data, tagMask);
    // This is the address of the unit's own deformer, not a copy, so the deformer must stay in
    // place as long as the word is in use.
    data->m_Words[AWeldedInstanceWords::DEFORMER] = &m_Deformer;
}

bool ACLUnitMeld::CreateModelInstance(AModelInstance* instance, const char* name, std::uint32_t tagMask,
                                      const D3DXMATRIX& transform, bool)
{
    // The welded flag from the stream is ignored, since a meld depends on the shader that takes
    // the deformer word.
    return ACLUnitModel::CreateModelInstance(instance, name, tagMask, transform, true);
}

void ACLUnitMeld::TransformBox(const ABoundingBox& bounds, const D3DXMATRIX&, AOrientedBox* box)
{
    // The matrix plays no part: the deformer's bounds are used as they come, then widened to a box
    // along the axes.
    AOrientedBox bent;
    m_Deformer.GetBounds(bounds, &bent);
    ABoundingBox aabb;
    aabb.SetEmpty();
    bent.ExtendBounds(&aabb.Min, &aabb.Max);
    box->SetFromBoundingBox(aabb);
}
