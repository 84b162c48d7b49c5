// A grid of level tiles in a scrollable pane: each tile the level's picture
// ("levels/<name>.jpg", else "dummymap", else blank) with an award icon, a
// demo icon and a best time or a caption, grouped under headings with
// dividers. A click selects a tile, a double click on the selected tile
// sets a latch. Embedded in the level-choice and campaign-level dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Gui/GuiElement.h"

namespace CEGUI
{
class EventArgs;
class Image;
class ScrollablePane;
} // namespace CEGUI

class AGuiFrontEndLevelList : public AGuiElement
{
    GIMBREL_CLASS(AGuiFrontEndLevelList)
public:
    static constexpr float kGap = 10.0f;
    static constexpr float kHeadingHeight = 30.0f;
    static constexpr float kDividerHeight = 4.0f;
    static constexpr float kHeadingWidth = 0.9f;
    static constexpr float kDividerWidth = 0.7f;
    static constexpr int kTilesPerRow = 3;
    static constexpr float kMinTileSide = 16.0f;
    static constexpr float kDemoIconSide = 32.0f;
    static constexpr std::uint32_t kNormalColour = 0xFFFFFFFF;
    static constexpr std::uint32_t kSelectedColour = 0xFFFFFF00;
    static constexpr std::uint32_t kDisabledColour = 0xFFFF0000;
    static constexpr std::uint32_t kTextColour = 0xFF000000;
    // The picture of a level without one of its own.
    static const char* const kFallbackPicture;
    // The texture resource group of level pictures.
    static const char* const kPictureGroup;

    AGuiFrontEndLevelList();
    ~AGuiFrontEndLevelList() override;

    // Clears, then lays tiles out on the pane (side from its pixel width).
    void SetPane(CEGUI::ScrollablePane* pane);
    CEGUI::ScrollablePane* GetPane() const { return m_pPane; }
    void SetCaptionsEnabled(bool on) { m_bCaptions = on; }

    // Destroys every window it made in the pane and every picture it
    // loaded; nothing selected, the cursor back at the top.
    void Clear();
    void AddHeading(const char* text);
    // Level ids are the caller's indices; a disabled tile can be neither
    // clicked nor selected. Award 1..3 bronze, silver, gold (above 3 gold);
    // time < 0: none.
    void AddLevel(int id, const char* levelName, const char* caption, bool enabled, int award = 0,
                  float time = -1.0f, bool demoIcon = false);
    // Highlights the tile and scrolls it into view; false (nothing
    // selected) when no enabled tile has the id.
    bool Select(int id);
    bool SelectFirst();
    bool Has(int id) const;
    int GetSelected() const;
    // Reads and clears the double-click latch.
    bool WasDoubleClicked();
    // Clears and forgets the pane (before its windows are destroyed).
    void Detach();

    float GetTileSide() const { return m_TileWidth; }
    // The tile windows in content order (tests, the GUI map).
    const std::vector<CEGUI::Window*>& GetTiles() const { return m_Tiles; }
    // The picture a level name gives (cached per fill), null when neither
    // its own nor the fallback loads.
    const CEGUI::Image* LoadLevelPicture(const char* name);
    // The names of the textures and images this list has defined.
    std::vector<std::string> GetDefinedPictureNames() const;

private:
    struct APicture
    {
        std::string Level;
        std::string Name; // texture and image name, unique in the process
        const CEGUI::Image* Image;
    };

    bool OnTileClicked(const CEGUI::EventArgs& args);
    bool OnTileDoubleClicked(const CEGUI::EventArgs& args);
    void SetTileColour(CEGUI::Window* tile, std::uint32_t colour);
    void NewRow();
    float PaneWidth() const;
    CEGUI::Window* Make(const char* type, float x, float y, float width, float height);
    CEGUI::Window* MakeText(const char* text, float x, float y, float width, float height);
    CEGUI::Window* MakeIcon(const char* image, float x, float y, float width, float height);

    CEGUI::ScrollablePane* m_pPane;
    CEGUI::Window* m_pSelected;
    float m_TileHeight;
    float m_TileWidth;
    std::vector<APicture> m_Pictures;
    std::vector<CEGUI::Window*> m_Windows; // every window made, tiles among them
    std::vector<CEGUI::Window*> m_Tiles;
    bool m_bCaptions;
    bool m_bDoubleClicked;
    float m_X;
    float m_Y;
    float m_RowHeight;
};
