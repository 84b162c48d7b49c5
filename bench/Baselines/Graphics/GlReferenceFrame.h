// What the bare-GL references of the benchmarks share (the baselines and
// the race reference): the window framebuffer with no program, vertex array,
// scissor or blending, depth tested, and the row-vector view and projection.
#pragma once

namespace Platform
{

void BeginReferenceFrame(int width, int height, const float view[16], const float projection[16]);

// Back faces culled (counter-clockwise fronts of the right-handed view), one
// white directional light over a grey ambient, vertex colours as material.
void BeginReferenceLighting();

} // namespace Platform
