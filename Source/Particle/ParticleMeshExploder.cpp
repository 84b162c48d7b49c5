/*
 * Turns a model's collision mesh into flying debris. Init allocates the fragment array, and Start
 * fills it by walking the index list, grouping neighbouring triangles and giving each group a
 * velocity and a spin. Update moves the fragments and rebuilds the box, while Render only queues
 * the callback with the dynamic shader. BuildGeometry then reads the same fragments and the source
 * vertices to write world-space geometry. The callback is a member of the exploder, so it has to
 * leave the queue before the exploder stops or is destroyed.
 */
#include "Particle/ParticleMeshExploder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Random.h"
#include "Particle/ParticleMeshTrail.h"
#include "Particle/ParticleSystemType.h"
#include "Physics/CollisionModel.h"
#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"
#include "Render/RenderConVars.h"
#include "Root/SystemManager.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemMeshExploder, AParticleSystem,
                          GIMBREL_FACTORY(AParticleSystemMeshExploder), 1, 0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS(AParticleSystemMeshExploderCallback, ADynamicShaderUserMesh)

namespace
{

// A source record: position, normal, one texture pair.
struct ASourceVertex
{
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Normal;
    float m_U, m_V;
};
// SourceVertex and BuildGeometry step through raw bytes by this size, so a padded or extended
// struct would read across record borders.
static_assert(sizeof(ASourceVertex) == ACollisionModel::SOURCE_STRIDE, "source records are 32 bytes");

ASourceVertex SourceVertex(const ACollisionModel* model, int vertex)
{
    ASourceVertex v;
    std::memcpy(&v, model->GetSourceVertices().data() + size_t(vertex) * sizeof(ASourceVertex), sizeof(v));
    return v;
}

// v times the matrix's rotation part, as D3DXVec3TransformNormal does it.
inline void Rotate(const D3DXMATRIX& m, const float v[3], float out[3])
{
    const float x = v[0], y = v[1], z = v[2];
    out[0] = x * m._11 + y * m._21 + z * m._31;
    out[1] = x * m._12 + y * m._22 + z * m._32;
    out[2] = x * m._13 + y * m._23 + z * m._33;
}

bool IsDegenerate(const uint16_t t[3])
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

// Local number of the vertex in the fragment, added when it is new.
uint8_t LocalVertex(AMeshFragment& f, uint16_t vertex)
{
    // Reusing the slot of a shared corner keeps a fragment within six vertices: the first triangle
    // adds three, and each of up to three followers shares two corners and adds one.
    for (uint8_t i = 0; i < f.m_VertexCount; ++i)
        if (f.m_Vertices[i] == vertex)
            return i;
    f.m_Vertices[f.m_VertexCount] = vertex;
    return f.m_VertexCount++;
}

void AddTriangle(AMeshFragment& f, const uint16_t t[3])
{
    uint8_t* out = f.m_Triangles[f.m_TriangleCount++];
    for (int i = 0; i < 3; ++i)
        out[i] = LocalVertex(f, t[i]);
}

} // namespace

AParticleSystemMeshExploder::AParticleSystemMeshExploder()
    : m_pFragments(nullptr), m_Capacity(0), m_FragmentCount(0), m_MaxFragments(0), m_ConsumedTriangles(0),
      m_pCollisionModel(nullptr), m_Age(0.0f), m_Colour(0), m_Callback(this)
{
}

AParticleSystemMeshExploder::~AParticleSystemMeshExploder()
{
    if (g_pDynamicShader)
        g_pDynamicShader->RemoveUserMesh(&m_Callback);
    if (m_pFragments)
        Gimbrel::GetAllocator(kParticleMemoryGroup)->Free(m_pFragments);
}

int AParticleSystemMeshExploder::MaxFragmentsForDensity()
{
    // Density 0 gives 50, 50 gives 150, and 100 or more gives 250; adding 0.5 before the floor
    // rounds to the nearest whole number.
    const float density = std::clamp(r_ParticleDensity.GetFloat() * 0.01f, 0.0f, 1.0f);
    return int(std::floor(50.0f + 200.0f * density + 0.5f));
}

