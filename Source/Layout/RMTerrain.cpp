/*
 * Computes terrain heights from seeded noise layers and an ordered list of affectors, and carries
 * that description through a bit stream. The first height query builds one noise table per layer,
 * and the tables stay cached until a layer changes or FreeCache is called. Each affector then
 * works on the height left by the one before it, so their order is part of the result. Within an
 * affector, Evaluate finds value and weight through the shape helpers and Apply blends them in.
 * The stream writers and readers mirror each other field by field, and must keep the same order
 * and value ranges.
 */
#include "Layout/RMTerrain.h"

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Gimbrel/String.h"
#include "Layout/RMOOBoxSet.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <utility>

RM_REGISTER_CREATABLE(RMTerrain, RMSpace)

namespace
{

// Ranges of the quantised values of the stream form.
constexpr float kStreamBoundsRange = 4000.0f;
// Limits an affector's own height, range and radius, which are coded from 0 up. Node heights and
// radii use the signed point range below instead.
constexpr float kStreamAffectorValueMax = 1000.0f;
constexpr float kStreamAffectorPointRange = 5000.0f;

// Inverted on purpose: the first min and max against it give exactly the first node's extent.
constexpr RMRect2D kEmptyRect = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};

// The position in each of these arrays is the enumerator's value, so names and enumerators must
// stay in the same order.
const char* const kStyleNames[] = {"Box", "ChainList", "SegmentList", "NodeList"};
const char* const kNodeTypeNames[] = {"2D", "3D", "3DR"};
const char* const kActionNames[] = {"Add", "Set"};

// Returns N for null or unknown text. That equals the matching "none" enumerator only while each
// array names every value before it: 4 styles, 3 node types, 2 actions.
template <std::size_t N>
std::int32_t ParseName(const char* text, const char* const (&names)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (text && Gimbrel::CompareNoCase(text, names[i]) == 0)
            return static_cast<std::int32_t>(i);
    return static_cast<std::int32_t>(N);
}

// Expects e in 0..1 and has zero slope at both ends, so blends start and stop without a crease.
float SmoothStep(float e) { return e * e * (3.0f - 2.0f * e); }

// Low 8 bits of a lattice coordinate that is already a whole number in
// float. Going through 64 bits keeps large values defined; values beyond
// that range (and NaN) count as 0, since every float that large is a
// multiple of 256 anyway.
std::int32_t LatticeIndex(float whole)
{
    // Written as a negated comparison so that NaN also lands here.
    if (!(std::fabs(whole) < 9.0e18f))
        return 0;
    // The mask wraps negative cells as well: -1 becomes 255, so the lattice continues evenly
    // across zero.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(whole) & 255);
}

bool IsFinite(const RMTerrainLayer& layer)
{
    return std::isfinite(layer.height) && std::isfinite(layer.scalex) && std::isfinite(layer.scaley) &&
           std::isfinite(layer.offsetx) && std::isfinite(layer.offsety);
}

} // namespace

// ---------------------------------------------------------------------------
// Noise

void BuildNoiseTable(RMNoiseTable* table, std::int32_t seed)
{
    // The generator is local, so a seed gives the same table each time. The gradients are drawn
    // before the permutation; changing the order or number of draws would change the terrain of
    // every seed.
    Gimbrel::TRandom random(static_cast<std::uint32_t>(seed));
    for (D3DXVECTOR2& gradient : table->gradients)
    {
        float x, y, sum;
        // A zero vector cannot be normalised: it is drawn again like one
        // outside the unit circle.
        do
        {
            x = random.GetSignedFloat();
            y = random.GetSignedFloat();
            // Rejecting points outside the unit circle keeps the directions evenly spread;
            // normalising points of the whole square would favour the diagonals.
            sum = x * x + y * y;
        } while (sum > 1.0f || sum <= 0.0f);
        const float length = std::sqrt(sum);
        gradient.x = x / length;
        gradient.y = y / length;
    }
    for (int i = 0; i < 256; ++i)
        table->permutation[i] = static_cast<std::uint8_t>(i);
    // Starting from 0..255 and only swapping keeps each value present exactly once.
    for (int i = 0; i < 256; ++i)
        std::swap(table->permutation[i], table->permutation[random.GetInt(0, 255) & 255]);
    table->built = 1;
}

