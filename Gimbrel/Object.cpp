/*
 * Keeps the class records as a tree of parent, first-child and next-sibling links. Registration
 * inserts a record among its siblings by falling priority, and that order decides which match a
 * name search meets first. The kind test climbs the parent links instead.
 */
#include "Gimbrel/Object.h"

#include <cstring>

#include "Gimbrel/String.h"

namespace Gimbrel
{

// Constant initialisation makes this record ready before any static initialiser links a child
// under it.
constinit TClassInfo TObject::s_ClassInfo{"TObject", &CreateObject<TObject>, 1, 0,
                                          uint32_t(sizeof(TObject))};

TClassInfo* TClassInfo::Register(const char* name, TClassInfo* parent, TClassFactory factory,
                                 int32_t version, int32_t priority, uint32_t instanceSize,
                                 void* singletonSlot, TClassSetup setup)
{
    m_pName = name;
    m_pParent = parent;
    m_pFactory = factory;
    m_iVersion = version;
    m_iPriority = priority;
    m_uInstanceSize = instanceSize;
    m_pSingletonSlot = singletonSlot;
    m_pSetup = setup;
    if (!parent)
        return this;

    // link addresses the pointer to change, so inserting at the front needs no special case. Among
    // equals the newcomer goes first: a new 0 joining 10, 0, -10 lands right after 10.
    TClassInfo** link = &parent->m_pFirstChild;
    while (*link && (*link)->m_iPriority > priority)
        link = &(*link)->m_pNextSibling;
    m_pNextSibling = *link;
    *link = this;
    return this;
}

bool TClassInfo::IsKindOf(const TClassInfo* base) const
{
    // Nothing lies below a childless base, so one comparison settles it.
    if (!base->m_pFirstChild)
        return this == base;
    for (const TClassInfo* info = this; info; info = info->m_pParent)
    {
        if (info == base)
            return true;
    }
    return false;
}

TClassInfo* TClassInfo::FindByName(const char* name)
{
    if (!name)
        return nullptr;
    if (m_pName && CompareNoCase(m_pName, name) == 0)
        return this;
    for (TClassInfo* child = m_pFirstChild; child; child = child->m_pNextSibling)
    {
        if (TClassInfo* found = child->FindByName(name))
            return found;
    }
    return nullptr;
}

bool TClassInfo::Walk(TClassVisitor visitor, void* user)
{
    bool result = visitor(this, user);
    for (TClassInfo* child = m_pFirstChild; result && child; child = child->m_pNextSibling)
        result = child->Walk(visitor, user);
    return result;
}

bool TClassInfo::HasSingletonInstance() const
{
    if (!m_pSingletonSlot)
        return false;
    // The slot is a T* of the class; only whether it is set matters here.
    void* instance = nullptr;
    // Copying the bytes avoids reading a T* as if it were a void*.
    std::memcpy(&instance, m_pSingletonSlot, sizeof(instance));
    return instance != nullptr;
}

} // namespace Gimbrel
