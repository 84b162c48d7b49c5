/*
 * Checks how a level is grown by weighted random choice: collecting room types, creating a first
 * room, attaching others to free portals, shifting them and placing entities in their regions. The
 * operations draw from the manager's single generator, so tests seed it just before the step under
 * test and compare its next word to tell whether anything was drawn. Tests that repeat growth over
 * seeds build and destroy a level of their own each time, which keeps earlier rooms from blocking
 * new ones. Failure is tested as closely as success: it must leave offsets, space count or
 * generator as they were, depending on the operation.
 */
#include "Layout/RMRoomGrowth.h"

#include "GrowthTestSupport.h"
#include "Layout/RMSpaceTypeCollection.h"
#include "Layout/RMStringPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace LayoutTest;

namespace
{

// The next word of the RM manager's generator, without disturbing it.
std::uint32_t PeekDraw()
{
    Gimbrel::TRandom copy = g_pRMManager->m_Random;
    // The draw advances the copy alone, so two equal peeks around a call mean that the call drew
    // nothing.
    return copy.GetBits();
}

// Narrows a collection to the types whose names match the pattern, so a test can fix which pieces
// growth may choose from.
void CollectNamed(RMSpaceTypeCollection* collection, const char* pattern)
{
    RMStringPattern names;
    names.Parse(pattern);
    CollectRoomTypes(collection, names);
}

class RoomGrowthTest : public GrowthTest
{
protected:
    // A room of the type hung on portal 1 of a straight at the origin, both
    // placed.
    RMRoom* HangChild(RMLevel* level, const char* type)
    {
        RMSpace* parent = level->CreateSpace(RMRoom::StaticClassInfo(), FindRoomType("g_straight"), nullptr);
        RMSpace* child = level->CreateSpace(RMRoom::StaticClassInfo(), FindRoomType(type), nullptr);
        // The rooms need to be initialised before they are connected, since the join uses portals
        // that come from their types.
        EXPECT_TRUE(level->InitialiseSpace(parent) && level->InitialiseSpace(child));
        ConnectRoomPortals(static_cast<RMRoom*>(parent), 1, static_cast<RMRoom*>(child), 0, true);
        // Placing the child also brings its parent up to date, because a hanging room first places
        // the room it hangs on.
        child->UpdateIfStale();
        return static_cast<RMRoom*>(child);
    }

    // The offsets a seeded RandomiseRoomOffset gives such a child, and the
    // generator's next word.
    std::string RandomisedChild(const char* type, std::uint32_t seed)
    {
        RMLevel* level = CreateRMLevel(&m_LevelAllocator);
        RMRoom* child = HangChild(level, type);
        // Seeding comes after the rooms are made, so that whatever their creation draws has no
        // effect on the offsets compared.
        g_pRMManager->m_Random.Seed(seed);
        const bool fitted = RandomiseRoomOffset(child);
        char text[200];
        const D3DXVECTOR3 a = child->GetOffsetAngles();
        const D3DXVECTOR3 p = child->GetOffsetPos();
        // The generator's next word is part of the text, so two results match only if the same
        // number of draws was spent as well. Offsets are compared to the six digits that %g
        // prints.
        std::snprintf(text, sizeof(text), "%d %g %g %g %g %g %g %u", fitted ? 1 : 0, a.x, a.y, a.z, p.x, p.y, p.z,
                      PeekDraw());
        // The offsets were copied out above, because the child goes with its level.
        DestroyRMLevel(level);
        return text;
    }
};

} // namespace

