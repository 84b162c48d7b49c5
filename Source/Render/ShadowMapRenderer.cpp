/*
 * Runs the shadow pass in one of two ways, chosen by r_Shadows. With blobs, ClassifyUnit records
 * casters and receivers, and BeginPass pairs them through pooled decals. With the texture,
 * SetupPass fits the shadow map to the camera, BeginPass opens a scene on the map's tile with the
 * light's matrices, and EndPass closes it once the casters are in. m_bPassBegun outlives EndPass
 * so that AddReceiverEffect can serve the main pass. The texture path needs OnRenderStart first,
 * which creates the render-to-surface object and gives the map its tile from the pages kept here.
 */
#include "Render/ShadowMapRenderer.h"

#include <algorithm>
#include <cmath>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/OrientedBox.h"
#include "Platform/Graphics/RenderToSurface.h"
#include "Render/Material.h"
#include "Render/RenderConVars.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderItem.h"
#include "Render/RenderMemory.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureEffectKinds.h"
#include "Render/TextureManager.h"
#include "Unit/Unit.h"

AShadowMapRenderer* g_pShadowMapRenderer = nullptr;

GIMBREL_REGISTER_CREATABLE(AShadowSceneEventUnitInfo, ARenderSceneEventUnitInfo)
GIMBREL_REGISTER_CLASS_EX(AShadowMapRenderer, ABaseSceneRenderer, GIMBREL_FACTORY(AShadowMapRenderer), 1, 0,
                          &g_pShadowMapRenderer, nullptr)

const char* const AShadowMapRenderer::kBlobTexture = "shadow.tga";
const char* const AShadowMapRenderer::kBoxBlobTexture = "shadowbox.tga";
const char* const AShadowMapRenderer::kCasterTexture = "black.tga";

namespace
{

// Read afresh on each call, so a level that OnRenderStart or AllocateTile forces to LEVEL_OFF is
// seen by the very next query.
int Level()
{
    return r_Shadows.GetInt();
}

// Null for a null info or one of another class; the kind check has to come before the static_cast,
// which checks nothing itself.
const AShadowSceneEventUnitInfo* AsShadowInfo(const ARenderSceneEventUnitInfo* info)
{
    if (!info || !info->IsKindOf<AShadowSceneEventUnitInfo>())
        return nullptr;
    return static_cast<const AShadowSceneEventUnitInfo*>(info);
}

ATexture* NamedTexture(const char* name)
{
    return g_pTextureManager ? g_pTextureManager->GetTexture(name) : nullptr;
}

} // namespace

AShadowSceneEventUnitInfo::AShadowSceneEventUnitInfo()
    : m_Kind(KIND_NONE), m_Angle(0.0f), m_pSphere(nullptr), m_pOwner(nullptr)
{
}

AShadowSceneEventUnitInfo::~AShadowSceneEventUnitInfo() = default;

AShadowMapRenderer::AShadowMapRenderer()
    : m_LightDirection(0.0f, 0.0f, -1.0f, 0.0f), m_bPassBegun(false), m_TileSize(0), m_TextureSize(0),
      m_TextureFormat(kTextureFormat), m_pSceneEffect(nullptr), m_pBoundTexture(nullptr),
      m_Casters(Gimbrel::TStdAllocator<CasterRecord>(Gimbrel::GetAllocator(kRenderMemoryGroup))),
      m_Receivers(Gimbrel::TStdAllocator<ReceiverRecord>(Gimbrel::GetAllocator(kRenderMemoryGroup))),
      m_DecalsUsed(0), m_pRenderToSurface(nullptr), m_pReceiverEffect(new AModelTextureEffect_FlatShadowMap()),
      m_pActiveMap(nullptr)
{
    // The newest renderer takes over the global, so the destructor clears it only while it still
    // points at the one being destroyed.
    g_pShadowMapRenderer = this;
    // The effect borrows the address of a member, so it must not outlive this renderer; the
    // destructor deletes it before the members go.
    m_pReceiverEffect->m_pShadowMap = &m_ShadowMap;
}

