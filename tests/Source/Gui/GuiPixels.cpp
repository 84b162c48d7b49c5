// The GUI manager on a real device: it starts at the first render start on
// the GUI shader's renderer, draws TaharezLook windows where they are, the
// button's three looks as the mouse hovers and presses it, the arrow only in
// the modes that show it, the message box and the title text where they
// are, a level tile with its level's picture, and the renderer is destroyed
// once whichever shuts down first.
#include "Source/Render/RenderTestSupport.h"

#include <CEGUI/CEGUI.h>

#include <stb/stb_image.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <regex>

#include "Gui/GuiElement.h"
#include "Gui/GuiFrontEndLevelList.h"
#include "Gui/GuiGameRadar.h"
#include "Gui/GuiGameRulesHud.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/PowerUpTypes.h"
#include "Gui/GuiManager.h"
#include "Gui/GuiMessageBox.h"
#include "Gui/GuiTitleText.h"
#include "Input/InputManager.h"
#include "Render/GuiShader.h"
#include "Source/Input/ScriptedInput.h"

using namespace RenderTest;

namespace
{

// Draws the GUI on a real device and compares pixels of the finished frame with the clear colour,
// with the skin's pictures or with computed colours. A test builds its windows, places the
// scripted cursor, and calls Frame(), which runs input, GUI and renderer in that order and returns
// the image. Most checks have two halves: the area outside a window must keep this clear colour,
// and the area inside must show the expected picture. The last two tests end the GUI and the
// render manager in either order.
const uint32_t kClear = 0x282828;

// An image's rectangle in its picture, as the game folder's imageset gives
// it ("Imageset/Name").
CEGUI::Rectf ImageArea(const std::string& image)
{
    // Reads the imageset as plain text, so the expected place doesn't depend on CEGUI having
    // loaded it correctly. An image that isn't found gives an empty rectangle, which callers catch
    // by checking its size.
    const std::string imageset = image.substr(0, image.find('/'));
    std::ifstream in(std::string(QUILL_GAME_DIR) + "/gui/imagesets/" + imageset + ".imageset");
    const std::string xml((std::istreambuf_iterator<char>(in)), {});
    const std::string name = image.substr(image.find('/') + 1);
    std::smatch tag;
    // Excluding '>' keeps the match within one tag, so attributes of a neighbouring image can't be
    // picked up.
    const std::regex find("<Image[^>]*name=\"" + name + "\"[^>]*>");
    if (!std::regex_search(xml, tag, find))
        return CEGUI::Rectf();
    // A missing attribute counts as 0. Only unsigned whole numbers are understood.
    auto number = [&](const char* attribute) {
        std::smatch value;
        const std::string text = tag.str();
        return std::regex_search(text, value, std::regex(std::string(attribute) + "=\"([0-9]+)\""))
                   ? std::stof(value[1].str())
                   : 0.0f;
    };
    return CEGUI::Rectf(CEGUI::Vector2f(number("xPos"), number("yPos")), CEGUI::Sizef(number("width"), number("height")));
}

// Adds scripted input and a GUI manager to the render fixture. The input and the GUI are made
// before the render objects, because creating those is what starts the GUI.
class GuiPixelsTest : public RenderManagerTest
{
protected:
    void SetUp() override
    {
        RenderManagerTest::SetUp();
        m_input = std::make_unique<AInputManager>();
        m_input->SetSource(&m_source);
        m_gui = std::make_unique<AGuiManager>();
        // Constructing the manager is not enough to start it: the GUI needs the shader's renderer,
        // which exists only once the render objects do.
        EXPECT_FALSE(m_gui->IsStarted());
        m_render->CreateRenderObjects();
        ASSERT_TRUE(m_gui->IsStarted());
        ASSERT_NE(g_pGuiShader, nullptr);
    }
    void TearDown() override
    {
        // The reverse of SetUp(): the GUI goes first, while the input and the renderer it uses are
        // still there. A test that already reset the GUI is fine, since resetting an empty pointer
        // does nothing.
        m_gui.reset();
        m_input.reset();
        RenderManagerTest::TearDown();
    }

