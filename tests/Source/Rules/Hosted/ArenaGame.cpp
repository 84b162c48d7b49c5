// Last man standing with three lives in the whole headless game, single
// play: the human and four computer players. The start phase; every player
// spawns in a room with spawn points, turned away from its facing room;
// losses (scripted removals of the computers' vehicles, the human's vehicle
// driven off an open edge, the human's request for a new vehicle) each cost a life at the respawn 2 s later, the
// client's lives following; the third puts a player out; the last one left
// wins gold, every vehicle goes and the rules end 5 s later, and the
// client's game result carries the medal and the arena's flags.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HostedGame.h"
#include "Network/Packets.h"
#include "Unit/PlayerControl.h"
#include "Unit/UnitControllable.h"
#include "Physics/PhysicsManager.h"
#include "Rules/ArenaGameRules.h"
#include "Rules/GameResult.h"
#include "Source/Rules/RulesGame.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitManager.h"

using namespace RulesHosted;

namespace
{

constexpr float kStep = LoadGameTest::kStep;

int ClientLives(int slot)
{
    APlayerInfo* player = g_pClientPlayerManager->GetPlayer(slot, 0);
    return player ? player->GetRaceInfo()->GetLives() : -99;
}

// Steps until the player has a vehicle again after a loss; the seconds it took.
float WaitForRespawn(LoadGameTest::HeadlessGame& game, int slot)
{
    int ticks = 0;
    game.StepUntil([&] { ++ticks; return g_pServerPlayerManager->GetPlayerUnit(slot, 0) != nullptr ||
                                          Race(slot)->GetResult() == APlayerRaceInfo::RESULT_OUT; },
                   10 * 30);
    return float(ticks) * kStep;
}

} // namespace

