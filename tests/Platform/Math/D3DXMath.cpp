/*
 * Compares vector, matrix, quaternion, plane and colour functions with results worked out by hand,
 * and with each other where two routes must agree. Points are row vectors: translation sits in the
 * fourth row, and in a product the left factor acts first. Most geometric checks turn a point with
 * one of the Rotate helpers and compare it by EXPECT_VEC3_NEAR, while quaternions are compared
 * either as matrices or up to their sign. Random cases use constant seeds, so that a failure can
 * be repeated.
 */
#include "Platform/Math/D3DXMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

constexpr float kEps = 1e-5f;
const float kQuarter = D3DXToRadian(90.0f);

// A macro keeps the caller's line in the failure message, and the do-while makes it one statement,
// usable after an if. The argument v is evaluated three times, so it must not have side effects; a
// Rotate call there simply runs three times.
#define EXPECT_VEC3_NEAR(v, ex, ey, ez)                                                                           \
    do                                                                                                             \
    {                                                                                                              \
        EXPECT_NEAR((v).x, (ex), kEps);                                                                            \
        EXPECT_NEAR((v).y, (ey), kEps);                                                                            \
        EXPECT_NEAR((v).z, (ez), kEps);                                                                            \
    } while (0)

// This is the full point transform, with translation and the divide by w, not just a turn. The
// look-at and mirror tests rely on that.
D3DXVECTOR3 Rotate(const D3DXMATRIX& m, const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

// Goes through the matrix form, so a failure may lie in the quaternion or in its conversion to a
// matrix.
D3DXVECTOR3 Rotate(const D3DXQUATERNION& q, const D3DXVECTOR3& v)
{
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    return Rotate(m, v);
}

void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = kEps)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i << "," << j;
}

// Equal up to sign (q and -q are the same rotation).
void ExpectSameRotation(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float eps = 1e-4f)
{
    float s = D3DXQuaternionDot(&a, &b) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, s * b.x, eps);
    EXPECT_NEAR(a.y, s * b.y, eps);
    EXPECT_NEAR(a.z, s * b.z, eps);
    EXPECT_NEAR(a.w, s * b.w, eps);
}

// Four normally distributed numbers have no preferred direction, so after normalising they spread
// evenly over all rotations. Four uniform numbers would favour the corners of their cube.
D3DXQUATERNION RandomUnitQuaternion(std::mt19937& rng)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    D3DXQUATERNION q(n(rng), n(rng), n(rng), n(rng));
    D3DXQuaternionNormalize(&q, &q);
    return q;
}

} // namespace

TEST(D3DXMath, VectorOperators)
{
    D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, D3DXVECTOR3(5, 7, 9));
    EXPECT_EQ(b - a, D3DXVECTOR3(3, 3, 3));
    EXPECT_EQ(a * 2.0f, D3DXVECTOR3(2, 4, 6));
    EXPECT_EQ(2.0f * a, D3DXVECTOR3(2, 4, 6));
    a += b;
    EXPECT_EQ(a, D3DXVECTOR3(5, 7, 9));
    EXPECT_NE(a, b);
    EXPECT_EQ(-b, D3DXVECTOR3(-4, -5, -6));
    EXPECT_EQ(D3DXVECTOR2(1, 2) + D3DXVECTOR2(3, 4), D3DXVECTOR2(4, 6));
    EXPECT_EQ(D3DXVECTOR4(1, 2, 3, 4) * 0.5f, D3DXVECTOR4(0.5f, 1, 1.5f, 2));

    // The same fourth row is read in three ways: _42 counts rows and columns from 1, while m[3][2]
    // and m(3, 0) count from 0.
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 7, 8, 9);
    EXPECT_EQ(m._42, 8.0f);
    EXPECT_EQ(m.m[3][2], 9.0f);
    EXPECT_EQ(m(3, 0), 7.0f);
}

