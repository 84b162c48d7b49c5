/*
 * Implements the matrix, quaternion, plane, vector and colour operations declared in the
 * D3DX-style header. Vectors are rows multiplied on the left of a matrix, so a product reads left
 * to right in the order the transforms apply, and translation sits in the fourth row. Matrix
 * products go through Mul, and quaternion products through D3DXQuaternionMultiply, which keeps the
 * same left-to-right order. Functions that take a pOut finish reading their inputs before they
 * write it, so an object can be transformed in place. Angles are in radians, and degenerate input
 * gives either a zero result or, where a null return is possible, null with pOut left alone.
 */
#include "Platform/Math/D3DXMath.h"

#include <cmath>
#include <cstring>

namespace
{
    // At or below this squared length (or NaN) a vector normalises to zero.
    constexpr float kTinyLengthSq = 0.0f;

    // Maps a 0 to 1 channel to a byte, rounding to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    uint8_t ColourByte(float v)
    {
        float s = v * 255.0f + 0.5f;
        // Written as a negated comparison so that NaN, which fails every comparison, also ends up
        // as 0.
        if (!(s > 0.0f))
            return 0;
        // The cap has to come before the cast, because converting a float beyond the byte range is
        // undefined behaviour.
        if (s >= 255.0f)
            return 255;
        return static_cast<uint8_t>(s);
    }

    // Row-by-column product that applies a first and b second to a row vector. Returning a fresh
    // matrix is what lets callers assign the result over either operand.
    D3DXMATRIX Mul(const D3DXMATRIX& a, const D3DXMATRIX& b)
    {
        D3DXMATRIX r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] +
                            a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        return r;
    }

    // Also stands in for a null world matrix in CombineWorldViewProjection.
    const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// ---------------------------------------------------------------------------
// Operators

D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q)
{
    // Passing this as both output and input works because the multiply copies its operands first.
    // The result rotates by the old value, then by q.
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const
{
    D3DXQUATERNION r;
    D3DXQuaternionMultiply(&r, this, &q);
    return r;
}

// Copies a whole matrix from p, row after row, so p must point at 16 readable floats in that
// order.
D3DXMATRIX::D3DXMATRIX(const float* p)
{
    std::memcpy(m, p, sizeof(m));
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& b)
{
    *this = Mul(*this, b);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] += b.m[i][j];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] -= b.m[i][j];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float s)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] *= s;
    return *this;
}

// Multiplies by the reciprocal, so the result can differ from a true division in the last bit.
// With s of 0 the reciprocal is infinite, and elements that were 0 become NaN.
D3DXMATRIX& D3DXMATRIX::operator/=(float s)
{
    return *this *= 1.0f / s;
}

D3DXMATRIX D3DXMATRIX::operator-() const
{
    D3DXMATRIX r = *this;
    return r *= -1.0f;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& b) const { return Mul(*this, b); }
D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& b) const { D3DXMATRIX r = *this; return r += b; }
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& b) const { D3DXMATRIX r = *this; return r -= b; }
D3DXMATRIX D3DXMATRIX::operator*(float s) const { D3DXMATRIX r = *this; return r *= s; }
D3DXMATRIX D3DXMATRIX::operator/(float s) const { D3DXMATRIX r = *this; return r /= s; }

// Exact comparison without a tolerance: matrices that differ by a rounding error are unequal, and
// one holding NaN is unequal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != b.m[i][j])
                return false;
    return true;
}

// Unpacks 0xAARRGGBB: 0x80FF0000 gives a = 128/255, about 0.502, r = 1 and g = b = 0.
D3DXCOLOR::D3DXCOLOR(uint32_t argb)
    : r(static_cast<float>((argb >> 16) & 0xFF) / 255.0f),
      g(static_cast<float>((argb >> 8) & 0xFF) / 255.0f),
      b(static_cast<float>(argb & 0xFF) / 255.0f),
      a(static_cast<float>((argb >> 24) & 0xFF) / 255.0f)
{
}

// Packs back to 0xAARRGGBB. Channels outside 0 to 1 are clamped by ColourByte, and a colour built
// from a packed value returns to the same value because of the rounding there.
D3DXCOLOR::operator uint32_t() const
{
    return (uint32_t(ColourByte(a)) << 24) | (uint32_t(ColourByte(r)) << 16) |
           (uint32_t(ColourByte(g)) << 8) | uint32_t(ColourByte(b));
}

// ---------------------------------------------------------------------------
// 2D vectors

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV)
{
    float lsq = D3DXVec2LengthSq(pV);
    // The negated test catches NaN as well as zero, and keeps the division below from seeing a
    // zero length.
    if (!(lsq > kTinyLengthSq))
    {
        *pOut = D3DXVECTOR2(0.0f, 0.0f);
        return pOut;
    }
    // For (3, 4) the squared length is 25, so inv is 0.2 and the result is (0.6, 0.8).
    float inv = 1.0f / std::sqrt(lsq);
    *pOut = D3DXVECTOR2(pV->x * inv, pV->y * inv);
    return pOut;
}

