#include "Platform/Graphics/RecordingDevice.h"

#include <algorithm>

namespace Gfx
{

namespace
{
uint32_t FloatBits(float f)
{
    uint32_t bits;
    static_assert(sizeof(bits) == sizeof(f));
    __builtin_memcpy(&bits, &f, sizeof(bits));
    return bits;
}
} // namespace

RecordingDevice::RecordingDevice(Device* inner) : m_inner(inner)
{
    D3DXMatrixIdentity(&m_world);
    m_view = m_projection = m_world;
    for (D3DXMATRIX& m : m_textureMatrices)
        m = m_world;
    if (m_inner)
        return;
    // Like a device's own back buffer, these two do not count as default-pool
    // resources that hold up a reset.
    m_backBuffer = new Surface(this, SurfaceKind::BackBuffer, kBackBufferWidth, kBackBufferHeight, Format::X8R8G8B8,
                               Pool::Default, Usage::RenderTarget, true);
    m_autoDepth = new Surface(this, SurfaceKind::DepthStencil, kBackBufferWidth, kBackBufferHeight, Format::D16,
                              Pool::Default, Usage::DepthStencil, false);
    ResetTargets();
}

RecordingDevice::~RecordingDevice()
{
    for (Resource* r : m_resources.Items())
        r->Detach();
    for (Surface* s : {m_backBuffer, m_autoDepth})
        if (s)
        {
            s->Detach();
            s->Release();
        }
}

void RecordingDevice::ResetTargets()
{
    m_colourTarget = m_backBuffer;
    m_depthTarget = m_autoDepth;
    m_viewport = {0, 0, kBackBufferWidth, kBackBufferHeight, 0.0f, 1.0f};
}

void RecordingDevice::Record(DeviceCall call, uint32_t a, uint32_t b, uint32_t c)
{
    if (recording)
        m_calls.push_back({call, a, b, c});
}

std::size_t RecordingDevice::CountCalls(DeviceCall call) const
{
    return std::size_t(std::count_if(m_calls.begin(), m_calls.end(),
                                     [call](const RecordedCall& r) { return r.call == call; }));
}

std::size_t RecordingDevice::CountRenderState(RS::Type state) const
{
    return std::size_t(std::count_if(m_calls.begin(), m_calls.end(), [state](const RecordedCall& r) {
        return r.call == DeviceCall::SetRenderState && r.a == state;
    }));
}

std::size_t RecordingDevice::CountStageState(uint32_t stage, TSS::Type type) const
{
    return std::size_t(std::count_if(m_calls.begin(), m_calls.end(), [stage, type](const RecordedCall& r) {
        return r.call == DeviceCall::SetTextureStageState && r.a == stage && r.b == type;
    }));
}

void RecordingDevice::Release()
{
    delete this;
}

Result RecordingDevice::TestCooperativeLevel()
{
    Record(DeviceCall::TestCooperativeLevel);
    return m_inner ? m_inner->TestCooperativeLevel() : m_faults.TestCooperativeLevel();
}

Result RecordingDevice::Reset(PresentParameters* params)
{
    Record(DeviceCall::Reset);
    if (m_inner)
        return m_inner->Reset(params);
    Result failure = m_faults.TakeResetFailure();
    if (failure != Ok)
        return failure;
    if (m_faults.IsStillLost())
        return ErrDeviceLost;
    if (m_resources.DefaultPoolCount() > 0)
        return ErrInvalidCall;
    ResetTargets();
    m_faults.EndLoss();
    return Ok;
}

Result RecordingDevice::BeginScene()
{
    Record(DeviceCall::BeginScene);
    if (m_inner)
        return m_inner->BeginScene();
    return m_faults.BeginSceneAnswer();
}

Result RecordingDevice::EndScene()
{
    Record(DeviceCall::EndScene);
    return m_inner ? m_inner->EndScene() : Ok;
}

Result RecordingDevice::Present(const Rect* source, const Rect* dest, void* overrideWindow, const void* dirtyRegion)
{
    Record(DeviceCall::Present);
    if (m_inner)
        return m_inner->Present(source, dest, overrideWindow, dirtyRegion);
    return m_faults.PresentAnswer();
}

Result RecordingDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                              uint32_t stencil)
{
    Record(DeviceCall::Clear, flags, colour, FloatBits(z));
    if (m_inner)
        return m_inner->Clear(count, rects, flags, colour, z, stencil);
    return (count > 0 && !rects) ? ErrInvalidCall : CheckClearFlags(flags, m_depthTarget);
}

