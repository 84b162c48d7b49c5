/*
 * Turns a room layout, read from a level file or generated from a layout name, into the content of
 * a map area: a room graph, a tree of sections and the units placed in them. Convert builds the
 * whole graph first, because the root section takes its bounds from it and room conversion looks
 * up nodes by index, then walks the rooms in the same order to make sections, units and spawn
 * points. The level, the room and section counters and the portal masks are members shared by
 * these steps, so one object handles one conversion at a time.
 */
#include "World/WorldMapAreaGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Layout/RMEntity.h"
#include "Layout/RMEntityChain.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Layout/RMVolume.h"
#include "Root/LevelName.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/RayTestSurface.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "Unit/UnitNameManager.h"
#include "Unit/UnitPowerUp.h"
#include "Unit/UnitSpawn.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

GIMBREL_REGISTER_CREATABLE(AWorldMapAreaGenerator, Gimbrel::TObject)

namespace
{

// Levels are read and generated with the layout memory group.
constexpr int kLevelMemoryGroup = 13;
const char* const kLevelFolder = "levels";
constexpr float kRoomBoxShrinkAbove = 2.0f;
constexpr float kRoomBoxShrink = 1.0f;
constexpr float kSpawnBoxShrinkAbove = 4.0f;
constexpr float kSpawnBoxShrink = 2.0f;
constexpr float kGraphMargin = 1.0f;
constexpr float kCellGap = 0.1f;
constexpr float kChainMargin = 110.0f;
constexpr float kSpawnStep = 10.0f;
// Sideways places across the walking line, middle first, so in each row the limited number of
// spawn points goes first to the places nearest the line.
constexpr float kSpawnOffsets[] = {0.0f, 7.0f, -7.0f, 14.0f, -14.0f, 21.0f, -21.0f};
constexpr int kStartLineOrderShift = 10000;
constexpr int kCommandSize = 100;

AWorldMapAreaGenerator::SeedSource g_SeedSource = nullptr;

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return Gimbrel::CompareNoCase(text, prefix, std::strlen(prefix)) == 0;
}

bool EqualsNoCase(const char* a, const char* b)
{
    return Gimbrel::CompareNoCase(a, b) == 0;
}

D3DXVECTOR3 Translation(const D3DXMATRIX& m)
{
    return D3DXVECTOR3(m._41, m._42, m._43);
}

void Placement(const RMSpace* space, AUnitCreateData& data)
{
    data.m_Position = Translation(space->GetTransform().GetStartMatrix());
    space->GetTransform().GetOrientation(&data.m_Rotation);
}

D3DXVECTOR3 BoxCentre(const ABoundingBox& box)
{
    D3DXVECTOR3 centre;
    box.GetCentre(&centre);
    return centre;
}

bool BoxContains(const ABoundingBox& outer, const ABoundingBox& inner)
{
    return inner.Min.x >= outer.Min.x && inner.Min.y >= outer.Min.y && inner.Min.z >= outer.Min.z &&
           inner.Max.x <= outer.Max.x && inner.Max.y <= outer.Max.y && inner.Max.z <= outer.Max.z;
}

ABoundingBox Grown(const ABoundingBox& box, float by)
{
    return ABoundingBox(box.Min - D3DXVECTOR3(by, by, by), box.Max + D3DXVECTOR3(by, by, by));
}

// Shortens only the axes longer than a limit. The limit must be larger than the cut, or an extent
// could drop to zero or below: with 2 and 1, an extent of 5 becomes 4 and one of 2 stays.
void ShrinkExtents(AOrientedBox* box, float above, float by)
{
    for (AOrientedBoxAxis& axis : box->Axes)
        if (axis.Extent > above)
            axis.Extent -= by;
}

RMRoom* AsRoom(RMSpace* space)
{
    return space && space->IsKindOf<RMRoom>() ? static_cast<RMRoom*>(space) : nullptr;
}

std::int32_t CalendarSeconds()
{
    // Whole seconds, so two calls within the same second return the same seed.
    return std::int32_t(std::time(nullptr));
}

// A user value of the entity's own data, looked up once for every kind.
bool EntityFloat(const RMEntity* entity, const char* name, float* value)
{
    return entity->GetUserData().GetFloat(value, name, false);
}

// A spawner's level value; one that does not parse is logged and unused.
template <class T>
bool SpawnerValue(const RMEntity* entity, const char* spawner, const char* name, T& value)
{
    const char* text = entity->GetUserData().GetString(name);
    if (!text)
        return false;
    bool parsed = false;
    if constexpr (std::is_same_v<T, int>)
        parsed = Gimbrel::ParseInt(text, value);
    else
        parsed = Gimbrel::ParseFloat(text, value);
    if (!parsed)
        LogWarning("Spawner '%s': %s '%s' is not a number\n", spawner, name, text);
    return parsed;
}

} // namespace

AWorldMapAreaGenerator::AWorldMapAreaGenerator() = default;
AWorldMapAreaGenerator::~AWorldMapAreaGenerator() = default;

void AWorldMapAreaGenerator::SetSeedSource(SeedSource source)
{
    g_SeedSource = source;
}

std::int32_t AWorldMapAreaGenerator::NextSeed()
{
    return g_SeedSource ? g_SeedSource() : CalendarSeconds();
}