AShadowMapRenderer::~AShadowMapRenderer()
{
    // Must run before the decals are deleted, because it still walks m_Decals to take their
    // textures away.
    OnRenderStop();
    // Units may still hold one-frame states that point at the decals; they
    // live as long as the renderer.
    for (AModelTextureEffect_FlatDecal* decal : m_Decals)
        delete decal;
    m_Decals.clear();
    delete m_pReceiverEffect;
    m_pReceiverEffect = nullptr;
    if (g_pShadowMapRenderer == this)
        g_pShadowMapRenderer = nullptr;
}

// ---------------------------------------------------------------------------
// Levels and classification

bool AShadowMapRenderer::IsActive() const
{
    // Blobs need no render target, so level 1 is active at once, while level 2 and up also need
    // the object that OnRenderStart creates.
    const int level = Level();
    return level > LEVEL_OFF && (level < LEVEL_TEXTURE || m_pRenderToSurface);
}

bool AShadowMapRenderer::UsesTexture() const
{
    return Level() > LEVEL_BLOBS;
}

// Returns 1 for a unit to be drawn in the shadow pass. With blobs it returns 0 for all units and
// only copies their spheres and owners into the lists, so it has to run before BeginPass turns
// those lists into decals. Texture casters are recorded in neither list.
int AShadowMapRenderer::ClassifyUnit(AUnit*, ARenderSceneEventUnitInfo* info)
{
    const AShadowSceneEventUnitInfo* shadow = AsShadowInfo(info);
    if (!shadow)
        return 0;
    const int level = Level();
    const int kind = shadow->m_Kind;
    if (level == LEVEL_BLOBS)
    {
        // The sphere is optional in the info, and without one there is nothing to place or test a
        // blob with.
        if (!shadow->m_pSphere)
            return 0;
        const float* s = shadow->m_pSphere;
        if (kind == AShadowSceneEventUnitInfo::KIND_CASTER || kind == AShadowSceneEventUnitInfo::KIND_BOX_CASTER)
            m_Casters.push_back({{s[0], s[1], s[2], s[3]}, shadow->m_pOwner, kind, shadow->m_Angle});
        else if (kind == AShadowSceneEventUnitInfo::KIND_RECEIVER ||
                 kind == AShadowSceneEventUnitInfo::KIND_RECEIVER_OTHER)
            m_Receivers.push_back({{s[0], s[1], s[2], s[3]}, shadow->m_pOwner});
        return 0;
    }
    switch (kind)
    {
    case AShadowSceneEventUnitInfo::KIND_RECEIVER:
    case AShadowSceneEventUnitInfo::KIND_RECEIVER_OTHER:
        // At level 2 receivers stay out of the shadow texture; only a level above it draws them in
        // as well.
        return level > LEVEL_TEXTURE ? 1 : 0;
    case AShadowSceneEventUnitInfo::KIND_CASTER:
    case AShadowSceneEventUnitInfo::KIND_BOX_CASTER:
    case AShadowSceneEventUnitInfo::KIND_TEXTURE_CASTER:
        return level > LEVEL_BLOBS ? 1 : 0;
    default:
        return 0;
    }
}

void AShadowMapRenderer::AddPassTextureEffects(int, ATextureEffectList*) {}

// Tells whether a unit takes the projected shadow texture in the main pass. At level 2 that is the
// two receiver kinds alone; casters join them only above level 2. Blob receivers are refused here
// because MakeBlobDecals hands them their decals directly.
bool AShadowMapRenderer::IsReceiver(AUnit*, ARenderSceneEventUnitInfo* info) const
{
    const AShadowSceneEventUnitInfo* shadow = AsShadowInfo(info);
    const int level = Level();
    if (!shadow || level == LEVEL_BLOBS)
        return false;
    switch (shadow->m_Kind)
    {
    case AShadowSceneEventUnitInfo::KIND_RECEIVER:
    case AShadowSceneEventUnitInfo::KIND_RECEIVER_OTHER:
        return level > LEVEL_OFF;
    case AShadowSceneEventUnitInfo::KIND_CASTER:
    case AShadowSceneEventUnitInfo::KIND_BOX_CASTER:
    case AShadowSceneEventUnitInfo::KIND_TEXTURE_CASTER:
        return level > LEVEL_TEXTURE;
    default:
        return false;
    }
}

