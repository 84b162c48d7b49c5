// Event hooks: subscriptions to the global event lists.
#pragma once

#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"

// Callback of a hook: (owner, event record).
typedef void (*AEventHookCallback)(void* owner, void* event);

// A subscription node, embedded in its owner. Lists are kept in descending
// priority, the hook attached last first among equal priorities.
class AEventHook : public Gimbrel::TGenericDList::GenericNode
{
public:
    AEventHook();
    ~AEventHook();
    AEventHook(const AEventHook&) = delete;
    AEventHook& operator=(const AEventHook&) = delete;

    void AttachRenderStart(void* owner, AEventHookCallback callback, int priority);
    void DetachRenderStart();
    void AttachRenderStop(void* owner, AEventHookCallback callback, int priority);
    void DetachRenderStop();
    void AttachRenderScene(void* owner, AEventHookCallback callback, int priority);
    void DetachRenderScene();
    void AttachWindowsResize(void* owner, AEventHookCallback callback, int priority);
    void DetachWindowsResize();
    void AttachReload(void* owner, AEventHookCallback callback, int priority);
    void DetachReload();
    void AttachWorldUnload(void* owner, AEventHookCallback callback, int priority);
    void DetachWorldUnload();
    void AttachPlayerJoined(void* owner, AEventHookCallback callback, int priority);
    void DetachPlayerJoined();
    void AttachPlayerLeft(void* owner, AEventHookCallback callback, int priority);
    void DetachPlayerLeft();
    void AttachPlayersSwapped(void* owner, AEventHookCallback callback, int priority);
    void DetachPlayersSwapped();
    void AttachUnitCreated(void* owner, AEventHookCallback callback, int priority);
    void DetachUnitCreated();
    void AttachNetworkStartStop(void* owner, AEventHookCallback callback, int priority);
    void DetachNetworkStartStop();
    void AttachNetworkState(void* owner, AEventHookCallback callback, int priority);
    void DetachNetworkState();
    void AttachDemoStartStop(void* owner, AEventHookCallback callback, int priority);
    void DetachDemoStartStop();

    // Links the hook into a list (the named Attach operations use this).
    void Attach(Gimbrel::TGenericDList& list, void* owner, AEventHookCallback callback,
                int priority);
    // Unlinks the hook when attached; harmless when it is not.
    void Detach();

    bool IsAttached() const { return m_pCallback != nullptr; }
    void* GetOwner() const { return m_pOwner; }
    AEventHookCallback GetCallback() const { return m_pCallback; }
    int GetPriority() const { return m_Priority; }

private:
    friend void BroadcastEvent(Gimbrel::TGenericDList& list, void* event);

    void* m_pOwner;
    AEventHookCallback m_pCallback;
    int m_Priority;
};

// Calls every hook of the list from head to tail with (owner, event). A
// callback may detach its own hook (or attach others) during the walk.
void BroadcastEvent(Gimbrel::TGenericDList& list, void* event);

extern Gimbrel::TGenericDList g_RenderStartHooks;
extern Gimbrel::TGenericDList g_RenderStopHooks;
extern Gimbrel::TGenericDList g_RenderSceneHooks;
extern Gimbrel::TGenericDList g_WindowsResizeHooks;
extern Gimbrel::TGenericDList g_ReloadHooks;
extern Gimbrel::TGenericDList g_WorldUnloadHooks;
extern Gimbrel::TGenericDList g_PlayerJoinedHooks;
extern Gimbrel::TGenericDList g_PlayerLeftHooks;
extern Gimbrel::TGenericDList g_PlayersSwappedHooks;
extern Gimbrel::TGenericDList g_UnitCreatedHooks;
extern Gimbrel::TGenericDList g_NetworkStartStopHooks;
extern Gimbrel::TGenericDList g_NetworkStateHooks;
extern Gimbrel::TGenericDList g_DemoStartStopHooks;

// The window-resize event: no data, receivers read the new size themselves.
class AWindowsResizeEvent : public Gimbrel::TObject
{
    GIMBREL_CLASS(AWindowsResizeEvent)
public:
};

// Render start and stop events (no data).
class ARenderStartEvent : public Gimbrel::TObject
{
    GIMBREL_CLASS(ARenderStartEvent)
public:
};

class ARenderStopEvent : public Gimbrel::TObject
{
    GIMBREL_CLASS(ARenderStopEvent)
public:
};

void SendWindowsResizeEvent(AWindowsResizeEvent* event);
// Every reload hook reloads its data (debug key F2).
void SendReloadEvent();
void SendWorldUnloadEvent(void* event);