    std::vector<uint32_t> Frame()
    {
        // Input runs first, so a cursor move or button change made just before the call already
        // shows in this frame.
        m_input->Run(1.0f / 30.0f);
        m_gui->Run(1.0f / 30.0f);
        m_render->RenderFrame();
        return Front();
    }
    uint32_t At(const std::vector<uint32_t>& frame, int x, int y) const
    {
        // Drops the top byte, so colours compare as plain red, green and blue.
        return frame[size_t(y) * size_t(Width()) + size_t(x)] & 0xFFFFFF;
    }
    // Pixels of a box that differ from the clear colour.
    int Drawn(const std::vector<uint32_t>& frame, int x0, int y0, int x1, int y1) const
    {
        // The box is half open: x1 and y1 are not counted. The tolerance of 6 keeps small rounding
        // differences from counting as drawn.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += Near(At(frame, x, y), kClear, 6) ? 0 : 1;
        return n;
    }

    // The scripted cursor at a back-buffer point (the client area is smaller).
    void CursorAt(float x, float y)
    {
        // Scales from back-buffer to client coordinates. With a client half as wide as the back
        // buffer, x 300 is passed on as 150, so tests can use window pixel positions directly.
        m_source.SetCursor(x * float(g_pRenderDimensions->m_ClientWidth) / float(Width()),
                           y * float(g_pRenderDimensions->m_ClientHeight) / float(Height()));
    }

    ScriptedInputSource m_source;
    std::unique_ptr<AInputManager> m_input;
    std::unique_ptr<AGuiManager> m_gui;
};

TEST_F(GuiPixelsTest, StartsOnceAtTheFirstRenderStart)
{
    CEGUI::System* system = CEGUI::System::getSingletonPtr();
    // Stopping and starting the renderer again must leave the running CEGUI system and its
    // renderer in place; a second start would lose all windows.
    m_render->OnRenderStop();
    m_render->OnRenderStart();
    EXPECT_EQ(CEGUI::System::getSingletonPtr(), system);
    EXPECT_EQ(g_pGuiShader->GetRenderer(), system->getRenderer());
}

TEST_F(GuiPixelsTest, FrameDrawsInItsRectangleAndTheButtonShowsItsStates)
{
    m_gui->SetCursorMode(AGuiManager::CURSOR_HIDDEN);
    CEGUI::Window* frame = m_gui->CreateWindow("TaharezLook/FrameWindow", "GuiCheck", nullptr);
    frame->setPosition(CEGUI::UVector2(CEGUI::UDim(0, 100), CEGUI::UDim(0, 100)));
    frame->setSize(CEGUI::USize(CEGUI::UDim(0, 400), CEGUI::UDim(0, 300)));
    CEGUI::Window* button = m_gui->CreateWindow("TaharezLook/Button", "Press", frame);
    button->setPosition(CEGUI::UVector2(CEGUI::UDim(0, 100), CEGUI::UDim(0, 100)));
    button->setSize(CEGUI::USize(CEGUI::UDim(0, 160), CEGUI::UDim(0, 60)));

    CursorAt(900, 700);
    const std::vector<uint32_t> normal = Frame();
    // The frame covers x 100 to 500 and y 100 to 400. The four strips keep 5 pixels away from it,
    // so soft edges don't count, and together they cover the rest of the screen.
    EXPECT_EQ(Drawn(normal, 0, 0, Width(), 95), 0);
    EXPECT_EQ(Drawn(normal, 0, 0, 95, Height()), 0);
    EXPECT_EQ(Drawn(normal, 505, 0, Width(), Height()), 0);
    EXPECT_EQ(Drawn(normal, 0, 405, Width(), Height()), 0);
    // Requires more than half of the inner 380 by 280 pixels to be drawn, which an outline alone
    // would not reach.
    EXPECT_GT(Drawn(normal, 110, 110, 490, 390), 380 * 280 / 2);

    // The button's middle: normal, under the cursor, held.
    const CEGUI::Rectf rect = button->getUnclippedOuterRect().get();
    const int cx = int(rect.left() + rect.getWidth() / 2), cy = int(rect.top() + rect.getHeight() / 2);
    // The order matters: one frame with the cursor over the button before the press gives the
    // hover look, the held frame gives the pushed look, and the frame after the release completes
    // the click.
    CursorAt(float(cx), float(cy));
    const std::vector<uint32_t> hover = Frame();
    m_source.SetButton(0, true);
    const std::vector<uint32_t> pushed = Frame();
    m_source.SetButton(0, false);
    Frame();
    EXPECT_TRUE(WasGuiButtonClicked(button));
    EXPECT_FALSE(WasGuiButtonClicked(button));
    // The middle column of each look is its TaharezLook image stretched to
    // the button's height: the light edge round the dark middle, the
    // highlight's edge, the pushed look's inner line.
    int w = 0, h = 0, n = 0;
    const std::string png = std::string(QUILL_GAME_DIR) + "/gui/imagesets/TaharezLook.png";
    stbi_uc* skin = stbi_load(png.c_str(), &w, &h, &n, 4);
    ASSERT_NE(skin, nullptr);
    const struct
    {
        const std::vector<uint32_t>* frame;
        const char* image;
    } looks[] = {{&normal, "TaharezLook/ButtonMiddleNormal"},
                 {&hover, "TaharezLook/ButtonMiddleHighlight"},
                 {&pushed, "TaharezLook/ButtonMiddlePushed"}};
    // Compares one vertical line through the button with the middle column of the source picture,
    // for each look.
    for (const auto& look : looks)
    {
        const CEGUI::Rectf area = ImageArea(look.image);
        ASSERT_GT(area.getHeight(), 4.0f) << look.image;
        const int rows = int(area.getHeight()), column = int(area.left() + area.getWidth() / 2);
        int matching = 0;
        // Each source row is stretched over several screen rows, so the sample is taken at the
        // middle of its stretched band: row r is read at top + (r + 0.5) * height / rows. Sampling
        // at the band's edge would mix two rows.
        for (int r = 0; r < rows; ++r)
        {
            const stbi_uc* texel = skin + (size_t(int(area.top()) + r) * size_t(w) + size_t(column)) * 4;
            // The picture's bytes come in the order red, green, blue, alpha and are packed to
            // match the masked frame pixels.
            const uint32_t expected = uint32_t(texel[0]) << 16 | uint32_t(texel[1]) << 8 | texel[2];
            const int y = int(rect.top() + (float(r) + 0.5f) * rect.getHeight() / float(rows));
            matching += Near(At(*look.frame, cx, y), expected, 24) ? 1 : 0;
        }
        // One row may miss, to allow for filtering at a sharp edge.
        EXPECT_GE(matching, rows - 1) << look.image;
    }
    stbi_image_free(skin);
    // Each look differs from the others somewhere across the button.
    auto differ = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int n = 0;
        for (int y = int(rect.top()); y < int(rect.bottom()); ++y)
            for (int x = int(rect.left()); x < int(rect.right()); ++x)
                n += Near(At(a, x, y), At(b, x, y), 6) ? 0 : 1;
        return n;
    };
    // The column test covers a single line, so this asks for a visible difference over the whole
    // button between each pair of looks.
    EXPECT_GT(differ(normal, hover), 100);
    EXPECT_GT(differ(hover, pushed), 100);
    EXPECT_GT(differ(normal, pushed), 100);
}