void SetUpNoiseTable(RMNoiseTable* table, const RMTerrainLayer& layer)
{
    BuildNoiseTable(table, layer.seed);
    table->offsetx = layer.offsetx;
    table->offsety = layer.offsety;
    table->scalex = layer.scalex;
    table->scaley = layer.scaley;
    table->height = layer.height;
    // The table may lie in raw memory from BuildCache, so the results of the last evaluation need
    // a defined start too.
    table->fx = table->fy = table->sx = table->sy = table->value = 0.0f;
}

// Blends the gradient contributions of the four corners of the lattice cell around the scaled
// point. The result is 0 at every lattice point, because the offset to that corner is zero there.
// The intermediate results are stored in the table, so an evaluation writes to it and two threads
// must not share a table without a lock.
float EvaluateNoiseLayer(RMNoiseTable* table, float x, float y)
{
    // The offset is added before scaling, so it is measured in world units, not in lattice cells.
    float u = (x + table->offsetx) * table->scalex;
    float v = (y + table->offsety) * table->scaley;
    // An infinite coordinate has no fraction; it is taken as the origin.
    if (!std::isfinite(u))
        u = 0.0f;
    if (!std::isfinite(v))
        v = 0.0f;
    // floor, unlike a cast, rounds down for negative values too, which keeps the fraction at or
    // above 0: -0.25 gives cell -1 and fraction 0.75.
    const float wholeU = std::floor(u), wholeV = std::floor(v);
    const float fx = u - wholeU, fy = v - wholeV;
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const std::int32_t ix = LatticeIndex(wholeU), iy = LatticeIndex(wholeV);

    const std::uint8_t* P = table->permutation;
    const D3DXVECTOR2* G = table->gradients;
    // The permutation is looked up by column and the row is added before wrapping to 0..255. The
    // corners one row up are therefore the next gradients, a + 1 and b + 1, wrapped again.
    const std::int32_t a = (P[ix] + iy) & 255;
    const std::int32_t b = (P[(ix + 1) & 255] + iy) & 255;
    const D3DXVECTOR2& g00 = G[a];
    const D3DXVECTOR2& g10 = G[b];
    const D3DXVECTOR2& g01 = G[(a + 1) & 255];
    const D3DXVECTOR2& g11 = G[(b + 1) & 255];

    // Each dot product takes the offset from its corner to the point. For the far corners the code
    // uses 1 - fx and 1 - fy, the offset with its sign turned.
    const float d00 = g00.x * fx + g00.y * fy;
    const float d10 = g10.x * (1.0f - fx) + g10.y * fy;
    const float d01 = g01.x * fx + g01.y * (1.0f - fy);
    const float d11 = g11.x * (1.0f - fx) + g11.y * (1.0f - fy);
    const float bottom = d00 + (d10 - d00) * sx;
    const float top = d01 + (d11 - d01) * sx;
    const float value = (bottom + (top - bottom) * sy) * table->height;

    table->fx = fx;
    table->fy = fy;
    table->sx = sx;
    table->sy = sy;
    table->value = value;
    return value;
}

// ---------------------------------------------------------------------------
// Shape helpers

std::int32_t RMParseAffectorStyle(const char* text) { return ParseName(text, kStyleNames); }
std::int32_t RMParseAffectorNodeType(const char* text) { return ParseName(text, kNodeTypeNames); }
std::int32_t RMParseAffectorAction(const char* text) { return ParseName(text, kActionNames); }

// Each axis adds only the part by which the point lies outside. For a rectangle from (0, 0) to
// (10, 10), the point (13, 14) gives 3 * 3 + 4 * 4 = 25. An empty rectangle gives infinity, since
// the square of FLT_MAX overflows.
float PointRectDistanceSquared(float x, float y, const RMRect2D& rect)
{
    float dx = 0.0f, dy = 0.0f;
    if (x < rect.minx)
        dx = rect.minx - x;
    else if (x > rect.maxx)
        dx = x - rect.maxx;
    if (y < rect.miny)
        dy = rect.miny - y;
    else if (y > rect.maxy)
        dy = y - rect.maxy;
    return dx * dx + dy * dy;
}

