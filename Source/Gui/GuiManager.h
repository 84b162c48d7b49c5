// The GUI manager as the renderer sees it: the GUI's own cursor and the
// drag icon. CEGUI is not started here yet, so the cursor stays hidden and
// the drag icon calls do nothing.
#pragma once

class AGuiManager
{
public:
    enum
    {
        CURSOR_HIDDEN = 0,
        CURSOR_OVER_GUI = 1,
        CURSOR_SHOWN = 2,
    };

    AGuiManager();
    ~AGuiManager();

    AGuiManager(const AGuiManager&) = delete;
    AGuiManager& operator=(const AGuiManager&) = delete;

    void SetCursorMode(int mode) { m_CursorMode = mode; }
    int GetCursorMode() const { return m_CursorMode; }
    // False in mode 0, true in mode 2, the mouse-over-GUI flag in mode 1.
    bool IsCursorVisible() const;
    void ShowDragIcon() {}
    void HideDragIcon() {}

private:
    int m_CursorMode;
    bool m_bMouseOverGui;
};

extern AGuiManager* g_pGuiManager;
