// Entity-chain layouts: one entity chain under the space the layout runs in,
// its nodes laid anticlockwise along the border of a rectangle.
#pragma once

#include "Layout/RMLayout.h"

class RMEntityChain;
class RMEntityChainType;

class RMEntityChainLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMEntityChainLayout)

    explicit RMEntityChainLayout(Gimbrel::TAllocator* allocator);

    // "EntityChain", "Min", "Max" (required) and "Height"; no "GameTypes".
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    // One chain of the type under the context space; child layouts never run.
    bool Generate(RMLayoutContext* context) override;
    // Lays the chain's nodes; false (no nodes) for a segment length of 0 or
    // less, a rectangle with Max below Min, or more nodes than are handled.
    virtual bool BuildChain(RMEntityChain* chain);

    void SetRectangle(float minX, float minY, float maxX, float maxY, float height);
    void SetChainType(RMEntityChainType* type) { m_pChainType = type; }
    RMEntityChainType* GetChainType() const { return m_pChainType; }

protected:
    float m_Min[2];
    float m_Max[2];
    float m_Height;
    RMEntityChainType* m_pChainType;
};