// Treats the input as the point (x, y, 0, 1), which is why the third matrix row plays no part and
// the fourth is added unscaled.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& m = *pM;
    float x = pV->x, y = pV->y;
    *pOut = D3DXVECTOR4(x * m._11 + y * m._21 + m._41, x * m._12 + y * m._22 + m._42,
                        x * m._13 + y * m._23 + m._43, x * m._14 + y * m._24 + m._44);
    return pOut;
}

// Transforms a point and divides by the resulting w, as a projection needs. A point whose w comes
// out as 0 gives infinities or NaN, so callers must keep such points out.
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM)
{
    D3DXVECTOR4 r;
    D3DXVec2Transform(&r, pV, pM);
    float inv = 1.0f / r.w;
    *pOut = D3DXVECTOR2(r.x * inv, r.y * inv);
    return pOut;
}

// Transforms a direction: the fourth row is left out, so translation has no effect, and there is
// no divide by w. The length changes with any scale in the matrix.
D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& m = *pM;
    float x = pV->x, y = pV->y;
    *pOut = D3DXVECTOR2(x * m._11 + y * m._21, x * m._12 + y * m._22);
    return pOut;
}

// ---------------------------------------------------------------------------
// 3D vectors

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV)
{
    float lsq = D3DXVec3LengthSq(pV);
    if (!(lsq > kTinyLengthSq))
    {
        *pOut = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return pOut;
    }
    float inv = 1.0f / std::sqrt(lsq);
    *pOut = D3DXVECTOR3(pV->x * inv, pV->y * inv, pV->z * inv);
    return pOut;
}

// Cubic curve that runs from V1 at s = 0 to V2 at s = 1, leaving with tangent T1 and arriving with
// tangent T2.
D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pT1,
                             const D3DXVECTOR3* pV2, const D3DXVECTOR3* pT2, float s)
{
    float s2 = s * s, s3 = s2 * s;
    // The weights h1 and h2 of the two points always sum to 1. At s = 0.5 they are 0.5 each, while
    // the tangent weights h3 and h4 are 0.125 and -0.125.
    float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    float h2 = -2.0f * s3 + 3.0f * s2;
    float h3 = s3 - 2.0f * s2 + s;
    float h4 = s3 - s2;
    *pOut = D3DXVECTOR3(h1 * pV1->x + h2 * pV2->x + h3 * pT1->x + h4 * pT2->x,
                        h1 * pV1->y + h2 * pV2->y + h3 * pT1->y + h4 * pT2->y,
                        h1 * pV1->z + h2 * pV2->z + h3 * pT1->z + h4 * pT2->z);
    return pOut;
}

// Runs the Hermite curve between the two middle points. V0 and V3 are not reached; they only shape
// the tangents, each half the chord between a point's neighbours. Chained segments therefore share
// a tangent at the point where they meet. For evenly spaced points 0, 1, 2, 3 and s = 0.5 the
// result is 1.5.
D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV0, const D3DXVECTOR3* pV1,
                                const D3DXVECTOR3* pV2, const D3DXVECTOR3* pV3, float s)
{
    D3DXVECTOR3 t1 = (*pV2 - *pV0) * 0.5f;
    D3DXVECTOR3 t2 = (*pV3 - *pV1) * 0.5f;
    D3DXVECTOR3 v1 = *pV1, v2 = *pV2;
    return D3DXVec3Hermite(pOut, &v1, &t1, &v2, &t2, s);
}

// The weights are 1 - f - g for V1, f for V2 and g for V3. The point lies inside the triangle when
// f and g are not negative and f + g is at most 1.
D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                                 const D3DXVECTOR3* pV3, float f, float g)
{
    *pOut = *pV1 + (*pV2 - *pV1) * f + (*pV3 - *pV1) * g;
    return pOut;
}

// Transforms the point (x, y, z, 1) and keeps w, for callers that do the divide themselves.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& m = *pM;
    float x = pV->x, y = pV->y, z = pV->z;
    *pOut = D3DXVECTOR4(x * m._11 + y * m._21 + z * m._31 + m._41,
                        x * m._12 + y * m._22 + z * m._32 + m._42,
                        x * m._13 + y * m._23 + z * m._33 + m._43,
                        x * m._14 + y * m._24 + z * m._34 + m._44);
    return pOut;
}

// Point transform with the divide by w. For an affine matrix w is 1 and the divide changes
// nothing; for a perspective matrix w must not be 0.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, pV, pM);
    float inv = 1.0f / r.w;
    *pOut = D3DXVECTOR3(r.x * inv, r.y * inv, r.z * inv);
    return pOut;
}

// Direction transform using the upper 3x3 part only. A surface normal under non-uniform scaling
// needs the inverse transpose passed as pM to stay perpendicular to its surface.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& m = *pM;
    float x = pV->x, y = pV->y, z = pV->z;
    *pOut = D3DXVECTOR3(x * m._11 + y * m._21 + z * m._31,
                        x * m._12 + y * m._22 + z * m._32,
                        x * m._13 + y * m._23 + z * m._33);
    return pOut;
}

