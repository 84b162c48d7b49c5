#include "State/GameHudSet.h"

#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"

namespace
{

// Rules flag 10: no scoreboard (and no result time for a placed result).
constexpr unsigned kRulesNoScoreboard = 0x400;

enum
{
    RESULT_PLAYING = 0,
    RESULT_OUT = 1,
    RESULT_WATCHING = 2,
    RESULT_FINISHED = 3,
    RESULT_GOLD = 6,
};

int LocalResult()
{
    const APlayerInfo* player = GetLocalPlayerInfo();
    return player && player->GetRaceInfo() ? player->GetRaceInfo()->GetResult() : -1;
}

int LocalPhase()
{
    const AGameRulesState* state = GetLocalRulesState();
    return state ? state->GetPhase() : -1;
}

bool Placed(int result)
{
    return result >= RESULT_FINISHED && result <= RESULT_GOLD;
}

} // namespace

APlayerInfo* GetLocalPlayerInfo()
{
    return FindHudPlayer(-1, 0);
}

AGameHudSet::AGameHudSet() : m_bScoreboardKey(false), m_ResultTime(0.0f), m_bResultShown(false) {}

AGameHudSet::~AGameHudSet() = default;

void AGameHudSet::Update(float dt)
{
    if (!GetLocalPlayerInfo())
        return;
    const AGameRulesState* state = GetLocalRulesState();
    const bool noScoreboard = state && (state->GetFlags() & kRulesNoScoreboard);
    const int result = LocalResult();
    if (result == RESULT_OUT || (!noScoreboard && Placed(result)))
        m_ResultTime += dt;
}

bool AGameHudSet::IsResultFinal() const
{
    const int phase = LocalPhase();
    return Placed(LocalResult()) || phase == 3 || phase == 4;
}

bool AGameHudSet::CanLeaveResults() const
{
    const AGameRulesState* state = GetLocalRulesState();
    if (!state)
        return false;
    return state->GetPhase() == 4 || (state->GetPhase() == 3 && state->GetTimeInPhase() >= kLeaveResultsSeconds);
}

bool AGameHudSet::WantsStartView() const
{
    if (!GetLocalPlayerInfo())
        return false;
    const int result = LocalResult();
    return result == RESULT_WATCHING ||
           ((result == RESULT_OUT || Placed(result)) && m_ResultTime >= kStartViewSeconds);
}

void AGameHudSet::ShowResult(const AGameResult& result)
{
    m_ShownResult = result;
    m_bResultShown = true;
}

void AGameHudSet::RenderScene(ARenderSceneEvent*) {}
