/*
 * Checks the loaded definitions and the levels generated from them, logging what is wrong and
 * passing a problem count up to the caller. RMCheckDefinitions looks at the registered types,
 * while RMCheckLayouts generates levels and hands each to RMCheckLevel, which shares its join
 * rules with RMCheckLevelJoins. The definitions and layouts come from g_pRMManager; the helpers
 * that use it without a null test are reached only through public functions that have made one.
 * Checking goes on after a problem, so one run can report many.
 */
#include "Layout/RMDataCheck.h"

#include "Gimbrel/Log.h"
#include "Layout/RMEditorHelper.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRaceLayout.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Layout/RMSimpleLayout.h"
#include "Layout/RMVolume.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace
{

// RMCheckDefinitions looks each name up among the entity types, and each one not found adds one
// problem.
const char* const kEntityTypes[] = {"model", "spawn_obstruction", "spawn_sphere", "powerup_mystery",
                                    "spawn_powerup_mystery", "trackai", "cameranode"};

// Null when the name is not found. The cast relies on the class argument confining the lookup to
// room types.
RMRoomType* FindRoomType(const char* name)
{
    return static_cast<RMRoomType*>(g_pRMManager->FindSpaceType(name, RMRoomType::StaticClassInfo(), false));
}

bool HasModelContent(const RMRoomType* type)
{
    const RMContents& contents = type->GetContents();
    for (int i = 0; i < contents.GetEntryCount(); ++i)
    {
        // Both names are compared as std::string, so case matters, and an entry without a type is
        // passed over.
        const RMContentEntry* entry = contents.GetEntry(i);
        if (entry->pType && std::string(entry->pType->GetName()) == "model" &&
            std::string(entry->UserData.GetStringOrEmpty("Model")) == type->GetName())
            return true;
    }
    return false;
}

// The map is shared by the calls for all room types: the first portal met in a family sets the
// portal type that later pieces of the family are held to.
int CheckRoomType(const RMRoomType* type, std::map<std::string, RMPortalType>& portalTypeByGroup)
{
    int problems = 0;
    const char* name = type->GetName();
    if (!HasModelContent(type))
    {
        LogError("Room type '%s' has no model content named after it\n", name);
        ++problems;
    }
    if (type->GetObstruction().GetCount() == 0)
    {
        LogError("Room type '%s' has no obstruction\n", name);
        ++problems;
    }
    if (type->GetPortalCount() == 0)
    {
        LogError("Room type '%s' has no portal\n", name);
        ++problems;
    }
    // A meld type without portals adds two problems, one here and one for having no portal.
    if (type->IsMeld() && type->GetPortalCount() < 2)
    {
        LogError("Meld room type '%s' has fewer than two portals\n", name);
        ++problems;
    }
    // Pieces of one family (the name up to its first '_') join each other.
    const std::string family = std::string(name).substr(0, std::string(name).find('_'));
    for (int i = 0; i < type->GetPortalCount(); ++i)
    {
        const RMPortalSection& portal = type->GetPortal(i);
        if (!type->GetObstruction().ContainsPoint(portal.GetPosition()))
        {
            LogError("Room type '%s' portal %i lies outside its obstruction\n", name, i);
            ++problems;
        }
        // "basick_s" and "basick_fch" share the family "basick", while a name without '_' is a
        // family of its own. emplace keeps an existing value, so when nothing was added,
        // it->second is the type of the family's first portal.
        auto [it, added] = portalTypeByGroup.emplace(family, portal.GetType());
        if (!added && it->second != portal.GetType())
        {
            LogError("Room type '%s' portal %i has type '%s', its family uses '%s'\n", name, i,
                     portal.GetType() ? portal.GetType() : "", it->second ? it->second : "");
            ++problems;
        }
    }
    return problems;
}

// The attract mode's centre needs four portals; its arm pieces enter by
// portal 0 and leave by portal 1; the arm end is an end piece.
int CheckAttractSet()
{
    struct Need
    {
        const char* name;
        int minPortals;
        bool endPiece;
    };
    const Need needs[] = {{"basick_intc", 4, false}, {"basick_s", 2, false}, {"basick_fch", 2, false},
                          {"basick_endc", 1, true},  {"basick_fln", 1, false}};
    int problems = 0;
    for (const Need& need : needs)
    {
        const RMRoomType* type = FindRoomType(need.name);
        if (!type)
        {
            LogError("Attract room type '%s' is missing\n", need.name);
            ++problems;
            continue;
        }
        if (type->GetPortalCount() < need.minPortals)
        {
            LogError("Attract room type '%s' has %i portals, needs %i\n", need.name, type->GetPortalCount(),
                     need.minPortals);
            ++problems;
        }
        // Starts at 0, so a type for which GetInt stores nothing does not pass as an end piece.
        // Only entries that need an end piece are tested; the flag on other pieces is not
        // reported.
        int endPiece = 0;
        type->GetUserData().GetInt(&endPiece, "EndPiece", false);
        if (need.endPiece && endPiece != 1)
        {
            LogError("Attract room type '%s' is not an end piece\n", need.name);
            ++problems;
        }
    }
    return problems;
}

int CheckPalettes()
{
    int problems = 0;
    for (const auto& [key, type] : g_pRMManager->GetSpaceTypes())
    {
        // Compares the exact class, which also makes the cast below valid; classes derived from
        // RMEditorHelper are passed over.
        if (type->GetClassInfo() != RMEditorHelper::StaticClassInfo())
            continue;
        const RMEditorHelper* helper = static_cast<const RMEditorHelper*>(type);
        for (int i = 0; i < helper->GetPieceCount(); ++i)
        {
            const char* piece = helper->GetPiece(i).Type.c_str();
            if (!FindRoomType(piece))
            {
                LogError("Palette '%s' offers '%s', which is no room type\n", type->GetName(), piece);
                ++problems;
            }
        }
    }
    return problems;
}

// Looks only at the room's direct children, and the entity must be exactly an RMEntity whose type
// is the very object passed in.
bool HasModelEntity(const RMRoom* room, const RMSpaceType* modelType)
{
    for (RMSpace* child = room->GetFirstChild(); child; child = room->GetNextChild(child))
        if (child->GetClassInfo() == RMEntity::StaticClassInfo() && child->GetSpaceType() == modelType)
            return true;
    return false;
}

// Makes one level from the layout with the given seed, checks it and destroys it again. A layout
// that cannot be added or generated counts as one problem.
int CheckGenerated(RMLayout* layout, int seed, bool closed)
{
    RMLayoutInfo info(g_pRMManager->GetAllocator());
    info.SetSeed(seed);
    if (!info.AddLayout(layout->GetName(), nullptr))
        return 1;
    RMLevel* level = g_pRMManager->GenerateLevel(info, g_pRMManager->GetAllocator());
    if (!level)
    {
        LogError("Layout '%s' failed to generate with seed %i\n", layout->GetName(), seed);
        return 1;
    }
    // The seed goes into the name that prefixes the level's messages, so a reported level can be
    // generated again. Longer names are cut to 79 characters.
    char name[80];
    std::snprintf(name, sizeof(name), "%s (seed %i)", layout->GetName(), seed);
    const int problems = RMCheckLevel(level, name, closed);
    // The check reads the level's rooms, so the level can be destroyed only after the count is
    // taken.
    g_pRMManager->DestroyLevel(level);
    return problems;
}

} // namespace

