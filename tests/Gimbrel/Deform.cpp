/*
 * Tests bending a model between two ends that each follow their own placement, as with a piece of
 * road. BuildPath turns the two ends into either a straight axis or a row of samples along a
 * curve; MapPoint then finds where a point lies along that path and blends the two placements
 * there. The path has to be built again after the ends change. Other tests compare the vertex
 * functions with MapPoint, and cover the bounds, both stream encodings and the road parameter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Deform.h"
#include "Gimbrel/Geometry.h"
#include "Platform/Math/D3DXMath.h"

namespace
{

// The angle is in radians, about the z axis. Since all the rotations here share this axis, their
// angles can simply be added or averaged.
D3DXQUATERNION RotationZ(float angle)
{
    D3DXQUATERNION q;
    QuatSetAxisAngle(&q, g_UnitZ, angle);
    return q;
}

// The rotation writes four components; the fourth is dropped. It serves as an independent
// reference for the turned normals.
D3DXVECTOR3 Rotate(const D3DXQUATERNION& q, const D3DXVECTOR3& v)
{
    D3DXVECTOR4 out;
    QuatRotateVector(&out, q, v);
    return D3DXVECTOR3(out.x, out.y, out.z);
}

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Same rotation (q and -q alike).
void ExpectSameRotation(const D3DXQUATERNION& a, const D3DXQUATERNION& b)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // so 1 and -1 both mean no difference.
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

// Left out, a placement is the identity, so that end stays where the model has it.
ADeformer Deformer(const ADeformEnd& first, const ADeformEnd& second, const ADeformPlacement& firstPlacement = {},
                   const ADeformPlacement& secondPlacement = {})
{
    ADeformer deformer;
    deformer.FirstPlacement = firstPlacement;
    deformer.SecondPlacement = secondPlacement;
    deformer.FirstEnd = first;
    deformer.SecondEnd = second;
    return deformer;
}

// A quarter bend in model space: from the origin along +x to (10, 10, 0)
// along +y.
ADeformer QuarterBend(const ADeformPlacement& firstPlacement = {}, const ADeformPlacement& secondPlacement = {})
{
    // The directions serve as curve tangents, and their length of 15 shapes the bend. Their dot
    // product is 0, which makes the path curved.
    return Deformer(ADeformEnd(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(15, 0, 0)),
                    ADeformEnd(D3DXVECTOR3(10, 10, 0), D3DXVECTOR3(0, 15, 0)), firstPlacement, secondPlacement);
}

} // namespace

TEST(Deform, BuildPathStraightWhenEndsNearlyParallel)
{
    // Dot product 1 of the stored directions: straight, though not parallel.
    ADeformer deformer = Deformer(ADeformEnd(D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(1, 0, 0)),
                                  ADeformEnd(D3DXVECTOR3(8, 0, 0), D3DXVECTOR3(1, 0, 0.1f)));
    ADeformPath path;
    deformer.BuildPath(&path);
    // The x parts alone give 1 * 1 = 1; the slight z part of the second direction does not count
    // against it.
    EXPECT_EQ(path.Straight, 1);
    EXPECT_EQ(path.Axis, D3DXVECTOR3(1, 0, 0));
    // Start and End are the positions of the two ends measured along the axis, here their x values
    // 2 and 8.
    EXPECT_EQ(path.Start, 2.0f);
    EXPECT_EQ(path.End, 8.0f);
    EXPECT_EQ(path.SampleCount, 0);

    // The axis is normalised; the dot product uses the stored lengths.
    deformer.FirstEnd.Direction = D3DXVECTOR3(0, 3, 0);
    // 3 * 0.34 = 1.02 reaches the limit of 1, so the path stays straight.
    deformer.SecondEnd.Direction = D3DXVECTOR3(0, 0.34f, 0);
    deformer.BuildPath(&path);
    EXPECT_EQ(path.Straight, 1);
    ExpectNear(path.Axis, D3DXVECTOR3(0, 1, 0), 1e-6f);

    // 3 * 0.32 = 0.96 falls short, so the path is curved although both directions are exactly
    // parallel. The lengths matter as much as the angle.
    deformer.SecondEnd.Direction = D3DXVECTOR3(0, 0.32f, 0);
    deformer.BuildPath(&path);
    EXPECT_EQ(path.Straight, 0);
    EXPECT_EQ(path.SampleCount, ADeformPath::kSampleCount);
}

TEST(Deform, BuildPathCurvedSamples)
{
    ADeformer deformer = QuarterBend();
    ADeformPath path;
    deformer.BuildPath(&path);
    ASSERT_EQ(path.Straight, 0);
    ASSERT_EQ(path.SampleCount, 20);

    // The two end samples hold the exact positions, with directions brought to unit length.
    EXPECT_EQ(path.Samples[0].Position, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(path.Samples[0].Direction, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(path.Samples[19].Position, D3DXVECTOR3(10, 10, 0));
    EXPECT_EQ(path.Samples[19].Direction, D3DXVECTOR3(0, 1, 0));
    // The samples next to the ends keep the stored directions.
    EXPECT_EQ(path.Samples[1].Direction, D3DXVECTOR3(15, 0, 0));
    // Code using these two samples cannot assume a unit direction, as their length is still 15.
    EXPECT_EQ(path.Samples[18].Direction, D3DXVECTOR3(0, 15, 0));

    for (int k = 1; k < 19; ++k)
    {
        // Twenty samples make 19 equal steps of the curve parameter, so sample k lies at k / 19.
        D3DXVECTOR3 expected;
        D3DXVec3Hermite(&expected, &deformer.FirstEnd.Position, &deformer.FirstEnd.Direction,
                        &deformer.SecondEnd.Position, &deformer.SecondEnd.Direction, k / 19.0f);
        ExpectNear(path.Samples[k].Position, expected, 1e-4f);
        // Samples 1 and 18 are left out because they keep the end tangents instead of a chord.
        if (k > 1 && k < 18)
        {
            // An inner direction is the unit vector from the previous sample to the next one, not
            // the derivative of the curve.
            D3DXVECTOR3 chord = path.Samples[k + 1].Position - path.Samples[k - 1].Position;
            D3DXVec3Normalize(&chord, &chord);
            ExpectNear(path.Samples[k].Direction, chord, 1e-6f);
        }
    }

    // Afterwards the path is neither straight nor sampled; a count of 0 marks the samples as gone.
    path.Clear();
    EXPECT_EQ(path.Straight, 0);
    EXPECT_EQ(path.Axis, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(path.Start, 0.0f);
    EXPECT_EQ(path.End, 0.0f);
    EXPECT_EQ(path.SampleCount, 0);
}

TEST(Deform, StraightIdentityMapsEveryPointToItself)
{
    // Ends on the axis through the origin, directions the chord between them.
    ADeformer deformer = Deformer(ADeformEnd(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0)),
                                  ADeformEnd(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(10, 0, 0)));
    ADeformPath path;
    deformer.BuildPath(&path);
    // The dot product is 10 * 10 = 100, far above the limit of 1.
    ASSERT_EQ(path.Straight, 1);

    // The points lie before, between and beyond the ends, with sideways offsets that must survive
    // the mapping.
    const D3DXVECTOR3 points[] = {{-3, 1, 2}, {0, 0, 0}, {0.5f, -2, 1}, {5, 3, -4}, {9.9f, 0, 7}, {10, 1, 1}, {14, -1, 0}};
    for (const D3DXVECTOR3& p : points)
    {
        ADeformPlacement mapped;
        // Starts outside 0..1, so a parameter that was not written cannot pass.
        float parameter = -1.0f;
        deformer.MapPoint(&mapped, p, path, &parameter);
        ExpectNear(mapped.Position, p, 1e-4f);
        ExpectSameRotation(mapped.Rotation, g_IdentityQuaternion);
        // The parameter is the distance along the axis over the length of 10, clamped: -3 gives 0,
        // 9.9 gives 0.99 and 14 gives 1.
        EXPECT_NEAR(parameter, std::fmin(std::fmax(p.x / 10.0f, 0.0f), 1.0f), 1e-6f);
    }
}

TEST(Deform, StraightPathOutsideTheEndsMovesRigidly)
{
    // The two placements differ in both position and rotation, so using the wrong one cannot go
    // unnoticed.
    const ADeformPlacement first(D3DXVECTOR3(100, 50, 0), RotationZ(0.5f));
    const ADeformPlacement second(D3DXVECTOR3(-20, 7, 3), RotationZ(-1.2f));
    ADeformer deformer = Deformer(ADeformEnd(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0)),
                                  ADeformEnd(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(1, 0, 0)), first, second);
    ADeformPath path;
    deformer.BuildPath(&path);
    ASSERT_EQ(path.Straight, 1);

    struct Case
    {
        D3DXVECTOR3 point;
        const ADeformPlacement* placement;
        float parameter;
    };
    // The points exactly on the ends, x = 0 and x = 10, already belong to the rigid parts.
    const Case cases[] = {
        {D3DXVECTOR3(-1, 2, 0), &first, 0.0f},
        {D3DXVECTOR3(0, 0, 0), &first, 0.0f},
        {D3DXVECTOR3(10, 0, 0), &second, 1.0f},
        {D3DXVECTOR3(12, -1, 4), &second, 1.0f},
    };
    for (const Case& c : cases)
    {
        ADeformPlacement mapped;
        float parameter = -1.0f;
        deformer.MapPoint(&mapped, c.point, path, &parameter);
        D3DXVECTOR3 expected;
        c.placement->TransformPoint(&expected, c.point);
        // Compared exactly: outside the ends there is no blending, so the result must equal the
        // plain transform bit for bit.
        EXPECT_EQ(mapped.Position, expected);
        EXPECT_EQ(mapped.Rotation, c.placement->Rotation);
        EXPECT_EQ(parameter, c.parameter);
    }

    // Halfway, the rotation is halfway between the placements'.
    ADeformPlacement mapped;
    float parameter = -1.0f;
    deformer.MapPoint(&mapped, D3DXVECTOR3(5, 0, 0), path, &parameter);
    EXPECT_FLOAT_EQ(parameter, 0.5f);
    // The mean of 0.5 and -1.2 is -0.35.
    ExpectSameRotation(mapped.Rotation, RotationZ(-0.35f));
}

TEST(Deform, TransformPointRotatesThenMoves)
{
    const ADeformPlacement placement(D3DXVECTOR3(1, 2, 3), RotationZ(static_cast<float>(M_PI) / 2));
    D3DXVECTOR3 out;
    // The quarter turn takes (1, 0, 5) to (0, 1, 5), and adding (1, 2, 3) gives (1, 3, 8). Moving
    // first would give a different point.
    placement.TransformPoint(&out, D3DXVECTOR3(1, 0, 5));
    ExpectNear(out, D3DXVECTOR3(1, 3, 8), 1e-6f);
}

TEST(Deform, CurvedPathEndsLandOnThePlacements)
{
    // Neither placement matches the other or the identity, so each end shows which one moved it.
    const ADeformPlacement first(D3DXVECTOR3(30, -5, 2), RotationZ(0.3f));
    const ADeformPlacement second(D3DXVECTOR3(-4, 12, 1), RotationZ(2.0f));
    ADeformer deformer = QuarterBend(first, second);
    ADeformPath path;
    deformer.BuildPath(&path);
    ASSERT_EQ(path.SampleCount, 20);

    // The first end, and points beside and behind it, move with the first
    // placement.
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 2, 1), D3DXVECTOR3(-3, -1, 0)})
    {
        ADeformPlacement mapped;
        float parameter = -1.0f;
        deformer.MapPoint(&mapped, p, path, &parameter);
        D3DXVECTOR3 expected;
        // None of these points lies ahead of the first end along its direction +x, so the sideways
        // offsets must turn with the placement too.
        first.TransformPoint(&expected, p);
        ExpectNear(mapped.Position, expected, 1e-4f);
        ExpectSameRotation(mapped.Rotation, first.Rotation);
        EXPECT_EQ(parameter, 0.0f);
    }

    // The last sample maps at or just below 1, next to where the region that
    // moves with the second placement begins.
    ADeformPlacement atEnd, beyond;
    float endParameter = -1.0f, beyondParameter = -1.0f;
    deformer.MapPoint(&atEnd, deformer.SecondEnd.Position, path, &endParameter);
    // A hundredth further along +y, the direction of the second end, which puts the point clearly
    // beyond the curve.
    deformer.MapPoint(&beyond, deformer.SecondEnd.Position + D3DXVECTOR3(0, 0.01f, 0), path, &beyondParameter);
    // Rounding may leave the last sample just under 1, so this end is checked as a range while the
    // point beyond it must give exactly 1.
    EXPECT_LE(endParameter, 1.0f);
    EXPECT_GT(endParameter, 0.99f);
    EXPECT_EQ(beyondParameter, 1.0f);
    D3DXVECTOR3 expected;
    second.TransformPoint(&expected, deformer.SecondEnd.Position);
    // The two results lie on either side of a boundary. Holding both to the same target shows that
    // there is no visible jump across it.
    ExpectNear(atEnd.Position, expected, 0.05f);
    ExpectNear(beyond.Position, expected, 0.05f);
    ExpectSameRotation(beyond.Rotation, second.Rotation);
}

TEST(Deform, CurvedIdentityKeepsTheCentreLine)
{
    ADeformer deformer = QuarterBend();
    ADeformPath path;
    deformer.BuildPath(&path);
    // Below the first expected parameter, 0, so that the strict comparison also holds for sample
    // 0.
    float previous = -1.0f;
    for (int k = 0; k < 20; ++k)
    {
        ADeformPlacement mapped;
        float parameter = -1.0f;
        deformer.MapPoint(&mapped, path.Samples[k].Position, path, &parameter);
        // With both placements at identity a point on the curve should stay put; the tolerance
        // allows for working between samples instead of on the exact curve.
        ExpectNear(mapped.Position, path.Samples[k].Position, 0.05f);
        EXPECT_GT(parameter, previous) << k;
        // The parameter grows evenly with the sample number, not with the distance travelled:
        // sample 5 is near 5 / 19, about 0.263.
        EXPECT_NEAR(parameter, k / 19.0f, 0.01f) << k;
        previous = parameter;
    }
}

TEST(Deform, CurvedPathWithFewerThanTwoSamplesMovesWithTheSecondPlacement)
{
    const ADeformPlacement second(D3DXVECTOR3(5, 5, 5), RotationZ(1.0f));
    ADeformer deformer = QuarterBend({}, second);
    ADeformPath path;
    deformer.BuildPath(&path);
    // Set by hand, as BuildPath gives 20 here. One sample forms no segment to search, and the
    // mapping has to fall back to the second placement with parameter 1.
    path.SampleCount = 1;
    ADeformPlacement mapped;
    float parameter = -1.0f;
    deformer.MapPoint(&mapped, D3DXVECTOR3(1, 1, 1), path, &parameter);
    D3DXVECTOR3 expected;
    second.TransformPoint(&expected, D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(mapped.Position, expected);
    EXPECT_EQ(parameter, 1.0f);
}

TEST(Deform, CoincidentSamplesGiveNoNaN)
{
    // Both ends at one point without tangents: every sample coincides.
    ADeformer deformer = Deformer(ADeformEnd(D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(0, 0, 0)),
                                  ADeformEnd(D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(0, 0, 0)));
    ADeformPath path;
    deformer.BuildPath(&path);
    // The dot product of two zero tangents is 0, so this counts as curved. All chords then have
    // length zero, and dividing by such a length would give NaN.
    ASSERT_EQ(path.SampleCount, 20);
    ADeformPlacement mapped;
    float parameter = -1.0f;
    deformer.MapPoint(&mapped, D3DXVECTOR3(2, 3, 4), path, &parameter);
    // The point falls to the first end, whose placement is the identity, so it comes back
    // unchanged.
    EXPECT_EQ(parameter, 0.0f);
    ExpectNear(mapped.Position, D3DXVECTOR3(2, 3, 4), 1e-5f);
}

TEST(Deform, DeformVertexTurnsTheNormal)
{
    // Just the second end turns, by a quarter, so the rotation applied depends on where the vertex
    // lies.
    const ADeformPlacement second(D3DXVECTOR3(0, 0, 0), RotationZ(static_cast<float>(M_PI) / 2));
    ADeformer deformer = Deformer(ADeformEnd(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0)),
                                  ADeformEnd(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(1, 0, 0)), {}, second);
    ADeformPath path;
    deformer.BuildPath(&path);

    // The first point lies beyond the second end and moves rigidly; the second lies at 0.4 of the
    // length and gets a blended rotation.
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(12, 0, 0), D3DXVECTOR3(4, 1, 0)})
    {
        ADeformPlacement mapped;
        // The parameter output is optional, and null leaves it out.
        deformer.MapPoint(&mapped, p, path, nullptr);
        D3DXVECTOR3 position = p, normal(0, 0, 1), tilted(1, 0, 0);
        D3DXVECTOR3 alone = p;
        deformer.DeformVertex(&position, &normal, path);
        deformer.MapPosition(&alone, path);
        // The vertex and position functions must agree exactly with MapPoint, otherwise vertices
        // and separately placed objects would drift apart.
        EXPECT_EQ(position, mapped.Position);
        EXPECT_EQ(alone, mapped.Position);
        // A turn about z leaves this normal alone, so it just shows that nothing else is added.
        // The tilted normal below does the real test.
        ExpectNear(normal, D3DXVECTOR3(0, 0, 1), 1e-6f);
        // The vertex is changed in place, so the input has to be restored before the second call.
        position = p;
        deformer.DeformVertex(&position, &tilted, path);
        ExpectNear(tilted, Rotate(mapped.Rotation, D3DXVECTOR3(1, 0, 0)), 1e-6f);
    }
    D3DXVECTOR3 position(12, 0, 0), normal(1, 0, 0);
    deformer.DeformVertex(&position, &normal, path);
    // The quarter turn takes x = 12 to y = 12. The normal turns the same way but is not moved.
    ExpectNear(position, D3DXVECTOR3(0, 12, 0), 1e-5f);
    ExpectNear(normal, D3DXVECTOR3(0, 1, 0), 1e-6f);
}

TEST(Deform, GetBoundsCoversBothPlacements)
{
    const ADeformPlacement second(D3DXVECTOR3(100, 0, 0), g_IdentityQuaternion);
    ADeformer deformer = QuarterBend({}, second);
    const ABoundingBox model(D3DXVECTOR3(-1, -2, -3), D3DXVECTOR3(1, 2, 3));
    AOrientedBox box;
    deformer.GetBounds(model, &box);
    // Along x the model covers -1..1 at the first placement and 99..101 at the second. The joint
    // range -1..101 has its centre at 50 and a half size of 51.
    ExpectNear(box.Centre, D3DXVECTOR3(50, 0, 0), 1e-4f);
    EXPECT_NEAR(box.GetExtent(0), 51.0f, 1e-4f);
    EXPECT_NEAR(box.GetExtent(1), 2.0f, 1e-4f);
    EXPECT_NEAR(box.GetExtent(2), 3.0f, 1e-4f);

    // Turned and moved by the first placement: the axes follow it.
    deformer.FirstPlacement = ADeformPlacement(D3DXVECTOR3(0, 0, 10), RotationZ(static_cast<float>(M_PI) / 2));
    // With equal placements the union is just the model's own box, turned. Its first axis now
    // points along y but keeps the half size 1, which a box aligned to the world would not.
    deformer.SecondPlacement = deformer.FirstPlacement;
    deformer.GetBounds(model, &box);
    ExpectNear(box.Centre, D3DXVECTOR3(0, 0, 10), 1e-5f);
    ExpectNear(box.GetAxis(0), D3DXVECTOR3(0, 1, 0), 1e-6f);
    EXPECT_NEAR(box.GetExtent(0), 1.0f, 1e-5f);
    EXPECT_NEAR(box.GetExtent(1), 2.0f, 1e-5f);
}

TEST(Deform, StreamRoundTrip)
{
    // All values lie within the ranges of the packed format, up to 2000 for positions and 200 for
    // directions, so clamping plays no part in the errors.
    ADeformer deformer = Deformer(ADeformEnd(D3DXVECTOR3(1.25f, -3.5f, 0.75f), D3DXVECTOR3(12.3f, -0.01f, 150.0f)),
                                  ADeformEnd(D3DXVECTOR3(-40, 8, 2), D3DXVECTOR3(-199.9f, 0.4f, 3.3f)),
                                  ADeformPlacement(D3DXVECTOR3(500, -250, 12), RotationZ(0.7f)),
                                  ADeformPlacement(D3DXVECTOR3(-1999, 3, 1), RotationZ(-2.5f)));
    std::uint8_t buffer[64] = {};
    Gimbrel::TBitStream writer;
    writer.SetBuffer(buffer, sizeof buffer, 1);
    ASSERT_TRUE(deformer.Write(writer));
    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    writer.GetWrittenData(data, size);
    EXPECT_EQ(size, 48); // eight 6-byte vectors and quaternions

    Gimbrel::TBitStream reader;
    // The reader gets just the 48 bytes written, so reading a field too many would fail.
    reader.SetBuffer(buffer, size, 0);
    ADeformer read;
    ASSERT_TRUE(read.Read(reader));
    EXPECT_EQ(reader.GetReadBytePosition(), 48);

    // One step of a 16-bit value over -2000..2000, about 0.061. Rounding costs about half a step,
    // so this leaves some room.
    const float positionStep = 4000.0f / 65535.0f;
    ExpectNear(read.FirstPlacement.Position, deformer.FirstPlacement.Position, positionStep);
    ExpectNear(read.SecondPlacement.Position, deformer.SecondPlacement.Position, positionStep);
    ExpectNear(read.FirstEnd.Position, deformer.FirstEnd.Position, positionStep);
    ExpectNear(read.SecondEnd.Position, deformer.SecondEnd.Position, positionStep);
    ExpectSameRotation(read.FirstPlacement.Rotation, deformer.FirstPlacement.Rotation);
    ExpectSameRotation(read.SecondPlacement.Rotation, deformer.SecondPlacement.Rotation);

    // End directions come back on the 400/65535 grid from -200.
    const float directionStep = 400.0f / 65535.0f;
    for (const auto* pair : {&read.FirstEnd, &read.SecondEnd})
    {
        // The address tells which end is being looked at and selects the matching source values.
        const ADeformEnd& original = pair == &read.FirstEnd ? deformer.FirstEnd : deformer.SecondEnd;
        for (int i = 0; i < 3; ++i)
        {
            float value = pair->Direction[i];
            EXPECT_NEAR(value, original.Direction[i], directionStep / 2 + 1e-4f);
            // Counting steps from -200 must give a whole number. A different range could still
            // pass the closeness test above but would miss this grid.
            float steps = (value + 200.0f) / directionStep;
            EXPECT_NEAR(steps, std::round(steps), 1e-2f);
        }
    }
}

TEST(Deform, StreamRoundTripRawIsExact)
{
    // The x value 2500.125 lies outside the packed range of 2000, so it comes back intact just
    // because the raw encoding is used.
    ADeformer deformer = Deformer(ADeformEnd(D3DXVECTOR3(1.25f, -3.5f, 0.75f), D3DXVECTOR3(0.3f, -0.01f, 0.95f)),
                                  ADeformEnd(D3DXVECTOR3(-40, 8, 2), D3DXVECTOR3(-1, 0, 0)),
                                  ADeformPlacement(D3DXVECTOR3(2500.125f, -250, 12), RotationZ(0.7f)),
                                  ADeformPlacement(D3DXVECTOR3(-1999, 3, 1), RotationZ(-2.5f)));
    std::uint8_t buffer[128] = {};
    Gimbrel::TBitStream writer;
    // Set before the buffer is bound, and it survives the binding. The reader has to choose the
    // same encoding, since the 92 bytes, 48 + 32 + 12, leave no room for a marker.
    writer.SetVectorEncoding(Gimbrel::TVectorEncoding::Raw);
    writer.SetBuffer(buffer, sizeof buffer, 1);
    ASSERT_TRUE(deformer.Write(writer));
    // Four raw vectors, two raw quaternions, two quantised directions.
    EXPECT_EQ(writer.GetWriteBytePosition(), 4 * 12 + 2 * 16 + 2 * 6);

    Gimbrel::TBitStream reader;
    reader.SetVectorEncoding(Gimbrel::TVectorEncoding::Raw);
    reader.SetBuffer(buffer, writer.GetWriteBytePosition(), 0);
    ADeformer read;
    ASSERT_TRUE(read.Read(reader));
    EXPECT_EQ(read.FirstPlacement.Position, deformer.FirstPlacement.Position);
    EXPECT_EQ(read.SecondPlacement.Position, deformer.SecondPlacement.Position);
    EXPECT_EQ(read.FirstEnd.Position, deformer.FirstEnd.Position);
    EXPECT_EQ(read.SecondEnd.Position, deformer.SecondEnd.Position);
    EXPECT_EQ(read.FirstPlacement.Rotation, deformer.FirstPlacement.Rotation);
    EXPECT_EQ(read.SecondPlacement.Rotation, deformer.SecondPlacement.Rotation);
    // Directions are quantised even in raw mode, so this one is compared within a step of about
    // 0.006.
    EXPECT_NEAR(read.FirstEnd.Direction.z, 0.95f, 400.0f / 65535.0f);
}

TEST(Deform, StreamShortOfRoomOrData)
{
    ADeformer deformer = QuarterBend(ADeformPlacement(D3DXVECTOR3(1, 2, 3), RotationZ(1.0f)));
    std::uint8_t buffer[64] = {};
    Gimbrel::TBitStream writer;
    // One byte less than the 48 a packed record needs, so the failure comes at the very end.
    writer.SetBuffer(buffer, 47, 1);
    EXPECT_FALSE(deformer.Write(writer));
    EXPECT_TRUE(writer.HasOverflowed());

    // Binding the buffer again lets the same writer start over with enough room; this complete
    // record feeds the reads below.
    writer.SetBuffer(buffer, sizeof buffer, 1);
    ASSERT_TRUE(deformer.Write(writer));

    // A record cut short fails and leaves the destination as it was.
    Gimbrel::TBitStream reader;
    reader.SetBuffer(buffer, 40, 0);
    // A recognisable position shows whether a failed read has stored anything.
    ADeformer read = Deformer(ADeformEnd(D3DXVECTOR3(7, 7, 7), D3DXVECTOR3(1, 0, 0)), ADeformEnd());
    EXPECT_FALSE(read.Read(reader));
    EXPECT_EQ(read.FirstEnd.Position, D3DXVECTOR3(7, 7, 7));
    // The first rotation lies well within the 40 bytes and could be decoded, yet it stays at
    // identity. A record is taken over as a whole or not at all.
    EXPECT_EQ(read.FirstPlacement.Rotation, g_IdentityQuaternion);

    // A corrupted quaternion (all three flag bits set) is refused.
    buffer[7] |= 0x80;
    // Bytes 6 to 11 hold the first rotation as three words, low byte first, so the top bits sit in
    // bytes 7, 9 and 11.
    buffer[9] |= 0x80;
    buffer[11] |= 0x80;
    reader.SetBuffer(buffer, 48, 0);
    // All 48 bytes are present this time, so the refusal comes from the content and not from the
    // length.
    EXPECT_FALSE(read.Read(reader));
    EXPECT_EQ(read.FirstEnd.Position, D3DXVECTOR3(7, 7, 7));
}

TEST(Deform, RoadCurveParameter)
{
    // Unlike the deformer ends above, these directions have unit length.
    const ADeformEnd a(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
    const ADeformEnd bStraight(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(1, 0, 0));
    const ADeformEnd bBent(D3DXVECTOR3(10, 10, 0), D3DXVECTOR3(0, 1, 0));

    // The end is held by pointer so that rows can choose between the straight and the bent road.
    struct Case
    {
        const ADeformEnd* b;
        D3DXVECTOR3 point;
        float expected;
    };
    // Points within a small margin of an end snap to it: 0.005 gives 0 and 9.995 gives 1. Between
    // them a straight road gives the share of the length, 2.5 / 10 = 0.25, whatever the sideways
    // offset.
    const Case cases[] = {
        {&bStraight, D3DXVECTOR3(0.005f, 0, 0), 0.0f}, // just in front of A
        {&bStraight, D3DXVECTOR3(-4, 3, 0), 0.0f},     // behind A
        {&bStraight, D3DXVECTOR3(10, 0, 0), 1.0f},     // on B
        {&bStraight, D3DXVECTOR3(9.995f, 2, 0), 1.0f}, // within the margin of B
        {&bStraight, D3DXVECTOR3(30, 0, 0), 1.0f},     // beyond B
        {&bStraight, D3DXVECTOR3(5, 1, 0), 0.5f},      // halfway on a straight road
        {&bStraight, D3DXVECTOR3(2.5f, -1, 3), 0.25f},
        {&bBent, D3DXVECTOR3(0.005f, 0, 0), 0.0f},
        {&bBent, D3DXVECTOR3(10, 10, 0), 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RoadCurveParameter(a, *c.b, c.point), c.expected)
            << c.point.x << ", " << c.point.y << ", " << c.point.z;

    // Along a bent road the parameter grows from 0 to 1.
    ADeformer deformer = Deformer(a, bBent);
    ADeformPath path;
    // The directions are at right angles, so the path is sampled and its points can serve as
    // positions on the bent road.
    deformer.BuildPath(&path);
    float previous = 0.0f;
    // The end samples are left out, as the table above covers them; inside, the parameter has to
    // stay strictly between 0 and 1.
    for (int k = 1; k < 19; ++k)
    {
        float t = RoadCurveParameter(a, bBent, path.Samples[k].Position);
        EXPECT_GT(t, previous) << k;
        EXPECT_LT(t, 1.0f) << k;
        previous = t;
    }
}
