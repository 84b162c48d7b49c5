// The memory group of units, unit maps, unit types and the name tables.
#pragma once

constexpr int kUnitMemoryGroup = 8;
