// Screen sizes (back buffer, window client area, whole window) with the
// conversions between window pixels, back-buffer pixels and 3D directions;
// and the display-mode list of the graphics object with the choice of the
// mode closest to a wanted one.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Object.h"
#include "Platform/Graphics/Device.h"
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

// 28 bytes, kept by value in lists.
struct DisplayMode
{
    int Width;
    int Height;
    int RefreshRate;      // 0 when not reported
    Gfx::Format::Type Format;
    int Adapter;
    int ModeIndex;        // -1: no mode chosen
    bool Is32Bit;         // Format is X8R8G8B8
};
static_assert(sizeof(DisplayMode) == 28, "display mode record is 28 bytes");

using DisplayModeList = std::vector<DisplayMode>;

class DisplayModeEnumerator
{
public:
    DisplayModeEnumerator();
    ~DisplayModeEnumerator();

    DisplayModeEnumerator(const DisplayModeEnumerator&) = delete;
    DisplayModeEnumerator& operator=(const DisplayModeEnumerator&) = delete;

    // Creates the graphics object; true when one came back.
    bool Create();
    void Release();
    static const char* GetApiName();
    int GetAdapterCount() const;

    void ClearCurrentMode();
    // Without a chosen mode, reads the desktop mode of the current adapter.
    void RefreshCurrentMode();
    // Appends the usable modes (X8R8G8B8, X1R5G5B5, R5G6B5, at least 640
    // wide) of one adapter, or of all when adapter is out of range.
    void EnumerateModes(DisplayModeList& list, int adapter) const;
    // Makes the best-scoring mode of the list current; false (current mode
    // unchanged) when no mode qualifies.
    bool SelectBestMode(const DisplayModeList& list, int width, int height, int refresh, bool want32);

    Gfx::Api* GetApi() const { return m_pApi; }
    const DisplayMode& GetCurrentMode() const { return m_CurrentMode; }
    DisplayMode& GetCurrentMode() { return m_CurrentMode; }

private:
    Gfx::Api* m_pApi = nullptr;
    DisplayMode m_CurrentMode;
};
