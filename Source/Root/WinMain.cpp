/*
 * Runs the program from start to exit: takes name and folder from the executable path, loads the
 * settings, opens the window, starts the system, loops and tears it all down. A pass of the loop
 * either dispatches one window message or, with the queue empty, runs the due fixed steps, then
 * draws and paces a frame. An accumulator carries unspent time between frames, so game steps keep
 * one length whatever the frame rate. Quit reaches the loop in two ways, through the system
 * manager's flag and the platform's posted quit. The main window, g_ProgramName and the critical
 * error flag are globals shared by the functions here.
 */
#include "Root/WinMain.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Gimbrel/Timer.h"
#include "Network/NetworkSettings.h"
#include "Platform/System/System.h"
#include "Platform/Window/Input.h"
#include "Platform/Window/MessageBox.h"
#include "Platform/Window/RendererThreads.h"
#include "Platform/Window/Window.h"
#include "Render/RenderConVars.h"
#include "Render/RenderManager.h"
#include "Root/CommandLine.h"
#include "Root/ConsoleManager.h"
#include "Root/EventHook.h"
#include "Root/FileManager.h"
#include "Root/FramePacer.h"
#include "Root/SystemManager.h"
#include "State/PlayTestHooks.h"

const char* g_ProgramName = nullptr;
void* g_hInstance = nullptr;
Platform::Window* g_hMainWindow = nullptr;
char g_WindowTitle[100] = "";
char g_WindowClassName[100] = "";
bool g_bInCriticalError = false;

const float kFixedStep = 1.0f / 30.0f;
const float kMaxAccumulatedTime = 0.1f;

namespace
{
const char* const kProductName = "Quillmoor";
const char* const kProductClassName = "QUILLMOOR";

char s_ExecutablePath[1024];

// Indexed by allocator group minus 5. The naming loop in WinMain runs over groups 5 to 21 and
// takes exactly these 17 entries, so table and loop bounds must change together. Group 10, for
// example, gets AMEMORY_GROUP_WORLD.
const char* const kMemoryGroupNames[] = {
    "AMEMORY_GROUP_NONE",        "AMEMORY_GROUP_RENDER",         "AMEMORY_GROUP_STATE",
    "AMEMORY_GROUP_UNIT",        "AMEMORY_GROUP_PARTICLE",       "AMEMORY_GROUP_WORLD",
    "AMEMORY_GROUP_PHYSICS",     "AMEMORY_GROUP_RANDMAP_INIT",   "AMEMORY_GROUP_RANDMAP_USE",
    "AMEMORY_GROUP_TERRAIN",     "AMEMORY_GROUP_NETWORK",        "AMEMORY_GROUP_NETWORK_ENGINE",
    "AMEMORY_GROUP_GUI",         "AMEMORY_GROUP_INVENTORY",      "AMEMORY_GROUP_CHARACTER",
    "AMEMORY_GROUP_SOUND",       "AMEMORY_GROUP_LOCALE",
};

// Test runs: QUILL_TEST_CLOSE_AFTER_FRAMES=N closes the window after N
// frames of the main loop (0: as soon as the window exists, so the close
// arrives during start-up). -1 when not set.
int GetTestCloseFrames()
{
    const char* value = std::getenv("QUILL_TEST_CLOSE_AFTER_FRAMES");
    if (!value || !value[0])
        return -1;
    const int frames = std::atoi(value);
    return frames < 0 ? -1 : frames;
}

// Test runs: QUILL_TEST_KEYS="frame:code,..." presses and releases the
// key of each scan code (decimal) just before the fixed steps of that main
// loop frame (frames count from 1), as the event pump would.
struct TestKey
{
    int frame;
    int code;
};

// Reads entries up to the first one that does not parse; those before it are kept, and the warning
// quotes the text from the bad entry on. "5:28,9:1" gives the two keys {5, 28} and {9, 1}.
std::vector<TestKey> GetTestKeys()
{
    std::vector<TestKey> keys;
    const char* text = std::getenv("QUILL_TEST_KEYS");
    while (text && *text)
    {
        char* end = nullptr;
        const long frame = std::strtol(text, &end, 10);
        if (end == text || *end != ':')
            break;
        const char* codeText = end + 1;
        const long code = std::strtol(codeText, &end, 10);
        if (end == codeText || frame < 1 || frame > INT_MAX || code < 1 || code > 255)
            break;
        keys.push_back({int(frame), int(code)});
        text = (*end == ',') ? end + 1 : end;
    }
    if (text && *text)
        LogWarning("QUILL_TEST_KEYS: cannot read '%s'\n", text);
    return keys;
}

// Test runs: QUILL_TEST_NET="--bind ADDR --port N ..." gives the transport
// settings of every session of this run (the network tool's options).
void ApplyTestNetworkSettings()
{
    const char* text = std::getenv("QUILL_TEST_NET");
    if (!text || !*text)
        return;
    ApplyNetworkOptionText(text, GetNetworkSettings());
    LogInfo("QUILL_TEST_NET: %s\n", text);
}

char* LastSeparator(char* path)
{
    char* slash = std::strrchr(path, '/');
    char* backslash = std::strrchr(path, '\\');
    return slash > backslash ? slash : backslash;
}
} // namespace

