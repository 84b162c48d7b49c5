/*
 * Redirects drawing into a caller's surface between BeginScene and EndScene, which must come in
 * pairs. BeginScene saves the current targets and viewport, and EndScene puts them back and
 * releases the saved references.
 */
#include "Platform/Graphics/RenderToSurface.h"

namespace Gfx
{

RenderToSurface* RenderToSurface::Create(Device* device, uint32_t width, uint32_t height, Format::Type format,
                                         Format::Type depthFormat, Result* result)
{
    Result answer = ErrInvalidCall;
    Surface* depth = nullptr;
    // A null device or a zero size skips the creation, so the result stays ErrInvalidCall.
    if (device && width > 0 && height > 0)
        answer = device->CreateDepthStencilSurface(width, height, depthFormat, 0, &depth);
    if (result)
        *result = answer;
    if (answer != Ok || !depth)
        return nullptr;
    return new RenderToSurface(device, width, height, format, depth);
}

RenderToSurface::RenderToSurface(Device* device, uint32_t width, uint32_t height, Format::Type format,
                                 Surface* depth)
    : m_device(device), m_width(width), m_height(height), m_format(format), m_depth(depth)
{
}

RenderToSurface::~RenderToSurface()
{
    // An open scene is closed first, so the device stops using m_depth as its target before it is
    // released.
    if (m_inScene)
        EndScene();
    DropSaved();
    if (m_depth)
        m_depth->Release();
}

void RenderToSurface::DropSaved()
{
    if (m_savedColour)
        m_savedColour->Release();
    if (m_savedDepth)
        m_savedDepth->Release();
    m_savedColour = nullptr;
    m_savedDepth = nullptr;
}

Result RenderToSurface::BeginScene(Surface* surface)
{
    // An object of 256 x 256 takes a 128 x 64 surface but refuses one 257 wide.
    if (m_inScene || !surface || surface->GetWidth() > m_width || surface->GetHeight() > m_height)
        return ErrInvalidCall;
    DropSaved();
    m_device->GetRenderTarget(&m_savedColour);
    m_device->GetDepthStencilSurface(&m_savedDepth);
    m_device->GetViewport(&m_savedViewport);
    const Result set = m_device->SetRenderTarget(surface, m_depth);
    if (set != Ok)
    {
        DropSaved();
        return set;
    }
    const Viewport full = {0, 0, surface->GetWidth(), surface->GetHeight(), 0.0f, 1.0f};
    m_device->SetViewport(&full);
    // Set before the device answers, so even if its BeginScene fails, EndScene must still be
    // called to restore the targets.
    m_inScene = true;
    return m_device->BeginScene();
}

Result RenderToSurface::EndScene()
{
    if (!m_inScene)
        return ErrInvalidCall;
    m_inScene = false;
    const Result ended = m_device->EndScene();
    if (m_savedColour)
        m_device->SetRenderTarget(m_savedColour, m_savedDepth);
    m_device->SetViewport(&m_savedViewport);
    DropSaved();
    return ended;
}

} // namespace Gfx
