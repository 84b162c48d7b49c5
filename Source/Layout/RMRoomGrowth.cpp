/*
 * Grows a level at random, accepting a room's place once its boxes clear the other rooms.
 * AttachRoomAnywhere and AttachRoomFromList pick a room with a free portal and pass it to
 * AttachRoom, which draws a matching portal pair, tests the resulting transform, then creates and
 * joins the new room. RandomiseRoomOffset instead moves an existing room and tests it where it
 * lands. The draws share the generator in g_pRMManager, which must exist, so adding or reordering
 * a draw changes whatever is generated after it.
 */
#include "Layout/RMRoomGrowth.h"

#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Layout/RMSpaceTypeCollection.h"
#include "Layout/RMStringPattern.h"

#include <cmath>

namespace
{

Gimbrel::TRandom* LayoutRandom() { return &g_pRMManager->m_Random; }

// One way of hanging a new room on a room.
struct Attachment
{
    RMRoomType* type;
    int typePortal;
    int roomPortal;
};

// Visitor for AttachRoomAnywhere. The cast holds because that call filters the visit to RMRoom,
// and user must point to a weighted pick of room pointers.
int OfferRoomWithFreePortal(RMSpace* space, void* user)
{
    RMRoom* room = static_cast<RMRoom*>(space);
    if (room->GetConnectedCount() < room->GetPortalCount())
        static_cast<RMWeightedPick<RMRoom*>*>(user)->Offer(room, 1.0f);
    return 0;
}

// The draw order is pinned: one probability test per group and per axis,
// then the value when the test passes.
void DrawOffsets(Gimbrel::TRandom& random, D3DXVECTOR3* angles, D3DXVECTOR3* position)
{
    float a[3] = {0.0f, 0.0f, 0.0f};
    float p[3] = {0.0f, 0.0f, 0.0f};
    // A failed group test uses one draw and leaves all three axes at zero; a passed one uses four
    // to seven. Each angle axis is therefore drawn with a chance of 0.3 * 0.6 = 0.18.
    if (random.GetFloat() < RMOffsetRanges::kAngleChance)
    {
        for (float& value : a)
        {
            if (random.GetFloat() < RMOffsetRanges::kAngleAxisChance)
                value = random.GetFloatInRange(-RMOffsetRanges::kAngleLimit, RMOffsetRanges::kAngleLimit);
        }
        for (float& value : a)
        {
            // Small tilts are flattened to exactly zero without another draw: 0.07 becomes 0,
            // while -0.3 stays.
            if (std::fabs(value) < RMOffsetRanges::kAngleSnap)
                value = 0.0f;
        }
    }
    if (random.GetFloat() < RMOffsetRanges::kPositionChance)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (random.GetFloat() < RMOffsetRanges::kPositionAxisChance)
                p[i] = random.GetFloatInRange(RMOffsetRanges::kPositionMin[i], RMOffsetRanges::kPositionMax[i]);
        }
        for (float& value : p)
        {
            if (std::fabs(value) < RMOffsetRanges::kPositionSnap)
                value = 0.0f;
        }
    }
    *angles = D3DXVECTOR3(a[0], a[1], a[2]);
    *position = D3DXVECTOR3(p[0], p[1], p[2]);
}

} // namespace

void CollectRoomTypes(RMSpaceTypeCollection* collection)
{
    CollectRoomTypes(collection, RMStringPattern(RMGetManagerAllocator()));
}

void CollectRoomTypes(RMSpaceTypeCollection* collection, const RMStringPattern& pattern)
{
    if (g_pRMManager && collection)
        g_pRMManager->CollectSpaceTypes(collection, pattern, RMRoomType::StaticClassInfo());
}

bool RoomPlacementIsFree(RMLevel* level, const RMRoomType* type, const RMTransform& transform,
                         const RMSpace* ignore)
{
    ABoundingBox box;
    type->GetObstruction().GetWorldBounds(&box, transform);
    RMSpace* candidates[kRMMaxJoinCandidates];
    const int count =
        level->QuerySpacesInBox(candidates, kRMMaxJoinCandidates, box, RMRoom::StaticClassInfo(), ignore);
    for (int i = 0; i < count; ++i)
    {
        if (BoxesOverlap(candidates[i]->GetBounds(), box) &&
            candidates[i]->Intersects(&type->GetObstruction(), &transform))
            return false;
    }
    return true;
}