TEST(D3DXMath, Vec3Basics)
{
    D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0), out;
    D3DXVec3Cross(&out, &a, &b);
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 1));
    // Output aliasing an input.
    D3DXVec3Cross(&a, &a, &b);
    EXPECT_EQ(a, D3DXVECTOR3(0, 0, 1));

    D3DXVECTOR3 v(3, 4, 12);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 13.0f);
    EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&v), 169.0f);
    D3DXVec3Normalize(&v, &v);
    EXPECT_VEC3_NEAR(v, 3.0f / 13, 4.0f / 13, 12.0f / 13);

    D3DXVECTOR3 zero(0, 0, 0);
    D3DXVec3Normalize(&out, &zero);
    EXPECT_EQ(out, zero);
    // The square of 1e-30 underflows to 0 in a float, so a vector that isn't zero can still get a
    // length of zero. Only the absence of a NaN is checked, not the length that comes out.
    D3DXVECTOR3 tiny(1e-30f, 0, 0);
    D3DXVec3Normalize(&out, &tiny);
    EXPECT_FALSE(std::isnan(out.x));

    D3DXVECTOR3 p(0, 0, 0), q(10, -10, 4);
    D3DXVec3Lerp(&out, &p, &q, 0.25f);
    EXPECT_VEC3_NEAR(out, 2.5f, -2.5f, 1.0f);
}

TEST(D3DXMath, Vec3TransformForms)
{
    // A matrix with translation and a non-trivial fourth column.
    D3DXMATRIX m(2, 0, 0, 0,
                 0, 3, 0, 0,
                 0, 0, 4, 1,
                 5, 6, 7, 2);
    D3DXVECTOR3 v(1, 1, 1);

    D3DXVECTOR4 full;
    // Each result is a column's sum with the fourth row added: x = 2 + 5, y = 3 + 6, z = 4 + 7 and
    // w = 1 + 2. The coordinate form below divides the first three by that w of 3.
    D3DXVec3Transform(&full, &v, &m);
    EXPECT_EQ(full, D3DXVECTOR4(7, 9, 11, 3)); // no divide

    D3DXVECTOR3 coord;
    D3DXVec3TransformCoord(&coord, &v, &m);
    EXPECT_VEC3_NEAR(coord, 7.0f / 3, 3.0f, 11.0f / 3);

    D3DXVECTOR3 normal;
    D3DXVec3TransformNormal(&normal, &v, &m);
    EXPECT_EQ(normal, D3DXVECTOR3(2, 3, 4)); // 3x3 part only
}

TEST(D3DXMath, QuarterTurns)
{
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, kQuarter);
    EXPECT_VEC3_NEAR(Rotate(m, D3DXVECTOR3(1, 0, 0)), 0, 1, 0);
    D3DXMatrixRotationX(&m, kQuarter);
    EXPECT_VEC3_NEAR(Rotate(m, D3DXVECTOR3(0, 1, 0)), 0, 0, 1);
    D3DXMatrixRotationY(&m, kQuarter);
    EXPECT_VEC3_NEAR(Rotate(m, D3DXVECTOR3(0, 0, 1)), 1, 0, 0);

    // Axis forms normalise the axis.
    D3DXVECTOR3 axis(0, 0, 5);
    D3DXMatrixRotationAxis(&m, &axis, kQuarter);
    EXPECT_VEC3_NEAR(Rotate(m, D3DXVECTOR3(1, 0, 0)), 0, 1, 0);

    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, kQuarter);
    EXPECT_NEAR(q.x, 0.0f, kEps);
    EXPECT_NEAR(q.y, 0.0f, kEps);
    EXPECT_NEAR(q.z, std::sqrt(0.5f), kEps);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), kEps);
    EXPECT_VEC3_NEAR(Rotate(q, D3DXVECTOR3(1, 0, 0)), 0, 1, 0);
}

