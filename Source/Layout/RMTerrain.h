// Terrain: a height field space. The height at (x, y) is the sum of three
// gradient-noise layers, reshaped in order by a list of affectors (raised or
// flattened boxes, paths and points).
#pragma once

#include "Layout/RMAlloc.h"
#include "Layout/RMSpace.h"
#include "Platform/Math/D3DXMath.h"

#include <cstdint>
#include <vector>

namespace Gimbrel
{
class TBitStream;
}

// One noise layer; travels as 24 raw bytes in the stream form.
struct RMTerrainLayer
{
    std::int32_t seed;
    float height;
    float scalex;
    float scaley;
    float offsetx;
    float offsety;
};
static_assert(sizeof(RMTerrainLayer) == 24, "RMTerrainLayer travels as 24 bytes");

// Derived data of one layer: its permutation and gradients (from its own
// generator seeded with the layer's seed) and what evaluation needs.
struct RMNoiseTable
{
    std::uint8_t built;
    std::uint8_t permutation[256];
    D3DXVECTOR2 gradients[256];
    float offsetx;
    float offsety;
    float scalex;
    float scaley;
    float height;
    // The last evaluation: fractions, their smoothsteps and the result.
    float fx;
    float fy;
    float sx;
    float sy;
    float value;
};

// Fills the gradients and permutation from a generator seeded with seed.
void BuildNoiseTable(RMNoiseTable* table, std::int32_t seed);
// The table's built flag set and the layer's offsets, scales and height
// taken.
void SetUpNoiseTable(RMNoiseTable* table, const RMTerrainLayer& layer);
// The layer's value at (x, y).
float EvaluateNoiseLayer(RMNoiseTable* table, float x, float y);

enum ERMTerrainAffectorStyle : std::int32_t
{
    RM_AFFECTOR_BOX = 0,
    RM_AFFECTOR_CHAINLIST = 1,
    RM_AFFECTOR_SEGMENTLIST = 2,
    RM_AFFECTOR_NODELIST = 3,
    RM_AFFECTOR_STYLE_NONE = 4,
};

enum ERMTerrainAffectorNodeType : std::int32_t
{
    RM_AFFECTOR_NODE_2D = 0,
    RM_AFFECTOR_NODE_3D = 1,
    RM_AFFECTOR_NODE_3DR = 2,
    RM_AFFECTOR_NODE_NONE = 3,
};

enum ERMTerrainAffectorAction : std::int32_t
{
    RM_AFFECTOR_ADD = 0,
    RM_AFFECTOR_SET = 1,
    RM_AFFECTOR_ACTION_NONE = 2,
};

// Names as definitions write them ("Box", "2D", "Add", ...); the "none"
// value when the text is none of them (compared without regard to case).
std::int32_t RMParseAffectorStyle(const char* text);
std::int32_t RMParseAffectorNodeType(const char* text);
std::int32_t RMParseAffectorAction(const char* text);

struct RMTerrainAffectorNode
{
    float x;
    float y;
    float height;
    float radius;
};

// A 2D rectangle; empty is min +FLT_MAX, max -FLT_MAX.
struct RMRect2D
{
    float minx;
    float miny;
    float maxx;
    float maxy;
};

// Squared distance from the point to the rectangle; 0 inside.
float PointRectDistanceSquared(float x, float y, const RMRect2D& rect);
// Blend of a path's height along a segment: 0 for the first three start
// radii, 1 for the last three end radii, a smoothstep between. s is the
// square root of the segment parameter, L2 the squared segment length; a
// segment without length gives 0.
float SegmentRamp(float s, float L2, float r0, float r1);
// Value and falloff w at squared distance d from the segment start-end,
// nearest at parameter t; false when the point lies beyond the path's reach.
bool SegmentFalloff(float t, float d, float range, const RMTerrainAffectorNode& start,
                    const RMTerrainAffectorNode& end, float* value, float* w);

class RMTerrainAffector
{
public:
    // Nodes are kept in memory from the allocator, the level's.
    explicit RMTerrainAffector(Gimbrel::TAllocator* allocator);