RMRoom* CreateFirstRoom(RMLevel* level, RMSpaceTypeCollection* collection)
{
    RMSpaceType* type = collection->PickRandom();
    RMSpace* space = level->CreateSpace(RMRoom::StaticClassInfo(), type, nullptr);
    if (!level->InitialiseSpace(space))
        return nullptr;
    // Collision tests read the bounds a room holds, so the placement is brought up to date before
    // other rooms are tested against it.
    space->UpdateIfStale();
    return static_cast<RMRoom*>(space);
}

RMRoom* PickRoomWithFreePortal(std::span<RMRoom* const> rooms)
{
    RMWeightedPick<RMRoom*> pick(LayoutRandom());
    for (RMRoom* room : rooms)
    {
        if (room && room->GetConnectedCount() < room->GetPortalCount())
            pick.Offer(room, 1.0f);
    }
    return pick.chosen;
}

// Each matching portal pair is its own offer, so a type gains weight with its matches: a Chance of
// 2 with two matching portals against three free ones makes six offers, 12 in total weight. The
// outputs are written on success alone.
bool PickRoomAttachment(RMRoom* room, const RMSpaceTypeCollection& collection, RMRoomType** type,
                        int* typePortal, int* roomPortal)
{
    RMWeightedPick<Attachment> pick(LayoutRandom());
    pick.chosen = Attachment{nullptr, -1, -1};
    for (int c = 0; c < collection.GetCount(); ++c)
    {
        const RMSpaceTypeCandidate& candidate = collection.GetCandidate(c);
        // The kind test guards the cast below. Skipping a candidate without a positive chance does
        // not alter the draws, as Offer would not draw for it either.
        if (!(candidate.chance > 0.0f) || !candidate.type->IsKindOf(RMRoomType::StaticClassInfo()))
            continue;
        RMRoomType* candidateType = static_cast<RMRoomType*>(candidate.type);
        for (int j = 0; j < room->GetPortalCount(); ++j)
        {
            if (!room->GetPortalLink(j).IsFree())
                continue;
            const RMPortalType portalType = room->GetPortalType(j);
            for (int k = 0; k < candidateType->GetPortalCount(); ++k)
            {
                if (candidateType->GetPortal(k).GetType() == portalType)
                    pick.Offer(Attachment{candidateType, k, j}, candidate.chance);
            }
        }
    }
    // The exact comparison holds because Offer adds positive weights only, so the total is still 0
    // just when nothing was offered.
    if (pick.total == 0.0f)
        return false;
    *type = pick.chosen.type;
    *typePortal = pick.chosen.typePortal;
    *roomPortal = pick.chosen.roomPortal;
    return true;
}

// Tries one drawn attachment. Null can mean that this one collided, not that no other would fit,
// which is why both callers loop.
RMRoom* AttachRoom(RMLevel* level, RMRoom* room, const RMSpaceTypeCollection& collection)
{
    RMRoomType* type = nullptr;
    int typePortal = -1;
    int roomPortal = -1;
    if (!PickRoomAttachment(room, collection, &type, &typePortal, &roomPortal))
        return nullptr;
    RMTransform transform;
    ComputeRoomTransform(&transform, type, type->IsMeld(), false, room, roomPortal, typePortal, nullptr, nullptr);
    // The parent is ignored because the new room meets it at the portal. Testing before
    // CreateSpace means a rejected placement leaves no room to remove.
    if (!RoomPlacementIsFree(level, type, transform, room))
        return nullptr;
    RMSpace* space = level->CreateSpace(RMRoom::StaticClassInfo(), type, nullptr);
    if (!level->InitialiseSpace(space))
        return nullptr;
    RMRoom* created = static_cast<RMRoom*>(space);
    ConnectRoomPortals(room, roomPortal, created, typePortal, true);
    return created;
}

