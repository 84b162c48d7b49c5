// The character choice in the whole headless game (GUI on the library's
// null renderer) in a game folder of the test's own: the create screen
// first without characters, its way back to a list of only the create
// item, a new character saved and made active on to the attract mode or
// the lobby, taken names, Escape, deletion with both answers, and the
// turning preview.
#include <gtest/gtest.h>

#include <CEGUI/CEGUI.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Gui/CharacterDialogs.h"
#include "Gui/GuiElement.h"
#include "Gui/GuiManager.h"
#include "Network/NetworkManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Player/CampaignManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Player/PlayerConVars.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "Root/LevelList.h"
#include "State/CampaignLobbyState.h"
#include "State/CharacterStates.h"
#include "State/FrontEndDemoState.h"
#include "State/PopupStates.h"
#include "Support/OwnGameFolder.h"
#include "CampaignGame.h"
#include "Unit/Unit.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Gui/GuiMessageBox.h"

namespace
{

namespace fs = std::filesystem;

using Game = CampaignGame;

// Drives the character screens of a complete headless game through their dialogs and checks the
// files, settings and next screens that result. Every test starts in a fresh folder without saved
// characters and adds its own with Save. Create and Choose fill in the screen that is open, and
// Click presses a button; each ends with a step, because the screens act on input only when the
// game steps. The settings object travels from screen to screen, so tests read the chosen
// character from whichever state comes out on top.
class Characters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = TestSupport::MakeOwnGameFolder("State", TestSupport::kFixtureCampaign);
        // Built after the folder, from which the game reads its campaigns while it is constructed.
        m_Game = std::make_unique<Game>(m_Folder);
    }
    void TearDown() override { m_Game.reset(); }

    void Save(const char* name, std::uint32_t colour = 0xFF808080)
    {
        ACharacterInfo character;
        character.InitNew(name);
        character.SetColour(colour);
        // Goes through the real manager, so the file and its name come about just as they do for a
        // player's character.
        g_pCharacterManager->SaveCharacter(&character);
    }
    // Clicks the button through its latch and runs a step.
    void Click(CEGUI::Window* button)
    {
        // A failed assertion in a helper leaves only the helper; the calling test runs on.
        ASSERT_NE(button, nullptr);
        LatchGuiButton(button);
        m_Game->Step();
    }
    // Does not open anything: it types the name into the create screen already on top and steps
    // once so that the dialog can judge it. Returns null when another screen is on top.
    AFrontEndCreateCharacterState* Create(const char* name)
    {
        auto* create = m_Game->TopAs<AFrontEndCreateCharacterState>();
        EXPECT_NE(create, nullptr);
        if (!create)
            return nullptr;
        create->GetDialog()->GetNameBox()->setText(name);
        m_Game->Step();
        return create;
    }
    int ListCount()
    {
        auto* select = m_Game->TopAs<AFrontEndSelectCharacterState>();
        // -1 tells a wrong screen from a list that is really empty.
        return select ? int(select->GetDialog()->GetList()->getItemCount()) : -1;
    }
    // Selects the list item of that text and runs a step.
    void Choose(const char* name)
    {
        auto* select = m_Game->TopAs<AFrontEndSelectCharacterState>();
        ASSERT_NE(select, nullptr);
        CEGUI::Listbox* list = select->GetDialog()->GetList();
        CEGUI::ListboxItem* item = list->findItemWithText(name, nullptr);
        ASSERT_NE(item, nullptr) << name;
        // Earlier selections are cleared first, so exactly one item is selected when the step
        // reads the list.
        list->clearAllSelections();
        list->setItemSelectState(item, true);
        m_Game->Step();
    }

    fs::path m_Folder;
    std::unique_ptr<Game> m_Game;
};

} // namespace

