/*
 * Runs the CEGUI library for the game. The first render start that finds a renderer calls Start,
 * which creates the library, its fonts and the root window; later render starts and window resizes
 * only apply the display size. Run passes cursor, time and mouse buttons to the library and then
 * works out the cursor and typing flags, while InjectKeyboard passes the keys separately. Layouts
 * and windows go under the root unless a parent is given. Most methods do nothing until m_bStarted
 * is set, and a failed load ends in GuiFatal.
 */
#include "Gui/GuiManager.h"

#include <CEGUI/CEGUI.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Gui/GuiElement.h"
#include "Gui/GuiLogger.h"
#include "Gui/GuiMap.h"
#include "Gui/GuiResourceProvider.h"
#include "Input/InputManager.h"
#include "Locale/LocaleManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Render/GuiShader.h"
#include "Render/RenderDimensions.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundType.h"

AGuiManager* g_pGuiManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AGuiManager, AClientManagerTask, GIMBREL_FACTORY(AGuiManager), 1, -109, &g_pGuiManager,
                          nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiCommonListener, Gimbrel::TObject, GIMBREL_FACTORY(Gimbrel::TObject), 1, 0, nullptr,
                          nullptr)

const char* const g_GuiFontNames[kGuiFontCount] = {"Normal-14",   "Normal-18", "Title-24",   "Title-32",
                                                    "Title-48",    "Straight-10", "Straight-16"};

namespace
{
const char kLocation[] = "Source/Gui/AGuiManager";
const char kRootName[] = "root_wnd";
const char kClickSound[] = "guiclick";
// The running number of nameless windows, over the whole run.
int s_NamelessCount = 0;

// Callers count on this not returning: after their catch blocks they go on without checking for a
// failure.
[[noreturn]] void GuiFatal(const char* message)
{
    SetCriticalErrorLocation(kLocation, 0);
    CriticalError("%s", message);
}

// The layout loader calls this for the properties it reads. Only "Text" is changed: its value is
// taken as a localisation key, and a key without a text is shown as it stands. Returning true lets
// the property be set.
bool TranslateLayoutProperty(CEGUI::Window*, CEGUI::String& name, CEGUI::String& value, void*)
{
    if (name == "Text")
    {
        const std::string key = value.c_str();
        const char* text = GetLocalisedText(key.c_str());
        value = GuiText(text ? text : key.c_str());
    }
    return true;
}

// The mouse buttons the GUI hears, in the order they are sent.
const struct
{
    int code;
    CEGUI::MouseButton button;
} kMouseButtons[] = {
    {MOUSE_LEFT, CEGUI::LeftButton},
    {MOUSE_RIGHT, CEGUI::RightButton},
    {MOUSE_MIDDLE, CEGUI::MiddleButton},
};

// An edit box that takes typing has the keyboard.
bool TakesTyping(const CEGUI::Window* window)
{
    if (const auto* edit = dynamic_cast<const CEGUI::Editbox*>(window))
        return !edit->isReadOnly();
    if (const auto* edit = dynamic_cast<const CEGUI::MultiLineEditbox*>(window))
        return !edit->isReadOnly();
    return false;
}
} // namespace

// The scan-code character tables (US layout).
namespace
{
// Both tables are indexed by scan code; a zero means the key types nothing. A row fills
// consecutive codes from its first one: Row(2, ...) puts '1' at 2, '0' at 11 and '-' at 12, with
// '_' at 12 in the shifted table.
struct ACharacterTables
{
    char plain[kScanCodeCharacterCount] = {};
    char shifted[kScanCodeCharacterCount] = {};
    constexpr void Row(int first, const char* a, const char* b)
    {
        // The loop ends at the end of a, so b must be at least as long.
        for (int i = 0; a[i]; ++i)
        {
            plain[first + i] = a[i];
            shifted[first + i] = b[i];
        }
    }
    constexpr ACharacterTables()
    {
        Row(2, "1234567890-=", "!@#$%^&*()_+");
        // Letters are lower case in the shifted table as well; InjectCharacter makes them
        // capitals.
        Row(16, "qwertyuiop[]", "qwertyuiop{}");
        Row(30, "asdfghjkl;'`", "asdfghjkl:\"~");
        Row(43, "\\zxcvbnm,./", "|zxcvbnm<>?");
        Row(55, "*", "*");
        Row(57, " ", " ");
        Row(71, "789-456+1230", "789-456+1230");
        Row(96, "=", "=");
        Row(99, ":_", ":_");
        Row(116, "/", "/");
    }
};
constexpr ACharacterTables kCharacterTables;
} // namespace

