// The front-end states: each holds the game-start settings on their way
// through the front end (placeholders beyond the base).
#pragma once

#include "Particle/ParticleSystem.h"
#include "Root/GameState.h"
#include "Rules/CheatFlags.h"
#include "Rules/GameResult.h"

class AGameStartSettings;

// Holds the game-start settings until they are taken out to be handed on;
// deletes what it still holds.
class AFrontEndBaseState : public AGameState
{
    GIMBREL_CLASS(AFrontEndBaseState)
public:
    // The falling stars' box: centre at the origin, these half extents.
    static const D3DXVECTOR3 kFallingStarsHalfExtents;

    // Points the scene camera from (0, -20, 10) at the origin, shows the
    // cursor and, with the sky, selects the menu sky and, when asked, starts
    // the falling stars ("fallingstars"); never stars without the sky.
    explicit AFrontEndBaseState(AGameStartSettings* settings = nullptr, bool withSky = false,
                                bool withFallingStars = false);
    // Kills the falling stars.
    ~AFrontEndBaseState() override;

    void Update(float dt) override;
    bool IsSceneVisible() override;
    // Null: the client world map's area.
    AMapArea* GetSceneArea() override;

    AGameStartSettings* GetSettings() const { return m_pSettings; }
    // Hands the settings on; the state keeps none.
    AGameStartSettings* TakeStartSettings();
    void DeleteStartSettings();

    const AParticleSystemHandle& GetFallingStars() const { return m_FallingStars; }

protected:
    AParticleSystemHandle m_FallingStars;
    AGameStartSettings* m_pSettings;
};

// Escape (pressed this step) or nothing: back to the attract mode with the
// state's settings. True when it went back (the state is deleted then).
bool ReturnToDemoOnEscape(AFrontEndBaseState* state);
