/*
 * Checks how RunFixedSteps turns frame times into whole steps and how a quit request, a closed
 * window or a critical error ends the program. A quit travels two ways: a task asks the system
 * manager and the running step stops, or a Destroy message posts a quit that RunMainLoop obeys.
 * The posted quit, g_bInCriticalError and the stub globals are shared by the whole program, so a
 * test that sets them here clears them again. The critical error tests end their process and
 * therefore run in a child through EXPECT_EXIT.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "Gimbrel/Log.h"
#include "Root/EventHook.h"
#include "Root/SystemManager.h"
#include "Root/WinMain.h"
#include "Source/Root/ManagerStubs.h"

TEST(MainLoop, AccumulatorRunsWholeStepsOnly)
{
    struct Row
    {
        float start;
        float dt;
        int steps;
        float left;
    };
    // The cap is on the sum of remainder and frame time, not on the frame time alone: 0.09 + 0.09
    // = 0.18 is cut to 0.1, two steps take 0.0667 and 0.0333 is left, as after 0.1 or 0.5.
    const Row rows[] = {
        {0.0f, 0.0333333f, 0, 0.0333333f},  // under one step: no step, a frame all the same
        {0.0f, 1.0f / 30.0f, 0, 1.0f / 30.0f}, // exactly one step is not more than one
        {0.0f, 0.05f, 1, 0.05f - 1.0f / 30.0f},
        {0.0f, 0.1f, 2, 0.033333328f},      // the cap: two steps, not three
        {0.0f, 0.5f, 2, 0.033333328f},
        {0.09f, 0.09f, 2, 0.033333328f},
    };
    for (const Row& row : rows)
    {
        float accumulator = row.start;
        EXPECT_EQ(RunFixedSteps(accumulator, row.dt, nullptr), row.steps) << row.dt;
        EXPECT_EQ(accumulator, row.left) << row.dt;
    }
    EXPECT_EQ(kFixedStep, 0.033333335f);
}

TEST(MainLoop, QuitDuringAStepEndsTheFrame)
{
    std::vector<std::string> log;
    ManagerStubs::g_pLog = &log;
    new ASystemManager();
    ACreationTable table;
    ManagerStubs::CollectSorted(table, true);
    CreateManagersFromTable(table, nullptr);
    log.clear();
    ManagerStubs::g_QuitAt = "APhysicsManager";

    float accumulator = 0.0f;
    // 0.1 s would give two steps. The step in which the quit comes is counted, and the second does
    // not start, as the single AInputManager line shows.
    EXPECT_EQ(RunFixedSteps(accumulator, 0.1f, g_pSystemManager), 1);
    EXPECT_TRUE(g_pSystemManager->IsQuitRequested());
    EXPECT_EQ(log.back(), "APhysicsManager");
    EXPECT_EQ(std::count(log.begin(), log.end(), "AInputManager"), 1);

    ManagerStubs::g_QuitAt.clear();
    // The stubs log their deletion, so the manager goes before g_pLog is cleared, and both before
    // the local log ends.
    delete g_pSystemManager;
    ManagerStubs::g_pLog = nullptr;
}

TEST(MainLoop, ProgramNameFromTheExecutablePath)
{
    struct Row
    {
        const char* path;
        const char* name;
    };
    const Row rows[] = {
        {"/opt/game/Quillmoor", "Quillmoor"},
        {"/opt/game/Quillmoor.exe", "Quillmoor"},
        {"C:\\Games\\Quillmoor_Debug.exe", "Quillmoor_Debug"},
        {"/opt/game/quill.test.bin", "quill.test"},
        {"/opt/game.d/Quillmoor", "Quillmoor"}, // a dot in a folder is no extension
        {"/opt/game/.exe", "Quillmoor"},
        {"/opt/game/", "Quillmoor"},
        {"", "Quillmoor"},
        {"Solo", "Solo"},
    };
    for (const Row& row : rows)
    {
        char buffer[1024];
        // The function takes a writable buffer, so each literal is copied first. The cut is at the
        // last dot after the last slash of either kind: quill.test.bin gives quill.test. An empty
        // rest gives the default name.
        std::strcpy(buffer, row.path);
        EXPECT_STREQ(ExtractProgramName(buffer), row.name) << row.path;
    }
    EXPECT_STREQ(ExtractProgramName(nullptr), "Quillmoor");
}

namespace
{
int s_Resizes = 0;
void CountResize(void*, void* event)
{
    if (event)
        ++s_Resizes;
}
} // namespace

TEST(MainLoop, WindowProcedure)
{
    Platform::ClearQuitPosted();
    AEventHook hook;
    hook.AttachWindowsResize(nullptr, &CountResize, 0);

    Platform::WindowMessage size;
    size.kind = Platform::WindowMessageKind::Size;
    EXPECT_EQ(MainWindowProc(size), 0);
    EXPECT_EQ(s_Resizes, 1);
    g_bInCriticalError = true; // resizes after a fatal error are not passed on
    MainWindowProc(size);
    EXPECT_EQ(s_Resizes, 1);
    g_bInCriticalError = false;

    Platform::WindowMessage cursor;
    cursor.kind = Platform::WindowMessageKind::SetCursor;
    EXPECT_EQ(MainWindowProc(cursor), 1);

    // Destroy posts the quit message; the quit stays posted after it is taken.
    Platform::WindowMessage destroy;
    destroy.kind = Platform::WindowMessageKind::Destroy;
    EXPECT_FALSE(Platform::IsQuitPosted());
    EXPECT_EQ(MainWindowProc(destroy), 0);
    EXPECT_TRUE(Platform::IsQuitPosted());
    Platform::WindowMessage taken;
    bool sawQuit = false;
    while (Platform::PeekWindowMessage(taken))
        sawQuit = sawQuit || taken.kind == Platform::WindowMessageKind::Quit;
    EXPECT_TRUE(sawQuit);
    EXPECT_TRUE(Platform::IsQuitPosted());
    Platform::ClearQuitPosted();
}

TEST(MainLoop, InjectedCloseBecomesAQuit)
{
    Platform::ClearQuitPosted();
    RegisterMainWindowClass(nullptr);
    Platform::InjectWindowClose();
    // A start-up pump takes one message and drops it: the quit still holds.
    Platform::WindowMessage message;
    ASSERT_TRUE(Platform::PeekWindowMessage(message));
    EXPECT_EQ(message.kind, Platform::WindowMessageKind::Destroy);
    Platform::DispatchWindowMessage(message);
    EXPECT_TRUE(Platform::IsQuitPosted());
    // The main loop then ends at once.
    RunMainLoop();
    Platform::ClearQuitPosted();
}

// The handler ends the game with exit code 1, never with a signal (no core).
TEST(MainLoop, CriticalErrorHandlerEndsOnceUnattended)
{
    ASSERT_NE(std::getenv("QUILL_UNATTENDED"), nullptr);
    // The child's exit code and its stderr are both checked; the groups between the expected parts
    // let them stand on different lines with other text between.
    EXPECT_EXIT(CriticalErrorHandler("disk on fire"), testing::ExitedWithCode(1),
                 "CriticalErrorHandler\\(disk on fire\\)(.|\n)*showing popup(.|\n)*popup skipped(.|\n)*finishing");
}

TEST(MainLoop, CriticalErrorHandlerGuardsAgainstRecursion)
{
    // The flag is set inside the child process, so it stays false for the tests that follow.
    EXPECT_EXIT(
        {
            g_bInCriticalError = true;
            CriticalErrorHandler("again");
        },
        testing::ExitedWithCode(1), "CriticalErrorHandler: recursive abort");
}

TEST(MainLoop, CriticalErrorReachesTheHandler)
{
    // The dots in Source.Root match the backslashes of the location, which has to be set before
    // CriticalError prints it.
    EXPECT_EXIT(
        {
            SetCriticalErrorHandler(&CriticalErrorHandler);
            SetCriticalErrorLocation("Source\\Root\\ASystemManager", 158);
            CriticalError("Failed to initialise renderer");
        },
        testing::ExitedWithCode(1), "Critical error occurred at Source.Root.ASystemManager, 158(.|\n)*Passing to handler(.|\n)*"
        "CriticalErrorHandler\\(Failed to initialise renderer\\)");
}
