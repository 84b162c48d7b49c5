// The rules variants' registry, one game at a time on the server, and the
// rules state reaching the client: whole to a joining player and to a
// recording, deltas only when something changed, the demo table while demo
// data is dispatched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Network/NetworkPacketBuffers.h"
#include "Rules/GameRules.h"
#include "Rules/GameRulesManager.h"

namespace
{

// The log of what the manager asks of its rules, in order. It lives outside the class because the
// manager creates and deletes the objects itself, and "delete" has to outlast the object that
// wrote it. SetUp empties it for each test.
std::vector<std::string> g_Calls;

// A kind whose Start sets phase 1; it records what it is asked.
class ATestRules : public AGameRules
{
    GIMBREL_CLASS(ATestRules)
public:
    ATestRules() { g_Calls.push_back("create"); }
    ~ATestRules() override { g_Calls.push_back("delete"); }
    void SetVariant(int kind) override { g_Calls.push_back("variant " + std::to_string(kind)); }
    // Uses m_pState, so the manager must have attached the state before it calls Start.
    void Start(const AGameRulesCreateData&) override { m_pState->SetPhase(1); }
    void Update(float) override
    {
        // Lets a test end the game from inside: the next Update moves to the last phase, and the
        // manager is expected to drop the rules in that same run.
        if (m_bEndNow)
            m_pState->SetPhase(AGameRulesState::kMaxPhase);
    }
    void OnPlayerJoined(int player) override { g_Calls.push_back("joined " + std::to_string(player)); }
    void OnPlayerLeft(int player) override { g_Calls.push_back("left " + std::to_string(player)); }
    void OnPlayersSwapped(int a, int b) override
    {
        g_Calls.push_back("swapped " + std::to_string(a) + " " + std::to_string(b));
    }

    // The third argument comes back through SetVariant, so the log shows 5 and 7 and not the
    // registry indexes. The fourth hides the variant, and the last is what GetVariantValue
    // returns.
    static void RegisterVariants()
    {
        AServerGameRulesManager::AddVariant("test_one", StaticClassInfo(), 5, false, -1.0f);
        AServerGameRulesManager::AddVariant("test_two", StaticClassInfo(), 7, true, 60.0f);
    }

    bool m_bEndNow = false;
};

// Hands RegisterVariants to the class registration, so no test has to call it and the two variants
// are there once a manager exists.
GIMBREL_REGISTER_CLASS_EX(ATestRules, AGameRules, GIMBREL_FACTORY(ATestRules), 1, 0, nullptr,
                          &ATestRules::RegisterVariants)

// The game's own fourteen variants come first.
constexpr int kTestOne = 14;
// Indexes follow the order of registration. A further game variant would shift both constants and
// the total of 16 that the tests expect.
constexpr int kTestTwo = 15;

// How much has been written toward a slot so far. Readings are compared around a single call with
// no network step between them, since sending could change the position for other reasons.
int BytesToSlot(int slot)
{
    ANetworkBitStream* stream = g_pNetworkManager->GetPacketBuffers()->GetClientStream(slot, true, 0);
    return stream->GetWriteBytePosition();
}

class RulesSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        // The network is created before the two managers and deleted after them, so it exists for
        // as long as they do.
        network = new ANetworkManager;
        server = new AServerGameRulesManager;
        client = new AClientGameRulesManager;
    }
    void TearDown() override
    {
        delete client;
        delete server;
        network->Disconnect();
        network->StopServer();
        delete network;
    }
    // One frame in order: receive, run the rules, send, run the client. What the server writes in
    // one step goes out after that step's RunEarly, so the default of two gives it another
    // RunEarly to arrive in.
    void Step(int steps = 2)
    {
        for (int i = 0; i < steps; ++i)
        {
            network->RunEarly(1.0f / 30);
            server->Run(1.0f / 30);
            network->RunLate(1.0f / 30);
            client->Run(1.0f / 30);
        }
    }
    // The cast is unchecked and holds only while one of the two test variants is running. Without
    // rules it gives null.
    ATestRules* Rules() { return static_cast<ATestRules*>(server->GetRules()); }

    ANetworkManager* network = nullptr;
    AServerGameRulesManager* server = nullptr;
    AClientGameRulesManager* client = nullptr;
};

} // namespace

