#include "Layout/RMTerrain.h"

#include "Layout/RMAlloc.h"

RM_REGISTER_CREATABLE(RMTerrain, RMSpace)

RMTerrain::RMTerrain(Gimbrel::TAllocator* allocator) : RMSpace(allocator) {}
