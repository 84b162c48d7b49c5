// The trade dialog on the started GUI: item texts and ids, the selection's
// kind enabling its buttons, and clicks reported only for their kind.
#include "GuiTestSupport.h"

#include "Gui/TradeVehicleMenu.h"

namespace
{

// Checks how the trade dialog packs a vehicle's kind and index into one signed item id. An
// existing vehicle has -(index + 1), a new one that can be bought has index + 1, and a blocked one
// has 0, the same answer as no selection. The sign then decides which buttons are enabled and
// which clicks are reported. The fixture adds one vehicle of each sort, and the tests address them
// by their position in the list, which is not the index they carry.
class TradeVehicleMenuTest : public GuiTest::StartedGuiTest
{
protected:
    TradeVehicleMenuTest() : StartedGuiTest(false) {}
    void SetUp() override
    {
        StartedGuiTest::SetUp();
        m_menu = std::make_unique<AGuiTradeVehicleMenu>();
        m_menu->AddExistingVehicle("jeep", 250, true, 3);
        m_menu->AddNewVehicle("jeep", 1000, true, 0);
        m_menu->AddNewVehicle("tank", 5000, false, 1);
    }
    void TearDown() override
    {
        m_menu.reset();
        StartedGuiTest::TearDown();
    }
    void Select(size_t index)
    {
        CEGUI::Listbox* list = m_menu->GetList();
        // Starts from no selection, and Update comes last so that the buttons match the new choice
        // before a test looks at them.
        list->clearAllSelections();
        list->setItemSelectState(index, true);
        m_menu->Update();
    }
    bool Enabled(const char* button) { return !m_menu->GetButton(button)->isDisabled(); }

    std::unique_ptr<AGuiTradeVehicleMenu> m_menu;
};

TEST_F(TradeVehicleMenuTest, ItemsNameTheirKindAndCarryTheirIndex)
{
    CEGUI::Listbox* list = m_menu->GetList();
    ASSERT_EQ(list->getItemCount(), 3u);
    EXPECT_FALSE(list->isMultiselectEnabled());
    EXPECT_EQ(list->getListboxItemFromIndex(0)->getText(), "Existing jeep (250)");
    EXPECT_EQ(list->getListboxItemFromIndex(1)->getText(), "New jeep (1000)");
    EXPECT_EQ(list->getListboxItemFromIndex(2)->getText(), "New tank (5000)");
    // CEGUI returns ids unsigned, so the cast restores the sign: index 3 gives -(3 + 1) = -4.
    EXPECT_EQ(int(list->getListboxItemFromIndex(0)->getID()), -4);
    EXPECT_EQ(list->getListboxItemFromIndex(2)->getID(), 0u);
    const auto* blocked = static_cast<const CEGUI::ListboxTextItem*>(list->getListboxItemFromIndex(2));
    EXPECT_EQ(blocked->getSelectionColours().d_top_left.getARGB(), AGuiTradeVehicleMenu::kBlockedColour);
    EXPECT_EQ(blocked->getSelectionBrushImage()->getName(), "TaharezLook/ListboxSelectionBrush");
}

TEST_F(TradeVehicleMenuTest, SelectionEnablesTheButtonsOfItsKind)
{
    struct Case
    {
        int item; // -1: none
        int selection;
        bool existing, buy;
    };
    // The last case selects the blocked tank: the list has a selected item, but the menu answers 0
    // and all four buttons stay disabled.
    const Case cases[] = {{-1, 0, false, false}, {0, -4, true, false}, {1, 1, false, true}, {2, 0, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        if (c.item < 0)
        {
            m_menu->GetList()->clearAllSelections();
            m_menu->Update();
        }
        else
            Select(size_t(c.item));
        EXPECT_EQ(m_menu->GetSelection(), c.selection);
        EXPECT_EQ(m_menu->HasSelection(), c.selection != 0);
        for (const char* button : {"Choose", "Respawn", "Sell"})
            EXPECT_EQ(Enabled(button), c.existing) << button;
        EXPECT_EQ(Enabled("Buy"), c.buy);
    }
    Select(0);
    // Both signs lead back to the index that was added: -4 gives 3, and 1 gives 0.
    EXPECT_EQ(m_menu->GetSelectedIndex(), 3);
    Select(1);
    EXPECT_EQ(m_menu->GetSelectedIndex(), 0);
}

TEST_F(TradeVehicleMenuTest, ClicksCountOnlyForTheirKindAndClearTheLatchAnyway)
{
    Select(0);
    // Buy is disabled for an existing vehicle and takes no mouse click, so the latch is set
    // directly.
    LatchGuiButton(m_menu->GetButton("Buy"));
    EXPECT_FALSE(m_menu->WasBuyClicked());
    Select(1);
    // Had the refused read left the latch set, the click would now count as a purchase of the
    // newly selected vehicle.
    EXPECT_FALSE(m_menu->WasBuyClicked()) << "the latch went with the refused click";
    LatchGuiButton(m_menu->GetButton("Buy"));
    EXPECT_TRUE(m_menu->WasBuyClicked());
    LatchGuiButton(m_menu->GetButton("Sell"));
    EXPECT_FALSE(m_menu->WasSellClicked());
    Select(0);
    for (const char* button : {"Choose", "Respawn", "Sell"})
        LatchGuiButton(m_menu->GetButton(button));
    EXPECT_TRUE(m_menu->WasChooseClicked());
    EXPECT_TRUE(m_menu->WasRespawnClicked());
    EXPECT_TRUE(m_menu->WasSellClicked());
    // Quit belongs to no kind of vehicle, so a real click on it counts whatever is selected.
    m_game->ClickAt(m_menu->GetButton("Quit"));
    EXPECT_TRUE(m_menu->WasQuitClicked());

    m_menu->SetCash(1200);
    EXPECT_EQ(m_menu->GetCashText()->getText(), "$1200");
    m_menu->ClearList();
    EXPECT_EQ(m_menu->GetList()->getItemCount(), 0u);
    // No Update runs after ClearList, so the old selection must be gone at once.
    EXPECT_FALSE(m_menu->HasSelection());
    EXPECT_FALSE(Enabled("Buy"));
}

} // namespace