bool AParticleSystemMeshExploder::SharesEdge(const uint16_t a[3], const uint16_t b[3])
{
    // A repeated corner would be counted twice, so (2, 2, 7) would seem to share an edge with (1,
    // 2, 3).
    if (IsDegenerate(b))
        return false;
    int shared = 0;
    for (int i = 0; i < 3; ++i)
        shared += (b[i] == a[0] || b[i] == a[1] || b[i] == a[2]) ? 1 : 0;
    // With a = (1, 2, 3), b = (3, 2, 4) counts 2 and joins, while b = (3, 2, 1), the same triangle
    // turned over, counts 3 and is refused.
    return shared == 2;
}

bool AParticleSystemMeshExploder::Init()
{
    m_MaxFragments = MaxFragmentsForDensity();
    void* memory =
        AllocateParticleArray(m_pType, m_MaxFragments, sizeof(AMeshFragment), MAX_FRAGMENT_BYTES, "fragments");
    if (!memory)
        return false;
    m_pFragments = static_cast<AMeshFragment*>(memory);
    m_Capacity = m_MaxFragments;
    return true;
}

bool AParticleSystemMeshExploder::Start(const AParticleSystemCreateData& data)
{
    m_Age = 0.0f;
    // Cleared before the early returns, so a start that fails leaves no fragments from an earlier
    // use to move or draw.
    m_FragmentCount = 0;
    m_ConsumedTriangles = 0;
    AModelInstance* instance = data.m_pModelInstance;
    if (!instance)
        return false;
    m_pCollisionModel = GetLoadedCollisionModel(instance);
    if (!m_pCollisionModel || m_pCollisionModel->GetVertexCount() == 0)
        return false;
    m_Colour = data.m_Colour;
    const float s = data.m_Scale;

    // The model's own box gives the centre and reach of the blast.
    AModel* model = instance->GetModel();
    model->Load();
    ABoundingSphere sphere;
    model->GetBounds().GetBoundingSphere(&sphere);
    D3DXVECTOR3 centre;
    D3DXVec3TransformCoord(&centre, &sphere.Centre, &instance->m_Transform);
    // The push along the given direction weakens as the scale grows: the factor is 1 at scale 0,
    // 0.525 at 0.5 and 0.05 at 1.
    const D3DXVECTOR3 push = data.m_Direction * (1.0f + (0.05f - 1.0f) * s);
    CutFragments(instance->m_Transform, centre, sphere.Radius, s, push);
    m_Bounds.SetEmpty();
    for (int i = 0; i < m_FragmentCount; ++i)
        m_Bounds.ExtendByPoint(m_pFragments[i].m_Position, m_pFragments[i].m_Radius);
    return m_FragmentCount > 0;
}

