// The arena scene: a shipped level's pieces drawn welded, jeeps of the
// player's vehicle type driving scripted loops in their players' colours
// and appearance variants,
// power-ups with their glows and props standing on the floor.
#pragma once

#include <memory>
#include <vector>

#include "Platform/Math/D3DXMath.h"
#include "tools/scene/SceneLevel.h"
#include "tools/scene/SceneUnit.h"

class AModelManager;
class RMLevel;

// The body model, wheel model and wheel offsets of the "porsche" type's
// Model entry in the game folder's "units"; false when it cannot be read.
struct ASceneJeepModels
{
    char body[32] = {};
    char wheel[32] = {};
    D3DXVECTOR3 wheelOffsets[4];
};
bool ReadSceneJeepModels(ASceneJeepModels* out);

class ASceneArena
{
public:
    // Jeep i's colour (the player colours the jeeps are tinted with).
    static uint32_t JeepColour(int i);

    // The level's model entities, welded; the number of pieces.
    int AddLevel(AModelManager& models, RMLevel* level);
    // count jeeps on loops of the given radius around the centre, z the
    // floor height; false when the jeep type cannot be read.
    bool AddJeeps(AModelManager& models, int count, const D3DXVECTOR3& centre, float radius);
    void AddPowerUp(AModelManager& models, const D3DXVECTOR3& position);
    void AddProp(AModelManager& models, const char* name, const D3DXVECTOR3& position);
    // The level's disposal objects (entities whose unit type in "units" is
    // a DisposalObject) as props of their unit type's model, where they
    // stand at the start; the number added.
    int AddDisposalObjects(AModelManager& models, RMLevel* level);
    const std::vector<D3DXVECTOR3>& GetDisposalPositions() const { return m_DisposalPositions; }

    // Moves every jeep along its loop to the time (seconds).
    void Drive(float seconds);

    int GetJeepCount() const { return int(m_Jeeps.size()); }
    ASceneVehicle& GetJeep(int i) const { return *m_Jeeps[size_t(i)].unit; }
    // Where jeep i's body sits at the time.
    D3DXVECTOR3 JeepPosition(int i, float seconds) const;
    ASceneLevel& GetLevel() { return m_Level; }
    int GetPowerUpCount() const { return int(m_PowerUps.size()); }
    ASceneUnit& GetPowerUp(int i) const { return *m_PowerUps[size_t(i)]; }

private:
    struct Jeep
    {
        std::unique_ptr<ASceneVehicle> unit;
        float phase;
    };

    ASceneLevel m_Level;
    std::vector<Jeep> m_Jeeps;
    std::vector<std::unique_ptr<ASceneUnit>> m_PowerUps;
    std::vector<D3DXVECTOR3> m_DisposalPositions;
    D3DXVECTOR3 m_Centre{0, 0, 0};
    float m_Radius = 0.0f;
};