float SegmentRamp(float s, float L2, float r0, float r1)
{
    // A segment without length has no course to ramp along.
    if (!(L2 > 0.0f))
        return 0.0f;
    // The limits are compared with q, which is s squared and so the segment parameter again. With
    // both radii 1 and L2 = 100, lo is 0.09 and hi 0.91; q = 0.5 then lies halfway and gives 0.5.
    float lo = (3.0f * r0) * (3.0f * r0) / L2;
    float hi = 1.0f - (3.0f * r1) * (3.0f * r1) / L2;
    // Large radii on a short segment make the two flat ends overlap. The ramp then shrinks to a
    // step 0.01 wide that ends at their midpoint: lo = 1 and hi = 0 become 0.49 and 0.5.
    if (lo >= hi + FLT_EPSILON)
    {
        lo = (lo + hi) * 0.5f - 0.01f;
        hi = lo + 0.01f;
    }
    const float q = s * s;
    if (q <= lo)
        return 0.0f;
    if (q >= hi)
        return 1.0f;
    // The two tests above have already answered for every q when lo and hi are equal, so this
    // never divides by zero.
    return SmoothStep((q - lo) / (hi - lo));
}

bool SegmentFalloff(float t, float d, float range, const RMTerrainAffectorNode& start,
                    const RMTerrainAffectorNode& end, float* value, float* w)
{
    // The radius follows the square root of t, so it changes fastest near the start: a quarter of
    // the way along, it is already halfway between the two radii.
    const float s = std::sqrt(t);
    const float r = start.radius + (end.radius - start.radius) * s;
    const float reach = range + r;
    const float reach2 = reach * reach;
    // Leaves value and w untouched. With a range of 0, reach2 equals r2, so each point that passes
    // has d below r2 and the division on the next lines is not reached.
    if (d >= reach2)
        return false;
    // w runs from 0 at the radius to 1 at the reach, linear in squared distance. With radius 2,
    // range 3 and d = 9 it is (9 - 4) / (25 - 4), about 0.24.
    const float r2 = r * r;
    *w = d <= r2 ? 0.0f : (d - r2) / (reach2 - r2);
    const float dx = end.x - start.x, dy = end.y - start.y;
    *value = start.height + (end.height - start.height) * SegmentRamp(s, dx * dx + dy * dy, start.radius, end.radius);
    return true;
}

// ---------------------------------------------------------------------------
// RMTerrainAffector

RMTerrainAffector::RMTerrainAffector(Gimbrel::TAllocator* allocator)
    : m_pAllocator(allocator), m_Style(RM_AFFECTOR_STYLE_NONE), m_NodeType(RM_AFFECTOR_NODE_NONE),
      m_Action(RM_AFFECTOR_ACTION_NONE), m_Small{1, 0}, m_Fraction{0.0f, 0.0f}, m_Height(0.0f), m_Range(0.0f),
      m_Radius(0.0f), m_Bounds{0.0f, 0.0f, 0.0f, 0.0f},
      m_Nodes(RMStdAllocator<RMTerrainAffectorNode>(allocator))
{
}

// Comes before SetNode, which only fills nodes that already exist. It discards earlier nodes, and
// a negative count gives none. Until a node is set, the empty bounds keep Evaluate from reaching
// any point.
void RMTerrainAffector::SetShape(std::int32_t style, std::int32_t nodeType, int count)
{
    m_Style = style;
    m_NodeType = nodeType;
    m_Nodes.assign(count > 0 ? static_cast<std::size_t>(count) : 0u, RMTerrainAffectorNode{0.0f, 0.0f, 0.0f, 0.0f});
    m_Bounds = kEmptyRect;
}

// The corners are stored as given, so min must not exceed max on either axis. The height is not
// copied here: Evaluate reads m_Height at query time, so a box may get its height later.
void RMTerrainAffector::SetBox(const D3DXVECTOR2& min, const D3DXVECTOR2& max)
{
    m_Style = RM_AFFECTOR_BOX;
    m_NodeType = RM_AFFECTOR_NODE_2D;
    m_Bounds = RMRect2D{min.x, min.y, max.x, max.y};
}