// Strides are in bytes, so positions can be transformed inside larger vertex records. Working in
// place is fine when both strides are equal, since each element is read before it is written. With
// n of 0 nothing is touched.
D3DXVECTOR3* D3DXVec3TransformCoordArray(D3DXVECTOR3* pOut, unsigned outStride, const D3DXVECTOR3* pV,
                                         unsigned vStride, const D3DXMATRIX* pM, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        // Widening i before the multiply keeps a large offset from wrapping in 32 bits on a 64-bit
        // build.
        auto* out = reinterpret_cast<D3DXVECTOR3*>(reinterpret_cast<char*>(pOut) + size_t(i) * outStride);
        auto* in = reinterpret_cast<const D3DXVECTOR3*>(reinterpret_cast<const char*>(pV) + size_t(i) * vStride);
        D3DXVec3TransformCoord(out, in, pM);
    }
    return pOut;
}

// The direction counterpart of the array transform above, with the same byte strides; results are
// not renormalised.
D3DXVECTOR3* D3DXVec3TransformNormalArray(D3DXVECTOR3* pOut, unsigned outStride, const D3DXVECTOR3* pV,
                                          unsigned vStride, const D3DXMATRIX* pM, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        auto* out = reinterpret_cast<D3DXVECTOR3*>(reinterpret_cast<char*>(pOut) + size_t(i) * outStride);
        auto* in = reinterpret_cast<const D3DXVECTOR3*>(reinterpret_cast<const char*>(pV) + size_t(i) * vStride);
        D3DXVec3TransformNormal(out, in, pM);
    }
    return pOut;
}

namespace
{
    // Builds world, then view, then projection, with a null matrix counting as identity. Project
    // and Unproject share it, so that one is the inverse of the other.
    D3DXMATRIX CombineWorldViewProjection(const D3DXMATRIX* pProjection, const D3DXMATRIX* pView,
                                          const D3DXMATRIX* pWorld)
    {
        D3DXMATRIX m = pWorld ? *pWorld : kIdentity;
        if (pView)
            m = Mul(m, *pView);
        if (pProjection)
            m = Mul(m, *pProjection);
        return m;
    }
}

// Takes a point to screen space. With no viewport the result stays in normalised device
// coordinates.
D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXVIEWPORT* pViewport,
                             const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld)
{
    D3DXMATRIX m = CombineWorldViewProjection(pProjection, pView, pWorld);
    D3DXVECTOR3 c;
    D3DXVec3TransformCoord(&c, pV, &m);
    if (pViewport)
    {
        const D3DXVIEWPORT& vp = *pViewport;
        // Maps -1 to 1 onto the viewport, with y flipped because screen rows grow downwards. In an
        // 800 by 600 viewport at the origin, (0, 0) lands on (400, 300) and y = 1 lands on row 0.
        c.x = static_cast<float>(vp.X) + (1.0f + c.x) * static_cast<float>(vp.Width) * 0.5f;
        c.y = static_cast<float>(vp.Y) + (1.0f - c.y) * static_cast<float>(vp.Height) * 0.5f;
        c.z = vp.MinZ + c.z * (vp.MaxZ - vp.MinZ);
    }
    *pOut = c;
    return pOut;
}

// Undoes D3DXVec3Project. Returns null, leaving pOut unchanged, when the combined matrix has no
// inverse, so the result must be checked.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXVIEWPORT* pViewport,
                               const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld)
{
    D3DXMATRIX m = CombineWorldViewProjection(pProjection, pView, pWorld);
    D3DXMATRIX inv;
    if (!D3DXMatrixInverse(&inv, nullptr, &m))
        return nullptr;
    D3DXVECTOR3 c = *pV;
    if (pViewport)
    {
        const D3DXVIEWPORT& vp = *pViewport;
        // The inverse of the viewport mapping in D3DXVec3Project: x = 400 in a viewport 800 wide
        // at X = 0 gives 400 * 2 / 800 - 1 = 0. Width, Height and MaxZ - MinZ are divisors here
        // and must not be 0.
        c.x = (c.x - static_cast<float>(vp.X)) * 2.0f / static_cast<float>(vp.Width) - 1.0f;
        c.y = 1.0f - (c.y - static_cast<float>(vp.Y)) * 2.0f / static_cast<float>(vp.Height);
        c.z = (c.z - vp.MinZ) / (vp.MaxZ - vp.MinZ);
    }
    // The divide by w inside this call is needed because the inverse of a perspective matrix
    // generally yields w other than 1.
    return D3DXVec3TransformCoord(pOut, &c, &inv);
}

// ---------------------------------------------------------------------------
// 4D vectors

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV)
{
    // All four components count towards the length, so this is not the homogeneous divide by w.
    float lsq = D3DXVec4LengthSq(pV);
    if (!(lsq > kTinyLengthSq))
    {
        *pOut = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
        return pOut;
    }
    *pOut = *pV * (1.0f / std::sqrt(lsq));
    return pOut;
}

// Full four-component transform without a divide. The input may also be the output, which
// D3DXPlaneTransform relies on.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& m = *pM;
    float x = pV->x, y = pV->y, z = pV->z, w = pV->w;
    *pOut = D3DXVECTOR4(x * m._11 + y * m._21 + z * m._31 + w * m._41,
                        x * m._12 + y * m._22 + z * m._32 + w * m._42,
                        x * m._13 + y * m._23 + z * m._33 + w * m._43,
                        x * m._14 + y * m._24 + z * m._34 + w * m._44);
    return pOut;
}

