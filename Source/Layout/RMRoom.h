// Rooms: the pieces a level is built from, joined at portals.
#pragma once

#include "Layout/RMSpace.h"

class RMRoom : public RMSpace
{
public:
    GIMBREL_CLASS(RMRoom)

    explicit RMRoom(Gimbrel::TAllocator* allocator);
};