// The bounds only grow. Setting the same node again at another place leaves its former extent
// included until SetShape empties them.
void RMTerrainAffector::WidenBounds(const RMTerrainAffectorNode& node)
{
    m_Bounds.minx = std::min(m_Bounds.minx, node.x - node.radius);
    m_Bounds.miny = std::min(m_Bounds.miny, node.y - node.radius);
    m_Bounds.maxx = std::max(m_Bounds.maxx, node.x + node.radius);
    m_Bounds.maxy = std::max(m_Bounds.maxy, node.y + node.radius);
}

bool RMTerrainAffector::SetNode(int index, const D3DXVECTOR2& position, float height, float radius)
{
    if (index < 0 || index >= GetNodeCount())
    {
        LogWarning("Terrain affector node %i out of range (%i nodes)\n", index, GetNodeCount());
        return false;
    }
    RMTerrainAffectorNode& node = m_Nodes[static_cast<std::size_t>(index)];
    node = RMTerrainAffectorNode{position.x, position.y, height, radius};
    WidenBounds(node);
    return true;
}

// The radius is copied into the node at this call, so SetRadius has to come first; a later change
// does not reach nodes already set.
bool RMTerrainAffector::SetNode(int index, const D3DXVECTOR2& position, float height)
{
    return SetNode(index, position, height, m_Radius);
}

// Height and radius are both copied now, so SetHeight and SetRadius have to come first.
bool RMTerrainAffector::SetNode(int index, const D3DXVECTOR2& position)
{
    return SetNode(index, position, m_Height, m_Radius);
}

// Finds the segment nearest to the point and lets that one alone decide, even if a wider segment
// further away would also cover it. Step 1 joins each node to the next, step 2 takes separate
// pairs: five nodes give 0-1, 1-2, 2-3, 3-4 or just 0-1 and 2-3.
bool RMTerrainAffector::EvaluateSegments(float x, float y, int step, float* value, float* w) const
{
    const D3DXVECTOR3 point(x, y, 0.0f);
    const std::size_t count = m_Nodes.size();
    // An index equal to count means that no segment has been found yet.
    std::size_t best = count;
    float bestD = 0.0f, bestT = 0.0f;
    // A ChainList of one node and the odd last node of a SegmentList make
    // no segment and are skipped.
    for (std::size_t i = 0; i + 1 < count; i += static_cast<std::size_t>(step))
    {
        const RMTerrainAffectorNode& a = m_Nodes[i];
        const RMTerrainAffectorNode& b = m_Nodes[i + 1];
        float t;
        const float d = PointSegmentDistanceSquaredXY(point, D3DXVECTOR3(a.x, a.y, 0.0f), D3DXVECTOR3(b.x, b.y, 0.0f), &t);
        // The strict comparison keeps the earlier of two equally near segments, for example at a
        // node shared by two chain links.
        if (best == count || d < bestD)
        {
            best = i;
            bestD = d;
            bestT = t;
        }
    }
    if (best == count)
        return false;
    const RMTerrainAffectorNode& start = m_Nodes[best];
    const RMTerrainAffectorNode& end = m_Nodes[best + 1];
    // A first test with the larger of the two radii; SegmentFalloff then decides with the radius
    // at the nearest point.
    const float reach = m_Range + std::max(start.radius, end.radius);
    if (!(bestD < reach * reach))
        return false;
    return SegmentFalloff(bestT, bestD, m_Range, start, end, value, w);
}

// Chooses the node by distance to its centre, without regard to its radius. With a range of 1, a
// point 5 from a node of radius 1 and 6 from one of radius 10 gets nothing: the first is nearer,
// but reaches only 2.
bool RMTerrainAffector::EvaluateNodes(float x, float y, float* value, float* w) const
{
    const RMTerrainAffectorNode* best = nullptr;
    float bestD = 0.0f;
    for (const RMTerrainAffectorNode& node : m_Nodes)
    {
        const float dx = x - node.x, dy = y - node.y;
        const float d = dx * dx + dy * dy;
        if (!best || d < bestD)
        {
            best = &node;
            bestD = d;
        }
    }
    if (!best)
        return false;
    const float r2 = best->radius * best->radius;
    const float reach = best->radius + m_Range;
    const float reach2 = reach * reach;
    // Strict, so with a range of 0 each point that passes has w = 0 and the equal r2 and reach2
    // are never divided by.
    if (!(bestD < reach2))
        return false;
    *value = best->height;
    *w = bestD <= r2 ? 0.0f : (bestD - r2) / (reach2 - r2);
    return true;
}