bool AWorldMapAreaGenerator::Generate(AMapArea* area, const char* name)
{
    if (!area || !CheckLevelName(name))
        return false;
    char fileName[256];
    // The name dune gives map_dune.rlvl, while map_dune gets just the extension; the prefix test
    // ignores case.
    std::snprintf(fileName, sizeof(fileName), StartsWithNoCase(name, "map_") ? "%s.rlvl" : "map_%s.rlvl", name);
    Gimbrel::TAllocator* allocator = Gimbrel::GetAllocator(kLevelMemoryGroup);
    if (RMLevel* level = LoadRMLevel(kLevelFolder, fileName, allocator))
    {
        // A level that loads but does not convert ends here with false; the layout search runs
        // only when the file could not be loaded.
        const bool converted = Convert(area, level);
        if (g_pRMManager)
            g_pRMManager->DestroyLevel(level);
        else
            DestroyRMLevel(level);
        return converted;
    }
    LogWarning("Failed to load level '%s' directly, searching for layout\n", name);
    RMLevel* level = nullptr;
    if (g_pRMManager)
    {
        RMLayoutInfo info(allocator);
        info.SetSeed(NextSeed());
        if (info.AddLayout(name, nullptr))
            level = g_pRMManager->GenerateLevel(info, allocator);
    }
    if (!level)
    {
        LogWarning("Failed to create level\n");
        return false;
    }
    const bool converted = Convert(area, level);
    g_pRMManager->DestroyLevel(level);
    return converted;
}

// The level stays with the caller, unlike in Generate, which destroys the one it made.
bool AWorldMapAreaGenerator::ConvertLevel(AMapArea* area, RMLevel* level)
{
    return area && level && Convert(area, level);
}

bool AWorldMapAreaGenerator::Convert(AMapArea* area, RMLevel* level)
{
    m_pLevel = level;
    // Starts one below zero because the loop counts up before it converts a room.
    m_CurrentRoom = -1;
    m_SectionCounter = 0;
    // The graph must come first, since the root section is sized from its bounds. A level whose
    // root has no rooms leaves the area with a graph but makes no sections.
    const bool hasRooms = level->GetRoot() && BuildRoomGraph(area);
    if (hasRooms)
    {
        CreateRootSection(area);
        RMSpace* root = level->GetRoot();
        for (RMSpace* child = root->GetFirstChild(); child; child = root->GetNextChild(child))
        {
            if (RMRoom* room = AsRoom(child))
            {
                // BuildRoomGraph numbered the rooms by the same walk over the root's children, so
                // this counter is also the node index. Skipping a room here would shift the ones
                // after it.
                ++m_CurrentRoom;
                ConvertRoom(area, room);
            }
            else if (child->IsKindOf<RMEntity>())
            {
                const RMSpaceType* type = child->GetSpaceType();
                if (type && EqualsNoCase(type->GetUserType(), "cameranode"))
                    AddCameraNode(area, static_cast<RMEntity*>(child));
            }
            else
                LogError("Unknown space '%s'\n", child->GetClassInfo()->GetName());
        }
        area->GetRootSection()->BuildLinks();
        area->SetHasContent(true);
    }
    m_pLevel = nullptr;
    m_CurrentRoom = -1;
    m_SectionCounter = 0;
    // The keys are addresses inside the level, which the caller may destroy next; a stale one
    // could match a room of a later level.
    m_RoomIndices.clear();
    return hasRooms;
}

int AWorldMapAreaGenerator::RoomIndexOf(const RMRoom* room) const
{
    const auto found = m_RoomIndices.find(room);
    return found == m_RoomIndices.end() ? -1 : found->second;
}

