// Entity layouts: scatter entities of given types under a space.
#pragma once

#include "Layout/RMLayout.h"

class RMEntityLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMEntityLayout)

    explicit RMEntityLayout(Gimbrel::TAllocator* allocator);

    // Reads no "GameTypes".
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
};
