// A set of oriented boxes in a type's frame (room obstruction and regions).
#pragma once

#include "Gimbrel/Object.h"

class RMOOBoxSet : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMOOBoxSet)

    explicit RMOOBoxSet(Gimbrel::TAllocator* allocator);
};
