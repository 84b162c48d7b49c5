// The placement of a space: a start and an end matrix and two blend planes.
// A transform whose start plane is not the default plane is animated: what
// it carries is placed by the start matrix, the end matrix or a blend of the
// two, depending on where a point lies between the planes.
#pragma once

#include "Platform/Math/D3DXMath.h"

struct RMTransformPlane
{
    D3DXVECTOR3 point;
    D3DXVECTOR3 normal;

    RMTransformPlane();
    bool IsDefault() const;
};

// The function that gives the blend factor of an animated transform at a
// point: 0 at or behind the start plane, 1 at or beyond the end plane.
using RMInterpolationFunction = float (*)(const RMTransformPlane& start, const RMTransformPlane& end,
                                          const D3DXVECTOR3& point);

class RMTransform
{
public:
    RMTransform();

    void SetFromMatrix(const D3DXMATRIX& matrix);
    void SetFromRotation(const D3DXQUATERNION& rotation, const D3DXVECTOR3& position);
    void SetAnimated(const D3DXMATRIX& startMatrix, const D3DXMATRIX& endMatrix, const RMTransformPlane& startPlane,
                     const RMTransformPlane& endPlane);
    bool IsAnimated() const;

    void GetOrientation(D3DXQUATERNION* out) const;
    // The matrix that applies at a world point.
    void GetMatrixAt(D3DXMATRIX* out, const D3DXVECTOR3& point) const;
    void TransformPoint(D3DXVECTOR3* out, const D3DXVECTOR3& point) const;
    void TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3& direction, const D3DXVECTOR3& referencePoint) const;
    void RotateOrientation(D3DXQUATERNION* out, const D3DXQUATERNION& rotation,
                           const D3DXVECTOR3& referencePoint) const;
    // A plain transform at the local position and rotation under this one.
    void ComposeLocal(RMTransform* out, const D3DXVECTOR3& localPosition, const D3DXQUATERNION& localRotation) const;

    const D3DXMATRIX& GetStartMatrix() const { return m_StartMatrix; }
    const D3DXMATRIX& GetEndMatrix() const { return m_EndMatrix; }
    const RMTransformPlane& GetStartPlane() const { return m_StartPlane; }
    const RMTransformPlane& GetEndPlane() const { return m_EndPlane; }

private:
    D3DXMATRIX m_StartMatrix;
    D3DXMATRIX m_EndMatrix;
    RMTransformPlane m_StartPlane;
    RMTransformPlane m_EndPlane;
};