Result RecordingDevice::SetViewport(const Viewport* viewport)
{
    Record(DeviceCall::SetViewport, viewport ? viewport->width : 0, viewport ? viewport->height : 0);
    if (m_inner)
        return m_inner->SetViewport(viewport);
    if (!viewport || viewport->width == 0 || viewport->height == 0 ||
        viewport->x + viewport->width > m_colourTarget->GetWidth() ||
        viewport->y + viewport->height > m_colourTarget->GetHeight())
        return ErrInvalidCall;
    m_viewport = *viewport;
    return Ok;
}

Result RecordingDevice::GetViewport(Viewport* viewport)
{
    if (m_inner)
        return m_inner->GetViewport(viewport);
    if (!viewport)
        return ErrInvalidCall;
    *viewport = m_viewport;
    return Ok;
}

Result RecordingDevice::SetTransform(Transform::Type type, const D3DXMATRIX* matrix)
{
    Record(DeviceCall::SetTransform, type);
    if (m_inner)
        return m_inner->SetTransform(type, matrix);
    if (!matrix)
        return ErrInvalidCall;
    if (type == Transform::World)
        m_world = *matrix;
    else if (type == Transform::View)
        m_view = *matrix;
    else if (type == Transform::Projection)
        m_projection = *matrix;
    else if (type >= Transform::Texture0 && type <= Transform::Texture7)
        m_textureMatrices[type - Transform::Texture0] = *matrix;
    else
        return ErrInvalidCall;
    return Ok;
}

Result RecordingDevice::GetTransform(Transform::Type type, D3DXMATRIX* matrix)
{
    if (m_inner)
        return m_inner->GetTransform(type, matrix);
    if (!matrix)
        return ErrInvalidCall;
    if (type == Transform::World)
        *matrix = m_world;
    else if (type == Transform::View)
        *matrix = m_view;
    else if (type == Transform::Projection)
        *matrix = m_projection;
    else if (type >= Transform::Texture0 && type <= Transform::Texture7)
        *matrix = m_textureMatrices[type - Transform::Texture0];
    else
        return ErrInvalidCall;
    return Ok;
}

Result RecordingDevice::SetRenderState(RS::Type state, uint32_t value)
{
    Record(DeviceCall::SetRenderState, state, value);
    ++m_stats.stateCalls;
    if (m_inner)
        return m_inner->SetRenderState(state, value);
    if (state >= RS::Count)
        return ErrInvalidCall;
    m_renderStates[state] = value;
    return Ok;
}

Result RecordingDevice::GetRenderState(RS::Type state, uint32_t* value)
{
    if (m_inner)
        return m_inner->GetRenderState(state, value);
    if (state >= RS::Count || !value)
        return ErrInvalidCall;
    *value = m_renderStates[state];
    return Ok;
}

Result RecordingDevice::SetTextureStageState(uint32_t stage, TSS::Type type, uint32_t value)
{
    Record(DeviceCall::SetTextureStageState, stage, type, value);
    ++m_stats.stateCalls;
    if (m_inner)
        return m_inner->SetTextureStageState(stage, type, value);
    if (stage >= MaxTextureStages || type >= TSS::Count)
        return ErrInvalidCall;
    m_stageStates[stage][type] = value;
    return Ok;
}

Result RecordingDevice::GetTextureStageState(uint32_t stage, TSS::Type type, uint32_t* value)
{
    if (m_inner)
        return m_inner->GetTextureStageState(stage, type, value);
    if (stage >= MaxTextureStages || type >= TSS::Count || !value)
        return ErrInvalidCall;
    *value = m_stageStates[stage][type];
    return Ok;
}

