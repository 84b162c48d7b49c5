#include "Layout/RMContents.h"

#include "Layout/RMAlloc.h"

RM_REGISTER_CREATABLE(RMContents, Gimbrel::TObject)

RMContents::RMContents(Gimbrel::TAllocator*) {}