TEST_F(RulesSession, RegistryIsFilledOnceAndFoundByExactName)
{
    delete server;
    // TearDown deletes this second manager in place of the first.
    server = new AServerGameRulesManager; // a second manager registers nothing more
    ASSERT_EQ(AServerGameRulesManager::GetVariantCount(), 16);
    EXPECT_STREQ(AServerGameRulesManager::GetVariantName(kTestTwo), "test_two");
    EXPECT_TRUE(AServerGameRulesManager::IsVariantHidden(kTestTwo));
    EXPECT_FALSE(AServerGameRulesManager::IsVariantHidden(kTestOne));
    EXPECT_EQ(AServerGameRulesManager::GetVariantValue(kTestTwo), 60.0f);
    // Out of the registry (a settings variant of -1): none, never a read past it.
    EXPECT_STREQ(AServerGameRulesManager::GetVariantName(-1), "");
    EXPECT_TRUE(AServerGameRulesManager::IsVariantHidden(-1));
    // kMaxVariants is the first index past the largest possible registry, the other end from -1.
    EXPECT_EQ(AServerGameRulesManager::GetVariantValue(AServerGameRulesManager::kMaxVariants), 0.0f);
    // The match is exact: another case, a mere prefix, an empty name and a null pointer all give
    // -1.
    const struct
    {
        const char* name;
        int index;
    } rows[] = {{"race_lap1", 0}, {"test_one", kTestOne}, {"test_two", kTestTwo}, {"Test_Two", -1}, {"test_tw", -1}, {"", -1}, {nullptr, -1}};
    for (const auto& row : rows)
        EXPECT_EQ(AServerGameRulesManager::FindVariant(row.name), row.index) << (row.name ? row.name : "null");
}

TEST_F(RulesSession, SecondGameDeletesTheFirstAndRaisesTheRestartCount)
{
    ASSERT_TRUE(server->SetRules(kTestOne, nullptr));
    EXPECT_EQ(server->GetState()->GetPhase(), 1);
    const int firstRestarts = server->GetState()->GetRestartCount();
    ASSERT_TRUE(server->SetRules(kTestTwo, nullptr));
    // The old rules are deleted before the new ones are created, so two games never exist side by
    // side.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"create", "variant 5", "delete", "create", "variant 7"}));
    EXPECT_GT(server->GetState()->GetRestartCount(), firstRestarts);
    EXPECT_FALSE(server->GetState()->HasFlag(AGameRulesState::FLAG_CAMPAIGN));

    // The null passed above meant no campaign. Now the create data must set the flag and both
    // indexes, and mark them dirty so that they get sent.
    AGameRulesCreateData campaign;
    campaign.m_bIsCampaign = true;
    campaign.m_CampaignIndex = 2;
    campaign.m_CampaignLevelIndex = 4;
    ASSERT_TRUE(server->SetRules(kTestOne, &campaign));
    EXPECT_TRUE(server->GetState()->HasFlag(AGameRulesState::FLAG_CAMPAIGN));
    EXPECT_EQ(server->GetState()->GetCampaignIndex(), 2);
    EXPECT_EQ(server->GetState()->GetCampaignLevelIndex(), 4);
    EXPECT_NE(server->GetState()->GetDirty() & AGameRulesState::DIRTY_CAMPAIGN, 0u);
}

TEST_F(RulesSession, VariantOutsideTheRegistryIsRefused)
{
    // A running game at first, so that -1 also shows that a refused variant still ends the old
    // one. The later values start without rules.
    ASSERT_TRUE(server->SetRules(kTestOne, nullptr));
    // 16 is the first index past the registered ones, though still a small number; the others lie
    // far outside.
    for (int variant : {-1, 16, AServerGameRulesManager::kMaxVariants, 1 << 30})
    {
        // A new capture for each value, so that each refusal has to log its own message.
        QuillTest::LogCapture log;
        EXPECT_FALSE(server->SetRules(variant, nullptr)) << variant;
        EXPECT_EQ(server->GetRules(), nullptr) << variant;
        EXPECT_EQ(server->GetState()->GetPhase(), 0) << variant;
        EXPECT_EQ(log.CountContaining(0, "is not registered"), 1) << variant;
    }
}

