/*
 * Bends geometry between two placed ends. BuildPath describes the undeformed course from FirstEnd
 * to SecondEnd, either as a straight axis or as sampled curve points. MapPoint then finds where a
 * point lies along that course and moves it rigidly with an end's placement or onto a curve
 * between the two placed ends. MapPosition, DeformVertex and RoadCurveParameter are built on
 * MapPoint, and Write and Read carry the placements and ends through a bit stream. A path depends
 * on the two ends alone, so it must be rebuilt when they change, but not when the placements do.
 */
#include "Gimbrel/Deform.h"

#include <algorithm>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Geometry.h"

namespace
{

// Ends whose directions have at least this dot product bend along a line.
constexpr float kStraightDot = 0.99f;
// 1/19: the curve parameter step between samples.
constexpr float kSampleStep = 0.05263158f;
// Range of the end directions in the stream form.
constexpr float kDirectionRange = 200.0f;
// How far a point must lie past an end plane to count as between the ends.
constexpr float kRoadEndMargin = 0.01f;

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return D3DXVec3Dot(&a, &b); }

D3DXVECTOR3 Normalised(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

D3DXVECTOR3 Rotated(const D3DXQUATERNION& q, const D3DXVECTOR3& v)
{
    D3DXVECTOR4 out;
    QuatRotateVector(&out, q, v);
    return D3DXVECTOR3(out.x, out.y, out.z);
}

// (t^3, t^2, t, 1) * g_HermiteBasis applied to start, end, start tangent and
// end tangent.
D3DXVECTOR3 HermitePoint(float t, const D3DXVECTOR3& start, const D3DXVECTOR3& end, const D3DXVECTOR3& startTangent,
                         const D3DXVECTOR3& endTangent)
{
    D3DXVECTOR4 powers, w;
    Vec4CubicPowers(&powers, t);
    D3DXVec4Transform(&w, &powers, &g_HermiteBasis);
    return start * w.x + end * w.y + startTangent * w.z + endTangent * w.w;
}

} // namespace

// ---------------------------------------------------------------------------

ADeformPlacement::ADeformPlacement() : Position(0.0f, 0.0f, 0.0f), PositionW(0.0f), Rotation(g_IdentityQuaternion) {}

ADeformPlacement::ADeformPlacement(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation)
    : Position(position), PositionW(0.0f), Rotation(rotation)
{
}

void ADeformPlacement::TransformPoint(D3DXVECTOR3* out, const D3DXVECTOR3& point) const
{
    *out = Rotated(Rotation, point) + Position;
}

ADeformEnd::ADeformEnd() : Position(0.0f, 0.0f, 0.0f), PositionW(0.0f), Direction(0.0f, 0.0f, 0.0f), DirectionW(0.0f)
{
}

ADeformEnd::ADeformEnd(const D3DXVECTOR3& position, const D3DXVECTOR3& direction)
    : Position(position), PositionW(0.0f), Direction(direction), DirectionW(0.0f)
{
}

ADeformPath::ADeformPath() { Clear(); }

void ADeformPath::Clear()
{
    // The samples keep their old contents; a count of 0 is what marks them as unusable. MapPoint
    // sends every point through SecondPlacement while the path is in this state.
    Straight = 0;
    Axis = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    AxisW = 0.0f;
    Start = 0.0f;
    End = 0.0f;
    SampleCount = 0;
}

// ---------------------------------------------------------------------------

void ADeformer::BuildPath(ADeformPath* path) const
{
    path->Clear();
    if (Dot(FirstEnd.Direction, SecondEnd.Direction) >= kStraightDot)
    {
        path->Straight = 1;
        path->Axis = Normalised(FirstEnd.Direction);
        // Start and End are distances along the axis, so MapPoint can place a point with a single
        // dot product.
        path->Start = Dot(path->Axis, FirstEnd.Position);
        path->End = Dot(path->Axis, SecondEnd.Position);
        return;
    }

    // kSampleStep has to equal 1 / last, so a change of kSampleCount needs a new step, or the
    // inner samples no longer run evenly from end to end.
    constexpr int last = ADeformPath::kSampleCount - 1;
    ADeformPath::Sample* samples = path->Samples;
    for (ADeformPath::Sample& sample : path->Samples)
    {
        sample.PositionW = 0.0f;
        sample.DirectionW = 0.0f;
    }
    samples[0].Position = FirstEnd.Position;
    samples[0].Direction = Normalised(FirstEnd.Direction);
    samples[last].Position = SecondEnd.Position;
    samples[last].Direction = Normalised(SecondEnd.Direction);
    for (int k = 1; k < last; ++k)
        samples[k].Position = HermitePoint(static_cast<float>(k) * kSampleStep, FirstEnd.Position, SecondEnd.Position,
                                           FirstEnd.Direction, SecondEnd.Direction);
    // A separate loop, because an inner direction is the line between both neighbours, and the
    // next sample's position must already be there.
    for (int k = 1; k < last; ++k)
        samples[k].Direction = Normalised(samples[k + 1].Position - samples[k - 1].Position);
    samples[1].Direction = FirstEnd.Direction;
    samples[last - 1].Direction = SecondEnd.Direction;
    path->SampleCount = ADeformPath::kSampleCount;
}

