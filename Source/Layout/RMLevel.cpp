/*
 * Builds and owns a tree of spaces and a map from id to space, and walks the tree for random
 * picks, box queries and updates. A space is made by its class factory, then given its id, parent,
 * type and map entry; Initialise is a separate step that the caller asks for. Update recomputes
 * placements first and relinks neighbours only when some space really ran.
 */
#include "Layout/RMLevel.h"

#include "Layout/RMManager.h"
#include "Layout/RMSpace.h"

#include <climits>

RM_REGISTER_CLASS(RMLevel, Gimbrel::TObject)

namespace
{

// Pre-order walk (a space, then each child's subtree in child order).
template <class Visit>
void WalkPreOrder(RMSpace* space, Visit& visit)
{
    // The level has no root after DestroyRoot, so a walk may start on null and then visits
    // nothing.
    if (!space)
        return;
    visit(space);
    for (RMSpace* child = space->GetFirstChild(); child; child = space->GetNextChild(child))
        WalkPreOrder(child, visit);
}

void QueryBox(RMSpace* space, RMSpace** out, int capacity, int& count, const ABoundingBox& box,
              const Gimbrel::TClassInfo* spaceClass, const RMSpace* excluded)
{
    if (!BoxesOverlap(space->GetBounds(), box))
        return;
    // The class is compared by identity, so a derived class does not match. The excluded space is
    // only left out itself; its children are still searched.
    if (space != excluded && (!spaceClass || space->GetClassInfo() == spaceClass) && count < capacity)
        out[count++] = space;
    for (RMSpace* child = space->GetFirstChild(); child; child = space->GetNextChild(child))
        QueryBox(child, out, capacity, count, box, spaceClass, excluded);
}

} // namespace

RMLevel::RMLevel(Gimbrel::TAllocator* allocator)
    : m_IdMap(IdMap::allocator_type(allocator)), m_GameTypes(allocator),
      m_DefaultGameType(RMStdAllocator<char>(allocator)), m_UserData(allocator), m_pAllocator(allocator),
      m_pRoot(nullptr), m_NextSpaceId(1), m_PlacementRevision(1), m_LinksRevision(0)
{
    // m_pRoot is still null here, so CreateSpace finds no parent to fall back on and the new space
    // becomes a parentless root.
    m_pRoot = CreateSpace(RMSpace::StaticClassInfo(), nullptr, nullptr);
}

RMLevel::~RMLevel() { DestroyRoot(); }

RMSpace* RMLevel::CreateSpaceInstance(const Gimbrel::TClassInfo* spaceClass)
{
    // The class check is what permits the static_cast below.
    if (!spaceClass || !spaceClass->IsKindOf(RMSpace::StaticClassInfo()) || !spaceClass->GetFactory())
        return nullptr;
    Gimbrel::TObject* object = spaceClass->GetFactory()(m_pAllocator);
    if (!object)
        return nullptr;
    RMSpace* space = static_cast<RMSpace*>(object);
    space->SetLevel(this);
    return space;
}

RMSpace* RMLevel::CreateSpace(const Gimbrel::TClassInfo* spaceClass, RMSpaceType* type, RMSpace* parent)
{
    if (!parent)
        parent = m_pRoot;
    RMSpace* space = CreateSpaceInstance(spaceClass);
    if (!space)
        return nullptr;
    // The id must be assigned before RecordSpaceId, which uses it as the map key.
    space->AssignSpaceId();
    space->SetParent(parent);
    if (parent)
        parent->AddChild(space);
    space->SetSpaceType(type);
    RecordSpaceId(space);
    return space;
}

bool RMLevel::InitialiseSpace(RMSpace* space)
{
    if (!space)
        return false;
    if (space->Initialise())
        return true;
    // After a false return the caller's pointer is dangling.
    DestroySpace(space);
    return false;
}

void RMLevel::DestroySpace(RMSpace* space)
{
    if (!space)
        return;
    if (space == m_pRoot)
        m_pRoot = nullptr;
    RMDelete(m_pAllocator, space);
}

RMSpace* RMLevel::FindSpace(std::uint32_t spaceId) const
{
    // While a file is read, spaces without an id are recorded under key 0; a lookup of 0 must not
    // return one of them.
    if (spaceId == 0)
        return nullptr;
    IdMap::const_iterator found = m_IdMap.find(spaceId);
    return found == m_IdMap.end() ? nullptr : found->second;
}

