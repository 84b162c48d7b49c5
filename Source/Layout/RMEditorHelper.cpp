#include "Layout/RMEditorHelper.h"

#include "Layout/RMAlloc.h"

RM_REGISTER_CREATABLE(RMEditorHelper, RMSpaceType)

RMEditorHelper::RMEditorHelper(Gimbrel::TAllocator* allocator) : RMSpaceType(allocator) {}

Gimbrel::TClassInfo* RMEditorHelper::GetSpaceClass() const { return nullptr; }
