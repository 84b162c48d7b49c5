#include "Layout/RMRoom.h"

RM_REGISTER_CREATABLE(RMRoom, RMSpace)

RMRoom::RMRoom(Gimbrel::TAllocator* allocator) : RMSpace(allocator) {}
