/*
 * Brings the OpenGL texture units in line with the recorded texture stages. ApplyStages finds how
 * many leading stages are in use, then switches units on, updates them or turns them off through
 * the bind, combiner and coordinate helpers, which act on whichever unit is active. Sampler
 * settings are cached on the Texture, because OpenGL keeps them with the texture object, and are
 * sent only when they differ. Changed pixels are converted and uploaded just before the texture is
 * used.
 */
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

using GlMapping::AddressMode;
using GlMapping::FilterMode;
using GlMapping::MinFilterMode;

} // namespace

// pendingLevels holds one bit per level, so 0b101 uploads levels 0 and 2. UploadSurface binds the
// texture, so any upload replaces the active unit's binding with it.
void GlDevice::UploadTexture(Texture* texture)
{
    for (uint32_t level = 0; level < texture->GetLevelCount(); ++level)
        if (texture->pendingLevels & (1u << level))
            UploadSurface(texture->GetLevelSurface(level), texture->backendName, level);
    texture->pendingLevels = 0;
    texture->uploadPending = false;
}

// Converts row by row because the source pitch can differ from the packed width. glTexSubImage2D
// only fills existing storage, so the level must have been allocated beforehand.
void GlDevice::UploadSurface(const Surface* surface, uint32_t glTexture, uint32_t level)
{
    uint32_t w = surface->GetWidth(), h = surface->GetHeight();
    m_scratchPixels.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        ConvertRowToRGBA8(surface->GetFormat(), surface->GetBits() + size_t(y) * surface->GetPitch(),
                          m_scratchPixels.data() + size_t(y) * w * 4, w);
    // The upload reads packed client memory. With a pixel unpack buffer bound, the pointer would
    // be taken as an offset into that buffer.
    SetPixelStore(GL_PIXEL_UNPACK_BUFFER, GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                  GL_UNPACK_SKIP_PIXELS);
    GL(glBindTexture(GL_TEXTURE_2D, glTexture));
    GL(glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE,
                       m_scratchPixels.data()));
}

// Renderbuffers and textures have separate name spaces in OpenGL, so the surface kind must pick
// the delete call.
void GlDevice::DeleteSurfaceName(Surface* surface)
{
    if (!surface->backendName)
        return;
    if (surface->GetSurfaceKind() == SurfaceKind::DepthStencil)
        GL(gl::DeleteRenderbuffers(1, &surface->backendName));
    else
        GL(glDeleteTextures(1, &surface->backendName));
}

// The caller must have made the unit active; the unit argument only selects which stage's settings
// to read.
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
    // The cache holds the resulting GL value, since it depends on two stage states and the level
    // count together.
    if (texture->appliedMinFilter != uint32_t(minFilter))
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter));
        texture->appliedMinFilter = uint32_t(minFilter);
    }
    // With 4 levels, a MaxMipLevel of 9 is clamped to base level 3. The cache stores the level
    // plus one, which keeps level 0 distinct from 0.
    const uint32_t baseLevel = std::min(s[TSS::MaxMipLevel], levels - 1);
    if (texture->appliedBaseLevel != baseLevel + 1)
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(baseLevel)));
        texture->appliedBaseLevel = baseLevel + 1;
    }
    if (texture->appliedLodBias != s[TSS::MipMapLodBias] && levels > 1)
    {
        // The stage state carries a float's bits: 0x3F800000 is a bias of 1.0.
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

void GlDevice::SetupUnitCombiner(uint32_t unit)
{
    const GlMapping::Combiner combiner = GlMapping::StageCombiner(m_state.tss[unit], m_state.rs[RS::TextureFactor]);
    m_stats.glCalls += uint64_t(GlMapping::ApplyCombiner(combiner));
}

void GlDevice::SetupUnitTexCoords(uint32_t unit)
{
    const D3DXMATRIX m = GlMapping::StageTextureMatrix(m_state.tss[unit], m_state.textureMatrices[unit]);
    m_stats.glCalls +=
        uint64_t(GlMapping::ApplyTexCoords(GlMapping::TexGenMode(m_state.tss[unit][TSS::TexCoordIndex]), &m._11));
}

// With 3 units on and 2 stages now wanted, units 0 and 1 are updated, unit 2 is turned off and the
// loop stops at 3. The last unit visited stays active.
void GlDevice::ApplyStages(uint32_t parts)
{
    // The first disabled colour operation ends the chain, whatever later stages contain.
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
        // A unit coming on gets its full setup whatever parts says, because changes made while it
        // was off had their dirty bits cleared without reaching it.
        GL(glEnable(GL_TEXTURE_2D));
        BindStageTexture(unit, m_state.textures[unit]);
        SetupUnitCombiner(unit);
        SetupUnitTexCoords(unit);
    }
    m_enabledUnits = enabled;
}

} // namespace Gfx
