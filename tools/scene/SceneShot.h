// A whole arena scene by name, as the shots and the frame benchmark take
// it: "attract" (the attract arena built from the room types), "piece:TYPE"
// (one room of that type alone, for its palette picture) or a shipped
// level, its pieces welded, jeeps looping around the first piece, power-ups
// on a ring inside their loop, smoke behind the jeeps and explosions
// started again as they end.
#pragma once

#include <memory>
#include <string>

#include "Gimbrel/Allocator.h"
#include "tools/scene/SceneArena.h"
#include "tools/scene/SceneEffects.h"

class AModelManager;
class RMLevel;

struct ASceneShotOptions
{
    int jeeps = 4;
    int powerUps = 1;
    int explosions = 1;
    bool smoke = true;
    // The level's disposal objects where they stand at the start.
    bool disposalObjects = false;
};

class ASceneShot
{
public:
    // The jeeps' loop radius and the power-ups' ring.
    static constexpr float kLoopRadius = 14.0f;
    static constexpr float kPowerUpRing = 7.0f;
    static constexpr float kStep = 1.0f / 30.0f;

    ASceneShot();
    ~ASceneShot();

    // Needs the level definitions loaded (the RM manager). False, with the
    // reason in GetError, for an unknown level or one without pieces.
    bool Build(AModelManager& models, const std::string& scene, const ASceneShotOptions& options);
    // Simulates from the current time to the given one in steps.
    void RunTo(float seconds);

    bool IsAttract() const { return m_bAttract; }
    bool IsPiece() const { return m_bPiece; }
    const D3DXVECTOR3& GetCentre() const { return m_Centre; }
    // The camera of the shot: the attract camera; for a piece, from the
    // south-west and above, far enough to see all of it; else from the
    // south of the centre at that distance and height.
    void GetCamera(float distance, float height, D3DXVECTOR3* eye, D3DXVECTOR3* target) const;
    // The camera of the level builder's level shot: the one stored in the
    // level, else the one its unattended run chooses; with disposal objects
    // it looks the same way at them, close enough to show them. False for
    // "attract".
    bool GetLevelShotCamera(D3DXVECTOR3* eye, D3DXVECTOR3* target) const;
    ASceneArena& GetArena() { return *m_pArena; }
    ASceneEffects* GetEffects() { return m_pEffects.get(); }
    RMLevel* GetLevel() const { return m_pLevel; }
    float GetTime() const { return m_Time; }
    const std::string& GetError() const { return m_Error; }

private:
    Gimbrel::TDefaultAllocator m_Allocator;
    RMLevel* m_pLevel = nullptr;
    std::unique_ptr<ASceneArena> m_pArena;
    std::unique_ptr<ASceneEffects> m_pEffects;
    D3DXVECTOR3 m_Centre{0.0f, 0.0f, 0.0f};
    // Half the diagonal of a piece scene's bounds.
    float m_Radius = 0.0f;
    bool m_bAttract = false;
    bool m_bPiece = false;
    float m_Time = 0.0f;
    std::string m_Error;
};
