// A headless game for the loading-state tests and benchmark: the whole
// game of tests/Support in an in-process session, a stand-in character and
// the test rules kinds of tests/Support.
#pragma once

#include <cstdio>

#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "Rules/GameRulesManager.h"
#include "State/LoadGameState.h"
#include "Support/HeadlessGame.h"
#include "Support/StartingRules.h"
#include "Network/NetworkManager.h"
#include "World/WorldMapManager.h"

namespace LoadGameTest
{

constexpr float kStep = TestSupport::HeadlessSystem::kStep;

// An active character, so that a finished game returns to the front end.
class AStandInCharacters : public ACharacterManager
{
public:
    int LoadActiveCharacter() override { return 0; }
    ACharacterInfo* GetCharacter(int index) override { return index == 0 ? &m_Character : nullptr; }
    ACharacterInfo m_Character;
};

class HeadlessGame : public TestSupport::HeadlessSystem
{
public:
    // localSession false: no session is started; the test starts its own.
    // extra: more manager classes by name (the GUI ...).
    explicit HeadlessGame(bool localSession = true, std::initializer_list<const char*> extra = {})
        : HeadlessSystem(TestSupport::kGameFolder, extra)
    {
        auto* characters = new AStandInCharacters;
        AtTeardown([characters] { delete characters; });
        if (localSession)
            g_pNetworkManager->StartLocalSession();
    }
};

// Settings for a game in the in-process session.
inline AGameStartSettings* MakeSettings(const char* level, const char* variant, bool host = true)
{
    AGameStartSettings* settings = new AGameStartSettings;
    std::snprintf(settings->m_LevelName, sizeof settings->m_LevelName, "%s", level);
    settings->m_RulesVariant = variant ? AServerGameRulesManager::FindVariant(variant) : -1;
    settings->m_bServer = host;
    settings->m_bClient = true;
    settings->m_bLocal = true;
    return settings;
}

inline ALoadGameState* TopLoadingState()
{
    AGameState* top = g_pClientStateManager->GetTopState();
    return top && top->IsKindOf<ALoadGameState>() ? static_cast<ALoadGameState*>(top) : nullptr;
}

} // namespace LoadGameTest
