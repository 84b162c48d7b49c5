// The disposal puzzle in the whole headless game, single play, on both
// shipped puzzles (on map_puzzle02 with a computer player too): the start
// phase, the count, flags, clock and limit on both sides; every marked
// object pushed off the open edge falls and the world removes it, the
// client's count following; the solution ends the game at once with gold
// and the rules go 10 s later.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "HostedGame.h"
#include "Physics/PhysicsManager.h"
#include "Network/Packets.h"
#include "Rules/PowerUpTypes.h"
#include "Rules/PuzzleGameRules.h"
#include "Source/Rules/RulesGame.h"
#include "Unit/PlayerControl.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"

using namespace RulesHosted;

namespace
{

constexpr float kStep = LoadGameTest::kStep;

struct APuzzleRun
{
    const char* m_pLevel;
    int m_Computers;
};

class PuzzleGame : public ::testing::TestWithParam<APuzzleRun>
{
};

const AGameRulesState& ClientState()
{
    return *g_pClientGameRulesManager->GetState(0);
}

} // namespace

TEST_P(PuzzleGame, ObjectsOffTheEdgeSolveItWithGold)
{
    LoadGameTest::HeadlessGame game;
    ASSERT_TRUE(AddComputers(GetParam().m_Computers));
    int startTicks = 0;
    // Phase 1's ticks by the rules' own clock (the tick that ends it counts).
    const auto countStart = [&] {
        if (g_pServerGameRulesManager->GetRules() && Phase() == 1)
            startTicks = int(std::lround(g_pServerGameRulesManager->GetState()->GetTimeInPhase() / kStep)) + 1;
    };
    ASSERT_TRUE(LoadInto(game, GetParam().m_pLevel, "puzzle_disposal_2min", countStart));
    ASSERT_EQ(Phase(), 1);
    const AGameRulesState& server = *g_pServerGameRulesManager->GetState();
    EXPECT_EQ(server.GetFlags(), 0x474u);
    EXPECT_EQ(server.GetCount(), 6);
    EXPECT_EQ(server.GetClock(), 120.0f);
    EXPECT_EQ(server.GetLimit(), 120.0f);
    ASSERT_TRUE(game.StepUntil([&] { countStart(); return ClientState().GetCount() == 6; }, 30));
    EXPECT_EQ(ClientState().GetFlags(), 0x474u);
    EXPECT_EQ(ClientState().GetLimit(), 120.0f);
    ASSERT_TRUE(game.StepUntil([&] { countStart(); return Phase() == 2; }, 120));
    EXPECT_GE(startTicks, 90);
    EXPECT_LE(startTicks, 91);

    auto* rules = static_cast<APuzzleGameRules*>(g_pServerGameRulesManager->GetRules());
    const std::vector<RulesTest::Drop> drops = RulesTest::FindDrops();
    ASSERT_EQ(drops.size(), 1u);
    const D3DXVECTOR3 edge = drops[0].Edge, outward = drops[0].Outward;
    int expected = 6;
    // A copy: the rules drop each object from their list as it goes.
    const APuzzleGameRules::AUnitIdList marked = rules->GetMarkedObjects();
    for (const AUnitId id : marked)
    {
        AUnit* unit = g_pServerUnitManager->FindUnit(id);
        ASSERT_TRUE(unit && unit->IsKindOf<ASVUnitActive>());
        static_cast<ASVUnitActive*>(unit)->Teleport(edge + outward * 1.5f, D3DXQUATERNION(0, 0, 0, 1),
                                                    GetServerMapArea());
        g_pPhysicsManager->SetLinearVelocity(unit->GetPhysicsObject(0), outward * 5.0f);
        --expected;
        ASSERT_TRUE(game.StepUntil([&] { return server.GetCount() == expected; }, 20 * 30))
            << "the world removes the fallen object within 20 s";
        if (expected > 0)
        {
            ASSERT_TRUE(game.StepUntil([&] { return ClientState().GetCount() == expected; }, 30))
                << "the client's count follows";
            EXPECT_EQ(Phase(), 2);
        }
    }
    EXPECT_EQ(Phase(), 3) << "solved: phase 3 in the same tick";
    for (int s = 0; s < g_pServerPlayerManager->GetPlayerCount(0); ++s)
        EXPECT_EQ(Race(s)->GetResult(), APlayerRaceInfo::RESULT_GOLD) << "player " << s;
    ASSERT_TRUE(game.StepUntil([] { return ClientState().GetCount() == 0 && ClientState().GetPhase() == 3; }, 30));
    const float already = server.GetTimeInPhase();
    int endTicks = 0;
    ASSERT_TRUE(game.StepUntil([&] { ++endTicks; return g_pServerGameRulesManager->GetRules() == nullptr; }, 400));
    EXPECT_NEAR(already + float(endTicks) * LoadGameTest::kStep, APuzzleGameRules::kEndDelay,
                3.5f * LoadGameTest::kStep);
}

