// Terrain: a height field space.
#pragma once

#include "Layout/RMSpace.h"

class RMTerrain : public RMSpace
{
public:
    GIMBREL_CLASS(RMTerrain)

    explicit RMTerrain(Gimbrel::TAllocator* allocator);
};
