// Entity-chain layouts: build entity chains under a space.
#pragma once

#include "Layout/RMLayout.h"

class RMEntityChainLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMEntityChainLayout)

    explicit RMEntityChainLayout(Gimbrel::TAllocator* allocator);

    // Reads no "GameTypes".
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
};
