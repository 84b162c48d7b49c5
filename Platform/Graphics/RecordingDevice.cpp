/*
 * Logs a call before passing it to the inner device and hands back that device's answer, so the
 * log also holds calls that were refused. Pure getters, cursor moves, state flushes and the fault
 * setters pass through unlogged. The counters in m_stats run beside the log and do not depend on
 * the recording switch. While a capture is open, clears and draws also go to the capturer, but
 * only after the inner device has accepted them; the first successful Present closes the capture
 * and leaves the frame for TakeFrameCapture.
 */
#include "Platform/Graphics/RecordingDevice.h"

#include <algorithm>

#include "Platform/Graphics/DeviceState.h"
#include "Platform/Graphics/FrameCapturer.h"
#include "Platform/Graphics/NullDevice.h"

namespace Gfx
{

RecordingDevice::RecordingDevice(Device* inner)
{
    // m_inner is the pointer used for forwarding in both cases; m_owned is set only for the device
    // made here, so a device passed in must outlive this object.
    if (!inner)
    {
        m_owned = std::make_unique<NullDevice>();
        inner = m_owned.get();
    }
    m_inner = inner;
}

// Defined here, where FrameCapturer is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it. Members go in reverse order of declaration, so the
// capturer is destroyed before the owned device it was built on.
RecordingDevice::~RecordingDevice() = default;

bool RecordingDevice::BeginFrameCapture()
{
    // The capturer needs the state mirror of DeviceBase. Another RecordingDevice as the inner
    // device fails this cast, since it derives from Device directly; the answer is then false and
    // an earlier capture stays as it was.
    auto* mirror = dynamic_cast<DeviceBase*>(m_inner);
    if (!mirror)
        return false;
    // Starting again during a capture replaces the capturer, which drops what it had gathered, and
    // the next line drops a finished frame that was not taken.
    m_capturer = std::make_unique<FrameCapturer>(*mirror);
    m_captured.reset();
    return true;
}

void RecordingDevice::MarkFrame(const char* label)
{
    if (m_capturer)
        m_capturer->Mark(label);
}

std::unique_ptr<FrameCapture> RecordingDevice::TakeFrameCapture()
{
    // Moving leaves m_captured null, so a second call returns null until another captured frame is
    // presented.
    return std::move(m_captured);
}

// Arguments a call does not supply are stored as 0, so a 0 in the log can mean either a real zero
// or an unused slot.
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

// Relies on SetRenderState storing the state in a. Values are not compared: setting one state to 1
// twice counts as 2, which is how redundant calls show up.
std::size_t RecordingDevice::CountRenderState(RS::Type state) const
{
    return std::size_t(std::count_if(m_calls.begin(), m_calls.end(), [state](const RecordedCall& r) {
        return r.call == DeviceCall::SetRenderState && r.a == state;
    }));
}

// Relies on SetTextureStageState storing the stage in a and the type in b; both must match,
// whatever the value in c.
std::size_t RecordingDevice::CountStageState(uint32_t stage, TSS::Type type) const
{
    return std::size_t(std::count_if(m_calls.begin(), m_calls.end(), [stage, type](const RecordedCall& r) {
        return r.call == DeviceCall::SetTextureStageState && r.a == stage && r.b == type;
    }));
}

void RecordingDevice::Release()
{
    // There is no reference count: the first Release destroys the object, its log and a device it
    // owns. It must therefore have been created with new, and nothing may touch it afterwards. A
    // device passed in by the caller is not released.
    delete this;
}

Result RecordingDevice::TestCooperativeLevel()
{
    Record(DeviceCall::TestCooperativeLevel);
    return m_inner->TestCooperativeLevel();
}

// The log, the counters and an open capture all carry on across a reset.
Result RecordingDevice::Reset(PresentParameters* params)
{
    Record(DeviceCall::Reset);
    return m_inner->Reset(params);
}

Result RecordingDevice::BeginScene()
{
    Record(DeviceCall::BeginScene);
    return m_inner->BeginScene();
}

Result RecordingDevice::EndScene()
{
    Record(DeviceCall::EndScene);
    return m_inner->EndScene();
}

Result RecordingDevice::Present(const Rect* source, const Rect* dest, void* overrideWindow, const void* dirtyRegion)
{
    Record(DeviceCall::Present);
    const Result r = m_inner->Present(source, dest, overrideWindow, dirtyRegion);
    // A Present that fails leaves the capturer in place, so the capture goes on through later
    // draws until a Present returns Ok.
    if (m_capturer && r == Ok)
    {
        // The capturer is told of the Present before the frame is taken from it, and is destroyed
        // only after that; IsCapturing is false from then on.
        m_capturer->Present();
        m_captured = m_capturer->Take();
        m_capturer.reset();
    }
    return r;
}

Result RecordingDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                              uint32_t stencil)
{
    // The log holds only 32-bit integers, so z is stored as its bits. The rectangles and the
    // stencil value are not logged.
    Record(DeviceCall::Clear, flags, colour, FloatToBits(z));
    const Result r = m_inner->Clear(count, rects, flags, colour, z, stencil);
    if (m_capturer && r == Ok)
        m_capturer->Clear(count, rects, flags, colour, z);
    return r;
}

