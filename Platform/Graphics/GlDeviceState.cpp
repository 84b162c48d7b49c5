/*
 * Records fixed-function state and sends it to OpenGL only when it is needed. The setters store
 * accepted values in m_state and mark the affected groups in m_dirty; ApplyState then sends the
 * marked groups, in an order that matters because several of them load the model-view matrix.
 * Pre-transformed and ordinary vertices need different setups, so a switch between them marks
 * groups too. SetGlDefaults gives the context and the cached bookkeeping a known start, and
 * InvalidateState repeats that after other code has used the context.
 */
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

using GlMapping::CompareFunc;

} // namespace

// ---------------------------------------------------------------------------
// State setters

Result GlDevice::SetViewport(const Viewport* viewport)
{
    // The transforms are marked as well, because DrawProjection derives its half-pixel shift from
    // the viewport size.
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
    // OpenGL transforms lights and clip planes at the moment they are specified, so a new view
    // matrix means sending both again. A new world matrix does not affect them. The remaining
    // types are treated as texture matrices.
    if (type == Transform::View)
        m_dirty |= DirtyTransforms | DirtyLights | DirtyClipPlanes;
    else if (type == Transform::Projection || type == Transform::World)
        m_dirty |= DirtyTransforms;
    else
        m_dirty |= DirtyTexCoords;
    return Ok;
}

// The check comes first because state is then used as an index. Repeating the current value is
// counted in the statistics but marks nothing, so it causes no GL work later. A new state that
// affects rendering needs a case here, or its change is stored without being sent.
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
    // SpecularEnable belongs to this group because ApplyLighting replaces the material's specular
    // colour with zero when it is off.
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
    // The factor is the constant colour of each unit's combiner, so the combiners must be sent
    // again.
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
    // Out-of-range arguments get their result straight from the checker and never reach the tss
    // array.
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
    // These are sampler settings, which BindStageTexture compares with the values cached on the
    // texture.
    case TSS::AddressU:
    case TSS::AddressV:
    case TSS::MagFilter:
    case TSS::MinFilter:
    case TSS::MipFilter:
    case TSS::MipMapLodBias:
    case TSS::MaxMipLevel:
        m_dirty |= DirtyStageTextures;
        break;
    // Operations and arguments land here. A changed ColourOp can also alter how many units
    // ApplyStages switches on.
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
    // Only a different pointer marks the stage. New pixels in the same texture are found by the
    // pending-upload test in ApplyState.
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

// The layout is worked out once here and kept for later use. An unusable format leaves the
// previous one in place. No dirty bit is needed, because ApplyState compares the format with
// m_appliedFvf.
Result GlDevice::SetVertexFormat(uint32_t fvf)
{
    VertexLayout layout = GlMapping::GetLayout(fvf);
    if (layout.size == 0)
    {
        LogWarning("Graphics: vertex format 0x%x has no position\n", fvf);
        return ErrInvalidCall;
    }
    m_state.fvf = fvf;
    m_layout = layout;
    return Ok;
}

// Only stream 0 exists. A null buffer is accepted and clears the stream, while a buffer created by
// another device is refused.
Result GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride)
{
    if (stream != 0 || (buffer && buffer->GetOwner() != this))
        return ErrInvalidCall;
    m_state.stream = buffer;
    m_state.stride = stride;
    return Ok;
}

Result GlDevice::SetIndices(IndexBuffer* buffer, uint32_t baseVertex)
{
    if (buffer && buffer->GetOwner() != this)
        return ErrInvalidCall;
    m_state.indices = buffer;
    // The base vertex is stored even when the buffer is null.
    m_state.baseVertex = baseVertex;
    return Ok;
}

// ---------------------------------------------------------------------------
// Defaults

void GlDevice::SetDefaultStates()
{
    // Only the recorded state changes here. OpenGL catches up at the next ApplyState, for which
    // every group is marked.
    m_state.SetDefaults(m_params.enableAutoDepthStencil);
    m_layout = VertexLayout();
    m_dirty = DirtyAll;
    // Serves as "no format applied yet", so the next ApplyState treats the vertex format as
    // changed.
    m_appliedFvf = 0xFFFFFFFFu;
}

