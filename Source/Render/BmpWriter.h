// Windows bitmap files (24 bits per pixel, rows bottom first) of 32-bit
// ARGB images.
#pragma once

#include <cstdint>

// rows: the top row first, pitch bytes apart. Written to a temporary file
// beside the target and renamed over it; false (target untouched) when the
// file cannot be written.
bool WriteBmpFile(const char* path, const uint8_t* rows, int width, int height, int pitch);
