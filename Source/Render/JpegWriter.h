// JPEG files of 32-bit ARGB images (level pictures and shots), beside the
// bitmap writer.
#pragma once

#include <cstdint>

// rows: the top row first, pitch bytes apart, A8R8G8B8 in memory order
// (blue, green, red, alpha). Quality 1..100. Written to a temporary file
// beside the target and renamed over it; false (target untouched) when the
// image is empty or the file cannot be written.
bool WriteJpegFile(const char* path, const uint8_t* rows, int width, int height, int pitch, int quality = 90);
