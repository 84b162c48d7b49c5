/*
 * Lays out level tiles in a scrollable pane with a moving cursor: AddLevel places tiles left to
 * right and wraps, and AddHeading starts below the last row. SetPane must come first, since it
 * fixes the tile size and adding does nothing without a pane. The windows and pictures made are
 * recorded, so that Clear can destroy them before a refill. A tile's window ID carries its level
 * id plus one, and 0 marks a disabled tile; selection, lookup and the click handlers rely on this.
 * A double click is latched until the owner polls it.
 */
#include "Gui/GuiFrontEndLevelList.h"

#include <CEGUI/CEGUI.h>

#include <algorithm>
#include <cstdio>

#include "Gimbrel/Log.h"
#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiFrontEndLevelList, AGuiElement, GIMBREL_FACTORY(AGuiFrontEndLevelList), 1, 0,
                          nullptr, nullptr)

const char* const AGuiFrontEndLevelList::kFallbackPicture = "dummymap";
const char* const AGuiFrontEndLevelList::kPictureGroup = "levelpic";

namespace
{
// Texture and image names are process-wide: every loaded picture gets a
// name no other list uses.
unsigned s_PictureSerial = 0;

// Expects an award above 0, as AddLevel checks: 1 is bronze, 2 silver, and other values fall
// through to gold.
const char* AwardImage(int award)
{
    return award == 1 ? "GameIcons/AwardBronze" : award == 2 ? "GameIcons/AwardSilver" : "GameIcons/AwardGold";
}

// The relative parts stay 0, so positions are plain pixels and do not stretch with the parent.
CEGUI::UVector2 Pixels(float x, float y)
{
    return CEGUI::UVector2(CEGUI::UDim(0.0f, x), CEGUI::UDim(0.0f, y));
}

void NoFrame(CEGUI::Window* window)
{
    window->setProperty("FrameEnabled", "false");
    window->setProperty("BackgroundEnabled", "false");
}
} // namespace

AGuiFrontEndLevelList::AGuiFrontEndLevelList()
    : m_pPane(nullptr), m_pSelected(nullptr), m_TileHeight(kMinTileSide), m_TileWidth(kMinTileSide),
      m_bCaptions(false), m_bDoubleClicked(false), m_X(0.0f), m_Y(0.0f), m_RowHeight(0.0f)
{
}

AGuiFrontEndLevelList::~AGuiFrontEndLevelList()
{
    Detach();
}

// Clearing comes first, so the windows and pictures made for the former pane are gone before the
// pointer changes. A null pane leaves the list detached.
void AGuiFrontEndLevelList::SetPane(CEGUI::ScrollablePane* pane)
{
    Clear();
    m_pPane = pane;
    if (!pane)
        return;
    const float width = pane->getPixelSize().d_width;
    // Two gaps more than there are tiles keep the last tile off the right edge. A pane 350 wide
    // gives (350 - 50) / 3 = 100: tiles start at 10, 120 and 230 and end at 330. A very narrow
    // pane gets the minimum side instead of a negative one.
    const float side = std::max(kMinTileSide, (width - (kTilesPerRow + 2) * kGap) / kTilesPerRow);
    m_TileWidth = m_TileHeight = side;
    pane->setContentPaneAutoSized(true);
    // The stock pane look draws no background of its own.
    if (pane->isPropertyPresent("BackgroundEnabled"))
        pane->setProperty("BackgroundEnabled", "true");
    const float height = pane->getPixelSize().d_height;
    // The step is a fraction of the visible height, so one step moves by one row: side 100 in a
    // pane 220 high gives 110 / 220 = 0.5. The check above prevents a division by zero.
    if (height > 0.0f)
        pane->setVerticalStepSize((kGap + side) / height);
}

// Measured at each call, while the tile side stays as SetPane computed it; a pane narrowed later
// therefore wraps earlier.
float AGuiFrontEndLevelList::PaneWidth() const
{
    return m_pPane ? m_pPane->getPixelSize().d_width : 0.0f;
}

