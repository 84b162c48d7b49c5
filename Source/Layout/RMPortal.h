// Portal sections of room types, and the registry of portal types.
#pragma once

#include "Gimbrel/Object.h"

class RMPortalSection : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMPortalSection)

    explicit RMPortalSection(Gimbrel::TAllocator* allocator);
};

class RMPortalSectionList : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMPortalSectionList)

    explicit RMPortalSectionList(Gimbrel::TAllocator* allocator);
};

class RMPortalTypeManager : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMPortalTypeManager)

    explicit RMPortalTypeManager(Gimbrel::TAllocator* allocator);
    ~RMPortalTypeManager() override;

    RMPortalTypeManager(const RMPortalTypeManager&) = delete;
    RMPortalTypeManager& operator=(const RMPortalTypeManager&) = delete;

    Gimbrel::TAllocator* GetAllocator() const { return m_pAllocator; }

private:
    Gimbrel::TAllocator* m_pAllocator;
};

extern RMPortalTypeManager* g_pRMPortalTypeManager;
