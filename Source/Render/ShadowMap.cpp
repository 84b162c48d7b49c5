/*
 * Keeps the volume of one shadow map as an oriented box with a warp factor, and turns it into
 * view, projection and warp matrices. FitToView shapes the box around what the camera sees, while
 * Init and the InitFromBox methods take it from a bounding box; one of them, or SetBox, has to run
 * before the matrices mean anything. Apart from the box, the object can hold one tile of a texture
 * handed out by g_pShadowMapRenderer, which it gives back in ReleaseTile, at the latest on
 * destruction.
 */
#include "Render/ShadowMap.h"

#include <algorithm>
#include <cmath>

#include "Gimbrel/Geometry.h"
#include "Render/RenderConVars.h"
#include "Render/RenderFrustum.h"
#include "Render/ShadowMapRenderer.h"
#include "Render/Texture.h"
#include "State/CameraManager.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CREATABLE(AShadowMap, Gimbrel::TObject)

namespace
{

const float kBelowGround = 20.0f;
const float kAboveGround = 100.0f;
const float kTopMargin = 1.0f;
// Smaller extents would give the projection no size.
const float kMinExtent = 0.01f;
const float kTiny = 1e-6f;
const float kMidTolerance = 1e-3f;
// FitToView takes two corners as they are and at most two points for each of two more: 2 + 2 * 2 =
// 6.
const int kMaxPoints = 6;

// A point of the fit: u along the view on the ground, w across it.
struct Pair
{
    float u, w;
};

Pair Sub(const Pair& a, const Pair& b)
{
    return {a.u - b.u, a.w - b.w};
}

float Dot(const Pair& a, const Pair& b)
{
    return a.u * b.u + a.w * b.w;
}

// Normalised and turned by +90 degrees; false for a zero direction.
bool NormalTo(const Pair& direction, Pair* out)
{
    const float length = std::sqrt(Dot(direction, direction));
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length > kTiny))
        return false;
    *out = {-direction.w / length, direction.u / length};
    return true;
}

// The bounding line of the trapezoid: near and far widths, false when the
// fit is degenerate (no middle, a zero span, a line along w).
bool FitTrapezoid(const Pair* pairs, int count, float farU, float* nearWidth, float* farWidth)
{
    // The pairs must be sorted by rising u, since the first and last are taken as the ends of the
    // span.
    const Pair& first = pairs[0];
    const Pair& last = pairs[count - 1];
    const float mid = (first.u + last.u) * 0.5f;
    // A middle at the eye (a view straight down) divides by nothing.
    if (!(std::fabs(mid) > kMidTolerance * (last.u - first.u)))
        return false;
    Pair g;
    if (!NormalTo(Sub(last, first), &g))
        return false;
    // The starting line joins both ends, with g pointing towards larger w; a point whose product
    // with g exceeds c lies outside it.
    const float c = Dot(g, first);
    Pair n = g;
    float d = c;
    for (int i = 1; i < count - 1; ++i)
    {
        const Pair& p = pairs[i];
        // Points inside the starting line need no room, and one exactly at the middle belongs to
        // neither half.
        if (Dot(g, p) < c || p.u == mid)
            continue;
        Pair turned;
        float t;
        if (p.u < mid)
        {
            if (!NormalTo(Sub(last, p), &turned))
                continue;
            t = (mid - p.u) / mid;
        }
        else
        {
            if (!NormalTo(Sub(p, first), &turned))
                continue;
            t = (p.u - mid) / mid;
        }
        // Points further from the middle pull harder on the normal. With ends at 0 and 100 the
        // middle is 50: u = 25 gives t = 0.5 and weight 1, u = 95 gives t = 0.9 and weight 3.24.
        const float weight = (2.0f * t) * (2.0f * t);
        const Pair sum = {n.u + weight * turned.u, n.w + weight * turned.w};
        const float length = std::sqrt(Dot(sum, sum));
        if (!(length > kTiny))
            continue;
        n = {sum.u / length, sum.w / length};
        d = Dot(n, p);
    }
    // Turning the line for one point can leave another outside, so it is pushed out until every
    // point between the ends is covered.
    float s = d;
    for (int i = 1; i < count - 1; ++i)
        s = std::max(s, Dot(n, pairs[i]));
    // The width at u solves n.u * u + n.w * w = s for w, which needs n.w above zero. With n =
    // (-0.6, 0.8) and s = 4, u = 0 gives 5 and u = 10 gives 12.5.
    if (!(n.w > kTiny))
        return false;
    *nearWidth = (s - n.u * first.u) / n.w;
    *farWidth = (s - n.u * farU) / n.w;
    return std::isfinite(*nearWidth) && std::isfinite(*farWidth) && std::max(*nearWidth, *farWidth) > 0.0f;
}

} // namespace