Result RecordingDevice::SetViewport(const Viewport* viewport)
{
    // A null viewport is logged as 0 by 0 and still forwarded, so the inner device decides the
    // answer.
    Record(DeviceCall::SetViewport, viewport ? viewport->width : 0, viewport ? viewport->height : 0);
    return m_inner->SetViewport(viewport);
}

Result RecordingDevice::GetViewport(Viewport* viewport)
{
    return m_inner->GetViewport(viewport);
}

Result RecordingDevice::SetTransform(Transform::Type type, const D3DXMATRIX* matrix)
{
    Record(DeviceCall::SetTransform, type);
    return m_inner->SetTransform(type, matrix);
}

Result RecordingDevice::GetTransform(Transform::Type type, D3DXMATRIX* matrix)
{
    return m_inner->GetTransform(type, matrix);
}

Result RecordingDevice::SetRenderState(RS::Type state, uint32_t value)
{
    Record(DeviceCall::SetRenderState, state, value);
    // Counts calls made, not changes: a repeated value or a refused call adds one as well.
    ++m_stats.stateCalls;
    return m_inner->SetRenderState(state, value);
}

Result RecordingDevice::GetRenderState(RS::Type state, uint32_t* value)
{
    return m_inner->GetRenderState(state, value);
}

Result RecordingDevice::SetTextureStageState(uint32_t stage, TSS::Type type, uint32_t value)
{
    Record(DeviceCall::SetTextureStageState, stage, type, value);
    ++m_stats.stateCalls;
    return m_inner->SetTextureStageState(stage, type, value);
}

Result RecordingDevice::GetTextureStageState(uint32_t stage, TSS::Type type, uint32_t* value)
{
    return m_inner->GetTextureStageState(stage, type, value);
}

Result RecordingDevice::SetTexture(uint32_t stage, Texture* texture)
{
    // Only the low 32 bits of the pointer fit in the log, so on a 64-bit build the entry cannot be
    // turned back into a texture pointer.
    Record(DeviceCall::SetTexture, stage, uint32_t(reinterpret_cast<uintptr_t>(texture)));
    ++m_stats.textureCalls;
    return m_inner->SetTexture(stage, texture);
}

Result RecordingDevice::GetTexture(uint32_t stage, Texture** texture)
{
    return m_inner->GetTexture(stage, texture);
}

Result RecordingDevice::SetMaterial(const Material* material)
{
    // One red component each of specular and diffuse is logged; a null material gives 0 for both.
    Record(DeviceCall::SetMaterial, material ? FloatToBits(material->specular.r) : 0,
           material ? FloatToBits(material->diffuse.r) : 0);
    return m_inner->SetMaterial(material);
}

