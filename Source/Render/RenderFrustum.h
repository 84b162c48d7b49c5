// The visibility volume of one pass: a perspective frustum that follows the
// camera, or an oriented box (the shadow light's view). Can be frozen for
// debugging: culling then stays where it was while the camera moves on.
#pragma once

#include <cstdint>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Object.h"
#include "Gimbrel/OrientedBox.h"
#include "Platform/Math/D3DXMath.h"

class ARenderFrustum : public Gimbrel::TObject
{
    GIMBREL_CLASS(ARenderFrustum)
public:
    ARenderFrustum();
    ~ARenderFrustum() override;

    // Follows the current camera; nothing while frozen (unless in box mode).
    void UpdateFromCamera();
    // Box mode: origin o, view direction d, up u, half height a, half width
    // b, near n and far f.
    void SetBox(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& up, float halfHeight,
                float halfWidth, float nearDistance, float farDistance);

    bool IsBoxVisible(const ABoundingBox& box, const D3DXVECTOR3& offset) const;
    bool IsSphereVisible(const ABoundingSphere& sphere, const D3DXVECTOR3& offset) const;
    bool IsOrientedBoxVisible(const AOrientedBox& box) const;

    void GetViewDirection(D3DXVECTOR4* out) const;
    // The negated left vector and the up vector, fourth component 0.
    void GetRight(D3DXVECTOR4* out) const;
    void GetUp(D3DXVECTOR4* out) const;
    // Near four, then far four.
    void GetCorners(D3DXVECTOR3 corners[8]) const;
    // (point + offset - eye) along the view direction.
    float GetViewDepth(const D3DXVECTOR3& point, const D3DXVECTOR3& offset) const;

    // The outline while frozen, through the debug line sink.
    void DrawDebug() const;

    bool IsFrozen() const { return m_bFrozen; }
    // Frozen, the frustum keeps its volume while the camera moves on (debug).
    void SetFrozen(bool frozen) { m_bFrozen = frozen; }
    bool IsBoxMode() const { return m_bBoxMode; }
    const ABoundingBox& GetBounds() const { return m_Bounds; }
    const GeomFrustum& GetGeomFrustum() const { return m_Frustum; }
    const D3DXVECTOR3& GetEyePosition() const { return m_EyePosition; }
    float GetReach() const { return m_Reach; }

    // Receiver of the debug outline's lines (from, to, colour at each end);
    // the debug shader installs it. Null: the outline is not drawn.
    using DebugLineSink = void (*)(const D3DXVECTOR3& from, const D3DXVECTOR3& to, uint32_t fromColour,
                                   uint32_t toColour);
    static DebugLineSink s_pDebugLineSink;

    D3DXVECTOR3 m_EyePosition;
    float m_Reach;
    D3DXVECTOR4 m_ViewDirection;
    ABoundingBox m_Bounds;
    AOrientedBox m_Box;
    GeomFrustum m_Frustum;
    float m_BoxFar;
    bool m_bBoxMode;

private:
    bool m_bFrozen;
};
