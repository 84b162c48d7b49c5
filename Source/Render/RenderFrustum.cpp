/*
 * Decides what a render pass can see. UpdateFromCamera fills a perspective frustum from the
 * current camera, SetBox fills an oriented box, and m_bBoxMode tells the visibility tests which of
 * the two to use. Both also set the eye, view direction, reach and axis-aligned bounds, so one of
 * them has to run before the tests or GetViewDepth mean anything. DrawDebug hands the frustum's
 * edges to a line sink installed from outside.
 */
#include "Render/RenderFrustum.h"

#include <cfloat>
#include <cmath>

#include "Render/RenderDimensions.h"
#include "State/CameraManager.h"

GIMBREL_REGISTER_CLASS_EX(ARenderFrustum, Gimbrel::TObject, GIMBREL_FACTORY(ARenderFrustum), 1, 0, nullptr,
                          nullptr)

ARenderFrustum::DebugLineSink ARenderFrustum::s_pDebugLineSink = nullptr;

namespace
{
const uint32_t kNearColour = 0xFF00FFFF;
const uint32_t kFarColour = 0xFF00FF64;
const uint32_t kSectionColour = 0xFF00FF00;
const int kSectionCount = 10;

D3DXVECTOR3 ToVector(const GeomVector3& v)
{
    return D3DXVECTOR3(v.x, v.y, v.z);
}

GeomVector3 ToGeom(const D3DXVECTOR3& v)
{
    return GeomVector3(v.x, v.y, v.z);
}

void Line(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colourA, uint32_t colourB)
{
    ARenderFrustum::s_pDebugLineSink(a, b, colourA, colourB);
}
} // namespace

ARenderFrustum::ARenderFrustum()
    : m_EyePosition(0.0f, 0.0f, 0.0f), m_Reach(0.0f), m_ViewDirection(0.0f, 0.0f, 0.0f, 0.0f), m_BoxFar(0.0f),
      m_bBoxMode(false), m_bFrozen(false)
{
}

ARenderFrustum::~ARenderFrustum() = default;

void ARenderFrustum::UpdateFromCamera()
{
    // A frozen frustum keeps its volume, but box mode is still left: if SetBox ran last, one
    // update goes through even while frozen, and the next call returns here.
    if (m_bFrozen && !m_bBoxMode)
        return;
    m_bBoxMode = false;

    const ACamera* camera = GetCurrentCamera();
    D3DXVECTOR3 position, right, up, forward;
    camera->GetPosition(&position);
    camera->GetRight(&right);
    camera->GetUp(&up);
    camera->GetForward(&forward);

    // Outer height / outer width; a minimised window reports 0.
    float aspect = 0.75f;
    if (g_pRenderDimensions && g_pRenderDimensions->m_OuterWidth > 0 && g_pRenderDimensions->m_OuterHeight > 0)
        aspect = float(g_pRenderDimensions->m_OuterHeight) / float(g_pRenderDimensions->m_OuterWidth);

    const float nearPlane = camera->GetNearPlane();
    const float fov = camera->GetFieldOfView();
    m_Frustum.Origin = ToGeom(position);
    m_Frustum.Left = ToGeom(-right);
    m_Frustum.Up = ToGeom(up);
    m_Frustum.Direction = ToGeom(forward);
    m_Frustum.Near = nearPlane;
    m_Frustum.Far = camera->GetFarPlane();
    m_Frustum.LeftBound = fov / nearPlane;
    m_Frustum.UpBound = fov * aspect / nearPlane;
    m_Frustum.Update();

    m_ViewDirection = D3DXVECTOR4(forward.x, forward.y, forward.z, 0.0f);
    GeomVector3 corners[8];
    m_Frustum.ComputeCorners(corners);
    const D3DXVECTOR3 farCorner = ToVector(corners[4]) - position;
    m_Reach = D3DXVec3Length(&farCorner);
    m_EyePosition = position;
    m_Bounds.SetEmpty();
    // The near corners can be left out: they lie on the lines from the eye to the far corners, so
    // a box around those five points already contains them.
    m_Bounds.ExtendByPoint(position, 0.0f);
    for (int i = 4; i < 8; ++i)
        m_Bounds.ExtendByPoint(ToVector(corners[i]), 0.0f);
}

void ARenderFrustum::SetBox(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& up,
                            float halfHeight, float halfWidth, float nearDistance, float farDistance)
{
    // m_Frustum is not touched here, so GetRight, GetUp and GetCorners go on describing the last
    // camera frustum while box mode is on.
    m_EyePosition = origin;
    m_BoxFar = farDistance;
    m_bBoxMode = true;
    m_Reach = std::sqrt(halfHeight * halfHeight + halfWidth * halfWidth + farDistance * farDistance);
    m_ViewDirection = D3DXVECTOR4(direction.x, direction.y, direction.z, 0.0f);

    // The box starts at the near distance, not at the origin: near 10 and far 110 give a centre 60
    // along the direction and a half depth of 50.
    m_Box.Centre = origin + direction * ((nearDistance + farDistance) * 0.5f);
    m_Box.CentreW = 0.0f;
    m_Box.Axes[0].Dir = up;
    m_Box.Axes[0].Extent = halfHeight;
    // The cross product is not normalised, so direction and up have to be unit length and
    // perpendicular for this axis to be unit length too.
    D3DXVec3Cross(&m_Box.Axes[1].Dir, &direction, &up);
    m_Box.Axes[1].Extent = halfWidth;
    m_Box.Axes[2].Dir = direction;
    m_Box.Axes[2].Extent = (farDistance - nearDistance) * 0.5f;

    m_Bounds.SetEmpty();
    m_Box.ExtendBounds(&m_Bounds.Min, &m_Bounds.Max);
}