TEST_F(RoomGrowthTest, WeightedPickTakesTheFirstPositiveAndSkipsOthersWithoutDrawing)
{
    g_pRMManager->m_Random.Seed(3);
    RMWeightedPick<int> pick(&g_pRMManager->m_Random);
    const std::uint32_t before = PeekDraw();
    pick.Offer(1, 0.0f);
    pick.Offer(2, -1.0f);
    // Weights of zero or less cost no draw, so adding such a candidate does not shift the sequence
    // for the others.
    EXPECT_EQ(PeekDraw(), before);
    EXPECT_EQ(pick.chosen, 0);
    pick.Offer(3, 2.0f);
    EXPECT_EQ(pick.chosen, 3);
    EXPECT_FLOAT_EQ(pick.total, 2.0f);
    // The first positive weight is certain to be taken, yet it still costs a draw.
    EXPECT_NE(PeekDraw(), before);

    // Weights 1 and 3: the second is taken about three times in four.
    int second = 0;
    for (int i = 0; i < 4000; ++i)
    {
        RMWeightedPick<int> p(&g_pRMManager->m_Random);
        p.Offer(1, 1.0f);
        // The second offer replaces the first with probability 3 / (1 + 3) = 0.75.
        p.Offer(2, 3.0f);
        second += p.chosen == 2;
    }
    // The standard deviation of the share over 4000 picks is about 0.007, so 0.03 leaves more than
    // four of them. The seed set at the start makes the result repeatable.
    EXPECT_NEAR(second / 4000.0, 0.75, 0.03);
}

TEST_F(RoomGrowthTest, CollectRoomTypesTakesRoomTypesInNameOrder)
{
    RMSpaceTypeCollection all;
    CollectRoomTypes(&all);
    ASSERT_EQ(all.GetCount(), 8);
    EXPECT_STREQ(all.GetCandidate(0).type->GetName(), "g_cross");
    EXPECT_STREQ(all.GetCandidate(7).type->GetName(), "r_straight");
    // The candidate carries a chance of its own beside the type, filled in when the type is
    // collected.
    EXPECT_FLOAT_EQ(all.GetCandidate(0).chance, 0.5f);
}

TEST_F(RoomGrowthTest, PlacementIsFreeWhenRoomsOnlyTouch)
{
    RMRoom* room = MakeRoom("g_straight");
    ASSERT_NE(room, nullptr);
    room->UpdateIfStale();
    const RMRoomType* type = FindRoomType("g_straight");
    RMTransform transform;
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 0.0f, 40.0f, 0.0f);
    transform.SetFromMatrix(m);
    // The piece is 40 long, so at y = 40 the two share an end face, which must not count as
    // overlap. At 39 they run 1 into each other.
    EXPECT_TRUE(RoomPlacementIsFree(m_pLevel, type, transform, nullptr));
    D3DXMatrixTranslation(&m, 0.0f, 39.0f, 0.0f);
    transform.SetFromMatrix(m);
    EXPECT_FALSE(RoomPlacementIsFree(m_pLevel, type, transform, nullptr));
    // The last argument names a room to leave out of the test, so the same overlap no longer
    // matters.
    EXPECT_TRUE(RoomPlacementIsFree(m_pLevel, type, transform, room));
}

TEST_F(RoomGrowthTest, CreateFirstRoomPlacesAtOriginAndEmptyCollectionFails)
{
    RMSpaceTypeCollection straight;
    CollectNamed(&straight, "g_straight");
    RMRoom* room = CreateFirstRoom(m_pLevel, &straight);
    ASSERT_NE(room, nullptr);
    D3DXVECTOR3 centre;
    room->GetBounds().GetCentre(&centre);
    ExpectVector(centre, 0.0f, 0.0f, 6.0f);
    // The room was already placed by its creation, so a caller can read its bounds at once.
    EXPECT_FALSE(room->UpdateIfStale());
    EXPECT_EQ(room->GetChildCount(), 1);

    RMSpaceTypeCollection none;
    const int spaces = m_pLevel->GetSpaceIdCount();
    EXPECT_EQ(CreateFirstRoom(m_pLevel, &none), nullptr);
    // An unchanged count shows that the failure comes before a space is created, leaving nothing
    // to remove.
    EXPECT_EQ(m_pLevel->GetSpaceIdCount(), spaces);
}