Result RecordingDevice::SetTexture(uint32_t stage, Texture* texture)
{
    Record(DeviceCall::SetTexture, stage, uint32_t(reinterpret_cast<uintptr_t>(texture)));
    if (m_inner)
        return m_inner->SetTexture(stage, texture);
    if (stage >= MaxTextureStages)
        return ErrInvalidCall;
    m_textures[stage] = texture;
    return Ok;
}

Result RecordingDevice::GetTexture(uint32_t stage, Texture** texture)
{
    if (m_inner)
        return m_inner->GetTexture(stage, texture);
    if (stage >= MaxTextureStages || !texture)
        return ErrInvalidCall;
    *texture = m_textures[stage];
    if (*texture)
        (*texture)->AddRef();
    return Ok;
}

Result RecordingDevice::SetMaterial(const Material* material)
{
    Record(DeviceCall::SetMaterial, material ? FloatBits(material->specular.r) : 0,
           material ? FloatBits(material->diffuse.r) : 0);
    if (m_inner)
        return m_inner->SetMaterial(material);
    if (!material)
        return ErrInvalidCall;
    m_material = *material;
    return Ok;
}

Result RecordingDevice::GetMaterial(Material* material)
{
    if (m_inner)
        return m_inner->GetMaterial(material);
    if (!material)
        return ErrInvalidCall;
    *material = m_material;
    return Ok;
}

Result RecordingDevice::SetLight(uint32_t index, const Light* light)
{
    Record(DeviceCall::SetLight, index);
    if (m_inner)
        return m_inner->SetLight(index, light);
    if (index >= MaxLights || !light)
        return ErrInvalidCall;
    m_lights[index] = *light;
    return Ok;
}

Result RecordingDevice::GetLight(uint32_t index, Light* light)
{
    if (m_inner)
        return m_inner->GetLight(index, light);
    if (index >= MaxLights || !light)
        return ErrInvalidCall;
    *light = m_lights[index];
    return Ok;
}

Result RecordingDevice::LightEnable(uint32_t index, bool enable)
{
    Record(DeviceCall::LightEnable, index, enable ? 1 : 0);
    return m_inner ? m_inner->LightEnable(index, enable) : (index < MaxLights ? Ok : ErrInvalidCall);
}

Result RecordingDevice::SetClipPlane(uint32_t index, const float* plane)
{
    Record(DeviceCall::SetClipPlane, index);
    return m_inner ? m_inner->SetClipPlane(index, plane) : (index < MaxClipPlanes ? Ok : ErrInvalidCall);
}

Result RecordingDevice::SetVertexFormat(uint32_t fvf)
{
    Record(DeviceCall::SetVertexFormat, fvf);
    return m_inner ? m_inner->SetVertexFormat(fvf) : Ok;
}

Result RecordingDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride)
{
    Record(DeviceCall::SetStreamSource, stream, stride);
    return m_inner ? m_inner->SetStreamSource(stream, buffer, stride) : Ok;
}

Result RecordingDevice::SetIndices(IndexBuffer* buffer, uint32_t baseVertex)
{
    Record(DeviceCall::SetIndices, baseVertex, buffer ? 1 : 0);
    return m_inner ? m_inner->SetIndices(buffer, baseVertex) : Ok;
}

Result RecordingDevice::DrawPrimitive(Prim::Type type, uint32_t startVertex, uint32_t primitiveCount)
{
    Record(DeviceCall::DrawPrimitive, type, startVertex, primitiveCount);
    ++m_stats.drawCalls;
    m_stats.primitives += primitiveCount;
    return m_inner ? m_inner->DrawPrimitive(type, startVertex, primitiveCount) : Ok;
}

Result RecordingDevice::DrawIndexedPrimitive(Prim::Type type, uint32_t minIndex, uint32_t vertexCount,
                                             uint32_t startIndex, uint32_t primitiveCount)
{
    Record(DeviceCall::DrawIndexedPrimitive, type, startIndex, primitiveCount);
    ++m_stats.drawCalls;
    m_stats.primitives += primitiveCount;
    return m_inner ? m_inner->DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount) : Ok;
}

Result RecordingDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool::Type pool,
                                           VertexBuffer** buffer)
{
    Record(DeviceCall::CreateVertexBuffer, length, usage, pool);
    if (m_inner)
        return m_inner->CreateVertexBuffer(length, usage, fvf, pool, buffer);
    if (!buffer || length == 0)
        return ErrInvalidCall;
    *buffer = new VertexBuffer(this, length, usage, fvf, pool);
    OnResourceCreated(*buffer);
    return Ok;
}

