#include "Layout/RMVolume.h"

#include "Layout/RMAlloc.h"

RM_REGISTER_CREATABLE(RMVolume, RMEntity)
RM_REGISTER_CREATABLE(RMVolumeType, RMEntityType)

RMVolume::RMVolume(Gimbrel::TAllocator* allocator) : RMEntity(allocator) {}

RMVolumeType::RMVolumeType(Gimbrel::TAllocator* allocator) : RMEntityType(allocator) {}

Gimbrel::TClassInfo* RMVolumeType::GetSpaceClass() const { return RMVolume::StaticClassInfo(); }