void AParticleSystemMeshExploder::CutFragments(const D3DXMATRIX& transform, const D3DXVECTOR3& centre, float r,
                                               float s, const D3DXVECTOR3& push)
{
    D3DXQUATERNION base;
    D3DXQuaternionRotationMatrix(&base, &transform);
    D3DXQuaternionNormalize(&base, &base);
    const uint16_t* indices = m_pCollisionModel->GetIndices();
    const int triangles = m_pCollisionModel->GetTriangleCount();
    const int vertexCount = m_pCollisionModel->GetVertexCount();
    const float r2 = r * r;
    int next = 0;
    // Triangles count against the limit as well as fragments, and skipped ones count too, so a
    // limit of 50 uses at most the first 50 triangles of the mesh.
    const auto full = [&] {
        return next >= triangles || m_FragmentCount >= m_Capacity || m_ConsumedTriangles >= m_MaxFragments;
    };
    while (!full())
    {
        const uint16_t* first = indices + 3 * next++;
        ++m_ConsumedTriangles;
        if (IsDegenerate(first) || first[0] >= vertexCount || first[1] >= vertexCount || first[2] >= vertexCount)
            continue;
        AMeshFragment& f = m_pFragments[m_FragmentCount++];
        f.m_VertexCount = 0;
        f.m_TriangleCount = 0;
        AddTriangle(f, first);
        const uint16_t* last = first;
        // Grows the fragment as a strip: the candidate is the next triangle in index order and is
        // compared with the last one added, not with the whole fragment. One that is refused ends
        // the fragment and, as next has not moved, is looked at again as the first of another.
        while (f.m_TriangleCount < AMeshFragment::MAX_TRIANGLES && next < triangles &&
               m_ConsumedTriangles < m_MaxFragments)
        {
            const uint16_t* candidate = indices + 3 * next;
            if (!SharesEdge(last, candidate) || candidate[0] >= vertexCount || candidate[1] >= vertexCount ||
                candidate[2] >= vertexCount)
                break;
            ++next;
            ++m_ConsumedTriangles;
            AddTriangle(f, candidate);
            last = candidate;
        }

        D3DXVECTOR3 c(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < f.m_VertexCount; ++i)
            c += SourceVertex(m_pCollisionModel, f.m_Vertices[i]).m_Position;
        c /= float(f.m_VertexCount);
        f.m_Radius = 0.0f;
        for (int i = 0; i < f.m_VertexCount; ++i)
        {
            const D3DXVECTOR3 d = SourceVertex(m_pCollisionModel, f.m_Vertices[i]).m_Position - c;
            f.m_Radius = std::max(f.m_Radius, D3DXVec3Length(&d));
        }
        f.m_Centre = c;
        D3DXVec3TransformCoord(&f.m_Position, &c, &transform);
        f.m_Orientation = base;

        const D3DXVECTOR3 d = f.m_Position - centre;
        const float d2 = D3DXVec3LengthSq(&d);
        // By squared distance, k runs from 0 at the blast centre to 1 at the model's radius and
        // beyond. Halfway out it is 0.25, which gives a speed of 60 - 50 * 0.25 = 47.5 times the
        // scale and a spin factor of 0.3875. A zero radius counts as the rim.
        const float k = r2 > 0.0f ? std::min(d2 / r2, 1.0f) : 1.0f;
        // A fragment within 0.01 of the centre has no usable direction to normalise, so it is sent
        // downwards at 10, whatever the scale.
        if (d2 > 0.0001f)
        {
            D3DXVECTOR3 out;
            D3DXVec3Normalize(&out, &d);
            f.m_Velocity = out * ((NEAR_SPEED + (RIM_SPEED - NEAR_SPEED) * k) * s) + push;
        }
        else
            f.m_Velocity = D3DXVECTOR3(0.0f, 0.0f, -10.0f) + push;

        const float f1 = g_Random.GetFloat(), f2 = g_Random.GetFloat(), f3 = g_Random.GetFloat();
        // The added 0.01 keeps the axis from being the zero vector when all three draws are 0.
        D3DXVECTOR3 axis(f3, f2, f1 + 0.01f);
        D3DXVec3Normalize(&axis, &axis);
        const float angle = (0.5f + (0.05f - 0.5f) * k) * g_Random.GetSignedFloat();
        D3DXQuaternionRotationAxis(&f.m_Spin, &axis, angle);
    }
}

void AParticleSystemMeshExploder::Stop()
{
    if (g_pDynamicShader)
        g_pDynamicShader->RemoveUserMesh(&m_Callback);
    AParticleSystem::Stop();
}

void AParticleSystemMeshExploder::Update(float dt)
{
    m_Age += dt;
    if (m_Age > m_pType->GetSystemLifetime())
    {
        Release();
        return;
    }
    m_Bounds.SetEmpty();
    for (int i = 0; i < m_FragmentCount; ++i)
    {
        AMeshFragment& f = m_pFragments[i];
        // Velocity changes before position, so the new speed already applies to this step: from
        // rest with dt 0.1, the z speed becomes -0.98 and the fragment drops 0.098.
        f.m_Velocity.z += GRAVITY * dt;
        f.m_Position += f.m_Velocity * dt;
        // D3DX applies the left rotation first, so the spin turns the fragment about world axes;
        // normalising stops rounding errors from building up over the updates.
        D3DXQuaternionMultiply(&f.m_Orientation, &f.m_Orientation, &f.m_Spin);
        D3DXQuaternionNormalize(&f.m_Orientation, &f.m_Orientation);
        m_Bounds.ExtendByPoint(f.m_Position, f.m_Radius);
    }
}

