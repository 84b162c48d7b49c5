// A device without a display: resources in memory only, a 640 x 480 back
// buffer with a depth surface, render targets, the state mirror and the rules
// of the OpenGL device, and its test faults. Draws and presents do nothing.
#pragma once

#include <cstdint>

#include "Platform/Graphics/DeviceBase.h"

namespace Gfx
{

// Gives RecordingDevice something to forward to when its caller passes no device, so code that
// needs a device can run on rules and state alone. What is not declared here, such as the state
// getters, the cooperative level test and the fault injection, comes from the bases. Because it
// derives from DeviceBase, the cast in RecordingDevice::BeginFrameCapture succeeds on it, so
// frames can be captured from it too. It overrides the hooks for resource creation and destruction
// but leaves those for surface locks empty.
class NullDevice final : public DeviceBase
{
public:
    NullDevice();
    ~NullDevice() override;

    Result Reset(PresentParameters* params) override;
    Result BeginScene() override;
    Result EndScene() override;
    Result Present(const Rect* source, const Rect* dest, void* overrideWindow, const void* dirtyRegion) override;
    Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                 uint32_t stencil) override;
    Result SetViewport(const Viewport* viewport) override;
    Result SetTransform(Transform::Type type, const D3DXMATRIX* matrix) override;
    Result SetRenderState(RS::Type state, uint32_t value) override;
    Result SetTextureStageState(uint32_t stage, TSS::Type type, uint32_t value) override;
    Result SetTexture(uint32_t stage, Texture* texture) override;
    Result SetMaterial(const Material* material) override;
    Result SetLight(uint32_t index, const Light* light) override;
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
    Result GetBackBuffer(uint32_t index, Surface** surface) override;
    Result GetFrontBuffer(Surface* destination) override;
    Result SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image) override;
    void SetCursorPosition(int x, int y, uint32_t flags) override;
    bool ShowCursor(bool show) override;
    Result GetDisplayMode(DisplayModeInfo* mode) override;
    void FlushState() override;
    void InvalidateState() override;

    void OnResourceCreated(Resource* resource) override;
    void OnResourceDestroyed(Resource* resource) override;
    // Nothing has to follow a surface lock or unlock on this device, so both hooks are empty and
    // their parameters stay unnamed.
    void OnSurfaceLock(Surface*, bool) override {}
    void OnSurfaceUnlock(Surface*, bool) override {}

private:
    // Static constants, so the size is the same for each instance and known at compile time: 640 x
    // 480 gives 307200 pixels.
    static constexpr uint32_t kBackBufferWidth = 640;
    static constexpr uint32_t kBackBufferHeight = 480;

    // The back buffer and its depth surface as targets, a full viewport.
    void ResetTargets();

    // Null from construction until a surface is assigned. Both surface members are raw pointers,
    // so destroying them releases nothing by itself; a reference held through them has to be given
    // back with an explicit Release.
    Surface* m_backBuffer = nullptr;
    Surface* m_autoDepth = nullptr;
    // False from construction, before a ShowCursor call can reach the device.
    bool m_cursorShown = false;
};

} // namespace Gfx