void ADeformer::MapPoint(ADeformPlacement* out, const D3DXVECTOR3& point, const ADeformPath& path,
                         float* pParameter) const
{
    float parameter = 1.0f;
    D3DXVECTOR3 offset(0.0f, 0.0f, 0.0f);
    bool bent = false;

    if (path.Straight)
    {
        // Up to Start a point moves rigidly with the first placement, from End on with the second.
        // With Start 10 and End 30, a point at 15 gets parameter 5 / 20 = 0.25.
        const float w = Dot(path.Axis, point);
        if (w <= path.Start)
        {
            FirstPlacement.TransformPoint(&out->Position, point);
            out->Rotation = FirstPlacement.Rotation;
            if (pParameter)
                *pParameter = 0.0f;
            return;
        }
        if (w < path.End)
        {
            // The division is sound because w lies strictly between Start and End here, so End is
            // the larger.
            parameter = (w - path.Start) / (path.End - path.Start);
            // Removing the part along the axis leaves the sideways distance, which is put back
            // after bending.
            offset = point - path.Axis * w;
            bent = true;
        }
    }
    else
    {
        const int count = std::min<std::int32_t>(path.SampleCount, ADeformPath::kSampleCount);
        for (int i = 0; i + 1 < count; ++i)
        {
            const ADeformPath::Sample& a = path.Samples[i];
            const D3DXVECTOR3 chord = path.Samples[i + 1].Position - a.Position;
            // How far the point lies past this sample in the sample's direction. A point behind it
            // counts as 0 and so falls into this segment, at its start.
            const float along = std::max(0.0f, Dot(point - a.Position, a.Direction));
            const float alongSq = along * along;
            const float lengthSq = Dot(chord, chord);
            // Longer than the chord means the point lies beyond this segment; the first segment
            // that is long enough takes it.
            if (alongSq > lengthSq)
                continue;
            // Coincident samples leave nothing to divide by: the point sits at
            // the segment's start.
            const float u = lengthSq > 0.0f ? alongSq / lengthSq : 0.0f;
            // u is a ratio of squares, so a point half a chord along has u 0.25. Segment i covers
            // i / (count - 1) to (i + 1) / (count - 1): with count 20, i 4 and u 0.25 the
            // parameter is 4.25 / 19, about 0.224.
            parameter = (static_cast<float>(i) + u) / static_cast<float>(count - 1);
            offset = point - (a.Position + chord * u);
            bent = true;
            break;
        }
    }

    // Reached when the point is past the far end, or when the path has fewer than two samples.
    if (!bent)
    {
        SecondPlacement.TransformPoint(&out->Position, point);
        out->Rotation = SecondPlacement.Rotation;
        if (pParameter)
            *pParameter = 1.0f;
        return;
    }

    // The curve is laid afresh between the ends as their placements carry them, with the
    // directions turned but not shifted. The point goes to the same parameter on this curve, and
    // its offset is turned by the rotation blended for that parameter.
    D3DXVECTOR3 start, end;
    FirstPlacement.TransformPoint(&start, FirstEnd.Position);
    SecondPlacement.TransformPoint(&end, SecondEnd.Position);
    const D3DXVECTOR3 startTangent = Rotated(FirstPlacement.Rotation, FirstEnd.Direction);
    const D3DXVECTOR3 endTangent = Rotated(SecondPlacement.Rotation, SecondEnd.Direction);
    D3DXQuaternionSlerp(&out->Rotation, &FirstPlacement.Rotation, &SecondPlacement.Rotation, parameter);
    out->Position = HermitePoint(parameter, start, end, startTangent, endTangent) + Rotated(out->Rotation, offset);
    out->PositionW = 0.0f;
    if (pParameter)
        *pParameter = parameter;
}

void ADeformer::MapPosition(D3DXVECTOR3* position, const ADeformPath& path) const
{
    ADeformPlacement mapped;
    MapPoint(&mapped, *position, path, nullptr);
    *position = mapped.Position;
}