// Windows go before pictures because the tiles still refer to the images. The pane and the caption
// setting survive, so the list can be refilled at once.
void AGuiFrontEndLevelList::Clear()
{
    m_pSelected = nullptr;
    m_bDoubleClicked = false;
    m_X = m_Y = m_RowHeight = 0.0f;
    if (g_pGuiManager)
        for (CEGUI::Window* window : m_Windows)
            g_pGuiManager->DestroyWindow(window);
    m_Windows.clear();
    m_Tiles.clear();
    if (!m_Pictures.empty() && CEGUI::System::getSingletonPtr())
    {
        CEGUI::Renderer* renderer = CEGUI::System::getSingleton().getRenderer();
        for (const APicture& picture : m_Pictures)
        {
            // The image refers to the texture, so it is destroyed first.
            if (CEGUI::ImageManager::getSingleton().isDefined(picture.Name))
                CEGUI::ImageManager::getSingleton().destroy(picture.Name);
            if (renderer->isTextureDefined(picture.Name))
                renderer->destroyTexture(picture.Name);
        }
    }
    m_Pictures.clear();
}

void AGuiFrontEndLevelList::Detach()
{
    Clear();
    m_pPane = nullptr;
}

// A row without tiles has height 0, so the cursor then moves back to the left edge without moving
// down.
void AGuiFrontEndLevelList::NewRow()
{
    m_X = 0.0f;
    m_Y += m_RowHeight;
    m_RowHeight = 0.0f;
}

// Callers must have checked the pane and the GUI manager. Windows have to be made here to be
// recorded for Clear; one created elsewhere would stay in the pane after a refill.
CEGUI::Window* AGuiFrontEndLevelList::Make(const char* type, float x, float y, float width, float height)
{
    CEGUI::Window* window = g_pGuiManager->CreateWindow(type, nullptr, m_pPane);
    window->setPosition(Pixels(x, y));
    window->setSize(CEGUI::USize(CEGUI::UDim(0.0f, width), CEGUI::UDim(0.0f, height)));
    m_Windows.push_back(window);
    return window;
}

CEGUI::Window* AGuiFrontEndLevelList::MakeText(const char* text, float x, float y, float width, float height)
{
    CEGUI::Window* window = Make("TaharezLook/StaticText", x, y, width, height);
    NoFrame(window);
    window->setProperty("HorzFormatting", "LeftAligned");
    window->setProperty("VertFormatting", "BottomAligned");
    window->setProperty("TextColours", GuiColourRect(kTextColour, kTextColour));
    if (CEGUI::FontManager::getSingleton().isDefined("Straight-16"))
        window->setFont("Straight-16");
    // The label lies over its tile as a sibling window; without pass-through it would take the
    // clicks meant for the tile.
    window->setMousePassThroughEnabled(true);
    window->setEnabled(false);
    SetGuiPlainText(window, text);
    return window;
}

CEGUI::Window* AGuiFrontEndLevelList::MakeIcon(const char* image, float x, float y, float width, float height)
{
    CEGUI::Window* window = Make("TaharezLook/StaticImage", x, y, width, height);
    NoFrame(window);
    SetGuiImageProperty(window, "Image", image);
    window->setMousePassThroughEnabled(true);
    window->setEnabled(false);
    return window;
}

void AGuiFrontEndLevelList::AddHeading(const char* text)
{
    if (!m_pPane || !g_pGuiManager)
        return;
    // A cursor right of the edge means the current row holds tiles, so the heading must start
    // below them.
    if (m_X > 0.0f)
        NewRow();
    CEGUI::Window* heading = Make("TaharezLook/StaticText", m_X, m_Y, 0.0f, kHeadingHeight);
    // The width is a share of the parent's width and replaces the 0 pixels passed to Make.
    heading->setWidth(CEGUI::UDim(kHeadingWidth, 0.0f));
    NoFrame(heading);
    SetGuiPlainText(heading, text);
    m_Y += kHeadingHeight;
    CEGUI::Window* divider = Make("TaharezLook/Divider", m_X, m_Y, 0.0f, kDividerHeight);
    divider->setWidth(CEGUI::UDim(kDividerWidth, 0.0f));
    m_Y += kDividerHeight;
}

