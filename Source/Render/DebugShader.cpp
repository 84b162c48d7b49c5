/*
 * Queues coloured lines and flat triangles and draws them from one dynamic vertex buffer. The
 * shape methods break each shape down into AddLine or AddTriangle calls, the two places where
 * records enter the queues and where those out of view or over the cap are dropped. Update lowers
 * the lifetimes; Render copies both queues into the buffer, removes what has expired and then
 * issues the draw calls. The buffer exists only between OnRenderStart and OnRenderStop; without it
 * records stay queued and nothing is drawn.
 */
#include "Render/DebugShader.h"

#include <algorithm>
#include <cmath>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/OrientedBox.h"
#include "Render/Material.h"
#include "Render/RenderConVars.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderManager.h"
#include "Render/RenderMemory.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"

ADebugShader* g_pDebugShader = nullptr;

GIMBREL_REGISTER_CLASS_EX(ADebugShader, AShader, GIMBREL_FACTORY(ADebugShader), 1, 0, &g_pDebugShader, nullptr)

namespace
{

const uint32_t kRed = 0xFFFF0000;
const uint32_t kGreen = 0xFF00FF00;
const uint32_t kBlue = 0xFF0000FF;
const float kTwoPi = 6.28318530718f;
const float kHalfPi = 1.57079632679f;
const float kPi = 3.14159265359f;
// Normals shorter than this (or absurdly long) mark a degenerate triangle.
const float kMinNormalLength = 1.1920929e-7f;
const float kMaxNormalLength = 1e10f;

D3DXMATRIX RotationMatrix(const D3DXQUATERNION& rotation)
{
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &rotation);
    return m;
}

// Applies only the rotation part of the matrix, so a vector turns about the origin; callers add
// the centre afterwards.
D3DXVECTOR3 Rotate(const D3DXVECTOR3& v, const D3DXMATRIX& rotation)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &rotation);
    return out;
}

D3DXQUATERNION Identity()
{
    D3DXQUATERNION q;
    D3DXQuaternionIdentity(&q);
    return q;
}

void SetVertex(ADebugVertex* out, const D3DXVECTOR3& p, const D3DXVECTOR3& n, uint32_t colour)
{
    out->x = p.x;
    out->y = p.y;
    out->z = p.z;
    out->nx = n.x;
    out->ny = n.y;
    out->nz = n.z;
    out->colour = colour;
}

// Zero already counts as expired, which is why a record queued with lifetime 0 goes after its
// first draw.
template <class Record>
bool Expired(const Record& record)
{
    return record.m_Lifetime <= 0.0f;
}

} // namespace

// Both queues reserve their full caps and the Add methods stop at those caps, so queueing never
// reallocates. The sink is a static function without an object, so it reaches this shader through
// the global pointer.
ADebugShader::ADebugShader()
    : m_MaxLines(MAX_LINES), m_MaxTriangles(MAX_TRIANGLES),
      m_Lines(Gimbrel::TStdAllocator<Line>(Gimbrel::GetAllocator(kRenderMemoryGroup))),
      m_Triangles(Gimbrel::TStdAllocator<Triangle>(Gimbrel::GetAllocator(kRenderMemoryGroup))), m_pVertices(nullptr)
{
    m_Lines.reserve(MAX_LINES);
    m_Triangles.reserve(MAX_TRIANGLES);
    g_pDebugShader = this;
    ARenderFrustum::s_pDebugLineSink = &ADebugShader::FrustumLine;
}

ADebugShader::~ADebugShader()
{
    OnRenderStop(nullptr);
    if (ARenderFrustum::s_pDebugLineSink == &ADebugShader::FrustumLine)
        ARenderFrustum::s_pDebugLineSink = nullptr;
    if (g_pDebugShader == this)
        g_pDebugShader = nullptr;
}

// Lifetime 0 gives each line a single draw, so the sender has to repeat it for every frame in
// which it should show.
void ADebugShader::FrustumLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, uint32_t fromColour,
                               uint32_t toColour)
{
    if (g_pDebugShader)
        g_pDebugShader->AddLine(from, to, fromColour, toColour, 0.0f);
}