// Works in place and returns a pointer into path, which must therefore outlive the result.
// "/games/quill.test.exe" gives "quill.test"; a name such as ".exe" is cut to nothing and falls
// back to the product name.
const char* ExtractProgramName(char* path)
{
    if (!path)
        return kProductName;
    char* separator = LastSeparator(path);
    char* name = separator ? separator + 1 : path;
    // Only a dot inside the name itself ends it.
    if (char* dot = std::strrchr(name, '.'))
        *dot = '\0';
    return name[0] ? name : kProductName;
}

void InitProgramPaths()
{
    if (!Platform::GetExecutablePath(s_ExecutablePath, sizeof(s_ExecutablePath)))
        s_ExecutablePath[0] = '\0';

    // The current folder: the folder that holds the executable.
    if (char* separator = LastSeparator(s_ExecutablePath))
    {
        // The separator is cut out only while the folder is set; ExtractProgramName below needs it
        // back to find where the name starts.
        const char saved = *separator;
        *separator = '\0';
        // An executable in the root, such as "/quill", leaves an empty folder text, hence the
        // explicit root.
        if (s_ExecutablePath[0])
            Platform::SetCurrentFolder(s_ExecutablePath);
        else
            Platform::SetCurrentFolder("/");
        *separator = saved;
    }
    g_ProgramName = ExtractProgramName(s_ExecutablePath);
}

namespace
{
// The game ends with a failing exit code, its log flushed; no core.
[[noreturn]] void EndAfterCriticalError()
{
    // _Exit runs no destructors or exit handlers and need not flush the streams, so both flushes
    // have to come first.
    FlushLogFile();
    std::fflush(nullptr);
    std::_Exit(1);
}
} // namespace

[[noreturn]] void CriticalErrorHandler(const char* text)
{
    LogError("CriticalErrorHandler(%s)\n", text ? text : "");
    // An error raised while the first one is being handled, for example by the message box, ends
    // the process here instead of opening box after box.
    if (g_bInCriticalError)
    {
        LogError("CriticalErrorHandler: recursive abort\n");
        EndAfterCriticalError();
    }
    g_bInCriticalError = true;

    if (!g_pRenderManager || g_pRenderManager->IsWindowed())
    {
        LogError("CriticalErrorHandler: showing popup\n");
        char message[200];
        FormatString200(message,
                        "An error occurred and this program must exit.\nPlease see the support web "
                        "page for more details.\nThe error was:\n%s",
                        text ? text : "(unknown)");
        if (!Platform::ShowErrorMessageBox("Error occurred", message))
            LogError("CriticalErrorHandler: popup skipped (no interactive display)\n");
    }
    LogError("CriticalErrorHandler: finishing\n");
    EndAfterCriticalError();
}

long MainWindowProc(const Platform::WindowMessage& message)
{
    switch (message.kind)
    {
    case Platform::WindowMessageKind::Destroy:
        // This only posts the quit; the main loop sees it through IsQuitPosted at the top of a
        // later pass and leaves.
        Platform::PostQuitMessage(0);
        return 0;
    case Platform::WindowMessageKind::Size:
        if (!g_bInCriticalError)
        {
            AWindowsResizeEvent event;
            SendWindowsResizeEvent(&event);
        }
        return 0;
    case Platform::WindowMessageKind::Paint:
        return 0;
    case Platform::WindowMessageKind::SetCursor:
        Platform::HideCursor();
        return 1;
    default:
        return Platform::DefaultWindowProc(message);
    }
}