TEST_F(GuiPixelsTest, MessageBoxDrawsInsideItsRectangleAndItsChoiceTakesAClick)
{
    m_gui->SetCursorMode(AGuiManager::CURSOR_HIDDEN);
    AGuiMessageBox box;
    box.Create("Loading", "Receiving the level from the host");
    box.AddChoice("Quit");
    box.ArrangeChoices();
    // The text is shorter than 120 characters, so the small rectangle applies. The far edges get
    // one extra pixel because the cast cuts off a fraction that may still be partly drawn.
    const int x0 = int(0.2f * float(Width())), y0 = int(0.3f * float(Height()));
    const int x1 = int(0.8f * float(Width())) + 1, y1 = int(0.7f * float(Height())) + 1;
    // Puts the cursor in the screen's corner, so that no button is drawn highlighted.
    CursorAt(2, 2);
    const std::vector<uint32_t> frame = Frame();
    EXPECT_EQ(Drawn(frame, 0, 0, Width(), y0), 0);
    EXPECT_EQ(Drawn(frame, 0, 0, x0, Height()), 0);
    EXPECT_EQ(Drawn(frame, x1, 0, Width(), Height()), 0);
    EXPECT_EQ(Drawn(frame, 0, y1, Width(), Height()), 0);
    EXPECT_GT(Drawn(frame, x0, y0, x1, y1), (x1 - x0) * (y1 - y0) / 2);

    const CEGUI::Rectf rect = box.GetChoiceButton(0)->getUnclippedOuterRect().get();
    // The only choice starts at 0.7 of a box that itself starts at 0.2 and is 0.6 wide: 0.2 + 0.7
    // * 0.6 = 0.62.
    EXPECT_GT(rect.left(), 0.6f * float(Width())) << "one choice sits at the right";
    CursorAt(rect.left() + rect.getWidth() / 2, rect.top() + rect.getHeight() / 2);
    // One frame to hover, one with the button down and one with it up; the click is latched only
    // after the release.
    Frame();
    m_source.SetButton(0, true);
    Frame();
    m_source.SetButton(0, false);
    Frame();
    EXPECT_EQ(box.GetClickedChoice(), 0);
    EXPECT_EQ(box.GetClickedChoice(), -1);
}

