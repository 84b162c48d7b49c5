// The shipped GUI data against the code: every font at its size, every
// image the code names, every layout loads, every widget the dialogs look
// up exists with its kind, and every layout text has a locale entry.
#include "GuiTestSupport.h"

#include <regex>
#include <set>

#include "Gui/GuiElement.h"
#include "Gui/GuiWidgetNames.h"
#include "Rules/PowerUpTypes.h"

namespace
{

namespace fs = std::filesystem;

// Each test of this fixture runs against a GUI that the base class has started. Tests that need
// the shipped layouts get their names from Layouts(), load each one without a parent, inspect it
// and destroy it again before the next load. The window size test further down stays outside the
// fixture because it starts a GUI of its own for each size.
class GuiLayoutsTest : public GuiTest::StartedGuiTest
{
protected:
    GuiLayoutsTest() : StartedGuiTest(false) {}

    // Returns file stems, so "FooterMenu.xml" becomes "FooterMenu", the form LoadLayout takes.
    // Subfolders are not searched, and the order is whatever the file system gives, so callers
    // must not rely on it.
    static std::vector<std::string> Layouts()
    {
        std::vector<std::string> names;
        const fs::path folder = fs::path(QUILL_GAME_DIR) / "gui" / "layouts";
        // The iterator throws on a folder that isn't there; with this check the result is an empty
        // list instead.
        if (fs::is_directory(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().extension() == ".xml")
                    names.push_back(entry.path().stem().string());
        return names;
    }
};

TEST_F(GuiLayoutsTest, EveryFontExistsAtTheSizeItsNameGives)
{
    for (const char* name : g_GuiFontNames)
    {
        SCOPED_TRACE(name);
        // This must stop the test, since get() below throws for an undefined font.
        ASSERT_TRUE(CEGUI::FontManager::getSingleton().isDefined(name));
        CEGUI::Font& font = CEGUI::FontManager::getSingleton().get(name);
        const std::string text = name;
        // The size is the number after the first dash: a name ending in "-12" gives 12.0. Without
        // a dash, find() returns npos, adding 1 wraps to 0, and stof() is handed the whole name,
        // throwing if that doesn't start with a number.
        const float size = std::stof(text.substr(text.find('-') + 1));
        // Properties are compared as text, so the expected size goes through CEGUI's own float
        // formatting.
        EXPECT_EQ(font.getProperty("PointSize"), CEGUI::PropertyHelper<float>::toString(size));
        EXPECT_EQ(font.getProperty("AutoScaled"), "false");
    }
}

TEST_F(GuiLayoutsTest, EveryImageTheCodeNamesIsDefined)
{
    std::vector<std::string> images = {
        "TaharezLook/MouseArrow", "TaharezLook/ListboxSelectionBrush", "TaharezLook/ButtonMiddleNormal",
        "TaharezLook/ButtonMiddleHighlight", "TaharezLook/ButtonMiddlePushed", "TaharezLook/SysAreaMiddle",
        "TaharezLook/ComboboxDividerLeft", "TaharezLook/ComboboxDividerMiddle", "TaharezLook/ComboboxDividerRight",
        "GameIcons/Rank", "GameIcons/Clock", "GameIcons/Object", "GameIcons/Lives", "GameIcons/Laps",
        "GameIcons/Radar", "GameIcons/RadarArrow", "GameIcons/GameArrow", "GameIcons/PopupSign",
        "GameIcons/AwardBronze", "GameIcons/AwardSilver", "GameIcons/AwardGold", "GameIcons/SysAreaLeftFlange",
        "GameIcons/SysAreaRightFlange", "GameIcons/White", "Title/Title"};
    // A new row in the power-up table needs an image too: the name "superjump" requires
    // "GameIcons/PU_superjump".
    for (const APowerUpType& type : PowerUpTypeTable)
        images.push_back(std::string("GameIcons/PU_") + type.Name);
    // Three states by four turns, 0 to 3, add twelve names, built by the same function the code
    // uses.
    for (const char* state : {"RoundPlay", "RoundPlayHighlight", "RoundPlayPushed"})
        for (int turns = 0; turns < 4; ++turns)
            images.push_back(RoundArrowImage(state, turns).c_str());
    // A missing image doesn't end the loop, so one run reports them all.
    for (const std::string& image : images)
        EXPECT_TRUE(CEGUI::ImageManager::getSingleton().isDefined(image)) << image;
    EXPECT_EQ(CEGUI::ImageManager::getSingleton().get("GameIcons/Radar").getRenderedSize().d_width, 128.0f);
    EXPECT_EQ(CEGUI::ImageManager::getSingleton().get("Title/Title").getRenderedSize(), CEGUI::Sizef(512, 128));
    EXPECT_EQ(CEGUI::ImageManager::getSingleton().get("GameIcons/RadarArrow").getRenderedSize(),
              CEGUI::Sizef(20, 20));
    EXPECT_EQ(CEGUI::ImageManager::getSingleton().get("GameIcons/PU_superjump").getRenderedSize(),
              CEGUI::Sizef(32, 32));
    // Our own looks exist.
    for (const char* type : {"TaharezLook/Divider", "Quillmoor/SysAreaText"})
    {
        CEGUI::Window* window = m_game->m_gui->CreateWindow(type, nullptr, nullptr);
        EXPECT_EQ(window->getType(), type);
    }
}

TEST_F(GuiLayoutsTest, EveryLayoutLoadsAndItsTextsHaveLocaleEntries)
{
    // Group 1 captures the value, which may be empty. Only double-quoted attributes with name
    // before value match, and XML entities stay undecoded.
    const std::regex text(R"re(<Property\s+name="Text"\s+value="([^"]*)")re");
    for (const std::string& name : Layouts())
    {
        SCOPED_TRACE(name);
        CEGUI::Window* window = m_game->m_gui->LoadLayout(name.c_str(), nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), name.c_str());
        std::ifstream in(fs::path(QUILL_GAME_DIR) / "gui" / "layouts" / (name + ".xml"));
        // The regex iterators point into this string, so it has to outlive the loop.
        const std::string xml((std::istreambuf_iterator<char>(in)), {});
        for (std::sregex_iterator it(xml.begin(), xml.end(), text), end; it != end; ++it)
            EXPECT_NE(FindLocalisedText((*it)[1].str().c_str()), nullptr) << (*it)[1];
        m_game->m_gui->DestroyWindow(window);
    }
}

TEST_F(GuiLayoutsTest, EveryWidgetNameExistsWithItsKind)
{
    const std::vector<std::string> layouts = Layouts();
    const std::set<std::string> shipped(layouts.begin(), layouts.end());
    for (const AGuiWidgetName& row : g_GuiWidgetNames)
    {
        SCOPED_TRACE(std::string(row.layout) + "/" + row.widget);
        // Checked before loading, so a row naming an unshipped layout stops here with its trace.
        ASSERT_TRUE(shipped.count(row.layout));
        CEGUI::Window* dialog = m_game->m_gui->LoadLayout(row.layout, nullptr);
        EXPECT_EQ(FindGuiWidget(dialog, row.widget)->getType(), row.kind);
        m_game->m_gui->DestroyWindow(dialog);
    }
}

// The default window is 800 x 600 and the GUI is laid out at its size; the
// texts fit there and at larger sizes.
TEST(GuiLayoutsAtWindowSizes, EveryFrontEndTextFitsItsWindow)
{
    for (const CEGUI::Sizef size : {CEGUI::Sizef(800, 600), CEGUI::Sizef(1024, 768), CEGUI::Sizef(1600, 1200)})
    {
        SCOPED_TRACE(std::to_string(int(size.d_width)) + " x " + std::to_string(int(size.d_height)));
        // Scoped to the loop body, so one GUI is torn down before the next size starts; CEGUI's
        // system is a singleton.
        GuiTest::GuiGame game(false);
        game.StartHeadless(size.d_width, size.d_height);
        ASSERT_TRUE(game.m_gui->IsStarted());
        for (const char* name : {"FrontEndMenu", "FooterMenu", "FrontEndGoPanel", "FrontEndOptions",
                                 "SelectCharacter", "CreateCharacter", "CharacterInfo", "SelectCampaignLevel",
                                 "SelectLevel", "SelectHost", "TradeVehicle", "ItemInfoOverlay"})
        {
            SCOPED_TRACE(name);
            CEGUI::Window* window = game.m_gui->LoadLayout(name, nullptr);
            ASSERT_NE(window, nullptr);
            window->show();
            GuiTest::ExpectTextsFitTheirWindows(window);
            game.m_gui->DestroyWindow(window);
        }
    }
}

} // namespace
