#include "Platform/Graphics/GlDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Platform/Graphics/GlDeviceHelpers.h"
#include "Platform/Window/Window.h"

namespace Gfx
{

using namespace GlDetail;

namespace
{

GLenum CompareFunc(uint32_t cmp)
{
    switch (cmp)
    {
    case Cmp::Never: return GL_NEVER;
    case Cmp::Less: return GL_LESS;
    case Cmp::Equal: return GL_EQUAL;
    case Cmp::LessEqual: return GL_LEQUAL;
    case Cmp::Greater: return GL_GREATER;
    case Cmp::NotEqual: return GL_NOTEQUAL;
    case Cmp::GreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum BlendFactor(uint32_t blend)
{
    switch (blend)
    {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColour: return GL_SRC_COLOR;
    case Blend::InvSrcColour: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColour: return GL_DST_COLOR;
    case Blend::InvDestColour: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

float FloatBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

} // namespace

// ---------------------------------------------------------------------------
// State setters

Result GlDevice::SetViewport(const Viewport* viewport)
{
    Result r = m_state.SetViewport(viewport, TargetWidth(), TargetHeight());
    if (r == Ok)
        m_dirty |= DirtyViewport | DirtyTransforms;
    return r;
}

Result GlDevice::SetTransform(Transform::Type type, const D3DXMATRIX* matrix)
{
    Result r = m_state.SetTransform(type, matrix);
    if (r != Ok)
        return r;
    if (type == Transform::View)
        m_dirty |= DirtyTransforms | DirtyLights | DirtyClipPlanes;
    else if (type == Transform::Projection || type == Transform::World)
        m_dirty |= DirtyTransforms;
    else
        m_dirty |= DirtyTexCoords;
    return Ok;
}

Result GlDevice::SetRenderState(RS::Type state, uint32_t value)
{
    if (Result r = m_state.CheckRenderState(state); r != Ok)
        return r;
    ++m_stats.stateCalls;
    if (m_state.rs[state] == value)
        return Ok;
    m_state.rs[state] = value;
    switch (state)
    {
    case RS::ZEnable:
    case RS::FillMode:
    case RS::ShadeMode:
    case RS::ZWriteEnable:
    case RS::AlphaTestEnable:
    case RS::SrcBlend:
    case RS::DestBlend:
    case RS::CullMode:
    case RS::ZFunc:
    case RS::AlphaRef:
    case RS::AlphaFunc:
    case RS::AlphaBlendEnable:
    case RS::ColourWriteEnable:
        m_dirty |= DirtyRaster;
        break;
    case RS::FogEnable:
    case RS::FogColour:
    case RS::FogTableMode:
    case RS::FogStart:
    case RS::FogEnd:
    case RS::FogDensity:
    case RS::FogVertexMode:
        m_dirty |= DirtyFog;
        break;
    case RS::Lighting:
    case RS::SpecularEnable:
    case RS::Ambient:
    case RS::ColourVertex:
    case RS::LocalViewer:
    case RS::NormalizeNormals:
    case RS::DiffuseMaterialSource:
    case RS::SpecularMaterialSource:
    case RS::AmbientMaterialSource:
    case RS::EmissiveMaterialSource:
        m_dirty |= DirtyLighting;
        break;
    case RS::TextureFactor:
        m_dirty |= DirtyCombiners;
        break;
    case RS::ClipPlaneEnable:
        m_dirty |= DirtyClipPlanes;
        break;
    default:
        break; // mirrored only (Wrap0 is read by the draws)
    }
    return Ok;
}

Result GlDevice::SetTextureStageState(uint32_t stage, TSS::Type type, uint32_t value)
{
    if (stage >= MaxTextureStages || type >= TSS::Count)
        return m_state.CheckStageState(stage, type, value);
    ++m_stats.stateCalls;
    if (Result r = m_state.CheckStageState(stage, type, value); r != Ok)
        return r;
    if (m_state.tss[stage][type] == value)
        return Ok;
    m_state.tss[stage][type] = value;
    switch (type)
    {
    case TSS::TexCoordIndex:
    case TSS::TextureTransformFlags:
        m_dirty |= DirtyTexCoords;
        break;
    case TSS::AddressU:
    case TSS::AddressV:
    case TSS::MagFilter:
    case TSS::MinFilter:
    case TSS::MipFilter:
    case TSS::MipMapLodBias:
    case TSS::MaxMipLevel:
        m_dirty |= DirtyStageTextures;
        break;
    default:
        m_dirty |= DirtyCombiners;
        break;
    }
    return Ok;
}

Result GlDevice::SetTexture(uint32_t stage, Texture* texture)
{
    if (Result r = m_state.CheckTexture(this, stage, texture); r != Ok)
        return r;
    ++m_stats.textureCalls;
    if (m_state.textures[stage] != texture)
    {
        m_state.textures[stage] = texture;
        m_dirty |= DirtyStageTextures;
    }
    return Ok;
}

Result GlDevice::SetMaterial(const Material* material)
{
    Result r = m_state.SetMaterial(material);
    if (r == Ok)
        m_dirty |= DirtyLighting;
    return r;
}

Result GlDevice::SetLight(uint32_t index, const Light* light)
{
    Result r = m_state.SetLight(index, light);
    if (r == Ok)
        m_dirty |= DirtyLights;
    return r;
}

Result GlDevice::LightEnable(uint32_t index, bool enable)
{
    Result r = m_state.LightEnable(index, enable);
    if (r == Ok)
        m_dirty |= DirtyLights;
    return r;
}

Result GlDevice::SetClipPlane(uint32_t index, const float* plane)
{
    Result r = m_state.SetClipPlane(index, plane);
    if (r == Ok)
        m_dirty |= DirtyClipPlanes;
    return r;
}

Result GlDevice::SetVertexFormat(uint32_t fvf)
{
    VertexLayout layout = GetLayout(fvf);
    if (layout.size == 0)
    {
        LogWarning("Graphics: vertex format 0x%x has no position\n", fvf);
        return ErrInvalidCall;
    }
    m_fvf = fvf;
    m_layout = layout;
    return Ok;
}

Result GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride)
{
    if (stream != 0 || (buffer && buffer->GetOwner() != this))
        return ErrInvalidCall;
    m_stream = buffer;
    m_stride = stride;
    return Ok;
}

Result GlDevice::SetIndices(IndexBuffer* buffer, uint32_t baseVertex)
{
    if (buffer && buffer->GetOwner() != this)
        return ErrInvalidCall;
    m_indices = buffer;
    m_baseVertex = baseVertex;
    return Ok;
}

// ---------------------------------------------------------------------------
// Defaults

void GlDevice::SetDefaultStates()
{
    m_state.SetDefaults(m_params.enableAutoDepthStencil);
    m_fvf = 0;
    m_layout = VertexLayout();
    m_stream = nullptr;
    m_stride = 0;
    m_indices = nullptr;
    m_baseVertex = 0;
    m_dirty = DirtyAll;
    m_appliedFvf = 0xFFFFFFFFu;
}

void GlDevice::SetGlDefaults()
{
    GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    GL(glDisable(GL_DITHER));
    GL(glFrontFace(GL_CCW));
    GL(glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR));
    GL(glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE));
    GL(glMatrixMode(GL_MODELVIEW));
    GL(glLoadIdentity());
    // Eye planes given under the identity model-view generate camera-space
    // positions.
    const float planeS[4] = {1, 0, 0, 0}, planeT[4] = {0, 1, 0, 0}, planeR[4] = {0, 0, 1, 0},
                planeQ[4] = {0, 0, 0, 1};
    for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
    {
        GL(gl::ActiveTexture(GL_TEXTURE0 + unit));
        GL(glTexGenfv(GL_S, GL_EYE_PLANE, planeS));
        GL(glTexGenfv(GL_T, GL_EYE_PLANE, planeT));
        GL(glTexGenfv(GL_R, GL_EYE_PLANE, planeR));
        GL(glTexGenfv(GL_Q, GL_EYE_PLANE, planeQ));
        GL(glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE));
        GL(glDisable(GL_TEXTURE_2D));
        GL(gl::ClientActiveTexture(GL_TEXTURE0 + unit));
        GL(glDisableClientState(GL_TEXTURE_COORD_ARRAY));
    }
    GL(glDisableClientState(GL_VERTEX_ARRAY));
    GL(glDisableClientState(GL_NORMAL_ARRAY));
    GL(glDisableClientState(GL_COLOR_ARRAY));
    GL(glDisableClientState(GL_FOG_COORD_ARRAY));
    GL(gl::ActiveTexture(GL_TEXTURE0));
    GL(gl::ClientActiveTexture(GL_TEXTURE0));
    m_clientArrays = 0;
    m_enabledUnits = 0;
    m_appliedPretransformed = false;
    m_dirty = DirtyAll;
}

void GlDevice::InvalidateState()
{
    if (m_window)
        m_window->MakeCurrent();
    UnbindForeignObjects();
    SetGlDefaults();
    m_appliedFvf = 0xFFFFFFFFu;
}

void GlDevice::UnbindForeignObjects()
{
    if (gl::UseProgram)
        GL(gl::UseProgram(0));
    if (gl::BindVertexArray)
        GL(gl::BindVertexArray(0));
    for (GLenum target : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
        GL(gl::BindBuffer(target, 0));
    GL(gl::BindFramebuffer(GL_FRAMEBUFFER, m_backFbo));
    for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
    {
        if (gl::BindSampler)
            GL(gl::BindSampler(unit, 0));
        GL(gl::ActiveTexture(GL_TEXTURE0 + unit));
        GL(glMatrixMode(GL_TEXTURE));
        GL(glLoadIdentity());
    }
    GL(glDisable(GL_SCISSOR_TEST));
}

void GlDevice::FlushState()
{
    ApplyState((m_fvf & FVF::PositionMask) == FVF::XYZRHW);
}

// ---------------------------------------------------------------------------
// Applying state

void GlDevice::EnableCap(uint32_t cap, bool on)
{
    if (on)
        GL(glEnable(cap));
    else
        GL(glDisable(cap));
}

void GlDevice::ApplyState(bool pretransformed)
{
    if (pretransformed != m_appliedPretransformed)
    {
        m_dirty |= DirtyViewport | DirtyTransforms | DirtyLighting | DirtyFog | DirtyClipPlanes;
        m_appliedPretransformed = pretransformed;
    }
    if (m_fvf != m_appliedFvf)
    {
        m_dirty |= DirtyLighting;
        m_appliedFvf = m_fvf;
    }
    if (m_dirty & DirtyTarget)
    {
        ApplyTarget();
        m_dirty |= DirtyViewport | DirtyTransforms;
    }
    if (m_dirty & DirtyViewport)
        ApplyViewport(pretransformed);
    if (m_dirty & DirtyRaster)
        ApplyRaster();
    bool modelViewChanged = false;
    if (!pretransformed && (m_dirty & DirtyLights))
    {
        ApplyLights();
        modelViewChanged = true;
    }
    if (m_dirty & DirtyClipPlanes)
    {
        ApplyClipPlanes();
        modelViewChanged = true;
    }
    if (m_dirty & DirtyLighting)
        ApplyLighting(pretransformed);
    if (m_dirty & DirtyFog)
        ApplyFog(pretransformed);
    if ((m_dirty & DirtyTransforms) || modelViewChanged)
        ApplyTransforms(pretransformed);
    if (m_dirty & DirtyStages)
        ApplyStages(m_dirty & DirtyStages);
    else
    {
        for (uint32_t unit = 0; unit < m_enabledUnits; ++unit)
        {
            Texture* t = m_state.textures[unit];
            if (IsUploadPending(t))
            {
                GL(gl::ActiveTexture(GL_TEXTURE0 + unit));
                UploadTexture(t);
            }
        }
    }
    // Lights wait for the next transformed draw.
    m_dirty &= pretransformed ? uint32_t(DirtyLights) : 0u;
}

void GlDevice::ApplyViewport(bool pretransformed)
{
    if (pretransformed)
    {
        // Pre-transformed vertices are target pixels; the viewport only
        // clips them.
        GL(glViewport(0, 0, GLsizei(TargetWidth()), GLsizei(TargetHeight())));
        GL(glDepthRange(0.0, 1.0));
        bool full = m_state.viewport.x == 0 && m_state.viewport.y == 0 && m_state.viewport.width == TargetWidth() &&
                    m_state.viewport.height == TargetHeight();
        if (full)
            GL(glDisable(GL_SCISSOR_TEST));
        else
        {
            GL(glEnable(GL_SCISSOR_TEST));
            GL(glScissor(GLint(m_state.viewport.x), GLint(m_state.viewport.y), GLsizei(m_state.viewport.width),
                         GLsizei(m_state.viewport.height)));
        }
        return;
    }
    // Rows are stored top first, so the viewport's top is its GL y.
    GL(glDisable(GL_SCISSOR_TEST));
    GL(glViewport(GLint(m_state.viewport.x), GLint(m_state.viewport.y), GLsizei(m_state.viewport.width), GLsizei(m_state.viewport.height)));
    GL(glDepthRange(m_state.viewport.minZ, m_state.viewport.maxZ));
}

void GlDevice::ApplyRaster()
{
    EnableCap(GL_DEPTH_TEST, m_state.rs[RS::ZEnable] != 0);
    GL(glDepthMask(m_state.rs[RS::ZWriteEnable] ? GL_TRUE : GL_FALSE));
    GL(glDepthFunc(CompareFunc(m_state.rs[RS::ZFunc])));

    // Stored rows run top to bottom, so a triangle clockwise on screen is
    // counter-clockwise to OpenGL.
    uint32_t cull = m_state.rs[RS::CullMode];
    if (cull == Cull::CW || cull == Cull::CCW)
    {
        GL(glEnable(GL_CULL_FACE));
        GL(glCullFace(cull == Cull::CCW ? GL_BACK : GL_FRONT));
    }
    else
        GL(glDisable(GL_CULL_FACE));

    uint32_t fill = m_state.rs[RS::FillMode];
    GL(glPolygonMode(GL_FRONT_AND_BACK, fill == Fill::Point ? GL_POINT : fill == Fill::Wireframe ? GL_LINE : GL_FILL));
    GL(glShadeModel(m_state.rs[RS::ShadeMode] == 1 ? GL_FLAT : GL_SMOOTH));

    EnableCap(GL_ALPHA_TEST, m_state.rs[RS::AlphaTestEnable] != 0);
    GL(glAlphaFunc(CompareFunc(m_state.rs[RS::AlphaFunc]), float(m_state.rs[RS::AlphaRef] & 0xFF) / 255.0f));

    EnableCap(GL_BLEND, m_state.rs[RS::AlphaBlendEnable] != 0);
    uint32_t src = m_state.rs[RS::SrcBlend], dst = m_state.rs[RS::DestBlend];
    if (src == Blend::BothSrcAlpha)
        GL(glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    else if (src == Blend::BothInvSrcAlpha)
        GL(glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA));
    else
        GL(glBlendFunc(BlendFactor(src), BlendFactor(dst)));

    uint32_t mask = m_state.rs[RS::ColourWriteEnable];
    GL(glColorMask((mask & 1) ? GL_TRUE : GL_FALSE, (mask & 2) ? GL_TRUE : GL_FALSE, (mask & 4) ? GL_TRUE : GL_FALSE,
                   (mask & 8) ? GL_TRUE : GL_FALSE));
}

void GlDevice::ApplyLights()
{
    // Directions are world space: give them under the view matrix.
    GL(glMatrixMode(GL_MODELVIEW));
    GL(glLoadMatrixf(&m_state.view._11));
    for (uint32_t i = 0; i < MaxLights; ++i)
    {
        GLenum id = GL_LIGHT0 + i;
        if (!m_state.lightEnabled[i])
        {
            GL(glDisable(id));
            continue;
        }
        const Light& l = m_state.lights[i];
        // OpenGL wants the direction towards the light.
        const float position[4] = {-l.direction.x, -l.direction.y, -l.direction.z, 0.0f};
        GL(glLightfv(id, GL_POSITION, position));
        GL(glLightfv(id, GL_DIFFUSE, &l.diffuse.r));
        GL(glLightfv(id, GL_SPECULAR, &l.specular.r));
        GL(glLightfv(id, GL_AMBIENT, &l.ambient.r));
        GL(glEnable(id));
    }
}

void GlDevice::ApplyClipPlanes()
{
    bool world = !m_appliedPretransformed;
    if (world)
    {
        GL(glMatrixMode(GL_MODELVIEW));
        GL(glLoadMatrixf(&m_state.view._11));
    }
    for (uint32_t i = 0; i < MaxClipPlanes; ++i)
    {
        bool on = world && (m_state.rs[RS::ClipPlaneEnable] & (1u << i)) != 0;
        if (on)
        {
            const double plane[4] = {m_state.clipPlanes[i][0], m_state.clipPlanes[i][1], m_state.clipPlanes[i][2], m_state.clipPlanes[i][3]};
            GL(glClipPlane(GL_CLIP_PLANE0 + i, plane));
        }
        EnableCap(GL_CLIP_PLANE0 + i, on);
    }
}

void GlDevice::ApplyLighting(bool pretransformed)
{
    bool lit = !pretransformed && m_state.rs[RS::Lighting] != 0;
    EnableCap(GL_LIGHTING, lit);
    EnableCap(GL_NORMALIZE, m_state.rs[RS::NormalizeNormals] != 0);
    if (!lit)
    {
        GL(glDisable(GL_COLOR_MATERIAL));
        return;
    }
    const ColourValue zero = {0, 0, 0, 0};
    const ColourValue& specular = m_state.rs[RS::SpecularEnable] ? m_state.material.specular : zero;
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m_state.material.diffuse.r));
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m_state.material.ambient.r));
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &specular.r));
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m_state.material.emissive.r));
    GL(glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m_state.material.power, 0.0f, 128.0f)));

    float ambient[4];
    UnpackArgb(m_state.rs[RS::Ambient], ambient);
    GL(glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient));
    GL(glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, m_state.rs[RS::LocalViewer] ? GL_TRUE : GL_FALSE));

    // Material colours taken from the vertex diffuse colour. A source that
    // names a colour the vertex lacks uses the material.
    bool vertexColour = m_state.rs[RS::ColourVertex] != 0 && (m_fvf & FVF::Diffuse) != 0;
    bool diffuse = vertexColour && m_state.rs[RS::DiffuseMaterialSource] == MCS::Colour1;
    bool ambientSource = vertexColour && m_state.rs[RS::AmbientMaterialSource] == MCS::Colour1;
    bool emissive = vertexColour && m_state.rs[RS::EmissiveMaterialSource] == MCS::Colour1;
    bool specularSource = vertexColour && m_state.rs[RS::SpecularMaterialSource] == MCS::Colour1 &&
                          m_state.rs[RS::SpecularEnable] != 0;
    GLenum mode = 0;
    if (diffuse && ambientSource)
        mode = GL_AMBIENT_AND_DIFFUSE;
    else if (diffuse)
        mode = GL_DIFFUSE;
    else if (ambientSource)
        mode = GL_AMBIENT;
    else if (emissive)
        mode = GL_EMISSION;
    else if (specularSource)
        mode = GL_SPECULAR;
    if (mode)
    {
        GL(glColorMaterial(GL_FRONT_AND_BACK, mode));
        GL(glEnable(GL_COLOR_MATERIAL));
    }
    else
        GL(glDisable(GL_COLOR_MATERIAL));
}