// Has to run before CreateMainWindow, so that messages of the new window find their procedure. It
// has no failing path: the test in WinMain can fail only through CreateMainWindow.
bool RegisterMainWindowClass(void*)
{
    Platform::SetWindowProc(&MainWindowProc);
    return true;
}

namespace
{

// The size the game falls back to when the wanted window cannot be made.
constexpr int kFallbackWidth = 800;
constexpr int kFallbackHeight = 600;

// Whether a window of the wanted size fits the desktop; true when the
// desktop cannot be asked.
bool FitsDesktop(const Platform::WindowDesc& desc)
{
    Platform::DisplayModeDesc desktop;
    if (!Platform::GetDesktopDisplayMode(0, desktop) || desktop.width <= 0 || desktop.height <= 0)
        return true;
    return desc.width <= desktop.width && desc.height <= desktop.height;
}

} // namespace

// Tries the wanted window once, then an 800 x 600 window as the second attempt. A windowed size
// larger than the desktop skips the first attempt. The title and the display variables must be set
// before the call.
bool CreateMainWindow(void* instance, int)
{
    g_hInstance = instance;
    if (!Platform::InitVideo())
    {
        LogError("Failed to create the main window: %s\n", Platform::GetLastError());
        return false;
    }
    Platform::WindowDesc desc;
    desc.title = g_WindowTitle;
    desc.width = r_DisplayWidth.GetInt() > 0 ? r_DisplayWidth.GetInt() : kFallbackWidth;
    desc.height = r_DisplayHeight.GetInt() > 0 ? r_DisplayHeight.GetInt() : kFallbackHeight;
    desc.fullscreen = r_WindowedMode.GetInt() == 0;
    const char* reason = "larger than the desktop";
    if (desc.fullscreen || FitsDesktop(desc))
    {
        g_hMainWindow = Platform::Window::Create(desc);
        reason = Platform::GetLastError();
    }
    // There is no second attempt when the first already asked for the fallback itself.
    if (!g_hMainWindow && (desc.fullscreen || desc.width != kFallbackWidth || desc.height != kFallbackHeight))
    {
        LogWarning("Cannot open a %i x %i %s window (%s); using %i x %i windowed\n", desc.width,
                   desc.height, desc.fullscreen ? "full-screen" : "windowed", reason, kFallbackWidth,
                   kFallbackHeight);
        desc.width = kFallbackWidth;
        desc.height = kFallbackHeight;
        desc.fullscreen = false;
        g_hMainWindow = Platform::Window::Create(desc);
        if (g_hMainWindow)
        {
            // Saved so that the next start does not fail the same way.
            r_DisplayWidth.SetInt(kFallbackWidth);
            r_DisplayHeight.SetInt(kFallbackHeight);
            r_WindowedMode.SetBool(true);
        }
    }
    Platform::ShutdownVideo();
    if (!g_hMainWindow)
    {
        LogError("Failed to create the main window: %s\n", Platform::GetLastError());
        return false;
    }
    if (const int threads = Platform::SoftwareRendererThreadsSet())
        LogInfo("A software renderer draws with %i threads (LP_NUM_THREADS)\n", threads);
    g_hMainWindow->Show();
    Platform::HideCursor();
    return true;
}

int RunFixedSteps(float& accumulator, float dt, ASystemManager* system)
{
    accumulator += dt;
    // Time above the cap is dropped, so after a long stall the game falls behind the clock instead
    // of running a burst of steps to catch up. A full 0.1 s gives two steps, not three: in float
    // the remainder is then just under 1/30 s and waits for the next frame.
    if (accumulator > kMaxAccumulatedTime)
        accumulator = kMaxAccumulatedTime;
    int steps = 0;
    while (accumulator > kFixedStep)
    {
        accumulator -= kFixedStep;
        ++steps;
        if (system)
        {
            system->Update(kFixedStep);
            TracePlayStep();
            // Quit is final: no further step of this frame.
            if (system->IsQuitRequested())
                break;
        }
    }
    return steps;
}

