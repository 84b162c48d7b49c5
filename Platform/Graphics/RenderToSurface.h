// Drawing into a texture's surface: a depth surface of the target size, made
// with the object, and a scene that sets the target with its depth surface
// and a full viewport, then restores what the device drew into before.
#pragma once

#include <cstdint>

#include "Platform/Graphics/Device.h"

namespace Gfx
{

class RenderToSurface
{
public:
    // Null, with the device's answer in result, when the depth surface is
    // refused. The depth surface is in the default pool: release the object
    // before the device is reset.
    static RenderToSurface* Create(Device* device, uint32_t width, uint32_t height, Format::Type format,
                                   Format::Type depthFormat, Result* result = nullptr);
    ~RenderToSurface();

    RenderToSurface(const RenderToSurface&) = delete;
    RenderToSurface& operator=(const RenderToSurface&) = delete;

    // The surface (at most the object's size) becomes the colour target with
    // the object's depth surface and a viewport over all of it; the device's
    // scene begins. Fails, changing nothing, while a scene of this object is
    // open or when the device refuses the target.
    Result BeginScene(Surface* surface);
    // Ends the device's scene and gives back the previous colour target,
    // depth surface and viewport.
    Result EndScene();

    bool IsInScene() const { return m_inScene; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    Format::Type GetFormat() const { return m_format; }
    Surface* GetDepthSurface() const { return m_depth; }

private:
    RenderToSurface(Device* device, uint32_t width, uint32_t height, Format::Type format, Surface* depth);
    void DropSaved();

    Device* m_device;
    uint32_t m_width;
    uint32_t m_height;
    Format::Type m_format;
    Surface* m_depth;
    bool m_inScene = false;
    Surface* m_savedColour = nullptr;
    Surface* m_savedDepth = nullptr;
    Viewport m_savedViewport = {};
};

} // namespace Gfx
