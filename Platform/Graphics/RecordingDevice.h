// A device in front of another that it forwards every call to, recording
// the calls and counting states and draws. Caches and their tests count
// device calls through it; without a device of its own it forwards to a
// null device that it owns. It also captures whole frames (FrameCapture)
// for replays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Graphics/Device.h"
#include "Platform/Graphics/FrameCapture.h"

namespace Gfx
{

class FrameCapturer;

enum class DeviceCall
{
    TestCooperativeLevel,
    Reset,
    BeginScene,
    EndScene,
    Present,
    Clear,
    SetViewport,
    SetTransform,
    SetRenderState,
    SetTextureStageState,
    SetTexture,
    SetMaterial,
    SetLight,
    LightEnable,
    SetClipPlane,
    SetVertexFormat,
    SetStreamSource,
    SetIndices,
    DrawPrimitive,
    DrawIndexedPrimitive,
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateTexture,
    CreateImageSurface,
    CreateRenderTarget,
    CreateDepthStencilSurface,
    SetRenderTarget,
    GetFrontBuffer,
    SetCursorProperties,
    ShowCursor,
    Count,
};

// One call: what it was and its first arguments (state, stage, value ...).
struct RecordedCall
{
    DeviceCall call;
    uint32_t a;
    uint32_t b;
    uint32_t c;
};

class RecordingDevice final : public Device
{
public:
    // inner: the device to forward to (not owned); null: a null device of
    // its own.
    explicit RecordingDevice(Device* inner = nullptr);
    ~RecordingDevice() override;

    const std::vector<RecordedCall>& GetCalls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    std::size_t CountCalls(DeviceCall call) const;
    // SetRenderState calls for one state / SetTextureStageState for one
    // stage and type.
    std::size_t CountRenderState(RS::Type state) const;
    std::size_t CountStageState(uint32_t stage, TSS::Type type) const;
    // Calls are recorded only while this is on.
    bool recording = true;

    // Captures the clears, draws and labels from now on up to and with the
    // next Present. False when the inner device keeps no state mirror.
    bool BeginFrameCapture();
    bool IsCapturing() const { return m_capturer != nullptr; }
    // Labels the draws that follow in the capture (no effect otherwise).
    void MarkFrame(const char* label);
    // The frame captured up to its Present; null before.
    std::unique_ptr<FrameCapture> TakeFrameCapture();

    void Release() override;
    Result TestCooperativeLevel() override;
    Result Reset(PresentParameters* params) override;
    Result BeginScene() override;
    Result EndScene() override;
    Result Present(const Rect* source, const Rect* dest, void* overrideWindow, const void* dirtyRegion) override;
    Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                 uint32_t stencil) override;
    Result SetViewport(const Viewport* viewport) override;
    Result GetViewport(Viewport* viewport) override;
    Result SetTransform(Transform::Type type, const D3DXMATRIX* matrix) override;
    Result GetTransform(Transform::Type type, D3DXMATRIX* matrix) override;
    Result SetRenderState(RS::Type state, uint32_t value) override;
    Result GetRenderState(RS::Type state, uint32_t* value) override;
    Result SetTextureStageState(uint32_t stage, TSS::Type type, uint32_t value) override;
    Result GetTextureStageState(uint32_t stage, TSS::Type type, uint32_t* value) override;
    Result SetTexture(uint32_t stage, Texture* texture) override;
    Result GetTexture(uint32_t stage, Texture** texture) override;
    Result SetMaterial(const Material* material) override;
    Result GetMaterial(Material* material) override;
    Result SetLight(uint32_t index, const Light* light) override;
    Result GetLight(uint32_t index, Light* light) override;
    Result LightEnable(uint32_t index, bool enable) override;
    Result SetClipPlane(uint32_t index, const float* plane) override;
    Result SetVertexFormat(uint32_t fvf) override;
    Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) override;
    Result SetIndices(IndexBuffer* buffer, uint32_t baseVertex) override;
    Result DrawPrimitive(Prim::Type type, uint32_t startVertex, uint32_t primitiveCount) override;
    Result DrawIndexedPrimitive(Prim::Type type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                uint32_t primitiveCount) override;
    Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool::Type pool,
                              VertexBuffer** buffer) override;
    Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format::Type format, Pool::Type pool,
                             IndexBuffer** buffer) override;
    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format::Type format,
                         Pool::Type pool, Texture** texture) override;
    Result CreateImageSurface(uint32_t width, uint32_t height, Format::Type format, Surface** surface) override;
    Result CreateRenderTarget(uint32_t width, uint32_t height, Format::Type format, uint32_t multiSample,
                              bool lockable, Surface** surface) override;
    Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format::Type format, uint32_t multiSample,
                                     Surface** surface) override;
    Result SetRenderTarget(Surface* colour, Surface* depth) override;
    Result GetRenderTarget(Surface** surface) override;
    Result GetDepthStencilSurface(Surface** surface) override;
    Result GetBackBuffer(uint32_t index, Surface** surface) override;
    Result GetFrontBuffer(Surface* destination) override;
    Result SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image) override;
    void SetCursorPosition(int x, int y, uint32_t flags) override;
    bool ShowCursor(bool show) override;
    Result GetDeviceCaps(Caps* caps) override;
    Result GetDisplayMode(DisplayModeInfo* mode) override;
    void FlushState() override;
    void InvalidateState() override;
    const DeviceStats& GetStats() const override;
    void ResetStats() override;
    void InjectLoss(int lostAnswers) override;
    void FailNextBeginScene(Result code) override;
    void FailNextPresent(Result code) override;
    void FailNextReset(Result code) override;
    void FailNextRenderTargetTexture(Result code) override;
    void FailNextDepthSurface(Result code) override;

private:
    void Record(DeviceCall call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);

    std::unique_ptr<Device> m_owned;
    std::unique_ptr<FrameCapturer> m_capturer;
    std::unique_ptr<FrameCapture> m_captured;
    Device* m_inner;
    std::vector<RecordedCall> m_calls;
    DeviceStats m_stats;
};

} // namespace Gfx
