#include "Gui/GuiFrontEndLevelList.h"

#include <CEGUI/CEGUI.h>

#include <algorithm>
#include <cstdio>

#include "Gimbrel/Log.h"
#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"
#include "Root/FileManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiFrontEndLevelList, AGuiElement, GIMBREL_FACTORY(AGuiFrontEndLevelList), 1, 0, nullptr,
                          nullptr)

namespace
{
const char kPictureGroup[] = "levelpic";
const char kFallbackPicture[] = "dummymap";

CEGUI::String Colour(std::uint32_t argb)
{
    return CEGUI::PropertyHelper<CEGUI::ColourRect>::toString(CEGUI::ColourRect(CEGUI::Colour(argb)));
}

// Opaque red, green and blue 0.8.
constexpr std::uint32_t kPaneColour = 0xFFCCCCCC;

CEGUI::Window* ContentOf(CEGUI::ScrollablePane* pane)
{
    return const_cast<CEGUI::ScrolledContainer*>(pane->getContentPane());
}

CEGUI::UVector2 Absolute(float x, float y)
{
    return CEGUI::UVector2(CEGUI::UDim(0.0f, x), CEGUI::UDim(0.0f, y));
}
} // namespace

AGuiFrontEndLevelList::AGuiFrontEndLevelList()
    : m_pPane(nullptr), m_pSelected(nullptr), m_TileHeight(kMinTile), m_TileWidth(kMinTile), m_bCaptions(false),
      m_bDoubleClicked(false), m_X(0.0f), m_Y(0.0f), m_RowHeight(0.0f)
{
}

AGuiFrontEndLevelList::~AGuiFrontEndLevelList()
{
    Detach();
}

void AGuiFrontEndLevelList::SetPane(CEGUI::ScrollablePane* pane)
{
    Clear();
    m_pPane = pane;
    if (!pane)
        return;
    const float width = pane->getPixelSize().d_width;
    const float height = pane->getPixelSize().d_height;
    m_TileWidth = m_TileHeight = std::max(kMinTile, (width - 5.0f * kGap) / float(kTilesPerRow));
    pane->setContentPaneAutoSized(true);
    // The pane's look may have no background to tint.
    if (pane->isPropertyPresent("BackgroundEnabled"))
        pane->setProperty("BackgroundEnabled", "true");
    if (pane->isPropertyPresent("BackgroundColours"))
        pane->setProperty("BackgroundColours", Colour(kPaneColour));
    if (height > 0.0f)
        pane->setVerticalStepSize((kGap + m_TileHeight) / height);
}

void AGuiFrontEndLevelList::Clear()
{
    m_pSelected = nullptr;
    m_bDoubleClicked = false;
    m_X = m_Y = m_RowHeight = 0.0f;
    if (m_pPane && g_pGuiManager)
    {
        CEGUI::Window* content = ContentOf(m_pPane);
        while (content->getChildCount() > 0)
            g_pGuiManager->DestroyWindow(content->getChildAtIdx(content->getChildCount() - 1));
    }
    if (CEGUI::System::getSingletonPtr())
    {
        CEGUI::ImageManager& images = CEGUI::ImageManager::getSingleton();
        CEGUI::Renderer* renderer = CEGUI::System::getSingleton().getRenderer();
        for (const CEGUI::String& name : m_PictureNames)
        {
            if (images.isDefined(name))
                images.destroy(name);
            if (renderer->isTextureDefined(name))
                renderer->destroyTexture(name);
        }
    }
    m_Pictures.clear();
    m_PictureNames.clear();
}

void AGuiFrontEndLevelList::Detach()
{
    Clear();
    m_pPane = nullptr;
}

void AGuiFrontEndLevelList::NewRow()
{
    m_X = 0.0f;
    m_Y += m_RowHeight;
    m_RowHeight = 0.0f;
}

void AGuiFrontEndLevelList::AddHeading(const char* text)
{
    if (!m_pPane || !g_pGuiManager)
        return;
    if (m_X > 0.0f)
        NewRow();
    CEGUI::Window* heading = g_pGuiManager->CreateWindow("TaharezLook/StaticText", nullptr, m_pPane);
    heading->setPosition(Absolute(m_X, m_Y));
    heading->setSize(CEGUI::USize(CEGUI::UDim(0.9f, 0.0f), CEGUI::UDim(0.0f, kHeadingHeight)));
    heading->setTextParsingEnabled(false);
    heading->setText(GuiText(text));
    heading->setProperty("FrameEnabled", "false");
    heading->setProperty("BackgroundEnabled", "false");
    m_Y += kHeadingHeight;
    CEGUI::Window* divider = g_pGuiManager->CreateWindow("TaharezLook/Divider", nullptr, m_pPane);
    divider->setPosition(Absolute(m_X, m_Y));
    divider->setSize(CEGUI::USize(CEGUI::UDim(0.7f, 0.0f), CEGUI::UDim(0.0f, kDividerHeight)));
    m_Y += kDividerHeight + kGap;
}

