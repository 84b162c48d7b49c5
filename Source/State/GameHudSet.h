// The HUD of a running game, owned by the play state: it times the results
// and says when they may be left and when the start view is wanted.
#pragma once

#include "Gui/GuiGameRulesHud.h"
#include "Rules/GameResult.h"

class APlayerInfo;
class AGameRulesState;
class ARenderSceneEvent;

// The client's local player (null while the index is -1 or the slot is
// empty); the rules state of its table is GetLocalRulesState's.
APlayerInfo* GetLocalPlayerInfo();

class AGameHudSet
{
public:
    // Seconds in phase 3 before the results may be left.
    static constexpr float kLeaveResultsSeconds = 1.0f;
    // Seconds with a final result before the start view is wanted.
    static constexpr float kStartViewSeconds = 3.0f;

    AGameHudSet();
    ~AGameHudSet();
    AGameHudSet(const AGameHudSet&) = delete;
    AGameHudSet& operator=(const AGameHudSet&) = delete;

    void SetScoreboardKey(bool held) { m_bScoreboardKey = held; }
    void Update(float dt);
    bool IsResultFinal() const;
    bool CanLeaveResults() const;
    bool WantsStartView() const;
    // The result the rules title text shows.
    void ShowResult(const AGameResult& result);
    void RenderScene(ARenderSceneEvent* event);

    bool IsScoreboardKeyHeld() const { return m_bScoreboardKey; }
    float GetResultTime() const { return m_ResultTime; }
    const AGameResult& GetShownResult() const { return m_ShownResult; }
    bool HasShownResult() const { return m_bResultShown; }

private:
    bool m_bScoreboardKey;
    float m_ResultTime;
    AGameResult m_ShownResult;
    bool m_bResultShown;
};