// Works in two passes: nodes, boxes and checkpoints first, then links, since a link can lead to a
// room that comes later in the walk.
bool AWorldMapAreaGenerator::BuildRoomGraph(AMapArea* area)
{
    AMapRoomGraph* graph = new AMapRoomGraph;
    area->SetRoomGraph(graph);
    const RMSpaceType* modelType =
        g_pRMManager ? g_pRMManager->FindSpaceType("model", RMEntityType::StaticClassInfo(), false) : nullptr;
    RMSpace* root = m_pLevel->GetRoot();
    AMapVector<RMRoom*> rooms{Gimbrel::TStdAllocator<RMRoom*>(GetMapAllocator())};
    ABoundingBox levelBounds;
    levelBounds.SetEmpty();
    for (RMSpace* child = root->GetFirstChild(); child; child = root->GetNextChild(child))
    {
        RMRoom* room = AsRoom(child);
        if (!room)
            continue;
        m_RoomIndices[room] = int(rooms.size());
        rooms.push_back(room);
        levelBounds.Merge(room->GetBounds());
        AMapRoomNode* node = graph->AddRoom();
        bool hasModel = false;
        for (RMSpace* part = room->GetFirstChild(); part && !hasModel; part = room->GetNextChild(part))
            hasModel = modelType && part->IsKindOf<RMEntity>() && part->GetSpaceType() == modelType;
        node->SetHasModel(hasModel);
        AOrientedBox box;
        room->GetObstructionOrientedBounds(&box);
        ShrinkExtents(&box, kRoomBoxShrinkAbove, kRoomBoxShrink);
        node->SetBox(box);
        int checkpoint = 0;
        const RMSpaceType* type = room->GetSpaceType();
        // Whether a room is a checkpoint comes from its type, and so holds for each room of that
        // type, while the order comes from the room itself.
        if (type && type->GetUserData().GetInt(&checkpoint, "CheckPoint", false) && checkpoint > 0)
        {
            int order = 0;
            room->GetUserData().GetInt(&order, "CheckPointOrder", false);
            // A value of 1 marks a start line, which is moved ahead of the ordinary orders: 0
            // becomes -10000.
            if (checkpoint == 1)
                order -= kStartLineOrderShift;
            graph->AddCheckpoint(int(rooms.size()) - 1, order);
        }
        int tutorial = 0;
        if (room->GetUserData().GetInt(&tutorial, "Tutorial", false))
            node->SetTutorial(tutorial);
    }
    const int roomCount = int(rooms.size());
    // Fills the list up to two checkpoints if there are rooms enough. With none, room 0 becomes
    // the first; with one, a second is added with order 10000: in room 4 of 9 if the first is room
    // 0, otherwise in room 0.
    if (roomCount >= 1 && graph->GetCheckpointCount() == 0)
        graph->AddCheckpoint(0, 0);
    if (roomCount >= 2 && graph->GetCheckpointCount() == 1)
        graph->AddCheckpoint(graph->GetCheckpointRoomIndex(0) == 0 ? roomCount / 2 : 0, kStartLineOrderShift);
    if (roomCount > 0)
        graph->SetBounds(Grown(levelBounds, kGraphMargin));
    for (int i = 0; i < roomCount; ++i)
    {
        RMRoom* room = rooms[size_t(i)];
        AMapRoomNode* node = graph->GetRoom(i);
        const D3DXVECTOR3 centre = BoxCentre(room->GetBounds());
        for (int p = 0; p < room->GetPortalCount(); ++p)
        {
            RMRoom* other = room->GetLinkedRoom(p);
            const int target = RoomIndexOf(other);
            if (target < 0 || other == room)
                continue;
            D3DXVECTOR3 portal;
            room->GetPortalPosition(&portal, p);
            const D3DXVECTOR3 otherCentre = BoxCentre(other->GetBounds());
            const D3DXVECTOR3 in = portal - centre, out = otherCentre - portal;
            // The way runs through the portal, so the length is centre to portal plus portal to
            // the other centre: 30 and 20 give 50, even if the centres lie closer in a straight
            // line.
            node->AddLink(graph->GetRoom(target), D3DXVec3Length(&in) + D3DXVec3Length(&out),
                          ClassifyLink(room, other));
        }
        for (int l = 0; l < room->GetLinkCount(); ++l)
        {
            RMRoom* other = AsRoom(room->GetLink(l));
            const int target = RoomIndexOf(other);
            if (target < 0)
                continue;
            const D3DXVECTOR3 d = BoxCentre(other->GetBounds()) - centre;
            node->AddLink(graph->GetRoom(target), D3DXVec3Length(&d), ClassifyLink(room, other));
        }
    }
    graph->ComputeRoutes();
    D3DXVECTOR3 shotPosition, shotDirection;
    const RMUserData& levelData = m_pLevel->GetUserData();
    // The third test wants a clear horizontal part, taken before the vector is normalised: (0.3,
    // 0, -1) gives 0.09 and falls back to the default shot, while (0.4, 0, -1) gives 0.16 and is
    // used.
    if (levelData.GetVector(&shotPosition, "LevelShotPos", false) &&
        levelData.GetVector(&shotDirection, "LevelShotDir", false) &&
        shotDirection.x * shotDirection.x + shotDirection.y * shotDirection.y > 0.1f)
    {
        D3DXVec3Normalize(&shotDirection, &shotDirection);
        graph->SetLevelShot(shotPosition, shotDirection);
    }
    else
        graph->SetDefaultLevelShot();
    return roomCount > 0;
}

void AWorldMapAreaGenerator::CreateRootSection(AMapArea* area)
{
    AMapAreaSection* root = new AMapAreaSection(Grown(area->GetRoomGraph()->GetBounds(), kRootMargin));
    root->SetActive(true);
    root->SetIndex(m_SectionCounter++);
    area->SetRootSection(root);
    SubdivideSection(root, 0);
}

void AWorldMapAreaGenerator::SubdivideSection(AMapAreaSection* section, int depth)
{
    // Only the root, at depth 0, is split, so there is a single layer of cells.
    if (depth != 0)
        return;
    const ABoundingBox& box = section->GetBounds();
    const float dx = box.Max.x - box.Min.x, dy = box.Max.y - box.Min.y;
    if (dx <= kSplitExtent && dy <= kSplitExtent)
        return;
    // Each axis is decided alone, so a long narrow area is cut into a strip of cells; height is
    // not split.
    const int nx = dx > kSplitExtent ? kSplitCells : 1, ny = dy > kSplitExtent ? kSplitCells : 1;
    const float wx = (dx - kCellGap) / float(nx), wy = (dy - kCellGap) / float(ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            // Cells keep clear of the parent and of each other: the first starts 0.1 inside the
            // parent, and each ends 0.2 before the next would start. A room box that crosses such
            // a border fits in neither cell.
            const float x0 = box.Min.x + kCellGap + float(i) * wx, y0 = box.Min.y + kCellGap + float(j) * wy;
            const ABoundingBox cell(D3DXVECTOR3(x0, y0, box.Min.z + kCellGap),
                                    D3DXVECTOR3(x0 + wx - 2 * kCellGap, y0 + wy - 2 * kCellGap,
                                                box.Max.z - kCellGap));
            section->CreateChild(cell)->SetIndex(m_SectionCounter++);
        }
}