// The three angles act in the order roll, pitch, yaw, whatever the order of the parameters. The
// cases with two or three quarter turns would end on another axis if that order changed.
TEST(D3DXMath, YawPitchRoll)
{
    struct Case
    {
        float yaw, pitch, roll;
        D3DXVECTOR3 in, out;
    };
    const Case cases[] = {
        {0, 0, 90, {1, 0, 0}, {0, 1, 0}},  // roll about Z
        {90, 0, 0, {0, 0, 1}, {1, 0, 0}},  // yaw about Y
        {0, 90, 0, {0, 1, 0}, {0, 0, 1}},  // pitch about X
        {90, 90, 0, {0, 1, 0}, {1, 0, 0}}, // pitch first (Y to Z), then yaw (Z to X)
        {0, 90, 90, {1, 0, 0}, {0, 0, 1}}, // roll first (X to Y), then pitch (Y to Z)
        {90, 0, 90, {1, 0, 0}, {0, 1, 0}}, // roll X to Y, yaw leaves Y
        {90, 90, 90, {1, 0, 0}, {1, 0, 0}}, // X to Y to Z to X
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch << " " << c.roll);
        D3DXMATRIX m;
        D3DXMatrixRotationYawPitchRoll(&m, D3DXToRadian(c.yaw), D3DXToRadian(c.pitch), D3DXToRadian(c.roll));
        EXPECT_VEC3_NEAR(Rotate(m, c.in), c.out.x, c.out.y, c.out.z);

        D3DXQUATERNION q;
        D3DXQuaternionRotationYawPitchRoll(&q, D3DXToRadian(c.yaw), D3DXToRadian(c.pitch), D3DXToRadian(c.roll));
        // The quaternion is compared through its matrix, because q and -q give the same matrix and
        // either sign is a right answer.
        D3DXMATRIX mq;
        D3DXMatrixRotationQuaternion(&mq, &q);
        ExpectMatrixNear(mq, m);
    }
}

TEST(D3DXMath, QuaternionMultiplyIsFirstThenSecond)
{
    D3DXQUATERNION qz, qx, q;
    D3DXVECTOR3 z(0, 0, 1), x(1, 0, 0);
    D3DXQuaternionRotationAxis(&qz, &z, kQuarter);
    D3DXQuaternionRotationAxis(&qx, &x, kQuarter);
    // X turns to Y about Z, then Y turns to Z about X.
    D3DXQuaternionMultiply(&q, &qz, &qx);
    EXPECT_VEC3_NEAR(Rotate(q, D3DXVECTOR3(1, 0, 0)), 0, 0, 1);
    // Operator form and aliasing agree.
    EXPECT_EQ(qz * qx, q);
    D3DXQUATERNION alias = qz;
    D3DXQuaternionMultiply(&alias, &alias, &qx);
    EXPECT_EQ(alias, q);

    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i)
    {
        D3DXQUATERNION a = RandomUnitQuaternion(rng), b = RandomUnitQuaternion(rng), ab;
        D3DXQuaternionMultiply(&ab, &a, &b);
        D3DXMATRIX ma, mb, mab;
        D3DXMatrixRotationQuaternion(&ma, &a);
        D3DXMatrixRotationQuaternion(&mb, &b);
        D3DXMatrixRotationQuaternion(&mab, &ab);
        // With row vectors ma * mb turns by a first and then by b, the same order as the
        // quaternion product, so both routes must give one matrix.
        ExpectMatrixNear(mab, ma * mb, 1e-5f);
    }
}

TEST(D3DXMath, MatrixQuaternionRoundTrip)
{
    // Each branch of the conversion: positive trace, then each largest diagonal.
    const D3DXQUATERNION fixed[] = {
        {0, 0, 0, 1},
        {1, 0, 0, 0},
        {0, 1, 0, 0},
        {0, 0, 1, 0},
        {0.6f, 0.0f, 0.0f, 0.8f},
    };
    // The trace of the 3x3 part is 4w² - 1. The identity gives 3 and the last entry 4 * 0.64 - 1 =
    // 1.56, both positive; the three half turns have w = 0 and give -1, each with its own largest
    // diagonal element.
    for (const D3DXQUATERNION& q : fixed)
    {
        D3DXMATRIX m;
        D3DXQUATERNION back;
        D3DXMatrixRotationQuaternion(&m, &q);
        D3DXQuaternionRotationMatrix(&back, &m);
        ExpectSameRotation(back, q);
    }
    std::mt19937 rng(42);
    for (int i = 0; i < 1000; ++i)
    {
        D3DXQUATERNION q = RandomUnitQuaternion(rng), back;
        D3DXMATRIX m;
        D3DXMatrixRotationQuaternion(&m, &q);
        D3DXQuaternionRotationMatrix(&back, &m);
        ExpectSameRotation(back, q);
    }
}

