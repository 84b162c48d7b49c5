// Entity chains: one space holding a row of evenly spaced placements (nodes)
// along the border of a rectangle, and their types. Nodes exist only in
// generated levels; level files do not hold them.
#pragma once

#include "Layout/RMEntity.h"
#include "Layout/RMTransform.h"

#include <cstdint>

// A chain holds at most this many nodes.
constexpr std::int32_t kRMMaxChainNodes = 4096;

struct RMEntityChainNode
{
    RMTransform Placement;
    // 1 within two steps of a side's ends (read later as "node-unit").
    std::int32_t CornerZone;
    // 1 at a side's first and last step (read later as "span-unit").
    std::int32_t Corner;
};

class RMEntityChain : public RMEntity
{
public:
    GIMBREL_CLASS(RMEntityChain)

    explicit RMEntityChain(Gimbrel::TAllocator* allocator);
    ~RMEntityChain() override;

    // True only with an entity-chain type (or a kind of it); the bounds
    // become the box of half extents 10 around the world position.
    bool Initialise() override;

    // Replaces the nodes by count default nodes; false (no nodes) when the
    // count is negative, above kRMMaxChainNodes or the storage cannot be had.
    bool SetNodeCount(std::int32_t count);
    std::int32_t GetNodeCount() const { return m_NodeCount; }
    RMEntityChainNode& GetNode(int index) { return m_pNodes[index]; }
    const RMEntityChainNode& GetNode(int index) const { return m_pNodes[index]; }

protected:
    void FreeNodes();

    RMEntityChainNode* m_pNodes;
    std::int32_t m_NodeCount;
};

class RMEntityChainType : public RMSpaceType
{
public:
    GIMBREL_CLASS(RMEntityChainType)

    explicit RMEntityChainType(Gimbrel::TAllocator* allocator);

    // The base fields and "SegmentLength" (required, above 0).
    bool ReadXml(Gimbrel::TXmlReader* reader) override;

    float GetSegmentLength() const { return m_SegmentLength; }
    void SetSegmentLength(float length) { m_SegmentLength = length; }

protected:
    float m_SegmentLength;
};
