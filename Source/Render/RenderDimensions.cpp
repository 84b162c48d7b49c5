/*
 * Converts between client-area points, view rays and back-buffer pixels using the stored window
 * sizes. The short overloads of ClientPointToRay and WorldToScreen fetch the frame's projection
 * and camera and pass them to the long ones, which do the arithmetic and are inverse to each other
 * for directions inside the view.
 */
#include "Render/RenderDimensions.h"

#include <cmath>

#include "Gimbrel/Helpers.h"
#include "Render/RenderManager.h"
#include "Render/RenderState.h"
#include "State/CameraManager.h"

GIMBREL_REGISTER_CLASS(ARenderDimensions, Gimbrel::TObject)

ARenderDimensions* g_pRenderDimensions = nullptr;

namespace
{
// The projection the frame applies and the current camera's world matrix,
// whatever a shadow or top pass last left in the render state.
void CurrentProjectionAndCamera(D3DXMATRIX* projection, D3DXMATRIX* camera)
{
    if (g_pRenderManager)
        g_pRenderManager->GetProjectionMatrix(projection);
    else
        *projection = RenderState::GetProjectionMatrix();
    *camera = GetCurrentCamera()->GetMatrix();
}
} // namespace

ARenderDimensions::ARenderDimensions()
{
    g_pRenderDimensions = this;
}

ARenderDimensions::~ARenderDimensions()
{
    if (g_pRenderDimensions == this)
        g_pRenderDimensions = nullptr;
}

float ARenderDimensions::GetAspect() const
{
    // Height over width, so 800 by 600 gives 0.75.
    return m_OuterWidth != 0 ? float(m_OuterHeight) / float(m_OuterWidth) : 1.0f;
}

void ARenderDimensions::ClientPointToRay(const D3DXVECTOR2& point, D3DXVECTOR4* origin,
                                         D3DXVECTOR3* direction) const
{
    D3DXMATRIX projection, camera;
    CurrentProjectionAndCamera(&projection, &camera);
    ClientPointToRay(point, projection, camera, origin, direction);
}

void ARenderDimensions::ClientPointToRay(const D3DXVECTOR2& point, const D3DXMATRIX& projection,
                                         const D3DXMATRIX& cameraWorld, D3DXVECTOR4* origin,
                                         D3DXVECTOR3* direction) const
{
    float w = m_ClientWidth > 0 ? float(m_ClientWidth) : 1.0f;
    float h = m_ClientHeight > 0 ? float(m_ClientHeight) : 1.0f;
    // Maps the point to -1..1, flips y because client y grows downwards, and undoes the
    // projection's scale. The camera looks along -z: in an 800 by 600 client area, (400, 300)
    // gives (0, 0, -1).
    D3DXVECTOR3 view((2.0f * point.x / w - 1.0f) / projection._11, -(2.0f * point.y / h - 1.0f) / projection._22,
                     -1.0f);
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, &view, &cameraWorld);
    if (direction)
        D3DXVec3Normalize(direction, &turned);
    if (origin)
        *origin = D3DXVECTOR4(cameraWorld._41, cameraWorld._42, cameraWorld._43, cameraWorld._44);
}

bool ARenderDimensions::WorldToScreen(const D3DXVECTOR3& direction, D3DXVECTOR2* point) const
{
    D3DXMATRIX projection, camera, view;
    CurrentProjectionAndCamera(&projection, &camera);
    // The rigid inverse holds for a camera matrix of rotation and translation without scale.
    D3DXMatrixInverseRigid(&view, &camera);
    return WorldToScreen(direction, projection, view, point);
}

bool ARenderDimensions::WorldToScreen(const D3DXVECTOR3& direction, const D3DXMATRIX& projection,
                                      const D3DXMATRIX& view, D3DXVECTOR2* point) const
{
    D3DXVECTOR3 v;
    D3DXVec3TransformNormal(&v, &direction, &view);
    float gx, gy;
    // Dividing by a z near zero or behind the camera would blow up or mirror the point. The signs
    // push it towards the matching side instead: with _11 at 1.2 and v.x positive, 1.1 is clamped
    // to 1, the right edge.
    if (v.z <= -0.01f)
    {
        gx = -v.x / v.z;
        gy = -v.y / v.z;
    }
    else
    {
        gx = Sign(v.x);
        gy = Sign(v.y);
    }
    float px = Clamp((projection._11 * gx + 1.0f) * 0.5f, 0.0f, 1.0f);
    float py = Clamp((1.0f - projection._22 * gy) * 0.5f, 0.0f, 1.0f);
    if (point)
    {
        point->x = px * float(m_ClientWidth);
        point->y = py * float(m_ClientHeight);
    }
    return true;
}

// With no client size the point stays as it is. A client width of 800 and a back buffer of 1600
// turn x 100 into 200.
void ARenderDimensions::ClientToBackBuffer(D3DXVECTOR2* point) const
{
    if (!point || m_ClientWidth == 0 || m_ClientHeight == 0)
        return;
    point->x = point->x * float(m_BackBufferWidth) / float(m_ClientWidth);
    point->y = point->y * float(m_BackBufferHeight) / float(m_ClientHeight);
}

void ARenderDimensions::ClientToBackBufferRounded(int* x, int* y) const
{
    if (m_ClientWidth == 0 || m_ClientHeight == 0)
        return;
    // Halves round away from zero: 5 in a client width of 800 becomes 7.5, then 8, in a back
    // buffer of 1200.
    if (x)
        *x = int(std::lround(double(*x) * m_BackBufferWidth / m_ClientWidth));
    if (y)
        *y = int(std::lround(double(*y) * m_BackBufferHeight / m_ClientHeight));
}
