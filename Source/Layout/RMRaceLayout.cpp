#include "Layout/RMRaceLayout.h"

// The race base has no factory: a definition cannot name it.
RM_REGISTER_CLASS(RMRaceLayout, RMLayout)
RM_REGISTER_CREATABLE(RMFixedRaceLayout, RMRaceLayout)
RM_REGISTER_CREATABLE(RMRandomRaceLayout, RMRaceLayout)

RMRaceLayout::RMRaceLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

RMFixedRaceLayout::RMFixedRaceLayout(Gimbrel::TAllocator* allocator) : RMRaceLayout(allocator) {}

RMRandomRaceLayout::RMRandomRaceLayout(Gimbrel::TAllocator* allocator) : RMRaceLayout(allocator) {}