TEST_F(RoomGrowthTest, PickFunctionsFailOnFullRoomsAndZeroWeights)
{
    RMRoom* a = MakeRoom("g_end");
    RMRoom* b = MakeRoom("g_end");
    // An end piece has one portal, so joining the two fills both and no room in the list can take
    // another.
    ConnectRoomPortals(a, 0, b, 0, true);
    RMRoom* rooms[] = {a, b};
    EXPECT_EQ(PickRoomWithFreePortal(rooms), nullptr);

    RMSpaceTypeCollection all;
    CollectRoomTypes(&all);
    RMRoomType* type = nullptr;
    int typePortal = -1;
    int roomPortal = -1;
    EXPECT_FALSE(PickRoomAttachment(a, all, &type, &typePortal, &roomPortal));

    RMRoom* free = MakeRoom("g_straight");
    // The chance is set before collecting because the candidate gets its chance at that moment.
    FindRoomType("g_straight")->SetChance(0.0f);
    RMSpaceTypeCollection zeroOnly;
    CollectNamed(&zeroOnly, "g_straight");
    const std::uint32_t before = PeekDraw();
    // The room has free portals this time, so the failure comes from the weights alone. With no
    // positive weight there is also no draw.
    EXPECT_FALSE(PickRoomAttachment(free, zeroOnly, &type, &typePortal, &roomPortal));
    EXPECT_EQ(PickRoomWithFreePortal(rooms), nullptr);
    EXPECT_EQ(PeekDraw(), before);
}

TEST_F(RoomGrowthTest, AttachRoomNeverJoinsDifferentPortalTypes)
{
    // The cross has one rail portal among road portals; rail and road
    // pieces are both candidates.
    RMSpaceTypeCollection all;
    CollectRoomTypes(&all);
    int railJoins = 0;
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
    {
        RMLevel* level = CreateRMLevel(&m_LevelAllocator);
        g_pRMManager->m_Random.Seed(seed);
        RMSpaceTypeCollection cross;
        CollectNamed(&cross, "g_cross");
        ASSERT_NE(CreateFirstRoom(level, &cross), nullptr);
        // The result is ignored on purpose: an attempt may find no place, and the checks below
        // apply to whatever rooms did get attached.
        for (int i = 0; i < 15; ++i)
            AttachRoomAnywhere(level, all);
        for (RMRoom* room : RootRooms(level))
        {
            // An attached link of 0 means no portal, as for the first room, which has no parent to
            // compare with.
            if (room->GetAttachedLink() <= 0)
                continue;
            RMRoom* parent = static_cast<RMRoom*>(level->FindSpace(room->GetAttachedRoomId()));
            ASSERT_NE(parent, nullptr);
            const RMPortalType type = room->GetPortalType(room->GetAttachedPortal());
            EXPECT_EQ(parent->GetPortalType(room->GetAttachedParentPortal()), type);
            railJoins += std::string(type) == "rail";
        }
        ExpectJoinsAgree(level);
        DestroyRMLevel(level);
    }
    // Without at least one rail join the comparison above could pass on road pieces alone and say
    // nothing about mixing types.
    EXPECT_GT(railJoins, 0);
}

