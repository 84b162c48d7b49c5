#include "Layout/RMEntityChain.h"

#include "Layout/RMAlloc.h"

RM_REGISTER_CREATABLE(RMEntityChain, RMEntity)
RM_REGISTER_CREATABLE(RMEntityChainType, RMSpaceType)

RMEntityChain::RMEntityChain(Gimbrel::TAllocator* allocator) : RMEntity(allocator) {}

RMEntityChainType::RMEntityChainType(Gimbrel::TAllocator* allocator) : RMSpaceType(allocator) {}

Gimbrel::TClassInfo* RMEntityChainType::GetSpaceClass() const { return RMEntityChain::StaticClassInfo(); }
