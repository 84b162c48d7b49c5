#include "Layout/RMEntityChainLayout.h"

RM_REGISTER_CREATABLE(RMEntityChainLayout, RMLayout)

RMEntityChainLayout::RMEntityChainLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

bool RMEntityChainLayout::ReadXml(Gimbrel::TXmlReader*) { return true; }