void AWorldMapAreaGenerator::CreateRoomSection(AMapArea* area, RMRoom* room, AMapRoomNode* node)
{
    const ABoundingBox& box = room->GetBounds();
    AMapAreaSection* root = area->GetRootSection();
    AMapAreaSection* parent = root;
    // Walks down to the deepest section that holds the whole room, taking the first child that
    // fits at each step. Sections of earlier rooms are children too, so a room lying fully inside
    // one of them can end up beneath it, and the order of the rooms matters.
    for (;;)
    {
        AMapAreaSection* next = nullptr;
        for (AMapAreaSection* child : parent->GetChildren())
            if (BoxContains(child->GetBounds(), box))
            {
                next = child;
                break;
            }
        if (!next)
            break;
        parent = next;
    }
    if (parent == root)
        LogWarning("Creating room under root rather than subbound\n");
    // Node and section get the same number, read here and raised only on the next line;
    // RoomSection depends on the match.
    node->SetSectionIndex(m_SectionCounter);
    parent->CreateChild(box)->SetIndex(m_SectionCounter++);
}

// Sets a bit for each portal that joins closely onto a room with a model. The test function lets
// the caller say which rooms count; a room that fails it gets the masks as constructed.
AWorldMapAreaGenerator::PortalMasks AWorldMapAreaGenerator::ComputePortalMasks(
    const RMRoom* room, const std::function<bool(const RMRoom*)>& modelRoom)
{
    PortalMasks masks;
    const int portals = std::min(int(room->GetPortalCount()), kMaxMaskPortals);
    const float cosLimit = std::cos(D3DXToRadian(1.5f));
    if (!modelRoom(room))
        return masks;
    for (int i = 0; i < portals; ++i)
    {
        const RMRoom* other = room->GetLinkedRoom(i);
        if (!other || !modelRoom(other))
            continue;
        const int theirs = room->GetPortalLink(i).portal;
        D3DXVECTOR3 a, b, dirA, dirB, upA, upB;
        room->GetPortalPosition(&a, i);
        other->GetPortalPosition(&b, theirs);
        room->GetPortalDirection(&dirA, i);
        other->GetPortalDirection(&dirB, theirs);
        room->GetPortalUp(&upA, i);
        other->GetPortalUp(&upB, theirs);
        // Joined portals look at each other, so one direction is flipped before the two are
        // compared.
        const D3DXVECTOR3 gap = a - b, facing = -dirB;
        // The positions must be less than 0.01 apart, as the squared limit is 0.0001, and both
        // direction and up may be off by no more than 1.5 degrees. The dot products are cosines
        // only for vectors of length one.
        if (D3DXVec3LengthSq(&gap) >= 0.0001f || D3DXVec3Dot(&dirA, &facing) < cosLimit ||
            D3DXVec3Dot(&upA, &upB) < cosLimit)
            continue;
        // Keys count from 1 and so do their values: portal 0 reads PortalRemap1, and a value of 3
        // there sets bit 2. A value outside the portals handled is ignored in favour of the
        // portal's own index.
        int bit = i;
        char key[30];
        std::snprintf(key, sizeof(key), "PortalRemap%i", i + 1);
        int remap = 0;
        const RMSpaceType* type = room->GetSpaceType();
        if (type && type->GetUserData().GetInt(&remap, key, false))
        {
            bit = remap - 1;
            if (bit < 0 || bit >= portals)
                bit = i;
        }
        masks.m_Mask |= 1u << bit;
        if (other->GetPortalType(theirs) == room->GetPortalType(i))
            masks.m_Second |= 1u << bit;
    }
    return masks;
}

void AWorldMapAreaGenerator::ConvertRoom(AMapArea* area, RMRoom* room)
{
    AMapRoomNode* node = area->GetRoomGraph()->GetRoom(m_CurrentRoom);
    // The section has to exist before the children are converted, since models look it up as their
    // start section.
    CreateRoomSection(area, room, node);
    const AMapRoomGraph* graph = area->GetRoomGraph();
    const PortalMasks masks = ComputePortalMasks(room, [this, graph](const RMRoom* other) {
        const AMapRoomNode* otherNode = graph->GetRoom(RoomIndexOf(other));
        return otherNode && otherNode->HasModel();
    });
    // Passed on through members: CreateModelOrMeld puts them into the creation data of the models
    // in this room.
    m_PortalMask = masks.m_Mask;
    m_SecondPortalMask = masks.m_Second;
    m_bSpawnBlocked = false;
    for (RMSpace* child = room->GetFirstChild(); child; child = room->GetNextChild(child))
    {
        if (child->IsKindOf<RMEntityChain>())
            CreateChainUnits(area, static_cast<RMEntityChain*>(child));
        else if (child->IsKindOf<RMVolume>())
        {
            const RMSpaceType* type = child->GetSpaceType();
            if (type && std::strcmp(type->GetName(), "tracktrigger") == 0)
                node->SetBox(TrackTriggerBox(static_cast<RMVolume*>(child)->GetWorldBox()));
        }
        else if (child->IsKindOf<RMEntity>())
        {
            RMEntity* entity = static_cast<RMEntity*>(child);
            bool block = false;
            const RMSpaceType* type = entity->GetSpaceType();
            // One such entity blocks spawning for the whole room, whether through its type or
            // through a SpcMatType value of its own.
            if ((type && type->GetUserData().GetBool(&block, "BlockSpawn", false) && block) ||
                entity->GetUserData().Find("SpcMatType"))
                m_bSpawnBlocked = true;
            CreateEntityUnit(area, entity, room, node);
        }
    }
    // The room's own BlockSpawn decides first, then that of its type, and the entities' result
    // holds only if neither gives one. A room can therefore allow spawning again with an explicit
    // false.
    bool block = m_bSpawnBlocked;
    if (!room->GetUserData().GetBool(&block, "BlockSpawn", false) && room->GetSpaceType())
        room->GetSpaceType()->GetUserData().GetBool(&block, "BlockSpawn", false);
    // Checkpoint rooms get spawn points in spite of a block. This has to follow the loop above,
    // because the candidates are tested against the units created there.
    if (!block || node->GetCheckpointIndex() >= 0)
        LaySpawnPoints(room, node);
}

