// The display modes of the graphics object: the list of an adapter's usable
// modes, the choice of the mode closest to a wanted one, and the groupings
// into sizes and refresh rates that the launcher's lists show. Shared by the
// renderer and the launcher, so it needs nothing but the graphics layer.
#pragma once

#include <vector>

#include "Platform/Graphics/Device.h"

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

    // Queries over a list of all modes (the launcher's lists).
    // One mode per width x height, ascending by width, then height.
    static void GetResolutions(const DisplayModeList& modes, DisplayModeList& resolutions);
    // The modes of the resolution's size, one per refresh rate, ascending.
    static void GetRefreshRates(const DisplayModeList& modes, const DisplayMode& resolution, DisplayModeList& rates);
    // Whether the resolution's size has X8R8G8B8 modes (32-bit) and modes of
    // any other format (16-bit).
    static void GetColourDepths(const DisplayModeList& modes, const DisplayMode& resolution, bool* has16Bit,
                                bool* has32Bit);
    static bool ContainsResolution(const DisplayMode& mode, const DisplayModeList& list);
    static bool ContainsRefreshRate(const DisplayMode& mode, const DisplayModeList& list);

    Gfx::Api* GetApi() const { return m_pApi; }
    const DisplayMode& GetCurrentMode() const { return m_CurrentMode; }
    DisplayMode& GetCurrentMode() { return m_CurrentMode; }

private:
    Gfx::Api* m_pApi = nullptr;
    DisplayMode m_CurrentMode;
};

// Orders of the launcher's lists: width, then height; refresh rate.
bool DisplayModeLessBySize(const DisplayMode& a, const DisplayMode& b);
bool DisplayModeLessByRefresh(const DisplayMode& a, const DisplayMode& b);