// Tests the bounds first, then the actual shape. The outputs are written only when it returns
// true. w is a falloff, 0 at full strength and 1 at the edge, and is turned round into the weight
// at the end. For a box of range 10 and a point 5 outside, w = 25 / 100 and the weight is
// SmoothStep(0.75), about 0.84.
bool RMTerrainAffector::Evaluate(float x, float y, float* value, float* weight) const
{
    const float D = PointRectDistanceSquared(x, y, m_Bounds);
    const float range2 = m_Range * m_Range;
    if (D > range2)
        return false;
    float w = 0.0f;
    switch (m_Style)
    {
    case RM_AFFECTOR_BOX:
        *value = m_Height;
        // A box without range reaches only its inside, at full weight.
        w = range2 > 0.0f ? D / range2 : 0.0f;
        break;
    case RM_AFFECTOR_CHAINLIST:
        // Node height and radius are used here; the affector's own Height and Radius count only as
        // far as SetNode or the reader copied them into the nodes.
        if (!EvaluateSegments(x, y, 1, value, &w))
            return false;
        break;
    case RM_AFFECTOR_SEGMENTLIST:
        if (!EvaluateSegments(x, y, 2, value, &w))
            return false;
        break;
    case RM_AFFECTOR_NODELIST:
        if (!EvaluateNodes(x, y, value, &w))
            return false;
        break;
    // Covers an affector whose style has not been set; it reaches no point.
    default:
        return false;
    }
    *weight = SmoothStep(1.0f - w);
    return true;
}

void RMTerrainAffector::Apply(float x, float y, float* height) const
{
    float value, weight;
    // value and weight have no content unless Evaluate returns true, so this return must stay
    // ahead of their use.
    if (!Evaluate(x, y, &value, &weight))
        return;
    // From a height of 2 with value 10 and weight 0.5, Add gives 7 and Set gives 6. An affector
    // without an action leaves the height alone.
    if (m_Action == RM_AFFECTOR_ADD)
        *height += value * weight;
    else if (m_Action == RM_AFFECTOR_SET)
        *height += (value - *height) * weight;
}

bool RMTerrainAffector::WriteToStream(Gimbrel::TBitStream* stream) const
{
    // All checks run before the first write, so a refused affector leaves no partial record in the
    // stream.
    if (m_Style < 0 || m_Style >= RM_AFFECTOR_STYLE_NONE || m_Action < 0 || m_Action >= RM_AFFECTOR_ACTION_NONE ||
        m_NodeType < 0 || m_NodeType >= RM_AFFECTOR_NODE_NONE)
    {
        LogWarning("Terrain affector with style %i, node type %i, action %i cannot be written\n", m_Style,
                   m_NodeType, m_Action);
        return false;
    }
    const bool box = m_Style == RM_AFFECTOR_BOX;
    // The node count travels in one byte, and the reader refuses 0.
    if (!box && (m_Nodes.empty() || m_Nodes.size() > 255))
    {
        LogWarning("Terrain affector with %i nodes cannot be written (1 to 255)\n", GetNodeCount());
        return false;
    }
    // Node type lies in bits 0 to 2, style in bits 3 to 5, action from bit 6. A SegmentList of 3DR
    // nodes with Set is 2 + 16 + 64 = 82.
    bool ok = stream->WriteUInt8(static_cast<std::uint32_t>(m_NodeType | (m_Style << 3) | (m_Action << 6)));
    ok &= stream->WriteFloat16(m_Height, 0.0f, kStreamAffectorValueMax);
    ok &= stream->WriteFloat16(m_Range, 0.0f, kStreamAffectorValueMax);
    ok &= stream->WriteFloat16(m_Radius, 0.0f, kStreamAffectorValueMax);
    // Only the low 8 bits travel; a larger value does not read back as it was.
    ok &= stream->WriteUInt8(static_cast<std::uint32_t>(m_Small[0]) & 255u);
    ok &= stream->WriteUInt8(static_cast<std::uint32_t>(m_Small[1]) & 255u);
    ok &= stream->WriteFloat8(m_Fraction[0], 0.0f, 1.0f);
    ok &= stream->WriteFloat8(m_Fraction[1], 0.0f, 1.0f);
    const float range = kStreamAffectorPointRange;
    if (box)
    {
        ok &= stream->WriteFloat16(m_Bounds.minx, -range, range);
        ok &= stream->WriteFloat16(m_Bounds.miny, -range, range);
        ok &= stream->WriteFloat16(m_Bounds.maxx, -range, range);
        ok &= stream->WriteFloat16(m_Bounds.maxy, -range, range);
        return ok;
    }
    ok &= stream->WriteUInt8(static_cast<std::uint32_t>(m_Nodes.size()));
    // Nodes carry only what their type names. The bounds are not written, as the reader derives
    // them again. A height or radius set individually on a node whose type leaves it out is lost;
    // the reader uses the affector's own values there.
    for (const RMTerrainAffectorNode& node : m_Nodes)
    {
        ok &= stream->WriteFloat16(node.x, -range, range);
        ok &= stream->WriteFloat16(node.y, -range, range);
        if (m_NodeType >= RM_AFFECTOR_NODE_3D)
            ok &= stream->WriteFloat16(node.height, -range, range);
        if (m_NodeType == RM_AFFECTOR_NODE_3DR)
            ok &= stream->WriteFloat16(node.radius, -range, range);
    }
    return ok;
}