// ---------------------------------------------------------------------------
// Matrices

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut)
{
    *pOut = kIdentity;
    return pOut;
}

// Exact test: an identity reached through arithmetic may fail it because of rounding.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* pM)
{
    return *pM == kIdentity;
}

namespace
{
    // Cofactor expansion of the inverse; returns the determinant.
    float Adjugate(const D3DXMATRIX& a, float out[16])
    {
        // Reads the matrix as 16 consecutive floats in row order, so m[4 * i + j] is row i, column
        // j.
        const float* m = &a._11;
        float inv[16];
        // Each entry is a signed 3x3 minor stored at its transposed place, so dividing by the
        // determinant is all that remains to be done. The signs alternate like a chessboard, and
        // one wrong sign or index breaks the inverse only for some matrices.
        inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
                 m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
        inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
                 m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
        inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
                 m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
        inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
                  m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
        inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
                 m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
        inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
                 m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
        inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
                 m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
        inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
                  m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
        inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
                 m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
        inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
                 m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
        inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
                  m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
        inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
                  m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
        inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
                 m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
        inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
                 m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
        inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
                  m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
        inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
                  m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
        if (out)
            std::memcpy(out, inv, sizeof(inv));
        // Expands along the first row, using the first column of the adjugate. For a scaling by
        // (2, 3, 4), inv[0] is 3 * 4 * 1 = 12 and the determinant is 2 * 12 = 24.
        return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    }
}

float D3DXMatrixDeterminant(const D3DXMATRIX* pM)
{
    float adj[16];
    return Adjugate(*pM, adj);
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM)
{
    // Filled separately because writing straight into pOut would overwrite elements still to be
    // read when pOut is pM.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = pM->m[j][i];
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2)
{
    *pOut = Mul(*pM1, *pM2);
    return pOut;
}

// Multiplies first and transposes the product, giving the layout wanted by code that multiplies
// column vectors, such as shader constants.
D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2)
{
    D3DXMATRIX r = Mul(*pM1, *pM2);
    return D3DXMatrixTranspose(pOut, &r);
}

// General inverse: the adjugate divided by the determinant. Returns null and leaves pOut unchanged
// when there is no usable determinant.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, float* pDeterminant, const D3DXMATRIX* pM)
{
    float adj[16];
    float det = Adjugate(*pM, adj);
    // Stored before the singularity test, so the caller gets the determinant even when the inverse
    // fails.
    if (pDeterminant)
        *pDeterminant = det;
    // Only an exact 0, an infinity or NaN is refused. A nearly singular matrix passes and yields
    // very large elements.
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    float inv = 1.0f / det;
    D3DXMATRIX r;
    float* dst = &r._11;
    // With a scaling by (2, 3, 4), the first element is 12 * (1 / 24) = 0.5, the reciprocal of 2.
    for (int i = 0; i < 16; ++i)
        dst[i] = adj[i] * inv;
    *pOut = r;
    return pOut;
}

// Cheaper inverse for rotation plus translation: the 3x3 part is transposed and the offset is
// rotated back and negated. The rows must be orthonormal and the last column (0, 0, 0, 1). Nothing
// checks this: a scale of 2 would come back as 2 and not as 0.5.
D3DXMATRIX* D3DXMatrixInverseRigid(D3DXMATRIX* pOut, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& a = *pM;
    D3DXMATRIX r(a._11, a._21, a._31, 0.0f,
                 a._12, a._22, a._32, 0.0f,
                 a._13, a._23, a._33, 0.0f,
                 0.0f, 0.0f, 0.0f, 1.0f);
    // Uses the already transposed rotation in r, so the 3x3 part must be filled first. With no
    // rotation, an offset of (5, 0, 0) becomes (-5, 0, 0).
    r._41 = -(a._41 * r._11 + a._42 * r._21 + a._43 * r._31);
    r._42 = -(a._41 * r._12 + a._42 * r._22 + a._43 * r._32);
    r._43 = -(a._41 * r._13 + a._42 * r._23 + a._43 * r._33);
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, float sx, float sy, float sz)
{
    *pOut = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return pOut;
}

// The offset goes in the fourth row, where a row vector with w = 1 picks it up.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, float x, float y, float z)
{
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return pOut;
}

// A positive angle turns +Y towards +Z: at a quarter turn (0, 1, 0) becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return pOut;
}

// A positive angle turns +Z towards +X, so the minus sign sits in the first row, unlike in the X
// and Z versions.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return pOut;
}

// A positive angle turns +X towards +Y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

// Rotation about any axis through the origin; for the axis (0, 0, 1) it reduces to
// D3DXMatrixRotationZ. The axis need not be unit length but must not be zero, since a zero axis
// leaves only cos(angle) on the diagonal, which is a scale and not a rotation.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pAxis, float angle)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, pAxis);
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *pOut = D3DXMATRIX(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                       t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
                       t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0,
                       0, 0, 0, 1);
    return pOut;
}

