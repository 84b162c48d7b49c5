// What the bare-GL references of the benchmarks share (internal to the
// baselines): the window framebuffer with no program, vertex array,
// scissor or blending, depth tested, and the row-vector view and projection.
#pragma once

namespace Platform
{

void BeginReferenceFrame(int width, int height, const float view[16], const float projection[16]);

} // namespace Platform
