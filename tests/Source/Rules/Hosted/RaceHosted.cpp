// A one-lap race hosted on loopback in the whole headless game: the game
// peer (a process of its own) joins first, the host adds eight computer
// players, joins its own client and loads map_race01 under race_lap1
// through its loading state, recording a demo. After the first computer
// finisher the host's human is moved through the checkpoint rooms in order;
// the peer's human stays at the start. The countdown, the checkpoints in
// track order, distinct positions, medals by position at the finish, the
// finish deadline, phases 3 and 4, the clients' states and standings, the
// own client's game result and the demo played back.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HostedGame.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/DirectPlayAddress.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkRecorder.h"
#include "Network/ServerNetworkInterface.h"
#include "Rules/GameResult.h"
#include "Rules/RaceGameRules.h"
#include "Support/GamePeer.h"
#include "Support/LoopbackSettings.h"
#include "Support/PeerLines.h"
#include "Unit/UnitActive.h"

using namespace RulesHosted;

namespace
{

// Real milliseconds slept after each tick of the countdown and the race. The peer is a process of
// its own and needs wall-clock time to keep up with a host that would otherwise step as fast as it
// can.
constexpr float kStep = LoadGameTest::kStep;
constexpr int kWaitMs = 3;

// The own client's lines are kept in the order read, repeats included; the host's are a set,
// because they are only asked whether a line is among them.
std::vector<std::string> s_OwnClient;
std::set<std::string> s_Host;

// The host's state after a step, for the clients' to be found in.
void RecordHost()
{
    // Without rules there is nothing to record, so states from before the level starts and after
    // the rules go are missing from s_Host. The comparison at the end has to leave those phases
    // out.
    if (g_pServerGameRulesManager->GetRules())
        s_Host.insert(TestSupport::RulesLine(*g_pServerGameRulesManager->GetState()));
}

// Appends a phase only when it differs from the last one noted: 1, 1, 2, 2, 3 becomes 1, 2, 3. A
// phase that comes back later is noted again, so a restart would show.
void NotePhase(std::vector<int>& phases, int phase)
{
    if (phases.empty() || phases.back() != phase)
        phases.push_back(phase);
}

// Points into the caller's ALiveRace while the live race runs and is null otherwise;
// RecordOwnClient then notes no phases.
std::vector<int>* s_pOwnPhases = nullptr;

// The observer set on the client's rules manager. Table 0 is the client's live state; the demo's
// playback is read from table 1 and must not mix with it.
void RecordOwnClient(void*, int table)
{
    if (table != 0)
        return;
    s_OwnClient.push_back(TestSupport::RulesLine(*g_pClientGameRulesManager->GetState(0)));
    if (s_pOwnPhases)
        NotePhase(*s_pOwnPhases, g_pClientGameRulesManager->GetState(0)->GetPhase());
}

// What the race loop saw of one slot on the tick before, so that a passed checkpoint or a finish
// shows as a difference.
struct ARacer
{
    std::vector<int> m_Passed;
    // -1 until the first reading, so that the first checkpoint read is not taken for one passed.
    int m_Next = -1;
    int m_Result = 0;
};

// What the live race leaves for the demo's playback to match.
struct ALiveRace
{
    // "position P result R laps L" per slot at the end.
    std::vector<std::string> m_Final;
    // The own client's phases, each change once.
    std::vector<int> m_Phases;
};

// The time is left out on purpose: it still runs in phase 3 for a racer who has not finished, so
// readings of the live race and the demo taken at different ticks could not match.
std::string FinalLine(const APlayerRaceInfo& race)
{
    return "position " + std::to_string(race.GetPosition()) + " result " + std::to_string(race.GetResult()) +
           " laps " + std::to_string(race.GetLaps());
}

// Returns void because the ASSERT macros leave the function with a plain return; the test checks
// HasFatalFailure afterwards. The game is local, so it is gone before the playback makes its own.
void PlayLiveRace(const std::string& demo, ALiveRace* live)
{
    // Declared before the game and so destroyed after it.
    QuillTest::LoopbackSettings loopback;
    LoadGameTest::HeadlessGame game(false);
    ASSERT_TRUE(g_pNetworkManager->Host("race"));
    const int port = g_pNetworkManager->GetServerInterface()->GetSessionPort();
    auto peer = TestSupport::StartGamePeer(port, "race01", "RaceHosted");
    ASSERT_TRUE(peer->Started());
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "connected")) << peer->Report();
    ASSERT_TRUE(game.StepUntil([] { return g_pServerPlayerManager->GetPlayerCount(0) == 1; }, 1500, 10));
    // The wait above saw exactly one player before the computers were added, so the peer holds the
    // first slot.
    const int peerSlot = 0;
    ASSERT_TRUE(AddComputers(8));
    ADirectPlayAddress address;
    address.Assign({"127.0.0.1", port});
    ASSERT_TRUE(g_pNetworkManager->StartClient() && g_pNetworkManager->Connect(address));
    ASSERT_TRUE(game.StepUntil(
        [] { return g_pNetworkManager->GetClientState() == AClientNetworkInterface::STATE_CONNECTED; }, 1500, 10));
    // One peer, eight computers and the own client make ten.
    ASSERT_TRUE(game.StepUntil([] { return g_pServerPlayerManager->GetPlayerCount(0) == 10; }, 1500, 10));
    // The own client's slot is not assumed but searched for: the human who is not the peer. It
    // stays -1 if there is none, which the assertion below catches.
    int host = -1;
    for (int s = 0; s < 10; ++s)
        host = s != peerSlot && g_pServerPlayerManager->IsHuman(s, 0) ? s : host;
    ASSERT_GE(host, 0);
    // Set before the level loads, so that the phases are noted from the first one the client
    // reads.
    s_pOwnPhases = &live->m_Phases;
    g_pClientGameRulesManager->SetObserver(&RecordOwnClient, nullptr);

    AGameStartSettings* settings = LoadGameTest::MakeSettings("race01", "race_lap1");
    settings->m_bLocal = false;
    settings->m_bAutoRecord = true;
    settings->m_RecordDemoName = demo.c_str();
    int startTicks = 0;
    // Runs after each step until the race starts. While phase 1 lasts it turns the time in the
    // phase into steps, plus one for the step that ends it: 89 steps seen last give 90. Rounding
    // keeps a float sum just short of 89 steps from counting as 88. Once phase 2 begins the value
    // stays as it was.
    const auto countStart = [&] {
        if (g_pServerGameRulesManager->GetRules() && Phase() == 1)
            startTicks = int(std::lround(g_pServerGameRulesManager->GetState()->GetTimeInPhase() / kStep)) + 1;
        RecordHost();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
    };
    g_pClientStateManager->SetState(new ALoadGameState(settings, true));
    // The countdown may begin while the loading state is still on top, so countStart has to follow
    // these steps too.
    for (int i = 0; i < 1500 && LoadGameTest::TopLoadingState(); ++i)
    {
        game.Step();
        countStart();
    }
    ASSERT_EQ(LoadGameTest::TopLoadingState(), nullptr);
    ASSERT_NE(g_pServerGameRulesManager->GetRules(), nullptr);

    // The countdown, everyone at the start room's spawn points.
    const AMapRoomGraph* graph = GetServerRoomGraph();
    // Each slot has a spawn point of its own in the room of checkpoint 0, indexed by the slot
    // number.
    const AMapRoomNode* start = graph->GetCheckpointRoom(0);
    ASSERT_TRUE(game.StepUntil([&] {
        countStart();
        for (int s = 0; s < 10 && Phase() == 1; ++s)
            if (AUnit* unit = g_pServerPlayerManager->GetPlayerUnit(s, 0))
            {
                D3DXVECTOR3 offset = unit->GetPosition()->Centre - start->GetSpawnPoint(s).m_Position;
                // Only the distance in the plane counts; the height at which a vehicle rests may
                // differ from the spawn point's.
                offset.z = 0.0f;
                EXPECT_LT(D3DXVec3Length(&offset), 1.0f) << "player " << s << " at its start point";
            }
        return Phase() == 2;
    }, 200));
    EXPECT_GE(startTicks, 90);
    EXPECT_LE(startTicks, 91);
    // A reference and not a copy: the clock, limit and flags read through it below are those of
    // the current tick.
    const AGameRulesState& server = *g_pServerGameRulesManager->GetState();
    EXPECT_TRUE(server.HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));

    // The race.
    const int checkpoints = graph->GetCheckpointCount();
    std::vector<ARacer> racers(10);
    // hostMoves is -1 until another racer has finished and then counts ticks; it decides when the
    // host's human is moved.
    int finishers = 0, hostMoves = -1;
    float hostFinish = -1.0f;
    int ticks = 0;
    while (Phase() == 2 && ticks < 200 * 30)
    {
        game.Step();
        RecordHost();
        ++ticks;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
        std::set<int> positions;
        for (int s = 0; s < 10; ++s)
        {
            const APlayerRaceInfo* race = Race(s);
            // Ten inserts give ten entries only if no two racers share a position, which the
            // comparison after the slot loop relies on.
            positions.insert(race->GetPosition());
            ARacer& racer = racers[std::size_t(s)];
            // m_Result is still the previous tick's here, so the checkpoint whose crossing
            // finishes the race is noted as well. A next checkpoint going from 1 to 2 means that 1
            // was passed.
            if (racer.m_Next >= 0 && race->GetNextCheckpoint() != racer.m_Next &&
                racer.m_Result == APlayerRaceInfo::RESULT_PLAYING)
                racer.m_Passed.push_back(racer.m_Next);
            racer.m_Next = race->GetNextCheckpoint();
            // Only a change of result counts, so a finisher is not counted again on later ticks.
            // The comparison relies on the medals ranking no lower than RESULT_FINISHED.
            if (race->GetResult() != racer.m_Result && race->GetResult() >= APlayerRaceInfo::RESULT_FINISHED)
            {
                ++finishers;
                const int position = race->GetPosition();
                const int medal = position == 1   ? APlayerRaceInfo::RESULT_GOLD
                                  : position == 2 ? APlayerRaceInfo::RESULT_SILVER
                                  : position == 3 ? APlayerRaceInfo::RESULT_BRONZE
                                                  : APlayerRaceInfo::RESULT_FINISHED;
                EXPECT_EQ(race->GetResult(), medal) << "player " << s << " at position " << position;
                EXPECT_GE(position, finishers);
                if (s == host)
                {
                    hostFinish = server.GetClock();
                    EXPECT_TRUE(server.HasFlag(AGameRulesState::FLAG_LIMIT));
                    // The limit is measured from this finish and not from that of the computer who
                    // came in before: it is the present clock plus the deadline.
                    EXPECT_NEAR(server.GetLimit(), server.GetClock() + ARaceGameRules::kFinishDeadline, 0.05f);
                }
                else if (hostMoves < 0)
                    hostMoves = 0;
            }
            // Updated last, since the checks above compare against the tick before.
            racer.m_Result = race->GetResult();
        }
        EXPECT_EQ(positions, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "tick " << ticks;
        // The host's human through checkpoints 1, 2, .., 0, ten ticks each.
        if (hostMoves >= 0 && hostMoves < checkpoints * 10 && hostMoves % 10 == 0)
            if (AUnit* unit = g_pServerPlayerManager->GetPlayerUnit(host, 0))
            {
                // With four checkpoints, ticks 0, 10, 20 and 30 give checkpoints 1, 2, 3 and 0.
                // Checkpoint 0 comes last because returning to it completes the lap.
                const int k = (hostMoves / 10 + 1) % checkpoints;
                const AMapSpawnPoint& point = graph->GetCheckpointRoom(k)->GetSpawnPoint(host);
                static_cast<ASVUnitActive*>(unit)->Teleport(point.m_Position, point.m_Rotation, GetServerMapArea());
            }
        if (hostMoves >= 0)
            ++hostMoves;
    }
    // The loop also ends at its cap of 6000 ticks, so the phase has to be checked before anything
    // below relies on it.
    ASSERT_EQ(Phase(), 3);
    ASSERT_GT(hostFinish, 0.0f) << "the host's human finished";
    // The peer's human never finishes, so it is the deadline that ends the race, and that leaves
    // the peer at RESULT_PLAYING.
    EXPECT_GE(server.GetClock(), server.GetLimit());
    EXPECT_EQ(Race(peerSlot)->GetResult(), APlayerRaceInfo::RESULT_PLAYING);
    for (int s = 0; s < 10; ++s)
    {
        // A racer overtaken by the deadline has a shorter list, which must still be the beginning
        // of 1, 2, .., 0.
        const ARacer& racer = racers[std::size_t(s)];
        for (std::size_t p = 0; p < racer.m_Passed.size(); ++p)
            EXPECT_EQ(racer.m_Passed[p], int((p + 1) % std::size_t(checkpoints))) << "player " << s;
        EXPECT_TRUE(racer.m_Result >= APlayerRaceInfo::RESULT_FINISHED ||
                    Race(s)->GetResult() == APlayerRaceInfo::RESULT_PLAYING)
            << "player " << s;
    }

    // At phase 3 both clients hold the host's standings.
    std::vector<std::string> standings;
    // Taken before the next step, while the times are still those of the tick that ended the race.
    for (int s = 0; s < 10; ++s)
        standings.push_back(TestSupport::StandingLine(s, *Race(s)));
    // These steps advance the host as well, so its states have to go on being recorded for the
    // comparison at the end.
    ASSERT_TRUE(game.StepUntil(
        [] { RecordHost(); return g_pClientGameRulesManager->GetState(0)->GetPhase() == 3; }, 60, 10));
    for (int s = 0; s < 10; ++s)
        EXPECT_EQ(TestSupport::StandingLine(s, *g_pClientPlayerManager->GetPlayer(s, 0)->GetRaceInfo()),
                  standings[std::size_t(s)]);
    // The peer is a client of its own: its standings are final once its
    // rules have reached phase 3 too.
    ASSERT_TRUE(game.StepUntil(
        [&] {
            // The blanks around the phase keep a longer number that starts with 3 from matching.
            for (const std::string& line : peer->LinesStartingWith("rules "))
                if (line.find(" phase 3 ") != std::string::npos)
                    return true;
            return false;
        },
        6000, 10))
        << peer->Report();
    ASSERT_TRUE(peer->Send("standings"));
    // The closing line shows that the whole answer has arrived before any of it is searched.
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "standings end")) << peer->Report();
    // A racer's time still runs in phase 3: the peer answers a few ticks on.
    for (int s = 0; s < 10; ++s)
    {
        const std::string& line = standings[std::size_t(s)];
        const bool racing = Race(s)->GetResult() == APlayerRaceInfo::RESULT_PLAYING;
        EXPECT_FALSE(peer->LinesStartingWith(racing ? line.substr(0, line.find(" time ")) : line).empty())
            << line << "\n" << peer->Report();
    }
    AGameResult result;
    g_pClientPlayerManager->GetPlayer(host, 0)->GetRaceInfo()->FillGameResult(&result);
    EXPECT_TRUE(result.m_bValid);
    EXPECT_EQ(result.m_RuleFlags, 0x29B);
    const int hostPosition = Race(host)->GetPosition();
    // Positions 1, 2 and 3 give 3, 2 and 1; from the fourth on it is 0.
    EXPECT_EQ(result.m_Medal, hostPosition <= 3 ? 4 - hostPosition : 0);
    EXPECT_NEAR(result.m_Limit, server.GetLimit(), 0.01f);
    EXPECT_NEAR(result.m_Time, Race(host)->GetTime(), 0.01f);

    for (int s = 0; s < 10; ++s)
        live->m_Final.push_back(FinalLine(*Race(s)));

    // Phase 4 3 s later, and the rules go.
    const float already = server.GetTimeInPhase();
    int endTicks = 0;
    ASSERT_TRUE(game.StepUntil(
        [&] { ++endTicks; RecordHost(); return g_pServerGameRulesManager->GetRules() == nullptr; }, 300, 5));
    EXPECT_NEAR(already + float(endTicks) * kStep, ARaceGameRules::kEndDelay, 3.5f * kStep);

    // Every state the own client read after a delta was one of the host's.
    int compared = 0;
    // Phases 0 and 4 are skipped because RecordHost notes nothing without rules. The others are
    // looked up without regard to order, as a client may run behind the host.
    for (const std::string& line : s_OwnClient)
        if (line.find(" phase 0 ") == std::string::npos && line.find(" phase 4 ") == std::string::npos)
        {
            ++compared;
            EXPECT_TRUE(s_Host.count(line)) << line;
        }
    // Keeps the loop above from passing with next to nothing compared.
    EXPECT_GT(compared, 3);
    g_pClientGameRulesManager->SetObserver(nullptr, nullptr);
    s_pOwnPhases = nullptr;
    ASSERT_TRUE(g_pNetworkManager->IsRecording());
    // Ends the recording while its game still exists; the test looks for the file right after this
    // function returns.
    g_pNetworkManager->StopRecording();
    EXPECT_EQ(TestSupport::StopGamePeer(game, *peer), 0) << peer->Report();
}

} // namespace

