/*
 * Draws a scene unit, a set of model instances sharing one placement, whenever the render scene
 * event reaches it. The constructor hooks the unit to that event and the destructor unhooks it; in
 * between, each event tests the unit's sphere, asks the scene renderer how to treat the unit and
 * queues its parts. Adding a part or moving the unit refreshes the sphere, unless a fixed one was
 * set, and culling, the shadow information and texture effects all rely on it.
 */
#include "SceneUnit.h"

#include <algorithm>
#include <cmath>

#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"
#include "Render/RenderFrustum.h"
#include "Render/Shader.h"

const D3DXVECTOR3 ASceneVehicle::kTestCarWheels[4] = {
    {-0.9f, -1.2f, 0.4f}, {0.9f, -1.2f, 0.4f}, {-0.9f, 1.2f, 0.4f}, {0.9f, 1.2f, 0.4f}};

D3DXMATRIX ScenePlacement(const D3DXVECTOR3& position, float yaw)
{
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, yaw);
    // The fourth row holds the translation, as D3DX multiplies row vectors: the turn about z comes
    // first, then the move.
    m._41 = position.x;
    m._42 = position.y;
    m._43 = position.z;
    return m;
}

ASceneUnit::ASceneUnit(int kind) : m_Kind(kind), m_Placement(g_IdentityMatrix)
{
    // The hook is given this address, so a unit must stay where it was made; the scene classes
    // hold units by unique_ptr.
    m_Hook.AttachRenderScene(this, &ASceneUnit::OnRenderScene, 0);
}

ASceneUnit::~ASceneUnit()
{
    // Unhooked first, so no event can reach parts that are being destroyed.
    m_Hook.Detach();
    m_Parts.clear();
}

bool ASceneUnit::AddPart(AModel* model, const D3DXMATRIX& offset, AShaderModelInstanceCreateData* data)
{
    if (!model)
        return false;
    Part part;
    part.m_pInstance = std::make_unique<AModelInstance>();
    part.m_Offset = offset;
    D3DXMATRIX world;
    // Offset first, then placement: a wheel is set on the body and then carried along with it.
    D3DXMatrixMultiply(&world, &offset, &m_Placement);
    AShaderModelInstanceCreateData defaults;
    part.m_pInstance->Create(model, world, data ? data : &defaults);
    m_Parts.push_back(std::move(part));
    UpdateSphere();
    return true;
}

void ASceneUnit::SetPlacement(const D3DXMATRIX& placement)
{
    m_Placement = placement;
    for (Part& part : m_Parts)
    {
        D3DXMatrixMultiply(&part.m_pInstance->m_Transform, &part.m_Offset, &m_Placement);
        part.m_pInstance->OnTransformChanged();
    }
    UpdateSphere();
}

void ASceneUnit::SetBoundingSphere(const ABoundingSphere& sphere)
{
    // Nothing here clears this again: from now on neither parts nor placement change the sphere.
    m_bFixedSphere = true;
    m_Sphere = sphere;
    UpdateSphere();
}

void ASceneUnit::UpdateSphere()
{
    bool first = true;
    for (const Part& part : m_Parts)
    {
        const AModel* model = part.m_pInstance->GetModel();
        if (m_bFixedSphere || !model)
            continue;
        const ABoundingBox& bounds = model->GetBounds();
        // A box whose minimum exceeds its maximum has no extent to add and is left out.
        if (bounds.Min.x > bounds.Max.x)
            continue;
        D3DXVECTOR3 centre, half;
        bounds.GetCentre(&centre);
        bounds.GetHalfExtents(&half);
        D3DXVECTOR3 world;
        D3DXVec3TransformCoord(&world, &centre, &part.m_pInstance->m_Transform);
        // Only the centre is transformed; the radius is the model's own half diagonal, which suits
        // placements that turn and move but do not scale.
        const ABoundingSphere sphere(world, D3DXVec3Length(&half));
        if (first)
            m_Sphere = sphere;
        else
            m_Sphere.GrowToContain(sphere);
        first = false;
    }
    // Without usable bounds the unit shrinks to a point at its placement.
    if (first && !m_bFixedSphere)
        m_Sphere = ABoundingSphere(D3DXVECTOR3(m_Placement._41, m_Placement._42, m_Placement._43), 0.0f);
    // A plain float copy, which m_Info hands to the scene renderer by pointer.
    m_SphereWords[0] = m_Sphere.Centre.x;
    m_SphereWords[1] = m_Sphere.Centre.y;
    m_SphereWords[2] = m_Sphere.Centre.z;
    m_SphereWords[3] = m_Sphere.Radius;
}