Result RecordingDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format::Type format, Pool::Type pool,
                                          IndexBuffer** buffer)
{
    Record(DeviceCall::CreateIndexBuffer, length, usage, pool);
    if (m_inner)
        return m_inner->CreateIndexBuffer(length, usage, format, pool, buffer);
    if (!buffer || length == 0 || format != Format::Index16)
        return ErrInvalidCall;
    *buffer = new IndexBuffer(this, length, usage, pool);
    OnResourceCreated(*buffer);
    return Ok;
}

Result RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                      Format::Type format, Pool::Type pool, Texture** texture)
{
    Record(DeviceCall::CreateTexture, width, height, format);
    if (m_inner)
        return m_inner->CreateTexture(width, height, levels, usage, format, pool, texture);
    bool renderTarget = (usage & Usage::RenderTarget) != 0;
    if (!texture || width == 0 || height == 0 || !IsTextureFormat(format) || (renderTarget && pool != Pool::Default))
        return ErrInvalidCall;
    *texture = new Texture(this, width, height, renderTarget ? 1 : levels, usage, format, pool);
    OnResourceCreated(*texture);
    return Ok;
}

Result RecordingDevice::CreateImageSurface(uint32_t width, uint32_t height, Format::Type format, Surface** surface)
{
    Record(DeviceCall::CreateImageSurface, width, height, format);
    if (m_inner)
        return m_inner->CreateImageSurface(width, height, format, surface);
    if (!surface || width == 0 || height == 0 || GetFormatBytes(format) == 0)
        return ErrInvalidCall;
    *surface = new Surface(this, SurfaceKind::Image, width, height, format, Pool::SystemMem, 0, true);
    OnResourceCreated(*surface);
    return Ok;
}

Result RecordingDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format::Type format,
                                           uint32_t multiSample, bool lockable, Surface** surface)
{
    Record(DeviceCall::CreateRenderTarget, width, height, format);
    if (m_inner)
        return m_inner->CreateRenderTarget(width, height, format, multiSample, lockable, surface);
    if (!surface || width == 0 || height == 0 || !IsTextureFormat(format))
        return ErrInvalidCall;
    *surface = new Surface(this, SurfaceKind::RenderTarget, width, height, format, Pool::Default,
                           Usage::RenderTarget, lockable);
    OnResourceCreated(*surface);
    return Ok;
}

Result RecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format::Type format,
                                                  uint32_t multiSample, Surface** surface)
{
    Record(DeviceCall::CreateDepthStencilSurface, width, height, format);
    if (m_inner)
        return m_inner->CreateDepthStencilSurface(width, height, format, multiSample, surface);
    if (!surface || width == 0 || height == 0 || format != Format::D16)
        return ErrInvalidCall;
    *surface = new Surface(this, SurfaceKind::DepthStencil, width, height, format, Pool::Default,
                           Usage::DepthStencil, false);
    OnResourceCreated(*surface);
    return Ok;
}

Result RecordingDevice::SetRenderTarget(Surface* colour, Surface* depth)
{
    Record(DeviceCall::SetRenderTarget, colour ? 1 : 0, depth ? 1 : 0);
    if (m_inner)
        return m_inner->SetRenderTarget(colour, depth);
    Result r = CheckRenderTargets(this, colour, depth, m_colourTarget);
    if (r != Ok)
        return r;
    if (colour)
        m_colourTarget = colour;
    m_depthTarget = depth;
    m_viewport = {0, 0, m_colourTarget->GetWidth(), m_colourTarget->GetHeight(), 0.0f, 1.0f};
    return Ok;
}

Result RecordingDevice::GetRenderTarget(Surface** surface)
{
    if (m_inner)
        return m_inner->GetRenderTarget(surface);
    if (!surface)
        return ErrInvalidCall;
    *surface = m_colourTarget;
    m_colourTarget->AddRef();
    return Ok;
}