TEST_F(GuiPixelsTest, TitleTextDrawsItsRowInItsColoursUntilHidden)
{
    m_gui->SetCursorMode(AGuiManager::CURSOR_HIDDEN);
    AGuiTitleText title;
    title.ShowText(3, "LAP TWO", 0, -1.0f, 0);
    title.Update(1.0f); // steady: FF800000 over FF400000
    const std::vector<uint32_t> shown = Frame();
    const ATitleTextRow& row = AGuiTitleText::s_Rows[3];
    const int x0 = int(row.X * float(Width())), y0 = int(row.Y * float(Height()));
    const int x1 = int((row.X + row.Width) * float(Width())) + 1;
    EXPECT_EQ(Drawn(shown, 0, 0, Width(), y0), 0);
    EXPECT_EQ(Drawn(shown, 0, 0, x0, Height()), 0);
    EXPECT_EQ(Drawn(shown, x1, 0, Width(), Height()), 0);
    int red = 0, drawn = 0;
    // Goes down to the bottom of the screen instead of the row's own end, as only the row's top,
    // left and right are taken from the table.
    for (int y = y0; y < Height(); ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint32_t pixel = At(shown, x, y);
            if (Near(pixel, kClear, 6))
                continue;
            ++drawn;
            const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
            // Both colours of the text pass this test: 80 hex is 128 and 40 hex is 64, and each
            // exceeds the zero green and blue by more than 40. Pixels blended into the grey
            // background may fail, hence the three quarters below.
            red += r > g + 40 && r > b + 40 ? 1 : 0;
        }
    EXPECT_GT(drawn, 200);
    EXPECT_GT(red, drawn * 3 / 4) << "dark red text";

    title.HideRow(3);
    // The row must be gone in the next frame without another Update().
    EXPECT_EQ(Drawn(Frame(), 0, 0, Width(), Height()), 0);
}

