// The graphics device: a fixed-function device with render states, texture
// stages, transforms, one light model, vertex formats, buffers, textures and
// surfaces, drawn through OpenGL (compatibility profile).
//
// Conventions: row-vector matrices (v' = v x M); clip depth 0..w; viewport
// and texture rows from the top; culling names the winding seen on screen;
// pre-transformed vertices are in pixels. Every state is mirrored in the
// device and reaches OpenGL lazily at the next draw (or FlushState).
//
// Api is the object level: adapters (displays), their modes, the fixed caps
// record and device creation.
#pragma once

#include <cstdint>

#include "Platform/Graphics/GraphicsTypes.h"
#include "Platform/Graphics/Resources.h"

namespace Platform
{
class Window;
}

namespace Gfx
{

// Counters a device keeps for benchmarks and tests.
struct DeviceStats
{
    uint64_t drawCalls = 0;
    uint64_t primitives = 0;
    uint64_t glCalls = 0;       // graphics-library calls made
    uint64_t stateCalls = 0;    // SetRenderState / SetTextureStageState calls received
    uint64_t textureCalls = 0;  // SetTexture calls received
    uint64_t textureBinds = 0;  // textures bound to a stage for drawing
    uint64_t bytesLocked = 0;   // buffer bytes handed out by locks
    uint64_t bytesUploaded = 0; // buffer bytes sent to graphics-side buffer objects
};

class Device
{
public:
    virtual ~Device() = default;

    // Drops the creator's reference: the device is destroyed. Resources
    // still alive keep their memory copies but can no longer be drawn.
    virtual void Release() = 0;

    // Ok, ErrDeviceLost, or ErrDeviceNotReset (lost and ready for Reset).
    virtual Result TestCooperativeLevel() = 0;
    // Recreates the back buffer and restores every default state. Refused
    // (ErrInvalidCall) while a default-pool resource is alive.
    virtual Result Reset(PresentParameters* params) = 0;

    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    // Shows the back buffer; it then also becomes the front buffer that
    // GetFrontBuffer copies. Source and destination rectangles are ignored.
    virtual Result Present(const Rect* source, const Rect* dest, void* overrideWindow, const void* dirtyRegion) = 0;
    // Inside the viewport only (and the rectangles, when given); depth is
    // cleared whatever the depth-write state. Clearing depth without a depth
    // surface, or any stencil, is refused.
    virtual Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                         uint32_t stencil) = 0;

    virtual Result SetViewport(const Viewport* viewport) = 0;
    virtual Result GetViewport(Viewport* viewport) = 0;
    virtual Result SetTransform(Transform::Type type, const D3DXMATRIX* matrix) = 0;
    virtual Result GetTransform(Transform::Type type, D3DXMATRIX* matrix) = 0;
    virtual Result SetRenderState(RS::Type state, uint32_t value) = 0;
    virtual Result GetRenderState(RS::Type state, uint32_t* value) = 0;
    virtual Result SetTextureStageState(uint32_t stage, TSS::Type type, uint32_t value) = 0;
    virtual Result GetTextureStageState(uint32_t stage, TSS::Type type, uint32_t* value) = 0;
    virtual Result SetTexture(uint32_t stage, Texture* texture) = 0;
    virtual Result GetTexture(uint32_t stage, Texture** texture) = 0;
    virtual Result SetMaterial(const Material* material) = 0;
    virtual Result GetMaterial(Material* material) = 0;
    virtual Result SetLight(uint32_t index, const Light* light) = 0;
    virtual Result GetLight(uint32_t index, Light* light) = 0;
    virtual Result LightEnable(uint32_t index, bool enable) = 0;
    // Plane (a, b, c, d) in world space.
    virtual Result SetClipPlane(uint32_t index, const float* plane) = 0;