void ADeformer::DeformVertex(D3DXVECTOR3* position, D3DXVECTOR3* normal, const ADeformPath& path) const
{
    // The result goes to a local first, since position is the input as well. The normal is turned
    // but not moved, and its length is not restored afterwards.
    ADeformPlacement mapped;
    MapPoint(&mapped, *position, path, nullptr);
    *position = mapped.Position;
    *normal = Rotated(mapped.Rotation, *normal);
}

void ADeformer::GetBounds(const ABoundingBox& modelBox, AOrientedBox* out) const
{
    AOrientedBox model;
    model.SetFromBoundingBox(modelBox);

    // Direct3D matrices act on row vectors, so the translation belongs in the fourth row. The
    // final box joins the model box as carried by the first placement with the same box carried by
    // the second; the curve between them is not sampled.
    auto place = [&model](AOrientedBox* placed, const ADeformPlacement& placement) {
        D3DXMATRIX matrix;
        D3DXMatrixRotationQuaternion(&matrix, &placement.Rotation);
        matrix._41 = placement.Position.x;
        matrix._42 = placement.Position.y;
        matrix._43 = placement.Position.z;
        placed->SetTransformed(model, matrix);
    };

    AOrientedBox second;
    place(out, FirstPlacement);
    place(&second, SecondPlacement);
    out->ExtendToBox(second);
}

// Field order and ranges must match Read. The directions are quantised over kDirectionRange even
// in raw encoding, so larger components are clamped. A record takes 48 bytes compact and 92 raw.
// The single results can be ignored because the overflow flag is sticky.
bool ADeformer::Write(Gimbrel::TBitStream& stream) const
{
    Gimbrel::WriteNetVector(stream, FirstPlacement.Position);
    Gimbrel::WriteNetQuaternion(stream, FirstPlacement.Rotation);
    Gimbrel::WriteNetVector(stream, SecondPlacement.Position);
    Gimbrel::WriteNetQuaternion(stream, SecondPlacement.Rotation);
    Gimbrel::WriteNetVector(stream, FirstEnd.Position);
    stream.WriteVector(FirstEnd.Direction, kDirectionRange);
    Gimbrel::WriteNetVector(stream, SecondEnd.Position);
    stream.WriteVector(SecondEnd.Direction, kDirectionRange);
    return !stream.HasOverflowed();
}

bool ADeformer::Read(Gimbrel::TBitStream& stream)
{
    // Read into a copy so that a short record leaves this deformer as it was.
    // A refused quaternion (corrupted record) fails the read as well.
    ADeformer read;
    bool ok = Gimbrel::ReadNetVector(stream, read.FirstPlacement.Position);
    ok &= Gimbrel::ReadNetQuaternion(stream, read.FirstPlacement.Rotation);
    ok &= Gimbrel::ReadNetVector(stream, read.SecondPlacement.Position);
    ok &= Gimbrel::ReadNetQuaternion(stream, read.SecondPlacement.Rotation);
    ok &= Gimbrel::ReadNetVector(stream, read.FirstEnd.Position);
    ok &= stream.ReadVector(read.FirstEnd.Direction, kDirectionRange);
    ok &= Gimbrel::ReadNetVector(stream, read.SecondEnd.Position);
    ok &= stream.ReadVector(read.SecondEnd.Direction, kDirectionRange);
    // The flag also catches a stream that had already failed before this record, even if these
    // fields were read.
    if (!ok || stream.HasOverflowed())
        return false;
    *this = read;
    return true;
}

// ---------------------------------------------------------------------------

float RoadCurveParameter(const ADeformEnd& a, const ADeformEnd& b, const D3DXVECTOR3& point)
{
    // With a unit direction along x and the first end at 0, a point at 0.005 still counts as
    // before the curve. The second test mirrors this: with that end at 10, 9.995 already counts as
    // past it.
    if (Dot(point - a.Position, a.Direction) <= kRoadEndMargin)
        return 0.0f;
    if (Dot(point - b.Position, b.Direction) >= -kRoadEndMargin)
        return 1.0f;

    // The placements keep their defaults because the mapped point is thrown away; the parameter
    // comes from the path and the point.
    ADeformer deformer;
    deformer.FirstEnd = a;
    deformer.SecondEnd = b;
    ADeformPath path;
    deformer.BuildPath(&path);
    ADeformPlacement mapped;
    float parameter = 0.0f;
    deformer.MapPoint(&mapped, point, path, &parameter);
    return parameter;
}