// Expects a unit quaternion and does not normalise it; other lengths bring scale and skew into the
// result. For (0, 0, 0.7071, 0.7071), zz and wz are both 0.5, so _11 is 0, _12 is 1 and _21 is -1,
// the quarter turn about Z.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ)
{
    float x = pQ->x, y = pQ->y, z = pQ->z, w = pQ->w;
    float xx = x * x, yy = y * y, zz = z * z;
    float xy = x * y, xz = x * z, yz = y * z;
    float wx = w * x, wy = w * y, wz = w * z;
    *pOut = D3DXMATRIX(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0,
                       2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0,
                       2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy), 0,
                       0, 0, 0, 1);
    return pOut;
}

// Applies roll about Z, then pitch about X, then yaw about Y. The parameter order is the reverse
// of this, and D3DXQuaternionRotationYawPitchRoll must keep the same sequence.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, float yaw, float pitch, float roll)
{
    D3DXMATRIX rz, rx, ry;
    D3DXMatrixRotationZ(&rz, roll);
    D3DXMatrixRotationX(&rx, pitch);
    D3DXMatrixRotationY(&ry, yaw);
    *pOut = Mul(Mul(rz, rx), ry);
    return pOut;
}

// Applies uniform scaling, then rotation about the centre, then translation. The scaling is about
// the origin even when a centre is given, and the centre is ignored without a rotation.
D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* pOut, float scaling, const D3DXVECTOR3* pRotationCenter,
                                           const D3DXQUATERNION* pRotation, const D3DXVECTOR3* pTranslation)
{
    D3DXMATRIX r;
    D3DXMatrixScaling(&r, scaling, scaling, scaling);
    if (pRotation)
    {
        D3DXMATRIX rot;
        D3DXMatrixRotationQuaternion(&rot, pRotation);
        if (pRotationCenter)
        {
            D3DXMATRIX t;
            // Moves the centre to the origin, rotates, then moves it back, so the centre itself
            // stays where it is.
            D3DXMatrixTranslation(&t, -pRotationCenter->x, -pRotationCenter->y, -pRotationCenter->z);
            r = Mul(r, t);
            r = Mul(r, rot);
            D3DXMatrixTranslation(&t, pRotationCenter->x, pRotationCenter->y, pRotationCenter->z);
            r = Mul(r, t);
        }
        else
            r = Mul(r, rot);
    }
    if (pTranslation)
    {
        // Adding to the fourth row equals multiplying by a translation matrix, since the last
        // column is still (0, 0, 0, 1).
        r._41 += pTranslation->x;
        r._42 += pTranslation->y;
        r._43 += pTranslation->z;
    }
    *pOut = r;
    return pOut;
}

namespace
{
    // Shared by both handednesses, which differ only in the direction of zaxis; callers pass it
    // normalised. The axes go into the columns because a view matrix is the inverse of the
    // camera's own placement, and the last row moves the eye to the origin.
    D3DXMATRIX* LookAt(D3DXMATRIX* pOut, const D3DXVECTOR3& eye, const D3DXVECTOR3& zaxis, const D3DXVECTOR3& up)
    {
        D3DXVECTOR3 xaxis, yaxis;
        // If up is parallel to zaxis the cross product is zero, xaxis and yaxis both become zero
        // and the matrix is singular. Otherwise up need not be perpendicular or of unit length.
        D3DXVec3Cross(&xaxis, &up, &zaxis);
        D3DXVec3Normalize(&xaxis, &xaxis);
        // Needs no normalising, as it is the cross product of two perpendicular unit vectors.
        D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
        *pOut = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0,
                           xaxis.y, yaxis.y, zaxis.y, 0,
                           xaxis.z, yaxis.z, zaxis.z, 0,
                           -D3DXVec3Dot(&xaxis, &eye), -D3DXVec3Dot(&yaxis, &eye), -D3DXVec3Dot(&zaxis, &eye), 1);
        return pOut;
    }
}

// The right-handed view looks down -Z, so z points from the target back to the eye. With the eye
// at (0, 0, 5) looking at the origin, the origin lands at z = -5.
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp)
{
    D3DXVECTOR3 eye = *pEye, up = *pUp, z = *pEye - *pAt;
    D3DXVec3Normalize(&z, &z);
    return LookAt(pOut, eye, z, up);
}

// The left-handed view looks down +Z: for the same eye and target the origin lands at z = 5.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp)
{
    D3DXVECTOR3 eye = *pEye, up = *pUp, z = *pAt - *pEye;
    D3DXVec3Normalize(&z, &z);
    return LookAt(pOut, eye, z, up);
}

// Maps depth to 0 at the near plane and 1 at the far plane, with w = -z. For zn = 1 and zf = 100,
// a point at z = -100 gets 101.01 - 1.01 = 100, divided by w = 100, which is 1. The planes must
// differ, as must l and r, and b and t.
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX* pOut, float l, float r, float b, float t, float zn, float zf)
{
    *pOut = D3DXMATRIX(2.0f * zn / (r - l), 0, 0, 0,
                       0, 2.0f * zn / (t - b), 0, 0,
                       (l + r) / (r - l), (t + b) / (t - b), zf / (zn - zf), -1,
                       0, 0, zn * zf / (zn - zf), 0);
    return pOut;
}

// As the right-handed version but with w = +z, which reverses the signs in the third row and
// leaves the fourth unchanged.
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* pOut, float l, float r, float b, float t, float zn, float zf)
{
    *pOut = D3DXMATRIX(2.0f * zn / (r - l), 0, 0, 0,
                       0, 2.0f * zn / (t - b), 0, 0,
                       (l + r) / (l - r), (t + b) / (b - t), zf / (zf - zn), 1,
                       0, 0, zn * zf / (zn - zf), 0);
    return pOut;
}

