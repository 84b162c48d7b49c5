// Level pieces of the test scene, drawn by the welded shader: each piece is
// a model unit with one welded part at its placement (or bent along an
// owned deformer). The test grid holds floor tiles, a wall, a ramp and a
// road strip bent through a quarter turn, their borders meeting.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Gimbrel/Deform.h"
#include "Gimbrel/Geometry.h"
#include "tools/scene/SceneUnit.h"

class AModelManager;
class RMLevel;

class ASceneLevel
{
public:
    // Size of a floor tile (world units).
    static constexpr float kTileSize = 4.0f;

    // The piece drawn with the welded shader; null when the model key
    // gives no model.
    ASceneUnit* AddPiece(AModelManager& models, const char* modelName, const D3DXMATRIX& placement,
                         uint32_t tagMask = 0, std::unique_ptr<ADeformer> deformer = nullptr);

    // cols x rows floor tiles centred on the origin, a wall outside the -x
    // border, a ramp rising from the +y border and a road leaving the +x
    // border along +x and turning to +y.
    void BuildTestGrid(AModelManager& models, int cols, int rows);

    // Every entity of type "model" of the level: the model its "Model"
    // names, drawn with the welded shader at the entity's world placement
    // (what the world's level conversion does for model units). The number
    // of pieces added; a missing model is failed once and draws nothing.
    int AddLevelModels(AModelManager& models, RMLevel* level);

    // Every joined portal of the level's rooms, once, as a seam: its floor
    // edge across the portal. The number of seams added.
    int AddLevelSeams(RMLevel* level);

    // The world points of every border two pieces share (of the grid or of
    // the level's rooms).
    const std::vector<std::pair<D3DXVECTOR3, D3DXVECTOR3>>& GetSeams() const { return m_Seams; }
    int GetPieceCount() const { return int(m_Units.size()); }
    ASceneUnit* GetPiece(int i) const { return m_Units[size_t(i)].get(); }
    void Clear();

private:
    std::vector<std::unique_ptr<ADeformer>> m_Deformers;
    std::vector<std::unique_ptr<ASceneUnit>> m_Units;
    std::vector<std::pair<D3DXVECTOR3, D3DXVECTOR3>> m_Seams;
};

// The model key of a model drawn with the welded shader.
void WeldedModelKey(const char* modelName, char (&key)[100]);
