// The level builder's editing operations: sections added, deleted, grown
// and re-hung, sections joined and linked, entities added and copied,
// camera nodes and the triggering of the selected sections' mechanics.
#include "State/LevelBuilderState.h"

#include <cstdio>
#include "Gimbrel/String.h"

#include "Gimbrel/Log.h"
#include "Gui/GuiLevelBuilderUserData.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomGrowth.h"
#include "Layout/RMRoomType.h"
#include "Layout/RMSpaceTypeCollection.h"
#include "State/CameraManager.h"
#include "Unit/Unit.h"
#include "Unit/UnitModel.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace
{

// Supporting any one of the three types is enough to make a level a puzzle level, and likewise for
// the arena list.
const char* const kPuzzleGameTypes[] = {"puzzle_disposal_3min", "puzzle_disposal_4min", "puzzle_disposal_5min"};
const char* const kArenaGameTypes[] = {"arena_lastman_1lives", "arena_lastman_3lives", "arena_lastman_10lives"};

// The keys CopyEntityProperties carries from its source.
const char* const kCopiedProperties[] = {"UnitName", "SpcMatType", "SpcMatData", "SpcMatSurface"};

// Puzzle growth: the chance of a sphere over a grown room, and the draws
// that pick its kind.
constexpr float kSphereChance = 0.15f;
constexpr float kSphereMedium = 0.4f;
constexpr float kSphereBig = 0.8f;

// Height of an entity of a plain type over the room's centre.
constexpr float kEntityRaise = 8.0f;

// The parameter refers to an array of exactly three names, so a list of another length does not
// compile.
bool SupportsAny(const RMLevel* level, const char* const (&types)[3])
{
    if (!level)
        return false;
    for (const char* type : types)
        if (level->SupportsGameType(type))
            return true;
    return false;
}

// A type without the property and one that sets it to 0 both count as ordinary.
bool IsCheckpointType(const RMSpaceType* type)
{
    int checkpoint = 0;
    return type && type->GetUserData().GetInt(&checkpoint, "CheckPoint", false) && checkpoint > 0;
}

// Uses a section's index directly as a room index in the server map's graph, so sections and rooms
// must be in the same order. Null when there is no map, no graph or no such room.
AMapRoomNode* SectionNode(int index)
{
    const AMapArea* area = g_pServerWorldMapManager ? g_pServerWorldMapManager->GetMapArea() : nullptr;
    const AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;
    return graph && index >= 0 && index < graph->GetRoomCount() ? graph->GetRoom(index) : nullptr;
}

// The cast relies on the search being limited to entity types by the class info passed in.
RMEntityType* FindEntityType(const char* name)
{
    return g_pRMManager
               ? static_cast<RMEntityType*>(g_pRMManager->FindSpaceType(name, RMEntityType::StaticClassInfo(), true))
               : nullptr;
}

// A portal index of the room (indices read from level files are checked).
bool HasPortal(const RMRoom* room, int portal)
{
    return room && portal >= 0 && portal < room->GetPortalCount();
}

bool IsCameraNode(const RMSpace* space, const RMSpaceType* cameraType)
{
    return space->IsKindOf(RMEntity::StaticClassInfo()) && space->GetSpaceType() == cameraType;
}

} // namespace

bool ALevelBuilderGameState::IsPuzzleLevel() const
{
    return SupportsAny(m_pLevel, kPuzzleGameTypes);
}

bool ALevelBuilderGameState::IsArenaLevel() const
{
    return SupportsAny(m_pLevel, kArenaGameTypes);
}

// Gives back a section that is initialised but not yet joined to anything, or null. One that fails
// to initialise is destroyed here, so callers have nothing to clean up.
RMRoom* ALevelBuilderGameState::CreateSection(RMRoomType* type)
{
    RMSpace* space = m_pLevel->CreateSpace(RMRoom::StaticClassInfo(), type, nullptr);
    if (!space)
        return nullptr;
    if (!space->Initialise())
    {
        m_pLevel->DestroySpace(space);
        return nullptr;
    }
    return static_cast<RMRoom*>(space);
}

