// The contents a room type gives every room made from it.
#pragma once

#include "Gimbrel/Object.h"

class RMContents : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMContents)

    explicit RMContents(Gimbrel::TAllocator* allocator);
};