    // The flexible vertex format of the next draws.
    virtual Result SetVertexFormat(uint32_t fvf) = 0;
    virtual Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) = 0;
    virtual Result SetIndices(IndexBuffer* buffer, uint32_t baseVertex) = 0;
    virtual Result DrawPrimitive(Prim::Type type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual Result DrawIndexedPrimitive(Prim::Type type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount) = 0;

    virtual Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool::Type pool,
                                      VertexBuffer** buffer) = 0;
    virtual Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format::Type format, Pool::Type pool,
                                     IndexBuffer** buffer) = 0;
    virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 Format::Type format, Pool::Type pool, Texture** texture) = 0;
    // A lockable system-memory surface.
    virtual Result CreateImageSurface(uint32_t width, uint32_t height, Format::Type format, Surface** surface) = 0;
    virtual Result CreateRenderTarget(uint32_t width, uint32_t height, Format::Type format, uint32_t multiSample,
                                      bool lockable, Surface** surface) = 0;
    virtual Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format::Type format,
                                             uint32_t multiSample, Surface** surface) = 0;
    // Colour target (a render-target surface, a level of a render-target
    // texture or the back buffer; null keeps the current one) and depth
    // surface (null: none; else at least the colour target's size). The
    // viewport becomes the whole target.
    virtual Result SetRenderTarget(Surface* colour, Surface* depth) = 0;
    virtual Result GetRenderTarget(Surface** surface) = 0;
    virtual Result GetDepthStencilSurface(Surface** surface) = 0;
    virtual Result GetBackBuffer(uint32_t index, Surface** surface) = 0;
    // Copies the last presented image into an A8R8G8B8 surface of the
    // back-buffer size.
    virtual Result GetFrontBuffer(Surface* destination) = 0;

    // Hardware cursor from an A8R8G8B8 or X8R8G8B8 surface.
    virtual Result SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image) = 0;
    // The window system moves the cursor; this does nothing.
    virtual void SetCursorPosition(int x, int y, uint32_t flags) = 0;
    // Answers whether the cursor was shown before.
    virtual bool ShowCursor(bool show) = 0;

    virtual Result GetDeviceCaps(Caps* caps) = 0;
    virtual Result GetDisplayMode(DisplayModeInfo* mode) = 0;

    // Gives OpenGL the whole mirrored state now (after other code drew with
    // OpenGL directly, or before it reads the state).
    virtual void FlushState() = 0;
    // The next draw re-applies every state, because other code changed
    // OpenGL behind the device's back; what that code left bound (program,
    // buffers, vertex array, samplers, framebuffer, active unit, texture
    // matrices) is unbound now.
    virtual void InvalidateState() = 0;

    virtual const DeviceStats& GetStats() const = 0;
    virtual void ResetStats() = 0;

    // Test-only faults. A loss makes TestCooperativeLevel answer
    // ErrDeviceLost lostAnswers times, then ErrDeviceNotReset until a Reset
    // succeeds; begin-scene and present fail with ErrDeviceLost meanwhile.
    virtual void InjectLoss(int lostAnswers) = 0;
    // The next call fails with the code (ErrDeviceLost also starts a loss).
    virtual void FailNextBeginScene(Result code) = 0;
    virtual void FailNextPresent(Result code) = 0;
    virtual void FailNextReset(Result code) = 0;
    // The next render-target texture or depth surface to be created is
    // refused with the code.
    virtual void FailNextRenderTargetTexture(Result code) = 0;
    virtual void FailNextDepthSurface(Result code) = 0;
};

// What the object level reports and refuses, for tests of the code that
// reacts to device capabilities and creation failures.
struct TestSettings
{
    bool reportHardwareTnL = true;  // HwTransformAndLight and PureDevice in the caps
    bool reportShaders = true;      // shader versions 1.1, else 0.0
    bool refusePureDevice = false;
    bool refuseHardwareDevice = false;
    bool refuseSoftwareDevice = false;
    uint32_t hiddenTextureOps = 0; // TexOpCaps bits left out of the caps
    uint32_t hiddenBlends = 0;     // BlendCaps bits left out of both blend caps
};
TestSettings& GetTestSettings();

class Api
{
public:
    ~Api();
    void Release() { delete this; }

    uint32_t GetAdapterCount() const;
    Result GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* identifier) const;
    uint32_t GetAdapterModeCount(uint32_t adapter) const;
    Result EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayModeInfo* info) const;
    Result GetAdapterDisplayMode(uint32_t adapter, DisplayModeInfo* info) const;
    Result GetDeviceCaps(uint32_t adapter, DeviceType type, Caps* caps) const;
    // Creates a device drawing into the window (which must have a GL
    // context). The pure and hardware paths need HardwareVertexProcessing.
    Result CreateDevice(uint32_t adapter, DeviceType type, Platform::Window* focusWindow, uint32_t behaviourFlags,
                        PresentParameters* params, Device** device);

private:
    friend Api* CreateApi(uint32_t version);
    Api() = default;
    bool m_videoStarted = false;
};

// Null when the version is not ApiVersion or no display can be opened.
Api* CreateApi(uint32_t version);

// The fixed caps record of the layer, with the test settings applied.
void FillCaps(Caps* caps);
// A full-screen back buffer takes the size the window shows (the display's
// own size when it lacks the mode asked for).
void FitBackBufferToWindow(Platform::Window* window, PresentParameters* params);

} // namespace Gfx
