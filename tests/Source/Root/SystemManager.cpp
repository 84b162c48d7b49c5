/*
 * Checks how the system manager collects manager classes from the registry, sorts and creates
 * them, runs their tasks and deletes them. SystemManagerTest builds the stub managers from a
 * sorted table; they write their creation, task runs and deletion to m_Log through g_pLog, and the
 * tests compare those lines with kCreationOrder and kStepOrder. Further tests hold the stubs and
 * the expected order against the real classes, so a change to the managers has to be made in these
 * lists too. g_pLog is a global that the fixture sets before the managers are made and clears
 * after they are deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Gimbrel/Random.h"
#include "Root/FileManager.h"
#include "Root/GameLoader.h"
#include "Root/GameTime.h"
#include "Root/SystemManager.h"
#include "Source/Root/ManagerStubs.h"

using ManagerStubs::g_pLog;

namespace
{
typedef std::vector<std::string> Lines;

// A system manager filled with every stub manager of the creation table.
class SystemManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_pLog = &m_Log;
        ManagerStubs::g_QuitAt.clear();
        new ASystemManager();
        ManagerStubs::CollectSorted(m_Table, true);
        CreateManagersFromTable(m_Table, nullptr);
    }
    void TearDown() override
    {
        // The stubs still log while they are deleted, so g_pLog is cleared after this.
        delete g_pSystemManager;
        g_pLog = nullptr;
        ManagerStubs::g_QuitAt.clear();
    }

    Lines Step()
    {
        m_Log.clear();
        g_pSystemManager->Update(1.0f / 30.0f);
        return m_Log;
    }

    ACreationTable m_Table;
    Lines m_Log;
};

// The class priority falls from 5000 for ARenderManager to -110 for AInputManager; equal
// priorities follow the fixed order. A networked class is made twice, as /s for the server and /c
// for the client.
const Lines kCreationOrder = {
    "create ARenderManager", "create ALocaleManager", "create ALevelListManager",
    "create AModelTextureEffectPool", "create ASoundManager", "create AEffectManager",
    "create ATextureManager", "create AGameStateManager/s", "create AGameStateManager/c",
    "create AServerManager", "create AModelManager", "create ACameraManager", "create AClientManager",
    "create ACommonManager", "create ACollisionModelManager", "create APhysicsManager",
    "create AWorldMapManager/s", "create AWorldMapManager/c",
    "create AItemCategoryManager", "create ANetworkManager", "create AServerGameRulesManager", "create ANetworkedManager/s",
    "create ANetworkedManager/c", "create ABeamManager", "create ASpcMatEffectManager",
    "create AParticleSystemManager", "create AClientGameRulesManager", "create AGameLoader",
    // Classes the fixed order does not know come after it, by name.
    "create AAlphaTestManager", "create AZetaTestManager", "create AItemTypeManager",
    "create AItemGenerator", "create AInventoryEquipTypeManager", "create AClientPlayerManager",
    "create AServerPlayerManager", "create ACampaignManager", "create AUnitManager/s",
    "create AUnitManager/c", "create AUnitNameManager/s", "create AUnitNameManager/c",
    "create AUnitTypeManager", "create AMusicManager", "create ACharacterManager",
    "create AGuiManager", "create AInputManager",
};

// Task priorities rise through the step, and tasks of equal priority keep the creation order. The
// main task of a networked manager runs at 3500 on the server side and at 5500 on the client side,
// so its two halves are apart here. The last three have 6500, 6600 and 7500.
const Lines kStepOrder = {
    "AInputManager",                                        // 1400
    "AGameStateManager/s second", "AGameStateManager/c second", // 1500
    "ANetworkManager",                                      // 2500
    "AGameStateManager/s", "APhysicsManager", "AWorldMapManager/s", "AServerGameRulesManager",
    "ABeamManager", "AServerPlayerManager", "AUnitManager/s", // 3500
    "ANetworkManager second",                               // 4500
    "ASoundManager", "AGameStateManager/c", "AWorldMapManager/c", "ASpcMatEffectManager",
    "AClientGameRulesManager", "AClientPlayerManager", "AUnitManager/c", "AMusicManager",
    "AGuiManager",                                          // 5500
    "AParticleSystemManager", "ARenderManager", "ALevelListManager",
};
} // namespace

TEST_F(SystemManagerTest, CreatesInPriorityThenFixedOrderNetworkedTwiceServerFirst)
{
    Lines created;
    for (const std::string& line : m_Log)
    {
        if (line.rfind("create ", 0) == 0)
            created.push_back(line);
    }
    EXPECT_EQ(created, kCreationOrder);
    EXPECT_EQ(int(g_pSystemManager->GetManagers().size()), int(kCreationOrder.size()));
}

// The expected order above and the stand-ins follow the real table: a class
// added to or moved in it fails here until both follow.
TEST(SystemManager, ExpectedOrderAndStubsFollowTheRealTable)
{
    const Lines unknown = {"AAlphaTestManager", "AZetaTestManager"};
    Lines real;
    for (const char* name : GetManagerCreationOrder())
        real.push_back(name);

    Lines expected;
    for (const std::string& line : kCreationOrder)
    {
        // For "create AUnitManager/s" the slash is at 19, and 19 - 7 = 12 characters give
        // AUnitManager. Without a slash find returns npos, and npos - 7 is still far beyond the
        // end, so substr takes the rest.
        const std::string name = line.substr(7, line.find('/', 7) - 7); // "create NAME[/s]"
        bool seen = !expected.empty() && expected.back() == name;
        if (!seen && std::find(unknown.begin(), unknown.end(), name) == unknown.end())
            expected.push_back(name);
    }
    EXPECT_EQ(expected, real);

    Lines stubs;
    for (const ManagerStubs::StubDesc& desc : ManagerStubs::kStubDescs)
    {
        if (std::find(unknown.begin(), unknown.end(), desc.name) == unknown.end())
            stubs.push_back(desc.name);
    }
    std::reverse(stubs.begin(), stubs.end());
    EXPECT_EQ(stubs, real);
}

TEST_F(SystemManagerTest, TasksRunInPriorityThenCreationOrder)
{
    EXPECT_EQ(Step(), kStepOrder);
}

TEST_F(SystemManagerTest, PausedRunsOnlyThePausedTasks)
{
    // Six tasks carry the paused flag. The server half of AGameStateManager is missing because a
    // networked stub sets the flag for its client instance only.
    g_pSystemManager->SetPaused(true);
    EXPECT_EQ(Step(), (Lines{"AInputManager", "AGameStateManager/c second", "ASoundManager",
                             "AGameStateManager/c", "AMusicManager", "AGuiManager"}));
    // The clock keeps running while paused.
    EXPECT_EQ(g_pGameTime->GetStepCount(), 1);
}

TEST_F(SystemManagerTest, QuitEndsTheStepAfterTheRequestingTask)
{
    ManagerStubs::g_QuitAt = "APhysicsManager";
    const Lines ran = Step();
    EXPECT_TRUE(g_pSystemManager->IsQuitRequested());
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.back(), "APhysicsManager");
    // Three tasks at 1400 and 1500, one at 2500, then AGameStateManager/s and APhysicsManager at
    // 3500 make six; the rest of 3500 no longer runs.
    EXPECT_EQ(ran.size(), 6u);
}

TEST_F(SystemManagerTest, LaterManagerTaskOfEqualPriorityRunsAfter)
{
    ASSERT_EQ(m_Table.count, int(kCreationOrder.size()) - 5); // five networked classes
    // Create the physics class again: its task goes after the others of
    // 3500.
    Gimbrel::TClassInfo* physics = nullptr;
    for (int i = 0; i < m_Table.count; ++i)
    {
        if (std::string(m_Table.entries[i]->GetName()) == "APhysicsManager")
            physics = m_Table.entries[i];
    }
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(g_pSystemManager->CreateManager(physics), 1);
    const Lines ran = Step();
    Lines picked;
    // AUnitManager/s is the last of 3500 and the second ANetworkManager task the first of 4500, so
    // the new physics task must land between them.
    for (size_t i = 0; i < ran.size(); ++i)
    {
        if (ran[i] == "APhysicsManager" || ran[i] == "AUnitManager/s" || ran[i] == "ANetworkManager second")
            picked.push_back(ran[i]);
    }
    EXPECT_EQ(picked, (Lines{"APhysicsManager", "AUnitManager/s", "APhysicsManager", "ANetworkManager second"}));
}

TEST_F(SystemManagerTest, DeletesFromTheLastCreated)
{
    m_Log.clear();
    delete g_pSystemManager;
    EXPECT_EQ(g_pSystemManager, nullptr);
    EXPECT_EQ(g_pGameTime, nullptr);
    Lines expected;
    // "create " has 7 characters, so substr(7) leaves the name with its side. Read backwards, the
    // client half of a networked class goes before the server half.
    for (auto it = kCreationOrder.rbegin(); it != kCreationOrder.rend(); ++it)
        expected.push_back("delete " + it->substr(7));
    EXPECT_EQ(m_Log, expected);
    new ASystemManager(); // for TearDown
}

TEST_F(SystemManagerTest, LongStepReachesTasksClamped)
{
    struct Probe : public ATask
    {
        Probe() : ATask(0, false) {}
        void Run(float dt) override { m_Dt = dt; }
        Gimbrel::TClassInfo* GetOwnerClassInfo() const override { return ASystemManager::StaticClassInfo(); }
        float m_Dt = 0.0f;
    } probe;
    // The list holds plain pointers, so probe stays owned by the test. RunTasks gets what Update
    // returns, 1.0 for a step of 2.5, while the total time still grows by 2.5.
    ATaskList tasks(Gimbrel::TStdAllocator<ATask*>(nullptr));
    tasks.push_back(&probe);
    g_pSystemManager->RunTasks(tasks, g_pGameTime->Update(2.5f));
    EXPECT_EQ(probe.m_Dt, 1.0f);
    EXPECT_EQ(g_pGameTime->GetTotalTime(), 2.5f);
}

TEST(SystemManager, CyclicAngleStaysWithinOneTurn)
{
    ASystemManager system;
    g_CyclicAngle = 0.0f;
    const float twoPi = 6.2831855f;
    bool inRange = true;
    // A million steps of 1/30 s are about nine hours of play, long enough for rounding to add up.
    // The loop stops at the first angle out of range, so the message shows that one.
    for (int i = 0; i < 1000000 && inRange; ++i)
    {
        system.Update(1.0f / 30.0f);
        inRange = g_CyclicAngle >= 0.0f && g_CyclicAngle < twoPi;
    }
    EXPECT_TRUE(inRange) << g_CyclicAngle;
    EXPECT_EQ(g_CyclicWave, std::sin(g_CyclicAngle));
    // A step that would land a hair below zero wraps into range too.
    g_CyclicAngle = 1e-9f;
    // The spacing of floats near 6.28 is about 5e-7, so adding a full turn to something like -1e-9
    // rounds to the turn itself, which the half-open range excludes. A wrap has to cover that
    // result too.
    system.Update(2e-9f);
    EXPECT_TRUE(g_CyclicAngle >= 0.0f && g_CyclicAngle < twoPi) << g_CyclicAngle;
}

TEST(SystemManager, RealManagersComeInTheFixedOrder)
{
    ACreationTable table;
    ManagerStubs::CollectSorted(table, false);
    Lines names;
    for (int i = 0; i < table.count; ++i)
        names.push_back(table.entries[i]->GetName());
    // Every real manager linked here is a known one, in the fixed order.
    int last = -1;
    for (const std::string& name : names)
    {
        // The file manager exists before start-up and is skipped there.
        if (name == "AFileManager")
            continue;
        // An unknown name ranks at the size of the order or beyond. Ranks must rise strictly, so a
        // class that comes twice fails as well.
        const int rank = GetManagerCreationRank(name.c_str());
        EXPECT_LT(rank, int(GetManagerCreationOrder().size())) << name << " is not a known manager";
        EXPECT_GT(rank, last) << name;
        last = rank;
    }
    // Kinds without factories are never collected; the plain kinds are.
    for (const char* absent : {"ABaseManager", "AClientManagerTask", "AServerManagerTask",
                               "ANetworkedManagerTask", "ACommonManagerTask", "ASystemManager"})
        EXPECT_EQ(std::find(names.begin(), names.end(), absent), names.end()) << absent;
    for (const char* present : {"ACommonManager", "AClientManager", "AServerManager", "ANetworkedManager",
                                "AGameStateManager", "AGameLoader", "AInputManager", "ARenderManager"})
        EXPECT_NE(std::find(names.begin(), names.end(), present), names.end()) << present;
}

// The stand-ins copy the creation table; each is compared with the real
// class of its name, so a real manager whose priority, side, task priority
// or paused flag drifts fails here.
TEST(SystemManager, RealManagersMatchTheirStandIns)
{
    // Some real managers read the game folder as they are made.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(QUILL_GAME_DIR);
    // Real managers may read files through it as they are constructed, so it is made before the
    // first of them and outlives the last.
    AFileManager files;
    ACreationTable table;
    ManagerStubs::CollectSorted(table, false);
    int compared = 0;
    for (int i = 0; i < table.count; ++i)
    {
        Gimbrel::TClassInfo* real = table.entries[i];
        const ManagerStubs::StubDesc* desc = nullptr;
        for (const ManagerStubs::StubDesc& d : ManagerStubs::kStubDescs)
            if (std::string(d.name) == real->GetName())
                desc = &d;
        if (!desc)
            continue;
        SCOPED_TRACE(desc->name);
        ++compared;
        EXPECT_EQ(real->GetPriority(), desc->classPriority);
        EXPECT_EQ(real->IsKindOf(ANetworkedManager::StaticClassInfo()), desc->networked);
        // An ordinary class is made once with mode 0; a networked one twice, with 1 for the server
        // side and 2 for the client side.
        for (int side = desc->networked ? 1 : 0; side <= (desc->networked ? 2 : 0); ++side)
        {
            SCOPED_TRACE(side);
            const bool client = side == 2;
            std::vector<std::pair<int, bool>> expected;
            if (desc->taskA)
                expected.push_back({desc->taskA == ManagerStubs::kSided ? (client ? 5500 : 3500) : desc->taskA,
                                    desc->networked ? desc->pausedA && client : desc->pausedA});
            if (desc->taskB)
                expected.push_back({desc->taskB, desc->networked ? desc->pausedB && client : desc->pausedB});
            g_NetworkedCreationMode = side;
            // The constructor reads the mode, so it is set just for this call and reset before
            // ASSERT_NE can leave the test.
            ABaseManager* manager = static_cast<ABaseManager*>(real->GetFactory()(nullptr));
            g_NetworkedCreationMode = 0;
            ASSERT_NE(manager, nullptr);
            std::vector<std::pair<int, bool>> tasks;
            for (int t = 0; t < manager->GetTaskCount(); ++t)
                tasks.push_back({manager->GetTask(t)->GetPriority(), manager->GetTask(t)->RunsWhilePaused()});
            delete manager;
            EXPECT_EQ(tasks, expected);
        }
    }
    // Without a lower bound the test would pass if no name matched.
    EXPECT_GE(compared, 20);
    std::filesystem::current_path(previous);
}

TEST(SystemManager, LiveSingletonIsNotCollected)
{
    ACreationTable table;
    CollectManagerClasses(ABaseManager::StaticClassInfo(), table);
    const int before = table.count;
    Gimbrel::TObject* made = AGameLoader::StaticClassInfo()->GetFactory()(nullptr);
    EXPECT_EQ(g_pGameLoader, made);
    // The same table is filled again and ends one shorter, so a collection starts it afresh rather
    // than adding to it; the class with a live object is left out.
    CollectManagerClasses(ABaseManager::StaticClassInfo(), table);
    EXPECT_EQ(table.count, before - 1);
    delete made;
}

TEST(SystemManager, GlobalRandomResetsToSeedOne)
{
    Gimbrel::TRandom reference(1);
    const uint32_t first = reference.GetBits();
    // Two draws move the generator on, so a reset that did nothing would be noticed.
    g_Random.GetBits();
    g_Random.GetBits();
    ResetGlobalRandom();
    EXPECT_EQ(g_Random.GetBits(), first);
}

namespace
{
// More manager classes than the creation table holds, under a root of
// their own.
class OverflowRoot : public ACommonManager
{
    GIMBREL_CLASS(OverflowRoot)
};
Gimbrel::TClassInfo s_Overflow[ASystemManager::MaxCreationTable + 1];

bool RegisterOverflow()
{
    // The parent is given as TObject although the C++ base is ACommonManager, so collections that
    // start at ABaseManager do not meet these classes; otherwise those would overflow too.
    OverflowRoot::s_ClassInfo.Register("OverflowRoot", Gimbrel::TObject::StaticClassInfo(), nullptr, 1, 0,
                                       sizeof(OverflowRoot), nullptr, nullptr);
    for (Gimbrel::TClassInfo& info : s_Overflow)
        info.Register("OverflowManager", &OverflowRoot::s_ClassInfo, &Gimbrel::CreateObject<ACommonManager>,
                      1, 0, sizeof(ACommonManager), nullptr, nullptr);
    return true;
}
const bool s_OverflowRegistered = RegisterOverflow();
} // namespace

TEST(SystemManager, CreationTableOverflowIsACriticalError)
{
    ASSERT_TRUE(s_OverflowRegistered);
    ACreationTable table;
    // Collecting alone is enough to end the program, here in a child process; no manager is
    // created.
    EXPECT_EXIT(CollectManagerClasses(&OverflowRoot::s_ClassInfo, table), testing::ExitedWithCode(1),
                "Too many manager classes");
}