// Both pointers are constants fixed at compile time, so static initialisers elsewhere can use them
// in any order.
const char* const g_ScanCodeCharacters = kCharacterTables.plain;
const char* const g_ScanCodeShiftedCharacters = kCharacterTables.shifted;

AGuiCommonListener::AGuiCommonListener()
    : m_pClickSound(g_pSoundManager ? g_pSoundManager->GetSoundType(kClickSound) : nullptr)
{
    // Subscribing at the global event set hears the clicks of push buttons in general, so the
    // windows need no subscription of their own for the sound and the latch.
    CEGUI::GlobalEventSet::getSingleton().subscribeEvent(
        CEGUI::PushButton::EventNamespace + "/" + CEGUI::PushButton::EventClicked,
        CEGUI::Event::Subscriber(&AGuiCommonListener::OnButtonClicked, this));
}

AGuiCommonListener::~AGuiCommonListener()
{
    // The pointer form is used because the event set may already be gone, which getSingleton would
    // not allow.
    if (CEGUI::GlobalEventSet* events = CEGUI::GlobalEventSet::getSingletonPtr())
        events->removeEvent(CEGUI::PushButton::EventNamespace + "/" + CEGUI::PushButton::EventClicked);
}

bool AGuiCommonListener::OnButtonClicked(const CEGUI::EventArgs& args)
{
    const auto& windowArgs = static_cast<const CEGUI::WindowEventArgs&>(args);
    if (windowArgs.window)
        LatchGuiButton(windowArgs.window);
    // Null when there was no sound manager at construction or it gave no such sound; clicks are
    // then silent.
    if (m_pClickSound)
    {
        ASoundHandle handle;
        m_pClickSound->PlayDefault(handle);
    }
    return true;
}

// Only the hooks are attached here. The library itself waits for HandleRenderStart, since it
// cannot be created without a renderer.
AGuiManager::AGuiManager()
    : AClientManagerTask(5500, true), m_bStarted(false), m_CursorMode(CURSOR_OVER_GUI), m_bMouseOverGui(false),
      m_bActiveChild(false), m_pRootWindow(nullptr), m_pDragIcon(nullptr), m_DragOffset{0.0f, 0.0f},
      m_CursorPosition{0.0f, 0.0f}, m_pCommonListener(nullptr), m_pLogger(nullptr), m_LogFileName("CEGUI.log"), m_pRenderer(nullptr),
      m_pDestroyRenderer(nullptr), m_pMapWriter(nullptr), m_pCheckButton(nullptr)
{
    g_pGuiManager = this;
    m_RenderStartHook.AttachRenderStart(this, &AGuiManager::HandleRenderStart, 0);
    m_RenderStopHook.AttachRenderStop(this, &AGuiManager::HandleRenderStop, 0);
    m_WindowResizeHook.AttachWindowsResize(this, &AGuiManager::HandleWindowResize, 0);
}

AGuiManager::~AGuiManager()
{
    Shutdown();
    // Cleared only if it still points here, so a manager made later keeps its place.
    if (g_pGuiManager == this)
        g_pGuiManager = nullptr;
    // The hooks carry this object as their owner, so they must be detached before it is gone.
    m_RenderStartHook.DetachRenderStart();
    m_RenderStopHook.DetachRenderStop();
    m_WindowResizeHook.DetachWindowsResize();
}

void AGuiManager::HandleRenderStart(void* owner, void*)
{
    AGuiManager* self = static_cast<AGuiManager*>(owner);
    if (!self->m_bStarted)
    {
        // Without a renderer nothing is started and the next render start tries again. The destroy
        // function goes along because the manager takes the renderer over.
        if (g_pGuiShader && g_pGuiShader->GetRenderer())
            self->Start(g_pGuiShader->GetRenderer(), &Platform::DestroyGuiRenderer);
        return;
    }
    // A reset may have resized the back buffer.
    self->ApplyDisplaySize();
}

// A render stop releases nothing: the windows stay, and the next render start finds m_bStarted set
// and only applies the size.
void AGuiManager::HandleRenderStop(void*, void*)
{
}

