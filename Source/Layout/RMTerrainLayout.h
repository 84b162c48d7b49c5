// Terrain layouts: the terrain itself, and its affectors, borders and roads
// (which take no child layouts).
#pragma once

#include "Layout/RMLayout.h"

class RMTerrainLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTerrainLayout)

    explicit RMTerrainLayout(Gimbrel::TAllocator* allocator);
};

class RMTerrainAffectorLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTerrainAffectorLayout)

    explicit RMTerrainAffectorLayout(Gimbrel::TAllocator* allocator);

    bool AddChild(RMLayout* child) override;
};

class RMTerrainBorderLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTerrainBorderLayout)

    explicit RMTerrainBorderLayout(Gimbrel::TAllocator* allocator);

    bool AddChild(RMLayout* child) override;
};

class RMTerrainRoadLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTerrainRoadLayout)

    explicit RMTerrainRoadLayout(Gimbrel::TAllocator* allocator);

    bool AddChild(RMLayout* child) override;
};