// The HUD's arrows turn counter-clockwise as seen for a positive angle: a
// quarter turn draws the unturned picture turned left; the radar arrow
// (drawn pointing up) then points left, the pinned arrow (drawn pointing
// down) at the left edge (-90 degrees) points left too, off its edge.
TEST_F(GuiPixelsTest, HudArrowsTurnCounterClockwiseForPositiveAngles)
{
    m_gui->SetCursorMode(AGuiManager::CURSOR_HIDDEN);
    const int size = 64, x0 = 200, y0 = 150;
    CEGUI::Window* arrow = m_gui->CreateWindow("TaharezLook/StaticImage", nullptr, nullptr);
    // Without frame and background the only pixels drawn are the picture's own, and stretching it
    // both ways makes it fill the square, so turned and upright covers can be compared pixel by
    // pixel.
    arrow->setProperty("FrameEnabled", "false");
    arrow->setProperty("BackgroundEnabled", "false");
    arrow->setProperty("VertFormatting", "Stretched");
    arrow->setProperty("HorzFormatting", "Stretched");
    arrow->setPosition(CEGUI::UVector2(CEGUI::UDim(0, float(x0)), CEGUI::UDim(0, float(y0))));
    arrow->setSize(CEGUI::USize(CEGUI::UDim(0, float(size)), CEGUI::UDim(0, float(size))));
    // Drawn pixels of the window's square, row by row.
    auto cover = [&](const char* image, float radians) {
        // Image and rotation are both set again on each call, so no result depends on the call
        // before.
        SetGuiImageProperty(arrow, "Image", image);
        SetGuiWindowRotation(arrow, radians);
        const std::vector<uint32_t> frame = Frame();
        std::vector<bool> drawn(size_t(size * size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                drawn[size_t(y * size + x)] = At(frame, x0 + x, y0 + y) > 0x808080;
        // Compares the packed colour as one number, so red decides first; the bright arrows pass
        // and the clear colour 282828 does not.
        return drawn;
    };
    // Pixels that agree with the picture turned a quarter left (x, y) ->
    // (y, size - 1 - x), out of those drawn in either.
    auto agreement = [&](const std::vector<bool>& upright, const std::vector<bool>& turned) {
        // The score is shared pixels over pixels drawn in either, from 0 to 1. A tip at (32, 0) in
        // the upright picture is looked for at (0, 31) in the turned one, in the middle of the
        // left edge.
        int both = 0, either = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const bool a = upright[size_t(y * size + x)];
                const bool b = turned[size_t((size - 1 - x) * size + y)];
                both += a && b ? 1 : 0;
                either += a || b ? 1 : 0;
            }
        // Two blank pictures score 0 instead of dividing by zero, so an arrow that isn't drawn
        // fails the check.
        return either ? float(both) / float(either) : 0.0f;
    };
    // Drawn pixels left of the centre minus those right of it.
    auto leftMinusRight = [&](const std::vector<bool>& drawn) {
        int balance = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                balance += drawn[size_t(y * size + x)] ? (x < size / 2 ? 1 : -1) : 0;
        return balance;
    };
    const float quarter = 3.14159265f * 0.5f;
    const std::vector<bool> radar = cover("GameIcons/RadarArrow", 0.0f);
    const std::vector<bool> radarLeft = cover("GameIcons/RadarArrow", quarter);
    EXPECT_GT(agreement(radar, radarLeft), 0.8f);
    // Pointing left: the narrow tip on the left, the wide base on the right.
    EXPECT_LT(leftMinusRight(radarLeft), 0);
    const std::vector<bool> pinned = cover("GameIcons/GameArrow", -quarter);
    const std::vector<bool> pinnedUpright = cover("GameIcons/GameArrow", 0.0f);
    // The arguments are swapped on purpose in meaning: the picture at -90 degrees takes the
    // upright role, because turning it a quarter left has to give the picture at 0 degrees.
    EXPECT_GT(agreement(pinned, pinnedUpright), 0.8f);
    // Its head points off the left edge: the head's wide part left of the
    // shaft, which is narrower.
    int headColumn = 0, widest = 0;
    for (int x = 0; x < size; ++x)
    {
        int column = 0;
        for (int y = 0; y < size; ++y)
            column += pinned[size_t(y * size + x)] ? 1 : 0;
        // Strictly greater, so the leftmost of several equally tall columns is kept as the head's.
        if (column > widest)
            widest = column, headColumn = x;
    }
    EXPECT_LT(headColumn, size / 2);
    m_gui->DestroyWindow(arrow);
}

// The scoreboard's backdrop: the rectangle (0.1, 0.2)-(0.9, 0.8) is the
// screen blended half with 323232 up to its edges, nothing outside it.
TEST_F(GuiPixelsTest, ScoreboardBackdropBlendsItsRectangleUpToTheEdges)
{
    m_gui->SetCursorMode(AGuiManager::CURSOR_HIDDEN);
    AGuiGameRulesScoreboard board;
    // The board has to be visible before its update, and the update has to come before the frame
    // that draws it.
    board.SetVisible(true);
    board.Update(1.0f / 30.0f);
    const std::vector<uint32_t> frame = Frame();
    const int x0 = int(std::lround(0.1 * Width())), x1 = int(std::lround(0.9 * Width()));
    const int y0 = int(std::lround(0.2 * Height())), y1 = int(std::lround(0.8 * Height()));
    // 28 blended with 32 at alpha 80 (128 / 255).
    const int channel = (0x28 * 127 + 0x32 * 128 + 127) / 255;
    const uint32_t blended = uint32_t(channel * 0x010101);
    int wrong = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            // Pixels within one of an edge are neither inside nor outside, as rounding may put the
            // edge on either side. Everything else on the screen is checked.
            const bool inside = x >= x0 + 1 && x < x1 - 1 && y >= y0 + 1 && y < y1 - 1;
            const bool outside = x < x0 - 1 || x >= x1 + 1 || y < y0 - 1 || y >= y1 + 1;
            if (inside)
                wrong += Near(At(frame, x, y), blended, 2) ? 0 : 1;
            else if (outside)
                wrong += Near(At(frame, x, y), kClear, 1) ? 0 : 1;
        }
    EXPECT_EQ(wrong, 0) << "corner " << std::hex << At(frame, x0 + 1, y0 + 1) << " centre "
                        << At(frame, Width() / 2, Height() / 2);
}