void AGuiManager::HandleWindowResize(void* owner, void*)
{
    AGuiManager* self = static_cast<AGuiManager*>(owner);
    if (self->m_bStarted && g_pGuiShader)
        self->ApplyDisplaySize();
}

// Tells the renderer and then the library how large the display is. The back buffer's size is used
// when it is known, otherwise the size the renderer already has.
void AGuiManager::ApplyDisplaySize()
{
    if (!m_bStarted)
        return;
    float size[2] = {m_pRenderer->getDisplaySize().d_width, m_pRenderer->getDisplaySize().d_height};
    if (g_pRenderDimensions && g_pRenderDimensions->m_BackBufferWidth > 0)
    {
        size[0] = float(g_pRenderDimensions->m_BackBufferWidth);
        size[1] = float(g_pRenderDimensions->m_BackBufferHeight);
    }
    // When the shader holds this same renderer the size goes through the shader; a renderer given
    // to Start from elsewhere is set directly.
    if (g_pGuiShader && g_pGuiShader->GetRenderer() == m_pRenderer)
        g_pGuiShader->SetDisplaySize(size[0], size[1]);
    else
        m_pRenderer->setDisplaySize(CEGUI::Sizef(size[0], size[1]));
    CEGUI::System::getSingleton().notifyDisplaySizeChanged(CEGUI::Sizef(size[0], size[1]));
    // A null area lets the cursor move over the whole display.
    CEGUI::System::getSingleton().getDefaultGUIContext().getMouseCursor().setConstraintArea(nullptr);
}

// Takes over the renderer together with the function that destroys it, which Shutdown calls later.
// With a null destroy function the renderer is left to the caller. A null renderer is ignored and
// leaves the manager unstarted.
void AGuiManager::Start(CEGUI::Renderer* renderer, TRendererDestroy destroy)
{
    if (!renderer)
        return;
    if (m_bStarted)
    {
        // A second start changes nothing; the renderer offered is still ours.
        if (renderer != m_pRenderer && destroy)
            destroy(renderer);
        return;
    }
    try
    {
        CEGUI::Exception::setStdErrEnabled(false);
        // The logger must exist before System::create, which would otherwise make a default one.
        // Its file is opened first so that the messages of the creation are in it.
        m_pLogger = new AGuiLogger();
        m_pLogger->setLogFilename(m_LogFileName.c_str());
        CEGUI::System::create(*renderer, &g_GuiResourceProvider, nullptr, nullptr, nullptr, "",
                              m_LogFileName.c_str());
        // Set before the rest of the loading because ApplyDisplaySize, called just below, returns
        // at once without it; it also reads m_pRenderer.
        m_bStarted = true;
        m_pRenderer = renderer;
        m_pDestroyRenderer = destroy;
        ApplyDisplaySize();

        // Files named inside a scheme are looked up in these default groups, so they are set
        // before the first scheme is loaded.
        CEGUI::Scheme::setDefaultResourceGroup("schemes");
        CEGUI::ImageManager::setImagesetDefaultResourceGroup("imagesets");
        CEGUI::Font::setDefaultResourceGroup("fonts");
        CEGUI::WidgetLookManager::setDefaultResourceGroup("looknfeel");
        CEGUI::WindowManager::setDefaultResourceGroup("layouts");

        CEGUI::SchemeManager::getSingleton().createFromFile("gui/schemes/TaharezLook.scheme");
        CEGUI::ImageManager::getSingleton().loadImageset("gui/imagesets/GameIcons.imageset");
        CEGUI::ImageManager::getSingleton().loadImageset("gui/imagesets/Title.imageset");
        CEGUI::SchemeManager::getSingleton().createFromFile("gui/schemes/Quillmoor.scheme");
        // The font names double as file names: "Title-24" is read from "gui/fonts/Title-24.font".
        // A name without its file makes the start fail.
        for (const char* font : g_GuiFontNames)
        {
            char path[256];
            std::snprintf(path, sizeof(path), "gui/fonts/%s.font", font);
            CEGUI::FontManager::getSingleton().createFromFile(path);
        }
        // The alias must be there before the root window is created below, which asks for the type
        // by this name.
        CEGUI::WindowFactoryManager::getSingleton().addWindowTypeAlias("DefaultGUISheet", "DefaultWindow");

        CEGUI::GUIContext& ctx = CEGUI::System::getSingleton().getDefaultGUIContext();
        ctx.getMouseCursor().setDefaultImage("TaharezLook/MouseArrow");
        ctx.getMouseCursor().setImage("TaharezLook/MouseArrow");
        ctx.setDefaultTooltipType("TaharezLook/Tooltip");
        ctx.setDefaultFont(g_GuiFontNames[kGuiDefaultFont]);
        m_pRootWindow = CEGUI::WindowManager::getSingleton().createWindow("DefaultGUISheet", kRootName);
        // Full scale and no pixel offset in both directions, so the root follows later changes of
        // the display size.
        m_pRootWindow->setSize(CEGUI::USize(CEGUI::UDim(1.0f, 0.0f), CEGUI::UDim(1.0f, 0.0f)));
        ctx.setRootWindow(m_pRootWindow);
        // Made last, since its constructor needs the global event set that comes with the system.
        m_pCommonListener = new AGuiCommonListener();
    }
    catch (const CEGUI::Exception& e)
    {
        LogError("Gui start failed: %s\n", e.getMessage().c_str());
        GuiFatal("Could not load gui files");
    }
    catch (const std::exception& e)
    {
        LogError("Gui start failed: %s\n", e.what());
        GuiFatal("Could not load gui files");
    }
    // An unset or empty variable leaves the writer null, and UpdateGuiMap then does nothing.
    if (const char* map = std::getenv("QUILL_TEST_GUI_MAP"); map && *map)
        m_pMapWriter = new AGuiMapWriter(map);
    // Test runs: the driver's own check dialog, its button's clicks logged.
    if (const char* check = std::getenv("QUILL_TEST_GUI_CHECK"); check && *check)
        m_pCheckButton = FindGuiWidget(LoadLayout("GuiCheck", nullptr), "Press");
}

