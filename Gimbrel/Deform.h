// Bending a model between two placed ends.
//
// An ADeformer holds where each end of a model sits in model space (position
// and direction) and where each end must go in the world (position and
// rotation). BuildPath samples the model's centre line once; MapPoint then
// carries any model-space point onto the bent shape. The end directions are
// the Hermite tangents between the ends, so their length shapes the curve.
#pragma once

#include <cstdint>

#include "Platform/Math/D3DXMath.h"

struct ABoundingBox;
struct AOrientedBox;

namespace Gimbrel
{
class TBitStream;
}

// A world placement: position (fourth component carried along) and rotation.
// A new placement is the identity.
struct ADeformPlacement
{
    D3DXVECTOR3 Position;
    float PositionW;
    D3DXQUATERNION Rotation;

    ADeformPlacement();
    ADeformPlacement(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation);

    // The point rotated by the rotation, plus the position.
    void TransformPoint(D3DXVECTOR3* out, const D3DXVECTOR3& point) const;
};

// One end of a model in model space: position and direction (fourth
// components carried along). A new end is all zero.
struct ADeformEnd
{
    D3DXVECTOR3 Position;
    float PositionW;
    D3DXVECTOR3 Direction;
    float DirectionW;

    ADeformEnd();
    ADeformEnd(const D3DXVECTOR3& position, const D3DXVECTOR3& direction);
};

// The sampled centre line of a deformer: a straight axis, or 20 samples of
// the curve between the ends.
struct ADeformPath
{
    enum : std::int32_t
    {
        kSampleCount = 20,
    };

    struct Sample
    {
        D3DXVECTOR3 Position;
        float PositionW;
        D3DXVECTOR3 Direction;
        float DirectionW;
    };

    std::uint8_t Straight;
    // Straight path: the first end's direction normalised, and the axis
    // coordinates of the two ends.
    D3DXVECTOR3 Axis;
    float AxisW;
    float Start;
    float End;
    // Curved path: points and directions of the centre line.
    Sample Samples[kSampleCount];
    std::int32_t SampleCount;

    ADeformPath();
    void Clear();
};

class ADeformer
{
public:
    ADeformPlacement FirstPlacement;
    ADeformPlacement SecondPlacement;
    ADeformEnd FirstEnd;
    ADeformEnd SecondEnd;

    void BuildPath(ADeformPath* path) const;

    // The mapped position and rotation of a model point, and its curve
    // parameter (0 at the first end, 1 at the second). pParameter may be
    // null.
    void MapPoint(ADeformPlacement* out, const D3DXVECTOR3& point, const ADeformPath& path,
                  float* pParameter) const;
    // MapPoint keeping only the position, in place.
    void MapPosition(D3DXVECTOR3* position, const ADeformPath& path) const;
    // The position is mapped and the normal turned with the bend, in place.
    void DeformVertex(D3DXVECTOR3* position, D3DXVECTOR3* normal, const ADeformPath& path) const;
    // The model box placed at the first placement, grown to contain it placed
    // at the second.
    void GetBounds(const ABoundingBox& modelBox, AOrientedBox* out) const;

    // Positions and rotations in the stream's vector encoding, end
    // directions quantised over [-200, 200]. Both return false when the
    // stream has overflowed afterwards.
    bool Write(Gimbrel::TBitStream& stream) const;
    bool Read(Gimbrel::TBitStream& stream);
};

// How far along the curve from end A to end B the point lies: 0 at or behind
// A, 1 at or beyond B.
float RoadCurveParameter(const ADeformEnd& a, const ADeformEnd& b, const D3DXVECTOR3& point);