bool SegmentCrossesHeight(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float z, D3DXVECTOR3* out)
{
    // Strict comparisons refuse a segment that is level or only touches the height, so the
    // division below never meets zero. From z 10 to z -10, height 5 is crossed at t = 0.25.
    if (!((a.z < z && z < b.z) || (b.z < z && z < a.z)))
        return false;
    const float t = (z - a.z) / (b.z - a.z);
    *out = a + (b - a) * t;
    return true;
}

AShadowMap::AShadowMap()
    : m_WarpFactor(1.0f), m_NearDistance(1.0f), m_pTexture(nullptr), m_UserWord(0), m_TileColumn(0), m_TileRow(0),
      m_TilesPerSide(1)
{
}

AShadowMap::~AShadowMap()
{
    ReleaseTile();
}

void AShadowMap::GetHeightRange(float eyeZ, float* low, float* high)
{
    *low = kDefaultLow;
    *high = kDefaultHigh;
    const AMapArea* area = g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
    const AMapAreaSection* root = area ? area->GetRootSection() : nullptr;
    if (!root)
        return;
    const ABoundingBox& bounds = root->GetBounds();
    // Bounds that are inverted or NaN keep the default range. Otherwise an eye at 50 over bounds
    // from 0 to 30 gives -20 to 150.
    if (!(bounds.Min.z <= bounds.Max.z))
        return;
    *low = std::min(bounds.Min.z, eyeZ) - kBelowGround;
    *high = std::max(eyeZ, bounds.Max.z) + kAboveGround;
}

// Works in a ground frame at the eye, d along the view and side across it. It gathers up to six
// points of the frustum, cut to the height range, reduces them to (u, w) pairs, and lays a box
// looking straight down over them, warped when the trapezoid fit succeeds.
void AShadowMap::FitToView(const ARenderFrustum& frustum)
{
    const D3DXVECTOR3 eye = frustum.GetEyePosition();
    float low, high;
    GetHeightRange(eye.z, &low, &high);

    D3DXVECTOR4 view;
    frustum.GetViewDirection(&view);
    D3DXVECTOR3 d(view.x, view.y, 0.0f);
    if (D3DXVec3Length(&d) < kMinHorizontal)
    {
        // Straight down: the camera's up vector lies on the ground.
        D3DXVECTOR4 up;
        frustum.GetUp(&up);
        d = D3DXVECTOR3(up.x, up.y, 0.0f);
        // With no usable up vector either, a fixed direction still gives the normalisation a
        // length to work with.
        if (D3DXVec3Length(&d) < kMinHorizontal)
            d = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    }
    D3DXVec3Normalize(&d, &d);
    const D3DXVECTOR3 side(-d.y, d.x, 0.0f);

    D3DXVECTOR3 corners[8];
    frustum.GetCorners(corners);
    D3DXVECTOR3 points[kMaxPoints];
    int count = 0;
    points[count++] = corners[0];
    points[count++] = corners[1];
    for (int k = 0; k < 2; ++k)
    {
        const D3DXVECTOR3& c = corners[4 + k];
        const D3DXVECTOR3& partner = corners[5 - k];
        const float limit = c.z < low ? low : (c.z > high ? high : c.z);
        if (limit == c.z)
        {
            points[count++] = c;
            continue;
        }
        D3DXVECTOR3 q;
        // If the eye is not strictly on the other side of the limit, there is nothing to cut and
        // the corner stays.
        if (!SegmentCrossesHeight(eye, c, limit, &q))
        {
            points[count++] = c;
            continue;
        }
        points[count++] = q;
        // When the partner corner lies across the limit, the edge between them is cut as well. A
        // corner at -50 and a partner at 40 with low at -20 cross at t = 30 / 90, a third of the
        // way.
        if (SegmentCrossesHeight(c, partner, limit, &q))
            points[count++] = q;
    }

    float lowest = points[0].z, highest = points[0].z;
    Pair pairs[kMaxPoints];
    for (int i = 0; i < count; ++i)
    {
        lowest = std::min(lowest, points[i].z);
        highest = std::max(highest, points[i].z);
        const D3DXVECTOR3 rel = points[i] - eye;
        // The absolute value folds both sides of the view line together, so a single bounding line
        // serves for a box symmetric about it.
        pairs[i] = {D3DXVec3Dot(&rel, &d), std::fabs(D3DXVec3Dot(&rel, &side))};
    }
    // Bubble sort by u, ended by the first pass without a swap; FitTrapezoid and the far end below
    // rely on the order.
    for (int pass = 0; pass < count; ++pass)
    {
        bool swapped = false;
        for (int i = 0; i + 1 < count; ++i)
            if (pairs[i + 1].u < pairs[i].u)
            {
                std::swap(pairs[i], pairs[i + 1]);
                swapped = true;
            }
        if (!swapped)
            break;
    }
    const Pair& first = pairs[0];
    const float farU = pairs[count - 1].u;

    // The widest point gives a plain rectangle with warp 1, which stands when the trapezoid is
    // switched off or its fit fails.
    float halfWidth = 0.0f;
    for (int i = 0; i < count; ++i)
        halfWidth = std::max(halfWidth, pairs[i].w);
    float warp = 1.0f;
    float nearWidth, farWidth;
    if (r_ShadowTrapezoid.GetInt() != 0 && FitTrapezoid(pairs, count, farU, &nearWidth, &farWidth))
    {
        halfWidth = std::max(nearWidth, farWidth);
        // The narrow width counts as at least 1, which keeps the ratio finite even if it is zero
        // or negative. Widths 5 and 20 give 4, widths 0.5 and 20 give 20, each before the cap.
        warp = std::min(halfWidth / std::max(std::min(nearWidth, farWidth), 1.0f),
                        float(r_ShadowTrapezoidCap.GetInt()));
    }

    // Points taken without a cut may lie outside the height range, so the depth is clamped again.
    lowest = std::max(lowest, low);
    highest = std::min(highest, high);
    const float m = (first.u + farU) * 0.5f;
    const float top = highest + kTopMargin;
    // The near distance of 1 equals kTopMargin, so the near plane falls on the highest point and
    // the far plane on the lowest. The kMinExtent floors keep the projection from dividing by a
    // zero size.
    SetBox(D3DXVECTOR3(eye.x + d.x * m, eye.y + d.y * m, top), D3DXVECTOR3(0.0f, 0.0f, -1.0f), side, warp,
           std::max(halfWidth, kMinExtent), std::max((farU - first.u) * 0.5f, kMinExtent), 1.0f,
           std::max(top - lowest, kMinExtent));
}

