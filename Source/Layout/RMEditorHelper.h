// A level-builder palette definition; it creates no spaces.
#pragma once

#include "Layout/RMSpaceType.h"

class RMEditorHelper : public RMSpaceType
{
public:
    GIMBREL_CLASS(RMEditorHelper)

    explicit RMEditorHelper(Gimbrel::TAllocator* allocator);

    Gimbrel::TClassInfo* GetSpaceClass() const override;
};
