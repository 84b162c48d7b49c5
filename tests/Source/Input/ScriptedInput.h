// A scripted input source for tests: the keys and buttons to report at the
// next read, and whether each device can be read.
#pragma once

#include <cstring>
#include <vector>

#include "Input/InputManager.h"

class ScriptedInputSource : public AInputSource
{
public:
    ScriptedInputSource() { Clear(); }

    void Clear()
    {
        std::memset(m_Keys, 0, sizeof(m_Keys));
        std::memset(m_Mouse, 0, sizeof(m_Mouse));
    }
    void SetKey(int code, bool down) { m_Keys[code] = down ? 0x80 : 0; }
    void SetButton(int button, bool down) { m_Mouse[12 + button] = down ? 0x80 : 0; }
    void SetAxes(int x, int y, int wheel)
    {
        std::memcpy(m_Mouse + 0, &x, 4);
        std::memcpy(m_Mouse + 4, &y, 4);
        std::memcpy(m_Mouse + 8, &wheel, 4);
    }

    // Where the cursor is, in client and screen pixels alike.
    void SetCursor(float x, float y)
    {
        m_Cursor[0] = x;
        m_Cursor[1] = y;
    }
    void GetCursorScreenPosition(float position[2]) override { GetCursorClientPosition(position); }
    void GetCursorClientPosition(float position[2]) override
    {
        position[0] = m_Cursor[0];
        position[1] = m_Cursor[1];
    }

    bool ReadKeyboard(uint8_t keys[INPUT_KEYBOARD_BYTES]) override
    {
        if (m_bKeyboardPresent)
            std::memcpy(keys, m_Keys, sizeof(m_Keys));
        return m_bKeyboardPresent;
    }
    // With m_bKeepsOrder the key events queued since the last read (as the
    // platform gives them), else none kept (-1).
    int ReadKeyEvents(uint16_t* events, int max) override
    {
        if (!m_bKeepsOrder)
            return -1;
        const int count = int(m_Events.size()) < max ? int(m_Events.size()) : max;
        for (int i = 0; i < count; ++i)
            events[i] = m_Events[std::size_t(i)];
        m_Events.clear();
        return count;
    }
    bool ReadMouse(uint8_t mouse[INPUT_MOUSE_BYTES]) override
    {
        if (m_bMousePresent)
            std::memcpy(mouse, m_Mouse, sizeof(m_Mouse));
        return m_bMousePresent;
    }

    bool m_bKeepsOrder = false;
    std::vector<uint16_t> m_Events;
    bool m_bKeyboardPresent = true;
    bool m_bMousePresent = true;
    uint8_t m_Keys[INPUT_KEYBOARD_BYTES];
    uint8_t m_Mouse[INPUT_MOUSE_BYTES];
    float m_Cursor[2] = {0.0f, 0.0f};
};

// One step of input: press the keys (and nothing else), then run the
// manager's task.
inline void InputStep(AInputManager& input, ScriptedInputSource& source, std::initializer_list<int> keys)
{
    source.Clear();
    for (int key : keys)
        source.SetKey(key, true);
    input.Run(1.0f / 30.0f);
}