void AGuiFrontEndLevelList::AddLevel(int id, const char* levelName, const char* caption, bool enabled, int award,
                                     float time, bool demoIcon)
{
    if (!m_pPane || !g_pGuiManager)
        return;
    if (m_X + kGap + m_TileWidth > m_pPane->getPixelSize().d_width && m_X > 0.0f)
        NewRow();
    if (m_Y < kGap)
        m_Y = kGap;
    CEGUI::Window* tile = g_pGuiManager->CreateWindow("TaharezLook/StaticImage", nullptr, m_pPane);
    tile->setPosition(Absolute(m_X + kGap, m_Y));
    tile->setSize(CEGUI::USize(CEGUI::UDim(0.0f, m_TileWidth), CEGUI::UDim(0.0f, m_TileHeight)));
    tile->setID(enabled ? CEGUI::uint(id + 1) : 0u);
    tile->setProperty("FrameEnabled", "false");
    tile->setProperty("BackgroundEnabled", "false");
    if (const CEGUI::Image* picture = LevelPicture(levelName))
        tile->setProperty("Image", picture->getName());
    tile->setProperty("ImageColours", Colour(enabled ? kNormalColour : kDisabledColour));
    if (enabled)
    {
        tile->subscribeEvent(CEGUI::Window::EventMouseClick,
                             CEGUI::Event::Subscriber(&AGuiFrontEndLevelList::OnTileClicked, this));
        tile->subscribeEvent(CEGUI::Window::EventMouseDoubleClick,
                             CEGUI::Event::Subscriber(&AGuiFrontEndLevelList::OnTileDoubleClicked, this));
    }
    auto child = [&](const char* type) {
        CEGUI::Window* window = g_pGuiManager->CreateWindow(type, nullptr, tile);
        window->setMousePassThroughEnabled(true);
        window->setProperty("FrameEnabled", "false");
        window->setProperty("BackgroundEnabled", "false");
        return window;
    };
    if (m_bCaptions)
    {
        if (caption && *caption)
        {
            CEGUI::Window* text = child("TaharezLook/StaticText");
            text->setTextParsingEnabled(false);
            text->setText(GuiText(caption));
            text->setProperty("TextColours", Colour(kTextColour));
            text->setProperty("HorzFormatting", "WordWrapCentred");
            text->setArea(CEGUI::URect(CEGUI::UDim(0, 0), CEGUI::UDim(0.7f, 0), CEGUI::UDim(1, 0), CEGUI::UDim(1, 0)));
        }
    }
    else
    {
        if (award > 0)
        {
            const char* icon = award == 1 ? "GameIcons/AwardBronze" : award == 2 ? "GameIcons/AwardSilver"
                                                                                : "GameIcons/AwardGold";
            CEGUI::Window* image = child("TaharezLook/StaticImage");
            image->setArea(
                CEGUI::URect(CEGUI::UDim(0.5f, 0), CEGUI::UDim(0, 0), CEGUI::UDim(1, 0), CEGUI::UDim(0.5f, 0)));
            SetGuiImageProperty(image, "Image", icon);
        }
        if (time >= 0.0f)
        {
            char buffer[64];
            CEGUI::Window* text = child("TaharezLook/StaticText");
            text->setText(GuiText(FormatTimeText(time, buffer, int(sizeof buffer))));
            text->setProperty("TextColours", Colour(kTextColour));
            text->setProperty("HorzFormatting", "RightAligned");
            text->setArea(CEGUI::URect(CEGUI::UDim(0.3f, 0), CEGUI::UDim(0.75f, 0), CEGUI::UDim(1, -4.0f),
                                       CEGUI::UDim(1, 0)));
        }
    }
    if (demoIcon)
    {
        CEGUI::Window* image = child("TaharezLook/StaticImage");
        image->setArea(
            CEGUI::URect(CEGUI::UDim(0, 0), CEGUI::UDim(1, -32.0f), CEGUI::UDim(0, 32.0f), CEGUI::UDim(1, 0)));
        SetGuiImageProperty(image, "Image", "GameIcons/Laps");
    }
    m_X += kGap + m_TileWidth;
    m_RowHeight = std::max(m_RowHeight, kGap + m_TileHeight);
}