// Here w and h are the size of the view volume at the near plane, not of the viewport.
D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* pOut, float w, float h, float zn, float zf)
{
    return D3DXMatrixPerspectiveOffCenterRH(pOut, -0.5f * w, 0.5f * w, -0.5f * h, 0.5f * h, zn, zf);
}

D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* pOut, float w, float h, float zn, float zf)
{
    return D3DXMatrixPerspectiveOffCenterLH(pOut, -0.5f * w, 0.5f * w, -0.5f * h, 0.5f * h, zn, zf);
}

// The angle fovy is the full vertical angle and aspect is width over height. A quarter turn gives
// ys = 1, and an aspect of 4/3 then gives xs = 0.75.
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, float fovy, float aspect, float zn, float zf)
{
    float ys = 1.0f / std::tan(fovy * 0.5f);
    float xs = ys / aspect;
    *pOut = D3DXMATRIX(xs, 0, 0, 0,
                       0, ys, 0, 0,
                       0, 0, zf / (zn - zf), -1,
                       0, 0, zn * zf / (zn - zf), 0);
    return pOut;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float aspect, float zn, float zf)
{
    float ys = 1.0f / std::tan(fovy * 0.5f);
    float xs = ys / aspect;
    *pOut = D3DXMATRIX(xs, 0, 0, 0,
                       0, ys, 0, 0,
                       0, 0, zf / (zf - zn), 1,
                       0, 0, zn * zf / (zn - zf), 0);
    return pOut;
}

// Keeps w at 1, so depth is linear from 0 at zn to 1 at zf. With l = 0 and r = 800, x = 0 maps to
// -1 and x = 800 to 1; passing b = 600 and t = 0 makes y grow downwards.
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* pOut, float l, float r, float b, float t, float zn, float zf)
{
    *pOut = D3DXMATRIX(2.0f / (r - l), 0, 0, 0,
                       0, 2.0f / (t - b), 0, 0,
                       0, 0, 1.0f / (zn - zf), 0,
                       (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* pOut, float l, float r, float b, float t, float zn, float zf)
{
    *pOut = D3DXMATRIX(2.0f / (r - l), 0, 0, 0,
                       0, 2.0f / (t - b), 0, 0,
                       0, 0, 1.0f / (zf - zn), 0,
                       (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* pOut, float w, float h, float zn, float zf)
{
    return D3DXMatrixOrthoOffCenterRH(pOut, -0.5f * w, 0.5f * w, -0.5f * h, 0.5f * h, zn, zf);
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, float w, float h, float zn, float zf)
{
    return D3DXMatrixOrthoOffCenterLH(pOut, -0.5f * w, 0.5f * w, -0.5f * h, 0.5f * h, zn, zf);
}

// Flattens geometry onto the plane along rays from the light; a light w of 1 means a point and 0 a
// direction. The result must be divided by w.
D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* pOut, const D3DXVECTOR4* pLight, const D3DXPLANE* pPlane)
{
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, pPlane);
    const D3DXVECTOR4 l = *pLight;
    float d = p.a * l.x + p.b * l.y + p.c * l.z + p.d * l.w;
    const float pl[4] = {p.a, p.b, p.c, p.d};
    const float lv[4] = {l.x, l.y, l.z, l.w};
    D3DXMATRIX r;
    // Computes d times the identity minus the outer product of plane and light. For the plane y =
    // 0 and a light at (0, 10, 0, 1), d is 10, and the point (1, 5, 0) becomes (10, 0, 0, 5),
    // which is (2, 0, 0) after the divide.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = (i == j ? d : 0.0f) - pl[i] * lv[j];
    *pOut = r;
    return pOut;
}

// Mirrors points through the plane by subtracting twice the signed distance along the normal. For
// the plane (0, 1, 0, -2), _22 is -1 and _42 is 4, so y = 5 becomes -1. A mirror also reverses
// triangle winding.
D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* pOut, const D3DXPLANE* pPlane)
{
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, pPlane);
    *pOut = D3DXMATRIX(1 - 2 * p.a * p.a, -2 * p.a * p.b, -2 * p.a * p.c, 0,
                       -2 * p.b * p.a, 1 - 2 * p.b * p.b, -2 * p.b * p.c, 0,
                       -2 * p.c * p.a, -2 * p.c * p.b, 1 - 2 * p.c * p.c, 0,
                       -2 * p.d * p.a, -2 * p.d * p.b, -2 * p.d * p.c, 1);
    return pOut;
}

// ---------------------------------------------------------------------------
// Quaternions

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* pOut)
{
    *pOut = D3DXQUATERNION(0, 0, 0, 1);
    return pOut;
}

// Exact test, and (0, 0, 0, -1) fails it although it stands for the same rotation.
bool D3DXQuaternionIsIdentity(const D3DXQUATERNION* pQ)
{
    return pQ->x == 0.0f && pQ->y == 0.0f && pQ->z == 0.0f && pQ->w == 1.0f;
}

