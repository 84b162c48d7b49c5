// Screen sizes (back buffer, window client area, whole window) with the
// conversions between window pixels, back-buffer pixels and 3D directions.
// The display modes are in DisplayModes.h.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Object.h"
#include "Render/DisplayModes.h"
#include "Platform/Math/D3DXMath.h"

class ARenderDimensions : public Gimbrel::TObject
{
    GIMBREL_CLASS(ARenderDimensions)
public:
    ARenderDimensions();
    ~ARenderDimensions() override;

    // outer height / outer width.
    float GetAspect() const;

    // A ray from the camera through a client-area point, with the current
    // projection and camera (the inverse of the cached view matrix).
    void ClientPointToRay(const D3DXVECTOR2& point, D3DXVECTOR4* origin, D3DXVECTOR3* direction) const;
    void ClientPointToRay(const D3DXVECTOR2& point, const D3DXMATRIX& projection, const D3DXMATRIX& cameraWorld,
                          D3DXVECTOR4* origin, D3DXVECTOR3* direction) const;
    // Client-area point of a direction from the camera; directions behind
    // the camera stick to the border on their side. Always true.
    bool WorldToScreen(const D3DXVECTOR3& direction, D3DXVECTOR2* point) const;
    bool WorldToScreen(const D3DXVECTOR3& direction, const D3DXMATRIX& projection, const D3DXMATRIX& view,
                       D3DXVECTOR2* point) const;
    void ClientToBackBuffer(D3DXVECTOR2* point) const;
    void ClientToBackBufferRounded(int* x, int* y) const;

    int m_BackBufferWidth = 0;
    int m_BackBufferHeight = 0;
    int m_ClientWidth = 0;
    int m_ClientHeight = 0;
    int m_OuterWidth = 0;
    int m_OuterHeight = 0;
};

extern ARenderDimensions* g_pRenderDimensions;