TEST(D3DXMath, Slerp)
{
    D3DXQUATERNION id(0, 0, 0, 1), q90, q45, out;
    D3DXVECTOR3 z(0, 0, 1);
    D3DXQuaternionRotationAxis(&q90, &z, kQuarter);
    D3DXQuaternionRotationAxis(&q45, &z, kQuarter * 0.5f);

    D3DXQuaternionSlerp(&out, &id, &q90, 0.5f);
    ExpectSameRotation(out, q45, 1e-5f);
    EXPECT_NEAR(D3DXQuaternionLength(&out), 1.0f, 1e-5f);

    // -q90 is the same rotation: the shorter arc still passes 45 degrees.
    D3DXQUATERNION neg = -q90;
    D3DXQuaternionSlerp(&out, &id, &neg, 0.5f);
    ExpectSameRotation(out, q45, 1e-5f);
    // The result stays on the same side as the start quaternion, whose w is 1, so -q90 is the one
    // whose sign is turned.
    EXPECT_GT(out.w, 0.0f);

    D3DXQuaternionSlerp(&out, &id, &q90, 0.0f);
    ExpectSameRotation(out, id, 1e-6f);
    D3DXQuaternionSlerp(&out, &id, &q90, 1.0f);
    ExpectSameRotation(out, q90, 1e-6f);

    // Nearly parallel: linear blend, no NaN.
    D3DXQUATERNION close;
    // For an angle this small the dot product rounds to 1 in a float, so the sine that slerp
    // divides by would be 0. Interpolating equal quaternions is the extreme case, and it must give
    // back exactly the input.
    D3DXQuaternionRotationAxis(&close, &z, 1e-5f);
    D3DXQuaternionSlerp(&out, &id, &close, 0.5f);
    EXPECT_FALSE(std::isnan(out.w));
    EXPECT_NEAR(out.w, 1.0f, 1e-6f);
    D3DXQuaternionSlerp(&out, &id, &id, 0.3f);
    EXPECT_EQ(out, id);

    D3DXQUATERNION big(0, 0, 3, 4);
    D3DXQuaternionNormalize(&big, &big);
    EXPECT_NEAR(big.z, 0.6f, kEps);
    EXPECT_NEAR(big.w, 0.8f, kEps);
}

TEST(D3DXMath, MultiplyInverseAndAliasing)
{
    D3DXMATRIX r, t, a;
    D3DXMatrixRotationZ(&r, kQuarter);
    D3DXMatrixTranslation(&t, 10, 0, 0);
    // A = rotate then translate: X goes to (10, 1, 0).
    D3DXMatrixMultiply(&a, &r, &t);
    EXPECT_VEC3_NEAR(Rotate(a, D3DXVECTOR3(1, 0, 0)), 10, 1, 0);
    D3DXMATRIX alias = r;
    D3DXMatrixMultiply(&alias, &alias, &t);
    EXPECT_EQ(alias, a);
    alias = t;
    D3DXMatrixMultiply(&alias, &r, &alias);
    EXPECT_EQ(alias, a);

    D3DXMATRIX inv, id;
    D3DXMatrixIdentity(&id);
    ASSERT_NE(D3DXMatrixInverse(&inv, nullptr, &a), nullptr);
    ExpectMatrixNear(a * inv, id);
    // The rigid inverse is meant for a rotation with a translation and nothing else. A is such a
    // matrix, so the general inverse must agree with it.
    D3DXMATRIX rigid;
    D3DXMatrixInverseRigid(&rigid, &a);
    ExpectMatrixNear(rigid, inv);

    // A general matrix.
    D3DXMATRIX g(2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 4, 0, 1, 2, 3, 1);
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &g), nullptr);
    EXPECT_NEAR(det, 25.0f, 1e-4f); // 2*12 - 1*(-1) = 25
    ExpectMatrixNear(g * inv, id);
    ExpectMatrixNear(inv * g, id);

    // Singular: null, output untouched.
    D3DXMATRIX s;
    // Scaling y by 0 flattens space, which nothing can undo. The determinant is still written,
    // replacing the 25 from above, while the output matrix keeps its old content.
    D3DXMatrixScaling(&s, 1, 0, 1);
    D3DXMATRIX keep = t;
    EXPECT_EQ(D3DXMatrixInverse(&keep, &det, &s), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(keep, t);

    D3DXMatrixScaling(&s, 2, 3, 4);
    EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&s), 24.0f);
    D3DXMATRIX tr;
    D3DXMatrixTranspose(&tr, &g);
    EXPECT_EQ(tr._12, g._21);
    EXPECT_EQ(tr._41, g._14);
}