TEST_F(Characters, WithoutCharactersTheCreateScreenComesFirstAndItsQuitListsOnlyTheCreateItem)
{
    // Without a saved character there is nothing to choose from, so the choice goes straight to
    // the create screen.
    StartCharacterChoice(nullptr, AFTER_CHOICE_ATTRACT);
    auto* create = m_Game->TopAs<AFrontEndCreateCharacterState>();
    ASSERT_NE(create, nullptr);
    ASSERT_NE(create->GetSettings(), nullptr) << "null settings become default ones";
    // The preview vehicle lives in a world of its own, for which the screen keeps an in-process
    // session running.
    EXPECT_TRUE(create->IsSessionRunning());
    m_Game->Step();
    Click(create->GetDialog()->GetQuit());
    ASSERT_NE(m_Game->TopAs<AFrontEndSelectCharacterState>(), nullptr);
    // The one entry is the create item, as no character was saved on the way out.
    EXPECT_EQ(ListCount(), 1);
    EXPECT_EQ(g_pNetworkManager->GetServerInterface(), nullptr) << "the preview session ended";
    EXPECT_TRUE(g_pNetworkManager->StartLocalSession()) << "a later session starts";
}

TEST_F(Characters, ANewCharacterIsSavedMadeActiveAndGoesOnAsAsked)
{
    for (int afterChoice : {AFTER_CHOICE_ATTRACT, AFTER_CHOICE_CAMPAIGN})
    {
        // The first pass leaves a saved character behind. With it the second pass would begin at
        // the list and not at the create screen.
        fs::remove_all(m_Folder / "characters");
        StartCharacterChoice(nullptr, afterChoice);
        // The leading blanks are dropped from the name, and the file name gets underscores for the
        // inner ones: "Rosa Quill 7" is stored as "Rosa_Quill_7".
        AFrontEndCreateCharacterState* create = Create("  Rosa Quill 7");
        ASSERT_NE(create, nullptr);
        create->GetDialog()->SetColour(0xFF800000);
        Click(create->GetDialog()->GetStart());
        EXPECT_TRUE(fs::exists(m_Folder / "characters" / "Rosa_Quill_7.chr"));
        // The active character is remembered by its file name, not by the name shown on screen.
        EXPECT_EQ(std::string(g_ActiveCharacter.GetString()), "Rosa_Quill_7");
        // The two branches have unrelated pointer types, so one is cast to the common base. A
        // wrong screen still gives null, which the assertion below catches.
        AFrontEndBaseState* next = afterChoice == AFTER_CHOICE_ATTRACT
                                       ? static_cast<AFrontEndBaseState*>(m_Game->TopAs<AFrontEndDemoState>())
                                       : m_Game->TopAs<AFrontEndCampaignLobbyState>();
        ASSERT_NE(next, nullptr) << afterChoice;
        const ACharacterInfo& character = next->GetSettings()->m_Character;
        EXPECT_STREQ(character.GetName(), "Rosa Quill 7");
        EXPECT_EQ(character.GetColour(), 0xFF800000u);
        // The character reference above points into these settings, so they may be deleted only
        // after the last check on it.
        next->DeleteStartSettings();
        g_pGameLoader->UnloadGame(true);
    }
}

TEST_F(Characters, TakenAndTooLongNamesOnlyDisableStart)
{
    Save("Bob_");
    Save("Anna");
    // Empties the manager, so the taken names have to be found from the saved files.
    g_pCharacterManager->UnloadCharacters();
    g_pClientStateManager->SetState(new AFrontEndCreateCharacterState(new AGameStartSettings(), -1));
    // "Bob!" is taken because its file name would be "Bob_", and "anna" because case does not
    // count. The length limit of 20 applies after the leading blanks are dropped: three blanks and
    // 20 digits pass, 21 digits do not. Blanks alone leave an empty name.
    const struct
    {
        const char* name;
        bool start;
    } rows[] = {
        {"Bob!", false},
        {"anna", false},
        {"Bobby", true},
        {"   12345678901234567890", true},
        {"123456789012345678901", false},
        {"   ", false},
    };
    for (const auto& row : rows)
    {
        AFrontEndCreateCharacterState* create = Create(row.name);
        ASSERT_NE(create, nullptr);
        // Create has already run one step; this second one gives the button time to follow the new
        // name.
        m_Game->Step();
        EXPECT_EQ(!create->GetDialog()->GetStart()->isDisabled(), row.start) << row.name;
    }
    Create("Bob!");
    // The latch is set directly although the button is disabled, so the state itself has to refuse
    // the name.
    Click(m_Game->TopAs<AFrontEndCreateCharacterState>()->GetDialog()->GetStart());
    EXPECT_NE(m_Game->TopAs<AFrontEndCreateCharacterState>(), nullptr) << "a taken name is not saved";
}