TEST_F(RulesSession, RulesEndAtPhaseFourOrWithoutAServer)
{
    ASSERT_TRUE(server->SetRules(kTestOne, nullptr));
    server->Run(1.0f / 30); // no session: deleted at once
    EXPECT_EQ(server->GetRules(), nullptr);
    EXPECT_EQ(server->GetState()->GetPhase(), 0);

    ASSERT_TRUE(network->StartLocalSession());
    ASSERT_TRUE(server->SetRules(kTestOne, nullptr));
    Step();
    ASSERT_NE(Rules(), nullptr);
    // Step ran the server twice, and each run added 1/30 s to phase 1.
    EXPECT_NEAR(server->GetState()->GetTimeInPhase(), 2.0f / 30, 1e-5);
    Rules()->m_bEndNow = true;
    Step(1);
    // One step is enough: the Update that reaches the last phase and the deletion happen in the
    // same run, and the state is back at phase 0.
    EXPECT_EQ(server->GetRules(), nullptr);
    EXPECT_EQ(server->GetState()->GetPhase(), 0);

    server->SetRules(kTestOne, nullptr);
    server->ClearRules();
    EXPECT_EQ(server->GetRules(), nullptr);
    EXPECT_EQ(g_Calls.back(), "delete");
}

TEST_F(RulesSession, StateReachesTheClientAsDeltasOnlyWhenDirty)
{
    ASSERT_TRUE(network->StartLocalSession());
    Step();
    ASSERT_GE(network->GetPlayerCount(), 1);
    ASSERT_TRUE(server->SetRules(kTestOne, nullptr));
    server->GetState()->SetCount(12);
    // The client's tables are emptied before anything is sent, so the values below can only come
    // from the stream.
    client->ResetStates();
    Step();
    EXPECT_EQ(client->GetState(0)->GetPhase(), 1);
    EXPECT_EQ(client->GetState(1)->GetPhase(), 0);
    EXPECT_EQ(server->GetState()->GetDirty(), 0u);

    // Nothing dirty: nothing is written toward the player.
    const int before = BytesToSlot(0);
    // The server runs alone here. A whole Step would also move network traffic, and the position
    // would no longer tell whether the rules wrote something.
    server->Run(1.0f / 30);
    EXPECT_EQ(BytesToSlot(0), before);
    // A single changed field is enough to cause a write.
    server->GetState()->SetLeader(3);
    server->Run(1.0f / 30);
    EXPECT_GT(BytesToSlot(0), before);
    Step();
    EXPECT_EQ(client->GetState(0)->GetLeader(), 3);
    EXPECT_EQ(GetLocalPlayerTable(), 0); // no player manager: the live table
}