// Reads straight into the members, so a failure can leave the affector half changed.
// RMTerrain::ReadFromStream therefore reads into a separate list and drops it on failure.
bool RMTerrainAffector::ReadFromStream(Gimbrel::TBitStream* stream)
{
    std::uint8_t header = 0;
    if (!stream->ReadUInt8(header))
        return false;
    // Bit 7 set would mean an action of 2 or more, bit 5 a style of 4 or more. The writer produces
    // neither, so what passes here is always a valid enumerator.
    if ((header & 0x80) || (header & 0x20) || (header & 7) > RM_AFFECTOR_NODE_3DR)
    {
        LogWarning("Terrain affector header 0x%02x is not valid\n", header);
        return false;
    }
    m_NodeType = header & 7;
    m_Style = (header >> 3) & 7;
    m_Action = (header >> 6) & 3;
    bool ok = stream->ReadFloat16(m_Height, 0.0f, kStreamAffectorValueMax);
    ok &= stream->ReadFloat16(m_Range, 0.0f, kStreamAffectorValueMax);
    ok &= stream->ReadFloat16(m_Radius, 0.0f, kStreamAffectorValueMax);
    ok &= stream->ReadUInt8ToInt(m_Small[0]);
    ok &= stream->ReadUInt8ToInt(m_Small[1]);
    ok &= stream->ReadFloat8(m_Fraction[0], 0.0f, 1.0f);
    ok &= stream->ReadFloat8(m_Fraction[1], 0.0f, 1.0f);
    const float range = kStreamAffectorPointRange;
    if (m_Style == RM_AFFECTOR_BOX)
    {
        ok &= stream->ReadFloat16(m_Bounds.minx, -range, range);
        ok &= stream->ReadFloat16(m_Bounds.miny, -range, range);
        ok &= stream->ReadFloat16(m_Bounds.maxx, -range, range);
        ok &= stream->ReadFloat16(m_Bounds.maxy, -range, range);
        return ok;
    }
    std::int32_t count = 0;
    if (!stream->ReadUInt8ToInt(count) || count == 0)
    {
        if (ok && count == 0)
            LogWarning("Terrain affector without nodes\n");
        return false;
    }
    // Height and radius are read before the nodes so that they can serve as defaults here; a type
    // without these fields keeps them.
    m_Nodes.assign(static_cast<std::size_t>(count), RMTerrainAffectorNode{0.0f, 0.0f, m_Height, m_Radius});
    m_Bounds = kEmptyRect;
    for (RMTerrainAffectorNode& node : m_Nodes)
    {
        ok &= stream->ReadFloat16(node.x, -range, range);
        ok &= stream->ReadFloat16(node.y, -range, range);
        if (m_NodeType >= RM_AFFECTOR_NODE_3D)
            ok &= stream->ReadFloat16(node.height, -range, range);
        if (m_NodeType == RM_AFFECTOR_NODE_3DR)
            ok &= stream->ReadFloat16(node.radius, -range, range);
        // Needs the node's final radius, so it follows all reads of that node.
        WidenBounds(node);
    }
    return ok;
}