float D3DXQuaternionLength(const D3DXQUATERNION* pQ) { return std::sqrt(D3DXQuaternionLengthSq(pQ)); }
float D3DXQuaternionLengthSq(const D3DXQUATERNION* pQ) { return D3DXQuaternionDot(pQ, pQ); }
float D3DXQuaternionDot(const D3DXQUATERNION* a, const D3DXQUATERNION* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

// For a unit quaternion this is already the inverse, without the division done by
// D3DXQuaternionInverse.
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ)
{
    *pOut = D3DXQUATERNION(-pQ->x, -pQ->y, -pQ->z, pQ->w);
    return pOut;
}

// Rotates by Q1 first and Q2 second, matching the matrix product order; this is why the operands
// are swapped in the formula. Both are copied so that pOut may be either input.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2)
{
    // Hamilton product a b with a = Q2, b = Q1.
    const D3DXQUATERNION a = *pQ2, b = *pQ1;
    *pOut = D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                           a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                           a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ)
{
    float lsq = D3DXQuaternionLengthSq(pQ);
    // A zero quaternion stays zero and does not become the identity, so the result is not always a
    // valid rotation.
    if (!(lsq > kTinyLengthSq))
    {
        *pOut = D3DXQUATERNION(0, 0, 0, 0);
        return pOut;
    }
    *pOut = *pQ * (1.0f / std::sqrt(lsq));
    return pOut;
}

// Conjugate divided by the squared length, so it also holds for quaternions that are not of unit
// length. Zero input gives zero.
D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ)
{
    float lsq = D3DXQuaternionLengthSq(pQ);
    if (!(lsq > kTinyLengthSq))
    {
        *pOut = D3DXQUATERNION(0, 0, 0, 0);
        return pOut;
    }
    float inv = 1.0f / lsq;
    *pOut = D3DXQUATERNION(-pQ->x * inv, -pQ->y * inv, -pQ->z * inv, pQ->w * inv);
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pAxis, float angle)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, pAxis);
    // Half the angle is used because a quaternion acts twice on a vector. A quarter turn about Z
    // gives (0, 0, 0.7071, 0.7071).
    float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
    *pOut = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, c);
    return pOut;
}

// Expects a pure rotation; scale in the 3x3 part distorts the result.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* pOut, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& m = *pM;
    float trace = m._11 + m._22 + m._33;
    D3DXQUATERNION q;
    // The trace equals 4 w * w - 1, so a positive one means w is large enough to divide by.
    // Otherwise the branches below pick the largest of x, y and z, which keeps s away from 0. A
    // half turn about X has diagonal (1, -1, -1) and trace -1, and takes the x branch with s = 4
    // and x = 1.
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f) * 2.0f; // 4 w
        q.w = 0.25f * s;
        q.x = (m._23 - m._32) / s;
        q.y = (m._31 - m._13) / s;
        q.z = (m._12 - m._21) / s;
    }
    else if (m._11 >= m._22 && m._11 >= m._33)
    {
        float s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2.0f; // 4 x
        q.x = 0.25f * s;
        q.y = (m._12 + m._21) / s;
        q.z = (m._13 + m._31) / s;
        q.w = (m._23 - m._32) / s;
    }
    else if (m._22 >= m._33)
    {
        float s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2.0f; // 4 y
        q.x = (m._12 + m._21) / s;
        q.y = 0.25f * s;
        q.z = (m._23 + m._32) / s;
        q.w = (m._31 - m._13) / s;
    }
    else
    {
        float s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2.0f; // 4 z
        q.x = (m._13 + m._31) / s;
        q.y = (m._23 + m._32) / s;
        q.z = 0.25f * s;
        q.w = (m._12 - m._21) / s;
    }
    *pOut = q;
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, float yaw, float pitch, float roll)
{
    float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
    float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
    float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
    D3DXQUATERNION qr(0, 0, sr, cr), qp(sp, 0, 0, cp), qy(0, sy, 0, cy);
    D3DXQUATERNION t;
    // Roll, then pitch, then yaw, the same sequence as D3DXMatrixRotationYawPitchRoll.
    D3DXQuaternionMultiply(&t, &qr, &qp);
    return D3DXQuaternionMultiply(pOut, &t, &qy);
}

// Interpolates at constant angular speed between two unit quaternions. Neither the inputs nor the
// result are normalised, and t is not clamped.
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2, float t)
{
    const D3DXQUATERNION a = *pQ1;
    D3DXQUATERNION b = *pQ2;
    float cosom = D3DXQuaternionDot(&a, &b);
    // A quaternion and its negative are the same rotation, so flipping one takes the shorter way
    // round. At t = 1 the result may therefore be the negative of Q2.
    if (cosom < 0.0f)
    {
        cosom = -cosom;
        b = -b;
    }
    float k0, k1;
    // For nearly equal rotations sin(omega) approaches 0 and the division would lose precision or
    // fail, so plain linear weights are used instead.
    if (1.0f - cosom > 1e-5f)
    {
        float omega = std::acos(cosom > 1.0f ? 1.0f : cosom);
        float sinom = std::sin(omega);
        // From the identity to a quarter turn about Z, omega is 45 degrees, and at t = 0.5 both
        // weights are 0.5412. The result is z = 0.3827 and w = 0.9239, an eighth of a turn.
        k0 = std::sin((1.0f - t) * omega) / sinom;
        k1 = std::sin(t * omega) / sinom;
    }
    else
    {
        k0 = 1.0f - t;
        k1 = t;
    }
    *pOut = D3DXQUATERNION(k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w);
    return pOut;
}