bool AParticleSystemMeshExploder::GetBounds(ABoundingBox& box)
{
    box = m_Bounds;
    return true;
}

void AParticleSystemMeshExploder::Render(ARenderSceneEvent*)
{
    if (!g_pDynamicShader || !m_pCollisionModel || m_FragmentCount == 0)
        return;
    ARenderItem item;
    // The whole mesh is one render item, so the material of part 0 covers fragments cut from any
    // part.
    if (const ACollisionModelPart* part = m_pCollisionModel->GetPart(0))
        item.m_Material = part->m_Material;
    if (m_Colour != 0)
    {
        float a, r, g, b;
        UnpackColour(m_Colour, &a, &r, &g, &b);
        item.SetTintColour(r, g, b, a);
    }
    g_pDynamicShader->AddUserMesh(item, &m_Callback);
}

void AParticleSystemMeshExploderCallback::BuildGeometry(ADynamicShaderOutput* out)
{
    const AParticleSystemMeshExploder& exploder = *m_pOwner;
    const ACollisionModel* model = exploder.m_pCollisionModel;
    if (!model)
        return;
    for (int i = 0; i < exploder.m_FragmentCount; ++i)
    {
        const AMeshFragment& f = exploder.m_pFragments[i];
        const uint32_t first = *out->m_pVertexCount, firstIndex = *out->m_pIndexCount;
        // A fragment is written whole or not at all, as both limits are tested before either count
        // moves. One with 4 triangles and 6 vertices needs 24 indices; the first that does not fit
        // ends the build.
        if (firstIndex + 6u * f.m_TriangleCount > out->m_IndexCapacity ||
            first + f.m_VertexCount > out->m_VertexCapacity)
            return;
        D3DXMATRIX rotation;
        D3DXMatrixRotationQuaternion(&rotation, &f.m_Orientation);
        D3DXVECTOR3 turnedCentre;
        D3DXVec3TransformNormal(&turnedCentre, &f.m_Centre, &rotation);
        // Turning a vertex and adding this offset equals turning it about the fragment's centre
        // and then moving that centre to m_Position.
        const D3DXVECTOR3 offset = f.m_Position - turnedCentre;
        const uint8_t* records = model->GetSourceVertices().data();
        for (int v = 0; v < f.m_VertexCount; ++v)
        {
            float source[8];
            std::memcpy(source, records + size_t(f.m_Vertices[v]) * sizeof(ASourceVertex), sizeof(source));
            ADynamicVertex& w = out->m_pVertices[first + uint32_t(v)];
            Rotate(rotation, source, &w.x);
            Rotate(rotation, source + 3, &w.nx);
            w.x += offset.x;
            w.y += offset.y;
            w.z += offset.z;
            w.u = source[6];
            w.v = source[7];
        }
        uint16_t* indices = out->m_pIndices + firstIndex;
        for (int t = 0; t < f.m_TriangleCount; ++t)
        {
            const uint16_t a = uint16_t(first + f.m_Triangles[t][0]), b = uint16_t(first + f.m_Triangles[t][1]),
                           c = uint16_t(first + f.m_Triangles[t][2]);
            // The second triple reverses the winding, so the triangle can be seen from behind as
            // it tumbles; both faces share the same vertices and normals.
            const uint16_t both[6] = {a, b, c, a, c, b};
            std::memcpy(indices + 6 * t, both, sizeof(both));
        }
        *out->m_pVertexCount = first + f.m_VertexCount;
        *out->m_pIndexCount = firstIndex + 6u * f.m_TriangleCount;
    }
}