// Picks one of four ways to place the new section: free, joined to the selected one without naming
// a portal, inserted at a portal that already has a child, or hung on a free portal. Each case
// checks what it needs before creating, so a refusal leaves the level as it was.
void ALevelBuilderGameState::AddSection(RMRoomType* type, bool attach, bool atPortal, bool absolute)
{
    if (!m_pLevel || !type)
        return;
    // The first section of an empty level is free even when attaching was asked for, as there is
    // nothing to attach to.
    const bool free = !attach || CountSections() == 0;
    RMRoom* parent = GetSection(GetSingleSelection());
    if (!parent && !free)
        return;
    const int portal = m_SelectedPortal;
    if (parent && atPortal && (portal < 0 || portal >= parent->GetPortalCount()))
        return;

    RMRoom* room = nullptr;
    if (free)
        room = CreateSection(type);
    else if (!atPortal)
    {
        room = CreateSection(type);
        if (!room)
            return;
        room->SetAbsOrientation(absolute);
        ConnectRoomPortals(parent, -1, room, -1, true);
    }
    else if (!parent->GetPortalLink(portal).IsFree())
    {
        // Inserted between the parent and the child hanging there.
        RMRoom* child = parent->GetLinkedRoom(portal);
        // The new section sits between two others, so it needs two portals. A portal that leads to
        // the parent's own parent is refused, since only a child can be moved down.
        if (!parent->IsPortalToChild(portal) || type->GetPortalCount() < 2 || !child ||
            !HasPortal(child, child->GetAttachedPortal()))
            return;
        room = CreateSection(type);
        if (!room)
            return;
        // Kept in a local because the child must hang by this same portal again once it has been
        // taken off.
        const int childPortal = child->GetAttachedPortal();
        child->DisconnectPortal(childPortal);
        // The new section hangs by its portal 0 and takes the child on its last one: with 3
        // portals these are 0 and 2.
        ConnectRoomPortals(parent, portal, room, 0, true);
        ConnectRoomPortals(room, room->GetPortalCount() - 1, child, childPortal, true);
    }
    else
    {
        // A type without portals cannot hang on one.
        if (type->GetPortalCount() < 1)
            return;
        room = CreateSection(type);
        if (!room)
            return;
        // The first portal of the same type as the parent's is used; when none matches, portal 0
        // stays the choice.
        int own = 0;
        for (int i = 0; i < room->GetPortalCount(); ++i)
            if (room->GetPortalType(i) == parent->GetPortalType(portal))
            {
                own = i;
                break;
            }
        ConnectRoomPortals(parent, portal, room, own, true);
    }
    if (!room)
        return;
    room->UpdateIfStale();
    // The new section is taken to be the last in section order. Selecting it lets repeated adds
    // build on one another.
    SelectSection(CountSections() - 1, -1);
    MarkChanged();
}

void ALevelBuilderGameState::DeleteSelectedSections()
{
    if (!m_pLevel)
        return;
    // Ids are gathered first because destroying a section shifts the indices held in the
    // selection, whereas an id still finds its section or nothing.
    std::vector<std::uint32_t, Gimbrel::TStdAllocator<std::uint32_t>> ids(
        Gimbrel::GetAllocator(kLevelBuilderMemoryGroup));
    for (int index : m_Selection)
        if (const RMRoom* room = GetSection(index))
            ids.push_back(room->GetSpaceId());
    bool deleted = false;
    for (std::uint32_t id : ids)
    {
        RMSpace* space = m_pLevel->FindSpace(id);
        if (!space || !space->IsKindOf(RMRoom::StaticClassInfo()))
            continue;
        auto* room = static_cast<RMRoom*>(space);
        // When the count ends at 1, childPortal is the portal of that only child; with more it is
        // merely the last one seen and is not used.
        int children = 0, childPortal = -1;
        for (int i = 0; i < room->GetPortalCount(); ++i)
            if (room->IsPortalToChild(i))
            {
                ++children;
                childPortal = i;
            }
        if (children >= 2)
            break;
        if (children == 1)
        {
            // A section that hangs on nothing has no parent to pass its child to, so the child is
            // left unattached.
            RMSpace* parentSpace = room->GetAttachedPortal() >= 0 ? m_pLevel->FindSpace(room->GetAttachedRoomId())
                                                                 : nullptr;
            RMRoom* parent = parentSpace && parentSpace->IsKindOf(RMRoom::StaticClassInfo())
                                 ? static_cast<RMRoom*>(parentSpace)
                                 : nullptr;
            // The parent's portal, the child and the child's portal are all read before
            // DisconnectPortals, which undoes the links they come from.
            const int parentPortal = room->GetAttachedParentPortal();
            RMRoom* child = room->GetLinkedRoom(childPortal);
            const int childAttach = child ? child->GetAttachedPortal() : -1;
            room->DisconnectPortals(true);
            // In a chain A, B, C, deleting B joins the portal of A where B hung to the portal by
            // which C hung on B. The portal numbers are checked again before the join.
            if (HasPortal(parent, parentPortal) && HasPortal(child, childAttach))
                ConnectRoomPortals(parent, parentPortal, child, childAttach, true);
        }
        else
            room->DisconnectPortals(true);
        m_pLevel->DestroySpace(room);
        deleted = true;
    }
    // A stop at a section with two children keeps the deletions before it.
    if (deleted)
    {
        MarkChanged();
        // The selection holds indices, which no longer name the same sections.
        ClearSelection();
    }
}

