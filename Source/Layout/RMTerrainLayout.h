// Terrain layouts: the terrain itself over a rectangle with three noise
// layers, and, as its children, the layouts that each add one affector to
// it (affectors, borders and roads; they take no child layouts).
#pragma once

#include "Layout/RMLayout.h"

#include <cstdint>

// A node as a definition gives it; for road nodes the radius is the road's
// width.
struct RMTerrainLayoutNode
{
    float x;
    float y;
    float height;
    float radius;
};

class RMTerrainLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTerrainLayout)

    explicit RMTerrainLayout(Gimbrel::TAllocator* allocator);

    // "Offset", "Size", "MinHeight" and "HeightRange", all required.
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    // A terrain under the level root with layers from the entry's
    // "perlin<i><field>" parameters; then the children under it.
    bool Generate(RMLayoutContext* context) override;

    const float* GetOffset() const { return m_Offset; }
    const float* GetSize() const { return m_Size; }
    float GetMinHeight() const { return m_MinHeight; }
    float GetHeightRange() const { return m_HeightRange; }

private:
    float m_Offset[2];
    float m_Size[2];
    float m_MinHeight;
    float m_HeightRange;
};

class RMTerrainAffectorLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTerrainAffectorLayout)

    enum
    {
        MAX_NODES = 20
    };

    explicit RMTerrainAffectorLayout(Gimbrel::TAllocator* allocator);

    bool AddChild(RMLayout* child) override;
    // Fails when "Style", "NodeType" (not read for "Box") or "Action" is
    // missing or none of its names.
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    // One affector on the terrain the context's space is; fails under any
    // other space.
    bool Generate(RMLayoutContext* context) override;

    std::int32_t GetAction() const { return m_Action; }
    std::int32_t GetStyle() const { return m_Style; }
    std::int32_t GetNodeType() const { return m_NodeType; }
    int GetNodeCount() const { return m_NodeCount; }
    const RMTerrainLayoutNode& GetNode(int index) const { return m_Nodes[index]; }

private:
    std::int32_t m_Action;
    std::int32_t m_Style;
    std::int32_t m_NodeType;
    std::int32_t m_NodeCount;
    RMTerrainLayoutNode m_Nodes[MAX_NODES];
    float m_Range;
    float m_Height;
    float m_Radius;
    float m_Min[2];
    float m_Max[2];
};

class RMTerrainBorderLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTerrainBorderLayout)

    enum
    {
        BLOCK_EAST = 1,
        BLOCK_NORTH = 2,
        BLOCK_WEST = 4,
        BLOCK_SOUTH = 8,
    };

    explicit RMTerrainBorderLayout(Gimbrel::TAllocator* allocator);

    bool AddChild(RMLayout* child) override;
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    // A raised path along the west, north and east edges of the terrain.
    bool Generate(RMLayoutContext* context) override;

    std::uint32_t GetBlockFlags() const { return m_BlockFlags; }

private:
    std::uint32_t m_BlockFlags;
    float m_Height;
    float m_Range;
};

class RMTerrainRoadLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTerrainRoadLayout)

    enum
    {
        MAX_NODES = 20
    };

    explicit RMTerrainRoadLayout(Gimbrel::TAllocator* allocator);

    bool AddChild(RMLayout* child) override;
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    // A flattened path: through the layout's nodes without an entry, else
    // from the border to the centre (and on to a second border) along the
    // directions the entry's parameters name.
    bool Generate(RMLayoutContext* context) override;

    int GetNodeCount() const { return m_NodeCount; }
    const RMTerrainLayoutNode& GetNode(int index) const { return m_Nodes[index]; }

private:
    std::int32_t m_NodeCount;
    RMTerrainLayoutNode m_Nodes[MAX_NODES];
    float m_Width;
    float m_Range;
};