// A lap race's HUD column: "Rank", "Clock", "Laps" and the held power-up's
// icon at (10, 16 + 36 i), drawn 1:1 as the imageset's pixels.
TEST_F(GuiPixelsTest, HudColumnDrawsItsIconsOneToOne)
{
    m_gui->SetCursorMode(AGuiManager::CURSOR_HIDDEN);
    AClientPlayerManager players;
    AClientGameRulesManager rules;
    // The slot has to exist before it can be made the local player, and both come before the
    // power-up, which belongs to that player's race info.
    players.AddHumanSlot(0, 0);
    players.SetLocalPlayer(0, 0);
    players.GetPlayer(0, 0)->GetRaceInfo()->SetPowerUp(POWERUP_SUPERSTRENGTH, 0, 8.0f);
    for (int bit : {0, 3, 7, 9})
        rules.GetState(0)->SetFlag(bit, true);
    // The HUD is given neither players nor rules, so both managers must already exist and be
    // filled when it updates.
    AGuiGameRulesHud hud;
    hud.Update(1.0f / 30.0f);
    const std::vector<uint32_t> frame = Frame();
    int w = 0, h = 0, n = 0;
    const std::string png = std::string(QUILL_GAME_DIR) + "/gui/imagesets/GameIcons.png";
    stbi_uc* icons = stbi_load(png.c_str(), &w, &h, &n, 4);
    ASSERT_NE(icons, nullptr);
    // The array order is the order down the screen: the icons start at y 16, 52, 88 and 124.
    const char* const column[] = {"GameIcons/Rank", "GameIcons/Clock", "GameIcons/Laps",
                                  "GameIcons/PU_superstrength"};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(column[i]);
        const CEGUI::Rectf area = ImageArea(column[i]);
        // The loops below read 32 by 32 texels, so a picture of another width has to stop the test
        // here.
        ASSERT_EQ(area.getWidth(), 32.0f);
        int opaque = 0, wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const stbi_uc* texel = icons + (size_t(int(area.top()) + y) * size_t(w) + size_t(int(area.left()) + x)) * 4;
                const uint32_t shown = At(frame, 10 + x, 16 + 36 * i + y);
                // Nearly opaque texels must show their own colour and fully transparent ones the
                // clear colour. Those in between are blended with the background and are left out.
                if (texel[3] >= 250)
                {
                    ++opaque;
                    wrong += Near(shown, uint32_t(texel[0]) << 16 | uint32_t(texel[1]) << 8 | texel[2], 24) ? 0 : 1;
                }
                else if (texel[3] == 0)
                    wrong += Near(shown, kClear, 6) ? 0 : 1;
            }
        // Without this an empty picture would pass, since transparent texels match the bare
        // background.
        EXPECT_GT(opaque, 20);
        EXPECT_LE(wrong, 8);
    }
    stbi_image_free(icons);
}

TEST_F(GuiPixelsTest, ArrowOnlyWhereTheModeShowsIt)
{
    const struct
    {
        int mode;
        bool drawn;
    } cases[] = {{AGuiManager::CURSOR_SHOWN, true},
                 {AGuiManager::CURSOR_HIDDEN, false},
                 {AGuiManager::CURSOR_OVER_GUI, false}};
    for (const auto& c : cases)
    {
        m_gui->SetCursorMode(c.mode);
        CursorAt(300, 200);
        const std::vector<uint32_t> frame = Frame();
        // No window is under the cursor, so CURSOR_OVER_GUI must draw nothing. More than 20 pixels
        // in the 16 by 16 box right and below the cursor point count as an arrow.
        EXPECT_EQ(Drawn(frame, 300, 200, 316, 216) > 20, c.drawn) << c.mode;
        EXPECT_EQ(Drawn(frame, 0, 0, Width(), 190), 0) << c.mode;
    }
}