AUnitManager* AWorldMapAreaGenerator::UnitManagerOf(AMapArea* area) const
{
    return area->IsServerSide() ? g_pServerUnitManager : g_pClientUnitManager;
}

AMapAreaSection* AWorldMapAreaGenerator::RoomSection(AMapArea* area, AMapRoomNode* node) const
{
    AMapAreaSection* root = area->GetRootSection();
    AMapAreaSection* section = root->FindByIndex(node->GetSectionIndex(), true);
    return section ? section : root;
}

// A declared Model value decides before the user type does, so even an entity whose user type
// starts with spawn becomes a model if its type declares one. AI and camera nodes give no unit and
// return null.
AUnit* AWorldMapAreaGenerator::CreateEntityUnit(AMapArea* area, RMEntity* entity, RMRoom* room,
                                                AMapRoomNode* node)
{
    RMSpaceType* spaceType = entity->GetSpaceType();
    if (!spaceType || !spaceType->IsKindOf<RMEntityType>())
        return nullptr;
    RMEntityType* type = static_cast<RMEntityType*>(spaceType);
    const char* userType = type->GetUserType();
    AUnitCreateData data;
    Placement(entity, data);
    data.m_pStartSection = area->GetRootSection();
    AUnit* unit = nullptr;
    if (type->FindUserDataInfo("Model"))
        unit = CreateModelOrMeld(area, entity, room, node,
                                 room->GetTransform().IsAnimated() && EqualsNoCase(userType, "model"));
    else if (StartsWithNoCase(userType, "spawn"))
        unit = CreateSpawner(area, entity, userType, data);
    else if (StartsWithNoCase(userType, "powerup_"))
        unit = CreatePowerUp(area, userType, data);
    else if (std::strcmp(userType, "trackai") == 0)
        AddAINode(entity, node);
    else if (std::strcmp(userType, "cameranode") != 0)
    {
        if (const char* unitName = entity->GetUserData().GetString("UnitName"))
            data.SetName(unitName);
        unit = CreateTypedUnit(area, userType, data);
    }
    if (unit)
        ApplyUserValues(unit, entity);
    return unit;
}

AUnit* AWorldMapAreaGenerator::CreateTypedUnit(AMapArea* area, const char* typeName, AUnitCreateData& data)
{
    AUnitType* type = g_pUnitTypeManager ? g_pUnitTypeManager->FindType(typeName) : nullptr;
    if (!type)
    {
        LogWarning("Unknown unit type '%s'\n", typeName);
        return nullptr;
    }
    AUnitManager* units = UnitManagerOf(area);
    return units ? units->CreateUnit(type, &data) : nullptr;
}

AUnit* AWorldMapAreaGenerator::CreateModelOrMeld(AMapArea* area, RMEntity* entity, RMRoom* room,
                                                 AMapRoomNode* node, bool meld)
{
    const RMUserData& values = entity->GetUserData();
    // With a Model value, the entity's UnitName, or failing that its user name, names the unit.
    // Without one, the user name is taken as the model and the unit's name stays empty.
    const char* modelName = values.GetString("Model");
    const char* unitName = "";
    if (modelName)
    {
        unitName = values.GetString("UnitName");
        if (!unitName)
            unitName = entity->GetUserName();
    }
    else
        modelName = entity->GetUserName();
    if (!modelName || !*modelName)
        return nullptr;
    AUnitCreateData_Meld meldData;
    AUnitCreateData_Model modelData;
    AUnitCreateData_Model& data = meld ? meldData : modelData;
    Placement(entity, data);
    data.m_pStartSection = RoomSection(area, node);
    data.SetModelName(modelName);
    AUnitNameManager* names = g_pServerUnitNameManager;
    data.SetName(names && *unitName ? names->MakeUniqueName(unitName) : unitName);
    data.m_TagMaskA = m_PortalMask;
    data.m_TagMaskB = m_SecondPortalMask;
    AUnit* unit = nullptr;
    if (meld)
    {
        // A meld is deformed between the two ends of the room's animated transform, so both
        // placements and both end planes come from the room, not from the entity.
        const RMTransform& placement = room->GetTransform();
        ADeformer& deformer = meldData.m_Deformer;
        QuatFromMatrix(&deformer.FirstPlacement.Rotation, placement.GetStartMatrix());
        QuatFromMatrix(&deformer.SecondPlacement.Rotation, placement.GetEndMatrix());
        deformer.FirstPlacement.Position = Translation(placement.GetStartMatrix());
        deformer.SecondPlacement.Position = Translation(placement.GetEndMatrix());
        deformer.FirstEnd = ADeformEnd(placement.GetStartPlane().point, placement.GetStartPlane().normal);
        deformer.SecondEnd = ADeformEnd(placement.GetEndPlane().point, placement.GetEndPlane().normal);
        unit = CreateMeldUnit("meld", &meldData);
    }
    else
        unit = CreateModelUnit(entity->GetSpaceType()->GetName(), &modelData);
    // A missing piece is logged and the conversion goes on. A created one joins the node, where
    // the spawn probes will find it.
    if (!unit)
        LogWarning("Level piece '%s' of room %i was not created\n", modelName, m_CurrentRoom);
    else
        node->AddUnit(unit);
    return unit;
}

