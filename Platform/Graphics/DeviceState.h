// The state every device keeps (internal to the graphics layer): the values
// last set, the defaults of a new or reset device, and the rules the calls
// that set state or create resources are checked against. The OpenGL and the
// null device share it, so both accept and refuse the same calls.
#pragma once

#include <cstdint>

#include "Platform/Graphics/Resources.h"

namespace Gfx
{

class DeviceState
{
public:
    DeviceState();

    // Every state at its default; no texture bound, no light set.
    void SetDefaults(bool autoDepthStencil);

    // The matrix slot of a transform, or null for an unknown one.
    D3DXMATRIX* Matrix(Transform::Type type);

    // Checks (a warning in the log names what is refused) then stores.
    Result SetViewport(const Viewport* viewport, uint32_t targetWidth, uint32_t targetHeight);
    Result SetTransform(Transform::Type type, const D3DXMATRIX* matrix);
    Result CheckRenderState(RS::Type state) const;
    Result CheckStageState(uint32_t stage, TSS::Type type, uint32_t value) const;
    Result CheckTexture(const ResourceOwner* owner, uint32_t stage, const Texture* texture) const;
    Result SetMaterial(const Material* material);
    Result SetLight(uint32_t index, const Light* light);
    // A light enabled before it is set is the default white light along +z.
    Result LightEnable(uint32_t index, bool enable);
    Result SetClipPlane(uint32_t index, const float* plane);
    // The rules of CheckRenderTargets; the viewport then covers the target.
    Result SetRenderTarget(const ResourceOwner* owner, Surface* colour, Surface* depth);

    Result GetViewport(Viewport* out) const;
    Result GetTransform(Transform::Type type, D3DXMATRIX* out);
    Result GetRenderState(RS::Type state, uint32_t* out) const;
    Result GetTextureStageState(uint32_t stage, TSS::Type type, uint32_t* out) const;
    Result GetTexture(uint32_t stage, Texture** out) const;
    Result GetMaterial(Material* out) const;
    Result GetLight(uint32_t index, Light* out) const;
    Result GetRenderTarget(Surface** out) const;
    Result GetDepthStencilSurface(Surface** out) const;

    uint32_t rs[RS::Count] = {};
    uint32_t tss[MaxTextureStages][TSS::Count] = {};
    Texture* textures[MaxTextureStages] = {};
    D3DXMATRIX world, view, projection;
    D3DXMATRIX textureMatrices[MaxTextureStages];
    Material material = {};
    Light lights[MaxLights] = {};
    bool lightSet[MaxLights] = {};
    bool lightEnabled[MaxLights] = {};
    float clipPlanes[MaxClipPlanes][4] = {};
    Viewport viewport = {};
    Surface* colourTarget = nullptr;
    Surface* depthTarget = nullptr;
    // The vertex format and the buffers of the next draws.
    uint32_t fvf = 0;
    VertexBuffer* stream = nullptr;
    uint32_t stride = 0;
    IndexBuffer* indices = nullptr;
    uint32_t baseVertex = 0;
};

// Texture operations the combiners implement (the caps report exactly these).
bool IsSupportedOp(uint32_t op);
bool IsTextureSize(uint32_t width, uint32_t height);

// What a device accepts when creating resources. Each needs the place for
// the result and empties it first.
Result CheckVertexBufferDesc(VertexBuffer** out, uint32_t length, uint32_t usage, Pool::Type pool);
Result CheckIndexBufferDesc(IndexBuffer** out, uint32_t length, uint32_t usage, Format::Type format, Pool::Type pool);
Result CheckTextureDesc(Texture** out, uint32_t width, uint32_t height, uint32_t usage, Format::Type format,
                        Pool::Type pool);
Result CheckImageSurfaceDesc(Surface** out, uint32_t width, uint32_t height, Format::Type format);
Result CheckRenderTargetDesc(Surface** out, uint32_t width, uint32_t height, Format::Type format);
Result CheckDepthStencilDesc(Surface** out, uint32_t width, uint32_t height, Format::Type format);

uint32_t FloatToBits(float f);

} // namespace Gfx