uint32_t GlDevice::VertexFogMode() const
{
    if (!m_state.rs[RS::FogEnable] || m_state.rs[RS::FogTableMode] != FogMode::None)
        return FogMode::None;
    return m_state.rs[RS::FogVertexMode];
}

float GlDevice::VertexFogFactor(float depth) const
{
    const float density = FloatBits(m_state.rs[RS::FogDensity]);
    float f = 1.0f;
    switch (VertexFogMode())
    {
    case FogMode::Exp: f = std::exp(-depth * density); break;
    case FogMode::Exp2: f = std::exp(-(depth * density) * (depth * density)); break;
    case FogMode::Linear:
    {
        const float start = FloatBits(m_state.rs[RS::FogStart]), end = FloatBits(m_state.rs[RS::FogEnd]);
        f = end != start ? (end - depth) / (end - start) : 1.0f;
        break;
    }
    default: break;
    }
    return std::clamp(f, 0.0f, 1.0f);
}

void GlDevice::ApplyFog(bool pretransformed)
{
    uint32_t mode = m_state.rs[RS::FogTableMode] != FogMode::None ? m_state.rs[RS::FogTableMode] : m_state.rs[RS::FogVertexMode];
    bool on = !pretransformed && m_state.rs[RS::FogEnable] != 0 && mode != FogMode::None;
    EnableCap(GL_FOG, on);
    if (!on)
        return;
    if (VertexFogMode() != FogMode::None)
    {
        // Vertex fog: the draws give each vertex its factor as the fog
        // coordinate, which a linear fog from 1 to 0 passes through, so the
        // factor (not the depth) is interpolated.
        GL(glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD));
        GL(glFogi(GL_FOG_MODE, GL_LINEAR));
        GL(glFogf(GL_FOG_START, 1.0f));
        GL(glFogf(GL_FOG_END, 0.0f));
    }
    else
    {
        GL(glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH));
        GL(glFogi(GL_FOG_MODE, mode == FogMode::Exp ? GL_EXP : mode == FogMode::Exp2 ? GL_EXP2 : GL_LINEAR));
        GL(glFogf(GL_FOG_DENSITY, FloatBits(m_state.rs[RS::FogDensity])));
        GL(glFogf(GL_FOG_START, FloatBits(m_state.rs[RS::FogStart])));
        GL(glFogf(GL_FOG_END, FloatBits(m_state.rs[RS::FogEnd])));
    }
    float colour[4];
    UnpackArgb(m_state.rs[RS::FogColour], colour);
    GL(glFogfv(GL_FOG_COLOR, colour));
}

