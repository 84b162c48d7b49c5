// A titled list of choices in a 300 x 550 frame (the level builder's
// context menus), kept on screen, closed by its close button.
#pragma once

#include "Gui/GuiElement.h"

namespace CEGUI
{
class EventArgs;
class Listbox;
} // namespace CEGUI

class AGuiContextMenu : public AGuiElement
{
    GIMBREL_CLASS(AGuiContextMenu)
public:
    static constexpr float kWidth = 300.0f;
    static constexpr float kHeight = 550.0f;

    AGuiContextMenu();
    ~AGuiContextMenu() override;

    // At a position in back-buffer pixels, moved so that the whole menu is
    // on screen.
    void Show(const char* title, const float position[2]);
    // At the GUI cursor (back-buffer pixels).
    void ShowAtCursor(const char* title);
    void Hide();
    // The new item's index.
    int AddItem(const char* text, void* userData);
    void* GetSelectedUserData() const;
    bool WasClosed() const { return m_bClosed; }
    bool IsOpen() const;
    void GetPosition(float out[2]) const;

private:
    bool OnCloseClicked(const CEGUI::EventArgs& args);

    CEGUI::Listbox* m_pList;
    bool m_bClosed;
};