bool ADebugShader::InView(const ABoundingBox& box)
{
    // Before the render objects exist there is no view to test against.
    const ARenderFrustum* frustum = g_pRenderManager ? g_pRenderManager->GetFrustum() : nullptr;
    return !frustum || frustum->IsBoxVisible(box, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

// Only ages the records; removal is left to Render, which must still draw one that has just run
// out. With steps of 0.02 and one draw after each, a lifetime of 0.05 falls to 0.03, 0.01 and
// -0.01: three draws, then the record is dropped.
void ADebugShader::Update(float dt)
{
    m_bEnabled = g_TestNoDebugShader.GetInt() == 0;
    for (Line& line : m_Lines)
        line.m_Lifetime -= dt;
    for (Triangle& triangle : m_Triangles)
        triangle.m_Lifetime -= dt;
}

// Lets go of an earlier buffer first, so a repeated start does not leak it. The size is 100 * 3 +
// 1000 * 2 = 2300 vertices of 28 bytes, or 64400 bytes. That holds both queues at their caps, so
// Render writes without a bounds check; raising a cap must raise the capacity too.
void ADebugShader::OnRenderStart(ARenderStartEvent*)
{
    OnRenderStop(nullptr);
    if (!RenderState::GetDevice())
        return;
    if (RenderState::CreateVertexBuffer(VERTEX_CAPACITY * sizeof(ADebugVertex),
                                        Gfx::Usage::WriteOnly | Gfx::Usage::Dynamic, VERTEX_FORMAT, Gfx::Pool::Default,
                                        &m_pVertices) != Gfx::Ok)
        m_pVertices = nullptr;
}

// Accepts a null event and a missing buffer, so the destructor and OnRenderStart can call it in
// any state. The queues are not touched.
void ADebugShader::OnRenderStop(ARenderStopEvent*)
{
    if (m_pVertices)
        m_pVertices->Release();
    m_pVertices = nullptr;
}

void ADebugShader::Render(ARenderSceneEvent* event)
{
    // Drawing here would use up the records of lifetime 0 before the visible pass. A null event
    // counts as an ordinary pass.
    if (event && event->HasPassFlag(RENDER_PASS_SHADOW))
        return;
    if ((m_Lines.empty() && m_Triangles.empty()) || !m_pVertices)
        return;
    Gfx::Device* device = RenderState::GetDevice();
    uint8_t* bytes = nullptr;
    // A failed lock leaves before anything is erased, so the records wait for the next pass.
    if (!device || m_pVertices->Lock(0, 0, &bytes, Gfx::LockFlag::Discard) != Gfx::Ok)
        return;

    // Newest first; a record past its lifetime goes once it is written, so
    // every queued record is drawn at least once.
    ADebugVertex* v = reinterpret_cast<ADebugVertex*>(bytes);
    const D3DXVECTOR3 lineNormal(0.0f, 0.0f, 1.0f);
    // Taken before the erase below shrinks the queue: the draw call needs the number of lines
    // written, not the number kept.
    const uint32_t lineCount = uint32_t(m_Lines.size());
    for (auto it = m_Lines.rbegin(); it != m_Lines.rend(); ++it)
    {
        SetVertex(v++, it->m_From, lineNormal, it->m_FromColour);
        SetVertex(v++, it->m_To, lineNormal, it->m_ToColour);
    }
    const uint32_t triangleCount = uint32_t(m_Triangles.size());
    for (auto it = m_Triangles.rbegin(); it != m_Triangles.rend(); ++it)
        for (const D3DXVECTOR3& corner : it->m_Corners)
            SetVertex(v++, corner, it->m_Normal, it->m_Colour);
    m_pVertices->Unlock();
    // remove_if keeps the survivors in order, so the newest record stays last and the backward
    // walk above still meets it first.
    m_Lines.erase(std::remove_if(m_Lines.begin(), m_Lines.end(), Expired<Line>), m_Lines.end());
    m_Triangles.erase(std::remove_if(m_Triangles.begin(), m_Triangles.end(), Expired<Triangle>), m_Triangles.end());

    // Queued points are already in world space, hence the identity matrix.
    RenderState::SetWorldMatrix(g_IdentityMatrix);
    AMaterial material;
    material.SetDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
    *material.GetAmbient() = {1.0f, 1.0f, 1.0f, 1.0f};
    RenderState::SetMaterial(material, 1);
    // Stage 0 passes the vertex colour through and ignores any bound texture, and stage 1 is
    // disabled so that it adds nothing.
    RenderState::SetColourOp(0, Gfx::TOP::SelectArg1, Gfx::TA::Diffuse, 0);
    RenderState::SetTextureStageState(1, Gfx::TSS::ColourOp, Gfx::TOP::Disable);
    RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, 0);
    RenderState::SetLighting(false);
    RenderState::SetVertexFormat(VERTEX_FORMAT);
    RenderState::SetStreamSource(m_pVertices, sizeof(ADebugVertex));

    if (lineCount > 0)
        device->DrawPrimitive(Gfx::Prim::LineList, 0, lineCount);
    if (triangleCount > 0)
    {
        // Queued triangles face either way; the cull mode of the scene is
        // put back afterwards.
        uint32_t cull = Gfx::Cull::CCW, setCount = 0;
        // The recorded mode is trusted only if it was set at least once; otherwise CCW is put
        // back.
        const bool known = RenderState::GetRenderStateRecord(Gfx::RS::CullMode, &cull, &setCount) && setCount > 0;
        RenderState::SetRenderState(Gfx::RS::CullMode, Gfx::Cull::None);
        // Triangles start behind the two vertices of each line: after 10 lines, at vertex 20.
        device->DrawPrimitive(Gfx::Prim::TriangleList, lineCount * 2, triangleCount);
        RenderState::SetRenderState(Gfx::RS::CullMode, known ? cull : uint32_t(Gfx::Cull::CCW));
    }
    // Returns stage 0 to texture times diffuse, so later draws that rely on it do not come out
    // untextured.
    RenderState::SetColourOp(0, Gfx::TOP::Modulate, Gfx::TA::Texture, Gfx::TA::Diffuse);
}

// The view is tested once, here, and not again in Render: a line rejected now stays missing even
// if the camera turns towards it within its lifetime. When the queue is full the new line is
// dropped and the old ones stay.
void ADebugShader::AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, uint32_t fromColour, uint32_t toColour,
                           float lifetime)
{
    ABoundingBox box;
    BoundingBoxAddPoint(&box, from);
    BoundingBoxAddPoint(&box, to);
    if (!InView(box) || int(m_Lines.size()) >= m_MaxLines)
        return;
    m_Lines.push_back({from, to, fromColour, toColour, lifetime});
}

