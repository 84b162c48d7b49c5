// The simple layout: grows rooms from a start room.
#pragma once

#include "Layout/RMLayout.h"

class RMSimpleLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMSimpleLayout)

    explicit RMSimpleLayout(Gimbrel::TAllocator* allocator);
};
