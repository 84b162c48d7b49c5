// The OpenGL device (internal to the graphics layer; use Device.h).
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Graphics/DeviceBase.h"
#include "Platform/Graphics/GlMapping.h"

namespace Gfx
{

class GlDevice final : public DeviceBase
{
public:
    GlDevice(Platform::Window* window, const PresentParameters& params, uint32_t behaviour);
    ~GlDevice() override;

    // Builds the back buffer and default state; false when OpenGL lacks
    // what the device needs.
    bool Initialise();
    // The parameters in use (sizes filled in).
    const PresentParameters& GetPresentParameters() const { return m_params; }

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
    void OnSurfaceLock(Surface* surface, bool readOnly) override;
    void OnSurfaceUnlock(Surface* surface, bool readOnly) override;
    void OnBufferUnlock(Buffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) override;

private:
    enum DirtyBits : uint32_t
    {
        DirtyRaster = 1u << 0,    // depth, cull, fill, alpha test, blending, shading
        DirtyLighting = 1u << 1,  // material, light model, colour sources
        DirtyLights = 1u << 2,    // light parameters (depend on the view)
        DirtyFog = 1u << 3,
        DirtyTransforms = 1u << 4,
        DirtyCombiners = 1u << 5,     // stage operations, arguments, texture factor
        DirtyStageTextures = 1u << 9, // bound textures and their samplers
        DirtyTexCoords = 1u << 10,    // coordinate sources, generation, transforms
        DirtyStages = DirtyCombiners | DirtyStageTextures | DirtyTexCoords,
        DirtyClipPlanes = 1u << 6,
        DirtyViewport = 1u << 7,
        DirtyTarget = 1u << 8,
        DirtyAll = 0xFFFFFFFFu,
    };

    // Applying state at draw time.
    void ApplyState(bool pretransformed);
    void ApplyTarget();
    void ApplyViewport(bool pretransformed);
    // Presents wait for one refresh unless the parameters ask for none.
    void ApplySwapInterval();
    void ApplyRaster();
    void ApplyLighting(bool pretransformed);
    void ApplyLights();
    void ApplyFog(bool pretransformed);
    void ApplyTransforms(bool pretransformed);
    void ApplyStages(uint32_t parts);
    void ApplyClipPlanes();
    void SetupUnitCombiner(uint32_t unit);
    void SetupUnitTexCoords(uint32_t unit);
    void BindStageTexture(uint32_t unit, Texture* texture);
    void UploadTexture(Texture* texture);
    // Converts a surface's memory copy into a level of the given GL texture
    // (bound on the active unit).
    void UploadSurface(const Surface* surface, uint32_t glTexture, uint32_t level = 0);
    void DeleteSurfaceName(Surface* surface);
    void EnableCap(uint32_t cap, bool on);
    void SetGlDefaults();
    // Binds no other GL user's program, buffers, vertex array, samplers or
    // framebuffer, and resets the texture matrices.
    void UnbindForeignObjects();
    void SetPixelStore(uint32_t buffer, uint32_t alignment, uint32_t rowLength, uint32_t skipRows,
                       uint32_t skipPixels);
    void SetDefaultStates();

    // Drawing.
    using VertexLayout = GlMapping::VertexLayout;
    // Vertices firstVertex + lowestVertex .. firstVertex + vertexCount - 1 are
    // the ones the draw reads.
    Result Draw(Prim::Type type, const uint16_t* indices, uint32_t indexCount, uint32_t firstVertex,
                uint32_t vertexCount, uint32_t primitiveCount, uint32_t lowestVertex = 0);
    // base: memory, or an offset into the bound array buffer object
    // (vertexBuffer, 0 for memory); positions4 and fogFactors are memory.
    void SetVertexArrays(uint32_t vertexBuffer, const uint8_t* base, uint32_t stride, const float* positions4,
                         const float* fogFactors);
    // Buffer bindings and the client unit, given only when they change
    // (kUnknown: not known, after other GL users).
    void BindArrayBuffer(uint32_t name);
    void BindElementBuffer(uint32_t name);
    void SetClientUnit(uint32_t unit);
    // Sends the out-of-date bytes of begin..end of a buffer object.
    void SendDirtyBytes(Buffer* buffer, uint32_t begin, uint32_t end);
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
    // Vertex fog factors of the vertices from their view depth.
    const float* ComputeVertexFog(const uint8_t* data, uint32_t stride, uint32_t vertexCount);

    // Targets and readback.
    // Draws the texture over the whole window framebuffer, filtered.
    void DrawStretched(uint32_t texture, int width, int height);
    bool CreateBackBuffer();
    void DestroyBackBuffer();
    uint32_t CreateGlTexture(uint32_t width, uint32_t height, Format::Type format, bool renderTarget,
                             uint32_t levels = 1);
    void ReadTargetPixels(uint32_t glTexture, uint32_t width, uint32_t height, Surface* into);
    uint32_t TargetWidth() const;
    uint32_t TargetHeight() const;

    Platform::Window* m_window;
    PresentParameters m_params;
    uint32_t m_behaviour;
    uint32_t m_dirty = DirtyAll;

    VertexLayout m_layout; // of m_state.fvf

    // What OpenGL was last given, for the few switches that matter.
    bool m_appliedPretransformed = false;
    uint32_t m_appliedFvf = 0xFFFFFFFFu;
    uint32_t m_enabledUnits = 0;
    uint32_t m_clientArrays = 0;
    uint32_t m_boundArray = kUnknown;
    uint32_t m_boundElement = kUnknown;
    uint32_t m_clientUnit = kUnknown;

    // Graphics-side objects.
    uint32_t m_backFbo = 0;
    uint32_t m_backColour = 0;
    uint32_t m_backDepth = 0;
    uint32_t m_frontFbo = 0;
    uint32_t m_frontColour = 0;
    uint32_t m_targetFbo = 0;
    uint32_t m_readFbo = 0;
    uint32_t m_whiteTexture = 0;
    Surface* m_backBuffer = nullptr;
    Surface* m_autoDepth = nullptr;
    bool m_frontValid = false;

    // Scratch memory of draws.
    std::vector<float> m_scratchPositions;
    std::vector<float> m_scratchFog;
    std::vector<uint8_t> m_scratchVertices;
    std::vector<uint8_t> m_scratchPixels;


    bool m_inScene = false;

    void* m_cursor = nullptr;
    bool m_cursorShown = false;
};

} // namespace Gfx
