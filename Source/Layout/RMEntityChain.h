// Entity chains: entities made of a row of nodes, and their types.
#pragma once

#include "Layout/RMEntity.h"

class RMEntityChain : public RMEntity
{
public:
    GIMBREL_CLASS(RMEntityChain)

    explicit RMEntityChain(Gimbrel::TAllocator* allocator);
};

class RMEntityChainType : public RMSpaceType
{
public:
    GIMBREL_CLASS(RMEntityChainType)

    explicit RMEntityChainType(Gimbrel::TAllocator* allocator);

    Gimbrel::TClassInfo* GetSpaceClass() const override;
};