TEST_F(RoomGrowthTest, SeededAttachRoomAnywhereRepeats)
{
    RMSpaceTypeCollection all;
    CollectRoomTypes(&all);
    std::string dumps[2];
    for (std::string& dump : dumps)
    {
        RMLevel* level = CreateRMLevel(&m_LevelAllocator);
        // The same seed and a new empty level give both rounds the same start; rooms left from the
        // first would change which placements are free.
        g_pRMManager->m_Random.Seed(42);
        ASSERT_NE(CreateFirstRoom(level, &all), nullptr);
        for (int i = 0; i < 10; ++i)
            AttachRoomAnywhere(level, all);
        dump = DumpLevel(level);
        DestroyRMLevel(level);
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    // Two empty dumps would be equal too, so the size shows that rooms were really made.
    EXPECT_GT(dumps[0].size(), 200u);
}

TEST_F(RoomGrowthTest, AttachRoomFromListUsesOnlyListedRooms)
{
    RMSpaceTypeCollection all;
    CollectNamed(&all, "g_straight");
    RMRoom* a = CreateFirstRoom(m_pLevel, &all);
    RMRoom* b = AttachRoom(m_pLevel, a, all);
    ASSERT_NE(b, nullptr);
    // Room a still has a free portal but is not listed, so a child hung on it would expose a
    // choice made outside the list.
    RMRoom* list[] = {b};
    for (int i = 0; i < 5; ++i)
    {
        // Null is the normal end here, reached once b has no free portal; the five rounds are just
        // an upper limit.
        RMRoom* created = AttachRoomFromList(m_pLevel, all, list);
        if (!created)
            break;
        EXPECT_EQ(created->GetAttachedRoomId(), b->GetSpaceId());
    }
    EXPECT_EQ(b->GetConnectedCount(), b->GetPortalCount());
    EXPECT_EQ(AttachRoomFromList(m_pLevel, all, list), nullptr);
}

TEST_F(RoomGrowthTest, RandomiseRoomOffsetOnEndPieceDrawsNothing)
{
    RMRoom* room = MakeRoom("g_end");
    room->SetOffsetPos(D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    const std::uint32_t before = PeekDraw();
    // An end piece is turned down before the generator is used, and its present offsets stay.
    EXPECT_FALSE(RandomiseRoomOffset(room));
    EXPECT_EQ(PeekDraw(), before);
    ExpectVector(room->GetOffsetPos(), 1.0f, 2.0f, 3.0f);

    // "EndPiece" 0 is as no entry: the same draws and the same offsets as a
    // type of the same shape without it.
    FindRoomType("g_end")->GetUserData().SetString("EndPiece", "0");
    // The value of the entry counts, not its presence. Equal texts mean equal results, offsets and
    // draws.
    EXPECT_EQ(RandomisedChild("g_end", 9), RandomisedChild("g_straight", 9));
}

TEST_F(RoomGrowthTest, RandomiseRoomOffsetRestoresOffsetsWhenNothingFits)
{
    // A room buried inside a large block: no offset in the ranges gets out.
    ASSERT_TRUE(ReadDefinitionText(R"(<RoomType Name="t_block">
        <Obstruction Type="AABox" Min="-100 -100 -100" Max="100 100 100"/></RoomType>)"));
    RMRoom* block = MakeRoom("t_block");
    block->UpdateIfStale();
    RMRoom* room = MakeRoom("g_straight");
    // The offsets start away from zero, so putting them back can be told apart from merely
    // clearing them.
    room->SetOffsetAngles(D3DXVECTOR3(0.2f, 0.0f, 0.0f));
    room->SetOffsetPos(D3DXVECTOR3(2.0f, 3.0f, 0.0f));
    room->UpdateIfStale();
    const std::uint32_t before = PeekDraw();
    EXPECT_FALSE(RandomiseRoomOffset(room));
    // Unlike the end piece, this room goes through real attempts, so draws are spent although the
    // result is false.
    EXPECT_NE(PeekDraw(), before);
    ExpectVector(room->GetOffsetAngles(), 0.2f, 0.0f, 0.0f);
    ExpectVector(room->GetOffsetPos(), 2.0f, 3.0f, 0.0f);
    // The attempts move the room, so after the offsets are put back the transform has to be worked
    // out again to agree with them.
    ExpectVector(Translation(room->GetTransform().GetStartMatrix()), 2.0f, 3.0f, 0.0f);
}

TEST_F(RoomGrowthTest, RandomiseRoomOffsetKeepsDrawsInRanges)
{
    bool moved = false;
    for (std::uint32_t seed = 1; seed <= 30; ++seed)
    {
        RMLevel* level = CreateRMLevel(&m_LevelAllocator);
        RMRoom* child = HangChild(level, "g_straight");
        g_pRMManager->m_Random.Seed(seed);
        ASSERT_TRUE(RandomiseRoomOffset(child)) << seed;
        const D3DXVECTOR3 a = child->GetOffsetAngles();
        const D3DXVECTOR3 p = child->GetOffsetPos();
        moved = moved || a.x != 0.0f || p.y != 0.0f;
        // A component is either exactly 0 or at least 0.1 in size, so a turn of 0.05 would fail
        // although it is below the upper limit.
        for (float v : {a.x, a.y, a.z})
            EXPECT_TRUE(v == 0.0f || (std::fabs(v) >= 0.1f && std::fabs(v) <= 0.6f)) << v;
        EXPECT_TRUE(p.x == 0.0f || (std::fabs(p.x) >= 1.0f && std::fabs(p.x) <= 10.0f)) << p.x;
        EXPECT_TRUE(p.y == 0.0f || (p.y >= 1.0f && p.y <= 35.0f)) << p.y;
        // The height range is uneven, down to -20 but up to 5 only, and sizes between 0 and 1 are
        // ruled out on both sides.
        EXPECT_TRUE(p.z == 0.0f || (std::fabs(p.z) >= 1.0f && p.z >= -20.0f && p.z <= 5.0f)) << p.z;
        // The offset found keeps the child clear of its parent.
        RMRoom* parent = static_cast<RMRoom*>(level->FindSpace(child->GetAttachedRoomId()));
        // The obstruction boxes are compared under the transforms themselves, so this also shows
        // that the child's transform matches the offsets that were accepted.
        EXPECT_FALSE(OOBoxSetsIntersect(parent->GetRoomType()->GetObstruction(), parent->GetTransform(),
                                        child->GetRoomType()->GetObstruction(), child->GetTransform()));
        DestroyRMLevel(level);
    }
    // Offsets of 0 pass the range checks, so at least one seed must have turned or moved its
    // child.
    EXPECT_TRUE(moved);
}

TEST_F(RoomGrowthTest, PlaceRegionEntityNeedsRegionsAndAnUprightRoom)
{
    RMEntityType* prop =
        static_cast<RMEntityType*>(g_pRMManager->FindSpaceType("prop", RMEntityType::StaticClassInfo(), false));
    ASSERT_NE(prop, nullptr);
    RMRoom* plain = MakeRoom("g_straight");
    plain->UpdateIfStale();
    // This type has no region to place anything in, so the call fails even though the room stands
    // upright.
    EXPECT_FALSE(PlaceRegionEntity(plain, prop));

    struct Case
    {
        const char* cup;
        float tiltDegrees;
        bool placed;
    };
    // The order matters: the entry stays on the shared type once set, and a null leaves it as it
    // is, so the cases without one come first. Without an entry 10 degrees is too much; with 15 it
    // passes and 20 does not.
    const Case cases[] = {{nullptr, 0.0f, true}, {nullptr, 10.0f, false}, {"15", 10.0f, true}, {"15", 20.0f, false}};
    RMRoomType* crossType = FindRoomType("g_cross");
    for (const Case& c : cases)
    {
        if (c.cup)
            crossType->GetUserData().SetString("RegionCup", c.cup);
        RMRoom* room = MakeRoom("g_cross");
        room->SetOffsetPos(D3DXVECTOR3(300.0f, 0.0f, 0.0f));
        // The second angle tilts the room. The factor turns degrees into radians, so 10 becomes
        // about 0.1745.
        room->SetOffsetAngles(D3DXVECTOR3(0.0f, c.tiltDegrees * 0.017453292f, 0.0f));
        room->UpdateIfStale();
        const int children = room->GetChildCount();
        EXPECT_EQ(PlaceRegionEntity(room, prop), c.placed) << c.tiltDegrees;
        ASSERT_EQ(room->GetChildCount(), children + (c.placed ? 1 : 0));
        if (c.placed)
        {
            RMEntity* entity = nullptr;
            // The loop runs to the last child, which is the new entity, as it is added behind the
            // room's own contents.
            for (RMSpace* s = room->GetFirstChild(); s; s = room->GetNextChild(s))
                entity = static_cast<RMEntity*>(s);
            // The position is relative to the room, so neither the shift of 300 nor the tilt shows
            // in it.
            ExpectVector(entity->GetLocalPos(), 0.0f, 0.0f, 3.0f);
        }
    }
}
