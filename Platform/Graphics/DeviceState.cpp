/*
 * Holds the device state as plain values and decides which calls are accepted. The setters test
 * their arguments before they store, so a refused call leaves the old value in place. Render
 * states, stage states and textures are only checked here, and the caller writes the arrays
 * itself. SetRenderTarget also replaces the viewport, so a viewport meant for a new target has to
 * be set after it. The getters copy values out, and those that hand out a texture or surface add a
 * reference for the caller.
 */
#include "Platform/Graphics/DeviceState.h"

#include <cstring>

#include "Gimbrel/Log.h"

namespace Gfx
{

namespace
{

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// A place for a created resource, emptied.
template <class T>
bool IsOutput(T** out)
{
    if (!out)
        return false;
    *out = nullptr;
    return true;
}

} // namespace

uint32_t FloatToBits(float f)
{
    // Copying the bytes keeps the exact bit pattern without breaking the aliasing rules: 1.0f
    // becomes 0x3F800000, not the integer 1.
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

bool IsSupportedOp(uint32_t op)
{
    // CheckStageState uses this list for both colour and alpha operations, so an operation added
    // here is accepted for both.
    switch (op)
    {
    case TOP::Disable:
    case TOP::SelectArg1:
    case TOP::Modulate:
    case TOP::Modulate2X:
    case TOP::Add:
    case TOP::AddSigned:
    case TOP::BlendTextureAlpha:
        return true;
    default:
        return false;
    }
}

bool IsTextureSize(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= MaxTextureSize && height <= MaxTextureSize;
}

Result CheckVertexBufferDesc(VertexBuffer** out, uint32_t length, uint32_t usage, Pool::Type pool)
{
    // IsOutput stands first in this and the other creation checks, so the caller's pointer is
    // already null when a later condition refuses the call. Dynamic buffers are refused in the
    // managed pool only.
    if (!IsOutput(out) || length == 0 || pool > Pool::SystemMem || ((usage & Usage::Dynamic) && pool == Pool::Managed))
        return ErrInvalidCall;
    return Ok;
}

Result CheckIndexBufferDesc(IndexBuffer** out, uint32_t length, uint32_t usage, Format::Type format, Pool::Type pool)
{
    if (!IsOutput(out) || length == 0 || format != Format::Index16 || pool > Pool::SystemMem ||
        ((usage & Usage::Dynamic) && pool == Pool::Managed))
        return ErrInvalidCall;
    return Ok;
}

Result CheckTextureDesc(Texture** out, uint32_t width, uint32_t height, uint32_t usage, Format::Type format,
                        Pool::Type pool)
{
    bool renderTarget = (usage & Usage::RenderTarget) != 0;
    // A render-target texture has to live in the default pool; other textures may use any pool up
    // to SystemMem.
    if (!IsOutput(out) || !IsTextureSize(width, height) || !IsTextureFormat(format) || pool > Pool::SystemMem ||
        (renderTarget && pool != Pool::Default))
        return ErrInvalidCall;
    return Ok;
}

Result CheckImageSurfaceDesc(Surface** out, uint32_t width, uint32_t height, Format::Type format)
{
    // Unlike textures, image surfaces have no upper size limit here. A format with a byte size of
    // 0 is refused, and D16 is refused by name.
    if (!IsOutput(out) || width == 0 || height == 0 || GetFormatBytes(format) == 0 || format == Format::D16)
        return ErrInvalidCall;
    return Ok;
}

Result CheckRenderTargetDesc(Surface** out, uint32_t width, uint32_t height, Format::Type format)
{
    return IsOutput(out) && IsTextureSize(width, height) && IsTextureFormat(format) ? Ok : ErrInvalidCall;
}

Result CheckDepthStencilDesc(Surface** out, uint32_t width, uint32_t height, Format::Type format)
{
    return IsOutput(out) && IsTextureSize(width, height) && format == Format::D16 ? Ok : ErrInvalidCall;
}

DeviceState::DeviceState()
{
    // The targets and the viewport are not touched by SetDefaults; they start from their member
    // initialisers, null and zero.
    SetDefaults(true);
}

// The viewport, both targets and the contents of lights survive this call. Old light values do no
// harm because lightSet is cleared: GetLight then refuses them and LightEnable overwrites them.
// Buffers and textures are set to null without a Release.
void DeviceState::SetDefaults(bool autoDepthStencil)
{
    fvf = 0;
    stream = nullptr;
    stride = 0;
    indices = nullptr;
    baseVertex = 0;
    std::memset(rs, 0, sizeof(rs));
    rs[RS::ZEnable] = autoDepthStencil ? 1 : 0;
    rs[RS::FillMode] = Fill::Solid;
    rs[RS::ShadeMode] = 2; // Gouraud
    rs[RS::ZWriteEnable] = 1;
    rs[RS::LastPixel] = 1;
    rs[RS::SrcBlend] = Blend::One;
    rs[RS::DestBlend] = Blend::Zero;
    rs[RS::CullMode] = Cull::CCW;
    rs[RS::ZFunc] = Cmp::LessEqual;
    rs[RS::AlphaFunc] = Cmp::Always;
    // Float states share the uint32_t array, so they are stored as bits and have to be read back
    // the same way.
    rs[RS::FogEnd] = FloatToBits(1.0f);
    rs[RS::FogDensity] = FloatToBits(1.0f);
    rs[RS::TextureFactor] = 0xFFFFFFFFu;
    rs[RS::Clipping] = 1;
    rs[RS::Lighting] = 1;
    rs[RS::ColourVertex] = 1;
    rs[RS::LocalViewer] = 1;
    rs[RS::DiffuseMaterialSource] = MCS::Colour1;
    rs[RS::SpecularMaterialSource] = MCS::Colour2;
    rs[RS::ColourWriteEnable] = 0xF;
    rs[RS::BlendOp] = 1;

    std::memset(tss, 0, sizeof(tss));
    for (uint32_t s = 0; s < MaxTextureStages; ++s)
    {
        // Only stage 0 starts active. Stage 3, for example, begins with both operations disabled
        // and texture coordinate set 3.
        tss[s][TSS::ColourOp] = s == 0 ? TOP::Modulate : TOP::Disable;
        tss[s][TSS::ColourArg1] = TA::Texture;
        tss[s][TSS::ColourArg2] = TA::Current;
        tss[s][TSS::AlphaOp] = s == 0 ? TOP::SelectArg1 : TOP::Disable;
        tss[s][TSS::AlphaArg1] = TA::Texture;
        tss[s][TSS::AlphaArg2] = TA::Current;
        tss[s][TSS::TexCoordIndex] = s;
        tss[s][TSS::AddressU] = Address::Wrap;
        tss[s][TSS::AddressV] = Address::Wrap;
        tss[s][TSS::AddressW] = Address::Wrap;
        tss[s][TSS::MagFilter] = Filter::Point;
        tss[s][TSS::MinFilter] = Filter::Point;
        tss[s][TSS::MipFilter] = Filter::None;
        tss[s][TSS::TextureTransformFlags] = TTF::Disable;
        textures[s] = nullptr;
        textureMatrices[s] = Identity();
    }
    world = view = projection = Identity();
    material = Material();
    for (uint32_t i = 0; i < MaxLights; ++i)
    {
        lightSet[i] = false;
        lightEnabled[i] = false;
    }
    std::memset(clipPlanes, 0, sizeof(clipPlanes));
}

D3DXMATRIX* DeviceState::Matrix(Transform::Type type)
{
    switch (type)
    {
    case Transform::View: return &view;
    case Transform::Projection: return &projection;
    case Transform::World: return &world;
    default:
        // The texture transforms are used as consecutive values, so Texture2 gives slot 2. The
        // range covers eight slots, which textureMatrices must have.
        if (type >= Transform::Texture0 && type <= Transform::Texture7)
            return &textureMatrices[type - Transform::Texture0];
        return nullptr;
    }
}

Result DeviceState::SetViewport(const Viewport* v, uint32_t targetWidth, uint32_t targetHeight)
{
    if (!v)
        return ErrInvalidCall;
    // Equal minZ and maxZ are accepted, which puts all depth at one value.
    if (v->width == 0 || v->height == 0 || v->x + v->width > targetWidth || v->y + v->height > targetHeight ||
        v->minZ < 0.0f || v->maxZ > 1.0f || v->minZ > v->maxZ)
    {
        LogWarning("Graphics: viewport (%u, %u, %u x %u) outside the %u x %u target\n", v->x, v->y, v->width,
                   v->height, targetWidth, targetHeight);
        return ErrInvalidCall;
    }
    viewport = *v;
    return Ok;
}

Result DeviceState::SetTransform(Transform::Type type, const D3DXMATRIX* matrix)
{
    if (!matrix)
        return ErrInvalidCall;
    D3DXMATRIX* slot = Matrix(type);
    if (!slot)
    {
        LogWarning("Graphics: unknown transform %u\n", uint32_t(type));
        return ErrInvalidCall;
    }
    *slot = *matrix;
    return Ok;
}

// Judges the index only; any value passes.
Result DeviceState::CheckRenderState(RS::Type state) const
{
    if (state >= RS::Count)
    {
        LogWarning("Graphics: render state %u out of range\n", uint32_t(state));
        return ErrInvalidCall;
    }
    return Ok;
}

Result DeviceState::CheckStageState(uint32_t stage, TSS::Type type, uint32_t value) const
{
    if (stage >= MaxTextureStages || type >= TSS::Count)
    {
        LogWarning("Graphics: texture stage state %u of stage %u out of range\n", uint32_t(type), stage);
        return ErrInvalidCall;
    }
    // Operations are the only stage states whose value is checked; filters, addressing and the
    // rest pass with any value.
    if ((type == TSS::ColourOp || type == TSS::AlphaOp) && !IsSupportedOp(value))
    {
        LogWarning("Graphics: texture operation %u is not supported\n", value);
        return ErrInvalidCall;
    }
    return Ok;
}

Result DeviceState::CheckTexture(const ResourceOwner* owner, uint32_t stage, const Texture* texture) const
{
    if (stage >= MaxTextureStages)
    {
        LogWarning("Graphics: texture stage %u out of range\n", stage);
        return ErrInvalidCall;
    }
    // Null passes, so a stage can be unbound. A texture made by another owner is refused without a
    // log entry.
    return texture && texture->GetOwner() != owner ? ErrInvalidCall : Ok;
}

Result DeviceState::SetMaterial(const Material* m)
{
    if (!m)
        return ErrInvalidCall;
    material = *m;
    return Ok;
}

Result DeviceState::SetLight(uint32_t index, const Light* light)
{
    if (index >= MaxLights || !light)
        return ErrInvalidCall;
    if (light->type != LightType::Directional)
    {
        LogWarning("Graphics: only directional lights are supported (light %u)\n", index);
        return ErrInvalidCall;
    }
    lights[index] = *light;
    lightSet[index] = true;
    return Ok;
}

Result DeviceState::LightEnable(uint32_t index, bool enable)
{
    if (index >= MaxLights)
        return ErrInvalidCall;
    // Applies only to enabling a light that was never set since the last defaults. Disabling such
    // a light leaves it unset, so GetLight still refuses it, while re-enabling a set light keeps
    // its values.
    if (enable && !lightSet[index])
    {
        lights[index] = Light();
        lights[index].type = LightType::Directional;
        lights[index].diffuse = {1, 1, 1, 0};
        lights[index].direction = D3DXVECTOR3(0, 0, 1);
        lightSet[index] = true;
    }
    lightEnabled[index] = enable;
    return Ok;
}

Result DeviceState::SetClipPlane(uint32_t index, const float* plane)
{
    if (index >= MaxClipPlanes || !plane)
        return ErrInvalidCall;
    // Reads four floats from the caller's pointer and stores them as given, without normalising
    // the plane.
    std::memcpy(clipPlanes[index], plane, sizeof(clipPlanes[index]));
    return Ok;
}

Result DeviceState::SetRenderTarget(const ResourceOwner* owner, Surface* colour, Surface* depth)
{
    // The current target is passed along because a null colour means keeping it. Nothing changes
    // unless this check passes.
    Result r = CheckRenderTargets(owner, colour, depth, colourTarget);
    if (r != Ok)
        return r;
    if (colour)
        colourTarget = colour;
    depthTarget = depth;
    // The viewport is reset even when only the depth surface changes. A 256 x 128 target gives {0,
    // 0, 256, 128, 0, 1}. The colour target is dereferenced here, so one must exist by now.
    viewport = {0, 0, colourTarget->GetWidth(), colourTarget->GetHeight(), 0.0f, 1.0f};
    return Ok;
}

Result DeviceState::GetViewport(Viewport* out) const
{
    if (!out)
        return ErrInvalidCall;
    *out = viewport;
    return Ok;
}

Result DeviceState::GetTransform(Transform::Type type, D3DXMATRIX* out)
{
    // Matrix hands out a writable slot, which is why this getter is not const.
    const D3DXMATRIX* slot = Matrix(type);
    if (!out || !slot)
        return ErrInvalidCall;
    *out = *slot;
    return Ok;
}

Result DeviceState::GetRenderState(RS::Type state, uint32_t* out) const
{
    if (state >= RS::Count || !out)
        return ErrInvalidCall;
    *out = rs[state];
    return Ok;
}

Result DeviceState::GetTextureStageState(uint32_t stage, TSS::Type type, uint32_t* out) const
{
    if (stage >= MaxTextureStages || type >= TSS::Count || !out)
        return ErrInvalidCall;
    *out = tss[stage][type];
    return Ok;
}

Result DeviceState::GetTexture(uint32_t stage, Texture** out) const
{
    if (stage >= MaxTextureStages || !out)
        return ErrInvalidCall;
    *out = textures[stage];
    // The caller owns this reference and has to release it. An empty stage answers Ok with a null
    // texture.
    if (*out)
        (*out)->AddRef();
    return Ok;
}

Result DeviceState::GetMaterial(Material* out) const
{
    if (!out)
        return ErrInvalidCall;
    *out = material;
    return Ok;
}

Result DeviceState::GetLight(uint32_t index, Light* out) const
{
    // A light that was neither set nor enabled since the last defaults is refused, not reported as
    // a default light.
    if (index >= MaxLights || !out || !lightSet[index])
        return ErrInvalidCall;
    *out = lights[index];
    return Ok;
}

Result DeviceState::GetRenderTarget(Surface** out) const
{
    if (!out)
        return ErrInvalidCall;
    *out = colourTarget;
    // A missing colour target still answers Ok with null, unlike a missing depth surface.
    if (*out)
        (*out)->AddRef();
    return Ok;
}

Result DeviceState::GetDepthStencilSurface(Surface** out) const
{
    if (!out)
        return ErrInvalidCall;
    *out = depthTarget;
    // The caller's pointer is already null here, so having no depth surface can be told from a bad
    // argument by the code alone.
    if (!*out)
        return ErrNotAvailable;
    (*out)->AddRef();
    return Ok;
}

} // namespace Gfx