    // Style and node type, count nodes (all zero), bounds empty.
    void SetShape(std::int32_t style, std::int32_t nodeType, int count);
    // Style Box, node type 2D, bounds the rectangle.
    void SetBox(const D3DXVECTOR2& min, const D3DXVECTOR2& max);
    // Stores the node and widens the bounds by the square (x, y) +- radius.
    // An index outside the nodes is refused (false).
    bool SetNode(int index, const D3DXVECTOR2& position, float height, float radius);
    // Node type 3D: radius is the affector's Radius.
    bool SetNode(int index, const D3DXVECTOR2& position, float height);
    // Node type 2D: height and radius are the affector's Height and Radius.
    bool SetNode(int index, const D3DXVECTOR2& position);

    void SetRange(float range) { m_Range = range; }
    void SetRadius(float radius) { m_Radius = radius; }
    void SetHeight(float height) { m_Height = height; }
    void SetAction(std::int32_t action) { m_Action = action; }

    // Value and weight at the point; false when the affector does not
    // reach it.
    bool Evaluate(float x, float y, float* value, float* weight) const;
    // Add: h += value x weight; Set: h += (value - h) x weight.
    void Apply(float x, float y, float* height) const;

    // False (and nothing written) for a style, action or node type that is
    // not set, or for node counts the form cannot carry.
    bool WriteToStream(Gimbrel::TBitStream* stream) const;
    bool ReadFromStream(Gimbrel::TBitStream* stream);

    std::int32_t GetStyle() const { return m_Style; }
    std::int32_t GetNodeType() const { return m_NodeType; }
    std::int32_t GetAction() const { return m_Action; }
    float GetHeight() const { return m_Height; }
    float GetRange() const { return m_Range; }
    float GetRadius() const { return m_Radius; }
    const RMRect2D& GetBounds() const { return m_Bounds; }
    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    const RMTerrainAffectorNode& GetNode(int index) const { return m_Nodes[index]; }

private:
    void WidenBounds(const RMTerrainAffectorNode& node);
    bool EvaluateSegments(float x, float y, int step, float* value, float* w) const;
    bool EvaluateNodes(float x, float y, float* value, float* w) const;

    Gimbrel::TAllocator* m_pAllocator;
    std::int32_t m_Style;
    std::int32_t m_NodeType;
    std::int32_t m_Action;
    // Carried by the stream form; nothing here sets or reads them.
    std::int32_t m_Small[2];
    float m_Fraction[2];
    float m_Height;
    float m_Range;
    float m_Radius;
    RMRect2D m_Bounds;
    std::vector<RMTerrainAffectorNode, RMStdAllocator<RMTerrainAffectorNode>> m_Nodes;
};

class RMTerrain : public RMSpace
{
public:
    GIMBREL_CLASS(RMTerrain)

    enum
    {
        LAYER_COUNT = 3,
        // The stream form counts affectors in one byte.
        MAX_STREAM_AFFECTORS = 255,
    };

    explicit RMTerrain(Gimbrel::TAllocator* allocator);
    ~RMTerrain() override;

    // position z := the height at its x and y.
    void QueryHeight(D3DXVECTOR3* position) override;
    // Frees the noise tables; the next height query rebuilds them.
    void FreeCache() override;
    // The box set against the terrain's bounds.
    bool Intersects(const RMOOBoxSet* boxes, const RMTransform* transform) override;
    // Extent, layers and affectors; a reader recomputes the writer's
    // heights from them.
    bool WriteToStream(Gimbrel::TBitStream* stream) override;
    // Nothing changes unless the whole record reads.
    bool ReadFromStream(Gimbrel::TBitStream* stream) override;

    // Bounds from (offset, minimum height) to (offset + size, minimum height
    // + height range).
    void SetExtent(float offsetX, float offsetY, float sizeX, float sizeY, float minHeight, float heightRange);
    // Index 0..2; others are ignored. The noise tables are rebuilt.
    void SetLayer(int index, const RMTerrainLayer& layer);
    const RMTerrainLayer& GetLayer(int index) const { return m_Layers[index]; }
    // The new last affector, to be filled at once: a later addition may move
    // it, so the pointer must not be kept. Null when no memory is left.
    RMTerrainAffector* AddAffector();
    int GetAffectorCount() const { return static_cast<int>(m_Affectors.size()); }
    const RMTerrainAffector& GetAffector(int index) const { return m_Affectors[index]; }

    float GetHeight(float x, float y);

private:
    bool BuildCache();

    RMTerrainLayer m_Layers[LAYER_COUNT];
    std::vector<RMTerrainAffector, RMStdAllocator<RMTerrainAffector>> m_Affectors;
    RMNoiseTable* m_pNoiseCache;
};
