// Growing a level room by room: a first room, new rooms of randomly chosen
// types hung on free portals where they collide with no other room, room
// offsets shaken until they fit, and entities put over a room's region
// boxes. Every draw comes from the RM manager's generator, so a seeded
// generation repeats itself.
#pragma once

#include "Gimbrel/Random.h"

#include <span>

class RMEntityType;
class RMLevel;
class RMRoom;
class RMRoomType;
class RMSpace;
class RMSpaceTypeCollection;
class RMStringPattern;
class RMTransform;

// A weighted pick over candidates offered one at a time: every candidate
// ends up chosen with probability proportional to its weight, and the first
// with a positive weight is always taken.
template <class T>
struct RMWeightedPick
{
    explicit RMWeightedPick(Gimbrel::TRandom* generator) : chosen(), random(generator), total(0.0f) {}

    // Nothing for a weight that is not positive; otherwise one draw, and the
    // candidate is chosen when the draw is at least the old total over the
    // new one.
    void Offer(const T& candidate, float weight)
    {
        if (!(weight > 0.0f))
            return;
        const float r = random->GetFloat();
        const float newTotal = total + weight;
        if (r >= total / newTotal)
            chosen = candidate;
        total = newTotal;
    }

    T chosen;
    Gimbrel::TRandom* random;
    float total;
};

// The offset ranges RandomiseRoomOffset draws from (radians for angles).
struct RMOffsetRanges
{
    static constexpr float kAngleChance = 0.3f;
    static constexpr float kAngleAxisChance = 0.6f;
    static constexpr float kAngleLimit = 0.6f;
    static constexpr float kAngleSnap = 0.1f;
    static constexpr float kPositionChance = 0.4f;
    static constexpr float kPositionAxisChance = 0.6f;
    static constexpr float kPositionMin[3] = {-10.0f, 0.0f, -20.0f};
    static constexpr float kPositionMax[3] = {10.0f, 35.0f, 5.0f};
    static constexpr float kPositionSnap = 1.0f;
};

constexpr int kRMGrowthAttempts = 500;
constexpr int kRMOffsetAttempts = 50;

// Every registered room type with its Chance, in name order.
void CollectRoomTypes(RMSpaceTypeCollection* collection);
// The same for the room types (or kinds of them) whose name matches the
// pattern (an empty pattern lets every name through).
void CollectRoomTypes(RMSpaceTypeCollection* collection, const RMStringPattern& pattern);
// Whether a room of the type placed by the transform would collide with no
// room of the level (other than the ignored one), by the bounds and
// placements the rooms hold now.
bool RoomPlacementIsFree(RMLevel* level, const RMRoomType* type, const RMTransform& transform,
                         const RMSpace* ignore);
// A room of a picked type under the root, initialised and placed at the
// origin; null (nothing left behind) when it does not initialise.
RMRoom* CreateFirstRoom(RMLevel* level, RMSpaceTypeCollection* collection);
// A room of the list with a free portal, each offered with weight 1; null
// when none has one.
RMRoom* PickRoomWithFreePortal(std::span<RMRoom* const> rooms);
// A weighted pick over every (type, type portal, free room portal) whose
// portal types are the same, weighted by the type's Chance; false when
// there is none.
bool PickRoomAttachment(RMRoom* room, const RMSpaceTypeCollection& collection, RMRoomType** type,
                        int* typePortal, int* roomPortal);
// A new room hung on a free portal of the room where it collides with no
// other room; null when no attachment fits.
RMRoom* AttachRoom(RMLevel* level, RMRoom* room, const RMSpaceTypeCollection& collection);
// AttachRoom on a room of the level with a free portal, up to 500 attempts.
RMRoom* AttachRoomAnywhere(RMLevel* level, const RMSpaceTypeCollection& collection);
// AttachRoom on a room of the list with a free portal, up to 500 attempts.
RMRoom* AttachRoomFromList(RMLevel* level, const RMSpaceTypeCollection& collection,
                           std::span<RMRoom* const> rooms);
// Up to 50 random offsets until the room collides with no other room; on
// failure the offsets it had are put back. End pieces draw nothing.
// Probability tests are GetFloat() < p, values GetFloatInRange(min, max).
bool RandomiseRoomOffset(RMRoom* room);
// An entity of the type 2 units above the centre of the room type's region
// boxes, when the room stands upright within its "RegionCup" angle.
bool PlaceRegionEntity(RMRoom* room, RMEntityType* entityType);