// Grows the level by up to kGrowthSections sections. Each pass attaches a random candidate to one
// of the seed rooms, shifts it a little and makes it a seed for later passes. The seeds are the
// selected sections or, without a usable request for them, the whole level.
void ALevelBuilderGameState::GenerateRandomSections(bool fromSelection, bool currentGroupOnly, bool linear)
{
    if (!m_pLevel || !g_pRMManager)
        return;
    RMSpaceTypeCollection offered;
    // Without a current group this is null, and all room types are offered instead.
    const ALevelBuilderTrackGroup* group = currentGroupOnly ? GetTrackGroup(m_CurrentTrackGroup) : nullptr;
    if (group)
    {
        for (const ALevelBuilderPiece& piece : group->pieces)
            if (piece.type)
                offered.Add(piece.type);
    }
    else
        CollectRoomTypes(&offered);
    // Checkpoints are never grown (a weight of 0 is never drawn).
    RMSpaceTypeCollection candidates;
    for (int i = 0; i < offered.GetCount(); ++i)
        if (!IsCheckpointType(offered.GetCandidate(i).type))
            candidates.Add(offered.GetCandidate(i).type);

    const bool puzzle = IsPuzzleLevel();
    std::vector<RMRoom*, Gimbrel::TStdAllocator<RMRoom*>> seeds(Gimbrel::GetAllocator(kLevelBuilderMemoryGroup));
    if (fromSelection && !m_Selection.empty())
    {
        for (int index : m_Selection)
            if (RMRoom* room = GetSection(index))
                seeds.push_back(room);
    }
    else
        for (int i = 0; RMRoom* room = GetSection(i); ++i)
            seeds.push_back(room);

    Gimbrel::TRandom& random = g_pRMManager->m_Random;
    for (int n = 0; n < kGrowthSections; ++n)
    {
        // A pass that attaches nothing is simply used up, so fewer sections than kGrowthSections
        // may be added.
        RMRoom* room = AttachRoomFromList(m_pLevel, candidates, {seeds.data(), seeds.size()});
        if (!room)
            continue;
        RandomiseRoomOffset(room);
        const RMRoomType* type = room->GetRoomType();
        // The draw stands first in the condition, so it is taken for each new room in any kind of
        // level. Moving it behind the puzzle test would change the sequence of random numbers for
        // the rooms that follow.
        if (random.GetFloat() < kSphereChance && puzzle && type && type->GetRegion().GetCount() > 0)
        {
            const float kind = random.GetFloat();
            const char* name = kind < kSphereMedium ? "spheremed" : kind < kSphereBig ? "spherebig" : "sphereheavy";
            if (RMEntityType* sphere = FindEntityType(name))
                PlaceRegionEntity(room, sphere);
        }
        // Linear growth keeps only the newest room as seed, which gives a single chain. Otherwise
        // the seeds pile up and the growth can branch from any of them.
        if (linear)
            seeds.assign(1, room);
        else
            seeds.push_back(room);
    }
    MarkChanged();
}

void ALevelBuilderGameState::CycleAttachPortal()
{
    CyclePortal(false);
}

