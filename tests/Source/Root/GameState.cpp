/*
 * Pushes, pops and replaces states on a client and a server stack, and compares the calls they
 * receive with an expected order. The states write those calls to one shared list, so the order
 * holds across both stacks. A stack owns what is pushed on it and deletes a state when it is
 * popped or replaced. Its lowest entry is a sentinel that is counted but reported as a null top
 * state, so a stack with one pushed state has a count of 2. Scripted key steps drive the debug fly
 * state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Input/InputManager.h"
#include "Root/GameState.h"
#include "Source/Input/ScriptedInput.h"
#include "State/DebugFlyState.h"

namespace
{
// Tests clear this again after their own pushes, so that the comparison covers just the step under
// test.
std::vector<std::string> s_Events;

class NamedState : public AGameState
{
public:
    explicit NamedState(const char* name) : m_Name(name) {}
    ~NamedState() override { s_Events.push_back("delete " + m_Name); }
    void Update(float) override { s_Events.push_back("update " + m_Name); }
    void EarlyUpdate(float) override { s_Events.push_back("early " + m_Name); }
    void OnChildPushed(AGameState* pushed) override
    {
        s_Events.push_back(m_Name + " pushed " + NameOf(pushed));
    }
    // Reads the name of the popped state, so the stack has to report the pop before it deletes
    // that state.
    void OnChildPopped(AGameState* popped) override
    {
        s_Events.push_back(m_Name + " popped " + NameOf(popped));
    }
    // States of other classes (the debug fly state) have no name of ours.
    static std::string NameOf(AGameState* state)
    {
        NamedState* named = dynamic_cast<NamedState*>(state);
        return named ? named->m_Name : "other";
    }
    std::string m_Name;
};

// Client and server state managers as the system manager makes them.
class GameStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Events.clear();
        // The side is read from this global while a manager is constructed, so it is set before
        // each one and reset afterwards.
        g_NetworkedCreationMode = kCreatingServerSide;
        m_pServer = new AGameStateManager();
        g_NetworkedCreationMode = kCreatingClientSide;
        m_pClient = new AGameStateManager();
        g_NetworkedCreationMode = kCreatingNoSide;
    }
    void TearDown() override
    {
        delete m_pClient;
        delete m_pServer;
    }

    AGameStateManager* m_pServer = nullptr;
    AGameStateManager* m_pClient = nullptr;
};
} // namespace

TEST_F(GameStateTest, SetStateReportsEachPopAndDeletesTopFirst)
{
    NamedState* first = new NamedState("first");
    NamedState* second = new NamedState("second");
    NamedState* third = new NamedState("third");
    m_pClient->PushState(first);
    m_pClient->PushState(second);
    m_pClient->PushState(third);
    EXPECT_EQ(m_pClient->GetStackCount(), 4);
    s_Events.clear();

    m_pClient->SetState(new NamedState("new"));
    // The stack is emptied from the top down. "first" is deleted without a pop report, because
    // only the sentinel lies below it.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"second popped third", "delete third",
                                                  "first popped second", "delete second",
                                                  "delete first"}));
    EXPECT_EQ(m_pClient->GetStackCount(), 2);
    s_Events.clear();
    m_pClient->SetState(nullptr);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"delete new"}));
    EXPECT_EQ(m_pClient->GetStackCount(), 1);
    EXPECT_EQ(m_pClient->GetTopState(), nullptr);
    m_pClient->PopState(); // the sentinel stays
    EXPECT_EQ(m_pClient->GetStackCount(), 1);
}

TEST_F(GameStateTest, PushReportsToTheStateBelow)
{
    m_pServer->PushState(new NamedState("a"));
    m_pServer->PushState(new NamedState("b"));
    // Pushing "a" leaves no event, since the sentinel was the only entry beneath it.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"a pushed b"}));
}

TEST_F(GameStateTest, GetStateBelow)
{
    NamedState* a = new NamedState("a");
    NamedState* b = new NamedState("b");
    m_pClient->PushState(a);
    m_pClient->PushState(b);
    // A local object that is never pushed, so no stack deletes it.
    NamedState elsewhere("elsewhere");
    EXPECT_EQ(m_pClient->GetStateBelow(b), a);
    EXPECT_EQ(m_pClient->GetStateBelow(a), nullptr);
    EXPECT_EQ(m_pClient->GetStateBelow(&elsewhere), nullptr);
    EXPECT_EQ(m_pClient->GetStateBelow(nullptr), nullptr);
}

TEST_F(GameStateTest, PopSelfPopsOnlyATopState)
{
    NamedState* clientTop = new NamedState("client");
    NamedState* serverBottom = new NamedState("server bottom");
    NamedState* serverTop = new NamedState("server top");
    m_pClient->PushState(clientTop);
    m_pServer->PushState(serverBottom);
    m_pServer->PushState(serverTop);
    s_Events.clear();
    // A state in the middle of a stack cannot take away the ones above it.
    serverBottom->PopSelf(); // not on top: nothing
    EXPECT_TRUE(s_Events.empty());
    serverTop->PopSelf();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"server bottom popped server top", "delete server top"}));
    clientTop->PopSelf();
    EXPECT_EQ(m_pClient->GetStackCount(), 1);
}

TEST_F(GameStateTest, TasksDriveTheTopState)
{
    m_pClient->PushState(new NamedState("c"));
    m_pServer->PushState(new NamedState("s"));
    s_Events.clear();
    // Task 1 runs the early update and task 0 the normal one, each for the top state of its own
    // manager.
    m_pServer->GetTask(1)->Run(0.1f);
    m_pClient->GetTask(1)->Run(0.1f);
    m_pServer->GetTask(0)->Run(0.1f);
    m_pClient->GetTask(0)->Run(0.1f);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"early s", "early c", "update s", "update c"}));
}

TEST_F(GameStateTest, StackOverflowIsACriticalError)
{
    // Counting starts at 1 because the sentinel already fills one entry.
    for (int i = 1; i < AGameStateManager::MaxStackEntries; ++i)
        m_pClient->PushState(new AGameState());
    EXPECT_EQ(m_pClient->GetStackCount(), AGameStateManager::MaxStackEntries);
    // The push that fails runs in a child process, so the stack here stays intact for TearDown.
    EXPECT_EXIT(m_pClient->PushState(new AGameState()), testing::ExitedWithCode(1), "stack full");
}

TEST_F(GameStateTest, DebugFlyKeys)
{
    AInputManager input;
    ScriptedInputSource source;
    input.SetSource(&source);
    // A step with no keys down, so that F6 in the next step counts as newly pressed.
    InputStep(input, source, {});

    // F6 over the sentinel and a fly state alone: the fly state stays.
    m_pClient->PushState(new ADebugFlyState());
    InputStep(input, source, {KEY_F6});
    m_pClient->GetTopState()->HandleDebugKeys();
    EXPECT_EQ(m_pClient->GetStackCount(), 2);
    EXPECT_TRUE(m_pClient->GetTopState()->IsKindOf<ADebugFlyState>());
    m_pClient->SetState(nullptr);

    // F6 pushes a fly state over a normal state; held F6 acts once.
    NamedState* menu = new NamedState("menu");
    m_pClient->PushState(menu);
    // F6 was still down from the steps above. Without this release the next step would be a held
    // key and push nothing.
    InputStep(input, source, {});
    InputStep(input, source, {KEY_F6});
    menu->HandleDebugKeys();
    ASSERT_EQ(m_pClient->GetStackCount(), 3);
    AGameState* fly = m_pClient->GetTopState();
    EXPECT_TRUE(fly->IsKindOf<ADebugFlyState>());
    InputStep(input, source, {KEY_F6});
    // The fly state is on top now, and a key taken as pressed again would pop it at once.
    fly->HandleDebugKeys();
    EXPECT_EQ(m_pClient->GetStackCount(), 3);

    // Released and pressed again: pops the fly state.
    InputStep(input, source, {});
    InputStep(input, source, {KEY_F6});
    fly->HandleDebugKeys();
    EXPECT_EQ(m_pClient->GetTopState(), menu);

    // Esc pops only a fly state.
    InputStep(input, source, {});
    InputStep(input, source, {KEY_ESCAPE});
    menu->HandleDebugKeys();
    EXPECT_EQ(m_pClient->GetTopState(), menu);
    InputStep(input, source, {});
    InputStep(input, source, {KEY_F6});
    menu->HandleDebugKeys();
    ASSERT_EQ(m_pClient->GetStackCount(), 3);
    // F6 is no longer in the set, so this step releases it and presses Esc alone.
    InputStep(input, source, {KEY_ESCAPE});
    m_pClient->GetTopState()->HandleDebugKeys();
    EXPECT_EQ(m_pClient->GetTopState(), menu);

    // F6 and Esc in one step: pushed, then popped again.
    InputStep(input, source, {});
    InputStep(input, source, {KEY_F6, KEY_ESCAPE});
    // One call handles both keys, F6 before Esc. In the other order Esc would find only the menu,
    // and the fly state would remain, giving a count of 3.
    menu->HandleDebugKeys();
    EXPECT_EQ(m_pClient->GetStackCount(), 2);
    EXPECT_EQ(m_pClient->GetTopState(), menu);
}