TEST_F(Characters, EscapeLeavesWithoutACharacterAndDeletionAsksFirst)
{
    Save("Wren");
    Save("Moss");
    auto* settings = new AGameStartSettings();
    settings->m_Character.InitNew("Wren");
    StartCharacterChoice(settings, AFTER_CHOICE_ATTRACT);
    ASSERT_NE(m_Game->TopAs<AFrontEndSelectCharacterState>(), nullptr);
    // Two characters and the create item.
    EXPECT_EQ(ListCount(), 3);

    // Delete "Wren", answer no, then yes: the settings keep their copy.
    for (bool yes : {false, true})
    {
        Choose("Wren");
        Click(m_Game->TopAs<AFrontEndSelectCharacterState>()->GetDialog()->GetDelete());
        auto* box = m_Game->TopAs<AMessageBoxState>();
        ASSERT_NE(box, nullptr);
        // Choice 0 is yes and choice 1 is no.
        Click(box->GetBox()->GetChoiceButton(yes ? 0 : 1));
        // One more step after the click lets the box close and the list below it act on the
        // answer.
        m_Game->Step();
        ASSERT_NE(m_Game->TopAs<AFrontEndSelectCharacterState>(), nullptr);
        EXPECT_EQ(fs::exists(m_Folder / "characters" / "Wren.chr"), !yes);
        EXPECT_EQ(ListCount(), yes ? 2 : 3);
    }
    // Deleting removes the file and the list entry, but the character copied into the settings
    // stays.
    EXPECT_STREQ(m_Game->TopAs<AFrontEndSelectCharacterState>()->GetSettings()->m_Character.GetName(), "Wren");

    // Escape differs from that: it hands the settings on with their character emptied.
    m_Game->Press(1);
    auto* demo = m_Game->TopAs<AFrontEndDemoState>();
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(demo->GetSettings()->m_Character.IsEmpty()) << "Escape leaves without a character";

    // Chosen from the footer: back to the attract mode with the name.
    StartCharacterChoice(new AGameStartSettings(), AFTER_CHOICE_ATTRACT);
    Choose("Moss");
    Click(m_Game->TopAs<AFrontEndSelectCharacterState>()->GetDialog()->GetStart());
    demo = m_Game->TopAs<AFrontEndDemoState>();
    ASSERT_NE(demo, nullptr);
    EXPECT_STREQ(demo->GetSettings()->m_Character.GetName(), "Moss");
    EXPECT_EQ(std::string(g_ActiveCharacter.GetString()), "Moss");
}