void ALevelBuilderGameState::CycleParentPortal()
{
    CyclePortal(true);
}

// Re-hangs the selected section on its parent by another portal, of the parent when parentSide is
// set and of the section itself otherwise. The portal on the other side stays the same.
void ALevelBuilderGameState::CyclePortal(bool parentSide)
{
    RMRoom* room = GetSection(GetSingleSelection());
    const int attach = room ? room->GetAttachedPortal() : -1;
    RMRoom* parent = attach >= 0 ? room->GetLinkedRoom(attach) : nullptr;
    if (!parent)
        return;
    const int parentPortal = room->GetPortalLink(attach).portal;
    if (!HasPortal(parent, parentPortal))
        return;
    // The side whose portal moves on to its next join portal.
    RMRoom* moving = parentSide ? parent : room;
    const int from = parentSide ? parentPortal : attach;
    const int count = moving->GetPortalCount();
    // Starts behind the present portal and wraps round. With 3 portals and from at 1 it looks at
    // 2, 0, 1, 2, so when no other one qualifies it can come back to the portal it started with.
    for (int tries = 0, i = from + 1; tries < count + 1; ++tries, ++i)
    {
        if (i >= count)
            i = 0;
        if (!moving->IsJoinPortal(i))
            continue;
        // The old join is undone before the new one is made; both portal numbers were read above
        // and stay usable.
        moving->DisconnectPortal(from);
        moving->DisconnectPortals(false);
        if (parentSide)
            ConnectRoomPortals(parent, i, room, attach, true);
        else
            ConnectRoomPortals(parent, parentPortal, room, i, true);
        MarkChanged();
        return;
    }
}

void ALevelBuilderGameState::ToggleSectionLink()
{
    if (m_Selection.size() != 2)
        return;
    RMRoom* first = GetSection(m_Selection[0]);
    RMRoom* second = GetSection(m_Selection[1]);
    if (!first || !second)
        return;
    // The first section's view of the link decides the new state, so a second call undoes the
    // first.
    first->SetLinked(second, !first->IsLinkedTo(second));
    MarkChanged();
}

// Shifts the first selected section so that its portal facing the second meets the second's portal
// facing back. The second section's offset is not touched.
void ALevelBuilderGameState::OffsetJoinSections()
{
    if (m_Selection.size() != 2)
        return;
    RMRoom* s = GetSection(m_Selection[0]);
    RMRoom* t = GetSection(m_Selection[1]);
    if (!s || !t)
        return;
    D3DXVECTOR3 sCentre, tCentre;
    s->GetBounds().GetCentre(&sCentre);
    t->GetBounds().GetCentre(&tCentre);
    // Points from the first section's centre to the second's; the second section searches along
    // the opposite direction.
    const D3DXVECTOR3 d = tCentre - sCentre;
    const int a = s->FindPortalFacing(d);
    const int b = t->FindPortalFacing(-d);
    if (a < 0 || b < 0)
        return;
    // The meld setting is applied and the level updated before the portals are measured, so the
    // gap is that of the updated layout.
    s->SetIsMeld(true);
    m_pLevel->Update();
    D3DXVECTOR3 pa, pb;
    s->GetPortalPosition(&pa, a);
    t->GetPortalPosition(&pb, b);
    const D3DXVECTOR3 diff = pb - pa;
    const D3DXMATRIX& m = s->GetTransform().GetStartMatrix();
    // Dot products with the matrix rows turn the world gap into the section's own axes, provided
    // the rows are unit length and square to each other. With rows (0,1,0), (-1,0,0) and (0,0,1),
    // a gap of (0,5,0) becomes (5,0,0).
    const D3DXVECTOR3 local(diff.x * m._11 + diff.y * m._12 + diff.z * m._13,
                            diff.x * m._21 + diff.y * m._22 + diff.z * m._23,
                            diff.x * m._31 + diff.y * m._32 + diff.z * m._33);
    // Added to the offset already there, since the gap was measured with that offset in place.
    s->SetOffsetPos(s->GetOffsetPos() + local);
    MarkChanged();
}

