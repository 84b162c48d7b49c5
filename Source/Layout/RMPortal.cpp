#include "Layout/RMPortal.h"

#include "Layout/RMAlloc.h"

RMPortalTypeManager* g_pRMPortalTypeManager = nullptr;

RM_REGISTER_CREATABLE(RMPortalSection, Gimbrel::TObject)
RM_REGISTER_CREATABLE(RMPortalSectionList, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(RMPortalTypeManager, Gimbrel::TObject, &RMCreateInstance<RMPortalTypeManager>, 1, 0,
                          &g_pRMPortalTypeManager, nullptr)

RMPortalSection::RMPortalSection(Gimbrel::TAllocator*) {}

RMPortalSectionList::RMPortalSectionList(Gimbrel::TAllocator*) {}

RMPortalTypeManager::RMPortalTypeManager(Gimbrel::TAllocator* allocator) : m_pAllocator(allocator)
{
    g_pRMPortalTypeManager = this;
}

RMPortalTypeManager::~RMPortalTypeManager()
{
    if (g_pRMPortalTypeManager == this)
        g_pRMPortalTypeManager = nullptr;
}