RMRoom* AttachRoomAnywhere(RMLevel* level, const RMSpaceTypeCollection& collection)
{
    for (int attempt = 0; attempt < kRMGrowthAttempts; ++attempt)
    {
        RMWeightedPick<RMRoom*> pick(LayoutRandom());
        VisitRMSpaces(level->GetRoot(), &OfferRoomWithFreePortal, &pick, RMRoom::StaticClassInfo());
        if (!pick.chosen)
            return nullptr;
        if (RMRoom* created = AttachRoom(level, pick.chosen, collection))
            return created;
    }
    return nullptr;
}

// The list is not extended here; a caller that wants to grow from the created room must add it
// itself.
RMRoom* AttachRoomFromList(RMLevel* level, const RMSpaceTypeCollection& collection,
                           std::span<RMRoom* const> rooms)
{
    for (int attempt = 0; attempt < kRMGrowthAttempts; ++attempt)
    {
        RMRoom* room = PickRoomWithFreePortal(rooms);
        if (!room)
            return nullptr;
        if (RMRoom* created = AttachRoom(level, room, collection))
            return created;
    }
    return nullptr;
}

bool RandomiseRoomOffset(RMRoom* room)
{
    const RMRoomType* type = room->GetRoomType();
    if (!type || !g_pRMManager)
        return false;
    int endPiece = 0;
    if (type->GetUserData().GetInt(&endPiece, "EndPiece", false) && endPiece != 0)
        return false;
    RMLevel* level = room->GetLevel();
    const D3DXVECTOR3 oldAngles = room->GetOffsetAngles();
    const D3DXVECTOR3 oldPosition = room->GetOffsetPos();
    for (int attempt = 0; attempt < kRMOffsetAttempts; ++attempt)
    {
        D3DXVECTOR3 angles;
        D3DXVECTOR3 position;
        DrawOffsets(*LayoutRandom(), &angles, &position);
        room->SetOffsetAngles(angles);
        room->SetOffsetPos(position);
        // The test below reads the room's transform, which has to follow the new offsets first.
        room->UpdateIfStale();
        // Offsets of zero count as success too: both groups fail with a chance of 0.7 * 0.6 = 0.42
        // per attempt.
        if (RoomPlacementIsFree(level, type, room->GetTransform(), room))
            return true;
    }
    room->SetOffsetAngles(oldAngles);
    room->SetOffsetPos(oldPosition);
    room->UpdateIfStale();
    return false;
}

bool PlaceRegionEntity(RMRoom* room, RMEntityType* entityType)
{
    const RMRoomType* type = room->GetRoomType();
    if (!type || type->GetRegion().GetCount() == 0 || room->GetTransform().IsAnimated())
        return false;
    const D3DXMATRIX& matrix = room->GetTransform().GetStartMatrix();
    // Height of the room's own z axis in the world: 1 when upright, 0 when lying on its side, and
    // so the cosine of its tilt.
    const float upZ = matrix._33;
    float limit = 1.0f;
    float cupDegrees = 0.0f;
    if (type->GetUserData().GetFloat(&cupDegrees, "RegionCup", false))
        limit = std::cos(cupDegrees * 0.017453292f);
    // The 0.01 of slack means that without RegionCup the room may still tilt by about 8 degrees; a
    // RegionCup of 60 gives a limit of 0.5 and accepts upZ from 0.49.
    if (limit - 0.01f > upZ)
        return false;

    ABoundingBox box;
    // The bounds are taken in the room's own space, since the entity is placed relative to the
    // room; the lift below follows the room's z axis.
    type->GetRegion().GetWorldBounds(&box, RMTransform());
    D3DXVECTOR3 position;
    box.GetCentre(&position);
    position.z += 2.0f;

    RMLevel* level = room->GetLevel();
    RMSpace* entity = level->CreateSpace(RMEntity::StaticClassInfo(), entityType, room);
    if (!level->InitialiseSpace(entity))
        return false;
    entity->SetLocalPlacement(room, position, D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    entity->UpdateIfStale();
    return true;
}
