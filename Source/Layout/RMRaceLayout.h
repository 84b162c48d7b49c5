// Race layouts: a race base that builds nothing, and the fixed and random
// races.
#pragma once

#include "Layout/RMLayout.h"

class RMRaceLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMRaceLayout)

    explicit RMRaceLayout(Gimbrel::TAllocator* allocator);
};

class RMFixedRaceLayout : public RMRaceLayout
{
public:
    GIMBREL_CLASS(RMFixedRaceLayout)

    explicit RMFixedRaceLayout(Gimbrel::TAllocator* allocator);
};

class RMRandomRaceLayout : public RMRaceLayout
{
public:
    GIMBREL_CLASS(RMRandomRaceLayout)

    explicit RMRandomRaceLayout(Gimbrel::TAllocator* allocator);
};
