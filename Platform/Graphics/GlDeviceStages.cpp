#include "Platform/Graphics/GlDevice.h"

#include <algorithm>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Platform/Graphics/GlDeviceHelpers.h"

namespace Gfx
{

using namespace GlDetail;

namespace
{

GLint AddressMode(uint32_t address)
{
    switch (address)
    {
    case Address::Mirror: return GL_MIRRORED_REPEAT;
    case Address::Clamp: return GL_CLAMP_TO_EDGE;
    case Address::Border: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLint FilterMode(uint32_t filter)
{
    return filter >= Filter::Linear ? GL_LINEAR : GL_NEAREST;
}

// Minification within a level by the min filter, between levels by the mip
// filter (none: the largest level drawn only).
GLint MinFilterMode(uint32_t minFilter, uint32_t mipFilter)
{
    const bool linear = minFilter >= Filter::Linear;
    if (mipFilter == Filter::None)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter >= Filter::Linear)
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
}

} // namespace

void GlDevice::UploadTexture(Texture* texture)
{
    for (uint32_t level = 0; level < texture->GetLevelCount(); ++level)
        if (texture->pendingLevels & (1u << level))
            UploadSurface(texture->GetLevelSurface(level), texture->backendName, level);
    texture->pendingLevels = 0;
    texture->uploadPending = false;
}

void GlDevice::UploadSurface(const Surface* surface, uint32_t glTexture, uint32_t level)
{
    uint32_t w = surface->GetWidth(), h = surface->GetHeight();
    m_scratchPixels.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        ConvertRowToRGBA8(surface->GetFormat(), surface->GetBits() + size_t(y) * surface->GetPitch(),
                          m_scratchPixels.data() + size_t(y) * w * 4, w);
    SetPixelStore(GL_PIXEL_UNPACK_BUFFER, GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                  GL_UNPACK_SKIP_PIXELS);
    GL(glBindTexture(GL_TEXTURE_2D, glTexture));
    GL(glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE,
                       m_scratchPixels.data()));
}

void GlDevice::DeleteSurfaceName(Surface* surface)
{
    if (!surface->backendName)
        return;
    if (surface->GetSurfaceKind() == SurfaceKind::DepthStencil)
        GL(gl::DeleteRenderbuffers(1, &surface->backendName));
    else
        GL(glDeleteTextures(1, &surface->backendName));
}

void GlDevice::BindStageTexture(uint32_t unit, Texture* texture)
{
    ++m_stats.textureBinds;
    if (!texture || !texture->backendName)
    {
        GL(glBindTexture(GL_TEXTURE_2D, m_whiteTexture));
        return;
    }
    if (IsUploadPending(texture))
        UploadTexture(texture);
    GL(glBindTexture(GL_TEXTURE_2D, texture->backendName));
    const uint32_t* s = m_state.tss[unit];
    if (texture->appliedAddressU != s[TSS::AddressU])
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, AddressMode(s[TSS::AddressU])));
        texture->appliedAddressU = s[TSS::AddressU];
    }
    if (texture->appliedAddressV != s[TSS::AddressV])
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, AddressMode(s[TSS::AddressV])));
        texture->appliedAddressV = s[TSS::AddressV];
    }
    // One level only: no mip filter (a render target has no other level).
    const uint32_t levels = texture->GetLevelCount();
    const GLint minFilter = MinFilterMode(s[TSS::MinFilter], levels > 1 ? s[TSS::MipFilter] : Filter::None);
    if (texture->appliedMinFilter != uint32_t(minFilter))
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter));
        texture->appliedMinFilter = uint32_t(minFilter);
    }
    const uint32_t baseLevel = std::min(s[TSS::MaxMipLevel], levels - 1);
    if (texture->appliedBaseLevel != baseLevel + 1)
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(baseLevel)));
        texture->appliedBaseLevel = baseLevel + 1;
    }
    if (texture->appliedLodBias != s[TSS::MipMapLodBias] && levels > 1)
    {
        float bias = 0.0f;
        std::memcpy(&bias, &s[TSS::MipMapLodBias], sizeof(bias));
        GL(glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, bias));
        texture->appliedLodBias = s[TSS::MipMapLodBias];
    }
    if (texture->appliedMagFilter != s[TSS::MagFilter] + 1)
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, FilterMode(s[TSS::MagFilter])));
        texture->appliedMagFilter = s[TSS::MagFilter] + 1;
    }
}

