// Keyboard and mouse state kept from the toolkit's events, in the game's
// snapshot layout: 256 keyboard bytes indexed by scan code (classic PC set
// numbering, bit 7 = down) and a 20-byte mouse block (x, y, wheel as
// absolute 32-bit axes, then 8 button bytes, bit 7 = down).
//
// Events change the arrays (injected events as real ones); a read copies
// them out. A key or button pressed and released between two reads still
// reads as down once, and as up at the next read.
#pragma once

#include <cstdint>

namespace Platform
{

// False while the game window does not have the keyboard focus (the bytes
// are then left as they are).
bool ReadKeyboardState(uint8_t keys[256]);
bool ReadMouseState(uint8_t mouse[20]);

// The key presses and releases since the last call, in the order they came:
// each entry a scan code, with kKeyEventRelease added for a release. At
// most max entries are returned; later ones beyond the queue's room are
// dropped. Cleared while the window is in the background.
constexpr int kKeyEventRelease = 0x100;
constexpr int kKeyEventQueueSize = 64;
int ReadKeyEvents(uint16_t* events, int max);

void GetCursorScreenPosition(int& x, int& y);
void GetCursorClientPosition(int& x, int& y);

// Scan code of a toolkit scancode (SDL_Scancode numbering); 0 when the key
// has none.
int ScanCodeFromToolkit(int toolkitScancode);

// Game button of a toolkit mouse button (1 left, 2 middle, 3 right, 4..
// extras): 0 left, 1 right, 2 middle, 3.. extras; -1 for none.
int MouseButtonFromToolkit(int toolkitButton);

// Feeding the state (the event pump does this; tests may too).
void InputKeyEvent(int scanCode, bool down);
// Button 0 left, 1 right, 2 middle, 3.. extra buttons.
void InputMouseButtonEvent(int button, bool down);
void InputMouseMotionEvent(int dx, int dy);
// Wheel notches away from the user are positive; 120 per notch.
void InputMouseWheelEvent(int notches);
void InputFocusEvent(bool focused);
// Everything up, no movement, focused (tests).
void InputReset();

} // namespace Platform
