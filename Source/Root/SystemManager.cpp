/*
 * Starts, steps and shuts down the game's managers. StartSystem collects the creatable manager
 * classes from the class registry, sorts them and creates each through CreateManager, which also
 * files the manager's tasks by priority. Update then advances the clock and runs those tasks in
 * order, until one of them leaves the quit flag set. ShutdownSystem unloads content first and then
 * deletes the managers in reverse order of creation. The creation order matters twice: it decides
 * which managers exist when a later one is constructed, and it orders tasks of equal priority.
 */
#include "Root/SystemManager.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "Gimbrel/Deform.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Gimbrel/String.h"
#include "Gimbrel/Timer.h"
#include "Layout/RMManager.h"
#include "Particle/ParticleSystemManager.h"
#include "Physics/PhysicsManager.h"
#include "Platform/Window/Events.h"
#include "Player/CampaignManager.h"
#include "Render/ModelManager.h"
#include "Render/RenderManager.h"
#include "Root/GameLoader.h"
#include "Root/GameTime.h"
#include "Root/LevelListManager.h"
#include "Root/Manager.h"
#include "Root/RootConVars.h"

ASystemManager* g_pSystemManager = nullptr;
float g_CyclicAngle = 0.0f;
float g_CyclicWave = 0.0f;
bool g_bShuttingDown = false;
Gimbrel::TRandom g_TimeRandom(std::uint32_t(std::time(nullptr)));
// The fixed seed makes this sequence repeat from run to run, unlike g_TimeRandom, and
// ResetGlobalRandom returns to its start.
Gimbrel::TRandom g_Random(1);

GIMBREL_REGISTER_CLASS_EX(ASystemManager, Gimbrel::TObject, GIMBREL_FACTORY(ASystemManager), 1, 0,
                          &g_pSystemManager, nullptr)

namespace
{
const int kMemoryGroupGeneral = 5;
const int kMemoryGroupLayout = 12;
const float kTwoPi = 6.2831855f;

// The fixed creation order among manager classes of equal class priority
// (and so the order of their tasks of equal task priority).
const char* const kManagerCreationOrder[] = {
    "ARenderManager",          // 5000
    "ALocaleManager",          // 3000
    "ALevelListManager",       // 150
    "AModelTextureEffectPool", // 100
    "ASoundManager",           // 10
    "AEffectManager",
    "ATextureManager",
    "AGameStateManager",       // 0
    "AServerManager",
    "AModelManager",
    "ACameraManager",
    "AClientManager",
    "ACommonManager",
    // Physics steps before the units update.
    "ACollisionModelManager",
    "APhysicsManager",
    "AWorldMapManager",
    "AItemCategoryManager",
    "ANetworkManager",
    "AServerGameRulesManager",
    "ANetworkedManager",
    "ABeamManager",
    "ASpcMatEffectManager",
    "AParticleSystemManager",
    "AClientGameRulesManager",
    "AGameLoader",
    "AItemTypeManager",        // -1
    "AItemGenerator",          // -2
    "AInventoryEquipTypeManager", // -3
    "AClientPlayerManager",    // -5
    "AServerPlayerManager",
    "ACampaignManager",        // -10
    "AUnitManager",
    "AUnitNameManager",
    "AUnitTypeManager",
    "AMusicManager",
    "ACharacterManager",
    "AGuiManager",             // -109
    "AInputManager",           // -110
};
const int kManagerCreationOrderCount = int(sizeof(kManagerCreationOrder) / sizeof(kManagerCreationOrder[0]));

bool CollectManagerClass(Gimbrel::TClassInfo* info, void* user)
{
    ACreationTable& table = *static_cast<ACreationTable*>(user);
    // Passes over classes that cannot be created and singletons that already exist; returning true
    // keeps the walk going.
    if (info == ASystemManager::StaticClassInfo() || !info->GetFactory() ||
        info->HasSingletonInstance())
        return true;
    if (table.count >= ASystemManager::MaxCreationTable)
    {
        GIMBREL_CRITICAL_ERROR("Too many manager classes (more than %i)", ASystemManager::MaxCreationTable);
    }
    table.entries[table.count++] = info;
    return true;
}

// Higher class priority first; equal priorities by the fixed order, then
// by name.
bool CompareClassPriority(Gimbrel::TClassInfo* a, Gimbrel::TClassInfo* b)
{
    if (a->GetPriority() != b->GetPriority())
        return a->GetPriority() > b->GetPriority();
    const int rankA = GetManagerCreationRank(a->GetName());
    const int rankB = GetManagerCreationRank(b->GetName());
    // Classes missing from the fixed list share one rank, so they come after the listed ones of
    // their priority and are ordered by name.
    if (rankA != rankB)
        return rankA < rankB;
    return Gimbrel::CompareNoCase(a->GetName(), b->GetName()) < 0;
}

// After each class from the renderer's on: the renderer's device, one
// window message and one loading frame.
void AfterManagerCreated(Gimbrel::TClassInfo* info)
{
    // The device is created as soon as the render manager exists, before any later manager is
    // constructed and before the first loading frame is drawn.
    if (info == ARenderManager::StaticClassInfo())
    {
        if (!g_pRenderManager || !g_pRenderManager->CreateDevice())
        {
            SetCriticalErrorLocation("Source\\Root\\ASystemManager", 158);
            CriticalError("Failed to initialise renderer");
        }
    }
    // Classes created ahead of the renderer have nothing to draw with yet.
    if (!g_pRenderManager)
        return;
    Platform::WindowMessage message;
    if (Platform::PeekWindowMessage(message))
        Platform::DispatchWindowMessage(message);
    g_pRenderManager->DrawLoadingScreen();
}
} // namespace

