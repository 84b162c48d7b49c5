#include "Layout/RMRoomType.h"

#include "Gimbrel/Xml.h"
#include "Layout/RMAlloc.h"
#include "Layout/RMRoom.h"

RM_REGISTER_CREATABLE(RMRoomType, RMSpaceType)

RMRoomType::RMRoomType(Gimbrel::TAllocator* allocator) : RMSpaceType(allocator) {}

Gimbrel::TClassInfo* RMRoomType::GetSpaceClass() const { return RMRoom::StaticClassInfo(); }

bool RMRoomType::ReadXml(Gimbrel::TXmlReader* reader)
{
    bool ok = RMSpaceType::ReadXml(reader);
    const int depth = reader->GetDepth();
    while (reader->NextNodeBelow(depth))
    {
        if (reader->IsElement())
            ReadXmlChildElement(reader);
    }
    return ok;
}