void ADebugShader::AddLineSingleColour(const D3DXVECTOR3& from, const D3DXVECTOR3& to, uint32_t colour,
                                       float lifetime)
{
    AddLine(from, to, colour, colour, lifetime);
}

// The direction is not normalised, so the ray is length times the magnitude of direction; pass a
// unit vector to get length itself.
void ADebugShader::AddRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, uint32_t colour,
                          float lifetime)
{
    AddLine(origin, origin + direction * length, colour, colour, lifetime);
}

void ADebugShader::AddAxes(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation, float length, float lifetime)
{
    const D3DXMATRIX r = RotationMatrix(rotation);
    AddRay(position, Rotate(D3DXVECTOR3(1.0f, 0.0f, 0.0f), r), length, kRed, lifetime);
    AddRay(position, Rotate(D3DXVECTOR3(0.0f, 1.0f, 0.0f), r), length, kGreen, lifetime);
    AddRay(position, Rotate(D3DXVECTOR3(0.0f, 0.0f, 1.0f), r), length, kBlue, lifetime);
}

// Finds one vector perpendicular to the axis, scales it to the radius and turns it step by step,
// joining neighbouring points. With 8 segments each step is 45 degrees. The axis should be a unit
// vector, because the parallel test below compares against a fixed threshold.
void ADebugShader::AddCircle(const D3DXVECTOR3& centre, float radius, const D3DXVECTOR3& axis, uint32_t colour,
                             int segments, float lifetime)
{
    if (segments <= 0)
        return;
    const D3DXVECTOR3 worldX(1.0f, 0.0f, 0.0f), worldY(0.0f, 1.0f, 0.0f);
    D3DXVECTOR3 v;
    // The cross product with x vanishes when the axis lies along x, and normalising it would then
    // give no usable direction. Below a squared length of 0.01, about 6 degrees from x for a unit
    // axis, y is used instead: axis (1, 0, 0) starts at (0, 0, 1).
    D3DXVec3Cross(&v, &axis, &worldX);
    if (D3DXVec3LengthSq(&v) < 0.01f)
        D3DXVec3Cross(&v, &axis, &worldY);
    D3DXVec3Normalize(&v, &v);
    v *= radius;
    D3DXMATRIX step;
    D3DXMatrixRotationAxis(&step, &axis, kTwoPi / float(segments));
    D3DXVECTOR3 p = centre + v;
    for (int i = 0; i < segments; ++i)
    {
        v = Rotate(v, step);
        const D3DXVECTOR3 q = centre + v;
        AddLine(p, q, colour, colour, lifetime);
        p = q;
    }
}