Result RecordingDevice::GetDepthStencilSurface(Surface** surface)
{
    if (m_inner)
        return m_inner->GetDepthStencilSurface(surface);
    if (!surface)
        return ErrInvalidCall;
    *surface = m_depthTarget;
    if (!m_depthTarget)
        return ErrNotAvailable;
    m_depthTarget->AddRef();
    return Ok;
}

Result RecordingDevice::GetBackBuffer(uint32_t index, Surface** surface)
{
    if (m_inner)
        return m_inner->GetBackBuffer(index, surface);
    if (!surface)
        return ErrInvalidCall;
    *surface = nullptr;
    if (index != 0)
        return ErrInvalidCall;
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return Ok;
}

Result RecordingDevice::GetFrontBuffer(Surface* destination)
{
    Record(DeviceCall::GetFrontBuffer);
    return m_inner ? m_inner->GetFrontBuffer(destination) : ErrNotAvailable;
}

Result RecordingDevice::SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image)
{
    Record(DeviceCall::SetCursorProperties, hotSpotX, hotSpotY);
    return m_inner ? m_inner->SetCursorProperties(hotSpotX, hotSpotY, image) : (image ? Ok : ErrInvalidCall);
}

void RecordingDevice::SetCursorPosition(int x, int y, uint32_t flags)
{
    if (m_inner)
        m_inner->SetCursorPosition(x, y, flags);
}

bool RecordingDevice::ShowCursor(bool show)
{
    Record(DeviceCall::ShowCursor, show ? 1 : 0);
    if (m_inner)
        return m_inner->ShowCursor(show);
    bool was = m_cursorShown;
    m_cursorShown = show;
    return was;
}

Result RecordingDevice::GetDeviceCaps(Caps* caps)
{
    if (m_inner)
        return m_inner->GetDeviceCaps(caps);
    if (!caps)
        return ErrInvalidCall;
    FillCaps(caps);
    return Ok;
}

Result RecordingDevice::GetDisplayMode(DisplayModeInfo* mode)
{
    if (m_inner)
        return m_inner->GetDisplayMode(mode);
    if (!mode)
        return ErrInvalidCall;
    *mode = {kBackBufferWidth, kBackBufferHeight, 60, Format::X8R8G8B8};
    return Ok;
}

void RecordingDevice::FlushState()
{
    if (m_inner)
        m_inner->FlushState();
}

void RecordingDevice::InvalidateState()
{
    if (m_inner)
        m_inner->InvalidateState();
}

const DeviceStats& RecordingDevice::GetStats() const
{
    return m_stats;
}

void RecordingDevice::ResetStats()
{
    m_stats = DeviceStats();
    if (m_inner)
        m_inner->ResetStats();
}

void RecordingDevice::InjectLoss(int lostAnswers)
{
    if (m_inner)
        m_inner->InjectLoss(lostAnswers);
    else
        m_faults.StartLoss(lostAnswers);
}

void RecordingDevice::FailNextBeginScene(Result code)
{
    if (m_inner)
        m_inner->FailNextBeginScene(code);
    else
        m_faults.failBeginScene = code;
}

void RecordingDevice::FailNextPresent(Result code)
{
    if (m_inner)
        m_inner->FailNextPresent(code);
    else
        m_faults.failPresent = code;
}

void RecordingDevice::FailNextReset(Result code)
{
    if (m_inner)
        m_inner->FailNextReset(code);
    else
        m_faults.failReset = code;
}

void RecordingDevice::OnResourceCreated(Resource* resource)
{
    m_resources.Add(resource);
}

void RecordingDevice::OnResourceDestroyed(Resource* resource)
{
    if (!m_resources.Remove(resource))
        return;
    for (Texture*& t : m_textures)
        if (t == resource)
            t = nullptr;
    // A target that goes away leaves the back buffer, or no depth surface.
    bool colourGone = m_colourTarget == resource || (m_colourTarget && m_colourTarget->GetContainer() == resource);
    if (colourGone)
    {
        m_colourTarget = m_backBuffer;
        m_viewport = {0, 0, kBackBufferWidth, kBackBufferHeight, 0.0f, 1.0f};
    }
    if (m_depthTarget == resource)
        m_depthTarget = nullptr;
}

} // namespace Gfx