// Takes everything down in the reverse of its dependencies: the map writer and listener, the
// library, the renderer, and the logger at the end. A second call finds m_bStarted false and has
// nothing left to do.
void AGuiManager::Shutdown()
{
    if (!m_bStarted)
    {
        // Start makes the logger before it sets m_bStarted, so a start cut short in between can
        // leave one behind.
        delete m_pLogger;
        m_pLogger = nullptr;
        return;
    }
    delete m_pMapWriter;
    m_pMapWriter = nullptr;
    try
    {
        // The listener removes its event from the global set, so it goes while the system still
        // exists.
        delete m_pCommonListener;
        m_pCommonListener = nullptr;
        // The library is destroyed before the renderer because it still uses the renderer to free
        // its textures and geometry.
        CEGUI::System::destroy();
        // The shader forgets a renderer it still holds: one destroy.
        if (g_pGuiShader && g_pGuiShader->GetRenderer() == m_pRenderer)
            g_pGuiShader->ReleaseRenderer();
        if (m_pDestroyRenderer)
            m_pDestroyRenderer(m_pRenderer);
        ReleaseGuiPileAllocator();
    }
    catch (const CEGUI::Exception& e)
    {
        LogError("Gui shutdown failed: %s\n", e.getMessage().c_str());
        GuiFatal("Failure during gui shutdown");
    }
    // Deleted only now, as the library writes to the log during its own shutdown.
    delete m_pLogger;
    m_pLogger = nullptr;
    m_pRenderer = nullptr;
    m_pDestroyRenderer = nullptr;
    // The windows went with the system, so these pointers are dropped. With m_bStarted false
    // again, a later Start begins afresh.
    m_pRootWindow = nullptr;
    m_pDragIcon = nullptr;
    m_pCheckButton = nullptr;
    m_bStarted = false;
}

// Goes through the root's direct children only. The typing flag is cleared here at once instead of
// at the next Run.
void AGuiManager::DeactivateRootChildren()
{
    if (!m_bStarted || !m_pRootWindow)
        return;
    for (size_t i = 0; i < m_pRootWindow->getChildCount(); ++i)
    {
        CEGUI::Window* child = m_pRootWindow->getChildAtIdx(i);
        if (child->isActive())
            child->deactivate();
    }
    m_bActiveChild = false;
}

