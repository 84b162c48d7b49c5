// The HUD of a running game, owned by the play state: the five rules HUD
// elements, the elimination marker, checkpoint glow, applause and world
// wind, the tutorial hints of campaign games and the result timing.
#pragma once

#include "Gui/GuiGameRulesHud.h"
#include "Rules/GameResult.h"
#include "State/GameHudSetHud.h"

class APlayerInfo;
class AGameRulesState;
class ARenderSceneEvent;

// The client's local player (null while the index is -1 or the slot is
// empty); the rules state of its table is GetLocalRulesState's.
APlayerInfo* GetLocalPlayerInfo();

class AGameHudSet
{
public:
    AGameHudSet() = default;
    ~AGameHudSet() = default;
    AGameHudSet(const AGameHudSet&) = delete;
    AGameHudSet& operator=(const AGameHudSet&) = delete;

    void SetScoreboardKey(bool held) { m_bScoreboardKey = held; }
    void Update(float dt);
    bool IsResultFinal() const;
    bool CanLeaveResults() const;
    bool WantsStartView() const;
    // Hands the result to the rules title text, which shows it.
    void ShowResult(const AGameResult& result);
    // Draws the elimination marker's decal on the units under it.
    void RenderScene(ARenderSceneEvent* event);

    bool IsScoreboardKeyHeld() const { return m_bScoreboardKey; }
    float GetResultTime() const { return m_ResultTime; }
    bool HasShownResult() const { return m_bResultShown; }
    AGameHudEffects& GetEffects() { return m_Effects; }
    AGameHudElements& GetElements() { return m_Elements; }

private:
    // Destroyed in reverse: the windows first, then the effects (the wind
    // stops, the sphere and glow die, the decal goes).
    AGameHudEffects m_Effects;
    AGameHudElements m_Elements;
    bool m_bScoreboardKey = false;
    AHudTutorialState m_Tutorial;
    float m_ResultTime = 0.0f;
    bool m_bResultShown = false;
};
