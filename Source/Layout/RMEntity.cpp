#include "Layout/RMEntity.h"

#include "Layout/RMAlloc.h"

RM_REGISTER_CREATABLE(RMEntity, RMSpace)
RM_REGISTER_CREATABLE(RMEntityType, RMSpaceType)

RMEntity::RMEntity(Gimbrel::TAllocator* allocator) : RMSpace(allocator) {}

RMEntityType::RMEntityType(Gimbrel::TAllocator* allocator) : RMSpaceType(allocator) {}

Gimbrel::TClassInfo* RMEntityType::GetSpaceClass() const { return RMEntity::StaticClassInfo(); }
