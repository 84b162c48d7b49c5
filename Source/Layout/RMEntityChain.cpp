/*
 * Manages the node storage of a chain and reads the segment length of its type. The nodes lie in
 * one raw block from the space's allocator, so they are constructed and destroyed by hand.
 * SetNodeCount and the destructor both release the block through FreeNodes.
 */
#include "Layout/RMEntityChain.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMAlloc.h"

#include <new>

RM_REGISTER_CREATABLE(RMEntityChain, RMEntity)
RM_REGISTER_CREATABLE(RMEntityChainType, RMSpaceType)

RMEntityChain::RMEntityChain(Gimbrel::TAllocator* allocator)
    : RMEntity(allocator), m_pNodes(nullptr), m_NodeCount(0)
{
}

RMEntityChain::~RMEntityChain() { FreeNodes(); }

bool RMEntityChain::Initialise()
{
    // RMEntityChainType does not derive from RMEntityType, so the check in RMEntity::Initialise
    // would refuse it; that method is not called here.
    if (!m_pSpaceType || !m_pSpaceType->IsKindOf<RMEntityChainType>())
        return false;
    const D3DXMATRIX& matrix = m_Transform.GetStartMatrix();
    ABoundingBox bounds;
    bounds.SetCentreHalfExtents(D3DXVECTOR3(matrix._41, matrix._42, matrix._43), D3DXVECTOR3(10.0f, 10.0f, 10.0f));
    SetBounds(bounds);
    return true;
}

void RMEntityChain::FreeNodes()
{
    if (m_pNodes)
    {
        // Freeing the raw block runs no destructors, so they have to run first.
        for (std::int32_t i = 0; i < m_NodeCount; ++i)
            m_pNodes[i].~RMEntityChainNode();
        GetAllocator()->Free(m_pNodes);
    }
    m_pNodes = nullptr;
    m_NodeCount = 0;
}

bool RMEntityChain::SetNodeCount(std::int32_t count)
{
    // The old nodes go before the count is checked, so a refused count also empties the chain.
    // References from GetNode do not survive this call.
    FreeNodes();
    if (count < 0 || count > kRMMaxChainNodes)
        return false;
    if (count == 0)
        return true;
    void* block = GetAllocator()->Allocate(static_cast<std::uint32_t>(sizeof(RMEntityChainNode) * count), nullptr, -1);
    if (!block)
        return false;
    m_pNodes = static_cast<RMEntityChainNode*>(block);
    for (std::int32_t i = 0; i < count; ++i)
        ::new (&m_pNodes[i]) RMEntityChainNode{RMTransform(), 0, 0};
    m_NodeCount = count;
    return true;
}

RMEntityChainType::RMEntityChainType(Gimbrel::TAllocator* allocator) : RMSpaceType(allocator), m_SegmentLength(1.0f)
{
}

bool RMEntityChainType::ReadXml(Gimbrel::TXmlReader* reader)
{
    RMSpaceType::ReadXml(reader);
    if (!reader->ReadFloat(m_SegmentLength, "SegmentLength", true))
        return false;
    // The step counts of a chain are divided by it.
    if (!(m_SegmentLength > 0.0f))
    {
        LogError("Entity chain type '%s' has SegmentLength %f, which is not above 0\n", GetName(), m_SegmentLength);
        return false;
    }
    return true;
}
