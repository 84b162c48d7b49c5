// Drawing threads of a software GL renderer: a software renderer takes as
// many threads as the machine has processors, and a small window then pays
// more processor time in threads that wait on each other than it saves.
#pragma once

namespace Platform
{

// Window pixels one drawing thread keeps up with at display rate.
constexpr long kPixelsPerRendererThread = 120000;

// Threads for a window of that many pixels on that many processors: one per
// kPixelsPerRendererThread, at least 2, at most the processors (at least 1).
int SoftwareRendererThreads(long pixels, int processors);

// Before the first GL context: sets LP_NUM_THREADS for a window of that size
// unless the environment already sets it. The count set, or 0 when kept.
int SetSoftwareRendererThreads(int width, int height);

// What the last SetSoftwareRendererThreads set (0: none, or kept).
int SoftwareRendererThreadsSet();

} // namespace Platform
