/*
 * A device that draws nothing: it checks calls, remembers the accepted state in m_state and counts
 * draws in m_stats. Creation calls check the description first, then make a resource object and
 * hand it over through Adopt. m_faults can turn a reset, a scene start, a present and some
 * creations into failures. Bound resources are plain pointers in m_state, so OnResourceDestroyed
 * has to clear them when a resource goes away.
 */
#include "Platform/Graphics/NullDevice.h"

namespace Gfx
{

// Both surfaces must exist before ResetTargets, which copies their pointers into the state. The
// device keeps a reference to each until its destructor.
NullDevice::NullDevice()
{
    // Like a device's own back buffer, these two do not count as default-pool
    // resources that hold up a reset.
    m_backBuffer = new Surface(this, SurfaceKind::BackBuffer, kBackBufferWidth, kBackBufferHeight, Format::X8R8G8B8,
                               Pool::Default, Usage::RenderTarget, true);
    // The last argument is whether the surface can be locked: not for depth, but yes for the back
    // buffer.
    m_autoDepth = new Surface(this, SurfaceKind::DepthStencil, kBackBufferWidth, kBackBufferHeight, Format::D16,
                              Pool::Default, Usage::DepthStencil, false);
    ResetTargets();
}

// Resources still alive belong to whoever holds references to them, so they are only detached;
// just the device's own two surfaces are released.
NullDevice::~NullDevice()
{
    for (Resource* r : m_resources.Items())
        r->Detach();
    for (Surface* s : {m_backBuffer, m_autoDepth})
    {
        // Detach has to come first, because the Release may delete the surface.
        s->Detach();
        s->Release();
    }
}

// Touches only the targets and the viewport. Render states, textures and buffers keep their
// values, even through a Reset.
void NullDevice::ResetTargets()
{
    m_state.colourTarget = m_backBuffer;
    m_state.depthTarget = m_autoDepth;
    m_state.viewport = {0, 0, kBackBufferWidth, kBackBufferHeight, 0.0f, 1.0f};
}

// A refused reset returns before anything changes, so the loss goes on and the targets stay bound.
// On success the targets return to the fixed back buffer size, whatever size params holds.
Result NullDevice::Reset(PresentParameters* params)
{
    Result refused = m_faults.ResetAnswer(params, m_resources.DefaultPoolCount());
    if (refused != Ok)
        return refused;
    ResetTargets();
    m_faults.EndLoss();
    return Ok;
}

Result NullDevice::BeginScene()
{
    return m_faults.BeginSceneAnswer();
}

Result NullDevice::EndScene()
{
    return Ok;
}

Result NullDevice::Present(const Rect*, const Rect*, void*, const void*)
{
    return m_faults.PresentAnswer();
}

Result NullDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t, float, uint32_t)
{
    // A count without rectangles is refused before the flags are looked at; a count of 0 may come
    // with null. The depth target is passed along because it can be null after its surface was
    // destroyed.
    return (count > 0 && !rects) ? ErrInvalidCall : CheckClearFlags(flags, m_state.depthTarget);
}

// The limits come from the current colour target, so set the target before its viewport. The
// target is used without a null check, which is why a destroyed one is replaced by the back
// buffer.
Result NullDevice::SetViewport(const Viewport* viewport)
{
    return m_state.SetViewport(viewport, m_state.colourTarget->GetWidth(), m_state.colourTarget->GetHeight());
}

Result NullDevice::SetTransform(Transform::Type type, const D3DXMATRIX* matrix)
{
    return m_state.SetTransform(type, matrix);
}

Result NullDevice::SetRenderState(RS::Type state, uint32_t value)
{
    Result r = m_state.CheckRenderState(state);
    // The state is an array index, so nothing may be written before the check has passed.
    if (r == Ok)
        m_state.rs[state] = value;
    return r;
}

Result NullDevice::SetTextureStageState(uint32_t stage, TSS::Type type, uint32_t value)
{
    Result r = m_state.CheckStageState(stage, type, value);
    if (r == Ok)
        m_state.tss[stage][type] = value;
    return r;
}

Result NullDevice::SetTexture(uint32_t stage, Texture* texture)
{
    Result r = m_state.CheckTexture(this, stage, texture);
    // No reference is taken here; the pointer stays valid only because OnResourceDestroyed clears
    // it.
    if (r == Ok)
        m_state.textures[stage] = texture;
    return r;
}

Result NullDevice::SetMaterial(const Material* material)
{
    return m_state.SetMaterial(material);
}

Result NullDevice::SetLight(uint32_t index, const Light* light)
{
    return m_state.SetLight(index, light);
}

Result NullDevice::LightEnable(uint32_t index, bool enable)
{
    return m_state.LightEnable(index, enable);
}

Result NullDevice::SetClipPlane(uint32_t index, const float* plane)
{
    return m_state.SetClipPlane(index, plane);
}

Result NullDevice::SetVertexFormat(uint32_t fvf)
{
    m_state.fvf = fvf;
    return Ok;
}

// There is a single stream slot, so the stream number is ignored and the last call wins.
Result NullDevice::SetStreamSource(uint32_t, VertexBuffer* buffer, uint32_t stride)
{
    m_state.stream = buffer;
    m_state.stride = stride;
    return Ok;
}

Result NullDevice::SetIndices(IndexBuffer* buffer, uint32_t baseVertex)
{
    m_state.indices = buffer;
    m_state.baseVertex = baseVertex;
    return Ok;
}

// Looks at no bound state, so a draw counts and answers Ok even without a vertex buffer. The sum
// is of primitives, not vertices.
Result NullDevice::DrawPrimitive(Prim::Type, uint32_t, uint32_t primitiveCount)
{
    ++m_stats.drawCalls;
    m_stats.primitives += primitiveCount;
    return Ok;
}

