/*
 * Keeps the device state of this step and of the step before, and answers questions by comparing
 * the two. Run moves the current snapshot to the previous one and then reads the source afresh, so
 * it has to run exactly once per step for presses and movements to come out right. Presence flags
 * gate the key and button tests, while cursor positions bypass the snapshots and are asked of the
 * source directly.
 */
#include "Input/InputManager.h"

#include <cstring>

#include "Platform/Window/Input.h"
#include "Render/RenderManager.h"

AInputManager* g_pInputManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AInputManager, AClientManagerTask, GIMBREL_FACTORY(AInputManager), 1, -110,
                          &g_pInputManager, nullptr)

void AInputSource::GetCursorScreenPosition(float position[2])
{
    position[0] = position[1] = 0.0f;
}

int AInputSource::ReadKeyEvents(uint16_t*, int)
{
    // Differs from 0, which means that order is kept but nothing happened.
    return -1;
}

void AInputSource::GetCursorClientPosition(float position[2])
{
    position[0] = position[1] = 0.0f;
}

namespace
{
// The platform's keyboard and mouse.
class APlatformInputSource : public AInputSource
{
public:
    bool ReadKeyboard(uint8_t keys[INPUT_KEYBOARD_BYTES]) override
    {
        return Platform::ReadKeyboardState(keys);
    }
    bool ReadMouse(uint8_t mouse[INPUT_MOUSE_BYTES]) override { return Platform::ReadMouseState(mouse); }
    int ReadKeyEvents(uint16_t* events, int max) override { return Platform::ReadKeyEvents(events, max); }
    void GetCursorScreenPosition(float position[2]) override
    {
        int x = 0, y = 0;
        Platform::GetCursorScreenPosition(x, y);
        position[0] = float(x);
        position[1] = float(y);
    }
    void GetCursorClientPosition(float position[2]) override
    {
        int x = 0, y = 0;
        Platform::GetCursorClientPosition(x, y);
        position[0] = float(x);
        position[1] = float(y);
    }
};

// The source hands the platform's events on unchanged, so both sides must agree on the release
// flag and the queue size.
static_assert(INPUT_KEY_RELEASE == Platform::kKeyEventRelease && INPUT_KEY_EVENTS == Platform::kKeyEventQueueSize,
              "key events as the platform queues them");

APlatformInputSource s_PlatformSource;

int32_t ReadAxis(const uint8_t* snapshot, int axis)
{
    int32_t value;
    // Copies the bytes because the snapshot is a plain byte array without a promise of int
    // alignment. Axis 2, the wheel, starts at 256 + 2 * 4 = 264.
    std::memcpy(&value, snapshot + INPUT_KEYBOARD_BYTES + axis * 4, sizeof(value));
    return value;
}
} // namespace

AInputManager::AInputManager()
    : AClientManagerTask(1400, true), m_pSource(&s_PlatformSource), m_bKeyboardPresent(false),
      m_bMousePresent(false), m_KeyEvents{}, m_KeyEventCount(-1), m_CursorImageIndex(0), m_bShowSoftwareCursor(true)
{
    // With both snapshots zero, no key is down and no movement is reported before the first Run.
    std::memset(&m_Current, 0, sizeof(m_Current));
    std::memset(&m_Previous, 0, sizeof(m_Previous));
    g_pInputManager = this;
    m_RenderStartHook.AttachRenderStart(this, &AInputManager::OnRenderStart, 0);
}

AInputManager::~AInputManager()
{
    // The hook holds this object as its owner, so it is detached before the object goes away.
    m_RenderStartHook.DetachRenderStart();
    if (g_pInputManager == this)
        g_pInputManager = nullptr;
}

void AInputManager::SetSource(AInputSource* source)
{
    m_pSource = source ? source : &s_PlatformSource;
}

void AInputManager::OnRenderStart(void* owner, void*)
{
    AInputManager* self = static_cast<AInputManager*>(owner);
    // Runs at each render start and replaces what SetShowCursor stored: the software cursor shows
    // in a window and not in full screen.
    if (g_pRenderManager)
        self->m_bShowSoftwareCursor = g_pRenderManager->IsWindowed();
}

void AInputManager::Run(float)
{
    const bool keyboardWasPresent = m_bKeyboardPresent;
    const bool mouseWasPresent = m_bMousePresent;
    // Has to come before the reads, which overwrite m_Current in place.
    m_Previous = m_Current;
    m_bKeyboardPresent = m_pSource->ReadKeyboard(m_Current.bytes);
    m_KeyEventCount = m_pSource->ReadKeyEvents(m_KeyEvents, INPUT_KEY_EVENTS);
    // Drops events of a keyboard that cannot be read, but leaves -1 alone so callers still know
    // that the source keeps no order.
    if (!m_bKeyboardPresent && m_KeyEventCount > 0)
        m_KeyEventCount = 0;
    m_bMousePresent = m_pSource->ReadMouse(m_Current.bytes + INPUT_KEYBOARD_BYTES);

    // A device that just came back: nothing held during its absence counts
    // as pressed, and the first movement is 0.
    if (m_bKeyboardPresent && !keyboardWasPresent)
        std::memcpy(m_Previous.bytes, m_Current.bytes, INPUT_KEYBOARD_BYTES);
    if (m_bMousePresent && !mouseWasPresent)
        std::memcpy(m_Previous.bytes + INPUT_KEYBOARD_BYTES, m_Current.bytes + INPUT_KEYBOARD_BYTES,
                    INPUT_MOUSE_BYTES);
}

bool AInputManager::IsDown(int code, const uint8_t* snapshot) const
{
    if (code >= 1 && code <= 237)
        return m_bKeyboardPresent && (snapshot[code] & 0x80) != 0;
    // Button bytes follow the 256 keyboard bytes and three 4-byte axes, at 268. Code 240 + 28 =
    // 268 is the first and 247 + 28 = 275 the last byte of the snapshot.
    if (code >= INPUT_FIRST_MOUSE_BUTTON && code <= INPUT_LAST_MOUSE_BUTTON)
        return m_bMousePresent && (snapshot[code + 28] & 0x80) != 0;
    return false;
}

bool AInputManager::WasKeyPressed(int code) const
{
    // True for one step per press: a key that stays held is down in both snapshots from the next
    // Run on.
    return IsDown(code, m_Current.bytes) && !IsDown(code, m_Previous.bytes);
}

void AInputManager::GetMouseMove(float move[2]) const
{
    // The axes are absolute, so the movement is a difference: 120 and then 135 gives 15.
    // Subtracting as integers first keeps small movements exact even when the positions are too
    // large for a float.
    move[0] = float(ReadAxis(m_Current.bytes, 0) - ReadAxis(m_Previous.bytes, 0));
    move[1] = float(ReadAxis(m_Current.bytes, 1) - ReadAxis(m_Previous.bytes, 1));
}

int AInputManager::GetWheelDelta() const
{
    return ReadAxis(m_Current.bytes, 2) - ReadAxis(m_Previous.bytes, 2);
}

void AInputManager::GetCursorScreenPosition(float position[2]) const
{
    m_pSource->GetCursorScreenPosition(position);
}

void AInputManager::GetCursorClientPosition(float position[2]) const
{
    m_pSource->GetCursorClientPosition(position);
}