TEST(ArenaGame, LastManStandingWithThreeLives)
{
    LoadGameTest::HeadlessGame game;
    ASSERT_TRUE(AddComputers(4));
    int startTicks = 0;
    // Phase 1's ticks by the rules' own clock (the tick that ends it counts).
    const auto countStart = [&] {
        if (g_pServerGameRulesManager->GetRules() && Phase() == 1)
            startTicks = int(std::lround(g_pServerGameRulesManager->GetState()->GetTimeInPhase() / kStep)) + 1;
    };
    ASSERT_TRUE(LoadInto(game, "map_arena01", "arena_lastman_3lives", countStart));
    const int count = g_pServerPlayerManager->GetPlayerCount(0);
    ASSERT_EQ(count, 5);
    int human = -1;
    for (int s = 0; s < count; ++s)
        human = g_pServerPlayerManager->IsHuman(s, 0) ? s : human;
    ASSERT_GE(human, 0);

    // The start: each vehicle as made, at its slot's point of a room with
    // spawn points, turned away from one of the rooms linked to it.
    const AMapRoomGraph* graph = GetServerRoomGraph();
    std::vector<bool> checked(std::size_t(count), false);
    const auto checkSpawns = [&] {
        countStart();
        for (int s = 0; s < count; ++s)
        {
            AUnit* unit = g_pServerPlayerManager->GetPlayerUnit(s, 0);
            if (!unit || checked[std::size_t(s)])
                continue;
            checked[std::size_t(s)] = true;
            const AMapRoomNode* room = RoomUnder(unit->GetPosition()->Centre);
            ASSERT_NE(room, nullptr);
            ASSERT_GT(room->GetSpawnPointCount(), 0) << "player " << s;
            const AMapSpawnPoint& point = room->GetSpawnPoint(s);
            const D3DXQUATERNION& q = static_cast<ASVUnitActive*>(unit)->GetRotation();
            bool away = false;
            for (const AMapRoomLink& link : room->GetLinks())
            {
                D3DXQUATERNION turned = point.m_Rotation;
                room->GetFacingRotationAway(link.m_pTarget, point, &turned);
                away = away || std::fabs(q.x * turned.x + q.y * turned.y + q.z * turned.z + q.w * turned.w) > 0.999f;
            }
            EXPECT_TRUE(away) << "player " << s << " faces away from a room linked to room " << room->GetRoomIndex();
        }
    };
    checkSpawns();
    ASSERT_TRUE(game.StepUntil([&] { checkSpawns(); return Phase() == 2; }, 120));
    EXPECT_GE(startTicks, 60);
    EXPECT_LE(startTicks, 61);
    for (int s = 0; s < count; ++s)
        EXPECT_TRUE(checked[std::size_t(s)]) << "player " << s << " has a vehicle in phase 1";

    // The human's vehicle set moving over an open edge: it falls and the
    // world removes it; the respawn 2 s later costs a life.
    const std::vector<RulesTest::Drop> drops = RulesTest::FindDrops();
    ASSERT_EQ(drops.size(), 2u);
    AUnit* vehicle = g_pServerPlayerManager->GetPlayerUnit(human, 0);
    ASSERT_TRUE(vehicle && vehicle->IsKindOf<ASVUnitActive>());
    static_cast<ASVUnitActive*>(vehicle)->Teleport(drops[0].Edge + drops[0].Outward * 3.0f,
                                                   D3DXQUATERNION(0, 0, 0, 1), GetServerMapArea());
    g_pPhysicsManager->SetLinearVelocity(vehicle->GetPhysicsObject(0), drops[0].Outward * 10.0f);
    ASSERT_TRUE(game.StepUntil([&] { return g_pServerPlayerManager->GetPlayerUnit(human, 0) == nullptr; }, 20 * 30))
        << "the world removes the fallen vehicle";
    EXPECT_EQ(Race(human)->GetLives(), 3);
    const float humanRespawn = WaitForRespawn(game, human);
    EXPECT_NEAR(humanRespawn, AArenaGameRules::kRespawnDelay, 3.5f * kStep);
    EXPECT_EQ(Race(human)->GetLives(), 2);
    ASSERT_TRUE(game.StepUntil([&] { return ClientLives(human) == 2; }, 30)) << "the client's lives follow";

    // The human asks for a new vehicle (control bit 0x4 in the client's
    // control packets): the vehicle goes, and the respawn costs a life.
    APlayerControl request;
    request.m_Flags = ASVUnitControllable::kRespawnFlag;
    ASSERT_TRUE(game.StepUntil([&] {
        APacketPlayerControl::Send(request);
        return g_pServerPlayerManager->GetPlayerUnit(human, 0) == nullptr;
    }, 5 * 30)) << "the request removes the vehicle";
    EXPECT_EQ(Race(human)->GetLives(), 2);
    EXPECT_NEAR(WaitForRespawn(game, human), AArenaGameRules::kRespawnDelay, 3.5f * kStep);
    EXPECT_EQ(Race(human)->GetLives(), 1);
    ASSERT_TRUE(game.StepUntil([&] { return ClientLives(human) == 1; }, 30)) << "the client's lives follow";

    // Each computer loses vehicles by script until it is out: no life at
    // the loss, one at the respawn 2 s later; the loss of its last life
    // puts it out at that respawn. (Its own give-ups and falls cost lives
    // as well, so each loss is checked against the lives before it.)
    for (int s = 0; s < count && Phase() == 2; ++s)
    {
        if (s == human)
            continue;
        while (Phase() == 2 && Race(s)->GetResult() != APlayerRaceInfo::RESULT_OUT)
        {
            ASSERT_TRUE(game.StepUntil([&] { return g_pServerPlayerManager->GetPlayerUnit(s, 0) != nullptr ||
                                                    Race(s)->GetResult() == APlayerRaceInfo::RESULT_OUT; },
                                       300));
            if (Race(s)->GetResult() == APlayerRaceInfo::RESULT_OUT)
                break;
            const int before = Race(s)->GetLives();
            g_pServerPlayerManager->GetPlayerUnit(s, 0)->Remove();
            game.Step();
            EXPECT_EQ(Race(s)->GetLives(), before) << "player " << s << ": no life goes at the loss";
            EXPECT_NEAR(WaitForRespawn(game, s), AArenaGameRules::kRespawnDelay, 3.5f * kStep) << "player " << s;
            if (before > 1)
            {
                EXPECT_EQ(Race(s)->GetLives(), before - 1) << "player " << s;
                EXPECT_TRUE(game.StepUntil([&] { return ClientLives(s) == Race(s)->GetLives(); }, 30))
                    << "player " << s << ": the client's lives follow";
            }
            else
            {
                EXPECT_EQ(Race(s)->GetResult(), APlayerRaceInfo::RESULT_OUT) << "player " << s;
                EXPECT_EQ(Race(s)->GetLives(), 0) << "player " << s;
            }
        }
    }

    // One left: phase 3 with gold for the human, every vehicle gone.
    ASSERT_TRUE(game.StepUntil([] { return Phase() == 3; }, 10));
    EXPECT_EQ(Race(human)->GetResult(), APlayerRaceInfo::RESULT_GOLD);
    game.Step();
    for (int s = 0; s < count; ++s)
        EXPECT_EQ(g_pServerPlayerManager->GetPlayerUnit(s, 0), nullptr) << "player " << s;
    // The client's result at the end, as the play state takes it.
    ASSERT_TRUE(game.StepUntil([] { return g_pClientGameRulesManager->GetState(0)->GetPhase() == 3; }, 30));
    APlayerInfo* local = g_pClientPlayerManager->GetPlayer(g_pClientPlayerManager->GetLocalPlayerIndex(), 0);
    ASSERT_NE(local, nullptr);
    ASSERT_TRUE(game.StepUntil(
        [&] { return local->GetRaceInfo()->GetResult() == APlayerRaceInfo::RESULT_GOLD; }, 30));
    AGameResult result;
    local->GetRaceInfo()->FillGameResult(&result);
    EXPECT_TRUE(result.m_bValid);
    EXPECT_EQ(result.m_Medal, 3);
    EXPECT_EQ(result.m_RuleFlags, 0x840);
    const float already = g_pServerGameRulesManager->GetState()->GetTimeInPhase();
    int endTicks = 0;
    ASSERT_TRUE(game.StepUntil([&] { ++endTicks; return g_pServerGameRulesManager->GetRules() == nullptr; }, 300));
    EXPECT_NEAR(already + float(endTicks) * kStep, AArenaGameRules::kEndDelay, 3.5f * kStep);

}