int RMCheckDefinitions()
{
    if (!g_pRMManager)
        return 1;
    int problems = 0;
    std::map<std::string, RMPortalType> portalTypeByGroup;
    // IsKindOf takes in classes derived from RMRoomType as well. The types come in the order of
    // the manager's map, which decides whose portal is first in a family.
    for (const auto& [key, type] : g_pRMManager->GetSpaceTypes())
        if (type->IsKindOf(RMRoomType::StaticClassInfo()))
            problems += CheckRoomType(static_cast<const RMRoomType*>(type), portalTypeByGroup);
    problems += CheckAttractSet();
    problems += CheckPalettes();
    for (const char* name : kEntityTypes)
    {
        if (!g_pRMManager->FindSpaceType(name, RMEntityType::StaticClassInfo(), false))
        {
            LogError("Entity type '%s' is missing\n", name);
            ++problems;
        }
    }
    // A missing "model" was already counted in the loop above, so here null only skips the check
    // of its user data.
    const RMSpaceType* model = g_pRMManager->FindSpaceType("model", RMEntityType::StaticClassInfo(), false);
    if (model && !static_cast<const RMEntityType*>(model)->FindUserDataInfo("Model"))
    {
        LogError("Entity type 'model' does not declare \"Model\"\n");
        ++problems;
    }
    if (!g_pRMManager->FindSpaceType("tracktrigger", RMVolumeType::StaticClassInfo(), false))
    {
        LogError("Volume type 'tracktrigger' is missing\n");
        ++problems;
    }
    return problems;
}