// Needs a current context. Besides starting values, it sets things the apply functions rely on and
// do not send themselves: the front face, separate specular, the eye planes and the combine mode.
// The cached members at the end must agree with the GL calls above them.
void GlDevice::SetGlDefaults()
{
    GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    GL(glDisable(GL_DITHER));
    GL(glFrontFace(GL_CCW));
    // Adds the specular part after texturing, so a dark texture does not dim highlights.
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
        // The sources and operations sent by ApplyCombiner take effect only in this mode.
        GL(glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE));
        GL(glDisable(GL_TEXTURE_2D));
        // Coordinate arrays follow the client-side active unit, which is separate from the one set
        // by ActiveTexture.
        GL(gl::ClientActiveTexture(GL_TEXTURE0 + unit));
        GL(glDisableClientState(GL_TEXTURE_COORD_ARRAY));
    }
    GL(glDisableClientState(GL_VERTEX_ARRAY));
    GL(glDisableClientState(GL_NORMAL_ARRAY));
    GL(glDisableClientState(GL_COLOR_ARRAY));
    GL(glDisableClientState(GL_FOG_COORD_ARRAY));
    GL(gl::ActiveTexture(GL_TEXTURE0));
    GL(gl::ClientActiveTexture(GL_TEXTURE0));
    m_clientUnit = 0;
    // Buffer bindings are not touched here, so they are recorded as unknown rather than as 0.
    m_boundArray = m_boundElement = kUnknown;
    m_clientArrays = 0;
    // Texturing was just disabled on each unit, so ApplyStages will give the ones it needs a full
    // setup.
    m_enabledUnits = 0;
    m_appliedPretransformed = false;
    m_dirty = DirtyAll;
}

// The window's context must be current before the first GL call. Foreign objects go before the
// defaults, because a bound vertex array object would otherwise receive the client array changes
// meant for the default one.
void GlDevice::InvalidateState()
{
    if (m_window)
        m_window->MakeCurrent();
    UnbindForeignObjects();
    SetGlDefaults();
    m_appliedFvf = 0xFFFFFFFFu;
}