Result RecordingDevice::GetMaterial(Material* material)
{
    return m_inner->GetMaterial(material);
}

Result RecordingDevice::SetLight(uint32_t index, const Light* light)
{
    Record(DeviceCall::SetLight, index);
    return m_inner->SetLight(index, light);
}

Result RecordingDevice::GetLight(uint32_t index, Light* light)
{
    return m_inner->GetLight(index, light);
}

Result RecordingDevice::LightEnable(uint32_t index, bool enable)
{
    Record(DeviceCall::LightEnable, index, enable ? 1 : 0);
    return m_inner->LightEnable(index, enable);
}

Result RecordingDevice::SetClipPlane(uint32_t index, const float* plane)
{
    Record(DeviceCall::SetClipPlane, index);
    return m_inner->SetClipPlane(index, plane);
}

Result RecordingDevice::SetVertexFormat(uint32_t fvf)
{
    Record(DeviceCall::SetVertexFormat, fvf);
    return m_inner->SetVertexFormat(fvf);
}

Result RecordingDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride)
{
    Record(DeviceCall::SetStreamSource, stream, stride);
    return m_inner->SetStreamSource(stream, buffer, stride);
}

Result RecordingDevice::SetIndices(IndexBuffer* buffer, uint32_t baseVertex)
{
    // The buffer itself is not logged, just 1 when one is bound and 0 for null.
    Record(DeviceCall::SetIndices, baseVertex, buffer ? 1 : 0);
    return m_inner->SetIndices(buffer, baseVertex);
}

Result RecordingDevice::DrawPrimitive(Prim::Type type, uint32_t startVertex, uint32_t primitiveCount)
{
    Record(DeviceCall::DrawPrimitive, type, startVertex, primitiveCount);
    ++m_stats.drawCalls;
    // Counted before the device answers. A draw of 0 primitives adds 1 to drawCalls and 0 to
    // primitives, and is logged, but never reaches the capture.
    m_stats.primitives += primitiveCount;
    const Result r = m_inner->DrawPrimitive(type, startVertex, primitiveCount);
    if (m_capturer && r == Ok && primitiveCount > 0)
        m_capturer->Draw(type, false, startVertex, primitiveCount);
    return r;
}

Result RecordingDevice::DrawIndexedPrimitive(Prim::Type type, uint32_t minIndex, uint32_t vertexCount,
                                             uint32_t startIndex, uint32_t primitiveCount)
{
    Record(DeviceCall::DrawIndexedPrimitive, type, startIndex, primitiveCount);
    ++m_stats.drawCalls;
    m_stats.primitives += primitiveCount;
    const Result r = m_inner->DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
    // The true tells the capturer that startIndex counts indices, where DrawPrimitive passes false
    // with a start vertex.
    if (m_capturer && r == Ok && primitiveCount > 0)
        m_capturer->Draw(type, true, startIndex, primitiveCount);
    return r;
}

Result RecordingDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool::Type pool,
                                           VertexBuffer** buffer)
{
    // The vertex format is forwarded but not logged; c holds the pool, whereas the texture and
    // surface calls below put the format there.
    Record(DeviceCall::CreateVertexBuffer, length, usage, pool);
    return m_inner->CreateVertexBuffer(length, usage, fvf, pool, buffer);
}

Result RecordingDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format::Type format, Pool::Type pool,
                                          IndexBuffer** buffer)
{
    Record(DeviceCall::CreateIndexBuffer, length, usage, pool);
    return m_inner->CreateIndexBuffer(length, usage, format, pool, buffer);
}

Result RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                      Format::Type format, Pool::Type pool, Texture** texture)
{
    Record(DeviceCall::CreateTexture, width, height, format);
    return m_inner->CreateTexture(width, height, levels, usage, format, pool, texture);
}