void AShadowMapRenderer::AddReceiverEffect(ATextureEffectList* effects)
{
    // m_bPassBegun keeps receivers from projecting a tile that was not drawn this frame, for
    // example when no caster was in range.
    if (Level() >= LEVEL_TEXTURE && m_bPassBegun && m_pReceiverEffect)
        effects->Append(m_pReceiverEffect);
}

// ---------------------------------------------------------------------------
// The pass

bool AShadowMapRenderer::SetupPass(const ARenderFrustum& camera, ARenderFrustum* light)
{
    // Cleared before any early return, so last frame's pass cannot vouch for this one.
    m_bPassBegun = false;
    if (Level() == LEVEL_BLOBS)
    {
        *light = camera;
        return true;
    }
    if (!m_ShadowMap.HasTexture())
        return false;
    // The fit has to precede GetLightVolume, which reads the box that the fit moves. The frustum
    // built from it covers the same volume that the projection in BeginPass draws.
    m_ShadowMap.FitToView(camera);
    D3DXVECTOR3 origin;
    D3DXVECTOR4 direction, side;
    float warp, halfWidth, halfLength, nearDistance, depth;
    m_ShadowMap.GetLightVolume(&origin, &direction, &side, &warp, &halfWidth, &halfLength, &nearDistance, &depth);
    light->SetBox(origin, D3DXVECTOR3(direction.x, direction.y, direction.z), D3DXVECTOR3(side.x, side.y, side.z),
                  halfWidth, halfLength, nearDistance, depth);
    return true;
}

// True means that casters are to be drawn now and EndPass must follow to close the scene. False
// means there is nothing to draw: the blobs are already handed out, there are no casters, or no
// tile could be bound.
bool AShadowMapRenderer::BeginPass(const ARenderFrustum&, const ARenderFrustum&, int casterCount)
{
    if (Level() == LEVEL_BLOBS)
    {
        MakeBlobDecals();
        return false;
    }
    if (casterCount == 0 || !m_ShadowMap.HasTexture())
        return false;
    RenderState::SetLighting(false);
    AMaterial material;
    material.SetTextureByName(0, kCasterTexture);
    RenderState::SetMaterial(material, 1);
    // Casters come out black whatever the last pass left in the stages.
    RenderState::ResetColourStage(-1);
    RenderState::ResetAlphaStage(-1);
    RenderState::SetTextureStageState(0, Gfx::TSS::TexCoordIndex, 0);
    RenderState::SetTextureStageState(0, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable);
    RenderState::SetFog(false);
    RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, 0);
    // Binding opens the scene on the tile's texture, so it comes before the viewport and the
    // clear, which have to act on that target.
    if (!BindTile(m_ShadowMap.GetTexture()))
        return false;

    D3DXMATRIX projection, view;
    m_ShadowMap.GetProjectionMatrix(&projection);
    m_ShadowMap.GetViewMatrix(&view);
    RenderState::SetProjectionMatrix(projection);
    RenderState::SetViewMatrix(view);
    const int tiles = std::max(GetTilesPerSide(), 1);
    // The tile's corner is its share of the texture size. With a 1024 texture and 256 tiles there
    // are 4 per side, so column 3, row 1 starts at x = 1024 * 3 / 4 = 768 and y = 256.
    Gfx::Viewport viewport = {uint32_t(std::lround(double(m_TextureSize) * m_ShadowMap.GetTileColumn() / tiles)),
                              uint32_t(std::lround(double(m_TextureSize) * m_ShadowMap.GetTileRow() / tiles)),
                              uint32_t(m_TileSize), uint32_t(m_TileSize), 0.0f, 1.0f};
    if (Gfx::Device* device = RenderState::GetDevice())
    {
        // A clear without rectangles covers the current viewport, so setting the viewport first
        // leaves neighbouring tiles of the page untouched.
        device->SetViewport(&viewport);
        device->Clear(0, nullptr, Gfx::ClearFlag::Target, kClearColour, 1.0f, 0);
    }
    // Every caster is the same black: the order they land in does not
    // matter, so the depth buffer is neither cleared nor used.
    RenderState::SetRenderState(Gfx::RS::ZEnable, 0);
    RenderState::SetRenderState(Gfx::RS::ZWriteEnable, 0);
    g_DrawingShadowTexture = true;
    // Set only once the target is bound and cleared. EndPass leaves it set; the next SetupPass or
    // OnRenderStop resets it.
    m_bPassBegun = true;
    return true;
}