Result NullDevice::DrawIndexedPrimitive(Prim::Type, uint32_t, uint32_t, uint32_t, uint32_t primitiveCount)
{
    ++m_stats.drawCalls;
    m_stats.primitives += primitiveCount;
    return Ok;
}

Result NullDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool::Type pool,
                                      VertexBuffer** buffer)
{
    if (Result r = CheckVertexBufferDesc(buffer, length, usage, pool); r != Ok)
        return r;
    return Adopt(new VertexBuffer(this, length, usage, fvf, pool), buffer);
}

// The format is only checked; the buffer itself is made without it.
Result NullDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format::Type format, Pool::Type pool,
                                     IndexBuffer** buffer)
{
    if (Result r = CheckIndexBufferDesc(buffer, length, usage, format, pool); r != Ok)
        return r;
    return Adopt(new IndexBuffer(this, length, usage, pool), buffer);
}

Result NullDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 Format::Type format, Pool::Type pool, Texture** texture)
{
    if (Result r = CheckTextureDesc(texture, width, height, usage, format, pool); r != Ok)
        return r;
    bool renderTarget = (usage & Usage::RenderTarget) != 0;
    // Asked only for render targets and only after the description has passed, so a bad
    // description is reported as such.
    if (renderTarget)
        if (Result r = m_faults.RenderTargetTextureAnswer(); r != Ok)
            return r;
    // A render target gets one level, whatever number was asked for.
    return Adopt(new Texture(this, width, height, renderTarget ? 1 : levels, usage, format, pool), texture);
}

// Image surfaces live in system memory, have no usage bits and can be locked.
Result NullDevice::CreateImageSurface(uint32_t width, uint32_t height, Format::Type format, Surface** surface)
{
    if (Result r = CheckImageSurfaceDesc(surface, width, height, format); r != Ok)
        return r;
    return Adopt(new Surface(this, SurfaceKind::Image, width, height, format, Pool::SystemMem, 0, true), surface);
}

Result NullDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format::Type format, uint32_t, bool lockable,
                                      Surface** surface)
{
    if (Result r = CheckRenderTargetDesc(surface, width, height, format); r != Ok)
        return r;
    return Adopt(new Surface(this, SurfaceKind::RenderTarget, width, height, format, Pool::Default,
                             Usage::RenderTarget, lockable), surface);
}

Result NullDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format::Type format, uint32_t,
                                             Surface** surface)
{
    if (Result r = CheckDepthStencilDesc(surface, width, height, format); r != Ok)
        return r;
    if (Result r = m_faults.DepthSurfaceAnswer(); r != Ok)
        return r;
    return Adopt(new Surface(this, SurfaceKind::DepthStencil, width, height, format, Pool::Default,
                             Usage::DepthStencil, false), surface);
}

Result NullDevice::SetRenderTarget(Surface* colour, Surface* depth)
{
    return m_state.SetRenderTarget(this, colour, depth);
}

// The output is set to null before the index check, so a failed call leaves no stale pointer. On
// success the caller gets its own reference and must release it.
Result NullDevice::GetBackBuffer(uint32_t index, Surface** surface)
{
    if (!surface)
        return ErrInvalidCall;
    *surface = nullptr;
    if (index != 0)
        return ErrInvalidCall;
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return Ok;
}

Result NullDevice::GetFrontBuffer(Surface*)
{
    return ErrNotAvailable;
}

Result NullDevice::SetCursorProperties(uint32_t, uint32_t, Surface* image)
{
    return image ? Ok : ErrInvalidCall;
}

void NullDevice::SetCursorPosition(int, int, uint32_t) {}

// Answers the previous setting, so a caller can put it back later.
bool NullDevice::ShowCursor(bool show)
{
    bool was = m_cursorShown;
    m_cursorShown = show;
    return was;
}

Result NullDevice::GetDisplayMode(DisplayModeInfo* mode)
{
    if (!mode)
        return ErrInvalidCall;
    *mode = {kBackBufferWidth, kBackBufferHeight, 60, Format::X8R8G8B8};
    return Ok;
}

// Setters write straight to m_state, so no pending state has to be sent.
void NullDevice::FlushState() {}

void NullDevice::InvalidateState() {}

void NullDevice::OnResourceCreated(Resource* resource)
{
    m_resources.Add(resource);
}

void NullDevice::OnResourceDestroyed(Resource* resource)
{
    // A resource that was not registered ends here, and the bindings are left alone.
    if (!m_resources.Remove(resource))
        return;
    // The loop goes on after a match, since one texture can be bound to several stages; the
    // reference lets the null reach the array.
    for (Texture*& t : m_state.textures)
        if (t == resource)
            t = nullptr;
    if (m_state.stream == resource)
        m_state.stream = nullptr;
    if (m_state.indices == resource)
        m_state.indices = nullptr;
    // A target that goes away leaves the back buffer, or no depth surface.
    Surface* colour = m_state.colourTarget;
    // The target may be a surface inside a texture, so its container is compared too: destroying
    // the texture also unbinds its surface.
    if (colour == resource || colour->GetContainer() == resource)
    {
        m_state.colourTarget = m_backBuffer;
        // The old viewport was set for the lost target's size, so it is replaced along with the
        // target.
        m_state.viewport = {0, 0, kBackBufferWidth, kBackBufferHeight, 0.0f, 1.0f};
    }
    if (m_state.depthTarget == resource)
        m_state.depthTarget = nullptr;
}

} // namespace Gfx
