/*
 * Tests that global event lists call their hooks by descending priority, newest first among
 * equals, and stay correct when callbacks attach or detach hooks mid-broadcast. A Subscriber is
 * passed as its own owner pointer: Record casts it back, logs its name in s_Calls, then does the
 * detaches its fields ask for, so expected orders are plain lists of names. The fixture clears
 * s_Calls before each test, but the hook lists are globals that outlive a test's local
 * subscribers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Root/EventHook.h"

namespace
{
std::vector<std::string> s_Calls;

struct Subscriber
{
    explicit Subscriber(const char* n) : name(n) {}
    std::string name;
    AEventHook hook;
    AEventHook* detachOther = nullptr;
    bool detachSelf = false;
};

void Record(void* owner, void* event)
{
    Subscriber* subscriber = static_cast<Subscriber*>(owner);
    // A "+" after the name marks a non-null event pointer, so the log also shows what argument
    // reached the callback.
    s_Calls.push_back(subscriber->name + (event ? "+" : ""));
    // Both detaches run inside the broadcast that made this call, which is what puts the walk to
    // the test; with both set, the subscriber leaves the list before its neighbour does.
    if (subscriber->detachSelf)
        subscriber->hook.Detach();
    if (subscriber->detachOther)
        subscriber->detachOther->Detach();
}

class EventHookTest : public testing::Test
{
protected:
    void SetUp() override { s_Calls.clear(); }
};
} // namespace

TEST_F(EventHookTest, DescendingPriorityNewestFirstAmongEquals)
{
    Subscriber a("first0"), b("ten"), c("second0"), d("minus");
    a.hook.AttachReload(&a, &Record, 0);
    b.hook.AttachReload(&b, &Record, 10);
    c.hook.AttachReload(&c, &Record, 0);
    d.hook.AttachReload(&d, &Record, -1);
    SendReloadEvent();
    // Attached as first0, ten, second0, minus: 10 leads, the two zeros come newest first, and -1
    // ends.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"ten", "second0", "first0", "minus"}));
    a.hook.Detach();
    b.hook.Detach();
    c.hook.Detach();
    d.hook.Detach();
    EXPECT_TRUE(g_ReloadHooks.IsEmpty());
}

TEST_F(EventHookTest, DetachIsHarmlessTwiceOrWhenNeverAttached)
{
    Subscriber a("a"), b("b");
    b.hook.Detach(); // never attached
    a.hook.AttachWorldUnload(&a, &Record, 0);
    a.hook.DetachWorldUnload();
    a.hook.DetachWorldUnload();
    EXPECT_FALSE(a.hook.IsAttached());
    EXPECT_FALSE(a.hook.IsLinked());
    EXPECT_TRUE(g_WorldUnloadHooks.IsEmpty());
    int event = 0;
    SendWorldUnloadEvent(&event); // empty list: nothing called
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(EventHookTest, AttachingAgainMovesTheHook)
{
    Subscriber a("a"), b("b");
    a.hook.AttachWindowsResize(&a, &Record, 0);
    b.hook.AttachWindowsResize(&b, &Record, 5);
    // Priority 9 puts a ahead of b's 5. A second link instead of a move would log a twice, and a
    // hook left in place would log b first.
    a.hook.AttachWindowsResize(&a, &Record, 9);
    AWindowsResizeEvent event;
    SendWindowsResizeEvent(&event);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"a+", "b+"}));
}

TEST_F(EventHookTest, CallbacksMayDetachDuringTheBroadcast)
{
    // Self-detach at the head, in the middle and at the end; a hook that
    // detaches the one after it; order otherwise unchanged.
    Subscriber a("a"), b("b"), c("c"), d("d"), e("e");
    a.detachSelf = true;
    c.detachSelf = true;
    e.detachSelf = true;
    b.detachOther = &c.hook; // b removes c before c is called
    // Equal priorities run newest first, so attaching from e back to a makes the walk go from a to
    // e.
    for (Subscriber* s : {&e, &d, &c, &b, &a})
        s->hook.AttachRenderStart(s, &Record, 0);
    BroadcastEvent(g_RenderStartHooks, nullptr);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"a", "b", "d", "e"}));

    s_Calls.clear();
    BroadcastEvent(g_RenderStartHooks, nullptr);
    // a, c and e are gone by now; b detaches c once more here, which must change nothing.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"b", "d"}));
    b.hook.Detach();
    d.hook.Detach();
}

TEST_F(EventHookTest, TheWalkReachesEveryHookStillAttachedWhenItGetsThere)
{
    struct Case
    {
        const char* name;
        bool selfDetach;
        std::vector<std::string> expected;
    };
    // In the first case one callback unlinks both its own hook and the next one, so neither the
    // current link nor a successor saved before the call can lead the walk on to d.
    for (const Case& c : {Case{"b detaches itself and c", true, {"a", "b", "d", "e"}},
                          Case{"b detaches c", false, {"a", "b", "d", "e"}}})
    {
        SCOPED_TRACE(c.name);
        s_Calls.clear();
        Subscriber a("a"), b("b"), cc("c"), d("d"), e("e");
        b.detachSelf = c.selfDetach;
        b.detachOther = &cc.hook;
        for (Subscriber* s : {&e, &d, &cc, &b, &a})
            s->hook.AttachNetworkState(s, &Record, 0);
        BroadcastEvent(g_NetworkStateHooks, nullptr);
        EXPECT_EQ(s_Calls, c.expected);
        for (Subscriber* s : {&a, &b, &cc, &d, &e})
            s->hook.Detach();
        EXPECT_TRUE(g_NetworkStateHooks.IsEmpty());
    }
}

namespace
{
Subscriber* s_Late = nullptr;
void AttachLate(void* owner, void* event)
{
    Record(owner, event);
    // Priority -5 lands between a at 0, whose callback is running, and b at -10, so the same
    // broadcast still has to reach it. s_Late is used unchecked and must be set before the
    // broadcast.
    s_Late->hook.AttachPlayerJoined(s_Late, &Record, -5);
}
} // namespace

TEST_F(EventHookTest, AHookAttachedBehindTheWalkIsReachedInItsPlace)
{
    Subscriber a("a"), b("b"), late("late");
    s_Late = &late;
    a.hook.AttachPlayerJoined(&a, &AttachLate, 0);
    b.hook.AttachPlayerJoined(&b, &Record, -10);
    BroadcastEvent(g_PlayerJoinedHooks, nullptr);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"a", "late", "b"}));
    for (Subscriber* s : {&a, &b, &late})
        s->hook.Detach();
    EXPECT_TRUE(g_PlayerJoinedHooks.IsEmpty());
}

TEST_F(EventHookTest, EveryListHasItsOwnAttach)
{
    struct Pair
    {
        void (AEventHook::*attach)(void*, AEventHookCallback, int);
        Gimbrel::TGenericDList* list;
    };
    // Pairs each attach method with the list it must link into, so a method wired to another list
    // fails the Contains check.
    const Pair pairs[] = {
        {&AEventHook::AttachRenderStart, &g_RenderStartHooks},
        {&AEventHook::AttachRenderStop, &g_RenderStopHooks},
        {&AEventHook::AttachRenderScene, &g_RenderSceneHooks},
        {&AEventHook::AttachWindowsResize, &g_WindowsResizeHooks},
        {&AEventHook::AttachReload, &g_ReloadHooks},
        {&AEventHook::AttachWorldUnload, &g_WorldUnloadHooks},
        {&AEventHook::AttachPlayerJoined, &g_PlayerJoinedHooks},
        {&AEventHook::AttachPlayerLeft, &g_PlayerLeftHooks},
        {&AEventHook::AttachPlayersSwapped, &g_PlayersSwappedHooks},
        {&AEventHook::AttachUnitCreated, &g_UnitCreatedHooks},
        {&AEventHook::AttachNetworkStartStop, &g_NetworkStartStopHooks},
        {&AEventHook::AttachNetworkState, &g_NetworkStateHooks},
        {&AEventHook::AttachDemoStartStop, &g_DemoStartStopHooks},
    };
    for (const Pair& pair : pairs)
    {
        Subscriber s("s");
        (s.hook.*pair.attach)(&s, &Record, 0);
        EXPECT_TRUE(pair.list->Contains(&s.hook));
        s.hook.Detach();
        EXPECT_TRUE(pair.list->IsEmpty());
    }
}
