/*
 * Lays one chain of nodes round a rectangle. ReadXml finds the chain type and reads the rectangle;
 * Generate creates the chain, lets BuildChain fill it and then initialises it. Each side is
 * rounded to a whole number of segments, so the laid outline can differ slightly from the
 * rectangle.
 */
#include "Layout/RMEntityChainLayout.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMEntityChain.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"

#include <cmath>

RM_REGISTER_CREATABLE(RMEntityChainLayout, RMLayout)

namespace
{

// Larger step counts per side are refused.
constexpr double kMaxStepsPerSide = 100000.0;

// The unit step along one side and the rotation its nodes get.
struct ChainSide
{
    float stepX, stepY;
    D3DXQUATERNION rotation;
};

// In walking order +x, +y, -x, -y. The rotations turn about z by 0, 90, 180 and -90 degrees, so a
// node's own x axis points along its side; 0.7071 is the sine and cosine of 45 degrees, half the
// turn.
const ChainSide kSides[4] = {
    {1.0f, 0.0f, D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f)},
    {0.0f, 1.0f, D3DXQUATERNION(0.0f, 0.0f, 0.70710677f, 0.70710677f)},
    {-1.0f, 0.0f, D3DXQUATERNION(0.0f, 0.0f, 1.0f, 0.0f)},
    {0.0f, -1.0f, D3DXQUATERNION(0.0f, 0.0f, -0.70710677f, 0.70710677f)},
};

// Rounded to the nearest integer, halves up; false when out of range.
bool StepCount(float length, float segment, int& steps)
{
    // A length of 10 with segment 4 gives floor(2.5 + 0.5) = 3 steps, so that side is laid 12
    // long.
    const double value = std::floor(static_cast<double>(length) / static_cast<double>(segment) + 0.5);
    // Written as a negated range so that NaN is refused too. The upper limit also keeps the node
    // count, at most 400001, well within an int.
    if (!(value >= 0.0 && value <= kMaxStepsPerSide))
        return false;
    steps = static_cast<int>(value);
    return true;
}

} // namespace

RMEntityChainLayout::RMEntityChainLayout(Gimbrel::TAllocator* allocator)
    : RMLayout(allocator), m_Min{0.0f, 0.0f}, m_Max{0.0f, 0.0f}, m_Height(0.0f), m_pChainType(nullptr)
{
}

void RMEntityChainLayout::SetRectangle(float minX, float minY, float maxX, float maxY, float height)
{
    m_Min[0] = minX;
    m_Min[1] = minY;
    m_Max[0] = maxX;
    m_Max[1] = maxY;
    m_Height = height;
}

bool RMEntityChainLayout::ReadXml(Gimbrel::TXmlReader* reader)
{
    // Cleared first, so a failed read leaves no earlier type behind for Generate to use.
    m_pChainType = nullptr;
    char typeName[kRMNameSize];
    if (!reader->ReadString(typeName, sizeof(typeName), "EntityChain", true))
        return false;
    RMSpaceType* type =
        g_pRMManager ? g_pRMManager->FindSpaceType(typeName, RMEntityChainType::StaticClassInfo(), false) : nullptr;
    if (!type)
    {
        LogError("Have unknown entitychain type '%s'\n", typeName);
        return false;
    }
    m_pChainType = static_cast<RMEntityChainType*>(type);
    const bool hasMin = reader->ReadVector2(m_Min, "Min", true);
    const bool hasMax = reader->ReadVector2(m_Max, "Max", true);
    reader->ReadFloat(m_Height, "Height", false);
    if (!hasMin || !hasMax)
        return false;
    // Equal corners are allowed: a side of length 0 gets no steps, and a rectangle shrunk to a
    // point gives a single node.
    if (!(m_Max[0] >= m_Min[0] && m_Max[1] >= m_Min[1]))
    {
        LogError("Entity chain layout '%s' has Max (%f %f) below Min (%f %f)\n", m_Name, m_Max[0], m_Max[1],
                 m_Min[0], m_Min[1]);
        return false;
    }
    return true;
}

bool RMEntityChainLayout::Generate(RMLayoutContext* context)
{
    if (!context || !context->space || !context->level || !m_pChainType)
        return false;
    RMSpace* space = context->level->CreateSpace(RMEntityChain::StaticClassInfo(), m_pChainType, context->space);
    // Reports success even without a chain, because a false would keep GenerateChildren from
    // running the layouts that follow.
    if (!space)
        return true;
    BuildChain(static_cast<RMEntityChain*>(space));
    context->level->InitialiseSpace(space);
    return true;
}

bool RMEntityChainLayout::BuildChain(RMEntityChain* chain)
{
    if (!chain || !m_pChainType)
        return false;
    const float segment = m_pChainType->GetSegmentLength();
    int nx = 0;
    int ny = 0;
    if (!(segment > 0.0f) || !StepCount(m_Max[0] - m_Min[0], segment, nx) ||
        !StepCount(m_Max[1] - m_Min[1], segment, ny))
    {
        LogWarning("Entity chain layout '%s' has an unusable rectangle or segment length %f\n", m_Name, segment);
        chain->SetNodeCount(0);
        return false;
    }
    // One node per step on the four sides and one to close the loop: a 4 by 3 rectangle with
    // segment 1 gives 8 + 6 + 1 = 15.
    const int count = 2 * nx + 2 * ny + 1;
    if (count > kRMMaxChainNodes)
    {
        LogWarning("Entity chain layout '%s' would lay %d nodes, more than %d\n", m_Name, count, kRMMaxChainNodes);
        chain->SetNodeCount(0);
        return false;
    }
    if (!chain->SetNodeCount(count))
        return false;

    D3DXVECTOR3 position(m_Min[0], m_Min[1], m_Height);
    int index = 0;
    for (int side = 0; side < 4; ++side)
    {
        const ChainSide& info = kSides[side];
        const int steps = (side & 1) ? ny : nx;
        for (int j = 0; j < steps; ++j)
        {
            RMEntityChainNode& node = chain->GetNode(index++);
            node.Placement.SetFromRotation(info.rotation, position);
            // With 6 steps, nodes 0, 1, 4 and 5 are in the corner zone and nodes 0 and 5 are
            // corners. With 4 steps or fewer the whole side is in the zone.
            node.CornerZone = (j < 2 || j >= steps - 2) ? 1 : 0;
            node.Corner = (j == 0 || j == steps - 1) ? 1 : 0;
            // The position carries over from side to side. Opposite sides take equal step counts,
            // so the walk ends where it began, apart from float rounding.
            position.x += info.stepX * segment;
            position.y += info.stepY * segment;
        }
    }
    // Here index equals count - 1, the extra slot. This node lies on the start point again and,
    // unlike the first node of a side, is not marked as a corner.
    RMEntityChainNode& last = chain->GetNode(index);
    last.Placement.SetFromRotation(kSides[0].rotation, position);
    last.CornerZone = 1;
    last.Corner = 0;
    return true;
}
