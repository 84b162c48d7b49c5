/*
 * Keeps two name-keyed registries, space types and layouts, whose objects come from class
 * factories and live until the manager goes or, for a layout, until DestroyLayout. Lookup and
 * creation cut the name to the same key first. Level generation re-seeds the shared random
 * generator, makes a level and fills it from the layout info's root entry. Construction publishes
 * the manager through a global that the free functions read.
 */
#include "Layout/RMManager.h"

#include "Gimbrel/Deform.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMPortal.h"
#include "Layout/RMSimpleLayout.h"
#include "Layout/RMSpaceTypeCollection.h"
#include "Layout/RMStringPattern.h"

RMManager* g_pRMManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(RMManager, Gimbrel::TObject, nullptr, 1, 0, &g_pRMManager, nullptr)

namespace
{

constexpr int kLayoutMemoryGroup = 12;

} // namespace

// Null becomes the empty name. Names that agree in their first 29 characters give equal keys and
// so share one registry entry.
RMName::RMName(const char* name) { Gimbrel::CopyString(text, sizeof(text), name ? name : ""); }

RMManager::RMManager(Gimbrel::TAllocator* allocator)
    : m_pAllocator(allocator), m_Random(0), m_SpaceTypes(SpaceTypeMap::allocator_type(allocator)),
      m_Layouts(LayoutMap::allocator_type(allocator)), m_pInterpolationFunction(nullptr)
{
    // Published before anything else is made, so RMGetManagerAllocator already answers with this
    // allocator while the portal type manager and the default layout are built.
    g_pRMManager = this;
    // The result is not kept: the new object sets g_pRMPortalTypeManager itself, and the
    // destructor deletes it through that pointer.
    if (Gimbrel::TClassFactory factory = RMPortalTypeManager::StaticClassInfo()->GetFactory())
        factory(m_pAllocator);
    GetOrCreateLayout("default", RMSimpleLayout::StaticClassInfo());
}

RMManager::~RMManager()
{
    for (auto& entry : m_SpaceTypes)
        RMDelete(m_pAllocator, entry.second);
    for (auto& entry : m_Layouts)
        RMDelete(m_pAllocator, entry.second);
    // Goes after the types and layouts because it frees the interned names that portal sections
    // point to as their types.
    if (g_pRMPortalTypeManager)
        RMDelete(m_pAllocator, g_pRMPortalTypeManager);
    if (g_pRMManager == this)
        g_pRMManager = nullptr;
    m_SpaceTypes.clear();
    m_Layouts.clear();
}

void RMManager::NumberSpaceTypes()
{
    int number = 1;
    for (auto& entry : m_SpaceTypes)
        entry.second->SetNumber(number++);
}

RMSpaceType* RMManager::GetSpaceTypeByNumber(int number) const
{
    if (number <= 0)
        return nullptr;
    // Counts map positions instead of reading stored numbers, so it agrees with NumberSpaceTypes
    // only until another type is registered. With a and c numbered 1 and 2, adding b makes 2 find
    // b until the types are numbered again.
    for (const auto& entry : m_SpaceTypes)
    {
        if (--number == 0)
            return entry.second;
    }
    return nullptr;
}

RMSpaceType* RMManager::FindSpaceType(const char* name, const Gimbrel::TClassInfo* typeClass, bool report) const
{
    if (name)
    {
        SpaceTypeMap::const_iterator found = m_SpaceTypes.find(RMName(name));
        // Exact class, unlike CollectSpaceTypes: a type of a derived class is a miss and is
        // reported like an unknown name.
        if (found != m_SpaceTypes.end() && (!typeClass || found->second->GetClassInfo() == typeClass))
            return found->second;
    }
    if (report)
        LogError("Failed to find room type '%s'\n", name ? name : "");
    return nullptr;
}

RMLayout* RMManager::FindLayout(const char* name) const
{
    if (!name)
        return nullptr;
    LayoutMap::const_iterator found = m_Layouts.find(RMName(name));
    return found == m_Layouts.end() ? nullptr : found->second;
}