// centre is the middle of the top face, not of the box, which is why half the depth is added along
// down. The directions must be unit length and perpendicular. With the arguments of FitToView the
// cross product is -d, so axis 1 points back against the view.
void AShadowMap::SetBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& down, const D3DXVECTOR3& side,
                        float warpFactor, float halfWidth, float halfLength, float nearDistance, float depth)
{
    m_WarpFactor = warpFactor;
    m_NearDistance = nearDistance;
    m_Box.Axes[0].Dir = side;
    m_Box.Axes[0].Extent = halfWidth;
    D3DXVec3Cross(&m_Box.Axes[1].Dir, &side, &down);
    m_Box.Axes[1].Extent = halfLength;
    m_Box.Axes[2].Dir = -down;
    m_Box.Axes[2].Extent = depth * 0.5f;
    m_Box.Centre = centre + down * (depth * 0.5f);
}

void AShadowMap::InitFromBox(const ABoundingBox& box)
{
    m_Box.SetFromBoundingBox(box);
    m_WarpFactor = 1.0f;
}

void AShadowMap::InitFromBoxRaised(const ABoundingBox& box)
{
    ABoundingBox raised = box;
    raised.Max.z += kRaise;
    InitFromBox(raised);
}

// Answers true even when no tile could be had, so callers learn that from HasTexture. If a texture
// is already held, the box and user word stay unchanged.
bool AShadowMap::Init(const ABoundingBox& box, uint32_t userWord)
{
    if (HasTexture())
        return true;
    InitFromBoxRaised(box);
    m_UserWord = userWord;
    if (g_pShadowMapRenderer)
    {
        ATexture* texture = nullptr;
        int column = 0, row = 0;
        if (g_pShadowMapRenderer->AllocateTile(&texture, &column, &row))
            SetTile(texture, column, row, g_pShadowMapRenderer->GetTilesPerSide());
    }
    return true;
}