// The order matters: the cursor is placed first so that button presses reach the window now under
// it, and the flags are worked out last, from the state the input has left behind.
void AGuiManager::Run(float dt)
{
    if (!m_bStarted)
        return;
    CEGUI::System& system = CEGUI::System::getSingleton();
    CEGUI::GUIContext& ctx = system.getDefaultGUIContext();

    D3DXVECTOR2 cursor(0.0f, 0.0f);
    if (g_pInputManager)
    {
        float client[2];
        g_pInputManager->GetCursorClientPosition(client);
        cursor = D3DXVECTOR2(client[0], client[1]);
        // The GUI's display size is that of the back buffer, so a position in the window's client
        // area is converted to it first.
        if (g_pRenderDimensions)
            g_pRenderDimensions->ClientToBackBuffer(&cursor);
    }
    m_CursorPosition[0] = cursor.x;
    m_CursorPosition[1] = cursor.y;
    ctx.injectMousePosition(cursor.x, cursor.y);
    // A move of nothing is ignored: the window under the mouse is asked anew.
    ctx.updateWindowContainingMouse();

    // The system's pulse steps the animations, the context's pulse goes to its windows; both are
    // needed.
    system.injectTimePulse(dt);
    ctx.injectTimePulse(dt);
    if (CEGUI::Tooltip* tooltip = ctx.getDefaultTooltipObject())
    {
        // With no hover time a tooltip shows at once, and a display time of zero keeps it from
        // timing out.
        tooltip->setHoverTime(0.0f);
        tooltip->setDisplayTime(0.0f);
    }

    if (g_pInputManager)
    {
        const uint8_t* now = g_pInputManager->GetCurrentSnapshot();
        const uint8_t* before = g_pInputManager->GetPreviousSnapshot();
        // A button is sent only when it differs between the two snapshots, so a held one gives a
        // single press. New presses of the three buttons go out before releases.
        for (const auto& b : kMouseButtons)
            if (g_pInputManager->IsDown(b.code, now) && !g_pInputManager->IsDown(b.code, before))
                ctx.injectMouseButtonDown(b.button);
        for (const auto& b : kMouseButtons)
            if (!g_pInputManager->IsDown(b.code, now) && g_pInputManager->IsDown(b.code, before))
                ctx.injectMouseButtonUp(b.button);
    }

    const CEGUI::Window* under = ctx.getWindowContainingMouse();
    // The root covers the whole display, so being over it alone counts as being over the game.
    m_bMouseOverGui = under && under != m_pRootWindow;
    const CEGUI::Window* active = m_pRootWindow->getActiveChild();
    // An active window is not enough: a button or a read-only box leaves the flag false.
    m_bActiveChild = active && active != m_pRootWindow && TakesTyping(active);
    // Hidden wins over all else and shown needs no window; in the remaining mode the cursor
    // appears only over the GUI. IsCursorVisible follows the same rule.
    ctx.getMouseCursor().setVisible(m_CursorMode != CURSOR_HIDDEN &&
                                    (m_CursorMode == CURSOR_SHOWN || m_bMouseOverGui));
    if (m_pCheckButton && WasGuiButtonClicked(m_pCheckButton))
    {
        LogInfo("GuiCheck clicked\n");
        FlushLogFile();
    }
    UpdateGuiMap();
}