namespace
{

// A new instance of a creatable class at or below the base, from the
// allocator; null otherwise.
Gimbrel::TObject* CreateKind(const Gimbrel::TClassInfo* kind, const Gimbrel::TClassInfo* base,
                             Gimbrel::TAllocator* allocator)
{
    if (!kind || !kind->IsKindOf(base) || !kind->GetFactory())
        return nullptr;
    Gimbrel::TObject* object = kind->GetFactory()(allocator);
    // The object's own class is checked too, because both callers static_cast the result.
    if (object && !object->IsKindOf(base))
    {
        RMDelete(allocator, object);
        return nullptr;
    }
    return object;
}

} // namespace

RMSpaceType* RMManager::GetOrCreateSpaceType(const char* name, const Gimbrel::TClassInfo* typeClass)
{
    RMName key(name);
    SpaceTypeMap::iterator found = m_SpaceTypes.find(key);
    if (found != m_SpaceTypes.end())
        return found->second;
    RMSpaceType* type =
        static_cast<RMSpaceType*>(CreateKind(typeClass, RMSpaceType::StaticClassInfo(), m_pAllocator));
    if (!type)
        return nullptr;
    type->SetName(key.text);
    m_SpaceTypes.emplace(key, type);
    return type;
}

RMLayout* RMManager::GetOrCreateLayout(const char* name, const Gimbrel::TClassInfo* layoutClass)
{
    RMName key(name);
    LayoutMap::iterator found = m_Layouts.find(key);
    if (found != m_Layouts.end())
        return found->second;
    RMLayout* layout = static_cast<RMLayout*>(CreateKind(layoutClass, RMLayout::StaticClassInfo(), m_pAllocator));
    if (!layout)
        return nullptr;
    // The cut key, not the caller's string, becomes the name, so DestroyLayout can find the entry
    // again from GetName.
    layout->SetName(key.text);
    m_Layouts.emplace(key, layout);
    return layout;
}

void RMManager::DestroyLayout(RMLayout* layout)
{
    if (!layout)
        return;
    LayoutMap::iterator found = m_Layouts.find(RMName(layout->GetName()));
    // The name may belong to another layout; only an entry that holds this very object is removed.
    if (found != m_Layouts.end() && found->second == layout)
        m_Layouts.erase(found);
    RMDelete(m_pAllocator, layout);
}

void RMManager::CollectSpaceTypes(RMSpaceTypeCollection* collection, const RMStringPattern& pattern,
                                  const Gimbrel::TClassInfo* typeClass) const
{
    if (!collection)
        return;
    for (const auto& entry : m_SpaceTypes)
    {
        RMSpaceType* type = entry.second;
        if (typeClass && !type->GetClassInfo()->IsKindOf(typeClass))
            continue;
        if (pattern.GetCount() > 0 && !pattern.Matches(type->GetName()))
            continue;
        collection->Add(type);
    }
}

RMLevel* RMManager::GenerateLevel(RMLayoutInfo& info, Gimbrel::TAllocator* allocator)
{
    // Seeded before any draw, so what earlier levels drew has no effect on this one.
    m_Random.Seed(static_cast<std::uint32_t>(info.GetSeed()));
    RMLevel* level = CreateRMLevel(allocator);
    if (!level)
        return nullptr;
    if (GenerateFromLayoutInfo(level, info.GetRootEntry()))
    {
        level->UpdateAndComputeBounds();
        return level;
    }
    DestroyRMLevel(level);
    return nullptr;
}

void RMManager::DestroyLevel(RMLevel* level) { DestroyRMLevel(level); }

RMManager* CreateRMManager(Gimbrel::TAllocator* allocator)
{
    if (!allocator)
        return nullptr;
    return RMNew<RMManager>(allocator, allocator);
}

void DestroyRMManager()
{
    if (g_pRMManager)
        RMDelete(g_pRMManager->GetAllocator(), g_pRMManager);
}

Gimbrel::TAllocator* RMGetManagerAllocator()
{
    return g_pRMManager ? g_pRMManager->GetAllocator() : Gimbrel::GetAllocator(kLayoutMemoryGroup);
}

// A new manager starts with a null function, so this is needed again after each CreateRMManager;
// without a manager it does nothing.
void InstallRMRoadCurveInterpolation()
{
    if (g_pRMManager)
        g_pRMManager->m_pInterpolationFunction = [](const RMTransformPlane& start, const RMTransformPlane& end,
                                                    const D3DXVECTOR3& point) {
            return RoadCurveParameter(ADeformEnd(start.point, start.normal), ADeformEnd(end.point, end.normal), point);
        };
}