// ---------------------------------------------------------------------------
// RMTerrain

RMTerrain::RMTerrain(Gimbrel::TAllocator* allocator)
    : RMSpace(allocator), m_Layers{}, m_Affectors(RMStdAllocator<RMTerrainAffector>(allocator)),
      m_pNoiseCache(nullptr)
{
}

RMTerrain::~RMTerrain() { FreeCache(); }

void RMTerrain::QueryHeight(D3DXVECTOR3* position)
{
    if (position)
        position->z = GetHeight(position->x, position->y);
}

void RMTerrain::FreeCache()
{
    if (!m_pNoiseCache)
        return;
    GetAllocator()->Free(m_pNoiseCache);
    m_pNoiseCache = nullptr;
}

// Tests the box set by SetExtent or read from the stream. Affectors do not widen it, so heights
// outside the given range are not considered.
bool RMTerrain::Intersects(const RMOOBoxSet* boxes, const RMTransform* transform)
{
    if (!boxes || !transform)
        return false;
    return OOBoxSetIntersectsBox(*boxes, *transform, m_Bounds);
}

// Offset (10, 20), size (100, 50), minimum height -5 and height range 30 give a box from (10, 20,
// -5) to (110, 70, 25). The noise and its cache do not depend on it.
void RMTerrain::SetExtent(float offsetX, float offsetY, float sizeX, float sizeY, float minHeight, float heightRange)
{
    m_Bounds = ABoundingBox(D3DXVECTOR3(offsetX, offsetY, minHeight),
                            D3DXVECTOR3(offsetX + sizeX, offsetY + sizeY, minHeight + heightRange));
}

void RMTerrain::SetLayer(int index, const RMTerrainLayer& layer)
{
    if (index < 0 || index >= LAYER_COUNT)
    {
        LogWarning("Terrain layer %i out of range\n", index);
        return;
    }
    m_Layers[index] = layer;
    // The tables follow the layers.
    FreeCache();
}

RMTerrainAffector* RMTerrain::AddAffector()
{
    try
    {
        // A new affector has neither style nor action, so it changes no height until it is filled.
        // The noise cache can stay, because affectors are applied anew on each query.
        m_Affectors.emplace_back(GetAllocator());
    }
    catch (const std::bad_alloc&)
    {
        LogError("Out of memory for a terrain affector\n");
        return nullptr;
    }
    return &m_Affectors.back();
}

// Expects that no cache exists; the pointer is overwritten without freeing, which is why GetHeight
// tests it first. The block is raw memory, and SetUpNoiseTable fills each field of a table.
bool RMTerrain::BuildCache()
{
    void* block = GetAllocator()->Allocate(static_cast<std::uint32_t>(sizeof(RMNoiseTable) * LAYER_COUNT), nullptr, -1);
    if (!block)
        return false;
    m_pNoiseCache = static_cast<RMNoiseTable*>(block);
    for (int i = 0; i < LAYER_COUNT; ++i)
        SetUpNoiseTable(&m_pNoiseCache[i], m_Layers[i]);
    return true;
}

float RMTerrain::GetHeight(float x, float y)
{
    float h = 0.0f;
    // If the tables cannot be allocated, the noise counts as 0 and the affectors still apply; the
    // next query tries again. The tables are built and written to during queries, so concurrent
    // calls on one terrain need a lock.
    if (m_pNoiseCache || BuildCache())
    {
        h = EvaluateNoiseLayer(&m_pNoiseCache[0], x, y);
        h += EvaluateNoiseLayer(&m_pNoiseCache[1], x, y);
        h += EvaluateNoiseLayer(&m_pNoiseCache[2], x, y);
    }
    for (const RMTerrainAffector& affector : m_Affectors)
        affector.Apply(x, y, &h);
    return h;
}