namespace
{

// The room's joins are recorded on both rooms with equal portal types and
// its connected count agrees with them; with closed, every portal is joined.
int CheckRoomJoins(RMRoom* room, const char* name, bool closed)
{
    int problems = 0;
    const unsigned id = room->GetSpaceId();
    int connected = 0;
    for (int i = 0; i < room->GetPortalCount(); ++i)
    {
        const RMPortalLink& link = room->GetPortalLink(i);
        // An open portal is a problem only when the track must close. Otherwise it is left out of
        // the connected count.
        if (link.IsFree())
        {
            if (closed)
            {
                LogError("%s: room %u portal %i is open, the track does not close\n", name, id, i);
                ++problems;
            }
            continue;
        }
        // Counted before the join is examined, so a broken join still takes part in the comparison
        // with the room's own count.
        ++connected;
        RMRoom* other = room->GetLinkedRoom(i);
        // The other room's link can be read only when the room exists and the portal index is in
        // range, hence the early continue.
        if (!other || link.portal < 0 || link.portal >= other->GetPortalCount())
        {
            LogError("%s: room %u portal %i joins a missing room or portal\n", name, id, i);
            ++problems;
            continue;
        }
        const RMPortalLink& back = other->GetPortalLink(link.portal);
        // If room 7 portal 1 names room 9 portal 0, then room 9 portal 0 must name room 7 portal
        // 1.
        if (back.room != id || back.portal != i)
        {
            LogError("%s: room %u portal %i joins room %u portal %i, which does not join it back\n", name, id, i,
                     other->GetSpaceId(), link.portal);
            ++problems;
        }
        // Each room is checked from its own side, so a type mismatch between two checked rooms is
        // counted twice.
        if (other->GetPortalType(link.portal) != room->GetPortalType(i))
        {
            LogError("%s: room %u portal %i joins a portal of another type\n", name, id, i);
            ++problems;
        }
    }
    if (connected != room->GetConnectedCount())
    {
        LogError("%s: room %u counts %i joins, has %i\n", name, id, room->GetConnectedCount(), connected);
        ++problems;
    }
    return problems;
}

// Carries the level's name and the running count through the visitor's untyped user pointer.
struct JoinCheck
{
    const char* name;
    int problems;
};

// Open portals are accepted here, and the return value is 0 whatever was found, since the problems
// are gathered in the JoinCheck.
int CheckVisitedRoomJoins(RMSpace* space, void* user)
{
    JoinCheck* check = static_cast<JoinCheck*>(user);
    if (space->IsKindOf(RMRoom::StaticClassInfo()))
        check->problems += CheckRoomJoins(static_cast<RMRoom*>(space), check->name, false);
    return 0;
}

} // namespace

int RMCheckLevel(RMLevel* level, const char* name, bool closed)
{
    const RMSpaceType* model = g_pRMManager ? g_pRMManager->FindSpaceType("model", nullptr, false) : nullptr;
    int problems = 0;
    int rooms = 0;
    for (RMSpace* space = level->GetRoot()->GetFirstChild(); space; space = level->GetRoot()->GetNextChild(space))
    {
        // Only direct children of the root that are exactly RMRoom count as rooms; the cast below
        // depends on this test.
        if (space->GetClassInfo() != RMRoom::StaticClassInfo())
            continue;
        ++rooms;
        RMRoom* room = static_cast<RMRoom*>(space);
        if (!HasModelEntity(room, model))
        {
            LogError("%s: room %u has no model\n", name, room->GetSpaceId());
            ++problems;
        }
        problems += CheckRoomJoins(room, name, closed);
    }
    // Without this, a level with no rooms would pass because there was nothing to check.
    if (rooms == 0)
    {
        LogError("%s: no rooms\n", name);
        ++problems;
    }
    return problems;
}

int RMCheckLevelJoins(RMLevel* level, const char* name)
{
    // A level that is null or has no root gives 0 problems.
    if (!level || !level->GetRoot())
        return 0;
    JoinCheck check{name, 0};
    VisitRMSpaces(level->GetRoot(), &CheckVisitedRoomJoins, &check, nullptr);
    return check.problems;
}

int RMCheckLayouts(int seeds)
{
    if (!g_pRMManager)
        return 1;
    int problems = 0;
    for (const auto& [key, layout] : g_pRMManager->GetLayouts())
    {
        // "default" is built in and grows from every room type without
        // looking at portal types; nested layouts run only under others.
        if (layout->GetParentLayout() || std::strcmp(layout->GetName(), "default") == 0)
            continue;
        // Fixed layouts run once with seed 1 and must close only when their game types match
        // "race". Layouts of other kinds than those tested here are not generated.
        if (layout->IsKindOf(RMFixedRaceLayout::StaticClassInfo()))
            problems += CheckGenerated(layout, 1, layout->GetGameTypes().Matches("race"));
        else if (layout->IsKindOf(RMRandomRaceLayout::StaticClassInfo()) ||
                 layout->IsKindOf(RMSimpleLayout::StaticClassInfo()))
        {
            // With seeds at 3, the layout is generated with seeds 1, 2 and 3; at 0 it is not
            // generated at all. Open portals are allowed in these levels.
            for (int seed = 1; seed <= seeds; ++seed)
                problems += CheckGenerated(layout, seed, false);
        }
    }
    return problems;
}