void AShadowMap::SetTile(ATexture* texture, int column, int row, int tilesPerSide)
{
    m_pTexture = texture;
    m_TileColumn = column;
    m_TileRow = row;
    // At least 1, because GetTileOffset divides by it.
    m_TilesPerSide = std::max(tilesPerSide, 1);
}

bool AShadowMap::HasTexture() const
{
    return m_pTexture && m_pTexture->GetD3DTexture();
}

void AShadowMap::ReleaseTile()
{
    if (m_pTexture && g_pShadowMapRenderer)
        g_pShadowMapRenderer->FreeTile(m_pTexture, m_TileColumn, m_TileRow);
    // Cleared so that a later call, such as the destructor's, does not free the same tile twice.
    m_pTexture = nullptr;
}

// The origin is the centre of the top face. The fourth components carry sizes: half the depth in
// direction, half the width in side.
void AShadowMap::GetLightVolume(D3DXVECTOR3* origin, D3DXVECTOR4* direction, D3DXVECTOR4* side, float* warpFactor,
                                float* halfWidth, float* halfLength, float* nearDistance, float* depth) const
{
    const float halfDepth = GetHalfDepth();
    const D3DXVECTOR3& up = m_Box.Axes[2].Dir;
    *origin = m_Box.Centre + up * halfDepth;
    *direction = D3DXVECTOR4(-up.x, -up.y, -up.z, halfDepth);
    const D3DXVECTOR3& first = m_Box.Axes[0].Dir;
    *side = D3DXVECTOR4(first.x, first.y, first.z, GetHalfWidth());
    *warpFactor = m_WarpFactor;
    *halfWidth = GetHalfWidth();
    *halfLength = GetHalfLength();
    *nearDistance = m_NearDistance;
    *depth = 2.0f * halfDepth;
}

// Places a camera on the top face looking down and inverts that placement. The rigid inverse holds
// only while the box axes are unit length and perpendicular.
void AShadowMap::GetViewMatrix(D3DXMATRIX* out) const
{
    const D3DXVECTOR3& up = m_Box.Axes[2].Dir;
    const D3DXVECTOR3 top = m_Box.Centre + up * GetHalfDepth();
    const D3DXVECTOR3 down = -up;
    const D3DXVECTOR3& right = m_Box.Axes[0].Dir;
    D3DXVECTOR3 cameraUp;
    D3DXVec3Cross(&cameraUp, &right, &down);
    D3DXMATRIX placement;
    BuildCameraMatrix(&placement, top, down, right, cameraUp);
    D3DXMatrixInverseRigid(out, &placement);
}

void AShadowMap::GetProjectionMatrix(D3DXMATRIX* out) const
{
    // Near and far are measured from the top face, where GetViewMatrix puts the camera.
    D3DXMatrixOrthoRH(out, 2.0f * GetHalfWidth(), 2.0f * GetHalfLength(), m_NearDistance, 2.0f * GetHalfDepth());
    if (m_WarpFactor != 1.0f)
    {
        D3DXMATRIX warp;
        GetWarpMatrix(&warp);
        // The warp comes second, since it works on projected coordinates.
        D3DXMatrixMultiply(out, out, &warp);
    }
}

void AShadowMap::GetWarpMatrix(D3DXMATRIX* out) const
{
    BuildWarpMatrix(m_WarpFactor, out);
}

void AShadowMap::BuildWarpMatrix(float factor, D3DXMATRIX* out)
{
    // Factor 2 gives c = -0.25. At y = 1 the resulting w is 1 + 2c = 0.5, so x doubles; at y = -1
    // it is 1 and x stays. Both y edges map to themselves, and scaling z by 1 + 2c keeps depths
    // from 0 to 1 within that range after the divide.
    const float c = (1.0f / factor - 1.0f) * 0.5f;
    *out = D3DXMATRIX(1.0f, 0.0f, 0.0f, 0.0f,     //
                      0.0f, 1.0f + c, 0.0f, c,    //
                      0.0f, 0.0f, 1.0f + 2.0f * c, 0.0f, //
                      0.0f, c, 0.0f, 1.0f + c);
}

// Offsets are fractions of the whole texture: column 1, row 2 with 4 tiles per side gives (0.25,
// 0.5).
void AShadowMap::GetTileOffset(float* x, float* y) const
{
    *x = float(m_TileColumn) / float(m_TilesPerSide);
    *y = float(m_TileRow) / float(m_TilesPerSide);
}