TEST(D3DXMath, ProjectionsMapNearAndFarToDepthZeroAndOne)
{
    const float zn = 0.5f, zf = 100.0f;
    D3DXMATRIX p;
    D3DXVECTOR3 out;

    D3DXMatrixPerspectiveFovRH(&p, kQuarter, 4.0f / 3.0f, zn, zf);
    // This element copies -z into w. A right-handed camera looks along -Z, so w is the positive
    // distance in front of it, and dividing by it makes far things small. The left-handed form
    // below uses +1.
    EXPECT_EQ(p._34, -1.0f);
    EXPECT_EQ(p._44, 0.0f);
    D3DXVECTOR3 nearPt(0, 0, -zn), farPt(0, 0, -zf);
    D3DXVec3TransformCoord(&out, &nearPt, &p);
    EXPECT_NEAR(out.z, 0.0f, 1e-5f);
    D3DXVec3TransformCoord(&out, &farPt, &p);
    EXPECT_NEAR(out.z, 1.0f, 1e-5f);
    // The top of the field of view at distance 1 maps to y = 1.
    D3DXVECTOR3 top(0, std::tan(kQuarter * 0.5f), -1.0f);
    D3DXVec3TransformCoord(&out, &top, &p);
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);

    D3DXMatrixPerspectiveFovLH(&p, kQuarter, 1.0f, zn, zf);
    EXPECT_EQ(p._34, 1.0f);
    nearPt.z = zn;
    farPt.z = zf;
    D3DXVec3TransformCoord(&out, &nearPt, &p);
    EXPECT_NEAR(out.z, 0.0f, 1e-5f);
    D3DXVec3TransformCoord(&out, &farPt, &p);
    EXPECT_NEAR(out.z, 1.0f, 1e-5f);

    // Off-centre perspective: the near rectangle's corners go to (-1,-1) and (1,1).
    D3DXMatrixPerspectiveOffCenterRH(&p, -1, 3, -2, 2, 1, 10);
    // The rectangle given is x from -1 to 3 and y from -2 to 2 on the near plane at distance 1, so
    // its corners have z = -1 and come out at depth 0.
    D3DXVECTOR3 c1(-1, -2, -1), c2(3, 2, -1);
    D3DXVec3TransformCoord(&out, &c1, &p);
    EXPECT_VEC3_NEAR(out, -1, -1, 0);
    D3DXVec3TransformCoord(&out, &c2, &p);
    EXPECT_VEC3_NEAR(out, 1, 1, 0);
    D3DXMatrixPerspectiveRH(&p, 2, 2, 1, 10);
    D3DXVECTOR3 c3(1, 1, -1);
    D3DXVec3TransformCoord(&out, &c3, &p);
    EXPECT_VEC3_NEAR(out, 1, 1, 0);

    D3DXMatrixOrthoRH(&p, 20, 10, zn, zf);
    // A box 20 wide and 10 high reaches 10 and 5 from its centre. One corner is taken on the near
    // plane and the opposite one on the far plane.
    D3DXVECTOR3 o1(10, 5, -zn), o2(-10, -5, -zf);
    D3DXVec3TransformCoord(&out, &o1, &p);
    EXPECT_VEC3_NEAR(out, 1, 1, 0);
    D3DXVec3TransformCoord(&out, &o2, &p);
    EXPECT_VEC3_NEAR(out, -1, -1, 1);
    D3DXMatrixOrthoLH(&p, 20, 10, zn, zf);
    o1.z = zn;
    o2.z = zf;
    D3DXVec3TransformCoord(&out, &o1, &p);
    EXPECT_VEC3_NEAR(out, 1, 1, 0);
    D3DXVec3TransformCoord(&out, &o2, &p);
    EXPECT_VEC3_NEAR(out, -1, -1, 1);

    D3DXMatrixOrthoOffCenterRH(&p, 0, 640, 480, 0, 0, 1);
    // Bottom is 480 and top is 0, so y grows downwards as on a screen. The point (0, 480) is then
    // the bottom left corner and maps to (-1, -1), and (640, 0) maps to (1, 1).
    D3DXVECTOR3 s1(0, 480, 0), s2(640, 0, -1);
    D3DXVec3TransformCoord(&out, &s1, &p);
    EXPECT_VEC3_NEAR(out, -1, -1, 0);
    D3DXVec3TransformCoord(&out, &s2, &p);
    EXPECT_VEC3_NEAR(out, 1, 1, 1);
    D3DXMatrixOrthoOffCenterLH(&p, 0, 640, 480, 0, 0, 1);
    s2.z = 1;
    D3DXVec3TransformCoord(&out, &s2, &p);
    EXPECT_VEC3_NEAR(out, 1, 1, 1);
}