bool ARenderFrustum::IsBoxVisible(const ABoundingBox& box, const D3DXVECTOR3& offset) const
{
    if (!BoxesOverlap(box, m_Bounds))
        return false;
    if (m_bBoxMode)
        return BoxOverlapsOrientedBox(box, m_Box);

    D3DXVECTOR3 centre, half;
    box.GetCentre(&centre);
    box.GetHalfExtents(&half);
    GeomBox test;
    test.Centre = ToGeom(centre + offset);
    test.Axis[0] = GeomVector3::UnitX;
    test.Axis[1] = GeomVector3::UnitY;
    test.Axis[2] = GeomVector3::UnitZ;
    test.Extent[0] = half.x;
    test.Extent[1] = half.y;
    test.Extent[2] = half.z;
    return TestBoxFrustum(test, m_Frustum);
}

bool ARenderFrustum::IsSphereVisible(const ABoundingSphere& sphere, const D3DXVECTOR3& offset) const
{
    if (ClassifySphereBox(sphere, m_Bounds) == 1)
        return false;
    // In box mode the axis-aligned bounds are the whole test, so a sphere near a corner of a
    // tilted box may count as visible though it lies outside it.
    if (m_bBoxMode)
        return true;
    return TestSphereFrustum(GeomSphere(ToGeom(sphere.Centre + offset), sphere.Radius), m_Frustum);
}

bool ARenderFrustum::IsOrientedBoxVisible(const AOrientedBox& box) const
{
    if (m_bBoxMode)
        return OrientedBoxesOverlap(box, m_Box);
    GeomBox test;
    box.ToGeomBox(&test);
    return TestBoxFrustum(test, m_Frustum);
}

void ARenderFrustum::GetViewDirection(D3DXVECTOR4* out) const
{
    *out = m_ViewDirection;
}

void ARenderFrustum::GetRight(D3DXVECTOR4* out) const
{
    *out = D3DXVECTOR4(-m_Frustum.Left.x, -m_Frustum.Left.y, -m_Frustum.Left.z, 0.0f);
}

void ARenderFrustum::GetUp(D3DXVECTOR4* out) const
{
    *out = D3DXVECTOR4(m_Frustum.Up.x, m_Frustum.Up.y, m_Frustum.Up.z, 0.0f);
}

void ARenderFrustum::GetCorners(D3DXVECTOR3 corners[8]) const
{
    GeomVector3 geom[8];
    m_Frustum.ComputeCorners(geom);
    for (int i = 0; i < 8; ++i)
        corners[i] = ToVector(geom[i]);
}

float ARenderFrustum::GetViewDepth(const D3DXVECTOR3& point, const D3DXVECTOR3& offset) const
{
    // A dot product, so a point behind the eye gives a negative depth; with the eye at the origin
    // looking along (0, 0, -1), the point (3, 0, -5) has depth 5.
    const D3DXVECTOR3 d = point + offset - m_EyePosition;
    return d.x * m_ViewDirection.x + d.y * m_ViewDirection.y + d.z * m_ViewDirection.z;
}

void ARenderFrustum::DrawDebug() const
{
    if (m_bBoxMode || !s_pDebugLineSink)
        return;
    D3DXVECTOR3 c[8];
    GetCorners(c);
    for (int i = 0; i < 4; ++i)
    {
        const int j = (i + 1) % 4;
        Line(c[i], c[j], kNearColour, kNearColour);
        Line(c[4 + i], c[4 + j], kFarColour, kFarColour);
        Line(c[i], c[4 + i], kNearColour, kFarColour);
    }
    const float depth = m_Frustum.Far - m_Frustum.Near;
    for (int i = 0; i < kSectionCount; ++i)
    {
        // t is a fraction of the near-to-far distance, which puts the ten sections 2 units apart,
        // from 2 to 20 beyond the near plane: for a depth of 100, t runs from 0.02 to 0.2. With a
        // depth below 20 the last ones pass the far plane, and a zero depth puts them on the near
        // plane.
        const float t = depth != 0.0f ? float(i + 1) * 2.0f / depth : 0.0f;
        const uint32_t colour = kSectionColour + uint32_t(float(i) / 10.0f * 250.0f);
        D3DXVECTOR3 r[4];
        for (int k = 0; k < 4; ++k)
            D3DXVec3Lerp(&r[k], &c[k], &c[4 + k], t);
        for (int k = 0; k < 4; ++k)
            Line(r[k], r[(k + 1) % 4], colour, colour);
    }
}