const CEGUI::Image* AGuiFrontEndLevelList::LevelPicture(const char* levelName)
{
    if (const CEGUI::Image* picture = LoadPicture(levelName))
        return picture;
    return LoadPicture(kFallbackPicture);
}

const CEGUI::Image* AGuiFrontEndLevelList::LoadPicture(const char* pictureName)
{
    if (!pictureName || !*pictureName)
        return nullptr;
    const CEGUI::String name = CEGUI::String("levelpic_") + GuiText(pictureName);
    for (size_t i = 0; i < m_PictureNames.size(); ++i)
        if (m_PictureNames[i] == name)
            return m_Pictures[i];
    char path[300];
    std::snprintf(path, sizeof path, "levels/%s.jpg", pictureName);
    AFileListEntry entry;
    if (!g_pFileManager || !g_pFileManager->FindLooseFile(entry, "levels", pictureName, "jpg"))
        return nullptr;
    try
    {
        CEGUI::ImageManager& images = CEGUI::ImageManager::getSingleton();
        if (!images.isDefined(name))
            images.addFromImageFile(name, path, kPictureGroup);
        const CEGUI::Image* image = &images.get(name);
        m_PictureNames.push_back(name);
        m_Pictures.push_back(image);
        return image;
    }
    catch (const CEGUI::Exception&)
    {
        LogError("Failed to load level picture for '%s'\n", pictureName);
        return nullptr;
    }
}

CEGUI::Window* AGuiFrontEndLevelList::FindTile(int id) const
{
    if (!m_pPane || id < 0)
        return nullptr;
    CEGUI::Window* content = ContentOf(m_pPane);
    for (size_t i = 0; i < content->getChildCount(); ++i)
    {
        CEGUI::Window* child = content->getChildAtIdx(i);
        if (child->getID() == CEGUI::uint(id + 1) && child->getType() == "TaharezLook/StaticImage")
            return child;
    }
    return nullptr;
}

void AGuiFrontEndLevelList::Highlight(CEGUI::Window* tile)
{
    if (m_pSelected)
        m_pSelected->setProperty("ImageColours", Colour(kNormalColour));
    m_pSelected = tile;
    if (tile)
        tile->setProperty("ImageColours", Colour(kSelectedColour));
}

bool AGuiFrontEndLevelList::Select(int id)
{
    CEGUI::Window* tile = FindTile(id);
    Highlight(tile);
    if (!tile)
        return false;
    const CEGUI::Rectf area = ContentOf(m_pPane)->getUnclippedOuterRect().get();
    const float height = area.bottom() - area.top();
    const float top = tile->getPosition().d_y.d_offset;
    if (height > 0.0f)
        m_pPane->setVerticalScrollPosition(std::clamp(top / height, 0.0f, 1.0f));
    return true;
}

bool AGuiFrontEndLevelList::SelectFirst()
{
    if (!m_pPane)
        return false;
    CEGUI::Window* content = ContentOf(m_pPane);
    for (size_t i = 0; i < content->getChildCount(); ++i)
    {
        const CEGUI::uint id = content->getChildAtIdx(i)->getID();
        if (id > 0 && Select(int(id) - 1))
            return true;
    }
    return false;
}

bool AGuiFrontEndLevelList::Has(int id) const
{
    return FindTile(id) != nullptr;
}

int AGuiFrontEndLevelList::GetSelected() const
{
    return m_pSelected ? int(m_pSelected->getID()) - 1 : -1;
}

bool AGuiFrontEndLevelList::WasDoubleClicked()
{
    const bool was = m_bDoubleClicked;
    m_bDoubleClicked = false;
    return was;
}

bool AGuiFrontEndLevelList::OnTileClicked(const CEGUI::EventArgs& args)
{
    CEGUI::Window* tile = static_cast<const CEGUI::WindowEventArgs&>(args).window;
    if (tile->getID() > 0)
        Highlight(tile);
    return true;
}

bool AGuiFrontEndLevelList::OnTileDoubleClicked(const CEGUI::EventArgs& args)
{
    CEGUI::Window* tile = static_cast<const CEGUI::WindowEventArgs&>(args).window;
    if (tile->getID() > 0 && tile == m_pSelected)
        m_bDoubleClicked = true;
    return true;
}