namespace
{
struct CombinerSource
{
    GLint source;
    GLint operand;
};

CombinerSource Argument(uint32_t arg, bool alpha)
{
    CombinerSource c;
    switch (arg & TA::SelectMask)
    {
    case TA::Diffuse: c.source = GL_PRIMARY_COLOR; break;
    case TA::Texture: c.source = GL_TEXTURE; break;
    case TA::TFactor: c.source = GL_CONSTANT; break;
    case TA::Current:
    default: c.source = GL_PREVIOUS; break; // at unit 0 the diffuse colour
    }
    bool complement = (arg & TA::Complement) != 0;
    if (alpha || (arg & TA::AlphaReplicate))
        c.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        c.operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    return c;
}
} // namespace

void GlDevice::SetupUnitCombiner(uint32_t unit)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        bool alpha = pass == 1;
        uint32_t op = m_state.tss[unit][alpha ? TSS::AlphaOp : TSS::ColourOp];
        uint32_t arg1 = m_state.tss[unit][alpha ? TSS::AlphaArg1 : TSS::ColourArg1];
        uint32_t arg2 = m_state.tss[unit][alpha ? TSS::AlphaArg2 : TSS::ColourArg2];
        GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
        GLenum source0 = alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB;
        GLenum operand0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB;
        GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
        GLint mode = GL_REPLACE;
        CombinerSource a = Argument(arg1, alpha), b = Argument(arg2, alpha);
        CombinerSource c = {GL_TEXTURE, GL_SRC_ALPHA};
        float factor = 1.0f;
        int sources = 1;
        switch (op)
        {
        case TOP::SelectArg1: break;
        case TOP::Modulate: mode = GL_MODULATE; sources = 2; break;
        case TOP::Modulate2X: mode = GL_MODULATE; sources = 2; factor = 2.0f; break;
        case TOP::Add: mode = GL_ADD; sources = 2; break;
        case TOP::AddSigned: mode = GL_ADD_SIGNED; sources = 2; break;
        case TOP::BlendTextureAlpha: mode = GL_INTERPOLATE; sources = 3; break;
        default:
            // Alpha disabled on an enabled stage passes the current alpha.
            a = Argument(TA::Current, alpha);
            break;
        }
        GL(glTexEnvi(GL_TEXTURE_ENV, combine, mode));
        GL(glTexEnvi(GL_TEXTURE_ENV, source0, a.source));
        GL(glTexEnvi(GL_TEXTURE_ENV, operand0, a.operand));
        if (sources >= 2)
        {
            GL(glTexEnvi(GL_TEXTURE_ENV, source0 + 1, b.source));
            GL(glTexEnvi(GL_TEXTURE_ENV, operand0 + 1, b.operand));
        }
        if (sources >= 3)
        {
            GL(glTexEnvi(GL_TEXTURE_ENV, source0 + 2, c.source));
            GL(glTexEnvi(GL_TEXTURE_ENV, operand0 + 2, c.operand));
        }
        GL(glTexEnvf(GL_TEXTURE_ENV, scale, factor));
    }
    float factor[4];
    UnpackArgb(m_state.rs[RS::TextureFactor], factor);
    GL(glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor));
}

