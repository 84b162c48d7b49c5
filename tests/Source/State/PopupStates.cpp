// The modal popup menu and message box over a state below them, on the
// headless GUI with scripted input.
#include <CEGUI/CEGUI.h>

#include "Gui/FrontEndMenus.h"
#include "Gui/GuiMessageBox.h"
#include "Source/Gui/GuiTestSupport.h"
#include "State/PopupStates.h"

namespace
{

// The state under the popups. It reads the answer from the popped child inside OnChildPopped, so
// the tests need not touch a popup after it has gone, and it counts the pops.
class BelowState : public AGameState
{
public:
    bool IsSceneVisible() override { return true; }
    void OnChildPopped(AGameState* popped) override
    {
        // The comma joins both assignments into the one statement governed by the if.
        if (auto* box = dynamic_cast<AMessageBoxState*>(popped))
            m_Result = box->GetResult(), m_bAffirmative = box->IsAffirmative();
        if (auto* menu = dynamic_cast<APopupMenuState*>(popped))
            m_Result = menu->GetChosenIndex();
        ++m_Pops;
    }
    // Neither a menu index nor the -1 of Escape, so a popup that never reported stays
    // recognisable.
    int m_Result = -2;
    bool m_bAffirmative = false;
    int m_Pops = 0;
};

class PopupStatesTest : public GuiTest::StartedGuiTest
{
protected:
    PopupStatesTest() : StartedGuiTest(false) {}
    void SetUp() override
    {
        StartedGuiTest::SetUp();
        // Set only around the manager's constructor and put back at once, so that nothing made
        // later counts as client side.
        g_NetworkedCreationMode = kCreatingClientSide;
        m_states = std::make_unique<AGameStateManager>();
        g_NetworkedCreationMode = kCreatingNoSide;
        m_below = new BelowState();
        m_states->SetState(m_below);
    }
    void TearDown() override
    {
        m_states.reset();
        StartedGuiTest::TearDown();
    }
    // Input and GUI, then the states.
    void Step()
    {
        m_game->Step();
        m_states->Run(1.0f / 30.0f);
    }
    // The click has already passed through the GUI when ClickAt returns, so only the states still
    // have to run.
    void ClickThenRun(CEGUI::Window* button)
    {
        m_game->ClickAt(button);
        m_states->Run(1.0f / 30.0f);
    }

    std::unique_ptr<AGameStateManager> m_states;
    BelowState* m_below = nullptr;
};

TEST_F(PopupStatesTest, EachBoxTypeAnswersItsChoicesAndRestoresTheCursorMode)
{
    const struct
    {
        int type;
        int choice;
        int result;
        bool affirmative;
    } cases[] = {
        {AMessageBoxState::TYPE_YES_NO, 0, AMessageBoxState::RESULT_YES, true},
        {AMessageBoxState::TYPE_YES_NO, 1, AMessageBoxState::RESULT_NO, false},
        {AMessageBoxState::TYPE_OK_CANCEL, 0, AMessageBoxState::RESULT_OK, true},
        {AMessageBoxState::TYPE_OK_CANCEL, 1, AMessageBoxState::RESULT_CANCEL, false},
        {AMessageBoxState::TYPE_OK, 0, AMessageBoxState::RESULT_OK, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type * 10 + c.choice);
        // Hidden beforehand, so both changes can be seen: the constructor alone shows the cursor,
        // before the box is pushed, and popping brings the hidden mode back.
        g_pGuiManager->SetCursorMode(AGuiManager::CURSOR_HIDDEN);
        auto* box = new AMessageBoxState("Title", "Text", c.type);
        EXPECT_EQ(g_pGuiManager->GetCursorMode(), AGuiManager::CURSOR_SHOWN);
        m_states->PushState(box);
        EXPECT_TRUE(box->IsSceneVisible());
        ASSERT_EQ(box->GetBox()->GetChoiceCount(), c.type == AMessageBoxState::TYPE_OK ? 1 : 2);
        // A step without input must leave the box on top; only the click closes it.
        Step();
        EXPECT_EQ(m_states->GetTopState(), box);
        ClickThenRun(box->GetBox()->GetChoiceButton(c.choice));
        EXPECT_EQ(m_states->GetTopState(), m_below);
        EXPECT_EQ(m_below->m_Result, c.result);
        EXPECT_EQ(m_below->m_bAffirmative, c.affirmative);
        EXPECT_EQ(g_pGuiManager->GetCursorMode(), AGuiManager::CURSOR_HIDDEN);
    }
}

TEST_F(PopupStatesTest, AnUnknownBoxTypeShowsNothingAndWaits)
{
    // 7 is none of the box types, so no window is made and there is no button to answer with.
    // Escape does not close it either, and the state stays on top.
    auto* box = new AMessageBoxState("Title", "Text", 7);
    m_states->PushState(box);
    EXPECT_EQ(box->GetBox(), nullptr);
    m_game->m_source.SetKey(KEY_ESCAPE, true);
    Step();
    EXPECT_EQ(m_states->GetTopState(), box);
    EXPECT_FALSE(box->IsAffirmative());
}

TEST_F(PopupStatesTest, PopupMenuPopsWithTheClickedItemOrMinusOneOnEscape)
{
    static const char* const kItems[] = {"sppopmenu_quit", "sppopmenu_retry", "popmenu_returntogame"};
    auto* menu = new APopupMenuState();
    menu->SetItems(kItems, 3);
    m_states->PushState(menu);
    EXPECT_EQ(menu->GetMenu()->GetShownCount(), 3);
    ClickThenRun(menu->GetMenu()->GetButton(1));
    EXPECT_EQ(m_states->GetTopState(), m_below);
    EXPECT_EQ(m_below->m_Result, 1);

    // A second menu is made for the Escape case. The result still holds 1 from the first, so -1
    // can only come from this one, and two pops in all show that each menu was popped exactly
    // once.
    menu = new APopupMenuState();
    menu->SetItems(kItems, 3);
    m_states->PushState(menu);
    m_game->m_source.SetKey(KEY_ESCAPE, true);
    Step();
    EXPECT_EQ(m_states->GetTopState(), m_below);
    EXPECT_EQ(m_below->m_Result, -1);
    EXPECT_EQ(m_below->m_Pops, 2);
}

} // namespace
