// The level builder's main window: the menu bar with the level commands,
// the section buttons, the track-group selector over the 8 x 4 grid of
// piece images, the portal buttons, six spin boxes for the selected
// section's offset and rotation, and the user-data editor. It keeps no level
// data: the state fills it and reads its latches once per step.
#pragma once

#include <cstdint>

#include "Gui/GuiElement.h"
#include "Gui/GuiLevelBuilderUserData.h"
#include "Gui/LevelBuilderViews.h"

namespace CEGUI
{
class EventArgs;
class Window;
} // namespace CEGUI

// A value box with up and down arrows: held arrows step at once, then
// every repeat interval.
struct AGuiLevelBuilderSpinBox
{
    static constexpr float kStep = 5.0f;
    static constexpr float kRepeatInterval = 0.5f;

    void Find(CEGUI::Window* root, const char* name);
    void Update(float dt);
    void SetValue(float value);

    CEGUI::Window* m_pBox = nullptr;
    CEGUI::Window* m_pUp = nullptr;
    CEGUI::Window* m_pDown = nullptr;
    float m_Value = 0.0f;
    float m_Step = kStep;
    float m_RepeatClock = 0.0f;
    float m_RepeatInterval = kRepeatInterval;
    bool m_bStepped = false;
};

class AGuiLevelBuilderPanel : public AGuiElement, public ALevelBuilderPanelView
{
    GIMBREL_CLASS(AGuiLevelBuilderPanel)
public:
    // Piece image colours (packed ARGB): enabled, disabled; selected ones.
    static constexpr std::uint32_t kPieceColour = 0xffc8c8c8u;
    static constexpr std::uint32_t kPieceDisabledColour = 0xffc89696u;
    static constexpr std::uint32_t kPieceSelectedColour = 0xff32ff32u;
    static constexpr std::uint32_t kPieceSelectedDisabledColour = 0xff96ff32u;
    static constexpr int kSpinBoxCount = 6;
    // The menu items' widget names, in the order of the menu enum.
    static const char* const kMenuItemNames[LEVELBUILDER_MENU_COUNT];

    AGuiLevelBuilderPanel();
    ~AGuiLevelBuilderPanel() override;

    void Update(float dt) override;
    void SetTitle(const char* name, bool readOnly, bool changed) override;

    bool WasMenuItemChosen(int item) override;
    void CloseMenu() override;
    bool WasButtonClicked(int button) override;
    bool WasAddSectionRequested() override;
    int GetTrackGroupStep() override;
    bool WasUserDataChanged() override;

    bool WasOffsetStepped() const override;
    bool WasRotationStepped() const override;
    void GetOffsets(D3DXVECTOR3* out) const override;
    void GetRotations(D3DXVECTOR3* out) const override;
    void SetOffsets(const D3DXVECTOR3& values) override;
    void SetRotations(const D3DXVECTOR3& values) override;

    void SetTrackGroupName(const char* text) override;
    void ClearPieceGrid() override;
    void SetPieceCell(int column, int row, const char* image, const char* label, const char* tooltip,
                      ALevelBuilderPiece* piece, bool enabled) override;
    void SelectPieceCell(int column, int row) override;
    ALevelBuilderPiece* GetSelectedPiece() const override;

    AGuiLevelBuilderUserData* AddUserData(const char* name) override;
    void ClearUserData() override;
    void SelectUserDataEntry(int group, int entry) override;
    int GetUserDataCount() const override { return m_UserData.GetCount(); }
    AGuiLevelBuilderUserData* GetUserData(int index) const override { return m_UserData.Get(index); }
    int GetSelectedUserDataGroup() const override { return m_UserData.GetSelectedGroup(); }
    int GetSelectedUserDataEntry() const override { return m_UserData.GetSelectedEntry(); }

    bool OnPieceClicked(const CEGUI::EventArgs& args);
    bool OnPieceDoubleClicked(const CEGUI::EventArgs& args);

    // For tests: a cell's image window (column-major).
    CEGUI::Window* GetCellImage(int column, int row) const;
    bool IsMenuOpenLatched() const { return m_bMenuOpen; }

private:
    struct Cell
    {
        CEGUI::Window* image = nullptr;
        CEGUI::Window* label = nullptr;
        bool enabled = false;
        ALevelBuilderPiece* piece = nullptr;
    };

    Cell* CellOfWindow(CEGUI::Window* window);
    void ColourCell(const Cell& cell, bool selected);
    void RefreshUserDataList();
    void RefreshUserDataFields(bool name, bool value);
    void UpdateUserData();

    CEGUI::Window* m_pMenu;
    CEGUI::Window* m_pMenuItems[LEVELBUILDER_MENU_COUNT];
    CEGUI::Window* m_pTrackGroupPrev;
    CEGUI::Window* m_pTrackGroupNext;
    CEGUI::Window* m_pTrackGroupName;
    CEGUI::Window* m_pSectionGrid;
    Cell m_Cells[kLevelBuilderGridColumns * kLevelBuilderGridRows];
    CEGUI::Window* m_pSelectedCell;
    CEGUI::Window* m_pAddSection;
    CEGUI::Window* m_pButtons[LEVELBUILDER_BUTTON_COUNT];
    CEGUI::Window* m_pRestrictPortal;
    CEGUI::Window* m_pUserDataList;
    CEGUI::Window* m_pDelUserData;
    CEGUI::Window* m_pCloneUserData;
    CEGUI::Window* m_pUserDataName;
    CEGUI::Window* m_pUserDataValue;
    AGuiLevelBuilderSpinBox m_SpinBoxes[kSpinBoxCount];
    AGuiLevelBuilderUserDataList m_UserData;
    bool m_bUserDataChanged;
    bool m_bAddSectionRequested;
    bool m_bMenuOpen;
};