AUnit* AWorldMapAreaGenerator::CreateSpawner(AMapArea* area, RMEntity* entity, const char* userType,
                                             AUnitCreateData& data)
{
    // Power-up spawners share one unit type; the kind is the text after the 14 characters of
    // spawn_powerup_, so spawn_powerup_x asks for x.
    const bool powerUps = StartsWithNoCase(userType, "spawn_powerup_");
    AUnit* unit = CreateTypedUnit(area, powerUps ? "spawn_powerup_generic" : userType, data);
    if (!unit)
        return nullptr;
    if (powerUps && unit->IsKindOf<ASVUnitSpawnPowerUp>())
        static_cast<ASVUnitSpawnPowerUp*>(unit)->SetPowerUpKind(FindPowerUpType(userType + 14));
    if (unit->IsKindOf<ASVUnitSpawn>())
    {
        ASVUnitSpawn* spawn = static_cast<ASVUnitSpawn*>(unit);
        int count = 0;
        float value = 0.0f;
        if (SpawnerValue(entity, userType, "SpawnCount", count))
            spawn->SetSpawnCount(count);
        if (SpawnerValue(entity, userType, "SpawnDelay", value))
            spawn->SetSpawnDelay(value);
        if (SpawnerValue(entity, userType, "InitialDelay", value))
            spawn->SetInitialDelay(value);
        if (SpawnerValue(entity, userType, "RandomRange", value))
            spawn->SetRandomRange(value);
    }
    return unit;
}

AUnit* AWorldMapAreaGenerator::CreatePowerUp(AMapArea* area, const char* userType, const AUnitCreateData& placement)
{
    // Power-ups have their own data block, so the placement is copied over. The 8 below is the
    // length of the powerup_ prefix, and the rest of the user type names the kind.
    AUnitCreateData_PowerUp data;
    data.m_Position = placement.m_Position;
    data.m_Rotation = placement.m_Rotation;
    data.m_pStartSection = placement.m_pStartSection;
    data.m_PowerUpType = FindPowerUpType(userType + 8);
    return CreateTypedUnit(area, "powerup_generic", data);
}

// Hands the entity's level values to the finished unit as lower-case commands. The names come from
// the type's declarations, so a value the type does not declare is not sent.
void AWorldMapAreaGenerator::ApplyUserValues(AUnit* unit, RMEntity* entity)
{
    const RMSpaceType* spaceType = entity->GetSpaceType();
    if (!spaceType || !spaceType->IsKindOf<RMEntityType>())
        return;
    const RMEntityType* type = static_cast<const RMEntityType*>(spaceType);
    for (int i = 0; i < type->GetUserDataInfoCount(); ++i)
    {
        const char* name = type->GetUserDataInfo(i)->Name.c_str();
        const char* value = entity->GetUserData().GetString(name);
        if (!value)
            continue;
        char command[kCommandSize], argument[kCommandSize];
        Gimbrel::CopyString(command, sizeof(command), name);
        Gimbrel::CopyString(argument, sizeof(argument), value);
        Gimbrel::StringToLower(command);
        Gimbrel::StringToLower(argument);
        unit->HandleCommand(command, argument);
    }
}

// Places units along a chain, of two types formed from the chain's user type: rope gives ropec for
// corner zones and ropes for the spans between nodes.
void AWorldMapAreaGenerator::CreateChainUnits(AMapArea* area, RMEntityChain* chain)
{
    const RMSpaceType* type = chain->GetSpaceType();
    const char* userType = type ? type->GetUserType() : "";
    char nodeType[kCommandSize], spanType[kCommandSize];
    std::snprintf(nodeType, sizeof(nodeType), "%sc", userType);
    std::snprintf(spanType, sizeof(spanType), "%ss", userType);
    const int count = chain->GetNodeCount();
    ABoundingBox bounds;
    bounds.SetEmpty();
    for (int i = 0; i < count; ++i)
        bounds.ExtendByPoint(Translation(chain->GetNode(i).Placement.GetStartMatrix()), kChainMargin);
    // No nodes means no bounds, so an empty chain leaves before a section is made.
    if (count == 0)
        return;
    AMapAreaSection* section = area->GetRootSection()->CreateChild(bounds);
    section->SetIndex(m_SectionCounter++);
    AUnitManager* units = UnitManagerOf(area);
    if (!units)
        return;
    for (int i = 0; i < count; ++i)
    {
        const RMEntityChainNode& node = chain->GetNode(i);
        AUnitCreateData data;
        data.m_Position = Translation(node.Placement.GetStartMatrix());
        QuatFromMatrix(&data.m_Rotation, node.Placement.GetStartMatrix());
        data.m_pStartSection = section;
        if (node.CornerZone)
            units->CreateUnitByName(nodeType, &data);
        // A span sits halfway between this node and the next but keeps this node's rotation, so
        // the last node cannot start one. Nodes at x = 0 and x = 40 put it at 20.
        if (node.Corner && i + 1 < count)
        {
            data.m_Position =
                (data.m_Position + Translation(chain->GetNode(i + 1).Placement.GetStartMatrix())) * 0.5f;
            units->CreateUnitByName(spanType, &data);
        }
    }
}