// The period and the wait are in timer counts. The period is set anew for each frame, so a change
// of r_FramePacing or of the refresh rate is picked up at the next call.
void PaceFrame(AFramePacer& pacer)
{
    const int64_t frequency = Gimbrel::TTimer::ReadFrequency();
    pacer.SetPeriod(r_FramePacing.GetInt() != 0 && g_pRenderManager
                        ? FramePeriodCounts(g_pRenderManager->GetRefreshRate(), frequency)
                        : 0);
    const int64_t wait = pacer.FrameEnded(Gimbrel::TTimer::ReadCounter());
    // The division rounds down, so the sleep asked for is not longer than the wait: at 10,000,000
    // counts per second a wait of 45,000 counts gives 4 ms, and one below 10,000 gives no sleep.
    const int64_t milliseconds = frequency > 0 ? wait * 1000 / frequency : 0;
    if (milliseconds > 0)
        Platform::SleepMilliseconds(unsigned(milliseconds));
}

void RunMainLoop()
{
    int closeAfterFrames = GetTestCloseFrames();
    const std::vector<TestKey> testKeys = GetTestKeys();
    int frame = 0;
    Gimbrel::TTimer timer(true);
    AFramePacer pacer;
    float accumulator = 0.0f;
    Platform::WindowMessage message;
    for (;;)
    {
        // Sticky: a quit seen by any pump, also during start-up, ends the loop.
        if ((g_pSystemManager && g_pSystemManager->IsQuitRequested()) || Platform::IsQuitPosted())
            break;
        // Reset in each pass, since the kind is tested at the bottom even after a pass that found
        // no message.
        message = Platform::WindowMessage();
        if (Platform::PeekWindowMessage(message))
        {
            Platform::DispatchWindowMessage(message);
        }
        else
        {
            ++frame;
            for (const TestKey& key : testKeys)
            {
                if (key.frame == frame)
                {
                    Platform::InputKeyEvent(key.code, true);
                    Platform::InputKeyEvent(key.code, false);
                }
            }
            timer.Sample();
            const float dt = timer.GetElapsedSeconds();
            // A quit requested in a step does not skip the drawing below; the loop ends at the top
            // of the next pass.
            RunFixedSteps(accumulator, dt, g_pSystemManager);
            if (g_pRenderManager)
            {
                g_pRenderManager->UpdateShaders(dt);
                g_pRenderManager->RenderFrame();
                CountTraceFrame();
                PaceFrame(pacer);
            }
            if (closeAfterFrames > 0 && --closeAfterFrames == 0)
                Platform::InjectWindowClose();
        }
        if (message.kind == Platform::WindowMessageKind::Quit)
            break;
    }
}

int WinMain(void* instance, void*, char* commandLine, int showCommand)
{
    // Comes first, because the log name is built from g_ProgramName and relative file names
    // resolve against the folder set here.
    InitProgramPaths();

    char logFileName[100];
    std::snprintf(logFileName, sizeof(logFileName), "%s.log", g_ProgramName);
    SetLogFileName(logFileName);
    SetCriticalErrorHandler(&CriticalErrorHandler);
    LogInfo("Running %s: %s\n", logFileName, GetVersionText(true));

    for (int group = 5; group <= 21; ++group)
        Gimbrel::NameAllocator(group, kMemoryGroupNames[group - 5]);
    LogInfo("Asserts off\n");

    AFileManager* fileManager = new AFileManager();
    AConsoleManager* consoleManager = new AConsoleManager();
    // The settings come before the command line, so that loading cannot overwrite what the options
    // set, and both come before the window, whose size and mode are read from the display
    // variables.
    consoleManager->LoadSettings("settings.xml");

    if (commandLine)
        ParseCommandLine(commandLine);

    Platform::HideCursor();
    Gimbrel::CopyString(g_WindowTitle, sizeof(g_WindowTitle), kProductName);
    Gimbrel::CopyString(g_WindowClassName, sizeof(g_WindowClassName), kProductClassName);

    if (!RegisterMainWindowClass(instance) || !CreateMainWindow(instance, showCommand))
    {
        Platform::ShowErrorMessageBox("Error occurred", "The game window cannot be opened.\n"
                                                        "Please see the log for the reason.");
        delete consoleManager;
        delete fileManager;
        return 1;
    }
    if (GetTestCloseFrames() == 0)
        Platform::InjectWindowClose();

    ApplyTestNetworkSettings();
    StartSystem();
    RunMainLoop();

    // The managers go first, while window, console and files still exist. The settings are saved
    // after that, so that values changed during the teardown are still there to be written.
    ShutdownSystem();
    consoleManager->SaveSettings();
    delete consoleManager;
    delete fileManager;
    delete g_hMainWindow;
    g_hMainWindow = nullptr;
    return 0;
}
