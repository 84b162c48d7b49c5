/*
 * Draws a frame of one flat colour through the window's own GL context, covering the whole
 * drawable.
 */
#include "Platform/Window/FrameClear.h"

#include <GL/gl.h>

#include "Platform/Window/Window.h"

namespace Platform
{

bool ClearAndPresent(Window* window, uint32_t argb)
{
    if (!window || !window->MakeCurrent())
        return false;
    int width = 0, height = 0;
    window->GetClientSize(width, height);
    glViewport(0, 0, width, height);
    // The top byte of argb is ignored and alpha is fixed at 1; 0xFFFF8000 gives red 1.0, green
    // about 0.5 and blue 0.
    glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                 float(argb & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    window->Swap();
    return true;
}

} // namespace Platform
