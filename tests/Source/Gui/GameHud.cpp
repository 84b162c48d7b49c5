// The in-game HUD on the null renderer: the rules HUD's items by rule
// flags, their texts, warnings and colours, the power-up item, the
// scoreboard's order, rebuilds and names, the radar and checkpoint arrow's
// places and colours, the rules title text's timeline, the title banner and
// the inventory elements. A real rules state in the client rules manager,
// hand-filled player tables and race info.
#include "GuiTestSupport.h"

#include <cmath>

#include "Gimbrel/Helpers.h"
#include "Gui/GuiGameRadar.h"
#include "Gui/GuiGameRulesHud.h"
#include "Gui/GuiGameRulesTitleText.h"
#include "Gui/GuiInventory.h"
#include "Gimbrel/Xml.h"
#include "Inventory/InventoryItem.h"
#include "Player/Campaign.h"
#include "Player/CampaignManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "State/HudPanels.h"
#include "State/TitleBanner.h"

namespace
{

constexpr float kStep = 1.0f / 30.0f;
constexpr float kPi = 3.14159265358979f;

// Turns bit numbers into a mask: Flags({0, 3}) is 1 + 8 = 9.
std::uint32_t Flags(std::initializer_list<int> bits)
{
    std::uint32_t flags = 0;
    for (int bit : bits)
        flags |= 1u << bit;
    return flags;
}

std::string TextColour(std::uint32_t colour)
{
    return GuiTest::ColourRectText(colour, colour);
}

class GameHudTest : public GuiTest::StartedGuiTest
{
protected:
    GameHudTest() : StartedGuiTest(false) {}
    void SetUp() override
    {
        StartedGuiTest::SetUp();
        // The HUD classes are updated without being handed players or rules, so these two managers
        // have to exist before the first Update of a case.
        m_players = std::make_unique<AClientPlayerManager>();
        m_rules = std::make_unique<AClientGameRulesManager>();
    }
    void TearDown() override
    {
        // The managers go in the reverse order of their making, and both before the GUI they were
        // made after.
        m_rules.reset();
        m_players.reset();
        StartedGuiTest::TearDown();
    }

    AGameRulesState& Rules() { return *m_rules->GetState(0); }
    // Writes each bit from 0 to FLAG_DEMO, set or clear, so flags from an earlier row of a table
    // do not stay on.
    void SetFlags(std::uint32_t flags)
    {
        for (int bit = 0; bit <= AGameRulesState::FLAG_DEMO; ++bit)
            Rules().SetFlag(bit, (flags >> bit) & 1u);
    }
    // Humans in slots 0..count-1, the first the local player.
    void AddPlayers(int count)
    {
        // Each slot gets a place of its own, slot + 1, and counts as racing. Cases that need ties
        // or other results change them afterwards.
        for (int slot = 0; slot < count; ++slot)
        {
            m_players->AddHumanSlot(slot, 0);
            Race(slot)->SetResult(APlayerRaceInfo::RESULT_PLAYING);
            Race(slot)->SetPosition(slot + 1);
        }
        m_players->SetLocalPlayer(0, 0);
    }
    // The player and race pointers belong to the manager; the cases use them only while m_players
    // lives.
    APlayerInfo* Player(int slot) { return m_players->GetPlayer(slot, 0); }
    APlayerRaceInfo* Race(int slot) { return Player(slot)->GetRaceInfo(); }

    std::unique_ptr<AClientPlayerManager> m_players;
    std::unique_ptr<AClientGameRulesManager> m_rules;
};

// ---------------------------------------------------------------------------
// Rules HUD

TEST_F(GameHudTest, ItemsFollowTheRuleFlagsAndAnyChangeRebuilds)
{
    AddPlayers(1);
    // The kinds leave out the power-up item, which comes last in every game. Comparing the rows
    // shows which bits matter: bit 6 brings the lives item, while 8, 9 and 11 next to it add
    // nothing.
    const struct
    {
        const char* name;
        std::uint32_t flags;
        std::vector<int> kinds;
        std::vector<const char*> icons;
    } games[] = {
        {"lap race", Flags({0, 3, 7, 9}), {HUD_ITEM_PLACE, HUD_ITEM_TIME, HUD_ITEM_LAPS}, {"Rank", "Clock", "Laps"}},
        {"puzzle", Flags({2, 4, 5, 6, 10}), {HUD_ITEM_TIME_LEFT, HUD_ITEM_LIVES, HUD_ITEM_OBJECTS},
         {"Clock", "Lives", "Object"}},
        {"arena", Flags({6, 11}), {HUD_ITEM_LIVES}, {"Lives"}},
        {"elimination", Flags({6, 8, 9}), {HUD_ITEM_LIVES}, {"Lives"}},
    };
    // One HUD goes through all the games, so each row also checks that the items of the game
    // before were replaced.
    AGuiGameRulesHud hud;
    for (const auto& game : games)
    {
        SCOPED_TRACE(game.name);
        SetFlags(game.flags);
        hud.Update(kStep);
        // The extra one is the power-up item at the end of the list.
        ASSERT_EQ(hud.GetItemCount(), int(game.kinds.size()) + 1);
        for (int i = 0; i < hud.GetItemCount(); ++i)
        {
            const AGuiGameRulesElement& item = hud.GetItem(i);
            const CEGUI::Window* icon = item.GetIconWindow();
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->getParent(), hud.GetBackground());
            // Items stand 36 px apart from 16 down, so the third (i = 2) is at 16 + 72 = 88. The
            // text begins 32 px to the right of the icon.
            EXPECT_EQ(icon->getPosition(), CEGUI::UVector2(CEGUI::UDim(0, 10), CEGUI::UDim(0, 16.0f + 36.0f * i)));
            EXPECT_EQ(item.GetTextWindow()->getPosition(),
                      CEGUI::UVector2(CEGUI::UDim(0, 42), CEGUI::UDim(0, 16.0f + 36.0f * i)));
            // The last item is told by IsPowerUp and has no entry in the table, so the loop must
            // stop before it indexes kinds and icons.
            if (i + 1 == hud.GetItemCount())
            {
                EXPECT_TRUE(item.IsPowerUp());
                continue;
            }
            EXPECT_EQ(item.GetKind(), game.kinds[size_t(i)]);
            EXPECT_EQ(icon->getProperty("Image"), (std::string("GameIcons/") + game.icons[size_t(i)]).c_str());
        }
    }
    // Every change rebuilds, a bit that selects nothing (13) too; no change
    // rebuilds nothing.
    const int rebuilds = hud.GetRebuildCount();
    hud.Update(kStep);
    EXPECT_EQ(hud.GetRebuildCount(), rebuilds);
    Rules().SetFlag(AGameRulesState::FLAG_DEMO, true);
    hud.Update(kStep);
    EXPECT_EQ(hud.GetRebuildCount(), rebuilds + 1);
    // The flags are still those of the elimination row plus the demo bit, which gives the lives
    // item and the power-up item.
    EXPECT_EQ(hud.GetItemCount(), 2);
}

