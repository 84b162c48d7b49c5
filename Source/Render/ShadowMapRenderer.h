// The scene renderer of the shadow pass and the owner of every shadow
// resource. r_Shadows 2: casters are drawn black into a render-target
// texture seen from above, and receivers of the main pass get an effect that
// projects it onto them. 1: each caster lays a blob decal on the receivers
// below it. 0: no shadows.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Platform/Graphics/GraphicsTypes.h"
#include "Platform/Math/D3DXMath.h"
#include "Render/RenderScene.h"
#include "Render/ShadowMap.h"

class ARenderFrustum;
class AModelTextureEffect_FlatDecal;
class AModelTextureEffect_FlatShadowMap;
class AUnit;
struct AOrientedBox;

namespace Gfx
{
class RenderToSurface;
}

// What a unit tells the scene renderers about itself in each pass.
class AShadowSceneEventUnitInfo : public ARenderSceneEventUnitInfo
{
    GIMBREL_CLASS(AShadowSceneEventUnitInfo)
public:
    enum
    {
        KIND_CASTER = 0,         // blob "shadow.tga"
        KIND_BOX_CASTER = 1,     // blob "shadowbox.tga", turned by the angle
        KIND_RECEIVER = 2,
        KIND_RECEIVER_OTHER = 3,
        KIND_TEXTURE_CASTER = 4, // casts into the shadow texture only
        KIND_NONE = 5,
    };

    AShadowSceneEventUnitInfo();
    ~AShadowSceneEventUnitInfo() override;

    int m_Kind;
    // Rotation of a blob about z; 0 = none.
    float m_Angle;
    // {centre x, y, z, radius} of the unit.
    const float* m_pSphere;
    AUnit* m_pOwner;
};

class AShadowMapRenderer : public ABaseSceneRenderer
{
    GIMBREL_CLASS(AShadowMapRenderer)
public:
    enum
    {
        LEVEL_OFF = 0,
        LEVEL_BLOBS = 1,
        LEVEL_TEXTURE = 2,
    };
    static constexpr float kBlobReach = 30.0f;
    static constexpr float kDecalHalfHeight = 15.0f;
    static constexpr uint32_t kClearColour = 0xFFFFFFFF;
    static constexpr Gfx::Format::Type kTextureFormat = Gfx::Format::R5G6B5;
    static constexpr Gfx::Format::Type kDepthFormat = Gfx::Format::D16;
    static const char* const kBlobTexture;
    static const char* const kBoxBlobTexture;
    static const char* const kCasterTexture;

    struct Page
    {
        std::vector<uint8_t, Gimbrel::TStdAllocator<uint8_t>> m_Grid;
        int m_TilesPerSide = 0;
        ATexture* m_pTexture = nullptr;
        int m_FreeTiles = 0;
    };
    struct CasterRecord
    {
        float m_Sphere[4];
        AUnit* m_pOwner;
        int m_Kind;
        float m_Angle;
    };
    struct ReceiverRecord
    {
        float m_Sphere[4];
        AUnit* m_pOwner;
    };

    AShadowMapRenderer();
    ~AShadowMapRenderer() override;

    int ClassifyUnit(AUnit* unit, ARenderSceneEventUnitInfo* info) override;
    // Nothing in the shadow pass: receivers get their effect in the main pass.
    void AddPassTextureEffects(int passValue, ATextureEffectList* effects) override;

    bool IsActive() const;
    bool UsesTexture() const;
    bool IsReceiver(AUnit* unit, ARenderSceneEventUnitInfo* info) const;
    // With r_Shadows 2 or more and the pass begun this frame.
    void AddReceiverEffect(ATextureEffectList* effects);

    void SetLightDirection(const D3DXVECTOR4& direction) { m_LightDirection = direction; }
    bool SetupPass(const ARenderFrustum& camera, ARenderFrustum* light);
    bool BeginPass(const ARenderFrustum& camera, const ARenderFrustum& light, int casterCount);
    void EndPass();

    void OnRenderStart();
    void OnRenderStop();

    // The first free tile in row order of the first page with room, or of a
    // new page. False when no tile can be made.
    bool AllocateTile(ATexture** texture, int* column, int* row);
    void FreeTile(ATexture* texture, int column, int row);

    int GetTileSize() const { return m_TileSize; }
    // Tiles smaller than the texture for the pages made from now on (tests
    // of the tile grid).
    void SetTileSizeForTest(int size) { m_TileSize = size; }
    int GetTextureSize() const { return m_TextureSize; }
    int GetTilesPerSide() const { return m_TileSize > 0 ? m_TextureSize / m_TileSize : 0; }
    const std::vector<Page*>& GetPages() const { return m_Pages; }
    AShadowMap& GetShadowMap() { return m_ShadowMap; }
    AShadowMap* GetActiveMap() const { return m_pActiveMap; }
    bool HasRenderToSurface() const { return m_pRenderToSurface != nullptr; }
    bool IsPassBegun() const { return m_bPassBegun; }
    ATexture* GetBoundTexture() const { return m_pBoundTexture; }
    AModelTextureEffect_FlatShadowMap* GetReceiverEffect() const { return m_pReceiverEffect; }
    const D3DXVECTOR4& GetLightDirection() const { return m_LightDirection; }
    int GetCasterCount() const { return int(m_Casters.size()); }
    int GetReceiverCount() const { return int(m_Receivers.size()); }
    // Every decal made so far (kept for the renderer's life) and how many
    // the last frame used.
    int GetDecalCount() const { return int(m_Decals.size()); }
    int GetDecalsUsed() const { return m_DecalsUsed; }
    AModelTextureEffect_FlatDecal* GetDecal(int i) const { return m_Decals[size_t(i)]; }
    // The box a blob decal of the caster covers.
    static void GetDecalBox(const CasterRecord& caster, AOrientedBox* out);

private:
    void MakeBlobDecals();
    AModelTextureEffect_FlatDecal* NextDecal();
    bool BindTile(ATexture* texture);
    void UnbindTile();
    void FreePages();

    D3DXVECTOR4 m_LightDirection;
    std::vector<Page*> m_Pages;
    bool m_bPassBegun;
    int m_TileSize;
    int m_TextureSize;
    Gfx::Format::Type m_TextureFormat;
    AEffect* m_pSceneEffect;
    ATexture* m_pBoundTexture;
    AShadowMap m_ShadowMap;
    std::vector<CasterRecord, Gimbrel::TStdAllocator<CasterRecord>> m_Casters;
    std::vector<ReceiverRecord, Gimbrel::TStdAllocator<ReceiverRecord>> m_Receivers;
    std::vector<AModelTextureEffect_FlatDecal*> m_Decals;
    int m_DecalsUsed;
    Gfx::RenderToSurface* m_pRenderToSurface;
    AModelTextureEffect_FlatShadowMap* m_pReceiverEffect;
    AShadowMap* m_pActiveMap;
};

extern AShadowMapRenderer* g_pShadowMapRenderer;