void RMLevel::RecordSpaceId(RMSpace* space)
{
    if (space)
        m_IdMap[space->GetSpaceId()] = space;
}

std::uint32_t RMLevel::TakeNextSpaceId()
{
    if (m_NextSpaceId > 0)
    {
        const std::uint32_t id = static_cast<std::uint32_t>(m_NextSpaceId);
        // At 2147483647 the counter hands out that id and drops to 0 instead of overflowing, which
        // switches later calls to the search below.
        m_NextSpaceId = m_NextSpaceId < INT32_MAX ? m_NextSpaceId + 1 : 0;
        return id;
    }
    // With ids 1, 2 and 4 recorded this gives 3. The id must be recorded before the next call, or
    // the same one is handed out again.
    std::uint32_t id = 1;
    while (m_IdMap.count(id))
        ++id;
    return id;
}

void RMLevel::ForgetSpaceId(const RMSpace* space)
{
    IdMap::iterator found = m_IdMap.find(space->GetSpaceId());
    // A different space may hold the entry for this id; that entry stays.
    if (found != m_IdMap.end() && found->second == space)
        m_IdMap.erase(found);
}

RMSpace* RMLevel::GetRandomSpace(const Gimbrel::TClassInfo* spaceClass) const
{
    if (!g_pRMManager)
        return nullptr;
    Gimbrel::TRandom& random = g_pRMManager->m_Random;
    RMSpace* pick = nullptr;
    int count = 0;
    auto visit = [&](RMSpace* space) {
        if (space->GetClassInfo() != spaceClass)
            return;
        ++count;
        float r = random.GetFloat();
        // Candidate n replaces the pick with chance 1/n: the thresholds are 0, 1/2, 2/3 and so on.
        // Of three candidates the first survives with 1/2 * 2/3 = 1/3, the same as the others.
        if (r >= static_cast<float>(count - 1) / static_cast<float>(count))
            pick = space;
    };
    WalkPreOrder(m_pRoot, visit);
    return pick;
}

int RMLevel::QuerySpacesInBox(RMSpace** out, int capacity, const ABoundingBox& box,
                              const Gimbrel::TClassInfo* spaceClass, const RMSpace* excluded) const
{
    int count = 0;
    if (m_pRoot && out && capacity > 0)
        QueryBox(m_pRoot, out, capacity, count, box, spaceClass, excluded);
    return count;
}

void RMLevel::Update()
{
    ++m_PlacementRevision;
    bool anyRan = false;
    // The |= does not short-circuit, so UpdateIfStale runs on every space even after one has
    // returned true.
    auto update = [&](RMSpace* space) { anyRan |= space->UpdateIfStale(); };
    WalkPreOrder(m_pRoot, update);
    if (!anyRan)
        return;
    // Disconnecting is a full walk of its own, so that no later disconnect can undo a link just
    // made.
    auto disconnect = [](RMSpace* space) { space->DisconnectNeighbours(); };
    WalkPreOrder(m_pRoot, disconnect);
    auto connect = [](RMSpace* space) { space->ConnectNeighbours(); };
    WalkPreOrder(m_pRoot, connect);
}

void RMLevel::UpdateAndComputeBounds()
{
    Update();
    if (m_pRoot)
        m_pRoot->ComputeBoundsFromChildren();
}

void RMLevel::SetGameTypes(const char* text)
{
    m_GameTypes.Clear();
    m_GameTypes.Parse(text);
}

bool RMLevel::SupportsGameType(const char* gameType) const { return m_GameTypes.Matches(gameType); }

void RMLevel::SetDefaultGameType(const char* text) { m_DefaultGameType = text ? text : ""; }

void RMLevel::DestroyRoot()
{
    // The member is cleared before the delete, so code that asks for the root during the teardown
    // gets null.
    RMSpace* root = m_pRoot;
    m_pRoot = nullptr;
    RMDelete(m_pAllocator, root);
}

RMLevel* CreateRMLevel(Gimbrel::TAllocator* allocator)
{
    if (!allocator)
        return nullptr;
    RMLevel* level = RMNew<RMLevel>(allocator, allocator);
    // A constructor cannot return failure; a missing root is the sign that the space could not be
    // made.
    if (level && !level->GetRoot())
    {
        DestroyRMLevel(level);
        return nullptr;
    }
    return level;
}

void DestroyRMLevel(RMLevel* level)
{
    if (level)
        RMDelete(level->GetAllocator(), level);
}