TEST_F(Characters, ThePreviewTakesColourAndLooksAndTurnsWhileTheButtonIsHeld)
{
    g_pClientStateManager->SetState(new AFrontEndCreateCharacterState(new AGameStartSettings(), -1));
    auto* create = m_Game->TopAs<AFrontEndCreateCharacterState>();
    ASSERT_NE(create, nullptr);
    m_Game->Step();
    // An ID of 0 means that there is no preview unit.
    ASSERT_NE(create->GetPreviewUnit().GetValue(), 0u) << "the preview vehicle";
    create->GetDialog()->SetColour(0xFF336699);
    // One click to the right moves the main look from 0 to 1, the value expected on the client's
    // unit below.
    Click(create->GetDialog()->GetMainChooser().Right);
    AUnit* ghost = nullptr;
    // The preview unit lives on the server and its image reaches the client some steps later. Each
    // try therefore starts again from the server unit, takes the ID of its ghost for client 0,
    // clears the side from it and looks that ID up among the client's units. As long as any link
    // is missing the search just goes on.
    ASSERT_TRUE(m_Game->StepUntil(
        [&] {
            AUnit* unit = g_pServerUnitManager->FindUnit(create->GetPreviewUnit());
            AUnitId id = unit ? unit->GetGhostId(0) : AUnitId();
            id.ClearSide();
            ghost = g_pClientUnitManager->FindUnit(id);
            return ghost != nullptr;
        },
        300, 5));
    m_Game->Step();
    // Checked before the cast below, which does no check itself.
    ASSERT_TRUE(ghost->IsKindOf(ACLUnitControllable::StaticClassInfo()));
    EXPECT_EQ(static_cast<ACLUnitControllable*>(ghost)->GetAppearanceHigh(), 1);

    // The right button held for a second turns the preview by a radian.
    CEGUI::Window* right = create->GetDialog()->GetRotateRight();
    // Turning depends on the button being held, which a latch cannot show, so the real cursor and
    // mouse button are used.
    const CEGUI::Rectf rect = right->getUnclippedOuterRect().get();
    m_Game->Input().SetCursor(rect.left() + rect.getWidth() * 0.5f, rect.top() + rect.getHeight() * 0.5f);
    m_Game->Step();
    m_Game->Input().SetButton(0, true);
    // The first step with the button down is left out of the measurement, so turning is already
    // under way at the start value.
    m_Game->Step();
    const D3DXQUATERNION before = create->GetPreviewRotation();
    for (int i = 0; i < 30; ++i)
        m_Game->Step();
    m_Game->Input().SetButton(0, false);
    m_Game->Step();
    const D3DXQUATERNION after = create->GetPreviewRotation();
    // For a turn about z the quaternion holds sin and cos of half the angle in z and w, so atan2
    // gives the half angle. One radian has z = 0.479 and w = 0.878, which gives 0.5 and, doubled,
    // 1.
    const float turned = 2.0f * (std::atan2(after.z, after.w) - std::atan2(before.z, before.w));
    // 30 steps of a thirtieth of a second make one second and so one radian. The tolerance is one
    // and a half steps, since the step of the release may still turn.
    EXPECT_NEAR(turned, 1.0f, 1.5f / 30.0f);
}

// Uses no fixture, because the unit list has to be changed before the game is built and reads it.
TEST(CharactersWithoutPreviewType, TheCreateScreenWorksAndNothingTurns)
{
    // The game folder with a unit list that names no "porsche".
    const fs::path folder = TestSupport::MakeOwnGameFolder("State");
    // Removing a link leaves its target alone, so a real directory can take its place without
    // touching the shared game data.
    fs::remove(folder / "units");
    fs::create_directories(folder / "units");
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(QUILL_GAME_DIR) / "units"))
        if (entry.path().filename() != "unitlist.xml")
            fs::create_symlink(entry.path(), folder / "units" / entry.path().filename());
    {
        // The enclosing block closes the output file, and so writes it out, before the game opens
        // the list.
        std::ifstream in(fs::path(QUILL_GAME_DIR) / "units" / "unitlist.xml");
        std::ofstream out(folder / "units" / "unitlist.xml");
        // Drops whole lines, so the list stays well formed only as long as a unit's entry fits on
        // one line.
        for (std::string line; std::getline(in, line);)
            if (line.find("\"porsche\"") == std::string::npos)
                out << line << "\n";
    }
    Game game(folder);
    g_pClientStateManager->SetState(new AFrontEndCreateCharacterState(new AGameStartSettings(), -1));
    auto* create = game.TopAs<AFrontEndCreateCharacterState>();
    ASSERT_NE(create, nullptr);
    game.Step();
    EXPECT_EQ(create->GetPreviewUnit().GetValue(), 0u);
    CEGUI::Window* right = create->GetDialog()->GetRotateRight();
    const CEGUI::Rectf rect = right->getUnclippedOuterRect().get();
    game.Input().SetCursor(rect.left() + rect.getWidth() * 0.5f, rect.top() + rect.getHeight() * 0.5f);
    game.Step();
    game.Input().SetButton(0, true);
    for (int i = 0; i < 10; ++i)
        game.Step();
    game.Input().SetButton(0, false);
    // An exact comparison is right here: the rotation must still be the untouched identity, not
    // merely close to it.
    EXPECT_EQ(create->GetPreviewRotation().w, 1.0f) << "nothing turns";
    create->GetDialog()->GetNameBox()->setText("Solo");
    game.Step();
    // The missing preview must not get in the way of saving the character and moving on.
    LatchGuiButton(create->GetDialog()->GetStart());
    game.Step();
    EXPECT_TRUE(fs::exists(folder / "characters" / "Solo.chr"));
    EXPECT_NE(game.TopAs<AFrontEndDemoState>(), nullptr);
}