// A bound program would replace fixed-function processing, a bound buffer would turn client
// pointers into offsets, and a sampler object would override the texture's own filter and address
// settings. The tests skip entry points that the context lacks.
void GlDevice::UnbindForeignObjects()
{
    if (gl::UseProgram)
        GL(gl::UseProgram(0));
    if (gl::BindVertexArray)
        GL(gl::BindVertexArray(0));
    for (GLenum target : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
        GL(gl::BindBuffer(target, 0));
    m_boundArray = m_boundElement = 0;
    GL(gl::BindFramebuffer(GL_FRAMEBUFFER, m_backFbo));
    for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
    {
        if (gl::BindSampler)
            GL(gl::BindSampler(unit, 0));
        GL(gl::ActiveTexture(GL_TEXTURE0 + unit));
        // ApplyStages sends texture matrices only for units in use, so the others are reset here.
        // The matrix mode stays at GL_TEXTURE until SetGlDefaults changes it.
        GL(glMatrixMode(GL_TEXTURE));
        GL(glLoadIdentity());
    }
    GL(glDisable(GL_SCISSOR_TEST));
}

void GlDevice::FlushState()
{
    // There is no draw to say which vertex kind is meant, so it is taken from the current format.
    ApplyState((m_state.fvf & FVF::PositionMask) == FVF::XYZRHW);
    // Other GL users may draw from memory next: no buffer objects bound.
    BindArrayBuffer(0);
    BindElementBuffer(0);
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

// Runs the marked groups in dependency order: target, viewport, then the groups that borrow the
// model-view matrix, then the transforms that set its final value, and last the texture stages.
// Moving ApplyTransforms ahead of the lights or clip planes would leave the view matrix alone in
// place of world times view.
void GlDevice::ApplyState(bool pretransformed)
{
    // Each of these groups is set up differently for the two vertex kinds, so they are sent again
    // even if no state was changed.
    if (pretransformed != m_appliedPretransformed)
    {
        m_dirty |= DirtyViewport | DirtyTransforms | DirtyLighting | DirtyFog | DirtyClipPlanes;
        m_appliedPretransformed = pretransformed;
    }
    // The format decides whether vertices have a diffuse colour, which ColourMaterialMode uses to
    // choose the tracked material property.
    if (m_state.fvf != m_appliedFvf)
    {
        m_dirty |= DirtyLighting;
        m_appliedFvf = m_state.fvf;
    }
    // The target goes first because the viewport and projection code read its size.
    if (m_dirty & DirtyTarget)
    {
        ApplyTarget();
        m_dirty |= DirtyViewport | DirtyTransforms;
    }
    if (m_dirty & DirtyViewport)
        ApplyViewport(pretransformed);
    if (m_dirty & DirtyRaster)
        ApplyRaster();
    // Records that the view matrix may have overwritten the model-view matrix, which forces
    // ApplyTransforms below even when no transform was set.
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
        // Stage state is unchanged here, but a bound texture may have received new pixels since
        // the last draw. Its unit is made active first, because uploading binds the texture.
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
        // Pre-transformed depth is already final, so the viewport's minZ and maxZ are not applied
        // to it.
        GL(glDepthRange(0.0, 1.0));
        bool full = m_state.viewport.x == 0 && m_state.viewport.y == 0 && m_state.viewport.width == TargetWidth() &&
                    m_state.viewport.height == TargetHeight();
        // On a 640 by 480 target, a viewport of 320 by 480 at the origin turns the scissor on and
        // keeps drawing in the left half.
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
    // With the depth test disabled OpenGL writes no depth either, whatever the depth mask says.
    EnableCap(GL_DEPTH_TEST, m_state.rs[RS::ZEnable] != 0);
    GL(glDepthMask(m_state.rs[RS::ZWriteEnable] ? GL_TRUE : GL_FALSE));
    GL(glDepthFunc(CompareFunc(m_state.rs[RS::ZFunc])));

    // Stored rows run top to bottom, so a triangle clockwise on screen is
    // counter-clockwise to OpenGL.
    uint32_t cull = m_state.rs[RS::CullMode];
    if (cull == Cull::CW || cull == Cull::CCW)
    {
        GL(glEnable(GL_CULL_FACE));
        // Cull::CCW removes triangles that are counter-clockwise on screen. To OpenGL those are
        // clockwise, and so back faces under the GL_CCW front face chosen in SetGlDefaults.
        GL(glCullFace(cull == Cull::CCW ? GL_BACK : GL_FRONT));
    }
    else
        GL(glDisable(GL_CULL_FACE));

    uint32_t fill = m_state.rs[RS::FillMode];
    GL(glPolygonMode(GL_FRONT_AND_BACK, fill == Fill::Point ? GL_POINT : fill == Fill::Wireframe ? GL_LINE : GL_FILL));
    GL(glShadeModel(m_state.rs[RS::ShadeMode] == 1 ? GL_FLAT : GL_SMOOTH));

    EnableCap(GL_ALPHA_TEST, m_state.rs[RS::AlphaTestEnable] != 0);
    // Only the low byte counts: a reference of 0x80 becomes 128 / 255, about 0.502.
    GL(glAlphaFunc(CompareFunc(m_state.rs[RS::AlphaFunc]), float(m_state.rs[RS::AlphaRef] & 0xFF) / 255.0f));

    EnableCap(GL_BLEND, m_state.rs[RS::AlphaBlendEnable] != 0);
    GLenum src = GL_ONE, dst = GL_ZERO;
    GlMapping::BlendFuncs(m_state.rs[RS::SrcBlend], m_state.rs[RS::DestBlend], &src, &dst);
    GL(glBlendFunc(src, dst));

    // Bits 1, 2, 4 and 8 allow red, green, blue and alpha, so 7 writes colour and keeps the stored
    // alpha.
    uint32_t mask = m_state.rs[RS::ColourWriteEnable];
    GL(glColorMask((mask & 1) ? GL_TRUE : GL_FALSE, (mask & 2) ? GL_TRUE : GL_FALSE, (mask & 4) ? GL_TRUE : GL_FALSE,
                   (mask & 8) ? GL_TRUE : GL_FALSE));
}

// OpenGL multiplies a light position by the model-view matrix when it is given, so the view matrix
// is loaded first and ApplyTransforms has to follow. Values of a disabled light are not sent;
// enabling it marks the group again.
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
        // The fourth component 0 makes the light directional. One shining straight down, (0, -1,
        // 0), is sent as (0, 1, 0, 0).
        GL(glLightfv(id, GL_POSITION, position));
        GL(glLightfv(id, GL_DIFFUSE, &l.diffuse.r));
        GL(glLightfv(id, GL_SPECULAR, &l.specular.r));
        GL(glLightfv(id, GL_AMBIENT, &l.ambient.r));
        GL(glEnable(id));
    }
}

