/*
 * Places points, directions and rotations by a start matrix, an end matrix or a blend of both. The
 * transforming methods go through GetMatrixAt, which picks the matrix for a given point with the
 * interpolation function held by the global manager. The setters write both matrices and both
 * planes together, so no state from an earlier placement survives.
 */
#include "Layout/RMTransform.h"

#include "Gimbrel/Geometry.h"
#include "Layout/RMManager.h"

namespace
{

// D3DX matrices work on row vectors, so the translation sits in the fourth row.
void SetTranslation(D3DXMATRIX* matrix, const D3DXVECTOR3& position)
{
    matrix->_41 = position.x;
    matrix->_42 = position.y;
    matrix->_43 = position.z;
}

D3DXVECTOR3 GetTranslation(const D3DXMATRIX& matrix) { return D3DXVECTOR3(matrix._41, matrix._42, matrix._43); }

} // namespace

RMTransformPlane::RMTransformPlane() : point(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 0.0f) {}

// A plane with a zero normal is no real plane, so all zeros can mark one that isn't set. A single
// non-zero component makes it count as set.
bool RMTransformPlane::IsDefault() const
{
    return point.x == 0.0f && point.y == 0.0f && point.z == 0.0f && normal.x == 0.0f && normal.y == 0.0f &&
           normal.z == 0.0f;
}

RMTransform::RMTransform()
{
    D3DXMatrixIdentity(&m_StartMatrix);
    D3DXMatrixIdentity(&m_EndMatrix);
}

void RMTransform::SetFromMatrix(const D3DXMATRIX& matrix)
{
    m_StartMatrix = matrix;
    D3DXMatrixIdentity(&m_EndMatrix);
    // Resetting the start plane is what ends an earlier animation; see IsAnimated.
    m_StartPlane = RMTransformPlane();
    m_EndPlane = RMTransformPlane();
}

void RMTransform::SetFromRotation(const D3DXQUATERNION& rotation, const D3DXVECTOR3& position)
{
    D3DXMatrixRotationQuaternion(&m_StartMatrix, &rotation);
    // The rotation call fills the whole matrix, so the translation must be written after it.
    SetTranslation(&m_StartMatrix, position);
    D3DXMatrixIdentity(&m_EndMatrix);
    m_StartPlane = RMTransformPlane();
    m_EndPlane = RMTransformPlane();
}

void RMTransform::SetAnimated(const D3DXMATRIX& startMatrix, const D3DXMATRIX& endMatrix,
                              const RMTransformPlane& startPlane, const RMTransformPlane& endPlane)
{
    m_StartMatrix = startMatrix;
    m_EndMatrix = endMatrix;
    m_StartPlane = startPlane;
    m_EndPlane = endPlane;
}

bool RMTransform::IsAnimated() const { return !m_StartPlane.IsDefault(); }

// Taken from the start matrix, even for an animated transform.
void RMTransform::GetOrientation(D3DXQUATERNION* out) const { QuatFromMatrix(out, m_StartMatrix); }

void RMTransform::GetMatrixAt(D3DXMATRIX* out, const D3DXVECTOR3& point) const
{
    // Without a manager or a function, an animated transform rests at its start matrix.
    RMInterpolationFunction interpolate = g_pRMManager ? g_pRMManager->m_pInterpolationFunction : nullptr;
    if (!IsAnimated() || !interpolate)
    {
        *out = m_StartMatrix;
        return;
    }
    float t = interpolate(m_StartPlane, m_EndPlane, point);
    if (t <= 0.0f)
    {
        *out = m_StartMatrix;
        return;
    }
    if (t >= 1.0f)
    {
        *out = m_EndMatrix;
        return;
    }
    // The rotation is blended along the sphere and the position in a straight line: t 0.25 between
    // x 0 and x 8 gives 2. The result is built from these two alone.
    D3DXQUATERNION startRotation, endRotation, rotation;
    QuatFromMatrix(&startRotation, m_StartMatrix);
    QuatFromMatrix(&endRotation, m_EndMatrix);
    D3DXQuaternionSlerp(&rotation, &startRotation, &endRotation, t);
    D3DXVECTOR3 start = GetTranslation(m_StartMatrix);
    D3DXVECTOR3 end = GetTranslation(m_EndMatrix);
    D3DXVECTOR3 position(start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t,
                         start.z + (end.z - start.z) * t);
    D3DXMatrixRotationQuaternion(out, &rotation);
    SetTranslation(out, position);
}

void RMTransform::TransformPoint(D3DXVECTOR3* out, const D3DXVECTOR3& point) const
{
    D3DXMATRIX matrix;
    GetMatrixAt(&matrix, point);
    D3DXVECTOR4 result;
    D3DXVec3Transform(&result, &point, &matrix);
    *out = D3DXVECTOR3(result.x, result.y, result.z);
}

// A direction has no place of its own, so the reference point selects the matrix.
void RMTransform::TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3& direction,
                                  const D3DXVECTOR3& referencePoint) const
{
    D3DXMATRIX matrix;
    GetMatrixAt(&matrix, referencePoint);
    MatrixTransformNormal(out, direction, matrix);
}

void RMTransform::RotateOrientation(D3DXQUATERNION* out, const D3DXQUATERNION& rotation,
                                    const D3DXVECTOR3& referencePoint) const
{
    D3DXMATRIX matrix;
    GetMatrixAt(&matrix, referencePoint);
    D3DXQUATERNION orientation;
    QuatFromMatrix(&orientation, matrix);
    // D3DX applies the left factor first: the given rotation, then this transform's orientation.
    D3DXQuaternionMultiply(out, &rotation, &orientation);
}

// The local position also selects the blend, and the result is fixed at that moment: out is not
// animated. It is written last, so it may be this same object.
void RMTransform::ComposeLocal(RMTransform* out, const D3DXVECTOR3& localPosition,
                               const D3DXQUATERNION& localRotation) const
{
    D3DXQUATERNION rotation;
    RotateOrientation(&rotation, localRotation, localPosition);
    D3DXVECTOR3 position;
    TransformPoint(&position, localPosition);
    out->SetFromRotation(rotation, position);
}
