// A grid of level tiles in a scrollable pane, grouped under headings: each
// tile is the level's picture with an award icon, a demo icon and a best
// time, or a caption. A click selects an enabled tile, a double click on
// the selected one sets a latch. Dialogs embed it and forward to it.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Allocator.h"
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
    static constexpr float kMinTile = 16.0f;
    static constexpr int kTilesPerRow = 3;
    static constexpr std::uint32_t kNormalColour = 0xFFFFFFFF;
    static constexpr std::uint32_t kSelectedColour = 0xFFFFFF00;
    static constexpr std::uint32_t kDisabledColour = 0xFFFF0000;
    static constexpr std::uint32_t kTextColour = 0xFF000000;

    AGuiFrontEndLevelList();
    ~AGuiFrontEndLevelList() override;

    void SetPane(CEGUI::ScrollablePane* pane);
    void SetCaptionsEnabled(bool on) { m_bCaptions = on; }
    void Clear();
    // Clear and forget the pane (before its owner destroys it).
    void Detach();

    void AddHeading(const char* text);
    // The tile's window ID is id + 1, 0 when disabled.
    void AddLevel(int id, const char* levelName, const char* caption, bool enabled, int award, float time,
                  bool demoIcon);

    bool Select(int id);
    bool SelectFirst();
    bool Has(int id) const;
    int GetSelected() const;
    bool WasDoubleClicked();

    float GetTileSize() const { return m_TileWidth; }
    CEGUI::Window* GetSelectedTile() const { return m_pSelected; }

private:
    CEGUI::Window* FindTile(int id) const;
    void Highlight(CEGUI::Window* tile);
    void NewRow();
    const CEGUI::Image* LevelPicture(const char* levelName);
    const CEGUI::Image* LoadPicture(const char* pictureName);
    bool OnTileClicked(const CEGUI::EventArgs& args);
    bool OnTileDoubleClicked(const CEGUI::EventArgs& args);

    CEGUI::ScrollablePane* m_pPane;
    CEGUI::Window* m_pSelected;
    float m_TileHeight;
    float m_TileWidth;
    std::vector<const CEGUI::Image*> m_Pictures;
    std::vector<CEGUI::String> m_PictureNames;
    bool m_bCaptions;
    bool m_bDoubleClicked;
    float m_X;
    float m_Y;
    float m_RowHeight;
};
