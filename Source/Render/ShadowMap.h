// Where the shadow texture lies in the world: an oriented box fitted each
// frame over the ground the camera sees, seen straight down by the light,
// with the light's view and projection (optionally warped into a trapezoid
// that spends more texels near the camera), and the tile of a shadow
// texture that the map draws into.
#pragma once

#include <cstdint>

#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"
#include "Gimbrel/OrientedBox.h"
#include "Platform/Math/D3DXMath.h"

class ARenderFrustum;
class ATexture;
struct ABoundingBox;

class AShadowMap : public Gimbrel::TObject, public Gimbrel::TDList<AShadowMap>::Node
{
    GIMBREL_CLASS(AShadowMap)
public:
    // Height range without a world map area.
    static constexpr float kDefaultLow = -1000.0f;
    static constexpr float kDefaultHigh = 1000.0f;
    // Below this horizontal length the view direction counts as straight
    // down.
    static constexpr float kMinHorizontal = 1e-4f;
    // How far InitFromBoxRaised lifts the top.
    static constexpr float kRaise = 300.0f;

    AShadowMap();
    // Gives the tile back.
    ~AShadowMap() override;

    AShadowMap(const AShadowMap&) = delete;
    AShadowMap& operator=(const AShadowMap&) = delete;

    void FitToView(const ARenderFrustum& frustum);
    // c is the top centre, v the down direction, a the side axis.
    void SetBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& down, const D3DXVECTOR3& side, float warpFactor,
                float halfWidth, float halfLength, float nearDistance, float depth);
    void InitFromBox(const ABoundingBox& box);
    void InitFromBoxRaised(const ABoundingBox& box);
    // Without a loaded texture: the raised box, the user word and a tile of
    // the shadow-map renderer. True.
    bool Init(const ABoundingBox& box, uint32_t userWord);
    bool HasTexture() const;
    void ReleaseTile();

    // origin: the top centre; direction: down, w = half depth; side: the
    // first axis, w = half width; depth = 2 x half depth.
    void GetLightVolume(D3DXVECTOR3* origin, D3DXVECTOR4* direction, D3DXVECTOR4* side, float* warpFactor,
                        float* halfWidth, float* halfLength, float* nearDistance, float* depth) const;
    void GetViewMatrix(D3DXMATRIX* out) const;
    void GetProjectionMatrix(D3DXMATRIX* out) const;
    void GetWarpMatrix(D3DXMATRIX* out) const;
    static void BuildWarpMatrix(float factor, D3DXMATRIX* out);
    void GetTileOffset(float* x, float* y) const;

    // The height range of the client world map's current area around the
    // eye, or kDefaultLow..kDefaultHigh without one.
    static void GetHeightRange(float eyeZ, float* low, float* high);

    // The tile the renderer handed out.
    void SetTile(ATexture* texture, int column, int row, int tilesPerSide);

    const AOrientedBox& GetBox() const { return m_Box; }
    float GetHalfWidth() const { return m_Box.Axes[0].Extent; }
    float GetHalfLength() const { return m_Box.Axes[1].Extent; }
    float GetHalfDepth() const { return m_Box.Axes[2].Extent; }
    float GetWarpFactor() const { return m_WarpFactor; }
    float GetNearDistance() const { return m_NearDistance; }
    ATexture* GetTexture() const { return m_pTexture; }
    uint32_t GetUserWord() const { return m_UserWord; }
    int GetTileColumn() const { return m_TileColumn; }
    int GetTileRow() const { return m_TileRow; }

private:
    AOrientedBox m_Box;
    float m_WarpFactor;
    float m_NearDistance;
    ATexture* m_pTexture;
    uint32_t m_UserWord;
    int m_TileColumn;
    int m_TileRow;
    int m_TilesPerSide;
};

// When z lies strictly between a.z and b.z: out := the point of the segment
// at that height; true.
bool SegmentCrossesHeight(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float z, D3DXVECTOR3* out);
