/*
 * Implements the manager kinds and the task kinds built on them. A manager answers which sides it
 * serves and lists its tasks through GetTaskCount and GetTask; the base answers with none, while
 * the task kinds are manager and task in one object and return themselves. The system manager uses
 * these calls to fill its task list.
 */
#include "Root/Manager.h"

// Must be set before a networked manager is constructed, because NetworkedTaskPriority reads it;
// any value but kCreatingServerSide gives the client priority.
int g_NetworkedCreationMode = kCreatingNoSide;

GIMBREL_REGISTER_CLASS(ABaseManager, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(ACommonManager, ABaseManager)
GIMBREL_REGISTER_CREATABLE(AClientManager, ABaseManager)
GIMBREL_REGISTER_CREATABLE(AServerManager, ABaseManager)
GIMBREL_REGISTER_CREATABLE(ANetworkedManager, ABaseManager)
GIMBREL_REGISTER_CLASS(ACommonManagerTask, ACommonManager)
GIMBREL_REGISTER_CLASS(AClientManagerTask, ACommonManager)
GIMBREL_REGISTER_CLASS(AServerManagerTask, ACommonManager)
GIMBREL_REGISTER_CLASS(ANetworkedManagerTask, ANetworkedManager)

ABaseManager::ABaseManager() = default;
ABaseManager::~ABaseManager() = default;

int ABaseManager::GetTaskCount()
{
    return 0;
}

ATask* ABaseManager::GetTask(int)
{
    return nullptr;
}

ACommonManager::ACommonManager() = default;
ACommonManager::~ACommonManager() = default;
bool ACommonManager::IsClient() const
{
    return true;
}
bool ACommonManager::IsServer() const
{
    return true;
}

AClientManager::AClientManager() = default;
AClientManager::~AClientManager() = default;
bool AClientManager::IsClient() const
{
    return true;
}
bool AClientManager::IsServer() const
{
    return false;
}

AServerManager::AServerManager() = default;
AServerManager::~AServerManager() = default;
bool AServerManager::IsClient() const
{
    return false;
}
bool AServerManager::IsServer() const
{
    return true;
}

// Starts on the server side; IsClient and IsServer both derive from this one flag, so exactly one
// of them is true.
ANetworkedManager::ANetworkedManager() : m_bServer(true) {}
ANetworkedManager::~ANetworkedManager() = default;
bool ANetworkedManager::IsClient() const
{
    return !m_bServer;
}
bool ANetworkedManager::IsServer() const
{
    return m_bServer;
}
void ANetworkedManager::SetServerSide(bool server)
{
    // Changes only the side reported; a task priority chosen at construction stays as it was.
    m_bServer = server;
}

ATask::ATask(int priority, bool runsWhilePaused)
    : m_Priority(priority), m_bRunsWhilePaused(runsWhilePaused)
{
}
ATask::~ATask() = default;

// The task kinds: one task, the task part, whatever the index.

AClientManagerTask::AClientManagerTask(int priority, bool runsWhilePaused)
    : ACommonManager(), ATask(priority, runsWhilePaused)
{
}
AClientManagerTask::~AClientManagerTask() = default;
int AClientManagerTask::GetTaskCount()
{
    return 1;
}
ATask* AClientManagerTask::GetTask(int)
{
    // Converts to the ATask part of this same object, so the task lives exactly as long as the
    // manager and must not be deleted separately.
    return this;
}
Gimbrel::TClassInfo* AClientManagerTask::GetOwnerClassInfo() const
{
    return GetClassInfo();
}

AServerManagerTask::AServerManagerTask(int priority, bool runsWhilePaused)
    : ACommonManager(), ATask(priority, runsWhilePaused)
{
}
AServerManagerTask::~AServerManagerTask() = default;
int AServerManagerTask::GetTaskCount()
{
    return 1;
}
ATask* AServerManagerTask::GetTask(int)
{
    return this;
}
Gimbrel::TClassInfo* AServerManagerTask::GetOwnerClassInfo() const
{
    return GetClassInfo();
}

ANetworkedManagerTask::ANetworkedManagerTask(int priority, bool runsWhilePaused)
    : ANetworkedManager(), ATask(priority, runsWhilePaused)
{
}
ANetworkedManagerTask::~ANetworkedManagerTask() = default;
int ANetworkedManagerTask::GetTaskCount()
{
    return 1;
}
ATask* ANetworkedManagerTask::GetTask(int)
{
    // Each side's instance returns its own task part, so a networked manager created for both
    // sides adds two tasks.
    return this;
}
Gimbrel::TClassInfo* ANetworkedManagerTask::GetOwnerClassInfo() const
{
    return GetClassInfo();
}
