/*
 * Steps a running game's HUD from the local player's race info and the client's rules state. The
 * result time gathered in Update is what WantsStartView reads, while the player's result and the
 * rules phase decide the other questions. Each question looks the player and rules up afresh, so
 * it has an answer even when Update has nothing to work on.
 */
#include "State/GameHudSet.h"

#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

namespace
{

const APlayerRaceInfo* LocalRace()
{
    const APlayerInfo* player = GetLocalPlayerInfo();
    return player ? player->GetRaceInfo() : nullptr;
}

int LocalResult()
{
    // -1 matches none of the result states the helpers test, so a missing player never counts as
    // finished.
    const APlayerRaceInfo* race = LocalRace();
    return race ? race->GetResult() : -1;
}

AMapArea* ClientArea()
{
    return g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
}

} // namespace

APlayerInfo* GetLocalPlayerInfo()
{
    return FindHudPlayer(-1, 0);
}

void AGameHudSet::Update(float dt)
{
    APlayerInfo* player = GetLocalPlayerInfo();
    AGameRulesState* rules = GetLocalRulesState();
    // Without a player, rules or race info the whole step is skipped, and the result time stands
    // still too.
    if (!player || !rules || !player->GetRaceInfo())
        return;
    const APlayerRaceInfo& race = *player->GetRaceInfo();
    const AMapArea* area = ClientArea();
    const AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;

    // Hints go to the title before m_Elements.Update below, so the title's own step already sees
    // them.
    UpdateTutorialHints(&m_Tutorial, *rules, race, player->GetUnit() != nullptr, graph, &m_Elements.m_Title);
    m_Elements.SetScoreboardVisible(IsHudScoreboardVisible(rules->GetFlags(), m_bScoreboardKey, IsResultFinal()));
    m_Effects.Update(dt, *rules, race, graph, g_Random);
    m_Elements.Update(dt);
    // Nothing in this class sets the time back; it adds up over the set's life.
    if (CountsHudResultTime(rules->GetFlags(), race.GetResult()))
        m_ResultTime += dt;
}

bool AGameHudSet::IsResultFinal() const
{
    const AGameRulesState* rules = GetLocalRulesState();
    return IsHudResultFinal(LocalResult(), rules ? rules->GetPhase() : -1);
}

bool AGameHudSet::CanLeaveResults() const
{
    const AGameRulesState* rules = GetLocalRulesState();
    return rules && CanLeaveHudResults(rules->GetPhase(), rules->GetTimeInPhase());
}

bool AGameHudSet::WantsStartView() const
{
    return GetLocalPlayerInfo() && WantsHudStartView(LocalResult(), m_ResultTime);
}

void AGameHudSet::ShowResult(const AGameResult& result)
{
    m_Elements.ShowResult(result);
    m_bResultShown = true;
}

void AGameHudSet::RenderScene(ARenderSceneEvent* event)
{
    m_Effects.RenderScene(event, ClientArea());
}
