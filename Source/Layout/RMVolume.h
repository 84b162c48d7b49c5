// Volumes: entities that mark a region of space, and their types.
#pragma once

#include "Layout/RMEntity.h"

class RMVolume : public RMEntity
{
public:
    GIMBREL_CLASS(RMVolume)

    explicit RMVolume(Gimbrel::TAllocator* allocator);
};

class RMVolumeType : public RMEntityType
{
public:
    GIMBREL_CLASS(RMVolumeType)

    explicit RMVolumeType(Gimbrel::TAllocator* allocator);

    Gimbrel::TClassInfo* GetSpaceClass() const override;
};
