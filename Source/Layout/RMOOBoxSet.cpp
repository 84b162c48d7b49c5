#include "Layout/RMOOBoxSet.h"

#include "Layout/RMAlloc.h"

RM_REGISTER_CREATABLE(RMOOBoxSet, Gimbrel::TObject)

RMOOBoxSet::RMOOBoxSet(Gimbrel::TAllocator*) {}
