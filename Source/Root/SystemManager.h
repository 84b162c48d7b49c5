// The system manager: creates every manager, runs their tasks each fixed
// step, holds the pause and quit flags, and tears everything down.
#pragma once

#include <span>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Object.h"

namespace Gimbrel
{
class TRandom;
}

class ABaseManager;
class ATask;

typedef std::vector<ABaseManager*, Gimbrel::TStdAllocator<ABaseManager*>> AManagerList;
typedef std::vector<ATask*, Gimbrel::TStdAllocator<ATask*>> ATaskList;

class ASystemManager : public Gimbrel::TObject
{
    GIMBREL_CLASS(ASystemManager)
public:
    // Size of the creation table of StartSystem.
    static constexpr int MaxCreationTable = 500;

    ASystemManager();
    ~ASystemManager() override;

    // One fixed step.
    virtual void Update(float dt);

    // Creates one instance through the class's factory (allocator group 5),
    // appends it and inserts its tasks after every task of lower or equal
    // priority. Returns the manager's task count (0 when the factory fails).
    int CreateManager(Gimbrel::TClassInfo* classInfo);
    void RunTasks(ATaskList& tasks, float dt);
    // Deletes the managers from the last created to the first.
    void DeleteManagers();

    void SetPaused(bool paused) { m_bPaused = paused; }
    bool IsPaused() const { return m_bPaused; }
    // Final: ends the current task run and the main loop.
    static void RequestQuit();
    bool IsQuitRequested() const { return m_bQuit; }

    AManagerList& GetManagers() { return m_Managers; }
    ATaskList& GetTasks() { return m_Tasks; }


private:
    bool m_bQuit;
    bool m_bPaused;
    AManagerList m_Managers;
    ATaskList m_Tasks;
};

// The creation table of StartSystem, filled from a subtree of the class
// registry.
struct ACreationTable
{
    Gimbrel::TClassInfo* entries[ASystemManager::MaxCreationTable];
    int count;
};

// Fills the table with every class below (and including) root that has a
// factory, is not the system manager and has no live singleton. A table
// that would overflow is a critical error.
void CollectManagerClasses(Gimbrel::TClassInfo* root, ACreationTable& table);
// Descending class priority; equal priorities in the fixed order of the
// known manager classes, then by name for classes not among them.
void SortCreationTable(ACreationTable& table);
// The known manager classes in their fixed creation order.
std::span<const char* const> GetManagerCreationOrder();
// Rank of a class name among the known manager classes (0 first), or the
// number of known classes when it is not one of them.
int GetManagerCreationRank(const char* className);
// Creates every class of the table through the system manager; networked
// managers twice, server first. afterEach, when set, runs after every
// creation from the renderer's on (message pump and loading frame).
void CreateManagersFromTable(const ACreationTable& table, void (*afterEach)(Gimbrel::TClassInfo*));

// Builds the whole running system; returns when the first front end is set.
void StartSystem();
// Tears it down.
void ShutdownSystem();
// Seeds g_Random with 1 again.
void ResetGlobalRandom();

extern ASystemManager* g_pSystemManager;
extern float g_CyclicAngle;
extern float g_CyclicWave;
extern bool g_bShuttingDown;
extern Gimbrel::TRandom g_TimeRandom;
extern Gimbrel::TRandom g_Random;