TEST(RaceHosted, AOneLapRaceOnLoopbackWithAPeerAndEightComputers)
{
    const std::string demo = "racehosted_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    const std::filesystem::path file = std::filesystem::path(QUILL_GAME_DIR) / "demos" / (demo + ".dmo");
    // Deletes the demo on every way out of the test, a failed assertion included. Being declared
    // before the playback's game, it is destroyed after that game.
    struct ARemove
    {
        std::filesystem::path path;
        ~ARemove() { std::filesystem::remove(path); }
    } remove{file};
    ALiveRace live;
    PlayLiveRace(demo, &live);
    // A fatal failure in the helper ends only the helper; without this check the playback would
    // run on a demo that may not be there.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(std::filesystem::exists(file));

    // The demo watched in single play: it ends with the live race's
    // standings in table 1, whose rules state passed the same phases.
    LoadGameTest::HeadlessGame game;
    AGameStartSettings* settings = LoadGameTest::MakeSettings("race01", nullptr, false);
    settings->m_bWatchDemo = true;
    settings->m_PlaybackDemoName = demo.c_str();
    g_pClientStateManager->SetState(new ALoadGameState(settings, true));
    std::vector<int> phases;
    for (int i = 0; i < 600 && LoadGameTest::TopLoadingState(); ++i)
        game.Step();
    ASSERT_EQ(LoadGameTest::TopLoadingState(), nullptr);
    ASSERT_TRUE(g_pNetworkManager->IsPlayingBack());
    // Rebuilt on each tick. The end of playback is tested before it is cleared, so it keeps the
    // standings of the last tick that still played.
    std::vector<std::string> last;
    ASSERT_TRUE(game.StepUntil([&] {
        const ANetworkRecorder* recorder = g_pNetworkManager->GetRecorder();
        if (!g_pNetworkManager->IsPlayingBack() || !recorder || (recorder->GetFlags() & ANetworkRecorder::kEndReached))
            return true;
        const int phase = g_pClientGameRulesManager->GetState(1)->GetPhase();
        if (phase != 0)
            NotePhase(phases, phase);
        last.clear();
        for (int s = 0; s < g_pClientPlayerManager->GetPlayerCount(1); ++s)
            last.push_back(FinalLine(*g_pClientPlayerManager->GetPlayer(s, 1)->GetRaceInfo()));
        return false;
    }, 20000));
    EXPECT_EQ(last, live.m_Final);
    // Leaving out phase 0 can bring equal phases together, 1, 0, 1 for instance, so the rest goes
    // through NotePhase again, just as the playback's phases do.
    std::vector<int> livePhases;
    for (int phase : live.m_Phases)
        if (phase != 0)
            NotePhase(livePhases, phase);
    EXPECT_EQ(phases, livePhases);
    EXPECT_GE(phases.size(), 3u) << "phases 1, 2 and 3 at least";
}
