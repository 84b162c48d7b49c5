// The level builder's three small dialogs: open (the levels to open), the
// level's properties (its game types) and save as (a new name). Each loads
// its own layout, starts hidden at (0.2, 0.2) of the screen and is polled
// by the builder once per step; none acts on the level by itself.
#pragma once

#include <string>

#include "Gui/GuiElement.h"
#include "Gui/LevelBuilderViews.h"

namespace CEGUI
{
class Combobox;
class EventArgs;
class Listbox;
class ToggleButton;
} // namespace CEGUI

// What the three share: the frame window's close button latch and the
// Cancel and Open buttons, read as held down.
template <class View>
class AGuiLevelBuilderDialog : public AGuiElement, public View
{
public:
    static constexpr float kPosition = 0.2f;

    void Show(bool visible) override;
    bool IsVisible() const override;
    bool WasCancelled() const override;
    bool WasOpenPushed() const override;

protected:
    // Loads the layout, finds "<layout>/Cancel" and "<layout>/Open", places
    // and hides the window and subscribes its close button. False without
    // a started GUI (the dialog then stays empty).
    bool LoadDialog(const char* layout);
    bool OnCloseClicked(const CEGUI::EventArgs& args);

    CEGUI::Window* m_pCancel = nullptr;
    CEGUI::Window* m_pOpen = nullptr;
    bool m_bClosed = false;
};

class AGuiLevelBuilderOpen : public AGuiLevelBuilderDialog<ALevelBuilderOpenView>
{
    GIMBREL_CLASS(AGuiLevelBuilderOpen)
public:
    AGuiLevelBuilderOpen();

    void Show(bool visible) override;
    bool WasShowBaseChanged() const override { return m_bShowBaseChanged; }
    bool IsShowBaseChecked() const override;
    void ClearLevels() override;
    void AddLevel(int id, const char* text) override;
    int GetSelectedLevel() const override;

    bool OnShowBaseChanged(const CEGUI::EventArgs& args);

private:
    CEGUI::Listbox* m_pLevels = nullptr;
    CEGUI::ToggleButton* m_pShowBase = nullptr;
    bool m_bShowBaseChanged = false;
};

class AGuiLevelBuilderProps : public AGuiLevelBuilderDialog<ALevelBuilderPropsView>
{
    GIMBREL_CLASS(AGuiLevelBuilderProps)
public:
    AGuiLevelBuilderProps();

    void Show(bool visible) override;
    void SetGameTypeSelected(int id, bool selected) override;
    bool IsGameTypeSelected(int id) const override;
    bool IsDefaultGameTypeShown() const override;
    void ClearDefaultGameType() override;
    void SelectDefaultGameType(const char* key) override;
    const char* GetDefaultGameType() const override;

    bool OnGameTypeChanged(const CEGUI::EventArgs& args);

private:
    // The default variant and its label.
    void ShowDefaultGameType(bool shown);

    CEGUI::Listbox* m_pGameTypes = nullptr;
    CEGUI::Combobox* m_pDefaultGameType = nullptr;
    CEGUI::Window* m_pDefaultGameTypeLabel = nullptr;
};

class AGuiLevelBuilderSaveAs : public AGuiLevelBuilderDialog<ALevelBuilderSaveAsView>
{
    GIMBREL_CLASS(AGuiLevelBuilderSaveAs)
public:
    // The name box takes at most this many characters (the longest level
    // name a game's settings hold).
    static constexpr int kMaxNameLength = 29;

    AGuiLevelBuilderSaveAs();

    std::string GetName() const override;

private:
    CEGUI::Window* m_pName = nullptr;
};
