#include "Render/RenderDimensions.h"

#include <cmath>
#include <cstdlib>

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
    D3DXMatrixInverseRigid(&view, &camera);
    return WorldToScreen(direction, projection, view, point);
}

bool ARenderDimensions::WorldToScreen(const D3DXVECTOR3& direction, const D3DXMATRIX& projection,
                                      const D3DXMATRIX& view, D3DXVECTOR2* point) const
{
    D3DXVECTOR3 v;
    D3DXVec3TransformNormal(&v, &direction, &view);
    float gx, gy;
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
    if (x)
        *x = int(std::lround(double(*x) * m_BackBufferWidth / m_ClientWidth));
    if (y)
        *y = int(std::lround(double(*y) * m_BackBufferHeight / m_ClientHeight));
}

DisplayModeEnumerator::DisplayModeEnumerator()
{
    ClearCurrentMode();
}

DisplayModeEnumerator::~DisplayModeEnumerator()
{
    Release();
}

bool DisplayModeEnumerator::Create()
{
    if (!m_pApi)
        m_pApi = Gfx::CreateApi(Gfx::ApiVersion);
    return m_pApi != nullptr;
}

void DisplayModeEnumerator::Release()
{
    if (m_pApi)
        m_pApi->Release();
    m_pApi = nullptr;
}

const char* DisplayModeEnumerator::GetApiName()
{
    return "DirectX8";
}

int DisplayModeEnumerator::GetAdapterCount() const
{
    return m_pApi ? int(m_pApi->GetAdapterCount()) : 0;
}

void DisplayModeEnumerator::ClearCurrentMode()
{
    m_CurrentMode.Width = 0;
    m_CurrentMode.Height = 0;
    m_CurrentMode.RefreshRate = 0;
    m_CurrentMode.Format = Gfx::Format::Unknown;
    m_CurrentMode.Adapter = 0;
    m_CurrentMode.ModeIndex = -1;
    m_CurrentMode.Is32Bit = false;
}

void DisplayModeEnumerator::RefreshCurrentMode()
{
    if (m_CurrentMode.ModeIndex != -1 || !m_pApi)
        return;
    Gfx::DisplayModeInfo info;
    if (m_pApi->GetAdapterDisplayMode(uint32_t(m_CurrentMode.Adapter), &info) != Gfx::Ok)
        return;
    m_CurrentMode.Width = int(info.width);
    m_CurrentMode.Height = int(info.height);
    m_CurrentMode.RefreshRate = int(info.refreshRate);
    m_CurrentMode.Format = info.format;
    m_CurrentMode.Is32Bit = info.format == Gfx::Format::X8R8G8B8;
}

void DisplayModeEnumerator::EnumerateModes(DisplayModeList& list, int adapter) const
{
    if (!m_pApi)
        return;
    int count = GetAdapterCount();
    int first = adapter, last = adapter;
    if (adapter < 0 || adapter >= count)
    {
        first = 0;
        last = count - 1;
    }
    for (int a = first; a <= last; ++a)
    {
        Gfx::AdapterIdentifier id;
        if (m_pApi->GetAdapterIdentifier(uint32_t(a), 0, &id) != Gfx::Ok)
            continue;
        uint32_t modes = m_pApi->GetAdapterModeCount(uint32_t(a));
        for (uint32_t m = 0; m < modes; ++m)
        {
            Gfx::DisplayModeInfo info;
            if (m_pApi->EnumAdapterModes(uint32_t(a), m, &info) != Gfx::Ok)
                continue;
            if (info.format != Gfx::Format::X8R8G8B8 && info.format != Gfx::Format::X1R5G5B5 &&
                info.format != Gfx::Format::R5G6B5)
                continue;
            if (info.width < 640)
                continue;
            DisplayMode mode;
            mode.Width = int(info.width);
            mode.Height = int(info.height);
            mode.RefreshRate = int(info.refreshRate);
            mode.Format = info.format;
            mode.Adapter = a;
            mode.ModeIndex = int(m);
            mode.Is32Bit = info.format == Gfx::Format::X8R8G8B8;
            list.push_back(mode);
        }
    }
}

bool DisplayModeEnumerator::SelectBestMode(const DisplayModeList& list, int width, int height, int refresh,
                                           bool want32)
{
    const DisplayMode* best = nullptr;
    long long bestScore = 0;
    for (const DisplayMode& mode : list)
    {
        long long dw = (long long)width - mode.Width;
        long long dh = height != 0 ? (long long)height - mode.Height : 0;
        long long depth;
        if (want32)
            depth = mode.Is32Bit ? 0 : 1;
        else
            depth = mode.Is32Bit ? -1 : 0;
        if (dw < 0 || dh < 0 || depth < 0)
            continue;
        long long score = dw + dh + std::llabs((long long)refresh - mode.RefreshRate) + depth;
        if (!best || score < bestScore)
        {
            best = &mode;
            bestScore = score;
        }
    }
    if (!best)
        return false;
    m_CurrentMode = *best;
    return true;
}