// A level tile shows its level's picture: the middle of the tile against the
// middle of "levels/map_race01.jpg" (the tile scales the 256-pixel picture).
TEST_F(GuiPixelsTest, LevelTileShowsItsLevelsPicture)
{
    m_gui->SetCursorMode(AGuiManager::CURSOR_HIDDEN);
    auto* pane = static_cast<CEGUI::ScrollablePane*>(
        m_gui->CreateWindow("TaharezLook/ScrollablePane", "Levels", nullptr));
    pane->setPosition(CEGUI::UVector2(CEGUI::UDim(0, 100), CEGUI::UDim(0, 100)));
    pane->setSize(CEGUI::USize(CEGUI::UDim(0, 400), CEGUI::UDim(0, 300)));
    AGuiFrontEndLevelList list;
    list.SetPane(pane);
    list.AddLevel(0, "map_race01", "", true);
    // The tile is indexed below, so its absence has to end the test.
    ASSERT_EQ(list.GetTiles().size(), 1u);
    Frame();
    const std::vector<uint32_t> frame = Frame();
    const CEGUI::Rectf rect = list.GetTiles()[0]->getUnclippedOuterRect().get();
    ASSERT_GT(rect.getWidth(), 100.0f);

    int w = 0, h = 0, n = 0;
    const std::string jpg = std::string(QUILL_GAME_DIR) + "/levels/map_race01.jpg";
    stbi_uc* picture = stbi_load(jpg.c_str(), &w, &h, &n, 3);
    ASSERT_NE(picture, nullptr);
    // Mean colours of the middle eighth of each side, picture against tile.
    auto mean = [](auto colourAt, int x0, int y0, int side) {
        // Averages each channel over the square. A mean hardly changes when the picture is scaled,
        // so the tile can be compared with the full-size picture without matching single pixels.
        double sum[3] = {};
        for (int y = y0; y < y0 + side; ++y)
            for (int x = x0; x < x0 + side; ++x)
            {
                const uint32_t c = colourAt(x, y);
                for (int k = 0; k < 3; ++k)
                    sum[k] += double((c >> (16 - 8 * k)) & 0xFF);
            }
        return uint32_t(sum[0] / (side * side)) << 16 | uint32_t(sum[1] / (side * side)) << 8 |
               uint32_t(sum[2] / (side * side));
    };
    // For a picture 256 wide this takes 32 pixels from 112 on, which is centred on 128. The tile
    // below is sampled over the same fraction of its own width.
    const uint32_t expected = mean(
        [&](int x, int y) {
            const stbi_uc* p = picture + (size_t(y) * size_t(w) + size_t(x)) * 3;
            return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        },
        w / 2 - w / 16, h / 2 - h / 16, w / 8);
    // The mean above reads the picture through the lambda, so it can be freed only now.
    stbi_image_free(picture);
    const int side = int(rect.getWidth() / 8.0f);
    const uint32_t shown = mean([&](int x, int y) { return At(frame, x, y); },
                                int(rect.left() + rect.getWidth() / 2) - side / 2,
                                int(rect.top() + rect.getHeight() / 2) - side / 2, side);
    EXPECT_TRUE(Near(shown, expected, 12)) << std::hex << shown << " against " << expected;
    // If the level's colour were close to the clear colour, an undrawn tile would pass the check
    // above; this rules that out.
    EXPECT_FALSE(Near(shown, kClear, 12));
    // Releases the pane while the GUI still exists; the manager itself goes only in TearDown().
    list.Detach();
}

TEST_F(GuiPixelsTest, GuiShutsDownBeforeTheRenderManager)
{
    m_gui.reset();
    EXPECT_EQ(CEGUI::System::getSingletonPtr(), nullptr);
    // The shader outlives the GUI here but no longer has a renderer, so its own shutdown finds
    // none to destroy a second time.
    EXPECT_EQ(g_pGuiShader->GetRenderer(), nullptr);
}

TEST_F(GuiPixelsTest, RenderManagerShutsDownBeforeTheGui)
{
    m_render->Shutdown();
    delete m_render;
    // The object was deleted by hand, so the fixture's pointer is cleared before TearDown() runs.
    m_render = nullptr;
    // CEGUI's system belongs to the GUI manager: it survives the end of the render manager and
    // goes only with the reset below, which must work without a device.
    EXPECT_NE(CEGUI::System::getSingletonPtr(), nullptr);
    m_gui.reset();
    EXPECT_EQ(CEGUI::System::getSingletonPtr(), nullptr);
}

} // namespace
