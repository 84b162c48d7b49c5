// Entities: placed things of a level that are not rooms, and their types.
#pragma once

#include "Layout/RMSpace.h"
#include "Layout/RMSpaceType.h"

class RMEntity : public RMSpace
{
public:
    GIMBREL_CLASS(RMEntity)

    explicit RMEntity(Gimbrel::TAllocator* allocator);
};

class RMEntityType : public RMSpaceType
{
public:
    GIMBREL_CLASS(RMEntityType)

    explicit RMEntityType(Gimbrel::TAllocator* allocator);

    Gimbrel::TClassInfo* GetSpaceClass() const override;
};
