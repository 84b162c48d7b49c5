/*
 * Picks a thread count from the window's size and passes it to the GL library through an
 * environment variable.
 */
#include "Platform/Window/RendererThreads.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Platform
{

namespace
{
int s_threadsSet = 0;
} // namespace

// Rounds up, then limits: 800 x 600 is 480000 pixels and wants 4. The processor limit comes last,
// so one processor gives 1 despite the minimum of 2.
int SoftwareRendererThreads(long pixels, int processors)
{
    const long wanted = (std::max(pixels, 0L) + kPixelsPerRendererThread - 1) / kPixelsPerRendererThread;
    const long most = std::max(processors, 1);
    return int(std::min(std::max(wanted, 2L), most));
}

int SetSoftwareRendererThreads(int width, int height)
{
    const char* set = std::getenv("LP_NUM_THREADS");
    // A value written by an earlier call also counts as set, so a second call keeps it and returns
    // 0.
    if (set && *set)
    {
        s_threadsSet = 0;
        return 0;
    }
    const int threads = SoftwareRendererThreads(long(std::max(width, 0)) * long(std::max(height, 0)), SDL_GetCPUCount());
    char text[16];
    std::snprintf(text, sizeof(text), "%d", threads);
    setenv("LP_NUM_THREADS", text, 0);
    s_threadsSet = threads;
    return threads;
}

int SoftwareRendererThreadsSet()
{
    return s_threadsSet;
}

} // namespace Platform
