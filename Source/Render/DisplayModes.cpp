/*
 * Lists the display modes that the graphics object reports, picks the one nearest to a request and
 * groups a list by size, refresh rate and colour depth. Create has to succeed before modes can be
 * enumerated; without the object the count is 0 and the list stays as it was. EnumerateModes fills
 * a list owned by the caller, which SelectBestMode and the static queries then read. The chosen
 * mode is held as a copy, so it outlives that list.
 */
#include "Render/DisplayModes.h"

#include <algorithm>
#include <cstdlib>

DisplayModeEnumerator::DisplayModeEnumerator()
{
    ClearCurrentMode();
}

DisplayModeEnumerator::~DisplayModeEnumerator()
{
    Release();
}

// A second call keeps the existing object, and after Release a new one can be created.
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
    return "OpenGL";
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

// A mode taken from a list has an index other than -1 and is never overwritten here. The index
// stays -1 after a successful read, so each further call reads the desktop mode again.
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
    // With no adapters, last becomes -1 and the loop does not run.
    if (adapter < 0 || adapter >= count)
    {
        first = 0;
        last = count - 1;
    }
    for (int a = first; a <= last; ++a)
    {
        Gfx::AdapterIdentifier id;
        // An adapter or mode that cannot be read is skipped and the rest are still listed.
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
            // This is the index in the adapter's own enumeration, not the position in the list,
            // which differs once modes have been filtered out.
            mode.ModeIndex = int(m);
            mode.Is32Bit = info.format == Gfx::Format::X8R8G8B8;
            list.push_back(mode);
        }
    }
}

// The score adds the missing width, the missing height, the difference in refresh rate and one
// point for a 16-bit mode when 32-bit is wanted; the lowest wins. For 1280 x 1024 at 60, 1280 x
// 720 at 60 scores 304 and beats 1024 x 768 at 60 with 512.
bool DisplayModeEnumerator::SelectBestMode(const DisplayModeList& list, int width, int height, int refresh,
                                           bool want32)
{
    const DisplayMode* best = nullptr;
    long long bestScore = 0;
    for (const DisplayMode& mode : list)
    {
        long long dw = (long long)width - mode.Width;
        // Height 0 means any height, so it neither scores nor excludes a mode.
        long long dh = height != 0 ? (long long)height - mode.Height : 0;
        long long depth;
        if (want32)
            depth = mode.Is32Bit ? 0 : 1;
        else
            depth = mode.Is32Bit ? -1 : 0;
        // Negative values mark modes that are wider or higher than asked, or 32-bit when 16-bit is
        // wanted; these are excluded, not just scored worse.
        if (dw < 0 || dh < 0 || depth < 0)
            continue;
        long long score = dw + dh + std::llabs((long long)refresh - mode.RefreshRate) + depth;
        // The strict comparison keeps the earlier mode of the list on a tie.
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

bool DisplayModeLessBySize(const DisplayMode& a, const DisplayMode& b)
{
    if (a.Width != b.Width)
        return a.Width < b.Width;
    return a.Height < b.Height;
}

bool DisplayModeLessByRefresh(const DisplayMode& a, const DisplayMode& b)
{
    return a.RefreshRate < b.RefreshRate;
}

namespace
{
bool SameSize(const DisplayMode& a, const DisplayMode& b)
{
    return a.Width == b.Width && a.Height == b.Height;
}
} // namespace

bool DisplayModeEnumerator::ContainsResolution(const DisplayMode& mode, const DisplayModeList& list)
{
    return std::any_of(list.begin(), list.end(), [&](const DisplayMode& m) { return SameSize(m, mode); });
}

bool DisplayModeEnumerator::ContainsRefreshRate(const DisplayMode& mode, const DisplayModeList& list)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const DisplayMode& m) { return m.RefreshRate == mode.RefreshRate; });
}

// The first mode of each size stands for it, so its refresh rate, format and index are those of
// that mode alone. The output is cleared first and must not be the input list.
void DisplayModeEnumerator::GetResolutions(const DisplayModeList& modes, DisplayModeList& resolutions)
{
    resolutions.clear();
    for (const DisplayMode& mode : modes)
        if (!ContainsResolution(mode, resolutions))
            resolutions.push_back(mode);
    std::stable_sort(resolutions.begin(), resolutions.end(), DisplayModeLessBySize);
}

// Rates of 60, 75 and 60 give 60 and 75, even if the two 60s differ in format or adapter. The
// resolution must not refer to an element of rates, which is cleared before it is read.
void DisplayModeEnumerator::GetRefreshRates(const DisplayModeList& modes, const DisplayMode& resolution,
                                            DisplayModeList& rates)
{
    rates.clear();
    for (const DisplayMode& mode : modes)
        if (SameSize(mode, resolution) && !ContainsRefreshRate(mode, rates))
            rates.push_back(mode);
    std::stable_sort(rates.begin(), rates.end(), DisplayModeLessByRefresh);
}

// Either pointer may be null when that answer is not needed. Both answers are false if no mode has
// the size.
void DisplayModeEnumerator::GetColourDepths(const DisplayModeList& modes, const DisplayMode& resolution,
                                            bool* has16Bit, bool* has32Bit)
{
    bool sixteen = false, thirtyTwo = false;
    for (const DisplayMode& mode : modes)
    {
        if (!SameSize(mode, resolution))
            continue;
        if (mode.Format == Gfx::Format::X8R8G8B8)
            thirtyTwo = true;
        else
            sixteen = true;
    }
    if (has16Bit)
        *has16Bit = sixteen;
    if (has32Bit)
        *has32Bit = thirtyTwo;
}
