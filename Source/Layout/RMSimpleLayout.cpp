#include "Layout/RMSimpleLayout.h"

RM_REGISTER_CREATABLE(RMSimpleLayout, RMLayout)

RMSimpleLayout::RMSimpleLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}
