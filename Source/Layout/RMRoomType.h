// Room types: the templates rooms are made from.
#pragma once

#include "Layout/RMSpaceType.h"

class RMRoomType : public RMSpaceType
{
public:
    GIMBREL_CLASS(RMRoomType)

    explicit RMRoomType(Gimbrel::TAllocator* allocator);

    Gimbrel::TClassInfo* GetSpaceClass() const override;
    // The base fields, then each child element through the base's child
    // step.
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
};