bool RMTerrain::WriteToStream(Gimbrel::TBitStream* stream)
{
    if (!stream)
        return false;
    // Checked before anything is written, as the count has to fit its byte.
    if (m_Affectors.size() > MAX_STREAM_AFFECTORS)
    {
        LogWarning("Terrain with %i affectors cannot be written (at most %i)\n", GetAffectorCount(),
                   static_cast<int>(MAX_STREAM_AFFECTORS));
        return false;
    }
    const float range = kStreamBoundsRange;
    // The bounds are quantised, but the layers below go out as full floats: small changes in scale
    // or offset would shift the noise a reader recomputes.
    bool ok = stream->WriteFloat16(m_Bounds.Min.x, -range, range);
    ok &= stream->WriteFloat16(m_Bounds.Min.y, -range, range);
    ok &= stream->WriteFloat16(m_Bounds.Min.z, -range, range);
    ok &= stream->WriteFloat16(m_Bounds.Max.x, -range, range);
    ok &= stream->WriteFloat16(m_Bounds.Max.y, -range, range);
    ok &= stream->WriteFloat16(m_Bounds.Max.z, -range, range);
    // The layer records as they lie in memory, little-endian.
    for (const RMTerrainLayer& layer : m_Layers)
    {
        ok &= stream->WriteInt32(layer.seed);
        ok &= stream->WriteFloat32(layer.height);
        ok &= stream->WriteFloat32(layer.scalex);
        ok &= stream->WriteFloat32(layer.scaley);
        ok &= stream->WriteFloat32(layer.offsetx);
        ok &= stream->WriteFloat32(layer.offsety);
    }
    ok &= stream->WriteUInt8(static_cast<std::uint32_t>(m_Affectors.size()));
    for (const RMTerrainAffector& affector : m_Affectors)
    {
        // By now the extent, the layers and perhaps some affectors are in the stream, so on false
        // the caller has to discard what was written.
        if (!affector.WriteToStream(stream))
            return false;
    }
    return ok;
}

bool RMTerrain::ReadFromStream(Gimbrel::TBitStream* stream)
{
    if (!stream)
        return false;
    const float range = kStreamBoundsRange;
    // Everything is read into locals first and moved into the terrain only after the last read has
    // succeeded.
    D3DXVECTOR3 min, max;
    bool ok = stream->ReadFloat16(min.x, -range, range);
    ok &= stream->ReadFloat16(min.y, -range, range);
    ok &= stream->ReadFloat16(min.z, -range, range);
    ok &= stream->ReadFloat16(max.x, -range, range);
    ok &= stream->ReadFloat16(max.y, -range, range);
    ok &= stream->ReadFloat16(max.z, -range, range);
    RMTerrainLayer layers[LAYER_COUNT] = {};
    for (RMTerrainLayer& layer : layers)
    {
        ok &= stream->ReadInt32(layer.seed);
        ok &= stream->ReadFloat32(layer.height);
        ok &= stream->ReadFloat32(layer.scalex);
        ok &= stream->ReadFloat32(layer.scaley);
        ok &= stream->ReadFloat32(layer.offsetx);
        ok &= stream->ReadFloat32(layer.offsety);
        // ok is tested first so that a stream that ended early is not reported as a bad number.
        if (ok && !IsFinite(layer))
        {
            LogWarning("Terrain layer with a value that is not a number\n");
            return false;
        }
    }
    std::int32_t count = 0;
    ok &= stream->ReadUInt8ToInt(count);
    // Has to come before the loop, which relies on a count that was really read.
    if (!ok)
        return false;
    // Uses the allocator of m_Affectors, since swapping two vectors is only defined when their
    // allocators are equal or are swapped along.
    decltype(m_Affectors) affectors(m_Affectors.get_allocator());
    try
    {
        // Room for all affectors at once, so those already read are not moved as the list grows.
        affectors.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
        {
            affectors.emplace_back(GetAllocator());
            if (!affectors.back().ReadFromStream(stream))
                return false;
        }
    }
    catch (const std::bad_alloc&)
    {
        LogError("Out of memory for terrain affectors\n");
        return false;
    }
    m_Bounds = ABoundingBox(min, max);
    for (int i = 0; i < LAYER_COUNT; ++i)
        m_Layers[i] = layers[i];
    m_Affectors.swap(affectors);
    // The old tables belong to the replaced layers; without this, queries would go on returning
    // the former noise.
    FreeCache();
    return true;
}