void GlDevice::ApplyTransforms(bool pretransformed)
{
    GL(glMatrixMode(GL_PROJECTION));
    if (pretransformed)
    {
        // Target pixels (centres at whole numbers) to clip space; z 0..1
        // to -w..w. Positions arrive multiplied by w.
        float w = float(TargetWidth()), h = float(TargetHeight());
        D3DXMATRIX m(2.0f / w, 0, 0, 0,
                     0, 2.0f / h, 0, 0,
                     0, 0, 2.0f, 0,
                     1.0f / w - 1.0f, 1.0f / h - 1.0f, -1.0f, 1.0f);
        GL(glLoadMatrixf(&m._11));
        GL(glMatrixMode(GL_MODELVIEW));
        GL(glLoadIdentity());
        return;
    }
    // Depth 0..w becomes -w..w (z' = 2z - w), y is negated because rows are
    // stored top first, and everything moves half a pixel of the viewport
    // right and down: pixel centres sit at whole screen coordinates, as
    // for pre-transformed vertices.
    const float dx = 1.0f / float(std::max(m_state.viewport.width, 1u));
    const float dy = 1.0f / float(std::max(m_state.viewport.height, 1u));
    const D3DXMATRIX fix(1, 0, 0, 0,
                         0, -1, 0, 0,
                         0, 0, 2, 0,
                         dx, dy, -1, 1);
    D3DXMATRIX projection;
    D3DXMatrixMultiply(&projection, &m_state.projection, &fix);
    GL(glLoadMatrixf(&projection._11));
    D3DXMATRIX modelView;
    D3DXMatrixMultiply(&modelView, &m_state.world, &m_state.view);
    GL(glMatrixMode(GL_MODELVIEW));
    GL(glLoadMatrixf(&modelView._11));
}

} // namespace Gfx