void AGuiFrontEndLevelList::AddLevel(int id, const char* levelName, const char* caption, bool enabled, int award,
                                     float time, bool demoIcon)
{
    if (!m_pPane || !g_pGuiManager)
        return;
    // Gives the first row a top margin when no heading precedes it. Later rows already have the
    // gap in their row height.
    m_Y = std::max(m_Y, kGap);
    // The first tile of a row is placed even if it is wider than the pane; otherwise wrapping
    // could not end.
    if (m_X > 0.0f && m_X + m_TileWidth > PaneWidth())
        NewRow();
    if (m_X == 0.0f)
        m_X = kGap;
    const float x = m_X, y = m_Y, width = m_TileWidth, height = m_TileHeight;

    CEGUI::Window* tile = Make("TaharezLook/StaticImage", x, y, width, height);
    m_Tiles.push_back(tile);
    // The offset keeps level 0 (window ID 1) apart from disabled tiles (window ID 0).
    tile->setID(enabled ? CEGUI::uint(id + 1) : 0u);
    tile->setProperty("HorzFormatting", "Stretched");
    tile->setProperty("VertFormatting", "Stretched");
    NoFrame(tile);
    SetTileColour(tile, enabled ? kNormalColour : kDisabledColour);
    const CEGUI::Image* picture = LoadLevelPicture(levelName);
    if (!picture)
        picture = LoadLevelPicture(kFallbackPicture);
    // Without any picture the tile stays blank but can still be clicked and selected.
    if (picture)
        tile->setProperty("Image", picture->getName());
    tile->subscribeEvent(CEGUI::Window::EventMouseClick,
                         CEGUI::Event::Subscriber(&AGuiFrontEndLevelList::OnTileClicked, this));
    tile->subscribeEvent(CEGUI::Window::EventMouseDoubleClick,
                         CEGUI::Event::Subscriber(&AGuiFrontEndLevelList::OnTileDoubleClicked, this));

    // Icons and texts are made after the tile so that they lie on top. They are children of the
    // pane, so their positions start from the tile's x and y; the award fills the upper right
    // quarter.
    if (award > 0)
        MakeIcon(AwardImage(award), x + width * 0.5f, y, width * 0.5f, height * 0.5f);
    // Captions take the place of the time and demo icon, which otherwise appear just for levels
    // with an award.
    if (m_bCaptions)
        MakeText(caption, x, y + height * 0.5f, width, height * 0.5f);
    else if (award > 0)
    {
        float demoOffset = 0.0f;
        if (demoIcon)
        {
            MakeIcon("GameIcons/Laps", x, y + height - kDemoIconSide, kDemoIconSide, kDemoIconSide);
            // Moves the time clear of the icon: on a tile 100 wide the text starts 32 to the right
            // and is 68 wide.
            demoOffset = kDemoIconSide;
        }
        if (time >= 0.0f)
        {
            char text[32];
            MakeText(FormatTimeText(time, text, int(sizeof text)), x + demoOffset, y + height * 0.5f,
                     width - demoOffset, height * 0.5f);
        }
    }
    // With side 100 the cursor runs 10, 120, 230, 340; at 340 a fourth tile would end at 440, past
    // a pane 350 wide, so it wraps. The next row starts 110 lower.
    m_X += kGap + width;
    m_RowHeight = kGap + height;
}

// The returned image belongs to this list and is valid until Clear. Tiles using the fallback share
// one cached picture, but a failed load is not cached, so asking again tries the file again.
const CEGUI::Image* AGuiFrontEndLevelList::LoadLevelPicture(const char* name)
{
    if (!name || !CEGUI::System::getSingletonPtr())
        return nullptr;
    for (const APicture& picture : m_Pictures)
        if (picture.Level == name)
            return picture.Image;
    char file[160];
    std::snprintf(file, sizeof file, "levels/%s.jpg", name);
    char unique[192];
    // The serial makes the name unique even when two lists load the same level, as in
    // "LevelPicture1/dummymap" and "LevelPicture2/dummymap".
    std::snprintf(unique, sizeof unique, "LevelPicture%u/%s", ++s_PictureSerial, name);
    CEGUI::Renderer* renderer = CEGUI::System::getSingleton().getRenderer();
    CEGUI::ImageManager& images = CEGUI::ImageManager::getSingleton();
    try
    {
        CEGUI::Texture& texture = renderer->createTexture(unique);
        texture.loadFromFile(file, kPictureGroup);
        // Uses the size of the file's picture, since a renderer may pad the texture and the
        // padding would show at the edges.
        const CEGUI::Sizef size = texture.getOriginalDataSize();
        auto& image = static_cast<CEGUI::BasicImage&>(images.create("BasicImage", unique));
        image.setTexture(&texture);
        image.setArea(CEGUI::Rectf(0.0f, 0.0f, size.d_width, size.d_height));
        image.setOffset(CEGUI::Vector2f(0.0f, 0.0f));
        image.setAutoScaled(CEGUI::ASM_Disabled);
        m_Pictures.push_back({name, unique, &image});
        return &image;
    }
    catch (const CEGUI::Exception&)
    {
        // The load can fail after the texture or image was defined. Such leftovers are not in
        // m_Pictures, so Clear would miss them.
        if (images.isDefined(unique))
            images.destroy(unique);
        if (renderer->isTextureDefined(unique))
            renderer->destroyTexture(unique);
        LogError("Failed to load level picture for '%s'\n", name);
        return nullptr;
    }
}