// Planes are in world space and glClipPlane converts them through the current model-view matrix,
// hence the view matrix. It reads m_appliedPretransformed, which ApplyState must already have
// updated. Pre-transformed drawing turns the planes off.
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
        // One bit per plane: a mask of 5 enables planes 0 and 2.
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
    // Set before the early return because generated normal and reflection coordinates use the
    // normals of unlit draws too.
    EnableCap(GL_NORMALIZE, m_state.rs[RS::NormalizeNormals] != 0);
    if (!lit)
    {
        // Colour tracking would let vertex colours overwrite the material even while lighting is
        // off.
        GL(glDisable(GL_COLOR_MATERIAL));
        return;
    }
    const ColourValue zero = {0, 0, 0, 0};
    const ColourValue& specular = m_state.rs[RS::SpecularEnable] ? m_state.material.specular : zero;
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m_state.material.diffuse.r));
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m_state.material.ambient.r));
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &specular.r));
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m_state.material.emissive.r));
    // OpenGL rejects a shininess outside 0 to 128, so a power of 200 is sent as 128.
    GL(glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m_state.material.power, 0.0f, 128.0f)));

    float ambient[4];
    UnpackArgb(m_state.rs[RS::Ambient], ambient);
    GL(glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient));
    GL(glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, m_state.rs[RS::LocalViewer] ? GL_TRUE : GL_FALSE));

    const GLenum mode = GlMapping::ColourMaterialMode(m_state.rs, m_state.fvf);
    if (mode)
    {
        // The mode is chosen before tracking is enabled; the other way round, the current colour
        // would briefly overwrite the property tracked before.
        GL(glColorMaterial(GL_FRONT_AND_BACK, mode));
        GL(glEnable(GL_COLOR_MATERIAL));
    }
    else
        GL(glDisable(GL_COLOR_MATERIAL));
}

void GlDevice::ApplyFog(bool pretransformed)
{
    m_stats.glCalls += uint64_t(GlMapping::ApplyFog(GlMapping::FogSetup(m_state.rs, pretransformed)));
}

// D3DX matrices hold rows for row vectors, which is the same memory order as OpenGL's columns for
// column vectors, so they load without a transpose. Both paths leave GL_MODELVIEW as the matrix
// mode.
void GlDevice::ApplyTransforms(bool pretransformed)
{
    GL(glMatrixMode(GL_PROJECTION));
    if (pretransformed)
    {
        const D3DXMATRIX m = GlMapping::PretransformedProjection(TargetWidth(), TargetHeight());
        GL(glLoadMatrixf(&m._11));
        GL(glMatrixMode(GL_MODELVIEW));
        GL(glLoadIdentity());
        return;
    }
    const D3DXMATRIX projection = GlMapping::DrawProjection(m_state.projection, m_state.viewport);
    GL(glLoadMatrixf(&projection._11));
    D3DXMATRIX modelView;
    // With row vectors the left matrix applies first: world, then view.
    D3DXMatrixMultiply(&modelView, &m_state.world, &m_state.view);
    GL(glMatrixMode(GL_MODELVIEW));
    GL(glLoadMatrixf(&modelView._11));
}

} // namespace Gfx