std::span<const char* const> GetManagerCreationOrder()
{
    return kManagerCreationOrder;
}

// The rank is the index in the fixed list, ignoring case: ARenderManager gives 0 and
// ALocaleManager 1. A null or unlisted name gives the list's length, which sorts last.
int GetManagerCreationRank(const char* className)
{
    if (className)
    {
        for (int i = 0; i < kManagerCreationOrderCount; ++i)
        {
            if (Gimbrel::CompareNoCase(kManagerCreationOrder[i], className) == 0)
                return i;
        }
    }
    return kManagerCreationOrderCount;
}

void CollectManagerClasses(Gimbrel::TClassInfo* root, ACreationTable& table)
{
    // The walk appends to the table, so the count must start at zero; a null root leaves the table
    // empty.
    table.count = 0;
    if (root)
        root->Walk(&CollectManagerClass, &table);
}

void SortCreationTable(ACreationTable& table)
{
    std::stable_sort(table.entries, table.entries + table.count, &CompareClassPriority);
}

void CreateManagersFromTable(const ACreationTable& table, void (*afterEach)(Gimbrel::TClassInfo*))
{
    for (int i = 0; i < table.count; ++i)
    {
        Gimbrel::TClassInfo* info = table.entries[i];
        if (info->IsKindOf(ANetworkedManager::StaticClassInfo()))
        {
            // A networked class gets two instances, the server's first. The mode is set before
            // each call because constructors may read it through NetworkedTaskPriority, and it is
            // reset so that later managers do not see a side.
            g_NetworkedCreationMode = kCreatingServerSide;
            g_pSystemManager->CreateManager(info);
            g_NetworkedCreationMode = kCreatingClientSide;
            g_pSystemManager->CreateManager(info);
            g_NetworkedCreationMode = kCreatingNoSide;
        }
        else
        {
            g_pSystemManager->CreateManager(info);
        }
        // Called once per class, so after both instances of a networked one.
        if (afterEach)
            afterEach(info);
    }
}

// The system manager.

ASystemManager::ASystemManager()
    : m_bQuit(false), m_bPaused(false),
      m_Managers(Gimbrel::TStdAllocator<ABaseManager*>(Gimbrel::GetAllocator(kMemoryGroupGeneral))),
      m_Tasks(Gimbrel::TStdAllocator<ATask*>(Gimbrel::GetAllocator(kMemoryGroupGeneral)))
{
    // The constructor stores the object in g_pGameTime, which is how the destructor below finds it
    // to delete.
    new AGameTime();
    g_pSystemManager = this;
}

ASystemManager::~ASystemManager()
{
    // Managers go first, while g_pSystemManager and g_pGameTime are still valid for their
    // destructors.
    DeleteManagers();
    if (g_pSystemManager == this)
        g_pSystemManager = nullptr;
    delete g_pGameTime;
}

// Returns the manager's task count, or 0 when the created object is not a manager and is thrown
// away.
int ASystemManager::CreateManager(Gimbrel::TClassInfo* classInfo)
{
    Gimbrel::TObject* object = classInfo->GetFactory()
                                   ? classInfo->GetFactory()(Gimbrel::GetAllocator(kMemoryGroupGeneral))
                                   : nullptr;
    if (!object)
    {
        GIMBREL_CRITICAL_ERROR("Failed to create manager %s", classInfo->GetName());
    }
    // The static_cast below is valid only for objects that pass this check.
    if (!object->IsKindOf(ABaseManager::StaticClassInfo()))
    {
        LogError("%s is no manager\n", classInfo->GetName());
        delete object;
        return 0;
    }
    ABaseManager* manager = static_cast<ABaseManager*>(object);
    m_Managers.push_back(manager);

    const int count = manager->GetTaskCount();
    for (int i = 0; i < count; ++i)
    {
        ATask* task = manager->GetTask(i);
        if (!task)
            continue;
        // After every task of lower or equal priority already there.
        ATaskList::iterator position = m_Tasks.begin();
        // Passing equal priorities keeps tasks in creation order. With 3500, 5500 and 7500 in the
        // list, a new 5500 goes in just before 7500.
        while (position != m_Tasks.end() && (*position)->GetPriority() <= task->GetPriority())
            ++position;
        m_Tasks.insert(position, task);
    }
    return count;
}