TEST(D3DXMath, LookAt)
{
    // Z-up world, eye at the origin looking along +Y.
    D3DXVECTOR3 eye(0, 0, 0), at(0, 1, 0), up(0, 0, 1), out;
    D3DXMATRIX v;
    D3DXMatrixLookAtRH(&v, &eye, &at, &up);
    D3DXVECTOR3 ahead(0, 5, 0), above(0, 0, 1), right(1, 0, 0);
    EXPECT_VEC3_NEAR(Rotate(v, ahead), 0, 0, -5);
    EXPECT_VEC3_NEAR(Rotate(v, above), 0, 1, 0);
    EXPECT_VEC3_NEAR(Rotate(v, right), 1, 0, 0);

    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    EXPECT_VEC3_NEAR(Rotate(v, ahead), 0, 0, 5);
    EXPECT_VEC3_NEAR(Rotate(v, above), 0, 1, 0);
    // x = up x forward: the right-handed world appears mirrored.
    EXPECT_VEC3_NEAR(Rotate(v, right), -1, 0, 0);

    // A moved eye: the eye itself maps to the view origin.
    D3DXVECTOR3 eye2(3, 4, 5), at2(0, 0, 0);
    D3DXMatrixLookAtRH(&v, &eye2, &at2, &up);
    EXPECT_VEC3_NEAR(Rotate(v, eye2), 0, 0, 0);
    D3DXVec3TransformCoord(&out, &at2, &v);
    // The target lies straight ahead, so only z is left: minus its distance from the eye, the root
    // of 9 + 16 + 25.
    EXPECT_VEC3_NEAR(out, 0, 0, -std::sqrt(50.0f));
}