Result RecordingDevice::CreateImageSurface(uint32_t width, uint32_t height, Format::Type format, Surface** surface)
{
    Record(DeviceCall::CreateImageSurface, width, height, format);
    return m_inner->CreateImageSurface(width, height, format, surface);
}

Result RecordingDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format::Type format,
                                           uint32_t multiSample, bool lockable, Surface** surface)
{
    Record(DeviceCall::CreateRenderTarget, width, height, format);
    return m_inner->CreateRenderTarget(width, height, format, multiSample, lockable, surface);
}

Result RecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format::Type format,
                                                  uint32_t multiSample, Surface** surface)
{
    Record(DeviceCall::CreateDepthStencilSurface, width, height, format);
    return m_inner->CreateDepthStencilSurface(width, height, format, multiSample, surface);
}

Result RecordingDevice::SetRenderTarget(Surface* colour, Surface* depth)
{
    // Logs only whether each surface was given: a colour target without depth reads 1, 0.
    Record(DeviceCall::SetRenderTarget, colour ? 1 : 0, depth ? 1 : 0);
    return m_inner->SetRenderTarget(colour, depth);
}

Result RecordingDevice::GetRenderTarget(Surface** surface)
{
    return m_inner->GetRenderTarget(surface);
}

Result RecordingDevice::GetDepthStencilSurface(Surface** surface)
{
    return m_inner->GetDepthStencilSurface(surface);
}

Result RecordingDevice::GetBackBuffer(uint32_t index, Surface** surface)
{
    return m_inner->GetBackBuffer(index, surface);
}

Result RecordingDevice::GetFrontBuffer(Surface* destination)
{
    Record(DeviceCall::GetFrontBuffer);
    return m_inner->GetFrontBuffer(destination);
}

Result RecordingDevice::SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image)
{
    Record(DeviceCall::SetCursorProperties, hotSpotX, hotSpotY);
    return m_inner->SetCursorProperties(hotSpotX, hotSpotY, image);
}

void RecordingDevice::SetCursorPosition(int x, int y, uint32_t flags)
{
    m_inner->SetCursorPosition(x, y, flags);
}

bool RecordingDevice::ShowCursor(bool show)
{
    Record(DeviceCall::ShowCursor, show ? 1 : 0);
    return m_inner->ShowCursor(show);
}

Result RecordingDevice::GetDeviceCaps(Caps* caps)
{
    return m_inner->GetDeviceCaps(caps);
}

Result RecordingDevice::GetDisplayMode(DisplayModeInfo* mode)
{
    return m_inner->GetDisplayMode(mode);
}

void RecordingDevice::FlushState()
{
    m_inner->FlushState();
}

void RecordingDevice::InvalidateState()
{
    m_inner->InvalidateState();
}

const DeviceStats& RecordingDevice::GetStats() const
{
    // These are this object's own counters, not those of the inner device.
    return m_stats;
}

void RecordingDevice::ResetStats()
{
    // Both sets of counters restart together; the call log is kept until ClearCalls.
    m_stats = DeviceStats();
    m_inner->ResetStats();
}

void RecordingDevice::InjectLoss(int lostAnswers)
{
    // Faults are set on the inner device, so a failure they cause returns through the same logged
    // path as a real one.
    m_inner->InjectLoss(lostAnswers);
}

void RecordingDevice::FailNextBeginScene(Result code)
{
    m_inner->FailNextBeginScene(code);
}

void RecordingDevice::FailNextPresent(Result code)
{
    m_inner->FailNextPresent(code);
}

void RecordingDevice::FailNextReset(Result code)
{
    m_inner->FailNextReset(code);
}

void RecordingDevice::FailNextRenderTargetTexture(Result code)
{
    m_inner->FailNextRenderTargetTexture(code);
}

void RecordingDevice::FailNextDepthSurface(Result code)
{
    m_inner->FailNextDepthSurface(code);
}

} // namespace Gfx
