// The broad phase over the world map's sections: which sections step, and
// which objects the movers of each section are tested against.
#include "Physics/PhysicsManager.h"
#include "Unit/Unit.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

namespace
{

// Where a walk over units puts their objects.
struct AGatherTarget
{
    std::vector<APhysicsObject*>* m_pMovers;   // null: active units are left out
    std::vector<APhysicsObject*>* m_pPartners; // null: inactive units are left out
};

// The context must point to an AGatherTarget. A unit's objects all go to one list, picked by its
// active state, and null objects are skipped.
bool GatherUnit(AUnit* unit, void* context)
{
    const AGatherTarget& target = *static_cast<AGatherTarget*>(context);
    std::vector<APhysicsObject*>* list = unit->IsActive() ? target.m_pMovers : target.m_pPartners;
    if (!list)
        return true;
    const int count = unit->GetPhysicsObjectCount();
    for (int i = 0; i < count; ++i)
        if (APhysicsObject* object = unit->GetPhysicsObject(i))
            list->push_back(object);
    return true;
}

} // namespace

void GatherServerSections(APhysicsManager* manager, void*)
{
    manager->CollideSections(g_pServerWorldMapManager ? g_pServerWorldMapManager->GetMapArea() : nullptr);
}

void GatherAreaSections(APhysicsManager* manager, void* area)
{
    manager->CollideSections(static_cast<AMapArea*>(area));
}

// Runs one pass per section. Gathering only appends, so both lists are emptied after each pass, or
// the next section's movers would meet objects left over from this one.
void APhysicsManager::CollideSections(AMapArea* area)
{
    GatherSections(area);
    for (AMapAreaSection* section : m_Sections)
    {
        GatherSectionObjects(section);
        CollideSectionObjects();
        m_Movers.clear();
        m_Partners.clear();
    }
}

void APhysicsManager::GatherSections(AMapArea* area)
{
    // Emptied before the root is checked, so a null area or an inactive root leaves no sections to
    // collide.
    m_Sections.clear();
    AMapAreaSection* root = area ? area->GetRootSection() : nullptr;
    if (!root || !root->IsActive())
        return;
    root->ForEachSection(
        [](AMapAreaSection* section, void* context) {
            // Movers come from active units alone, so a section without them needs no pass; its
            // units can still be partners in other passes.
            if (section->GetActiveUnitCount() != 0)
                static_cast<std::vector<AMapAreaSection*>*>(context)->push_back(section);
            return true;
        },
        &m_Sections);
}

// Keeps a pair of linked sections from being tested twice. If 3 and 5 link to each other, the pass
// of 3 takes the active units of 5 as partners, while the pass of 5 leaves out those of 3.
// Inactive units are never movers, so they are taken whichever index is higher.
void APhysicsManager::AddLinkedSections(AMapAreaSection* section, int index)
{
    for (AMapAreaSection* link : section->GetLinks())
    {
        if (!link->IsActive())
            continue;
        AGatherTarget target{link->GetIndex() > index ? &m_Partners : nullptr, &m_Partners};
        link->ForEachUnit(&GatherUnit, &target, true, false);
    }
}

void APhysicsManager::GatherSectionObjects(AMapAreaSection* section)
{
    AGatherTarget own{&m_Movers, &m_Partners};
    section->ForEachUnit(&GatherUnit, &own, false, false);

    AddLinkedSections(section, section->GetIndex());

    AGatherTarget all{&m_Partners, &m_Partners};
    for (AMapAreaSection* child : section->GetChildren())
        if (child->IsActive())
            child->ForEachUnit(&GatherUnit, &all, true, false);

    // An ancestor's active units stay out because a parent's own pass takes the units of its
    // active children as partners.
    AGatherTarget inactive{nullptr, &m_Partners};
    for (AMapAreaSection* ancestor = section->GetParent(); ancestor; ancestor = ancestor->GetParent())
    {
        ancestor->ForEachUnitInBox(&GatherUnit, &inactive, section->GetBounds(), false, false);
        AddLinkedSections(ancestor, ancestor->GetIndex());
    }
}

void APhysicsManager::CollideSectionObjects()
{
    CollideObjects(m_Movers.data(), int(m_Movers.size()), m_Partners.data(), int(m_Partners.size()));
}
