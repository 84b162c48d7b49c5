// Entity layouts: scatter entities of given types under the space the
// layout runs under.
#pragma once

#include "Layout/RMLayout.h"
#include "Platform/Math/D3DXMath.h"

#include <cstdint>
#include <vector>

class RMEntityType;

struct RMEntityNode
{
    D3DXVECTOR3 Position;
    D3DXVECTOR3 Extents;
    D3DXQUATERNION Rotation;
    RMEntityType* pEntityType;
    bool SnapToSurface;
    float RandomOffset;
    std::int32_t Repeat;
};

class RMEntityLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMEntityLayout)

    explicit RMEntityLayout(Gimbrel::TAllocator* allocator);

    // One node per "Node" child with a known entity type and a position;
    // reads no "GameTypes".
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    // Needs a context space; makes Repeat entities per node under it.
    bool Generate(RMLayoutContext* context) override;

    void AddNode(const RMEntityNode& node) { m_Nodes.push_back(node); }
    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    const RMEntityNode& GetNode(int index) const { return m_Nodes[index]; }

private:
    std::vector<RMEntityNode, RMStdAllocator<RMEntityNode>> m_Nodes;
};