TEST(D3DXMath, ProjectUnproject)
{
    D3DXVIEWPORT vp = {0, 0, 640, 480, 0.0f, 1.0f};
    D3DXMATRIX proj, view, world;
    D3DXMatrixPerspectiveFovRH(&proj, kQuarter, 640.0f / 480.0f, 1.0f, 100.0f);
    D3DXVECTOR3 eye(0, -10, 0), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    D3DXMatrixIdentity(&world);

    D3DXVECTOR3 screen, back;
    D3DXVec3Project(&screen, &at, &vp, &proj, &view, &world);
    EXPECT_NEAR(screen.x, 320.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 240.0f, 1e-3f);

    // Above the centre is higher on screen (smaller y).
    D3DXVECTOR3 higher(0, 0, 1);
    // A null world matrix stands for the identity. The point is 1 up at a distance of 10, and with
    // a 90 degree field of view that is 0.1 of the half height, so y should be about 240 - 24 =
    // 216.
    D3DXVec3Project(&screen, &higher, &vp, &proj, &view, nullptr);
    EXPECT_LT(screen.y, 240.0f);

    D3DXVECTOR3 p(1.5f, 3.0f, -2.0f);
    D3DXVec3Project(&screen, &p, &vp, &proj, &view, &world);
    ASSERT_NE(D3DXVec3Unproject(&back, &screen, &vp, &proj, &view, &world), nullptr);
    // The tolerance is wider than kEps, since the way there and back scales to pixels, divides by
    // the distance and inverts matrices, and the rounding adds up.
    EXPECT_NEAR(back.x, p.x, 1e-3f);
    EXPECT_NEAR(back.y, p.y, 1e-3f);
    EXPECT_NEAR(back.z, p.z, 1e-3f);
}

TEST(D3DXMath, Planes)
{
    D3DXVECTOR3 a(0, 0, 2), b(1, 0, 2), c(0, 1, 2);
    D3DXPLANE p;
    // The normal is (b - a) x (c - a), here X x Y = Z, so the order of the points decides which
    // side is positive. With z = 2 on the plane, d has to be -2.
    D3DXPlaneFromPoints(&p, &a, &b, &c);
    EXPECT_NEAR(p.c, 1.0f, kEps);
    EXPECT_NEAR(p.d, -2.0f, kEps);
    D3DXVECTOR3 q(5, 5, 7);
    EXPECT_NEAR(D3DXPlaneDotCoord(&p, &q), 5.0f, kEps);

    D3DXVECTOR3 l1(1, 1, 0), l2(1, 1, 4), hit;
    // The line climbs from z = 0 to z = 4 and meets the plane halfway. The next one stays at z =
    // 0, parallel to the plane, and gives null.
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &p, &l1, &l2), nullptr);
    EXPECT_VEC3_NEAR(hit, 1, 1, 2);
    D3DXVECTOR3 l3(0, 0, 0), l4(1, 0, 0);
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &p, &l3, &l4), nullptr);

    D3DXPLANE unnormal(0, 0, 4, -8);
    // The whole plane is divided by the normal's length of 4, d included, or it would move.
    D3DXPlaneNormalize(&unnormal, &unnormal);
    EXPECT_EQ(unnormal, D3DXPLANE(0, 0, 1, -2));

    // Mirror in z = 2.
    D3DXMATRIX m;
    D3DXMatrixReflect(&m, &p);
    // The point q is 5 above the plane, so its image is 5 below it, at z = 2 - 5 = -3.
    EXPECT_VEC3_NEAR(Rotate(m, q), 5, 5, -3);
}

TEST(D3DXMath, ColourPacking)
{
    D3DXCOLOR c(1.0f, 0.5f, 0.0f, 1.0f);
    // Packed from the top byte down as alpha, red, green, blue. A green of 0.5 is 127.5 in 255
    // steps and has to round up to 0x80, not be cut to 0x7F.
    EXPECT_EQ(uint32_t(c), 0xFFFF8000u);
    D3DXCOLOR back(0x80FF0000u);
    EXPECT_FLOAT_EQ(back.r, 1.0f);
    EXPECT_FLOAT_EQ(back.a, 128.0f / 255.0f);
    // Values outside 0 to 1 are clamped before packing; otherwise they could spill into the
    // neighbouring channels.
    EXPECT_EQ(uint32_t(D3DXCOLOR(2.0f, -1.0f, 0.0f, 1.0f)), 0xFFFF0000u);
}
