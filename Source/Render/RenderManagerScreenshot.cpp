/*
 * Captures the front buffer into numbered image files. TakeScreenshot runs SaveScreenshot once for
 * each requested format under one shared base name. SaveScreenshot copies the front buffer into a
 * surface of back-buffer size, scales it into a second surface when another size is asked for,
 * then locks the chosen surface and passes its rows to the JPEG or BMP writer. It owns both
 * surfaces, so each way out after their creation has to release them.
 */
#include "Render/RenderManager.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Gimbrel/Log.h"
#include "Render/BmpWriter.h"
#include "Render/JpegWriter.h"
#include "Render/RenderDimensions.h"

namespace
{

// Box-filtered copy between two A8R8G8B8 images.
void ScaleImage(const uint8_t* source, int sw, int sh, int sourcePitch, uint8_t* out, int dw, int dh, int outPitch)
{
    for (int y = 0; y < dh; ++y)
    {
        // The output row averages source rows y0 up to but not including y1. The max keeps at
        // least one row when enlarging: with sh 2 and dh 4, row 0 gives 0 to 0, raised to 0 to 1.
        // Columns follow the same rule.
        const int y0 = y * sh / dh;
        const int y1 = std::max(y0 + 1, (y + 1) * sh / dh);
        uint32_t* row = reinterpret_cast<uint32_t*>(out + size_t(y) * outPitch);
        for (int x = 0; x < dw; ++x)
        {
            const int x0 = x * sw / dw;
            const int x1 = std::max(x0 + 1, (x + 1) * sw / dw);
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
            {
                const uint8_t* p = source + size_t(sy) * sourcePitch + size_t(x0) * 4;
                for (int sx = x0; sx < x1; ++sx, p += 4)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
            }
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3, not 2.
            // An average of bytes stays within 255, so the shifted channels cannot overlap.
            const uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            row[x] = ((sum[0] + n / 2) / n) | (((sum[1] + n / 2) / n) << 8) | (((sum[2] + n / 2) / n) << 16) |
                     (((sum[3] + n / 2) / n) << 24);
        }
    }
}

} // namespace

void ARenderManager::TakeScreenshot(int a, int b, int c)
{
    char baseName[64];
    std::snprintf(baseName, sizeof(baseName), "screenshots\\screen%03i", m_ScreenshotCounter);
    for (int format : {a, b, c})
    {
        if (format != NoScreenshot)
            SaveScreenshot(baseName, format, -1, -1);
    }
    // The number is used up even when a save failed or no format was requested.
    ++m_ScreenshotCounter;
}

bool ARenderManager::SaveScreenshot(const char* baseName, int format, int width, int height)
{
    if (!m_pDevice || !baseName)
        return false;
    const int bbW = m_pDimensions->m_BackBufferWidth, bbH = m_pDimensions->m_BackBufferHeight;
    Gfx::Surface* front = nullptr;
    if (bbW <= 0 || bbH <= 0 ||
        Gfx::Failed(m_pDevice->CreateImageSurface(uint32_t(bbW), uint32_t(bbH), Gfx::Format::A8R8G8B8, &front)))
    {
        LogWarning("Screenshot failed (unable to create surface)\n");
        return false;
    }
    if (Gfx::Failed(m_pDevice->GetFrontBuffer(front)))
    {
        LogWarning("Screenshot failed (unable to get front buffer)\n");
        front->Release();
        return false;
    }
    // -1 takes the back-buffer extent for that axis alone, so giving only a width stretches the
    // picture instead of keeping its proportions.
    if (width == -1)
        width = bbW;
    if (height == -1)
        height = bbH;

    // Only another name for the surface to write, front or copy; it is not released on its own.
    Gfx::Surface* saved = front;
    Gfx::Surface* copy = nullptr;
    if (width != bbW || height != bbH)
    {
        if (width <= 0 || height <= 0 ||
            Gfx::Failed(m_pDevice->CreateRenderTarget(uint32_t(width), uint32_t(height), Gfx::Format::A8R8G8B8, 0,
                                                      true, &copy)))
        {
            LogWarning("Screenshot failed (unable to create copy buffer)\n");
            front->Release();
            return false;
        }
        Gfx::LockedRect from, to;
        // Set only when both locks succeeded. The failure branch waits until the locks are undone,
        // so no surface is released while still locked.
        bool copied = false;
        if (Gfx::Succeeded(front->LockRect(&from, nullptr, Gfx::LockFlag::ReadOnly)))
        {
            if (Gfx::Succeeded(copy->LockRect(&to, nullptr, 0)))
            {
                ScaleImage(static_cast<const uint8_t*>(from.bits), bbW, bbH, from.pitch,
                           static_cast<uint8_t*>(to.bits), width, height, to.pitch);
                copy->UnlockRect();
                copied = true;
            }
            front->UnlockRect();
        }
        if (!copied)
        {
            LogWarning("Screenshot failed (unable to copy buffer)\n");
            copy->Release();
            front->Release();
            return false;
        }
        saved = copy;
    }

    // Never cut: a shortened name would be another file. Backslashes of the
    // base name separate folders.
    const bool jpeg = format == JpegScreenshot;
    std::string fileName = std::string(baseName) + (jpeg ? ".jpg" : ".bmp");
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
    bool written = false;
    Gfx::LockedRect bits;
    if (Gfx::Succeeded(saved->LockRect(&bits, nullptr, Gfx::LockFlag::ReadOnly)))
    {
        const auto* rows = static_cast<const uint8_t*>(bits.bits);
        // Read from the surface being written, so scaled and unscaled pictures share this path.
        const int savedWidth = int(saved->GetWidth()), savedHeight = int(saved->GetHeight());
        written = jpeg ? WriteJpegFile(fileName.c_str(), rows, savedWidth, savedHeight, bits.pitch)
                       : WriteBmpFile(fileName.c_str(), rows, savedWidth, savedHeight, bits.pitch);
        saved->UnlockRect();
    }
    if (written)
        LogWarning("Screenshot '%s' taken\n", fileName.c_str());
    else
        LogWarning("Screenshot failed (unable to save to file '%s')\n", fileName.c_str());
    if (copy)
        copy->Release();
    front->Release();
    return written;
}