// The axis is the raw x, y, z part, not normalised: its length is the sine of half the angle, and
// it is zero for the identity. Either output may be null.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* pQ, D3DXVECTOR3* pAxis, float* pAngle)
{
    if (pAxis)
        *pAxis = D3DXVECTOR3(pQ->x, pQ->y, pQ->z);
    if (pAngle)
    {
        float w = pQ->w;
        // Rounding can push w slightly past 1 in size, where acos would return NaN.
        if (w > 1.0f)
            w = 1.0f;
        if (w < -1.0f)
            w = -1.0f;
        *pAngle = 2.0f * std::acos(w);
    }
}

// ---------------------------------------------------------------------------
// Planes

float D3DXPlaneDot(const D3DXPLANE* pP, const D3DXVECTOR4* pV)
{
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d * pV->w;
}

// Treats the vector as a point (w = 1). With a normalised plane the result is the signed distance,
// positive on the side the normal points to.
float D3DXPlaneDotCoord(const D3DXPLANE* pP, const D3DXVECTOR3* pV)
{
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d;
}

// Treats the vector as a direction (w = 0), so d drops out.
float D3DXPlaneDotNormal(const D3DXPLANE* pP, const D3DXVECTOR3* pV)
{
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}

// Scales d together with the normal so that the plane itself does not move: (0, 2, 0, -4) becomes
// (0, 1, 0, -2), still y = 2. Only the normal counts towards the length.
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP)
{
    float lsq = pP->a * pP->a + pP->b * pP->b + pP->c * pP->c;
    if (!(lsq > kTinyLengthSq))
    {
        *pOut = D3DXPLANE(0, 0, 0, 0);
        return pOut;
    }
    float inv = 1.0f / std::sqrt(lsq);
    *pOut = D3DXPLANE(pP->a * inv, pP->b * inv, pP->c * inv, pP->d * inv);
    return pOut;
}

// The normal is used as given, so D3DXPlaneDotCoord yields true distances only if it has unit
// length.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* pOut, const D3DXVECTOR3* pPoint, const D3DXVECTOR3* pNormal)
{
    *pOut = D3DXPLANE(pNormal->x, pNormal->y, pNormal->z, -D3DXVec3Dot(pPoint, pNormal));
    return pOut;
}

// The order of the points decides which way the normal faces: (0, 0, 0), (1, 0, 0), (0, 1, 0)
// gives +Z, and swapping two of them reverses it. Points on one line give an all-zero plane.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2, const D3DXVECTOR3* pV3)
{
    D3DXVECTOR3 e1 = *pV2 - *pV1, e2 = *pV3 - *pV1, n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    D3DXVECTOR3 p = *pV1;
    return D3DXPlaneFromPointNormal(pOut, &p, &n);
}

// Intersects the infinite line, not just the segment, so the result may lie beyond either point.
// Returns null with pOut unchanged when the line is parallel to the plane, even if it lies in it.
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* pOut, const D3DXPLANE* pP, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    D3DXVECTOR3 d = *pV2 - *pV1;
    float denom = D3DXPlaneDotNormal(pP, &d);
    if (denom == 0.0f)
        return nullptr;
    // For the plane y = 2 and a line from y = 0 to y = 4, denom is 4 and the plane value at V1 is
    // -2, so t is 0.5.
    float t = -D3DXPlaneDotCoord(pP, pV1) / denom;
    *pOut = *pV1 + d * t;
    return pOut;
}

// Multiplies the plane as a row vector, so to follow points moved by a matrix, pM must be the
// inverse transpose of that matrix. The result is not renormalised.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DXMATRIX* pM)
{
    D3DXVECTOR4 v(pP->a, pP->b, pP->c, pP->d);
    D3DXVec4Transform(&v, &v, pM);
    *pOut = D3DXPLANE(v.x, v.y, v.z, v.w);
    return pOut;
}

// ---------------------------------------------------------------------------
// Colours

D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* pOut, const D3DXCOLOR* a, const D3DXCOLOR* b, float s)
{
    *pOut = D3DXCOLOR(a->r + (b->r - a->r) * s, a->g + (b->g - a->g) * s,
                      a->b + (b->b - a->b) * s, a->a + (b->a - a->a) * s);
    // The factor s is not clamped, so values outside 0 to 1 extrapolate; alpha is blended like the
    // other channels.
    return pOut;
}

D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* pOut, const D3DXCOLOR* a, const D3DXCOLOR* b)
{
    *pOut = D3DXCOLOR(a->r * b->r, a->g * b->g, a->b * b->b, a->a * b->a);
    return pOut;
}

// Scales alpha too, and may leave channels above 1; they are clamped only on conversion to a
// packed value.
D3DXCOLOR* D3DXColorScale(D3DXCOLOR* pOut, const D3DXCOLOR* c, float s)
{
    *pOut = D3DXCOLOR(c->r * s, c->g * s, c->b * s, c->a * s);
    return pOut;
}