void AShadowMapRenderer::EndPass()
{
    if (Level() == LEVEL_BLOBS)
        return;
    // Depth is switched back on only if BeginPass got as far as switching it off.
    if (m_bPassBegun)
    {
        RenderState::SetRenderState(Gfx::RS::ZEnable, 1);
        RenderState::SetRenderState(Gfx::RS::ZWriteEnable, 1);
    }
    // Does nothing when no texture is bound, so it needs no check of its own.
    UnbindTile();
    g_DrawingShadowTexture = false;
}

// Makes the texture the current render target, closing the scene of a different one first. True
// when it is bound afterwards; a null texture gives false and leaves nothing bound.
bool AShadowMapRenderer::BindTile(ATexture* texture)
{
    // Binding the same texture again must not begin a second scene on it.
    if (texture == m_pBoundTexture)
        return texture != nullptr;
    UnbindTile();
    Gfx::Texture* deviceTexture = texture ? texture->GetD3DTexture() : nullptr;
    Gfx::Surface* surface = nullptr;
    if (!deviceTexture || !m_pRenderToSurface || deviceTexture->GetSurfaceLevel(0, &surface) != Gfx::Ok || !surface)
        return false;
    m_pRenderToSurface->BeginScene(surface);
    // GetSurfaceLevel handed out a reference of its own, which has to be given back here or the
    // surface would leak at each bind.
    surface->Release();
    m_pBoundTexture = texture;
    return true;
}

void AShadowMapRenderer::UnbindTile()
{
    if (!m_pBoundTexture)
        return;
    if (m_pRenderToSurface && m_pRenderToSurface->IsInScene())
        m_pRenderToSurface->EndScene();
    m_pBoundTexture = nullptr;
}

// ---------------------------------------------------------------------------
// Blob decals

void AShadowMapRenderer::GetDecalBox(const CasterRecord& caster, AOrientedBox* out)
{
    // The horizontal extents are two radii along axes turned by the angle. Vertically the box
    // starts at the sphere's bottom: with centre z 50 and radius 20 it is centred at 50 - 20 + 15
    // = 45 and reaches from 30 to 60.
    const float size = 2.0f * caster.m_Sphere[3];
    const float c = caster.m_Angle != 0.0f ? std::cos(caster.m_Angle) : 1.0f;
    const float s = caster.m_Angle != 0.0f ? std::sin(caster.m_Angle) : 0.0f;
    out->Centre = D3DXVECTOR3(caster.m_Sphere[0], caster.m_Sphere[1],
                              caster.m_Sphere[2] - caster.m_Sphere[3] + kDecalHalfHeight);
    out->Axes[0] = {D3DXVECTOR3(c, s, 0.0f), size};
    out->Axes[1] = {D3DXVECTOR3(-s, c, 0.0f), size};
    out->Axes[2] = {D3DXVECTOR3(0.0f, 0.0f, 1.0f), kDecalHalfHeight};
}

// Hands out the pool's decals in order and grows it only when all are in use. The pool owns them,
// and they are reused from the first one each frame.
AModelTextureEffect_FlatDecal* AShadowMapRenderer::NextDecal()
{
    if (m_DecalsUsed < int(m_Decals.size()))
        return m_Decals[size_t(m_DecalsUsed++)];
    AModelTextureEffect_FlatDecal* decal = new AModelTextureEffect_FlatDecal();
    m_Decals.push_back(decal);
    ++m_DecalsUsed;
    return decal;
}

