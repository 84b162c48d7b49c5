// Keyboard and mouse input, read once per step into two snapshots (this
// step's and the previous step's).
//
// Input codes: 1 to 237 keyboard scan codes (the classic PC set numbering:
// 1 Escape, 28 Enter, 57 Space, 200 Up arrow, ...), 240 to 247 mouse buttons
// 0 to 7 (240 left, 241 right, 242 middle). Any other code is never down.
#pragma once

#include <cstdint>

#include "Root/EventHook.h"
#include "Root/Manager.h"

enum
{
    INPUT_KEYBOARD_BYTES = 256,
    INPUT_MOUSE_BYTES = 20,
    INPUT_SNAPSHOT_BYTES = INPUT_KEYBOARD_BYTES + INPUT_MOUSE_BYTES,
    INPUT_FIRST_MOUSE_BUTTON = 240,
    INPUT_LAST_MOUSE_BUTTON = 247,
};

// Key codes the game uses by name.
enum
{
    KEY_ESCAPE = 0x01,
    KEY_BACKSPACE = 0x0E,
    KEY_TAB = 0x0F,
    KEY_Q = 0x10,
    KEY_W = 0x11,
    KEY_E = 0x12,
    KEY_R = 0x13,
    KEY_T = 0x14,
    KEY_O = 0x18,
    KEY_P = 0x19,
    KEY_ENTER = 0x1C,
    KEY_LCONTROL = 0x1D,
    KEY_A = 0x1E,
    KEY_S = 0x1F,
    KEY_D = 0x20,
    KEY_LSHIFT = 0x2A,
    KEY_COMMA = 0x33,
    KEY_PERIOD = 0x34,
    KEY_RSHIFT = 0x36,
    KEY_LALT = 0x38,
    KEY_SPACE = 0x39,
    KEY_F1 = 0x3B,
    KEY_F2 = 0x3C,
    KEY_F3 = 0x3D,
    KEY_F4 = 0x3E,
    KEY_F5 = 0x3F,
    KEY_F6 = 0x40,
    KEY_F7 = 0x41,
    KEY_F8 = 0x42,
    KEY_F9 = 0x43,
    KEY_F10 = 0x44,
    KEY_F11 = 0x57,
    KEY_F12 = 0x58,
    KEY_RCONTROL = 0x9D,
    KEY_RALT = 0xB8,
    KEY_UP = 0xC8,
    KEY_LEFT = 0xCB,
    KEY_RIGHT = 0xCD,
    KEY_DOWN = 0xD0,
    MOUSE_LEFT = 240,
    MOUSE_RIGHT = 241,
    MOUSE_MIDDLE = 242,
};

// One input snapshot: 256 keyboard bytes (bit 7 = down), then the mouse:
// x, y, wheel (absolute 32-bit axes) and 8 button bytes (bit 7 = down).
// A key event: the scan code, plus this for a release.
constexpr int INPUT_KEY_RELEASE = 0x100;
constexpr int INPUT_KEY_EVENTS = 64;

struct AInputSnapshot
{
    uint8_t bytes[INPUT_SNAPSHOT_BYTES];
};

// Where the manager reads its devices from: the platform by default, a
// script in tests. Each read returns false when the device cannot be read
// (absent, not focused).
class AInputSource
{
public:
    virtual ~AInputSource() = default;
    virtual bool ReadKeyboard(uint8_t keys[INPUT_KEYBOARD_BYTES]) = 0;
    virtual bool ReadMouse(uint8_t mouse[INPUT_MOUSE_BYTES]) = 0;
    // The key presses and releases since the last read in their order
    // (scan codes, INPUT_KEY_RELEASE added for a release), at most max; -1
    // when the source keeps no order (the snapshots then tell presses).
    virtual int ReadKeyEvents(uint16_t* events, int max);
    virtual void GetCursorScreenPosition(float position[2]);
    virtual void GetCursorClientPosition(float position[2]);
};

class AInputManager : public AClientManagerTask
{
    GIMBREL_CLASS(AInputManager)
public:
    AInputManager();
    ~AInputManager() override;

    // Reads both devices into the current snapshot.
    void Run(float dt) override;

    // Whether a key or mouse button is down in a snapshot (the current or
    // the previous one) of a present device.
    bool IsDown(int code, const uint8_t* snapshot) const;
    // Down in the current snapshot and up in the previous one.
    bool WasKeyPressed(int code) const;
    void GetMouseMove(float move[2]) const;
    int GetWheelDelta() const;
    void GetCursorScreenPosition(float position[2]) const;
    void GetCursorClientPosition(float position[2]) const;
    bool IsKeyboardPresent() const { return m_bKeyboardPresent; }
    bool IsMousePresent() const { return m_bMousePresent; }
    void SetShowCursor(bool show) { m_bShowSoftwareCursor = show; }
    bool GetShowCursor() const { return m_bShowSoftwareCursor; }
    int GetCursorImageIndex() const { return m_CursorImageIndex; }

    // The keyboard's presses and releases read with the current snapshot,
    // in their order; -1 when the source keeps no order.
    int GetKeyEvents(const uint16_t** events) const
    {
        *events = m_KeyEvents;
        return m_KeyEventCount;
    }

    const uint8_t* GetCurrentSnapshot() const { return m_Current.bytes; }
    const uint8_t* GetPreviousSnapshot() const { return m_Previous.bytes; }

    // Replaces the device source (null: the platform's); the source must
    // outlive its use.
    void SetSource(AInputSource* source);

private:
    static void OnRenderStart(void* owner, void* event);

    AInputSource* m_pSource;
    bool m_bKeyboardPresent;
    bool m_bMousePresent;
    AInputSnapshot m_Current;
    AInputSnapshot m_Previous;
    uint16_t m_KeyEvents[INPUT_KEY_EVENTS];
    int m_KeyEventCount;
    int m_CursorImageIndex;
    bool m_bShowSoftwareCursor;
    AEventHook m_RenderStartHook;
};

extern AInputManager* g_pInputManager;
