// Where the rules meet the players: the game result taken from a race info
// and the client's rules state, and a join that works whichever manager's
// hook runs first.
#include <gtest/gtest.h>

#include <memory>

#include "Network/NetworkEvents.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/EventHook.h"
#include "Rules/GameResult.h"
#include "Rules/GameRulesManager.h"

// FillGameResult is handed no rules state, so the flags and the limit have to come from table 0 of
// the client manager alive in this scope. Each case runs it on a fresh result.
TEST(RulesPlayers, FillGameResultFromTheLocalTablesState)
{
    AClientGameRulesManager rules;
    AGameRulesState& state = *rules.GetState(0);
    state.SetLimit(90.0f);
    APlayerRaceInfo race;
    race.SetResult(APlayerRaceInfo::RESULT_SILVER);
    race.SetTime(42.5f);
    race.SetLives(2);
    struct ACase
    {
        // Where this is false the limit must stay as the result had it: the state still holds 90,
        // yet -7 is expected.
        bool limitFlag;
        int result;
        int medal;
        float limit;
    };
    for (const ACase& c : {ACase{true, APlayerRaceInfo::RESULT_SILVER, 2, 90.0f},
                           ACase{false, APlayerRaceInfo::RESULT_GOLD, 3, -7.0f},
                           ACase{true, APlayerRaceInfo::RESULT_WATCHING, 1, 90.0f}})
    {
        SCOPED_TRACE(c.result);
        state.SetFlag(AGameRulesState::FLAG_LIMIT, c.limitFlag);
        // Set in each case, so that the flags compared below are not zero even when the limit flag
        // is off.
        state.SetFlag(AGameRulesState::FLAG_PUZZLE, true);
        race.SetResult(c.result);
        AGameResult result;
        // Starting values that differ from the state's and from the final medals, so that a field
        // left alone can be told from one written. Watching keeps this 1, silver gives 2 and gold
        // 3.
        result.m_Medal = 1;
        result.m_Limit = -7.0f;
        race.FillGameResult(&result);
        EXPECT_TRUE(result.m_bValid);
        EXPECT_EQ(result.m_Medal, c.medal) << "a result that is not final leaves the medal";
        EXPECT_EQ(result.m_RuleFlags, int(state.GetFlags()));
        EXPECT_EQ(result.m_Limit, c.limit);
        EXPECT_EQ(result.m_Time, 42.5f);
        EXPECT_EQ(result.m_Count, 2);
    }
}

TEST(RulesPlayers, JoinedPlayerWatchesWhicheverHookRunsFirst)
{
    for (bool rulesFirst : {true, false})
    {
        SCOPED_TRACE(rulesFirst);
        // Declared before the players and so destroyed after them, whichever of the two was made
        // first.
        std::unique_ptr<AServerGameRulesManager> rules;
        std::unique_ptr<AServerPlayerManager> players;
        if (rulesFirst)
            rules = std::make_unique<AServerGameRulesManager>();
        players = std::make_unique<AServerPlayerManager>();
        if (!rulesFirst)
            rules = std::make_unique<AServerGameRulesManager>();
        ASSERT_TRUE(rules->SetRules(AServerGameRulesManager::FindVariant("race_lap3"), nullptr));
        players->AddHumanSlot(0, 0);
        // Slot 0 is already playing, which shows that the join changes the new player only.
        players->GetPlayer(0, 0)->GetRaceInfo()->SetResult(APlayerRaceInfo::RESULT_PLAYING);

        APlayerEvent joined;
        // Nothing here adds slot 1 by hand: the player checked below exists only if a join hook
        // made it.
        joined.ServerSide = true;
        joined.Slot = 1;
        BroadcastEvent(g_PlayerJoinedHooks, &joined);
        ASSERT_NE(players->GetPlayer(1, 0), nullptr);
        EXPECT_EQ(players->GetPlayer(1, 0)->GetRaceInfo()->GetResult(), APlayerRaceInfo::RESULT_WATCHING);
        EXPECT_EQ(players->GetPlayer(0, 0)->GetRaceInfo()->GetResult(), APlayerRaceInfo::RESULT_PLAYING);
        // Ends the rules while the players still exist, since the players' manager is destroyed
        // first at the end of the pass.
        rules->ClearRules();
    }
}
