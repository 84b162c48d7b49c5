// Managers and tasks: the long-lived services of the game and their
// per-step work.
#pragma once

#include "Gimbrel/Object.h"

class ATask;

// kCreatingServerSide while the system manager creates the server instance
// of a networked manager, kCreatingClientSide while it creates the client
// instance, kCreatingNoSide otherwise.
extern int g_NetworkedCreationMode;
constexpr int kCreatingNoSide = 0;
constexpr int kCreatingServerSide = 1;
constexpr int kCreatingClientSide = 2;

// Priorities of the main tasks of the two sides: the server's step runs
// before the client's.
constexpr int kServerTaskPriority = 3500;
constexpr int kClientTaskPriority = 5500;

// The main-task priority of the networked manager instance being created.
inline int NetworkedTaskPriority()
{
    return g_NetworkedCreationMode == kCreatingServerSide ? kServerTaskPriority : kClientTaskPriority;
}

// Base of every manager. Created through the class registry by the system
// manager and deleted only by it.
class ABaseManager : public Gimbrel::TObject
{
    GIMBREL_CLASS(ABaseManager)
public:
    ABaseManager();
    ~ABaseManager() override;

    virtual bool IsClient() const = 0;
    virtual bool IsServer() const = 0;
    virtual int GetTaskCount();
    virtual ATask* GetTask(int index);
};

// Serves both sides.
class ACommonManager : public ABaseManager
{
    GIMBREL_CLASS(ACommonManager)
public:
    ACommonManager();
    ~ACommonManager() override;
    bool IsClient() const override;
    bool IsServer() const override;
};

// Serves the client side only.
class AClientManager : public ABaseManager
{
    GIMBREL_CLASS(AClientManager)
public:
    AClientManager();
    ~AClientManager() override;
    bool IsClient() const override;
    bool IsServer() const override;
};

// Serves the server side only.
class AServerManager : public ABaseManager
{
    GIMBREL_CLASS(AServerManager)
public:
    AServerManager();
    ~AServerManager() override;
    bool IsClient() const override;
    bool IsServer() const override;
};

// Exists once per side; the server flag tells which.
class ANetworkedManager : public ABaseManager
{
    GIMBREL_CLASS(ANetworkedManager)
public:
    ANetworkedManager();
    ~ANetworkedManager() override;
    bool IsClient() const override;
    bool IsServer() const override;
    void SetServerSide(bool server);


protected:
    bool m_bServer;
};

// A unit of per-step work. Tasks are parts of their managers; the system
// manager keeps pointers to them and never deletes one.
class ATask
{
public:
    ATask(int priority, bool runsWhilePaused);
    virtual ~ATask();

    virtual void Run(float dt) = 0;
    // Class of the manager that owns the task (profiling prints its name).
    virtual Gimbrel::TClassInfo* GetOwnerClassInfo() const = 0;

    int GetPriority() const { return m_Priority; }
    bool RunsWhilePaused() const { return m_bRunsWhilePaused; }

protected:
    int m_Priority;
    bool m_bRunsWhilePaused;
};

// Registered as a kind below ACommonManager; nothing uses it.
class ACommonManagerTask : public ACommonManager
{
    GIMBREL_CLASS(ACommonManagerTask)
};

// A common manager whose task works on the client side.
class AClientManagerTask : public ACommonManager, public ATask
{
    GIMBREL_CLASS(AClientManagerTask)
public:
    AClientManagerTask(int priority, bool runsWhilePaused);
    ~AClientManagerTask() override;
    int GetTaskCount() override;
    ATask* GetTask(int index) override;
    Gimbrel::TClassInfo* GetOwnerClassInfo() const override;
};

// A common manager whose task works on the server side.
class AServerManagerTask : public ACommonManager, public ATask
{
    GIMBREL_CLASS(AServerManagerTask)
public:
    AServerManagerTask(int priority, bool runsWhilePaused);
    ~AServerManagerTask() override;
    int GetTaskCount() override;
    ATask* GetTask(int index) override;
    Gimbrel::TClassInfo* GetOwnerClassInfo() const override;
};

// A networked manager with one task.
class ANetworkedManagerTask : public ANetworkedManager, public ATask
{
    GIMBREL_CLASS(ANetworkedManagerTask)
public:
    ANetworkedManagerTask(int priority, bool runsWhilePaused);
    ~ANetworkedManagerTask() override;
    int GetTaskCount() override;
    ATask* GetTask(int index) override;
    Gimbrel::TClassInfo* GetOwnerClassInfo() const override;
};

// A task that calls a member function of another object; for managers with
// a second task.
template <class T>
class ATaskFunction : public ATask
{
public:
    typedef void (T::*Function)(float dt);

    ATaskFunction(int priority, bool runsWhilePaused, T* object, Function function)
        : ATask(priority, runsWhilePaused), m_pObject(object), m_Function(function)
    {
    }

    void Run(float dt) override { (m_pObject->*m_Function)(dt); }
    Gimbrel::TClassInfo* GetOwnerClassInfo() const override { return m_pObject->GetClassInfo(); }

private:
    T* m_pObject;
    Function m_Function;
};