void ASystemManager::Update(float dt)
{
    // The angle runs backwards within 0 to kTwoPi. From 0.01 a dt of 0.03 gives -0.02, which wraps
    // to about 6.263. Only one turn is added, so after a dt of 10 from 0 the angle is still
    // negative and restarts at 0.
    g_CyclicAngle -= dt;
    if (g_CyclicAngle < 0.0f)
    {
        g_CyclicAngle += kTwoPi;
        // A tiny negative angle rounds up to a whole turn.
        if (g_CyclicAngle >= kTwoPi || g_CyclicAngle < 0.0f)
            g_CyclicAngle = 0.0f;
    }
    g_CyclicWave = std::sin(g_CyclicAngle);

    // Tasks get the capped step, while the cyclic angle above uses the raw dt; without a clock the
    // same cap of 1.0 is applied here.
    const float step = g_pGameTime ? g_pGameTime->Update(dt) : (dt > 1.0f ? 1.0f : dt);
    RunTasks(m_Tasks, step);
}

void ASystemManager::RunTasks(ATaskList& tasks, float dt)
{
    // Read once per pass, so switching the variable from inside a task takes effect in the next
    // pass.
    const bool profiling = g_DumpSystemProfile.GetInt() != 0;
    const std::size_t count = tasks.size();
    Gimbrel::TTimer timer(profiling);
    for (std::size_t i = 0; i < count; ++i)
    {
        ATask* task = tasks[i];
        if (profiling)
            timer.Sample();
        bool stop = false;
        if (!m_bPaused || task->RunsWhilePaused())
        {
            task->Run(dt);
            // A quit request skips the remaining tasks of this pass. The flag is not cleared here,
            // so a further pass would stop after the first task it runs.
            stop = m_bQuit;
        }
        if (profiling)
        {
            timer.Sample();
            // Times are in milliseconds; a task skipped by the pause still gets its line.
            LogInfo("%06.3f [%s]\n", timer.GetElapsedSeconds() * 1000.0f,
                    task->GetOwnerClassInfo()->GetName());
        }
        if (stop)
            break;
    }
}

void ASystemManager::RequestQuit()
{
    // Without a system manager the request is dropped.
    if (g_pSystemManager)
        g_pSystemManager->m_bQuit = true;
}

void ASystemManager::DeleteManagers()
{
    // Newest first, so a manager is deleted before those created ahead of it. Each one stays in
    // the list until its destructor has returned.
    while (!m_Managers.empty())
    {
        ABaseManager* manager = m_Managers.back();
        delete manager;
        m_Managers.pop_back();
    }
    // Task pointers refer into the managers just deleted, so no task may run between the loop and
    // this call.
    m_Tasks.clear();
}

void ResetGlobalRandom()
{
    g_Random.Seed(1);
}

void StartSystem()
{
    // The constructor publishes g_pSystemManager, which CreateManagersFromTable relies on.
    new ASystemManager();

    ACreationTable* table = new ACreationTable;
    CollectManagerClasses(ABaseManager::StaticClassInfo(), *table);
    SortCreationTable(*table);
    CreateManagersFromTable(*table, &AfterManagerCreated);
    delete table;

    // The level headers are completed on this thread before the campaigns are loaded.
    if (g_pLevelListManager)
        g_pLevelListManager->FinishPendingParses();
    if (g_pCampaignManager)
    {
        g_pCampaignManager->LoadCampaigns();
        g_pCampaignManager->BuildFreePuzzleCampaign();
    }
    if (g_pRenderManager)
        g_pRenderManager->CreateRenderObjects();

    CreateRMManager(Gimbrel::GetAllocator(kMemoryGroupLayout));
    InstallRMRoadCurveInterpolation();
    LoadRMDefinitionFiles("levels");
    // Runs after the definition files are loaded, so the numbering works on what they supplied.
    if (g_pRMManager)
        g_pRMManager->NumberSpaceTypes();

    InitImpactSounds();
    // The front end starts last, once managers, campaigns, render objects and layout definitions
    // are set up.
    if (g_pGameLoader)
        g_pGameLoader->StartFrontEnd();
}

void ShutdownSystem()
{
    // Set first, so everything called during the teardown can see it.
    g_bShuttingDown = true;
    // The unloading steps call into managers, so they must come before the system manager and its
    // managers are deleted.
    if (g_pGameLoader)
        g_pGameLoader->UnloadGame(true);
    if (g_pParticleSystemManager)
        g_pParticleSystemManager->StopAllNonAutoRun();
    if (g_pModelManager)
        g_pModelManager->UnloadAll();
    if (g_pRenderManager)
        g_pRenderManager->Shutdown();
    delete g_pSystemManager;
    // The layout manager is not in the manager list, so it is destroyed separately, after the
    // managers are gone.
    DestroyRMManager();
}
