/*
 * Keeps one global list per event and calls the hooks linked in it. A named Attach operation picks
 * the list and Attach sorts the hook in by priority; BroadcastEvent then walks the list from its
 * head. The hooks themselves are the list nodes, so a hook must stay at its address while
 * attached, and its destructor unlinks it. No lock is taken here, so callers must keep two threads
 * from using one list at once.
 */
#include "Root/EventHook.h"

using Gimbrel::TGenericDList;

TGenericDList g_RenderStartHooks;
TGenericDList g_RenderStopHooks;
TGenericDList g_RenderSceneHooks;
TGenericDList g_WindowsResizeHooks;
TGenericDList g_ReloadHooks;
TGenericDList g_WorldUnloadHooks;
TGenericDList g_PlayerJoinedHooks;
TGenericDList g_PlayerLeftHooks;
TGenericDList g_PlayersSwappedHooks;
TGenericDList g_UnitCreatedHooks;
TGenericDList g_NetworkStartStopHooks;
TGenericDList g_NetworkStateHooks;
TGenericDList g_DemoStartStopHooks;

GIMBREL_REGISTER_CREATABLE(AWindowsResizeEvent, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(ARenderStartEvent, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(ARenderStopEvent, Gimbrel::TObject)

AEventHook::AEventHook() : m_pOwner(nullptr), m_pCallback(nullptr), m_Priority(0) {}

AEventHook::~AEventHook()
{
    Detach();
}

void AEventHook::Attach(TGenericDList& list, void* owner, AEventHookCallback callback, int priority)
{
    // Attaching a linked hook again would tear its old list apart.
    Detach();
    // A hook attached with a null callback is linked although Detach returns early for it, so the
    // link itself is tested before the node is inserted again.
    if (IsLinked())
        TGenericDList::Remove(this);

    m_pOwner = owner;
    m_pCallback = callback;
    m_Priority = priority;

    // Before the first hook of lower or equal priority, else at the end.
    TGenericDList::GenericNode* head = list.GetHead();
    TGenericDList::GenericNode* position = head->m_pNext;
    // Attaching priority 5 to a list of 10, 5, 5, 1 passes the 10 and stops at the first 5, which
    // gives 10, new 5, 5, 5, 1.
    while (position != head && static_cast<AEventHook*>(position)->m_Priority > priority)
        position = position->m_pNext;
    TGenericDList::InsertBefore(position, this);
}

void AEventHook::Detach()
{
    if (!m_pCallback)
        return;
    m_pOwner = nullptr;
    m_pCallback = nullptr;
    if (IsLinked())
        TGenericDList::Remove(this);
}

// The list matters only for attaching: a generated Detach unlinks the hook from whichever list it
// is in.
#define AEVENTHOOK_LIST(Event, List)                                                               \
    void AEventHook::Attach##Event(void* owner, AEventHookCallback callback, int priority)          \
    {                                                                                              \
        Attach(List, owner, callback, priority);                                                   \
    }                                                                                              \
    void AEventHook::Detach##Event()                                                               \
    {                                                                                              \
        Detach();                                                                                  \
    }

AEVENTHOOK_LIST(RenderStart, g_RenderStartHooks)
AEVENTHOOK_LIST(RenderStop, g_RenderStopHooks)
AEVENTHOOK_LIST(RenderScene, g_RenderSceneHooks)
AEVENTHOOK_LIST(WindowsResize, g_WindowsResizeHooks)
AEVENTHOOK_LIST(Reload, g_ReloadHooks)
AEVENTHOOK_LIST(WorldUnload, g_WorldUnloadHooks)
AEVENTHOOK_LIST(PlayerJoined, g_PlayerJoinedHooks)
AEVENTHOOK_LIST(PlayerLeft, g_PlayerLeftHooks)
AEVENTHOOK_LIST(PlayersSwapped, g_PlayersSwappedHooks)
AEVENTHOOK_LIST(UnitCreated, g_UnitCreatedHooks)
AEVENTHOOK_LIST(NetworkStartStop, g_NetworkStartStopHooks)
AEVENTHOOK_LIST(NetworkState, g_NetworkStateHooks)
AEVENTHOOK_LIST(DemoStartStop, g_DemoStartStopHooks)

#undef AEVENTHOOK_LIST

void BroadcastEvent(TGenericDList& list, void* event)
{
    // A place-holder after the hook being called keeps the walk's place
    // whatever the callback detaches or attaches. It has no callback, so
    // other walks pass over it, and the current hook's priority, so hooks
    // attached meanwhile are sorted around it as around that hook.
    AEventHook marker;
    TGenericDList::GenericNode* head = list.GetHead();
    TGenericDList::GenericNode* node = head->m_pNext;
    while (node != head)
    {
        AEventHook* hook = static_cast<AEventHook*>(node);
        marker.m_Priority = hook->m_Priority;
        // With a current priority of 5, a hook the callback attaches at 5 or above lands before
        // the marker and waits for the next broadcast; one at 4 lands behind it and is still
        // called in this walk.
        TGenericDList::InsertBefore(node->m_pNext, &marker);
        if (AEventHookCallback callback = hook->GetCallback())
            callback(hook->GetOwner(), event);
        // The hook is not touched after its callback, which may have detached or destroyed it; the
        // marker's link also reflects any removal of the hooks that followed.
        node = marker.m_pNext;
        TGenericDList::Remove(&marker);
    }
}

void SendWindowsResizeEvent(AWindowsResizeEvent* event)
{
    BroadcastEvent(g_WindowsResizeHooks, event);
}

void SendReloadEvent()
{
    BroadcastEvent(g_ReloadHooks, nullptr);
}

void SendWorldUnloadEvent(void* event)
{
    BroadcastEvent(g_WorldUnloadHooks, event);
}
