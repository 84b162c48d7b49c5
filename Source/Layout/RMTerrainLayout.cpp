#include "Layout/RMTerrainLayout.h"

RM_REGISTER_CREATABLE(RMTerrainLayout, RMLayout)
RM_REGISTER_CREATABLE(RMTerrainAffectorLayout, RMLayout)
RM_REGISTER_CREATABLE(RMTerrainBorderLayout, RMLayout)
RM_REGISTER_CREATABLE(RMTerrainRoadLayout, RMLayout)

RMTerrainLayout::RMTerrainLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

RMTerrainAffectorLayout::RMTerrainAffectorLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

bool RMTerrainAffectorLayout::AddChild(RMLayout*) { return false; }

RMTerrainBorderLayout::RMTerrainBorderLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

bool RMTerrainBorderLayout::AddChild(RMLayout*) { return false; }

RMTerrainRoadLayout::RMTerrainRoadLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

bool RMTerrainRoadLayout::AddChild(RMLayout*) { return false; }