void GlDevice::SetupUnitTexCoords(uint32_t unit)
{
    uint32_t index = m_state.tss[unit][TSS::TexCoordIndex];
    uint32_t mode = index & TCI::ModeMask;
    if (mode == TCI::PassThru)
    {
        GL(glDisable(GL_TEXTURE_GEN_S));
        GL(glDisable(GL_TEXTURE_GEN_T));
        GL(glDisable(GL_TEXTURE_GEN_R));
        GL(glDisable(GL_TEXTURE_GEN_Q));
    }
    else
    {
        GLint gen = mode == TCI::CameraSpaceNormal       ? GL_NORMAL_MAP
                    : mode == TCI::CameraSpaceReflection ? GL_REFLECTION_MAP
                                                         : GL_EYE_LINEAR;
        GL(glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, gen));
        GL(glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, gen));
        GL(glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, gen));
        GL(glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)); // q = 1
        GL(glEnable(GL_TEXTURE_GEN_S));
        GL(glEnable(GL_TEXTURE_GEN_T));
        GL(glEnable(GL_TEXTURE_GEN_R));
        GL(glEnable(GL_TEXTURE_GEN_Q));
    }

    uint32_t flags = m_state.tss[unit][TSS::TextureTransformFlags];
    D3DXMATRIX m = Identity();
    if (flags != TTF::Disable)
    {
        m = m_state.textureMatrices[unit];
        if (mode == TCI::PassThru)
        {
            // Two coordinates arrive as (u, v, 1, 0) here but as (s, t, 0, 1)
            // in OpenGL: the third row is the translation.
            m._41 = m._31;
            m._42 = m._32;
            m._43 = m._33;
            m._44 = m._34;
            m._31 = m._32 = m._33 = m._34 = 0.0f;
        }
        uint32_t count = flags & 0xFF;
        if (!(flags & TTF::Projected))
        {
            // OpenGL always divides by q.
            m._14 = m._24 = m._34 = 0.0f;
            m._44 = 1.0f;
        }
        else if (count == 2 || count == 3)
        {
            // Divide by the last used coordinate.
            float* column = count == 2 ? &m._12 : &m._13;
            m._14 = column[0];
            m._24 = column[4];
            m._34 = column[8];
            m._44 = column[12];
        }
    }
    GL(glMatrixMode(GL_TEXTURE));
    GL(glLoadMatrixf(&m._11));
    GL(glMatrixMode(GL_MODELVIEW));
}

void GlDevice::ApplyStages(uint32_t parts)
{
    uint32_t enabled = 0;
    while (enabled < MaxTextureStages && m_state.tss[enabled][TSS::ColourOp] != TOP::Disable)
        ++enabled;
    for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
    {
        if (unit >= enabled && unit >= m_enabledUnits)
            break;
        GL(gl::ActiveTexture(GL_TEXTURE0 + unit));
        if (unit < enabled && unit < m_enabledUnits)
        {
            // Already on: only the parts that changed.
            if (parts & DirtyStageTextures)
                BindStageTexture(unit, m_state.textures[unit]);
            else if (IsUploadPending(m_state.textures[unit]))
                UploadTexture(m_state.textures[unit]);
            if (parts & DirtyCombiners)
                SetupUnitCombiner(unit);
            if (parts & DirtyTexCoords)
                SetupUnitTexCoords(unit);
            continue;
        }
        if (unit >= enabled)
        {
            GL(glDisable(GL_TEXTURE_2D));
            GL(glDisable(GL_TEXTURE_GEN_S));
            GL(glDisable(GL_TEXTURE_GEN_T));
            GL(glDisable(GL_TEXTURE_GEN_R));
            GL(glDisable(GL_TEXTURE_GEN_Q));
            continue;
        }
        GL(glEnable(GL_TEXTURE_2D));
        BindStageTexture(unit, m_state.textures[unit]);
        SetupUnitCombiner(unit);
        SetupUnitTexCoords(unit);
    }
    m_enabledUnits = enabled;
}

} // namespace Gfx