void ASceneUnit::OnRenderScene(void* owner, void* event)
{
    static_cast<ASceneUnit*>(owner)->Render(static_cast<ARenderSceneEvent*>(event));
}

void ASceneUnit::Render(ARenderSceneEvent* event)
{
    if (!event || m_Parts.empty())
        return;
    const D3DXVECTOR3 reference(event->m_ReferencePosition[0], event->m_ReferencePosition[1],
                                event->m_ReferencePosition[2]);
    if (event->m_pFrustum && !event->m_pFrustum->IsSphereVisible(m_Sphere, reference))
        return;
    const bool shadow = event->HasPassFlag(RENDER_PASS_SHADOW);
    const bool active = m_Kind != KIND_MODEL;
    m_Info.m_Kind = shadow && active ? int(AShadowSceneEventUnitInfo::KIND_BOX_CASTER) : m_Kind;
    // For a turn about z, _11 is the cosine and _12 the sine, so atan2 gives the yaw back: 90
    // degrees is atan2(1, 0).
    m_Info.m_Angle = shadow && active ? std::atan2(m_Placement._12, m_Placement._11) : 0.0f;
    m_Info.m_pSphere = m_SphereWords;
    m_Info.m_pOwner = this;
    // Zero means the unit is not drawn in this pass; without a scene renderer the value is 1.
    const int passValue = event->m_pSceneRenderer ? event->m_pSceneRenderer->ClassifyUnit(this, &m_Info) : 1;
    if (passValue == 0)
        return;
    m_Item.SetPassValue(passValue);
    const int slot = shadow                                         ? AModelInstance::SLOT_SHADOW
                     : event->HasPassFlag(RENDER_PASS_CLOSE_UP) ? AModelInstance::SLOT_CLOSE_UP
                                                                    : AModelInstance::SLOT_MAIN;
    float squaredDistance = 0.0f;
    if (event->m_pFrustum)
    {
        const D3DXVECTOR3 eye = event->m_pFrustum->GetEyePosition() - reference;
        const D3DXVECTOR3 d = m_Sphere.Centre - eye;
        squaredDistance = D3DXVec3LengthSq(&d);
    }
    for (Part& part : m_Parts)
        part.m_pInstance->Draw(&m_Item, squaredDistance, slot, true);
    ++event->m_DrawnCounts[m_Kind == KIND_MODEL ? 2 : 0];
    ++m_DrawnPasses;
    // The shaders copied the item's states when queueing.
    if (!shadow && event->HasPassFlag(RENDER_PASS_MAIN))
        m_Item.RemoveFlaggedTextureEffects();
}

bool ASceneUnit::AddTextureEffectInBox(AModelTextureEffect* effect, const ABoundingBox& box)
{
    ABoundingBox own;
    // The cube around the sphere stands in for the unit, so a box near one of its corners can
    // match without touching a model.
    own.SetCentreRadius(m_Sphere.Centre, m_Sphere.Radius);
    if (!effect || !BoxesOverlap(own, box))
        return false;
    return m_Item.AddTextureEffect(effect, ATextureEffectState::FLAG_ONE_FRAME, 1) != nullptr;
}

ASceneVehicle::ASceneVehicle(AModel* body, AModel* wheel, const D3DXVECTOR3 (&wheelOffsets)[4])
    : ASceneUnit(KIND_ACTIVE)
{
    // A null model adds no part, so a vehicle may end up without its body or wheels.
    AddPart(body, g_IdentityMatrix);
    for (const D3DXVECTOR3& offset : wheelOffsets)
        AddPart(wheel, ScenePlacement(offset));
}