// Copies the entities added by hand to the first selected section into each other selected one.
// The order of the selection therefore matters.
void ALevelBuilderGameState::CopyEntities()
{
    if (m_Selection.size() < 2)
        return;
    RMRoom* first = GetSection(m_Selection[0]);
    if (!first)
        return;
    const RMRoomType* type = first->GetRoomType();
    // The number of entities the first section has from its room type. A target brings those of
    // its own type, so they are not copied.
    int own = type ? type->GetContents().GetEntryCount() : 0;
    std::vector<RMEntity*, Gimbrel::TStdAllocator<RMEntity*>> sources(
        Gimbrel::GetAllocator(kLevelBuilderMemoryGroup));
    // Counts down over the entities only. With own at 2 the first two are passed over and the
    // third is taken, which relies on the type's own entities standing first among the children.
    for (RMSpace* child = first->GetFirstChild(); child; child = first->GetNextChild(child))
        if (child->IsKindOf(RMEntity::StaticClassInfo()) && own-- <= 0 && child->GetSpaceType())
            sources.push_back(static_cast<RMEntity*>(child));
    for (std::size_t k = 1; k < m_Selection.size(); ++k)
    {
        RMRoom* target = GetSection(m_Selection[k]);
        if (!target || target == first)
            continue;
        for (RMEntity* source : sources)
        {
            RMSpaceType* entityType = source->GetSpaceType();
            RMSpace* copy = m_pLevel->CreateSpace(entityType->GetSpaceClass(), entityType, target);
            if (!copy || !copy->IsKindOf(RMEntity::StaticClassInfo()))
            {
                m_pLevel->DestroySpace(copy);
                continue;
            }
            // Copied before the space is initialised, so that initialisation works on the copied
            // values.
            static_cast<RMEntity*>(copy)->CopyFrom(*source);
            m_pLevel->InitialiseSpace(copy);
        }
    }
    m_pLevel->Update();
    MarkChanged();
}

// Takes the first entity found in selection order as the source and writes its properties to the
// entities of the other selected sections. The source's own section is left out entirely,
// including its other entities.
void ALevelBuilderGameState::CopyEntityProperties()
{
    const RMEntity* source = nullptr;
    int sourceSection = -1;
    for (int index : m_Selection)
    {
        const RMRoom* room = GetSection(index);
        for (RMSpace* child = room ? room->GetFirstChild() : nullptr; child && !source;
             child = room->GetNextChild(child))
            if (child->IsKindOf(RMEntity::StaticClassInfo()))
                source = static_cast<const RMEntity*>(child);
        if (source)
        {
            sourceSection = index;
            break;
        }
    }
    if (source)
    {
        const RMUserData& from = source->GetUserData();
        int counter = 0;
        for (int index : m_Selection)
        {
            RMRoom* room = GetSection(index);
            if (!room || index == sourceSection)
                continue;
            for (RMSpace* child = room->GetFirstChild(); child; child = room->GetNextChild(child))
            {
                if (!child->IsKindOf(RMEntity::StaticClassInfo()))
                    continue;
                RMUserData& to = child->GetUserData();
                // The first key is recognised below by its pointer, which works because key comes
                // from this same array. "UnitName" must stay the first entry to be the one that is
                // numbered.
                for (const char* key : kCopiedProperties)
                {
                    const char* value = from.GetString(key);
                    // A property the source lacks is emptied on the target, so no old value
                    // survives the copy.
                    if (!value)
                        to.SetString(key, "");
                    else if (key == kCopiedProperties[0])
                    {
                        // Unit names get a running number to tell the copies apart: "door" becomes
                        // "door_0", "door_1" and so on. A longer result is cut to fit kNameSize.
                        char numbered[kNameSize];
                        std::snprintf(numbered, sizeof(numbered), "%s_%i", value, counter);
                        to.SetString(key, numbered);
                    }
                    else
                        to.SetString(key, value);
                }
                // Advances once per entity and runs on across sections, so the numbers do not
                // start again in the next one.
                ++counter;
            }
        }
    }
    MarkChanged();
}

