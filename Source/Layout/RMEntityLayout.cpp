#include "Layout/RMEntityLayout.h"

RM_REGISTER_CREATABLE(RMEntityLayout, RMLayout)

RMEntityLayout::RMEntityLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

bool RMEntityLayout::ReadXml(Gimbrel::TXmlReader*) { return true; }