INSTANTIATE_TEST_SUITE_P(Levels, PuzzleGame,
                         ::testing::Values(APuzzleRun{"map_puzzle01", 0}, APuzzleRun{"map_puzzle02", 1}),
                         [](const ::testing::TestParamInfo<APuzzleRun>& info) {
                             return std::string(info.param.m_pLevel) + "_" + std::to_string(info.param.m_Computers);
                         });

// The freeze-clock power-up held by the human stops the clock on both sides
// until it ends; a minute with nothing disposed of then runs out and fails.
TEST(PuzzleClock, FreezeClockHoldsBothClocksAndAnEmptyMinuteFails)
{
    LoadGameTest::HeadlessGame game;
    ASSERT_TRUE(LoadInto(game, "map_puzzle01", "puzzle_disposal_1min"));
    const AGameRulesState& server = *g_pServerGameRulesManager->GetState();
    ASSERT_TRUE(game.StepUntil([] { return Phase() == 2; }, 200));
    game.Steps(30);
    ASSERT_TRUE(server.HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));
    int human = -1;
    for (int s = 0; s < g_pServerPlayerManager->GetPlayerCount(0); ++s)
        human = g_pServerPlayerManager->IsHuman(s, 0) ? s : human;
    ASSERT_GE(human, 0);

    Race(human)->SetPowerUp(POWERUP_FREEZECLOCK, 1, 30.0f);
    game.Steps(5);
    EXPECT_FALSE(server.HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));
    EXPECT_FALSE(ClientState().HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));
    const float frozen = server.GetClock(), clientFrozen = ClientState().GetClock();
    game.Steps(60);
    EXPECT_EQ(server.GetClock(), frozen) << "the host's clock stands";
    EXPECT_EQ(ClientState().GetClock(), clientFrozen) << "the client's clock stands";
    EXPECT_NEAR(clientFrozen, frozen, 0.1f);

    Race(human)->SetPowerUp(-1, 0, 0.0f);
    game.Steps(30);
    EXPECT_TRUE(server.HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));
    EXPECT_LT(server.GetClock(), frozen - 0.5f) << "the clock runs again";
    EXPECT_LT(ClientState().GetClock(), clientFrozen - 0.5f);

    // Nothing disposed of: it fails when the clock reaches 0.
    ASSERT_TRUE(game.StepUntil([] { return Phase() == 3; }, 70 * 30));
    EXPECT_EQ(server.GetClock(), 0.0f);
    EXPECT_EQ(static_cast<APuzzleGameRules*>(g_pServerGameRulesManager->GetRules())->GetOutcome(),
              APuzzleGameRules::OUTCOME_FAILED);
    EXPECT_EQ(Race(human)->GetResult(), APlayerRaceInfo::RESULT_OUT);
}

