/*
 * Draws smoke from chosen corners of a unit's model. Start picks random vertices of the loaded
 * collision model and stores their world positions; Update, on a timer, transforms the same
 * vertices again and hands each pair of positions to the smoke trail it finds. The two free
 * functions find and read that collision mesh, and the mesh exploder also uses
 * GetLoadedCollisionModel when it starts.
 */
#include "Particle/ParticleMeshTrail.h"

#include <cstring>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Random.h"
#include "Particle/ParticleSmokeTrail.h"
#include "Particle/ParticleSystemType.h"
#include "Physics/CollisionModelManager.h"
#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"
#include "Root/SystemManager.h"
#include "Unit/Unit.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemMeshTrail, AParticleSystem, GIMBREL_FACTORY(AParticleSystemMeshTrail), 1, 0,
                          nullptr, nullptr)

ACollisionModel* GetLoadedCollisionModel(const AModelInstance* instance)
{
    const AModel* model = instance ? instance->GetModel() : nullptr;
    if (!model || model->GetLodCount() == 0 || !g_pCollisionModelManager)
        return nullptr;
    const AModelLod& lod = model->GetLod(model->GetLodCount() > 1 ? 1 : 0);
    ACollisionModel* collision = g_pCollisionModelManager->GetModel(lod.m_Name);
    if (!collision || !collision->EnsureLoaded())
        return nullptr;
    // The source records must cover every vertex (a deformed copy has none).
    if (collision->GetSourceVertices().size() <
        size_t(collision->GetVertexCount()) * size_t(ACollisionModel::SOURCE_STRIDE))
        return nullptr;
    return collision;
}

D3DXVECTOR3 SourceVertexPosition(const ACollisionModel* model, int vertex)
{
    // Reads only the first three floats of the record. The index must lie below the vertex count,
    // the range GetLoadedCollisionModel checks the records against.
    D3DXVECTOR3 p;
    std::memcpy(&p, model->GetSourceVertices().data() + size_t(vertex) * ACollisionModel::SOURCE_STRIDE, sizeof(p));
    return p;
}

AParticleSystemMeshTrail::AParticleSystemMeshTrail()
    : m_PointCount(0), m_Points(), m_pModelInstance(nullptr), m_pCollisionModel(nullptr), m_Age(0.0f), m_Timer(0.0f),
      m_Colour(0)
{
}

bool AParticleSystemMeshTrail::Start(const AParticleSystemCreateData& data)
{
    m_Age = 0.0f;
    m_Timer = 0.0f;
    m_PointCount = 0;
    if (!data.m_pModelInstance)
        return false;
    m_pCollisionModel = GetLoadedCollisionModel(data.m_pModelInstance);
    if (!m_pCollisionModel || m_pCollisionModel->GetVertexCount() < MIN_VERTICES)
        return false;
    m_pModelInstance = data.m_pModelInstance;
    m_UnitId = data.m_pUnit ? data.m_pUnit->GetId() : AUnitId();
    m_Colour = data.m_Colour;
    const int last = m_pCollisionModel->GetVertexCount() - 1;
    for (AMeshTrailPoint& point : m_Points)
    {
        // The draws are independent, so two points may share a vertex.
        point.m_Vertex = g_Random.GetInt(0, last);
        const D3DXVECTOR3 local = SourceVertexPosition(m_pCollisionModel, point.m_Vertex);
        D3DXVec3TransformCoord(&point.m_Position, &local, &m_pModelInstance->m_Transform);
    }
    // Set last, so a start that returned early has no points.
    m_PointCount = POINT_COUNT;
    return true;
}

void AParticleSystemMeshTrail::Stop()
{
    AParticleSystem::Stop();
    m_PointCount = 0;
    // The instance may go away with its unit, so the pointer is not kept past the stop.
    m_pModelInstance = nullptr;
}

uint32_t AParticleSystemMeshTrail::GetSegmentColour() const
{
    const float lifetime = m_pType->GetSystemLifetime();
    // Alpha falls from 0.75 at the start to 0.2 at the end of the lifetime: at age 4 of 10, t is
    // 0.4 and alpha 0.53. A lifetime of zero counts as already ended.
    const float t = lifetime > 0.0f ? m_Age / lifetime : 1.0f;
    return SetColourAlpha(m_Colour, MapRangeClamped(0.0f, 1.0f, t, 0.75f, 0.2f));
}

void AParticleSystemMeshTrail::Update(float dt)
{
    m_Age += dt;
    m_Timer += dt;
    if (m_Timer < EMIT_PERIOD)
        return;
    m_Timer = 0.1f * g_Random.GetFloat();
    // The model instance belongs to the unit: it lives while the unit does.
    if (!FindUnit(m_UnitId) || !m_pModelInstance)
    {
        Release();
        return;
    }
    // When no smoke trail is found, this round's segments are dropped and the system carries on to
    // the next period.
    AParticleSystemSmokeTrail* smoke = AParticleSystemSmokeTrail::Find();
    const uint32_t colour = GetSegmentColour();
    for (int i = 0; i < m_PointCount; ++i)
    {
        const AMeshTrailPoint& point = m_Points[i];
        const D3DXVECTOR3 local = SourceVertexPosition(m_pCollisionModel, point.m_Vertex);
        D3DXVECTOR3 now;
        D3DXVec3TransformCoord(&now, &local, &m_pModelInstance->m_Transform);
        if (smoke)
            smoke->AddSegment(point.m_Position, now, SEGMENT_LIFE, SEGMENT_WIDTH, colour);
    }
}
