// The memory group the renderer's containers take their storage from.
#pragma once

constexpr int kRenderMemoryGroup = 6;
