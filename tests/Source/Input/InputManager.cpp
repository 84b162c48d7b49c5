/*
 * Steps the input manager by hand and checks what it derives from two successive snapshots. Each
 * Run reads the source once and the former current snapshot becomes the previous one, so presses
 * and mouse moves are differences between the last two steps. The fixture feeds it from a scripted
 * source. The PlatformInput tests instead send events to the platform layer, which a manager
 * without a set source reads. That layer's state is shared between tests, so those which send
 * events call InputReset first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Input/InputManager.h"
#include "Platform/Window/Input.h"
#include "Root/EventHook.h"
#include "Source/Input/ScriptedInput.h"

namespace
{
class InputManagerTest : public testing::Test
{
protected:
    // Members are constructed in their declared order, so the manager exists before its source and
    // receives the pointer only here, when both are ready.
    void SetUp() override { m_Input.SetSource(&m_Source); }

    AInputManager m_Input;
    ScriptedInputSource m_Source;
};
} // namespace

TEST_F(InputManagerTest, OnlyKeyAndButtonCodesAreEverDown)
{
    // Sets the down bit in every key byte, so a code reported as up is refused by its number and
    // not for lack of data.
    std::memset(m_Source.m_Keys, 0x80, sizeof(m_Source.m_Keys));
    for (int button = 0; button < 8; ++button)
        m_Source.SetButton(button, true);
    m_Input.Run(0.0f);
    // Keys use the codes 1 to 237 and the eight mouse buttons 240 to 247. The values tried here
    // are 0, the gap between the ranges, and numbers past either end, which must not index outside
    // the snapshot.
    for (int code : {0, 238, 239, 248, 255, -1, 1000})
        EXPECT_FALSE(m_Input.IsDown(code, m_Input.GetCurrentSnapshot())) << code;
    for (int code : {1, 57, 237, 240, 241, 242, 247})
        EXPECT_TRUE(m_Input.IsDown(code, m_Input.GetCurrentSnapshot())) << code;
    EXPECT_EQ(g_pInputManager, &m_Input);
    EXPECT_EQ(m_Input.GetTask(0)->GetPriority(), 1400);
    EXPECT_TRUE(m_Input.GetTask(0)->RunsWhilePaused());
}

TEST_F(InputManagerTest, PressedMeansDownNowAndUpBefore)
{
    m_Input.Run(0.0f);
    m_Source.SetKey(KEY_F6, true);
    m_Source.SetButton(1, true);
    m_Input.Run(0.0f);
    EXPECT_TRUE(m_Input.WasKeyPressed(KEY_F6));
    // Button 1 is the right one and shares the key functions through its own code.
    EXPECT_TRUE(m_Input.WasKeyPressed(MOUSE_RIGHT));
    m_Input.Run(0.0f); // still held
    // The key is now down in both snapshots, so holding it gives one press and no repeats.
    EXPECT_FALSE(m_Input.WasKeyPressed(KEY_F6));
    EXPECT_TRUE(m_Input.IsDown(KEY_F6, m_Input.GetPreviousSnapshot()));
}

TEST_F(InputManagerTest, AbsentDeviceReadsNothingAndComesBackWithoutPresses)
{
    m_Input.Run(0.0f);
    m_Source.m_bKeyboardPresent = false;
    m_Source.m_bMousePresent = false;
    m_Source.SetKey(KEY_W, true);
    m_Source.SetButton(0, true);
    m_Input.Run(0.0f);
    EXPECT_FALSE(m_Input.IsKeyboardPresent());
    EXPECT_FALSE(m_Input.IsDown(KEY_W, m_Input.GetCurrentSnapshot()));
    EXPECT_FALSE(m_Input.IsDown(MOUSE_LEFT, m_Input.GetCurrentSnapshot()));

    // Back with the key still held and the mouse moved: no press, no move.
    m_Source.m_bKeyboardPresent = true;
    m_Source.m_bMousePresent = true;
    m_Source.SetAxes(300, -40, 240);
    m_Input.Run(0.0f);
    EXPECT_TRUE(m_Input.IsKeyboardPresent());
    EXPECT_TRUE(m_Input.IsDown(KEY_W, m_Input.GetCurrentSnapshot()));
    // The absent step left the key up in the previous snapshot, so comparing the snapshots alone
    // would report a press that never took place.
    EXPECT_FALSE(m_Input.WasKeyPressed(KEY_W));
    EXPECT_FALSE(m_Input.WasKeyPressed(MOUSE_LEFT));
    float move[2];
    m_Input.GetMouseMove(move);
    // The source gives running totals, not moves. The first read after the return only sets a new
    // reference, else the cursor would jump by all that was missed.
    EXPECT_EQ(move[0], 0.0f);
    EXPECT_EQ(move[1], 0.0f);
    EXPECT_EQ(m_Input.GetWheelDelta(), 0);

    m_Source.SetAxes(310, -50, 360);
    m_Input.Run(0.0f);
    m_Input.GetMouseMove(move);
    // Differences from that reference: 310 - 300 = 10, -50 - (-40) = -10, and 360 - 240 = 120 for
    // the wheel.
    EXPECT_EQ(move[0], 10.0f);
    EXPECT_EQ(move[1], -10.0f);
    EXPECT_EQ(m_Input.GetWheelDelta(), 120);
}

TEST_F(InputManagerTest, RenderStartCopiesTheWindowedFlagWithoutRenderer)
{
    EXPECT_TRUE(m_Input.GetShowCursor());
    BroadcastEvent(g_RenderStartHooks, nullptr); // no renderer: unchanged
    EXPECT_TRUE(m_Input.GetShowCursor());
    m_Input.SetShowCursor(false);
    EXPECT_FALSE(m_Input.GetShowCursor());
    EXPECT_EQ(m_Input.GetCursorImageIndex(), 0);
}

// The platform layer keeps its own arrays from events.

TEST(PlatformInput, TapWithinOneStepIsDownOnceThenUp)
{
    Platform::InputReset();
    AInputManager input; // the platform source
    input.Run(0.0f);
    // Press and release both arrive before the next Run. If only the final state were read, the
    // tap would be lost, so the layer has to show the key down for one step and release it in the
    // next.
    Platform::InputKeyEvent(KEY_F2, true);
    Platform::InputKeyEvent(KEY_F2, false);
    Platform::InputMouseButtonEvent(2, true);
    Platform::InputMouseButtonEvent(2, false);
    input.Run(0.0f);
    EXPECT_TRUE(input.WasKeyPressed(KEY_F2));
    EXPECT_TRUE(input.WasKeyPressed(MOUSE_MIDDLE));
    input.Run(0.0f);
    EXPECT_FALSE(input.IsDown(KEY_F2, input.GetCurrentSnapshot()));
    EXPECT_FALSE(input.IsDown(MOUSE_MIDDLE, input.GetCurrentSnapshot()));

    // Held across steps stays down.
    Platform::InputKeyEvent(KEY_A, true);
    input.Run(0.0f);
    input.Run(0.0f);
    EXPECT_TRUE(input.IsDown(KEY_A, input.GetCurrentSnapshot()));
    EXPECT_FALSE(input.WasKeyPressed(KEY_A));
}

TEST(PlatformInput, KeyEventsComeInTheirOrderAndStopWhileAway)
{
    Platform::InputReset();
    AInputManager input;
    input.Run(0.0f);
    const uint16_t* events = nullptr;
    // Nothing was queued, so the count is 0 and the pointer need not be looked at.
    EXPECT_EQ(input.GetKeyEvents(&events), 0);
    for (int key : {int(KEY_LSHIFT), 0x23, 0x12}) // shift h e
        Platform::InputKeyEvent(key, true);
    Platform::InputKeyEvent(KEY_LSHIFT, false);
    Platform::InputKeyEvent(0x26, true); // l, twice
    Platform::InputKeyEvent(0x26, false);
    // The second press of the same key matters for double letters. Snapshots show only the state
    // at each step, while the queue keeps press, release and press apart.
    Platform::InputKeyEvent(0x26, true);
    input.Run(0.0f);
    const std::vector<uint16_t> expected = {uint16_t(KEY_LSHIFT), 0x23, 0x12, uint16_t(KEY_LSHIFT + INPUT_KEY_RELEASE), 0x26,
                                            0x26 + INPUT_KEY_RELEASE, 0x26};
    ASSERT_EQ(input.GetKeyEvents(&events), int(expected.size()));
    EXPECT_EQ(std::vector<uint16_t>(events, events + expected.size()), expected);
    input.Run(0.0f);
    EXPECT_EQ(input.GetKeyEvents(&events), 0); // read once

    // A full queue drops what comes after; the window in the background
    // queues nothing and loses what was queued.
    for (int i = 0; i < INPUT_KEY_EVENTS + 10; ++i)
        Platform::InputKeyEvent(0x1E, i % 2 == 0);
    input.Run(0.0f);
    ASSERT_EQ(input.GetKeyEvents(&events), INPUT_KEY_EVENTS);
    // Even steps of the loop press and odd ones release. The last event kept has the index
    // INPUT_KEY_EVENTS - 1, which is odd for an even queue size, hence a release; an odd size
    // would need a press here.
    EXPECT_EQ(events[INPUT_KEY_EVENTS - 1], 0x1E + INPUT_KEY_RELEASE);
    // One key is pressed before the focus goes and another while it is away. Neither may appear
    // afterwards.
    Platform::InputKeyEvent(0x1F, true);
    Platform::InputFocusEvent(false);
    Platform::InputKeyEvent(0x20, true);
    Platform::InputFocusEvent(true);
    input.Run(0.0f);
    EXPECT_EQ(input.GetKeyEvents(&events), 0);
    Platform::InputReset();
}

TEST(PlatformInput, FocusLossMakesTheDevicesAbsent)
{
    Platform::InputReset();
    AInputManager input;
    Platform::InputKeyEvent(KEY_S, true);
    input.Run(0.0f);
    Platform::InputFocusEvent(false);
    input.Run(0.0f);
    EXPECT_FALSE(input.IsKeyboardPresent());
    EXPECT_FALSE(input.IsMousePresent());
    EXPECT_FALSE(input.IsDown(KEY_S, input.GetCurrentSnapshot()));
    Platform::InputFocusEvent(true);
    input.Run(0.0f);
    EXPECT_TRUE(input.IsKeyboardPresent());
    // No release event for S was sent, so the layer itself must let go of keys when the focus is
    // lost; otherwise S would stay down.
    EXPECT_FALSE(input.IsDown(KEY_S, input.GetCurrentSnapshot())); // released while away
    Platform::InputReset();
}

TEST(PlatformInput, MouseAxesAccumulate)
{
    Platform::InputReset();
    AInputManager input;
    input.Run(0.0f);
    Platform::InputMouseMotionEvent(5, -3);
    Platform::InputMouseMotionEvent(2, 1);
    Platform::InputMouseWheelEvent(-1);
    input.Run(0.0f);
    float move[2];
    input.GetMouseMove(move);
    // Motion events between two steps add up: 5 + 2 = 7 and -3 + 1 = -2. One wheel notch counts
    // 120, so -1 gives -120.
    EXPECT_EQ(move[0], 7.0f);
    EXPECT_EQ(move[1], -2.0f);
    EXPECT_EQ(input.GetWheelDelta(), -120);
}

TEST(PlatformInput, ToolkitScancodesMapToPcScanCodes)
{
    // SDL numbering: 41 Escape, 4 A, 58 F1, 68 F11, 82 Up, 225 Left shift.
    EXPECT_EQ(Platform::ScanCodeFromToolkit(41), KEY_ESCAPE);
    EXPECT_EQ(Platform::ScanCodeFromToolkit(4), KEY_A);
    EXPECT_EQ(Platform::ScanCodeFromToolkit(58), KEY_F1);
    EXPECT_EQ(Platform::ScanCodeFromToolkit(68), KEY_F11);
    EXPECT_EQ(Platform::ScanCodeFromToolkit(82), KEY_UP);
    EXPECT_EQ(Platform::ScanCodeFromToolkit(225), KEY_LSHIFT);
    // An unmapped code becomes 0, which the manager never reports as down.
    EXPECT_EQ(Platform::ScanCodeFromToolkit(0), 0);
}

TEST(PlatformInput, ToolkitButtonsMapToGameButtons)
{
    // Toolkit 1 left, 2 middle, 3 right; the game has right second.
    EXPECT_EQ(Platform::MouseButtonFromToolkit(1), 0);
    EXPECT_EQ(Platform::MouseButtonFromToolkit(2), 2);
    EXPECT_EQ(Platform::MouseButtonFromToolkit(3), 1);
    EXPECT_EQ(Platform::MouseButtonFromToolkit(4), 3);
    // From 4 on, the game's number is one less than the toolkit's. 8 gives 7, the last of the
    // eight buttons, and numbers outside 1 to 8 give -1.
    EXPECT_EQ(Platform::MouseButtonFromToolkit(8), 7);
    EXPECT_EQ(Platform::MouseButtonFromToolkit(9), -1);
    EXPECT_EQ(Platform::MouseButtonFromToolkit(0), -1);
}