AOrientedBox AWorldMapAreaGenerator::TrackTriggerBox(const AOrientedBox& volumeBox)
{
    AOrientedBox box = volumeBox;
    const float old = box.Axes[2].Extent;
    if (old < kTrackTriggerMinHalfHeight)
    {
        box.Axes[2].Extent = kTrackTriggerMinHalfHeight;
        // The centre moves by the growth, which keeps the bottom face where it was: with a
        // half-height raised by 3, the centre also rises by 3 and only the top face moves, by 6.
        box.Centre += box.Axes[2].Dir * (kTrackTriggerMinHalfHeight - old);
    }
    return box;
}

// Lays a grid of points from the middle of the room towards its attached portal, or towards portal
// 0 if that index is out of range. The room needs at least one portal.
void AWorldMapAreaGenerator::SpawnCandidates(const RMRoom* room, AMapVector<D3DXVECTOR3>* out)
{
    out->clear();
    AOrientedBox box;
    room->GetObstructionOrientedBounds(&box);
    ShrinkExtents(&box, kSpawnBoxShrinkAbove, kSpawnBoxShrink);
    D3DXVECTOR3 start = box.Centre;
    start.z += 2.0f * box.Axes[2].Extent;
    const int attached = room->GetAttachedPortal();
    D3DXVECTOR3 target;
    room->GetPortalPosition(&target, attached >= 0 && attached < room->GetPortalCount() ? attached : 0);
    start.z = target.z = std::max(start.z, target.z);
    D3DXVECTOR3 d(target.x - start.x, target.y - start.y, 0.0f);
    const float length = D3DXVec3Length(&d);
    // A portal straight above or below the middle gives no direction to walk in, and the division
    // by the length needs more than zero.
    if (length <= 0.01f)
        return;
    d /= length;
    const D3DXVECTOR3 side(d.y, -d.x, 0.0f);
    // A length of 25 gives rows at 0, 10 and 20, so 21 candidates; the row at the middle of the
    // room comes first.
    for (float t = 0.0f; t < length; t += kSpawnStep)
        for (float offset : kSpawnOffsets)
            out->push_back(start + d * t + side * offset);
}

void AWorldMapAreaGenerator::LaySpawnPoints(RMRoom* room, AMapRoomNode* node)
{
    if (room->GetPortalCount() == 0)
    {
        LogInfo("Room %i has no portal: no spawn points\n", m_CurrentRoom);
        return;
    }
    AMapVector<D3DXVECTOR3> candidates{Gimbrel::TStdAllocator<D3DXVECTOR3>(GetMapAllocator())};
    SpawnCandidates(room, &candidates);
    D3DXQUATERNION rotation;
    room->GetTransform().GetOrientation(&rotation);
    for (const D3DXVECTOR3& candidate : candidates)
        TryAddSpawnPoint(node, candidate, rotation);
}

// Accepts a candidate only if the spot and four points around it have ground below. One failed
// probe drops the whole candidate, so places at an edge are left out.
void AWorldMapAreaGenerator::TryAddSpawnPoint(AMapRoomNode* node, const D3DXVECTOR3& candidate,
                                              const D3DXQUATERNION& rotation)
{
    if (node->GetSpawnPointCount() >= AMapRoomNode::kMaxSpawnPoints)
        return;
    const D3DXVECTOR3 offsets[] = {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(kProbeOffset, 0, 0),
                                   D3DXVECTOR3(0, kProbeOffset, 0), D3DXVECTOR3(-kProbeOffset, 0, 0),
                                   D3DXVECTOR3(0, -kProbeOffset, 0)};
    const D3DXVECTOR3 down(0.0f, 0.0f, -1.0f);
    const float groundCos = std::cos(D3DXToRadian(45.0f));
    for (const D3DXVECTOR3& offset : offsets)
    {
        const D3DXVECTOR3 probe = candidate + offset + D3DXVECTOR3(0.0f, 0.0f, kProbeRise);
        bool ground = false;
        for (int i = 0; i < node->GetUnitCount(); ++i)
        {
            AUnit* unit = node->GetUnit(i);
            if (!unit || !unit->IsKindOf<ASVUnitModel>())
                continue;
            float distance = kProbeLength;
            ARayTestSurface surface;
            if (!unit->RayTest(probe, down, kProbeLength, &distance, &surface))
                continue;
            // A hit this close means geometry right under the probe, and moving models count here
            // too, so the spot is taken as filled.
            if (distance <= kProbeTooClose)
                return;
            // Ground must stand still and slope less than 45 degrees: the normal's z has to exceed
            // about 0.707.
            if (unit->IsStationary() && surface.m_Normal.z > groundCos)
                ground = true;
        }
        if (!ground)
            return;
    }
    // The candidate itself is stored, not the point where the ray hit the ground.
    node->AddSpawnPoint(candidate, rotation);
}

