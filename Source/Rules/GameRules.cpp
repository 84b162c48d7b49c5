/*
 * Supplies what the game kinds share: mostly empty default hooks, variant checking, phase waits
 * and the lookup of players by slot. The constructor takes the rules state from the server rules
 * manager, and the waiting helpers steer the game through that state's phase. Player lookups use
 * the live table 0 and yield null or 0 while there is no server player manager.
 */
#include "Rules/GameRules.h"

#include "Gimbrel/Log.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/RulesWorld.h"

GIMBREL_REGISTER_CLASS_EX(AGameRulesCreateData, Gimbrel::TObject,
                          GIMBREL_FACTORY(AGameRulesCreateData), 1, 0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS(AGameRules, Gimbrel::TObject)

AGameRules::AGameRules()
    : m_pState(g_pServerGameRulesManager ? g_pServerGameRulesManager->GetState() : nullptr)
{
}

AGameRules::~AGameRules() = default;

void AGameRules::SetVariant(int) {}
void AGameRules::Start(const AGameRulesCreateData&) {}
void AGameRules::Update(float) {}
void AGameRules::OnPlayerJoined(int player)
{
    // Before the player manager's own hook the slot does not exist yet, and
    // a fresh player already watches.
    APlayerInfo* info = g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayer(player, 0) : nullptr;
    if (info)
        info->GetRaceInfo()->SetResult(APlayerRaceInfo::RESULT_WATCHING);
}

void AGameRules::OnPlayerLeft(int) {}
void AGameRules::OnPlayersSwapped(int, int) {}

void AGameRules::AddVariant(const char* name, Gimbrel::TClassInfo* kind, int kindVariant, bool hidden,
                            float value)
{
    AServerGameRulesManager::AddVariant(name, kind, kindVariant, hidden, value);
}

int AGameRules::CheckVariant(int kindVariant, int count) const
{
    if (kindVariant >= 0 && kindVariant < count)
        return kindVariant;
    LogWarning("%s has no variant %i\n", GetClassInfo()->GetName(), kindVariant);
    return 0;
}

bool AGameRules::HasAreaElseWait()
{
    if (GetServerMapArea())
        return true;
    // Each call while waiting sets the time in phase back to zero, so a delay counts only from the
    // last call that found no area.
    m_pState->RestartPhase();
    return false;
}

void AGameRules::EndAfter(float delay)
{
    // The manager checks for the last phase right after Update, so a call from there ends the game
    // within the same Run. The comparison is strict: with a delay of 5, a time of exactly 5 still
    // waits.
    if (m_pState->GetTimeInPhase() > delay)
        m_pState->SetPhase(AGameRulesState::kMaxPhase);
}

int AGameRules::GetLivePlayerCount()
{
    return g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayerCount(0) : 0;
}

APlayerInfo* AGameRules::GetPlayerTakingPart(int slot)
{
    APlayerInfo* player = g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayer(slot, 0) : nullptr;
    return player && player->GetRaceInfo()->GetResult() != APlayerRaceInfo::RESULT_WATCHING ? player : nullptr;
}

APlayerInfo* AGameRules::GetPlayerToPlace(int slot, bool starting)
{
    if (!starting)
        return GetPlayerTakingPart(slot);
    APlayerInfo* player = g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayer(slot, 0) : nullptr;
    if (player)
    {
        // The result is set after the reset so that it stands. Players who joined as watchers are
        // taken into the game here too.
        player->GetRaceInfo()->Reset();
        player->GetRaceInfo()->SetResult(APlayerRaceInfo::RESULT_PLAYING);
    }
    return player;
}