// Vehicles lost by the human's requests for a new one (control bit 0x4 in
// the client's control packets) cost shared lives: solved after one loss
// gives silver, after two bronze; a third fails at the next spawn attempt.
TEST(PuzzleLives, EachLostVehicleLowersTheMedalAndTheThirdFails)
{
    struct ARow
    {
        int m_Losses;
        int m_Result;
    };
    const ARow rows[] = {{1, APlayerRaceInfo::RESULT_SILVER},
                         {2, APlayerRaceInfo::RESULT_BRONZE},
                         {3, APlayerRaceInfo::RESULT_OUT}};
    for (const ARow& row : rows)
    {
        SCOPED_TRACE(row.m_Losses);
        LoadGameTest::HeadlessGame game;
        ASSERT_TRUE(LoadInto(game, "map_puzzle01", "puzzle_disposal_2min"));
        ASSERT_TRUE(game.StepUntil([] { return Phase() == 2; }, 200));
        int human = -1;
        for (int s = 0; s < g_pServerPlayerManager->GetPlayerCount(0); ++s)
            human = g_pServerPlayerManager->IsHuman(s, 0) ? s : human;
        ASSERT_GE(human, 0);
        auto* rules = static_cast<APuzzleGameRules*>(g_pServerGameRulesManager->GetRules());
        APlayerControl request;
        request.m_Flags = ASVUnitControllable::kRespawnFlag;
        for (int loss = 1; loss <= row.m_Losses; ++loss)
        {
            ASSERT_NE(g_pServerPlayerManager->GetPlayerUnit(human, 0), nullptr);
            ASSERT_TRUE(game.StepUntil([&] {
                APacketPlayerControl::Send(request);
                return g_pServerPlayerManager->GetPlayerUnit(human, 0) == nullptr;
            }, 5 * 30));
            // The next spawn attempt, 2 s on, takes the life.
            int waited = 0;
            ASSERT_TRUE(game.StepUntil([&] {
                ++waited;
                return g_pServerPlayerManager->GetPlayerUnit(human, 0) != nullptr || Phase() == 3;
            }, 10 * 30));
            EXPECT_NEAR(float(waited) * kStep, APuzzleGameRules::kRespawnDelay, 3.5f * kStep);
            EXPECT_EQ(rules->GetLives(), APuzzleGameRules::kLives - loss);
        }
        if (row.m_Losses == APuzzleGameRules::kLives)
        {
            EXPECT_EQ(Phase(), 3) << "no lives left: failed";
            EXPECT_EQ(rules->GetOutcome(), APuzzleGameRules::OUTCOME_FAILED);
            EXPECT_EQ(Race(human)->GetResult(), row.m_Result);
            continue;
        }
        const std::vector<RulesTest::Drop> drops = RulesTest::FindDrops();
        ASSERT_EQ(drops.size(), 1u);
        const APuzzleGameRules::AUnitIdList marked = rules->GetMarkedObjects();
        for (const AUnitId id : marked)
        {
            AUnit* unit = g_pServerUnitManager->FindUnit(id);
            ASSERT_TRUE(unit && unit->IsKindOf<ASVUnitActive>());
            static_cast<ASVUnitActive*>(unit)->Teleport(drops[0].Edge + drops[0].Outward * 1.5f,
                                                        D3DXQUATERNION(0, 0, 0, 1), GetServerMapArea());
            g_pPhysicsManager->SetLinearVelocity(unit->GetPhysicsObject(0), drops[0].Outward * 5.0f);
            const int before = g_pServerGameRulesManager->GetState()->GetCount();
            ASSERT_TRUE(game.StepUntil(
                [&] { return g_pServerGameRulesManager->GetState()->GetCount() < before; }, 20 * 30));
        }
        EXPECT_EQ(Phase(), 3);
        EXPECT_EQ(rules->GetOutcome(), APuzzleGameRules::OUTCOME_SOLVED);
        EXPECT_EQ(Race(human)->GetResult(), row.m_Result);
    }
}