void ADebugShader::AddSphereCircles(const D3DXVECTOR3& centre, float radius, uint32_t colour, int segments,
                                    float lifetime)
{
    AddCircle(centre, radius, D3DXVECTOR3(0.0f, 0.0f, 1.0f), colour, segments, lifetime);
    AddCircle(centre, radius, D3DXVECTOR3(1.0f, 0.0f, 0.0f), colour, segments, lifetime);
    AddCircle(centre, radius, D3DXVECTOR3(0.0f, 1.0f, 0.0f), colour, segments, lifetime);
}

// The half extents stay in the box's own axes; only the axis directions are rotated.
void ADebugShader::AddBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& halfExtents, const D3DXQUATERNION& rotation,
                          uint32_t colour, float lifetime)
{
    const D3DXMATRIX r = RotationMatrix(rotation);
    AOrientedBox box;
    box.Centre = centre;
    const D3DXVECTOR3 axes[3] = {D3DXVECTOR3(1.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f),
                                 D3DXVECTOR3(0.0f, 0.0f, 1.0f)};
    const float extents[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    for (int i = 0; i < 3; ++i)
    {
        box.Axes[i].Dir = Rotate(axes[i], r);
        box.Axes[i].Extent = extents[i];
    }
    AddOrientedBox(box, colour, lifetime);
}

void ADebugShader::AddBoundingBox(const ABoundingBox& box, uint32_t colour, float lifetime)
{
    D3DXVECTOR3 centre, halfExtents;
    box.GetCentre(&centre);
    box.GetHalfExtents(&halfExtents);
    AddBox(centre, halfExtents, Identity(), colour, lifetime);
}

// Corner indices are three-bit numbers, and joining only from the clear bit to the set bit visits
// each of the 12 edges once. Corner 0 joins 1, 2 and 4, while corner 3 joins only 7. Edges are
// tested against the view one by one, so a box partly out of view can lose some of them.
void ADebugShader::AddOrientedBox(const AOrientedBox& box, uint32_t colour, float lifetime)
{
    D3DXVECTOR3 corners[8];
    for (int i = 0; i < 8; ++i)
        box.GetCorner(i, &corners[i]);
    // Corners that differ in one axis bit share an edge.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if ((i & bit) == 0)
                AddLine(corners[i], corners[i | bit], colour, colour, lifetime);
}

void ADebugShader::AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, uint32_t colour,
                               float lifetime)
{
    ABoundingBox box;
    BoundingBoxAddPoint(&box, a);
    BoundingBoxAddPoint(&box, b);
    BoundingBoxAddPoint(&box, c);
    if (!InView(box) || int(m_Triangles.size()) >= m_MaxTriangles)
        return;
    const D3DXVECTOR3 ab = b - a, ac = c - a;
    D3DXVECTOR3 normal;
    D3DXVec3Cross(&normal, &ab, &ac);
    const float length = D3DXVec3Length(&normal);
    // The negated comparison also rejects a NaN length, which a plain "less than" would let
    // through. Passing it guards the division below.
    if (!(length > kMinNormalLength) || length > kMaxNormalLength)
        return;
    normal /= length;
    m_Triangles.push_back({{a, b, c}, normal, colour, lifetime});
}