// Gives each caster with at least one receiver in reach a single decal, shared by all those
// receivers. The cost is casters times receivers.
void AShadowMapRenderer::MakeBlobDecals()
{
    ATexture* round = NamedTexture(kBlobTexture);
    ATexture* box = NamedTexture(kBoxBlobTexture);
    m_DecalsUsed = 0;
    for (const CasterRecord& caster : m_Casters)
    {
        AModelTextureEffect_FlatDecal* decal = nullptr;
        ABoundingBox bounds;
        for (const ReceiverRecord& receiver : m_Receivers)
        {
            const float dx = caster.m_Sphere[0] - receiver.m_Sphere[0];
            const float dy = caster.m_Sphere[1] - receiver.m_Sphere[1];
            // Horizontal distance only. Radii of 20 and 50 plus the reach of 30 pair units less
            // than 100 apart; at exactly 100 they are skipped.
            if (!(std::sqrt(dx * dx + dy * dy) < caster.m_Sphere[3] + receiver.m_Sphere[3] + kBlobReach))
                continue;
            // Skips a receiver that lies wholly above the caster's centre, since the shadow falls
            // downwards. With centre z 100 and radius 30 its bottom is 70, so a caster centred at
            // 60 does not shade it.
            if (receiver.m_Sphere[2] - receiver.m_Sphere[3] > caster.m_Sphere[2])
                continue;
            // Taken at the first receiver found, so a caster without any uses up no decal, and the
            // bounds are worked out once per caster.
            if (!decal)
            {
                decal = NextDecal();
                const float size = 2.0f * caster.m_Sphere[3];
                decal->SetPosition(caster.m_Sphere[0], caster.m_Sphere[1], caster.m_Sphere[2]);
                decal->SetSize(size, size);
                decal->SetRotation(caster.m_Angle);
                decal->SetTexture(caster.m_Kind == AShadowSceneEventUnitInfo::KIND_BOX_CASTER ? box : round);
                AOrientedBox decalBox;
                GetDecalBox(caster, &decalBox);
                bounds.SetEmpty();
                decalBox.ExtendBounds(&bounds.Min, &bounds.Max);
            }
            if (receiver.m_pOwner)
                receiver.m_pOwner->AddTextureEffectInBox(decal, bounds);
        }
    }
    // Decals left over keep existing, with nothing to draw, because units
    // may still point at them.
    for (size_t i = size_t(m_DecalsUsed); i < m_Decals.size(); ++i)
        m_Decals[i]->SetTexture(nullptr);
    // Emptied after use because ClassifyUnit only appends; otherwise last frame's units, perhaps
    // gone by now, would be paired again.
    m_Casters.clear();
    m_Receivers.clear();
}

// ---------------------------------------------------------------------------
// Start, stop and tiles

void AShadowMapRenderer::OnRenderStart()
{
    if (Level() > LEVEL_BLOBS)
    {
        // Tile and texture start out the same size, which gives one tile per page.
        m_TileSize = m_TextureSize = r_ShadowTexSize.GetInt();
        // Levels above 2 are lowered to 2 here, so the branches for higher levels apply only if
        // the variable is raised again later.
        if (Level() > LEVEL_TEXTURE)
            r_Shadows.SetInt(LEVEL_TEXTURE);
        m_TextureFormat = kTextureFormat;
        // Lets a second start without a stop in between replace the old object instead of leaking
        // it.
        delete m_pRenderToSurface;
        m_pRenderToSurface = Gfx::RenderToSurface::Create(RenderState::GetDevice(), uint32_t(m_TextureSize),
                                                          uint32_t(m_TextureSize), m_TextureFormat, kDepthFormat);
        if (!m_pRenderToSurface)
        {
            LogError("Failed to create render to shadow surface, disabling shadows\n");
            r_Shadows.SetInt(LEVEL_OFF);
            return;
        }
        // Comes after the sizes and format are set, since AllocateTile reads them to make the
        // page. The small box is only a start; FitToView refits it each frame.
        m_ShadowMap.Init(ABoundingBox(D3DXVECTOR3(-1.0f, -1.0f, -1.0f), D3DXVECTOR3(1.0f, 1.0f, 1.0f)), 0);
        m_pActiveMap = &m_ShadowMap;
        return;
    }
    m_TileSize = m_TextureSize = 0;
    r_Shadows.SetInt(LEVEL_OFF);
}

