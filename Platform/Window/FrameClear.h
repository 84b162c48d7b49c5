// The simplest frame: clear the window's drawable to one colour and show
// it. Used until the graphics device draws the frames.
#pragma once

#include <cstdint>

namespace Platform
{

class Window;

// Makes the window's context current, clears it to the ARGB colour and
// swaps; false when the context cannot be made current.
bool ClearAndPresent(Window* window, uint32_t argb);

} // namespace Platform
