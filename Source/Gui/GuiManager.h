// The layer between the game and the GUI library: starts it when the
// renderer starts, feeds it the mouse, the keyboard and the passing time,
// loads layouts with localised texts, creates and destroys windows, shows a
// drag icon under the cursor and shuts it down. Without a started GUI (the
// network peer, tests without one) windows are never made.
#pragma once

#include <string>

#include "Root/EventHook.h"
#include "Root/Manager.h"

namespace CEGUI
{
class EventArgs;
class Renderer;
class String;
class Window;
} // namespace CEGUI

class ASoundType;
class AGuiLogger;
class AGuiMapWriter;

// Plays the click sound for every push button and latches the click on the
// button (its user string "Clicked").
class AGuiCommonListener : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGuiCommonListener)
public:
    AGuiCommonListener();
    ~AGuiCommonListener() override;

    bool OnButtonClicked(const CEGUI::EventArgs& args);

private:
    ASoundType* m_pClickSound;
};

class AGuiManager : public AClientManagerTask
{
    GIMBREL_CLASS(AGuiManager)
public:
    enum
    {
        CURSOR_HIDDEN = 0,
        CURSOR_OVER_GUI = 1,
        CURSOR_SHOWN = 2,
    };
    typedef void (*TRendererDestroy)(CEGUI::Renderer* renderer);

    AGuiManager();
    ~AGuiManager() override;

    // Starts the GUI library on the renderer, which the GUI then owns and
    // destroys at Shutdown through destroy. Any failure is fatal ("Could not
    // load gui files"). Normally called by the render-start hook with the
    // GUI shader's renderer; headless tests pass a null renderer. Once
    // started, a renderer offered again is destroyed unused.
    void Start(CEGUI::Renderer* renderer, TRendererDestroy destroy);
    void Shutdown();
    bool IsStarted() const { return m_bStarted; }

    // The GUI library's log, "CEGUI.log" in the working folder unless set
    // before Start (tests that run side by side each keep their own).
    void SetLogFileName(const std::string& name) { m_LogFileName = name; }
    const std::string& GetLogFileName() const { return m_LogFileName; }

    static void HandleRenderStart(void* owner, void* event);
    static void HandleRenderStop(void* owner, void* event);
    static void HandleWindowResize(void* owner, void* event);

    void Run(float dt) override;

    // The layout "gui/layouts/<name>.xml" with its "Text" properties
    // translated, added to the parent (null: the root). Fatal when it cannot
    // be loaded; null when the GUI is not started.
    CEGUI::Window* LoadLayout(const char* name, CEGUI::Window* parent);
    // A window of the type; a null name becomes "W<n>" (n counts every
    // nameless window of the run from 1). Fatal when the library refuses it;
    // null when the GUI is not started.
    CEGUI::Window* CreateWindow(const char* type, const char* name, CEGUI::Window* parent);
    // Destroys the window and its children; null is ignored. Returns it.
    CEGUI::Window* DestroyWindow(CEGUI::Window* window);
    void GetDisplaySize(float out[2]) const;
    CEGUI::Window* GetRootWindow() const { return m_pRootWindow; }

    void SetCursorMode(int mode) { m_CursorMode = mode; }
    int GetCursorMode() const { return m_CursorMode; }
    // False in mode 0, true in mode 2, the mouse-over-GUI flag in mode 1.
    bool IsCursorVisible() const;
    bool IsMouseOverGui() const { return m_bMouseOverGui; }
    // An editable edit box has the keyboard.
    bool IsActiveChild() const { return m_bActiveChild; }
    // The windows below the root give up the keyboard (a click on the
    // scene behind them).
    void DeactivateRootChildren();
    // The cursor in back-buffer pixels, as the last step placed it.
    void GetCursorPosition(float out[2]) const;

    // Sends the keyboard's changes since the last input step; true when the
    // GUI took a character.
    bool InjectKeyboard();
    // The root window's active child gives up the keyboard.
    void DeactivateActiveChild();
    // Loads the imageset file unless its probe image ("Imageset/Image") is
    // already defined; a missing or broken file is fatal and named in the
    // log. Nothing when the GUI is not started.
    void LoadImageset(const char* file, const char* probeImage);

    void SetDragIcon(CEGUI::Window* icon, const float offset[2]);
    CEGUI::Window* GetDragIcon() const { return m_pDragIcon; }
    void ShowDragIcon();
    void HideDragIcon();

    // Test runs: rewrites the GUI map file (QUILL_TEST_GUI_MAP) when the
    // visible windows changed; the manager calls it after each step.
    void UpdateGuiMap();

private:
    void ApplyDisplaySize();

    bool m_bStarted;
    int m_CursorMode;
    bool m_bMouseOverGui;
    bool m_bActiveChild;
    CEGUI::Window* m_pRootWindow;
    CEGUI::Window* m_pDragIcon;
    float m_DragOffset[2];
    float m_CursorPosition[2];
    AGuiCommonListener* m_pCommonListener;
    AGuiLogger* m_pLogger;
    std::string m_LogFileName;
    CEGUI::Renderer* m_pRenderer;
    TRendererDestroy m_pDestroyRenderer;
    AGuiMapWriter* m_pMapWriter;
    CEGUI::Window* m_pCheckButton;
    AEventHook m_RenderStartHook;
    AEventHook m_RenderStopHook;
    AEventHook m_WindowResizeHook;
};

extern AGuiManager* g_pGuiManager;

// The GUI fonts by number: 0 "Normal-14", 1 "Normal-18", 2 "Title-24",
// 3 "Title-32", 4 "Title-48", 5 "Straight-10", 6 "Straight-16".
constexpr int kGuiFontCount = 7;
extern const char* const g_GuiFontNames[kGuiFontCount];
constexpr int kGuiDefaultFont = 1;

// One-byte characters by scan code (US layout); 0: the key types none.
constexpr int kScanCodeCharacterCount = 240;
// Each holds kScanCodeCharacterCount entries.
extern const char* const g_ScanCodeCharacters;
extern const char* const g_ScanCodeShiftedCharacters;