void AShadowMapRenderer::OnRenderStop()
{
    // Has to precede the delete below, because ending an open scene goes through
    // m_pRenderToSurface.
    UnbindTile();
    g_DrawingShadowTexture = false;
    m_bPassBegun = false;
    delete m_pRenderToSurface;
    m_pRenderToSurface = nullptr;
    m_pActiveMap = nullptr;
    // The map gives its tile back while the pages still exist; FreePages then destroys the
    // textures.
    m_ShadowMap.ReleaseTile();
    m_Casters.clear();
    m_Casters.shrink_to_fit();
    m_Receivers.clear();
    m_Receivers.shrink_to_fit();
    // The decals themselves are kept for the units that may still point at them, but must not hold
    // on to textures.
    for (AModelTextureEffect_FlatDecal* decal : m_Decals)
        decal->SetTexture(nullptr);
    m_DecalsUsed = 0;
    FreePages();
}

void AShadowMapRenderer::FreePages()
{
    for (Page* page : m_Pages)
    {
        // Mirrors AllocateTile, which takes the texture from the manager if there is one and from
        // new otherwise.
        if (g_pTextureManager)
            g_pTextureManager->DeleteIfUnnamed(page->m_pTexture);
        else
            delete page->m_pTexture;
        delete page;
    }
    m_Pages.clear();
}

bool AShadowMapRenderer::AllocateTile(ATexture** texture, int* column, int* row)
{
    *texture = nullptr;
    *column = *row = 0;
    // Zero before OnRenderStart has set the sizes, or when the tile is larger than the texture, as
    // in 256 / 512; no page could hold a tile then.
    const int tiles = GetTilesPerSide();
    if (tiles <= 0)
        return false;
    Page* page = nullptr;
    for (Page* candidate : m_Pages)
        if (candidate->m_FreeTiles > 0)
        {
            page = candidate;
            break;
        }
    if (!page)
    {
        // The grid holds one byte per tile, 0 for free, and m_FreeTiles must match the number of
        // zeros. Four tiles per side give 16 of each.
        page = new Page{std::vector<uint8_t, Gimbrel::TStdAllocator<uint8_t>>(
                            size_t(tiles) * size_t(tiles), 0,
                            Gimbrel::TStdAllocator<uint8_t>(Gimbrel::GetAllocator(kRenderMemoryGroup))),
                        tiles, g_pTextureManager ? g_pTextureManager->CreateUnnamedTexture() : new ATexture(nullptr),
                        tiles * tiles};
        if (!page->m_pTexture->CreateRenderTarget(m_TextureSize, m_TextureSize, m_TextureFormat))
        {
            LogWarning("Failed to create render target\n");
            r_Shadows.SetInt(LEVEL_OFF);
        }
        m_Pages.push_back(page);
    }
    for (int r = 0; r < page->m_TilesPerSide; ++r)
        for (int c = 0; c < page->m_TilesPerSide; ++c)
        {
            // Row by row, using the page's own side count, so pages made with an earlier tile size
            // are still indexed correctly. With 4 per side, row 1, column 2 is cell 1 * 4 + 2 = 6.
            uint8_t& cell = page->m_Grid[size_t(r) * size_t(page->m_TilesPerSide) + size_t(c)];
            if (cell)
                continue;
            cell = 1;
            --page->m_FreeTiles;
            *texture = page->m_pTexture;
            *column = c;
            *row = r;
            return true;
        }
    return false;
}

// Returns a tile to its page, which is kept for reuse even when it is entirely free. A texture
// that belongs to no page is ignored, as is a column or row outside the grid.
void AShadowMapRenderer::FreeTile(ATexture* texture, int column, int row)
{
    for (Page* page : m_Pages)
    {
        if (page->m_pTexture != texture)
            continue;
        if (column < 0 || row < 0 || column >= page->m_TilesPerSide || row >= page->m_TilesPerSide)
            return;
        uint8_t& cell = page->m_Grid[size_t(row) * size_t(page->m_TilesPerSide) + size_t(column)];
        // Freeing a tile twice changes nothing, so m_FreeTiles cannot climb above the real number
        // of free cells.
        if (cell)
        {
            cell = 0;
            ++page->m_FreeTiles;
        }
        return;
    }
}