std::vector<std::string> AGuiFrontEndLevelList::GetDefinedPictureNames() const
{
    std::vector<std::string> names;
    for (const APicture& picture : m_Pictures)
        names.push_back(picture.Name);
    return names;
}

void AGuiFrontEndLevelList::SetTileColour(CEGUI::Window* tile, std::uint32_t colour)
{
    tile->setProperty("ImageColours", GuiColourRect(colour, colour));
}

bool AGuiFrontEndLevelList::Select(int id)
{
    // Only enabled tiles can be selected, so the normal colour is the right one to restore.
    if (m_pSelected)
        SetTileColour(m_pSelected, kNormalColour);
    m_pSelected = nullptr;
    // A negative id serves to deselect: the highlight is already gone here.
    if (!m_pPane || id < 0)
        return false;
    for (CEGUI::Window* tile : m_Tiles)
        if (tile->getID() == CEGUI::uint(id + 1))
        {
            m_pSelected = tile;
            SetTileColour(tile, kSelectedColour);
            // The scroll position is a fraction of the content height: a tile at 340 in content
            // 680 high scrolls to 0.5.
            const CEGUI::Rectf area = m_pPane->getContentPane()->getUnclippedOuterRect().get();
            const float span = area.bottom() - area.top();
            const float top = tile->getPosition().d_y.d_offset;
            if (span > 0.0f)
                m_pPane->setVerticalScrollPosition(std::clamp(top / span, 0.0f, 1.0f));
            return true;
        }
    return false;
}

bool AGuiFrontEndLevelList::SelectFirst()
{
    for (CEGUI::Window* tile : m_Tiles)
        if (tile->getID() != 0 && Select(int(tile->getID()) - 1))
            return true;
    return false;
}

bool AGuiFrontEndLevelList::Has(int id) const
{
    // Without this, -1 would become window ID 0 and match a disabled tile. A level whose tile is
    // disabled counts as absent.
    if (id < 0)
        return false;
    for (CEGUI::Window* tile : m_Tiles)
        if (tile->getID() == CEGUI::uint(id + 1))
            return true;
    return false;
}

int AGuiFrontEndLevelList::GetSelected() const
{
    return m_pSelected ? int(m_pSelected->getID()) - 1 : -1;
}

bool AGuiFrontEndLevelList::WasDoubleClicked()
{
    const bool latched = m_bDoubleClicked;
    m_bDoubleClicked = false;
    return latched;
}

bool AGuiFrontEndLevelList::OnTileClicked(const CEGUI::EventArgs& args)
{
    CEGUI::Window* tile = static_cast<const CEGUI::WindowEventArgs&>(args).window;
    // Ignores disabled tiles and windows outside the current pane; the earlier selection then
    // stays.
    if (m_pPane && tile->getParent() == m_pPane->getContentPane() && tile->getID() != 0)
        Select(int(tile->getID()) - 1);
    return true;
}

bool AGuiFrontEndLevelList::OnTileDoubleClicked(const CEGUI::EventArgs& args)
{
    CEGUI::Window* tile = static_cast<const CEGUI::WindowEventArgs&>(args).window;
    // The first click of the pair has normally selected the tile already. A disabled tile is never
    // the selected one, so it cannot set the latch.
    if (tile == m_pSelected)
        m_bDoubleClicked = true;
    return true;
}