void AWorldMapAreaGenerator::AddCameraNode(AMapArea* area, RMEntity* entity)
{
    const D3DXMATRIX& m = entity->GetTransform().GetStartMatrix();
    // The camera looks along its negative z axis, which is the third row of the matrix turned
    // round.
    area->GetRoomGraph()->AddCameraNode(Translation(m), D3DXVECTOR3(-m._31, -m._32, -m._33));
}

void AWorldMapAreaGenerator::AddAINode(RMEntity* entity, AMapRoomNode* node)
{
    AMapAINode ai;
    ai.m_Position = Translation(entity->GetTransform().GetStartMatrix());
    int jump = 0, stage = 0;
    if (entity->GetUserData().GetInt(&jump, "Jump", false) && jump != 0)
        ai.m_Jump = 1;
    float radius = 0.0f;
    if (EntityFloat(entity, "Radius", &radius) && radius > 0.0f)
        ai.m_Radius = radius;
    if (entity->GetUserData().GetInt(&stage, "Stage", false))
        ai.m_Stage = stage;
    node->AddAINode(ai);
}

D3DXVECTOR3 AWorldMapAreaGenerator::BoxSeparation(const ABoundingBox& a, const ABoundingBox& b)
{
    D3DXVECTOR3 gap;
    const float* amin = &a.Min.x;
    const float* amax = &a.Max.x;
    const float* bmin = &b.Min.x;
    const float* bmax = &b.Max.x;
    float* out = &gap.x;
    // On an axis where the boxes overlap, neither difference is above zero and the gap is 0; 0 to
    // 10 against 15 to 20 gives 5.
    for (int k = 0; k < 3; ++k)
        out[k] = std::max(0.0f, std::max(bmin[k] - amax[k], amin[k] - bmax[k]));
    return gap;
}

// Returns the kMapRoomLinkJump bit or 0 for travel from a to b. The direction matters: a drop that
// needs no jump one way can need one on the way back.
std::uint32_t AWorldMapAreaGenerator::ClassifyLink(const RMRoom* a, const RMRoom* b)
{
    const int fromA = a->FindPortalToRoom(b), fromB = b->FindPortalToRoom(a);
    if (fromA >= 0 && fromB >= 0)
    {
        D3DXVECTOR3 pa, pb;
        a->GetPortalPosition(&pa, fromA);
        b->GetPortalPosition(&pb, fromB);
        const D3DXVECTOR3 d = pb - pa;
        const float hd = std::sqrt(d.x * d.x + d.y * d.y);
        // A rise of more than 0.5 needs a jump. Below that, less than 1 sideways needs none, and a
        // wider gap needs none only if the fall is at least as large: 5 across and 3 down is a
        // jump, 5 across and 6 down is not.
        if (d.z > 0.5f)
            return 1;
        if (hd < 1.0f)
            return 0;
        return -d.z < hd ? 1 : 0;
    }
    const ABoundingBox& boxA = a->GetBounds();
    const ABoundingBox& boxB = b->GetBounds();
    const D3DXVECTOR3 gap = BoxSeparation(boxA, boxB);
    const float hg = std::sqrt(gap.x * gap.x + gap.y * gap.y);
    // Boxes that meet or overlap in plan need a jump only if there is height between them.
    if (hg < 0.1f)
        return gap.z > 0.0f ? 1 : 0;
    const float midA = (boxA.Min.z + boxA.Max.z) / 2, midB = (boxB.Min.z + boxB.Max.z) / 2;
    if (midB > midA)
        return 1;
    // Much the same rule as for portals, with the middles of the boxes as heights: 8 across and 10
    // down needs no jump.
    return hg <= midA - midB ? 0 : 1;
}

// Gives an area without a level a single section and a graph that has bounds but no rooms.
bool AWorldMapAreaGenerator::CreateEmptyContent(AMapArea* area)
{
    if (!area)
        return false;
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    ABoundingBox box;
    box.SetCentreHalfExtents(origin, D3DXVECTOR3(kEmptyRootHalfExtent, kEmptyRootHalfExtent, kEmptyRootHalfExtent));
    AMapAreaSection* root = new AMapAreaSection(box);
    root->SetActive(true);
    root->AssignIndices(m_SectionCounter);
    root->BuildLinks();
    area->SetRootSection(root);
    area->SetHasContent(true);
    AMapRoomGraph* graph = new AMapRoomGraph;
    ABoundingBox bounds;
    bounds.SetCentreHalfExtents(
        origin, D3DXVECTOR3(kEmptyBoundsHalfExtent, kEmptyBoundsHalfExtent, kEmptyBoundsHalfExtent));
    graph->SetBounds(bounds);
    area->SetRoomGraph(graph);
    m_SectionCounter = 0;
    return true;
}

void AWorldMapAreaGenerator::Clear(AMapArea* area)
{
    if (!area)
        return;
    // Comes first, while the sections and the graph are still in place.
    area->UnloadForAllPlayers();
    delete area->GetRootSection();
    area->SetRootSection(nullptr);
    area->SetHasContent(false);
    area->SetRoomGraph(nullptr);
}