// Both triangles share the diagonal from c - u + v to c + u - v, and both normals point along u x
// v, so swapping u and v turns the quad over.
void ADebugShader::AddQuad(const D3DXVECTOR3& c, const D3DXVECTOR3& u, const D3DXVECTOR3& v, uint32_t colour,
                           float lifetime)
{
    AddTriangle(c + u + v, c - u + v, c + u - v, colour, lifetime);
    AddTriangle(c + u - v, c - u + v, c - u - v, colour, lifetime);
}

// The order of the two edge vectors makes each normal point outwards: y x z gives +x, z x y gives
// -x. A box takes 12 of the 100 triangle places. With one half extent at zero, the four faces that
// have no area are dropped by AddTriangle.
void ADebugShader::AddSolidBox(const D3DXVECTOR3& c, const D3DXVECTOR3& halfExtents, const D3DXQUATERNION& rotation,
                               uint32_t colour, float lifetime)
{
    const D3DXMATRIX r = RotationMatrix(rotation);
    const D3DXVECTOR3 x = Rotate(D3DXVECTOR3(halfExtents.x, 0.0f, 0.0f), r);
    const D3DXVECTOR3 y = Rotate(D3DXVECTOR3(0.0f, halfExtents.y, 0.0f), r);
    const D3DXVECTOR3 z = Rotate(D3DXVECTOR3(0.0f, 0.0f, halfExtents.z), r);
    AddQuad(c + x, y, z, colour, lifetime);
    AddQuad(c + y, z, x, colour, lifetime);
    AddQuad(c - x, z, y, colour, lifetime);
    AddQuad(c - y, x, z, colour, lifetime);
    AddQuad(c + z, x, y, colour, lifetime);
    AddQuad(c - z, y, x, colour, lifetime);
}

// Walks round the local z axis and applies the rotation and centre only to the finished points, so
// the step matrix stays a plain turn about z. Each segment gives two triangles; the ends stay
// open.
void ADebugShader::AddCylinder(const D3DXVECTOR3& centre, float radius, float length, const D3DXQUATERNION& rotation,
                               uint32_t colour, int segments, float lifetime)
{
    if (segments <= 0)
        return;
    const D3DXMATRIX r = RotationMatrix(rotation);
    D3DXMATRIX step;
    D3DXMatrixRotationZ(&step, kTwoPi / float(segments));
    D3DXVECTOR3 top(0.0f, radius, length * 0.5f), bottom(0.0f, radius, -length * 0.5f);
    for (int i = 0; i < segments; ++i)
    {
        const D3DXVECTOR3 nextTop = Rotate(top, step), nextBottom = Rotate(bottom, step);
        const D3DXVECTOR3 t0 = centre + Rotate(top, r), b0 = centre + Rotate(bottom, r);
        const D3DXVECTOR3 t1 = centre + Rotate(nextTop, r), b1 = centre + Rotate(nextBottom, r);
        AddTriangle(t0, b0, b1, colour, lifetime);
        AddTriangle(t1, t0, b1, colour, lifetime);
        top = nextTop;
        bottom = nextBottom;
    }
}

