/*
 * Checks which sides the manager kinds answer for, how they hand out their tasks, and how a
 * networked manager takes its side. A manager makes its tasks itself, and GetTask gives pointers
 * to them. TestTaskManager and TestTarget add the time to m_Total, so that a test sees whether a
 * task's Run reached its target. AGameStateManager reads g_NetworkedCreationMode while it is
 * constructed, so the mode is set before each new and put back to kCreatingNoSide after the pair.
 */
#include <gtest/gtest.h>

#include "Root/GameState.h"
#include "Root/Manager.h"

namespace
{
class TestTaskManager : public AClientManagerTask
{
    GIMBREL_CLASS(TestTaskManager)
public:
    TestTaskManager() : AClientManagerTask(1234, true) {}
    void Run(float dt) override { m_Total += dt; }
    float m_Total = 0.0f;
};

struct TestTarget
{
    // Doubled, so 0.25 s must give 0.5: the result shows that this member ran, and once.
    void Step(float dt) { m_Total += dt * 2.0f; }
    Gimbrel::TClassInfo* GetClassInfo() const { return ACommonManager::StaticClassInfo(); }
    float m_Total = 0.0f;
};
} // namespace

GIMBREL_REGISTER_CLASS(TestTaskManager, AClientManagerTask)

TEST(Manager, KindsAnswerTheirSides)
{
    ACommonManager common;
    AClientManager client;
    AServerManager server;
    ANetworkedManager networked;
    EXPECT_TRUE(common.IsClient() && common.IsServer());
    EXPECT_TRUE(client.IsClient() && !client.IsServer());
    EXPECT_TRUE(!server.IsClient() && server.IsServer());
    // A networked manager is on the server side until told otherwise, and on just one side at a
    // time.
    EXPECT_TRUE(networked.IsServer() && !networked.IsClient());
    networked.SetServerSide(false);
    EXPECT_TRUE(!networked.IsServer() && networked.IsClient());
    EXPECT_EQ(common.GetTaskCount(), 0);
    EXPECT_EQ(common.GetTask(0), nullptr);
}

TEST(Manager, SingleTaskManagerGivesItsTaskForEveryIndex)
{
    TestTaskManager manager;
    // Both sides: the task kinds are common managers.
    EXPECT_TRUE(manager.IsClient() && manager.IsServer());
    ASSERT_EQ(manager.GetTaskCount(), 1);
    ATask* task = manager.GetTask(0);
    // With one task the index is not looked at, so -7 is no error either.
    EXPECT_EQ(task, manager.GetTask(1));
    EXPECT_EQ(task, manager.GetTask(-7));
    EXPECT_EQ(task->GetPriority(), 1234);
    EXPECT_TRUE(task->RunsWhilePaused());
    EXPECT_EQ(task->GetOwnerClassInfo(), TestTaskManager::StaticClassInfo());
    task->Run(0.5f);
    EXPECT_EQ(manager.m_Total, 0.5f);
}

TEST(Manager, TaskFunctionCallsTheMember)
{
    TestTarget target;
    ATaskFunction<TestTarget> task(1500, false, &target, &TestTarget::Step);
    task.Run(0.25f);
    EXPECT_EQ(target.m_Total, 0.5f);
    EXPECT_EQ(task.GetOwnerClassInfo(), ACommonManager::StaticClassInfo());
}

TEST(Manager, NetworkedManagerSidesFollowTheCreationMode)
{
    ASSERT_EQ(g_NetworkedCreationMode, kCreatingNoSide);
    {
        // Outside the creation loop: no side pointer, server flag, 5500.
        AGameStateManager loose;
        EXPECT_TRUE(loose.IsServer());
        EXPECT_EQ(g_pServerStateManager, nullptr);
        EXPECT_EQ(g_pClientStateManager, nullptr);
        EXPECT_EQ(loose.GetTask(0)->GetPriority(), 5500);
        EXPECT_FALSE(loose.GetTask(0)->RunsWhilePaused());
    }
    g_NetworkedCreationMode = kCreatingServerSide;
    AGameStateManager* server = new AGameStateManager();
    g_NetworkedCreationMode = kCreatingClientSide;
    AGameStateManager* client = new AGameStateManager();
    g_NetworkedCreationMode = kCreatingNoSide;

    EXPECT_EQ(g_pServerStateManager, server);
    EXPECT_EQ(g_pClientStateManager, client);
    EXPECT_TRUE(server->IsServer() && !server->IsClient());
    EXPECT_TRUE(client->IsClient() && !client->IsServer());
    ASSERT_EQ(server->GetTaskCount(), 2);
    EXPECT_EQ(server->GetTask(0)->GetPriority(), 3500);
    EXPECT_EQ(client->GetTask(0)->GetPriority(), 5500);
    EXPECT_EQ(server->GetTask(1)->GetPriority(), 1500);
    // With two tasks, 0 gives the main one and 5 the second just as 1 does, so loops must stop at
    // GetTaskCount instead of waiting for null.
    EXPECT_EQ(client->GetTask(5)->GetPriority(), 1500);
    EXPECT_FALSE(server->GetTask(0)->RunsWhilePaused() || server->GetTask(1)->RunsWhilePaused());
    EXPECT_TRUE(client->GetTask(0)->RunsWhilePaused() && client->GetTask(1)->RunsWhilePaused());
    EXPECT_EQ(client->GetTask(1)->GetOwnerClassInfo(), AGameStateManager::StaticClassInfo());

    // Deleting a side clears its global pointer, so code that uses the pointers must expect null
    // once the manager is gone.
    delete server;
    delete client;
    EXPECT_EQ(g_pServerStateManager, nullptr);
    EXPECT_EQ(g_pClientStateManager, nullptr);
}
