// The game program's entry: program name and folder, log name, critical
// error handler, command line, main window, the fixed-step main loop and
// the teardown.
#pragma once

#include "Platform/Window/Events.h"

namespace Platform
{
class Window;
}

class ASystemManager;

// Base name of the executable without extension; "Quillmoor" when none.
extern const char* g_ProgramName;
extern void* g_hInstance;
extern Platform::Window* g_hMainWindow;
extern char g_WindowTitle[100];
extern char g_WindowClassName[100];
extern bool g_bInCriticalError;

// One fixed step (1/30 s) and the accumulator's cap (0.1 s).
extern const float kFixedStep;
extern const float kMaxAccumulatedTime;

// The program name part of an executable path, cut at its last dot, in
// place; "Quillmoor" when it is empty. Folders may be separated by '/' or
// '\'.
const char* ExtractProgramName(char* path);
// Reads the executable path, makes its folder the current folder and sets
// g_ProgramName.
void InitProgramPaths();

bool RegisterMainWindowClass(void* instance);
bool CreateMainWindow(void* instance, int showCommand);
long MainWindowProc(const Platform::WindowMessage& message);
// Never returns: logs, shows the error box when allowed, aborts.
[[noreturn]] void CriticalErrorHandler(const char* text);

// Adds dt to the accumulator (capped) and runs every whole step it holds
// through the system manager (none when it is null); stops early when a
// step requests quit. Returns the number of steps run.
int RunFixedSteps(float& accumulator, float dt, ASystemManager* system);

class AFramePacer;
// After a drawn frame: sleeps what is left of the display's refresh period
// (r_FramePacing).
void PaceFrame(AFramePacer& pacer);

// The main loop: until quit, one window message or one frame per pass.
void RunMainLoop();

// The whole program; returns 0.
int WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand);