// Sends "trigger" to the units of the selected sections until one accepts it. A likely mechanism
// is asked first, and at most one unit answers true.
void ALevelBuilderGameState::TriggerSelectedUnits()
{
    std::vector<AUnit*, Gimbrel::TStdAllocator<AUnit*>> units(Gimbrel::GetAllocator(kLevelBuilderMemoryGroup));
    AUnit* mechanism = nullptr;
    for (int index : m_Selection)
        if (const AMapRoomNode* node = SectionNode(index))
            for (int i = 0; i < node->GetUnitCount(); ++i)
                if (AUnit* unit = node->GetUnit(i))
                {
                    units.push_back(unit);
                    const Gimbrel::TClassInfo* info = unit->GetClassInfo();
                    // Looks for classes derived from the plain model class, other than the plain
                    // model and the meld themselves. When several qualify, the last one found is
                    // kept.
                    if (unit->IsKindOf(ASVUnitModel::StaticClassInfo()) && info != ASVUnitModel::StaticClassInfo() &&
                        info != ASVUnitMeld::StaticClassInfo())
                        mechanism = unit;
                }
    if (mechanism && mechanism->HandleCommand("trigger", ""))
        return;
    // Reached when there is no mechanism or it declined; the units are then asked in the order
    // they were found.
    for (AUnit* unit : units)
        if (unit->HandleCommand("trigger", ""))
            return;
}

void ALevelBuilderGameState::AddEntity(RMEntityType* type, const char* modelName)
{
    RMRoom* room = GetSection(GetSingleSelection());
    if (!room || !type)
        return;
    RMSpace* entity = m_pLevel->CreateSpace(type->GetSpaceClass(), type, room);
    if (!entity)
        return;
    if (!entity->Initialise())
    {
        m_pLevel->DestroySpace(entity);
        return;
    }
    D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
    // The bounds are taken with a default transform, so the centre is in the room's own space, as
    // the local placement below needs. A room without obstruction uses its origin.
    if (const RMRoomType* roomType = room->GetRoomType(); roomType && roomType->GetObstruction().GetCount() > 0)
    {
        ABoundingBox bounds;
        roomType->GetObstruction().GetWorldBounds(&bounds, RMTransform());
        bounds.GetCentre(&position);
    }
    // A type that declares "Model" takes the given name and stays at the centre. Of the others,
    // those whose names begin with "track" in any case stay there too, while one such as
    // "spherebig" is raised by 8.
    if (type->FindUserDataInfo("Model"))
        entity->GetUserData().SetString("Model", modelName ? modelName : "");
    else if (Gimbrel::CompareNoCase(type->GetName(), "track", 5) != 0)
        position.z += kEntityRaise;
    entity->SetLocalPlacement(room, position, D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    entity->UpdateIfStale();
    MarkChanged();
}

void ALevelBuilderGameState::AddCameraNode()
{
    if (!m_pLevel)
        return;
    RMEntityType* type = FindEntityType("cameranode");
    if (!type)
        return;
    RMSpace* node = m_pLevel->CreateSpace(type->GetSpaceClass(), type, nullptr);
    if (!node || !m_pLevel->InitialiseSpace(node))
        return;
    D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
    D3DXQUATERNION rotation(0.0f, 0.0f, 0.0f, 1.0f);
    // Without a camera manager the node is placed at the world origin, unrotated.
    if (g_pCameraManager)
    {
        const ACamera* camera = g_pCameraManager->GetActiveCamera();
        camera->GetPosition(&position);
        D3DXMATRIX m = camera->GetMatrix();
        // The position travels separately, so the matrix is reduced to its rotation before the
        // quaternion is made from it.
        m._41 = m._42 = m._43 = 0.0f;
        D3DXQuaternionRotationMatrix(&rotation, &m);
    }
    node->SetWorldPlacement(position, rotation, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    node->UpdateIfStale();
    MarkChanged();
}

void ALevelBuilderGameState::RemoveCameraNode()
{
    RMSpace* root = m_pLevel ? m_pLevel->GetRoot() : nullptr;
    RMEntityType* type = root ? FindEntityType("cameranode") : nullptr;
    if (!type)
        return;
    // Only direct children of the root are searched. The walk goes to the end to find the last
    // node in child order, and the node is destroyed after the loop so the walk never steps from a
    // deleted child.
    RMSpace* last = nullptr;
    for (RMSpace* child = root->GetFirstChild(); child; child = root->GetNextChild(child))
        if (IsCameraNode(child, type))
            last = child;
    if (!last)
        return;
    m_pLevel->DestroySpace(last);
    MarkChanged();
}