void ADebugShader::AddHemisphere(const D3DXVECTOR3& centre, float radius, const D3DXQUATERNION& rotation,
                                 uint32_t colour, int segments, float lifetime)
{
    // Integer division: 10 segments give 2 rings, at 45 and 90 degrees from the apex. The dome
    // takes segments * (2 * rings - 1) triangles, so 8 segments need 24 and 12 need 60.
    const int rings = segments / 4;
    if (rings < 1)
        return;
    const D3DXMATRIX r = RotationMatrix(rotation);
    D3DXMATRIX step;
    D3DXMatrixRotationZ(&step, kTwoPi / float(segments));
    // Ring k's points, rotated and moved; ring 0 is the apex.
    std::vector<D3DXVECTOR3> previous(size_t(segments), centre + Rotate(D3DXVECTOR3(0.0f, 0.0f, radius), r));
    std::vector<D3DXVECTOR3> ring(static_cast<size_t>(segments));
    for (int k = 1; k <= rings; ++k)
    {
        const float angle = float(k) / float(rings) * kHalfPi;
        D3DXVECTOR3 p(0.0f, radius * std::sin(angle), radius * std::cos(angle));
        for (int j = 0; j < segments; ++j)
        {
            ring[size_t(j)] = centre + Rotate(p, r);
            p = Rotate(p, step);
        }
        for (int j = 0; j < segments; ++j)
        {
            // The modulo joins the last point of the ring to the first.
            const size_t a = size_t(j), b = size_t((j + 1) % segments);
            if (k == 1)
                AddTriangle(previous[0], ring[a], ring[b], colour, lifetime);
            else
            {
                AddTriangle(previous[a], ring[a], ring[b], colour, lifetime);
                AddTriangle(previous[a], ring[b], previous[b], colour, lifetime);
            }
        }
        // The finished ring becomes the upper edge of the next band; the old points left in ring
        // are overwritten in the next pass.
        previous.swap(ring);
    }
}

// Domes and cylinder start at the same local y point and use the same step, so their rims meet. At
// 8 segments the whole capsule takes 16 + 2 * 24 = 64 triangles; at 12 it needs 144 and the cap
// cuts it short.
void ADebugShader::AddCapsule(const D3DXVECTOR3& centre, float radius, float length, const D3DXQUATERNION& rotation,
                              uint32_t colour, int segments, float lifetime)
{
    if (length > 0.0f)
        AddCylinder(centre, radius, length, rotation, colour, segments, lifetime);
    const D3DXMATRIX r = RotationMatrix(rotation);
    const D3DXVECTOR3 axisZ = Rotate(D3DXVECTOR3(0.0f, 0.0f, 1.0f), r);
    const D3DXVECTOR3 axisY = Rotate(D3DXVECTOR3(0.0f, 1.0f, 0.0f), r);
    AddHemisphere(centre + axisZ * (length * 0.5f), radius, rotation, colour, segments, lifetime);
    D3DXQUATERNION halfTurn, flipped;
    D3DXQuaternionRotationAxis(&halfTurn, &axisY, kPi);
    // D3DX multiplies so that the first quaternion acts first: the capsule's rotation, then the
    // half turn about its rotated y axis. That points the second dome along -z and leaves its
    // starting point on y in place.
    D3DXQuaternionMultiply(&flipped, &rotation, &halfTurn);
    AddHemisphere(centre - axisZ * (length * 0.5f), radius, flipped, colour, segments, lifetime);
}

// Length 0 skips the cylinder and puts both domes on the same centre.
void ADebugShader::AddSphere(const D3DXVECTOR3& centre, float radius, uint32_t colour, int segments, float lifetime)
{
    AddCapsule(centre, radius, 0.0f, Identity(), colour, segments, lifetime);
}

void ADebugShader::AddBoundingSphere(const ABoundingSphere& sphere, uint32_t colour, int segments, float lifetime)
{
    AddCapsule(sphere.Centre, sphere.Radius, 0.0f, Identity(), colour, segments, lifetime);
}

void ADebugShader::Clear()
{
    m_Lines.clear();
    m_Triangles.clear();
}