TEST_F(RulesSession, JoiningPlayerAndRecordingGetTheWholeState)
{
    ASSERT_TRUE(network->StartLocalSession());
    ASSERT_TRUE(server->SetRules(kTestOne, nullptr));
    server->GetState()->SetFlag(AGameRulesState::FLAG_SHOW_LAPS, true);
    server->GetState()->SetTargetLaps(3);
    Step();
    ASSERT_EQ(client->GetState(0)->GetTargetLaps(), 3);

    // The client forgets; a join of its slot brings the whole state back
    // although nothing is dirty.
    client->ResetStates();
    g_Calls.clear();
    APlayerEvent joined;
    joined.ServerSide = true;
    joined.Slot = 0;
    // The hooks are called directly, without a real join, so the manager sees the event while the
    // player's connection stays as it was.
    BroadcastEvent(g_PlayerJoinedHooks, &joined);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"joined 0"}));
    Step();
    EXPECT_EQ(client->GetState(0)->GetPhase(), 1);
    EXPECT_EQ(client->GetState(0)->GetTargetLaps(), 3);
    EXPECT_TRUE(client->GetState(0)->HasFlag(AGameRulesState::FLAG_SHOW_LAPS));

    // A client-side join is not the server's business.
    joined.ServerSide = false;
    g_Calls.clear();
    BroadcastEvent(g_PlayerJoinedHooks, &joined);
    EXPECT_TRUE(g_Calls.empty());

    // Recording start sends the whole state to slot 0; playback does not.
    client->ResetStates();
    ADemoEvent demo;
    demo.Recording = false;
    demo.Started = true;
    // Broadcasting writes at once, so no step is needed to tell playback, which adds no bytes,
    // from recording, which does.
    int before = BytesToSlot(0);
    BroadcastEvent(g_DemoStartStopHooks, &demo);
    EXPECT_EQ(BytesToSlot(0), before);
    demo.Recording = true;
    BroadcastEvent(g_DemoStartStopHooks, &demo);
    EXPECT_GT(BytesToSlot(0), before);
    Step();
    EXPECT_EQ(client->GetState(0)->GetTargetLaps(), 3);

    APlayerEvent swapped;
    swapped.ServerSide = true;
    swapped.Slot = 2;
    swapped.SecondSlot = 1;
    g_Calls.clear();
    BroadcastEvent(g_PlayersSwappedHooks, &swapped);
    // The same event serves for both hooks: leaving uses Slot and ignores SecondSlot, which gives
    // "left 2".
    BroadcastEvent(g_PlayerLeftHooks, &swapped);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"swapped 2 1", "left 2"}));
}

TEST_F(RulesSession, ReceivedDeltaGoesToTheDispatchedTableAndFailsWhenMalformed)
{
    AGameRulesState sent;
    sent.SetPhase(2);
    sent.SetCount(7);
    std::uint8_t bytes[64] = {};
    ANetworkBitStream out(ANetworkBitStream{}, bytes, sizeof bytes, 1);
    ASSERT_TRUE(sent.Write(out, true));
    // A type byte follows the state in the buffer, and `length` covers both.
    ASSERT_TRUE(out.WriteUInt8(std::uint32_t(AClientGameRulesManager::s_RulesStateType)));
    const int length = out.GetWriteBytePosition();

    const struct
    {
        int mode;
        int table;
    } rows[] = {{0, 0}, {1, 1}, {2, 1}};
    // Mode 0 fills the live table 0, while modes 1 and 2 both fill table 1. The table not named, 1
    // - row.table, must stay empty.
    for (const auto& row : rows)
    {
        client->ResetStates();
        g_PacketDispatchMode = row.mode;
        ANetworkBitStream in(ANetworkBitStream{}, bytes, length, 0);
        EXPECT_TRUE(AClientGameRulesManager::ReceiveRulesState(in, -1, true, 0)) << row.mode;
        EXPECT_EQ(client->GetState(row.table)->GetPhase(), 2) << row.mode;
        EXPECT_EQ(client->GetState(1 - row.table)->GetPhase(), 0) << row.mode;
    }
    // The mode is global, so leaving it set would send later tests' states to the wrong table. The
    // loop uses EXPECT, which doesn't return early, so this line is reached after a failure too.
    g_PacketDispatchMode = 0;

    // Cut short: false, and nothing of it is kept, not even the phase read
    // before the cut.
    client->ResetStates();
    // Three bytes hold the phase but not the rest. The result must be all or nothing, so the phase
    // in the client's table stays 0.
    ANetworkBitStream cut(ANetworkBitStream{}, bytes, 3, 0);
    EXPECT_FALSE(AClientGameRulesManager::ReceiveRulesState(cut, -1, true, 0));
    EXPECT_EQ(client->GetState(0)->GetPhase(), 0);
    // Only the server sends rules states.
    ANetworkBitStream fromPlayer(ANetworkBitStream{}, bytes, length, 0);
    // The second argument is the sender: -1 above for the server, 3 here for a player. The same
    // bytes are refused because of it alone.
    EXPECT_FALSE(AClientGameRulesManager::ReceiveRulesState(fromPlayer, 3, true, 0));
}