namespace
{
// The character a key types, given to the GUI; whether the GUI took it.
bool InjectCharacter(CEGUI::GUIContext& ctx, int code, bool shift)
{
    char c = shift ? g_ScanCodeShiftedCharacters[code] : g_ScanCodeCharacters[code];
    // The shifted table has letters in lower case, so 'a' becomes 'A' here, while '1' has already
    // become '!' through the table.
    if (shift && c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    // A key without a character gives false and injects nothing.
    return c && ctx.injectChar(CEGUI::String::value_type(static_cast<unsigned char>(c)));
}
} // namespace

// Passes on the key changes since the last step and returns true if the GUI took at least one
// typed character. Key presses that type nothing do not count. The event list is used when there
// is one, even an empty one; a negative count falls back to comparing snapshots.
bool AGuiManager::InjectKeyboard()
{
    if (!m_bStarted || !g_pInputManager)
        return false;
    CEGUI::GUIContext& ctx = CEGUI::System::getSingleton().getDefaultGUIContext();
    const uint8_t* now = g_pInputManager->GetCurrentSnapshot();
    const uint8_t* before = g_pInputManager->GetPreviousSnapshot();
    bool consumed = false;
    const uint16_t* events = nullptr;
    const int count = g_pInputManager->GetKeyEvents(&events);
    if (count >= 0)
    {
        // Presses and releases in the order they came: keys typed within one
        // frame keep their order and a doubled letter stays doubled.
        auto downAtStart = [&](int key) {
            // A key's first event tells its state before the list: a release means it was down, a
            // press that it was up. Without an event it has not changed, so the current snapshot
            // is right. With shift released and then 'a' pressed, shift starts as down, goes up at
            // its event, and 'a' is typed in lower case.
            for (int i = 0; i < count; ++i)
                if ((events[i] & 0xFF) == key)
                    return (events[i] & INPUT_KEY_RELEASE) != 0;
            return g_pInputManager->IsDown(key, now);
        };
        bool leftShift = downAtStart(KEY_LSHIFT), rightShift = downAtStart(KEY_RSHIFT);
        for (int i = 0; i < count; ++i)
        {
            // The low eight bits are the scan code; the release flag is tested apart from them.
            const int code = events[i] & 0xFF;
            const bool release = (events[i] & INPUT_KEY_RELEASE) != 0;
            if (code < 1 || code > 237)
                continue;
            // The shift state changes before the key is handled, so the following keys see it. The
            // shift keys themselves are still sent to the GUI.
            if (code == KEY_LSHIFT)
                leftShift = !release;
            else if (code == KEY_RSHIFT)
                rightShift = !release;
            if (release)
            {
                ctx.injectKeyUp(CEGUI::Key::Scan(code));
                continue;
            }
            ctx.injectKeyDown(CEGUI::Key::Scan(code));
            if (InjectCharacter(ctx, code, leftShift || rightShift))
                consumed = true;
        }
        // Run has its own call; this one also takes in what the typing changed.
        UpdateGuiMap();
        return consumed;
    }
    // Snapshots hold no order, so one shift state serves all the keys of the step and they are
    // sent by rising scan code.
    const bool shift = g_pInputManager->IsDown(KEY_LSHIFT, now) || g_pInputManager->IsDown(KEY_RSHIFT, now);
    for (int code = 1; code <= 237; ++code)
    {
        const bool down = g_pInputManager->IsDown(code, now), wasDown = g_pInputManager->IsDown(code, before);
        if (down && !wasDown)
        {
            ctx.injectKeyDown(CEGUI::Key::Scan(code));
            if (InjectCharacter(ctx, code, shift))
                consumed = true;
        }
        else if (!down && wasDown)
            ctx.injectKeyUp(CEGUI::Key::Scan(code));
    }
    UpdateGuiMap();
    return consumed;
}

// Loads a layout with its texts translated and hangs it under the parent, or under the root
// without one. "GuiCheck" is read from "gui/layouts/GuiCheck.xml". Null is returned only before
// the start; a layout that fails to load is fatal.
CEGUI::Window* AGuiManager::LoadLayout(const char* name, CEGUI::Window* parent)
{
    if (!m_bStarted)
        return nullptr;
    char path[256];
    std::snprintf(path, sizeof(path), "gui/layouts/%s.xml", name ? name : "");
    CEGUI::Window* window = nullptr;
    try
    {
        window = CEGUI::WindowManager::getSingleton().loadLayoutFromFile(path, "", &TranslateLayoutProperty, nullptr);
    }
    catch (const CEGUI::Exception& e)
    {
        LogError("Gui layout '%s' failed: %s\n", path, e.getMessage().c_str());
        window = nullptr;
    }
    // Reached both after an exception and when the loader returned no window.
    if (!window)
    {
        char message[300];
        std::snprintf(message, sizeof message, "Could not load gui layout file '%s'", path);
        GuiFatal(message);
    }
    (parent ? parent : m_pRootWindow)->addChild(window);
    return window;
}

// Unlike DeactivateRootChildren, this takes only the innermost active window and leaves
// m_bActiveChild as it was until the next Run.
void AGuiManager::DeactivateActiveChild()
{
    if (!m_bStarted || !m_pRootWindow)
        return;
    if (CEGUI::Window* active = m_pRootWindow->getActiveChild())
        active->deactivate();
}

void AGuiManager::LoadImageset(const char* file, const char* probeImage)
{
    if (!m_bStarted)
        return;
    bool loaded = false;
    try
    {
        // The probe is an image of the set: if it is defined, the set is taken as loaded and the
        // file is not read again. A null probe loads without asking.
        if (probeImage && CEGUI::ImageManager::getSingleton().isDefined(probeImage))
            return;
        CEGUI::ImageManager::getSingleton().loadImageset(file ? file : "", "");
        loaded = true;
    }
    catch (const CEGUI::Exception& e)
    {
        LogError("Gui imageset '%s' failed: %s\n", file ? file : "", e.getMessage().c_str());
    }
    if (!loaded)
        GuiFatal("Could not load gui imageset file");
}

CEGUI::Window* AGuiManager::CreateWindow(const char* type, const char* name, CEGUI::Window* parent)
{
    if (!m_bStarted)
        return nullptr;
    char autoName[32];
    if (!name)
    {
        // Gives "W1", "W2" and so on. The counter is not reset by Shutdown, so the names do not
        // repeat after a restart.
        std::snprintf(autoName, sizeof(autoName), "W%i", ++s_NamelessCount);
        name = autoName;
    }
    CEGUI::Window* window = nullptr;
    try
    {
        // Adding to the parent is inside the try as well, because the library throws when a
        // sibling already has the name.
        window = CEGUI::WindowManager::getSingleton().createWindow(type ? type : "", name);
        (parent ? parent : m_pRootWindow)->addChild(window);
    }
    catch (const CEGUI::Exception& e)
    {
        LogError("Failed to create gui window '%s' of type '%s': %s\n", name, type ? type : "",
                 e.getMessage().c_str());
        GuiFatal("Could not create gui window");
    }
    return window;
}

// The pointer returned is the argument itself; after a destroy it must not be followed.
CEGUI::Window* AGuiManager::DestroyWindow(CEGUI::Window* window)
{
    if (window && m_bStarted)
    {
        // Forgotten first, so that ShowDragIcon and HideDragIcon do not touch a destroyed window.
        if (window == m_pDragIcon)
            m_pDragIcon = nullptr;
        CEGUI::WindowManager::getSingleton().destroyWindow(window);
    }
    return window;
}

void AGuiManager::GetDisplaySize(float out[2]) const
{
    // Before the start the size reads as zero by zero.
    out[0] = out[1] = 0.0f;
    if (!m_bStarted)
        return;
    const CEGUI::Sizef& size = m_pRenderer->getDisplaySize();
    out[0] = size.d_width;
    out[1] = size.d_height;
}

bool AGuiManager::IsCursorVisible() const
{
    if (m_CursorMode == CURSOR_HIDDEN)
        return false;
    if (m_CursorMode == CURSOR_SHOWN)
        return true;
    // This is the finding of the last Run, not a fresh look.
    return m_bMouseOverGui;
}

// The position is in back-buffer pixels, as the last Run stored it.
void AGuiManager::GetCursorPosition(float out[2]) const
{
    out[0] = m_CursorPosition[0];
    out[1] = m_CursorPosition[1];
}

// Remembers the icon and leaves it hidden until ShowDragIcon. A null icon ends the drag without
// touching the earlier window, and a null offset counts as zero.
void AGuiManager::SetDragIcon(CEGUI::Window* icon, const float offset[2])
{
    m_pDragIcon = icon;
    m_DragOffset[0] = offset ? offset[0] : 0.0f;
    m_DragOffset[1] = offset ? offset[1] : 0.0f;
    if (!icon)
        return;
    // Scale zero makes these plain pixels: a cursor at 100 with an offset of -16 puts the icon at
    // 84.
    icon->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, m_CursorPosition[0] + m_DragOffset[0]),
                                      CEGUI::UDim(0.0f, m_CursorPosition[1] + m_DragOffset[1])));
    icon->hide();
    icon->setAlwaysOnTop(true);
}

// Run does not move the icon, so this must be called again whenever it should follow the cursor.
void AGuiManager::ShowDragIcon()
{
    if (!m_pDragIcon)
        return;
    m_pDragIcon->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, m_CursorPosition[0] + m_DragOffset[0]),
                                             CEGUI::UDim(0.0f, m_CursorPosition[1] + m_DragOffset[1])));
    m_pDragIcon->show();
}

// The icon stays remembered, so ShowDragIcon can bring it back.
void AGuiManager::HideDragIcon()
{
    if (m_pDragIcon)
        m_pDragIcon->hide();
}

void AGuiManager::UpdateGuiMap()
{
    if (m_pMapWriter && m_bStarted)
        m_pMapWriter->Update(m_pRootWindow);
}