TEST_F(GameHudTest, ItemTextsByKind)
{
    AddPlayers(1);
    AGameRulesState& rules = Rules();
    // This count is the text of the objects item, while the target of 3 laps decides below when
    // the laps item says "Finished".
    rules.SetCount(7);
    rules.SetTargetLaps(3);
    APlayerRaceInfo& race = *Race(0);
    race.SetPosition(2);
    // Times are shown to the nearest second: 75.4 becomes 75, shown as 1:15. Both time kinds read
    // this one value.
    race.SetTime(75.4f);
    race.SetLives(4);
    // Laps are counted when complete, so one lap done means the player is on the 2nd.
    race.SetLaps(1);
    char text[64];
    const struct
    {
        int kind;
        const char* expected;
    } rows[] = {
        {HUD_ITEM_PLACE, "2nd"}, {HUD_ITEM_TIME_LEFT, "1:15"}, {HUD_ITEM_TIME, "1:15"},
        {HUD_ITEM_OBJECTS, "7"},  {HUD_ITEM_LIVES, "4"},       {HUD_ITEM_LAPS, "2nd lap"},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(FormatHudItemText(row.kind, &race, &rules, text, sizeof text), row.expected) << row.kind;
    // Three laps done of a target of three leave no lap to name.
    race.SetLaps(3);
    EXPECT_STREQ(FormatHudItemText(HUD_ITEM_LAPS, &race, &rules, text, sizeof text), "Finished");
    // A player who is out has no time to show, although the race time is still 75.4.
    race.SetResult(APlayerRaceInfo::RESULT_OUT);
    EXPECT_STREQ(FormatHudItemText(HUD_ITEM_TIME, &race, &rules, text, sizeof text), "DNF");
    // Without race info there is nothing to read, and the text must be empty rather than left over
    // from the call before.
    EXPECT_STREQ(FormatHudItemText(HUD_ITEM_LIVES, nullptr, &rules, text, sizeof text), "");
    // A spectator (joined during the game) is shown the game's clock.
    race.SetResult(APlayerRaceInfo::RESULT_WATCHING);
    race.SetTime(0.0f);
    // The race time is set to 0 and the clock to 83, so 1:23 can only come from the clock.
    rules.SetClock(83.0f);
    EXPECT_STREQ(FormatHudItemText(HUD_ITEM_TIME, &race, &rules, text, sizeof text), "1:23");
    EXPECT_STREQ(FormatHudItemText(HUD_ITEM_TIME_LEFT, &race, &rules, text, sizeof text), "1:23");
    // A spectator has no time of their own to run out of, so the countdown gives no warning.
    EXPECT_FALSE(IsHudItemWarning(HUD_ITEM_TIME_LEFT, 0.0f, &race, &rules));

    // Kind 3 warns under a limit until the result is final.
    rules.SetFlag(AGameRulesState::FLAG_LIMIT, true);
    race.SetResult(APlayerRaceInfo::RESULT_PLAYING);
    EXPECT_TRUE(IsHudItemWarning(HUD_ITEM_TIME, -1.0f, &race, &rules));
    race.SetResult(APlayerRaceInfo::RESULT_SILVER);
    EXPECT_FALSE(IsHudItemWarning(HUD_ITEM_TIME, -1.0f, &race, &rules));
    EXPECT_FALSE(IsHudItemWarning(HUD_ITEM_PLACE, 0.0f, &race, &rules));
}

TEST_F(GameHudTest, CountdownBlinksRedAndWhiteInItsLastFifteenSeconds)
{
    AddPlayers(1);
    // These flags make the countdown item 0, the one read below.
    SetFlags(Flags({2, 4}));
    AGuiGameRulesHud hud;
    APlayerRaceInfo& race = *Race(0);
    // 20 s left, one step of 0.5 s at a time.
    std::vector<std::uint32_t> colours;
    // 0.5 is exact in binary, so the loop runs exactly 20 times, from 20 down to 10.5, one entry
    // for each expected colour.
    for (float left = 20.0f; left > 10.0f; left -= 0.5f)
    {
        // The time left is written by hand; the 0.5 passed to Update moves just the blink timer.
        race.SetTime(left);
        hud.Update(0.5f);
        const std::string shown = hud.GetItem(0).GetTextWindow()->getProperty("TextColours").c_str();
        // The colour is read back from the window and reduced to two plain values, so a failure
        // prints a list that is easy to compare.
        colours.push_back(shown == TextColour(kHudWarningColour) ? 0xFF0000u : 0xFFFFFFu);
    }
    // 20 .. 15 white; from 14.5 left the blink timer runs: 0.5 and 1.0
    // red, 1.5 white, 2.0 back to 0 white, and so on.
    const std::vector<std::uint32_t> expected = {
        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
        0xFFFFFF, 0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0xFF0000,
    };
    EXPECT_EQ(colours, expected);
    EXPECT_EQ(hud.GetItem(0).GetTextWindow()->getText(), "0:11"); // 10.5 rounds up
}

TEST_F(GameHudTest, ColourStepsAndTheWarningLatch)
{
    float timer = 0.0f;
    // Without a warning the timer stays at 0 even though a second passes, so a warning that starts
    // later begins its blinking from the start.
    EXPECT_EQ(StepHudItemColour(false, true, &timer, 1.0f), kHudTextColour);
    EXPECT_EQ(timer, 0.0f);
    // Steady red without blinking (the scoreboard).
    EXPECT_EQ(StepHudItemColour(true, false, &timer, 1.0f), kHudWarningColour);
    EXPECT_EQ(timer, 0.0f);

    // The lives warning at 1 stays when lives are regained, across Setup.
    AddPlayers(1);
    SetFlags(Flags({6}));
    AGuiGameRulesElement item;
    // With -1 as the first argument and 0 as the second, the item follows the local player, here
    // slot 0, as the texts below show.
    item.Setup(-1, 0, false, HUD_ITEM_LIVES, 0.0f, nullptr, 10.0f, 16.0f, false);
    // Two lives are above the limit, so no warning yet. One life sets it, and three lives must
    // then show as "3" but still in red.
    Race(0)->SetLives(2);
    item.Update(kStep);
    EXPECT_FALSE(item.IsWarning());
    EXPECT_EQ(item.GetTextWindow()->getProperty("TextColours"), TextColour(kHudTextColour).c_str());
    Race(0)->SetLives(1);
    item.Update(kStep);
    Race(0)->SetLives(3);
    item.Update(kStep);
    EXPECT_TRUE(item.IsWarning());
    EXPECT_EQ(item.GetTextWindow()->getText(), "3");
    EXPECT_EQ(item.GetTextWindow()->getProperty("TextColours"), TextColour(kHudWarningColour).c_str());
    // Setting up the same element again must not clear the latch, or the red would vanish whenever
    // the items are laid out anew.
    item.Setup(-1, 0, false, HUD_ITEM_LIVES, 0.0f, nullptr, 10.0f, 16.0f, true);
    EXPECT_TRUE(item.IsWarning());
}

TEST_F(GameHudTest, PowerUpItemShowsTimeOrChargesAndHidesWhenDropped)
{
    AddPlayers(1);
    AGuiGameRulesElement item;
    item.Setup(-1, 0, true, 0, 0.0f, nullptr, 10.0f, 16.0f, true);
    item.Update(kStep);
    // The windows exist even with no power-up; they are hidden rather than missing, so the checks
    // may use the pointers.
    EXPECT_FALSE(item.GetIconWindow()->isVisible());
    EXPECT_FALSE(item.GetTextWindow()->isVisible());

    // The arguments are the kind, its charges and its seconds. With no charges and 8 s the text is
    // a time, "0:08"; with 3 charges and no time it is the number.
    Race(0)->SetPowerUp(POWERUP_SUPERSPEED, 0, 8.0f);
    item.Update(kStep);
    EXPECT_TRUE(item.GetIconWindow()->isVisible());
    EXPECT_EQ(item.GetTextWindow()->getText(), "0:08");
    EXPECT_EQ(item.GetIconWindow()->getProperty("Image"), "GameIcons/PU_superspeed");
    // The OR makes the colour opaque whatever the table holds in its alpha byte.
    EXPECT_EQ(item.GetTextWindow()->getProperty("TextColours"),
              TextColour(PowerUpTypeTable[POWERUP_SUPERSPEED].Colour | 0xFF000000u).c_str());

    Race(0)->SetPowerUp(POWERUP_SUPERJUMP, 3, 0.0f);
    item.Update(kStep);
    EXPECT_EQ(item.GetTextWindow()->getText(), "3");
    EXPECT_EQ(item.GetIconWindow()->getProperty("Image"), "GameIcons/PU_superjump");

    // Unchanged values are not written again.
    const int writes = item.GetWindowWrites();
    // Nothing has changed since the last step, so the count of writes must stand still; each write
    // would make CEGUI do its work again.
    item.Update(kStep);
    EXPECT_EQ(item.GetWindowWrites(), writes);

    // Kind -1 means no power-up. The item hides its two windows again instead of leaving the last
    // icon up.
    Race(0)->SetPowerUp(-1, 0, 0.0f);
    item.Update(kStep);
    EXPECT_FALSE(item.GetIconWindow()->isVisible());
    EXPECT_FALSE(item.GetTextWindow()->isVisible());
}

// ---------------------------------------------------------------------------
// Scoreboard

TEST_F(GameHudTest, ScoreboardSortsByPlaceWithTiesBySlot)
{
    AddPlayers(4);
    // Slots 0 to 3 get the places 3, 1, 3, 2. Slot 1 comes first, then slot 3, then the tie at 3
    // with slot 0 before slot 2.
    Race(0)->SetPosition(3);
    Race(1)->SetPosition(1);
    Race(2)->SetPosition(3);
    Race(3)->SetPosition(2);
    SetFlags(Flags({0, 3, 7, 9}));
    AGuiGameRulesScoreboard board;
    // A hidden board builds no rows, although players and flags are already there.
    board.Update(kStep); // hidden: nothing
    EXPECT_EQ(board.GetRowCount(), 0);
    board.SetVisible(true);
    EXPECT_TRUE(board.GetBackground()->isVisible());
    board.Update(kStep);
    ASSERT_EQ(board.GetRowCount(), 4);
    const int expected[] = {1, 3, 0, 2};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(board.GetRowSlot(r), expected[r]) << r;
    // Rows at 36 px, items from 260 in steps of 150 without the power-up.
    ASSERT_EQ(board.GetRowItemCount(1), 3);
    EXPECT_EQ(board.GetRowNameWindow(1)->getPosition(), CEGUI::UVector2(CEGUI::UDim(0, 10), CEGUI::UDim(0, 52)));
    EXPECT_EQ(board.GetRowItem(1, 2)->GetIconWindow()->getPosition(),
              CEGUI::UVector2(CEGUI::UDim(0, 560), CEGUI::UDim(0, 52)));
    // Row 1 shows slot 3: a row's number is its rank on the board and not the player's slot.
    EXPECT_EQ(board.GetRowItem(1, 0)->GetSlot(), 3);

    // A changed order refreshes the rows in place; the same order does nothing.
    const int rebuilds = board.GetRebuildCount();
    board.Update(kStep);
    // The first build is counted as a rebuild and not as a refresh, so this is still 0.
    EXPECT_EQ(board.GetRefreshCount(), 0);
    // The places are now 3, 2, 1, 2 by slot, which puts slot 2 on top. The number of rows is the
    // same, so the existing windows are pointed at other slots and no rebuild is needed.
    Race(2)->SetPosition(1);
    Race(1)->SetPosition(2);
    board.Update(kStep);
    EXPECT_EQ(board.GetRebuildCount(), rebuilds);
    EXPECT_EQ(board.GetRefreshCount(), 1);
    EXPECT_EQ(board.GetRowSlot(0), 2);
    // The items of a row have to move along with its name; otherwise one player's name would stand
    // beside another's values.
    EXPECT_EQ(board.GetRowItem(0, 0)->GetSlot(), 2);
    EXPECT_EQ(board.GetRowItem(0, 0)->GetTextWindow()->getText(), "1st");
    // A joiner rebuilds while places show.
    m_players->AddHumanSlot(4, 0);
    board.Update(kStep);
    EXPECT_EQ(board.GetRowCount(), 5);
    EXPECT_EQ(board.GetRebuildCount(), rebuilds + 1);

    // Ties never swap rows between steps: places 3 2 1 2 1 by slot.
    AScoreboardEntry sorted[kScoreboardMaxRows];
    // Three runs over the same places have to give the same order. The joiner in slot 4 ties with
    // slot 2 at place 1, slots 1 and 3 tie at 2, and slot 0 is last.
    for (int step = 0; step < 3; ++step)
    {
        ASSERT_EQ(SortScoreboard(0, 5, sorted), 5);
        const int order[] = {2, 4, 1, 3, 0};
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(sorted[r].Slot, order[r]) << r;
    }
    // Counts past the table stop at 32 rows.
    EXPECT_EQ(SortScoreboard(0, 40, sorted), kScoreboardMaxRows);
}

TEST_F(GameHudTest, WithoutPlacesAJoinerWaitsForAFlagChange)
{
    AddPlayers(2);
    // Neither flag brings up the place item, so the board has no order to keep up and does not
    // look for new players at each step.
    SetFlags(Flags({6, 11}));
    AGuiGameRulesScoreboard board;
    board.SetVisible(true);
    board.Update(kStep);
    ASSERT_EQ(board.GetRowCount(), 2);
    m_players->AddHumanSlot(2, 0);
    board.Update(kStep);
    EXPECT_EQ(board.GetRowCount(), 2);
    // This flag adds no item, but the change of flags alone makes the board rebuild, and the third
    // player gets a row.
    Rules().SetFlag(AGameRulesState::FLAG_DEMO, true);
    board.Update(kStep);
    EXPECT_EQ(board.GetRowCount(), 3);
    // Without places the rows follow the slots, so the joiner in slot 2 is in row 2.
    EXPECT_EQ(board.GetRowSlot(2), 2);
}

TEST_F(GameHudTest, RowNamesColoursAndMarkup)
{
    m_players->AddHumanSlot(0, 0);
    // The gap at slot 1 still takes a row, which is why three players make four rows below.
    m_players->AddHumanSlot(2, 0); // slot 1 stays empty
    m_players->AddHumanSlot(3, 0);
    m_players->SetLocalPlayer(0, 0);
    // This name holds an image tag, which must show as typed and must not draw the icon.
    Player(0)->GetCharacterInfo()->SetName("[image=GameIcons/Rank]Bob");
    Player(0)->GetCharacterInfo()->SetColour(0xFF000000u);
    Player(2)->GetCharacterInfo()->SetName("");
    Player(2)->GetCharacterInfo()->SetColour(0xFFFF8000u);
    Player(3)->GetCharacterInfo()->SetName("Dim");
    Player(3)->GetCharacterInfo()->SetColour(0xFF102030u);
    SetFlags(Flags({6}));
    AGuiGameRulesScoreboard board;
    board.SetVisible(true);
    board.Update(kStep);
    ASSERT_EQ(board.GetRowCount(), 4);
    // By slot: a name kept as typed with black raised, the empty slot as white dots, an empty name
    // replaced by "Player", and a dim colour raised. The orange keeps its value because its red
    // channel is already full; in 102030 the brightest channel is 48/255 = 0.19, under the minimum
    // of 0.45.
    const struct
    {
        const char* text;
        std::uint32_t colour;
    } rows[] = {
        {"[image=GameIcons/Rank]Bob", EnsureColourBrightness(0xFF000000u)},
        {"...", 0xFFFFFFFFu},
        {"Player", 0xFFFF8000u},
        {"Dim", EnsureColourBrightness(0xFF102030u)},
    };
    for (int r = 0; r < 4; ++r)
    {
        SCOPED_TRACE(r);
        CEGUI::Window* name = board.GetRowNameWindow(r);
        EXPECT_FALSE(name->isTextParsingEnabled());
        EXPECT_EQ(name->getText(), rows[r].text);
        EXPECT_EQ(name->getProperty("TextColours"), TextColour(rows[r].colour).c_str());
    }
    EXPECT_EQ(board.GetBackground()->getProperty("Image"), "GameIcons/White");
    // Alpha 0x80 is about half, so the dark backdrop lets the game show through.
    EXPECT_EQ(board.GetBackground()->getProperty("ImageColours"), TextColour(0x80323232u).c_str());
}

TEST_F(GameHudTest, TwentyOnePlayersFitInsideTheBackground)
{
    AddPlayers(21);
    SetFlags(Flags({0, 3, 7}));
    AGuiGameRulesScoreboard board;
    board.SetVisible(true);
    board.Update(kStep);
    ASSERT_EQ(board.GetRowCount(), 21);
    // The background is six tenths of the display height.
    const float height = kHeight * 0.6f;
    // Rows share what is left under the 16 px top margin. For a display 768 px high that is (460.8
    // - 16) / 21 = 21.2 px a row in place of the usual 36.
    EXPECT_NEAR(board.GetRowPitch(), (height - 16.0f) / 21.0f, 1e-4f);
    for (int r = 0; r < 21; ++r)
    {
        const CEGUI::Window* name = board.GetRowNameWindow(r);
        // The bottom of each name, its top plus its height, has to stay inside; a smaller pitch
        // alone would not ensure this if the windows kept their full height.
        EXPECT_LE(name->getPosition().d_y.d_offset + name->getSize().d_height.d_offset, height + 1e-3f) << r;
    }
    // Rows this close get the small font.
    EXPECT_EQ(board.GetRowNameWindow(20)->getFont()->getName(), "Straight-10");
    // The pitch is never stretched past 36. Twelve rows at 36 need 16 + 432 = 448 px, which this
    // height still has.
    EXPECT_EQ(GetScoreboardRowPitch(height, 12), 36.0f);
}

// Each column's text ends before the next column and inside the backdrop at
// every display size; where the columns fit they stand at 260 + 150 x index.
TEST(GameHudAtWindowSizes, ScoreboardColumnsStayInsideTheBackdrop)
{
    const struct
    {
        const char* name;
        std::uint32_t flags;
    } games[] = {
        {"lap race", Flags({0, 3, 7, 9})},
        {"puzzle", Flags({2, 4, 5, 6, 10})},
        {"arena", Flags({6, 11})},
    };
    for (const CEGUI::Sizef size : {CEGUI::Sizef(640, 480), CEGUI::Sizef(800, 600), CEGUI::Sizef(1024, 768)})
    {
        SCOPED_TRACE(std::to_string(int(size.d_width)) + " x " + std::to_string(int(size.d_height)));
        // Each size needs its own GUI, so this case starts the game itself instead of using the
        // fixture. The managers are declared after it and the board later still, so they are
        // destroyed before it.
        GuiTest::GuiGame game(false);
        game.StartHeadless(size.d_width, size.d_height);
        ASSERT_TRUE(game.m_gui->IsStarted());
        AClientPlayerManager players;
        AClientGameRulesManager rulesManager;
        AGameRulesState& rules = *rulesManager.GetState(0);
        rules.SetTargetLaps(3);
        // The values are picked for long texts, since a short text would fit even in columns that
        // are too close together.
        rules.SetCount(17);
        for (int slot = 0; slot < 8; ++slot)
        {
            players.AddHumanSlot(slot, 0);
            APlayerRaceInfo* race = players.GetPlayer(slot, 0)->GetRaceInfo();
            race->SetResult(APlayerRaceInfo::RESULT_PLAYING);
            race->SetPosition(slot + 1);
            // Three laps of three give "Finished", a wide text for a column.
            race->SetLaps(3);
            race->SetLives(4);
            // 599.9 is rounded to 600 s, which needs four digits: 10:00.
            race->SetTime(599.9f);
        }
        players.SetLocalPlayer(0, 0);
        for (const auto& kind : games)
        {
            SCOPED_TRACE(kind.name);
            for (int bit = 0; bit <= AGameRulesState::FLAG_DEMO; ++bit)
                rules.SetFlag(bit, (kind.flags >> bit) & 1u);
            // A new board for each game, so its columns are laid out for that game's items alone.
            AGuiGameRulesScoreboard board;
            board.SetVisible(true);
            board.Update(kStep);
            ASSERT_EQ(board.GetRowCount(), 8);
            const float right = board.GetBackground()->getPixelSize().d_width;
            // The width the standard columns need: three items take 260 + 3 x 150 = 710 px.
            const float needed = 260.0f + 150.0f * float(board.GetRowItemCount(0));
            for (int r = 0; r < board.GetRowCount(); ++r)
                for (int i = 0; i < board.GetRowItemCount(r); ++i)
                {
                    const AGuiGameRulesElement& item = *board.GetRowItem(r, i);
                    const CEGUI::Window* text = item.GetTextWindow();
                    // The text's start plus its drawn length in its own font gives the real end,
                    // whatever the width of its window.
                    const float end =
                        text->getPosition().d_x.d_offset + text->getFont()->getTextExtent(text->getText());
                    SCOPED_TRACE("row " + std::to_string(r) + " item " + std::to_string(i) + " \"" +
                                 text->getText().c_str() + "\"");
                    // An empty text has no length and would pass the checks below without showing
                    // anything.
                    EXPECT_FALSE(text->getText().empty());
                    EXPECT_LE(end, right);
                    // The last column has no neighbour; for it the backdrop's edge above is the
                    // limit.
                    if (i + 1 < board.GetRowItemCount(r))
                        EXPECT_LE(end, board.GetRowItem(r, i + 1)->GetIconWindow()->getPosition().d_x.d_offset);
                    // On a backdrop too narrow for the standard columns they may move closer, so
                    // the fixed places are asked for just where they fit.
                    if (needed <= right)
                        EXPECT_EQ(item.GetIconWindow()->getPosition().d_x.d_offset, 260.0f + 150.0f * float(i));
                }
        }
    }
}

// ---------------------------------------------------------------------------
// Radar and checkpoint arrow

TEST_F(GameHudTest, RadarBlipsSitInTheirDirectionAndRimAndTakeTheirSpeedColour)
{
    const D3DXVECTOR2 north(0.0f, 1.0f);
    // Half of the 128 px radar less 5, the point from which the rows' places are measured.
    const D3DXVECTOR2 centre(64.0f - 5.0f, 64.0f - 5.0f);
    const struct
    {
        // In range the distance is scaled by 54/100: 50 behind is 27 px below the centre. Farther
        // objects are held on the rim at 54 px, so 300 ahead gives -54; the screen's y grows
        // downwards. The height is left out: (300, 400, 9) has the flat length 500 and the
        // direction (0.6, 0.8).
        D3DXVECTOR3 offset;
        // The direction the camera looks in points up on the radar, so an object at +x is above
        // the centre when the camera looks along +x.
        D3DXVECTOR2 camera;
        D3DXVECTOR2 place; // from the centre
    } rows[] = {
        {D3DXVECTOR3(0, 300, 0), north, D3DXVECTOR2(0, -54)},  // ahead, far: on the rim above
        {D3DXVECTOR3(300, 0, 0), north, D3DXVECTOR2(54, 0)},   // right
        {D3DXVECTOR3(0, -50, 0), north, D3DXVECTOR2(0, 27)},   // behind, in range: scaled
        {D3DXVECTOR3(300, 0, 0), D3DXVECTOR2(1, 0), D3DXVECTOR2(0, -54)}, // the view turns the radar
        {D3DXVECTOR3(300, 400, 9), north, D3DXVECTOR2(54 * 0.6f, -54 * 0.8f)},
    };
    for (const auto& row : rows)
    {
        const D3DXVECTOR2 place = GetRadarBlipPlace(row.offset, row.camera) - centre;
        EXPECT_NEAR(place.x, row.place.x, 1e-3f);
        EXPECT_NEAR(place.y, row.place.y, 1e-3f);
    }
    EXPECT_EQ(GetRadarBlipColour(0.0f), 0xFFFFFFFFu);
    EXPECT_EQ(GetRadarBlipColour(1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(GetRadarBlipColour(100.0f), 0xFFFFCCBBu);
    // The colour runs from white at speed 1 to the full tint at 100. The middle is (50.5 - 1) / 99
    // = 0.5.
    EXPECT_EQ(GetRadarBlipColour(50.5f), LerpColour(0xFFFFFFFFu, 0xFFFFCCBBu, 0.5f));
    // Unturned when the view looks along the heading; a quarter left is +90.
    EXPECT_NEAR(GetRadarArrowRotation(D3DXVECTOR2(0.6f, 0.8f), D3DXVECTOR2(0.6f, 0.8f)), 0.0f, 1e-6f);
    EXPECT_NEAR(GetRadarArrowRotation(D3DXVECTOR2(-1, 0), north), kPi * 0.5f, 1e-6f);
    D3DXVECTOR2 flat(9, 9);
    // The flat part is just 0.007 long, too short to give a direction, and the height of 1 does
    // not help. On failure the output keeps its old value, as the next check shows.
    EXPECT_FALSE(FlatDirection(D3DXVECTOR3(0.005f, 0.005f, 1.0f), &flat));
    EXPECT_EQ(flat, D3DXVECTOR2(9, 9));
    ASSERT_TRUE(FlatDirection(D3DXVECTOR3(3, 4, 7), &flat));
    // The height of 7 is ignored: 3 / sqrt(9 + 16) = 0.6.
    EXPECT_NEAR(flat.x, 0.6f, 1e-6f);
}

TEST_F(GameHudTest, RadarWindowsLiveWhileObjectsShow)
{
    AGuiGameRadar radar;
    radar.Update(kStep);
    // The window is made on demand, so it is null until the rules show a count of objects.
    EXPECT_EQ(radar.GetRadarWindow(), nullptr);
    Rules().SetFlag(AGameRulesState::FLAG_SHOW_COUNT, true);
    radar.Update(kStep);
    ASSERT_NE(radar.GetRadarWindow(), nullptr);
    const CEGUI::Window* window = radar.GetRadarWindow();
    // 138 px left of the right edge: the width of 128 and a margin of 10, the same as at the top.
    EXPECT_EQ(window->getPosition(), CEGUI::UVector2(CEGUI::UDim(1, -138), CEGUI::UDim(0, 10)));
    EXPECT_EQ(window->getPixelSize(), CEGUI::Sizef(128, 128));
    EXPECT_EQ(window->getProperty("Image"), "GameIcons/Radar");
    EXPECT_EQ(radar.GetArrowWindow()->getParent(), window);
    EXPECT_EQ(radar.GetArrowWindow()->getPosition(), CEGUI::UVector2(CEGUI::UDim(0, 54), CEGUI::UDim(0, 54)));
    // No vehicle: hidden. The rebuild waits 3 s.
    EXPECT_FALSE(window->isVisible());
    // The timer was set by this first update, so the full 3 s are still to run.
    EXPECT_NEAR(radar.GetRebuildTimer(), 3.0f, 1e-5f);
    // Taken while the radar is up. The arrow is a child of the radar window, so taking the radar
    // down lowers the root's count by just one.
    const size_t children = GuiTest::ChildCountWithoutTooltip(Root());
    Rules().SetFlag(AGameRulesState::FLAG_SHOW_COUNT, false);
    radar.Update(kStep);
    EXPECT_EQ(radar.GetRadarWindow(), nullptr);
    EXPECT_EQ(GuiTest::ChildCountWithoutTooltip(Root()), children - 1);
}

TEST_F(GameHudTest, ArrowPlacesSizesAndPinsToTheEdges)
{
    const float width = 1000.0f;
    // The size falls in a straight line from 64 at a distance of 50 to 32 at 400 and stays there:
    // 225 is half-way, so 48. The arrow is centred on the point, x = 500 - 48 / 2 = 476.
    const struct
    {
        const char* name;
        D3DXVECTOR3 offset;
        // At 16 a 32 px arrow begins at x = 0, and at 984 it ends at the far edge, 968 + 32 =
        // 1000. Touching an edge turns it a quarter outwards; one pixel inside, at 17, it stays
        // upright.
        float screenX;
        float size, x, rotation;
    } rows[] = {
        {"near", D3DXVECTOR3(30, 40, 0), 500.0f, 64.0f, 468.0f, 0.0f},
        {"middle", D3DXVECTOR3(0, 225, 0), 500.0f, 48.0f, 476.0f, 0.0f},
        {"far", D3DXVECTOR3(0, 400, 0), 500.0f, 32.0f, 484.0f, 0.0f},
        {"beyond", D3DXVECTOR3(0, 900, 0), 500.0f, 32.0f, 484.0f, 0.0f},
        {"left edge", D3DXVECTOR3(0, 400, 0), 16.0f, 32.0f, 0.0f, -kPi * 0.5f},
        {"right edge", D3DXVECTOR3(0, 400, 0), 984.0f, 32.0f, 968.0f, kPi * 0.5f},
        {"just inside", D3DXVECTOR3(0, 400, 0), 17.0f, 32.0f, 1.0f, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ARulesArrowPlace place;
        ASSERT_TRUE(PlaceRulesArrow(row.offset, D3DXVECTOR2(row.screenX, 300.0f), width, &place));
        EXPECT_NEAR(place.Size, row.size, 1e-4f);
        EXPECT_NEAR(place.X, row.x, 1e-4f);
        EXPECT_NEAR(place.Rotation, row.rotation, 1e-6f);
        // 10 at the centre line rising to 100 at the sides.
        const float across = 1.0f - 2.0f * place.X / width;
        EXPECT_NEAR(place.Y, 10.0f + 90.0f * across * across, 1e-3f);
    }
    ARulesArrowPlace place;
    // The arrow would begin at 0 - 16 = -16 and is held at 0, where the curve gives 10 + 90 = 100.
    ASSERT_TRUE(PlaceRulesArrow(D3DXVECTOR3(0, 400, 0), D3DXVECTOR2(0, 0), width, &place));
    EXPECT_NEAR(place.Y, 100.0f, 1e-4f);
    // The target is sqrt(0.36 + 0.49) = 0.92 away. So close to it there is no arrow, and the
    // caller has to look at the result before using the place.
    EXPECT_FALSE(PlaceRulesArrow(D3DXVECTOR3(0.6f, 0.7f, 0), D3DXVECTOR2(500, 300), width, &place));

    EXPECT_EQ(GetRulesArrowColour(false, 0), 0xFFA000A0u);
    EXPECT_EQ(GetRulesArrowColour(false, 1), 0xFF640000u);
    EXPECT_EQ(GetRulesArrowColour(true, 0), 0xFFFEFEFEu);
    EXPECT_EQ(GetRulesArrowColour(true, 1), 0xFF010101u);
}

TEST_F(GameHudTest, ArrowHiddenWithoutARacingPlayerAndBlinksEveryHalfSecond)
{
    AddPlayers(1);
    Rules().SetFlag(AGameRulesState::FLAG_SHOW_LAPS, true);
    AGuiGameRulesArrow arrow;
    std::vector<int> phases;
    // Steps of a quarter second: the first update already turns the phase to 1, and then it
    // changes with every second step. It goes on even though no window is made.
    for (int i = 0; i < 6; ++i)
    {
        arrow.Update(0.25f);
        phases.push_back(arrow.GetBlinkPhase());
    }
    // No vehicle, no map: never made.
    EXPECT_EQ(arrow.GetWindow(), nullptr);
    EXPECT_EQ(phases, (std::vector<int>{1, 1, 0, 0, 1, 1}));
}

// ---------------------------------------------------------------------------
// Rules title text

bool CampaignNames(int campaign, int level, const char** campaignName, const char** levelName)
{
    // Level names the shipped locale has no texts for.
    static const char* const kLevels[] = {"hudlvl_a", "hudlvl_b"};
    // A pair out of range is refused without touching the two outputs. The names returned are
    // literals, so the pointers stay valid after the call.
    if (campaign != 0 || level < 0 || level >= 2)
        return false;
    *campaignName = "testcamp";
    *levelName = kLevels[level];
    return true;
}

class RulesTitleTextTest : public GameHudTest
{
protected:
    void SetUp() override
    {
        GameHudTest::SetUp();
        // The source is set for the whole program, not for one title, so TearDown has to take it
        // away again or later cases would get these names.
        SetCampaignLevelNameSource(&CampaignNames);
        // Read after the base SetUp, once the locale manager is there; AddLocale adds its texts to
        // it.
        m_locale = g_pLocaleManager;
    }
    void TearDown() override
    {
        SetCampaignLevelNameSource(nullptr);
        GameHudTest::TearDown();
    }
    // Adds locale texts under a root element.
    void AddLocale(const char* key, const char* text)
    {
        // The key and text go into the attributes unescaped, so callers must not pass quotes,
        // ampersands or angle brackets.
        const std::string xml =
            std::string("<Texts><Locale Name=\"") + key + "\" Value=\"" + text + "\"/></Texts>";
        Gimbrel::TXmlReader reader;
        // ASSERT leaves just this helper. The calling case goes on and then fails at its own
        // checks, because the text is missing.
        ASSERT_TRUE(reader.Parse(xml.c_str(), std::int32_t(xml.size())));
        EXPECT_TRUE(m_locale->ReadFile(reader));
    }

    ALocaleManager* m_locale = nullptr;
};

TEST_F(RulesTitleTextTest, CampaignTitleOrGetReadyAndIndicesChecked)
{
    AGameRulesState rules;
    rules.SetFlag(AGameRulesState::FLAG_CAMPAIGN, true);
    const struct
    {
        int campaign, level;
        const char* expected;
    } rows[] = {
        {0, 0, "Get ready!"},  // no locale text for either key
        {0, 5, "Get ready!"},  // index out of range
        {-1, 0, "Get ready!"},
        {7, 1, "Get ready!"},
    };
    // These rows have to run before the texts are added below: (0, 0) is a valid level and gives
    // "Get ready!" just because no text exists yet.
    for (const auto& row : rows)
    {
        rules.SetCampaign(row.campaign, row.level);
        EXPECT_STREQ(GetRulesTitleKeyText(rules), row.expected) << row.campaign << "/" << row.level;
    }
    // The level's own title, else the campaign's title of it; never outside
    // a campaign game.
    AddLocale("map_hudlvl_b", "The Disposal Yard");
    // Level 1 has a text under "map_" and level 0 one under the campaign's name, so each check
    // finds its text by a different key.
    AddLocale("testcamp_hudlvl_a", "First Steps");
    rules.SetCampaign(0, 1);
    EXPECT_STREQ(GetRulesTitleKeyText(rules), "The Disposal Yard");
    rules.SetCampaign(0, 0);
    EXPECT_STREQ(GetRulesTitleKeyText(rules), "First Steps");
    // The campaign and level are still 0 and 0 and the text exists; the flag alone turns the title
    // back.
    rules.SetFlag(AGameRulesState::FLAG_CAMPAIGN, false);
    EXPECT_STREQ(GetRulesTitleKeyText(rules), "Get ready!");
}

TEST_F(RulesTitleTextTest, WithoutASourceTheShippedCampaignsNameTheLevel)
{
    // Taking away the fixture's source makes the title look the level up in the campaign manager
    // made below.
    SetCampaignLevelNameSource(nullptr);
    ACampaignManager campaigns;
    campaigns.LoadCampaigns();
    // The case uses campaign 0 and its level 0, so both must exist; ASSERT stops it before the
    // pointer is used otherwise.
    ASSERT_GT(campaigns.GetCampaignCount(), 0);
    const ACampaign* first = campaigns.GetCampaign(0);
    ASSERT_GT(first->GetLevelCount(), 0);
    AGameRulesState rules;
    rules.SetFlag(AGameRulesState::FLAG_CAMPAIGN, true);
    rules.SetCampaign(0, 0);
    EXPECT_STREQ(GetRulesTitleKeyText(rules), first->GetLevelTitle(0, false));
    // The level count is one past the last level, and the campaign count below is one past the
    // last campaign. Both must fall back to the plain title.
    rules.SetCampaign(0, first->GetLevelCount());
    EXPECT_STREQ(GetRulesTitleKeyText(rules), "Get ready!");
    rules.SetCampaign(campaigns.GetCampaignCount(), 0);
    EXPECT_STREQ(GetRulesTitleKeyText(rules), "Get ready!");
}

TEST_F(RulesTitleTextTest, OneGameTimeline)
{
    AGameRulesState rules;
    // The clock counts up against a limit of 100 s, which makes the hint below a countdown of
    // limit less clock.
    rules.SetFlag(AGameRulesState::FLAG_CLOCK_UP, true);
    rules.SetFlag(AGameRulesState::FLAG_LIMIT, true);
    rules.SetLimit(100.0f);
    APlayerRaceInfo race;
    race.SetResult(APlayerRaceInfo::RESULT_PLAYING);
    AGuiGameRulesTitleText title;
    // The title is handed the rules and the race at each step, so a change made between two steps
    // is seen by the next one.
    auto step = [&](float dt, bool overturned = false) { title.Update(dt, &rules, &race, overturned); };
    auto row = [&](int r) { return title.GetRowText(r); };

    rules.SetPhase(1);
    step(kStep);
    EXPECT_EQ(row(0), "Get ready!");
    EXPECT_EQ(title.GetRowStyle(0), 1);

    // Go once per start, with "bingbing".
    rules.SetPhase(2);
    rules.SetClock(10.0f);
    // 100 - 10 leaves the 90 seconds of the hint, and it starts in the same step as "Go!". The two
    // do not clash, since they use rows 0 and 5.
    step(kStep);
    EXPECT_EQ(row(0), "Go!");
    EXPECT_EQ(title.GetGoCount(), 1);
    // The finishing-time hint counts down on the hint line.
    EXPECT_EQ(title.GetHintState(), AGuiGameRulesTitleText::HINT_FINISH_TIME);
    EXPECT_EQ(row(5), "90 seconds left to finish");
    rules.SetClock(41.4f);
    step(kStep);
    // 100 - 41.4 = 58.6, shown as 59.
    EXPECT_EQ(row(5), "59 seconds left to finish");
    // Phase 2 goes on, but "Go!" belongs to the change into it and must not be counted again.
    EXPECT_EQ(title.GetGoCount(), 1);

    // A power-up takes row 0 at once, in its kind's colour; style 4 while timed.
    race.SetPowerUp(POWERUP_SUPERSPEED, 0, 8.0f);
    step(kStep);
    EXPECT_EQ(row(0), "Super speed");
    EXPECT_EQ(title.GetRowStyle(0), 4);
    EXPECT_EQ(title.GetRowFixedColour(0), PowerUpTypeTable[POWERUP_SUPERSPEED].Colour | 0xFF000000u);
    race.SetPowerUp(POWERUP_SUPERJUMP, 3, 0.0f);
    step(kStep);
    EXPECT_EQ(row(0), "Super jump");
    // The super jump has charges and no time, so it gets style 3 and not the style of a timed
    // power-up.
    EXPECT_EQ(title.GetRowStyle(0), 3);
    race.SetPowerUp(-1, 0, 0.0f);
    step(kStep);
    // Dropping the power-up clears the row in the next step, and "Go!" does not come back.
    EXPECT_FALSE(title.IsRowActive(0));

    // Turned over: the turnover hint at 2 s, suicide at 10 s, gone when
    // righted (the finish-time hint is off once the limit is gone).
    rules.SetFlag(AGameRulesState::FLAG_LIMIT, false);
    // The time upside down adds up over the steps: nothing after 1 s, the first hint at 2 s, and
    // eight more steps below make the 10 s of the second.
    step(1.0f, true);
    EXPECT_EQ(title.GetHintState(), AGuiGameRulesTitleText::HINT_NONE);
    step(1.0f, true);
    EXPECT_EQ(title.GetHintState(), AGuiGameRulesTitleText::HINT_TURNOVER);
    EXPECT_EQ(row(5), "Upside down! Steer and jump to get back on your wheels");
    EXPECT_TRUE(title.GetSignWindow()->isVisible());
    for (int i = 0; i < 8; ++i)
        step(1.0f, true);
    EXPECT_EQ(title.GetHintState(), AGuiGameRulesTitleText::HINT_SUICIDE);
    // A single short step on the wheels clears the hint, its row and the sign together.
    step(kStep, false);
    EXPECT_EQ(title.GetHintState(), AGuiGameRulesTitleText::HINT_NONE);
    EXPECT_FALSE(title.IsRowActive(5));
    EXPECT_FALSE(title.GetSignWindow()->isVisible());

    // An outside hint shows for a little over 7 s.
    title.SetHint("Drive through the gate");
    step(kStep);
    EXPECT_EQ(row(5), "Drive through the gate");
    // With the short step above, 7.03 s have passed and the hint still stands. The 0.1 s and the
    // last short step bring it to 7.17 s, past its end.
    for (int i = 0; i < 7; ++i)
        step(1.0f);
    EXPECT_EQ(title.GetHintState(), AGuiGameRulesTitleText::HINT_OUTSIDE);
    step(0.1f);
    step(kStep);
    EXPECT_EQ(title.GetHintState(), AGuiGameRulesTitleText::HINT_NONE);
    EXPECT_FALSE(title.IsRowActive(5));

    // The result once, then the end with statistics of a campaign medal.
    race.SetResult(APlayerRaceInfo::RESULT_GOLD);
    step(kStep);
    EXPECT_EQ(row(0), "Completed");
    rules.SetPhase(3);
    // The statistics belong to campaign games, so the flag is set before the result is handed
    // over.
    rules.SetFlag(AGameRulesState::FLAG_CAMPAIGN, true);
    AGameResult result;
    result.m_bValid = true;
    result.m_Medal = 3;
    result.m_Count = 2;
    // This game's clock counts up, so the time is shown as it is: 95 s is 1:35. With a clock
    // counting down it is taken from the limit, as in the next case.
    result.m_Time = 95.0f;
    title.SetGameResult(result);
    step(kStep);
    EXPECT_EQ(row(4), "Gold award");
    EXPECT_EQ(row(2), "Lives left: 2");
    EXPECT_EQ(row(3), "Time taken: 1:35");
    EXPECT_EQ(title.GetRowStyle(2), 2);

    // A new start plays go again.
    rules.SetPhase(1);
    // The step in phase 1 is needed: the title has to see the phase leave 2 before a new 2 counts
    // as another start.
    step(kStep);
    rules.SetPhase(2);
    race.SetResult(APlayerRaceInfo::RESULT_PLAYING);
    step(kStep);
    EXPECT_EQ(title.GetGoCount(), 2);
}

TEST_F(RulesTitleTextTest, EndStatisticsByMedalAndClock)
{
    AGameRulesState rules;
    rules.SetPhase(3);
    APlayerRaceInfo race;
    // The player is out in each row, so row 0 says "Failed" even where the result has a medal.
    race.SetResult(APlayerRaceInfo::RESULT_OUT);
    // Outside a campaign a valid result still shows no statistics. Medal 0 means failed, and the
    // lives then tell why: some left means out of time, none means out of lives. Medal 1 has lives
    // and time to show but still reads "No award".
    const struct
    {
        const char* name;
        bool campaign, countdown;
        int medal, lives;
        const char *stat1, *stat2, *award;
    } rows[] = {
        {"no campaign", false, false, 2, 2, "", "", ""},
        {"medal, clock down", true, true, 1, 3, "Lives left: 3", "Time taken: 0:40", "No award"},
        {"failed on time", true, false, 0, 2, "Out of time", "", "No award"},
        {"failed on lives", true, false, 0, 0, "Out of lives", "", "No award"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        rules.SetFlag(AGameRulesState::FLAG_CAMPAIGN, row.campaign);
        rules.SetFlag(AGameRulesState::FLAG_CLOCK_DOWN, row.countdown);
        // A new title for each row, so an empty text is really one that was never set and not one
        // cleared from the row before.
        AGuiGameRulesTitleText title;
        AGameResult result;
        result.m_bValid = true;
        result.m_Medal = row.medal;
        result.m_Count = row.lives;
        result.m_Limit = 100.0f;
        // With the clock counting down, 60 is what was left of 100, so the time taken is 100 - 60
        // = 40 s, shown as 0:40.
        result.m_Time = 60.0f;
        title.SetGameResult(result);
        title.Update(kStep, &rules, &race, false);
        EXPECT_EQ(title.GetRowText(0), "Failed");
        EXPECT_EQ(title.GetRowText(2), row.stat1);
        EXPECT_EQ(title.GetRowText(3), row.stat2);
        EXPECT_EQ(title.GetRowText(4), row.award);
    }
}

// ---------------------------------------------------------------------------
// Title banner and inventory elements

TEST_F(GameHudTest, TitleBannerPlaceAndSize)
{
    // Both banners are four times as wide as high, centred across, with their middle a tenth of
    // the way down. For 1600 x 600: 608 / 4 = 152, (1600 - 608) / 2 = 496 and 60 - 152 / 2 = -16,
    // so the top is cut off a little.
    const struct
    {
        float w, h;
        ATitleBannerRect rect;
    } rows[] = {
        {800, 600, {120, -10, 560, 140}},
        {1600, 600, {496, -16, 608, 152}},
    };
    for (const auto& row : rows)
    {
        const ATitleBannerRect rect = GetTitleBannerRect(row.w, row.h);
        EXPECT_NEAR(rect.X, row.rect.X, 1e-3f);
        EXPECT_NEAR(rect.Y, row.rect.Y, 1e-3f);
        EXPECT_NEAR(rect.Width, row.rect.Width, 1e-3f);
        EXPECT_NEAR(rect.Height, row.rect.Height, 1e-3f);
    }
    const size_t children = GuiTest::ChildCountWithoutTooltip(Root());
    {
        // The braces end the banner, so the count after them shows that its window went too.
        ATitleBanner banner;
        ASSERT_NE(banner.GetWindow(), nullptr);
        const ATitleBannerRect rect = GetTitleBannerRect(kWidth, kHeight);
        const CEGUI::URect& area = banner.GetWindow()->getArea();
        EXPECT_NEAR(area.d_min.d_x.d_offset, rect.X, 1e-3f);
        EXPECT_NEAR(area.d_min.d_y.d_offset, rect.Y, 1e-3f);
        EXPECT_NEAR(area.getWidth().d_offset, rect.Width, 1e-3f);
        EXPECT_NEAR(area.getHeight().d_offset, rect.Height, 1e-3f);
        EXPECT_EQ(banner.GetWindow()->getProperty("Image"), "Title/Title");
    }
    EXPECT_EQ(GuiTest::ChildCountWithoutTooltip(Root()), children);
}

// Finds a class by its name and makes one through its factory; the caller owns the object. ASSERT
// cannot be used in a function that returns a value, so a missing class or factory gives null and
// the callers check for it.
template <class T>
T* CreateByFactory(Gimbrel::TClassInfo* base, const char* name)
{
    Gimbrel::TClassInfo* info = base->FindByName(name);
    EXPECT_NE(info, nullptr) << name;
    if (!info || !info->GetFactory())
        return nullptr;
    Gimbrel::TObject* object = info->GetFactory()(nullptr);
    EXPECT_TRUE(object->IsKindOf(T::StaticClassInfo()));
    // The cast checks nothing by itself; the IsKindOf above is what reports an object of the wrong
    // class.
    return static_cast<T*>(object);
}

TEST_F(GameHudTest, InventoryElementsComeFromTheirFactoriesAndLeaveNoWindows)
{
    const size_t children = GuiTest::ChildCountWithoutTooltip(Root());
    // Each element is deleted as soon as it is made, so the count after the loop shows windows
    // that a destructor left behind.
    for (const char* name : {"AGuiElementInventoryBox", "AGuiElementInventoryEquip",
                             "AGuiElementInventoryEquipSet", "AGuiElementPlayerHealth"})
        delete CreateByFactory<AGuiElement>(AGuiElement::StaticClassInfo(), name);
    EXPECT_EQ(GuiTest::ChildCountWithoutTooltip(Root()), children);

    auto* health = CreateByFactory<AGuiElementPlayerHealth>(AGuiElement::StaticClassInfo(),
                                                            "AGuiElementPlayerHealth");
    ASSERT_NE(health, nullptr);
    for (int i = 0; i < AGuiElementPlayerHealth::kBarCount; ++i)
    {
        // The windows are compared with the class's own table, so moving a bar in the table does
        // not break this loop.
        const auto& bar = AGuiElementPlayerHealth::s_Bars[i];
        CEGUI::Window* window = health->GetBar(i);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), bar.Name);
        EXPECT_EQ(window->getType(), "TaharezLook/ProgressBar");
        GuiTest::ExpectRelativeArea(window, bar.X, bar.Y, bar.Width, bar.Height);
        EXPECT_FLOAT_EQ(static_cast<CEGUI::ProgressBar*>(window)->getProgress(), bar.Progress);
    }
    // The loop above compares the table with itself as far as the values go, so the three fill
    // levels are pinned here as numbers.
    EXPECT_FLOAT_EQ(AGuiElementPlayerHealth::s_Bars[0].Progress, 0.3f);
    EXPECT_FLOAT_EQ(AGuiElementPlayerHealth::s_Bars[1].Progress, 0.5f);
    EXPECT_FLOAT_EQ(AGuiElementPlayerHealth::s_Bars[2].Progress, 0.7f);
    delete health;

    // A box's cells go with it.
    auto* box = CreateByFactory<AGuiElementInventoryBox>(AGuiElement::StaticClassInfo(), "AGuiElementInventoryBox");
    ASSERT_NE(box, nullptr);
    // The cells are put in by hand. The box owns the windows in m_Cells, so deleting it must
    // destroy them.
    for (int i = 0; i < 4; ++i)
        box->m_Cells.push_back(m_game->m_gui->CreateWindow("TaharezLook/StaticImage", nullptr, nullptr));
    delete box;
    EXPECT_EQ(GuiTest::ChildCountWithoutTooltip(Root()), children);

    AGuiElementItemInfoOverlay overlay;
    ASSERT_NE(overlay.GetRootWindow(), nullptr);
    EXPECT_EQ(overlay.GetRootWindow()->getName(), "ItemInfoOverlay");
    // The overlay is made hidden; showing an item in a panel brings it up, as in the next case.
    EXPECT_FALSE(overlay.GetRootWindow()->isVisible());
    EXPECT_EQ(overlay.GetTitleWindow()->getName(), "Title");
    EXPECT_EQ(overlay.GetInfoWindow()->getName(), "Info");
}

TEST_F(GameHudTest, PanelsFromTheirFactoriesAndAPanelDeletedMidDragClearsTheDragIcon)
{
    const size_t children = GuiTest::ChildCountWithoutTooltip(Root());
    delete CreateByFactory<AHudPlayerInfoSet>(Gimbrel::TObject::StaticClassInfo(), "AHudPlayerInfoSet");
    auto* panel = CreateByFactory<AInventoryPanel>(Gimbrel::TObject::StaticClassInfo(), "AInventoryPanel");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetOverlay(), nullptr);
    CEGUI::Window* icon = m_game->m_gui->CreateWindow("TaharezLook/StaticImage", nullptr, nullptr);
    const float offset[2] = {4.0f, 4.0f};
    // The GUI keeps just a pointer to the icon. If the panel went away in the middle of a drag
    // without clearing it, the icon would go on following the pointer.
    m_game->m_gui->SetDragIcon(icon, offset);
    // Marks the drag as this panel's own, which is the state its destructor has to clean up.
    panel->SetDragging(true);
    panel->ShowItem(new AInventoryItem);
    EXPECT_TRUE(panel->GetOverlay()->GetRootWindow()->isVisible());
    delete panel;
    EXPECT_EQ(m_game->m_gui->GetDragIcon(), nullptr);
    // The panel clears the drag but does not destroy the icon. The window is still the test's, and
    // it must go before the children are counted.
    m_game->m_gui->DestroyWindow(icon);
    EXPECT_EQ(GuiTest::ChildCountWithoutTooltip(Root()), children);

    // The set owns its elements.
    AHudPlayerInfoSet set;
    // Fills the set up to its limit; the elements taken are deleted by the set and must not be
    // deleted here.
    for (int i = 0; i < AHudPlayerInfoSet::kMaxElements; ++i)
        EXPECT_TRUE(set.AddElement(new AGuiElementInventoryEquip));
    auto* extra = new AGuiElementItemInfoOverlay;
    EXPECT_FALSE(set.AddElement(extra));
    // A refused element stays with the caller, so it is deleted here.
    delete extra;
}

} // namespace
