// Helpers of the room-growth, simple-layout and race-layout tests: a frozen
// set of fixture definitions, generation from a named layout, a text dump
// of a level, golden-file comparison and the level invariants every grown
// level keeps.
#pragma once

#include "Gimbrel/Xml.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMOOBoxSet.h"
#include "RoomTestSupport.h"
#include "Support/LayoutDefinitions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace LayoutTest
{

using TestSupport::kGrowthDefinitions;

// Reads the fixture definitions and the given extra text (layouts).
inline void ReadGrowthDefinitions(const char* extra)
{
    ASSERT_TRUE(ReadDefinitionText(kGrowthDefinitions));
    if (extra)
    {
        ASSERT_TRUE(ReadDefinitionText(extra));
    }
    g_pRMManager->NumberSpaceTypes();
}

// A level generated from the named layout with the seed; null on failure.
inline RMLevel* GenerateNamed(const char* layout, std::int32_t seed, Gimbrel::TAllocator* allocator)
{
    RMLayoutInfo info(allocator);
    info.SetSeed(seed);
    if (!info.AddLayout(layout, nullptr))
        return nullptr;
    return g_pRMManager->GenerateLevel(info, allocator);
}

// The rooms directly under the root, in order.
inline std::vector<RMRoom*> RootRooms(RMLevel* level)
{
    std::vector<RMRoom*> rooms;
    for (RMSpace* space = level->GetRoot()->GetFirstChild(); space; space = level->GetRoot()->GetNextChild(space))
        if (space->GetClassInfo() == RMRoom::StaticClassInfo())
            rooms.push_back(static_cast<RMRoom*>(space));
    return rooms;
}

// Every room with its type, attachment, joins, offsets and placed centre;
// every other space with its class, type and parent.
inline std::string DumpLevel(RMLevel* level)
{
    std::ostringstream out;
    char line[256];
    VisitRMSpaces(
        level->GetRoot(),
        [](RMSpace* space, void* user) -> int {
            std::ostringstream& o = *static_cast<std::ostringstream*>(user);
            char text[256];
            const char* type = space->GetSpaceType() ? space->GetSpaceType()->GetName() : "-";
            std::snprintf(text, sizeof(text), "%u %s %s parent %u", space->GetSpaceId(),
                          space->GetClassInfo()->GetName(), type,
                          space->GetParent() ? space->GetParent()->GetSpaceId() : 0u);
            o << text;
            if (space->GetClassInfo() == RMRoom::StaticClassInfo())
            {
                RMRoom* room = static_cast<RMRoom*>(space);
                D3DXVECTOR3 centre;
                room->GetBounds().GetCentre(&centre);
                std::snprintf(text, sizeof(text), " attached %d/%u meld %d centre %.2f %.2f %.2f offset %.2f %.2f %.2f",
                              room->GetAttachedLink(), room->GetAttachedRoomId(), room->GetIsMeld() ? 1 : 0,
                              centre.x, centre.y, centre.z, room->GetOffsetPos().x, room->GetOffsetPos().y,
                              room->GetOffsetPos().z);
                o << text << " portals";
                for (int i = 0; i < room->GetPortalCount(); ++i)
                    o << " " << room->GetPortalLink(i).room << ":" << room->GetPortalLink(i).portal;
            }
            o << "\n";
            return 0;
        },
        &out, nullptr);
    std::snprintf(line, sizeof(line), "next %d\n", level->GetNextSpaceId());
    out << line;
    return out.str();
}

// Compares the text with a golden file under tests/Source/Layout/golden;
// QUILL_UPDATE_GOLDEN=1 rewrites the file instead.
inline void ExpectGolden(const std::string& text, const char* name)
{
    const std::string path = std::string(QUILL_SOURCE_DIR) + "/tests/Source/Layout/golden/" + name;
    if (const char* update = std::getenv("QUILL_UPDATE_GOLDEN"); update && update[0] == '1')
    {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << "missing golden file " << path;
    std::ostringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(golden.str(), text) << "golden file " << name;
}

// Two generations of the layout with the seed give the same level text, and
// the level matches the golden dump.
inline void ExpectRepeatableAndGolden(const char* layout, std::int32_t seed, const char* golden,
                                      Gimbrel::TAllocator* allocator)
{
    std::string texts[2];
    for (std::string& text : texts)
    {
        RMLevel* level = GenerateNamed(layout, seed, allocator);
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(WriteRMLevelText(level, text));
        if (&text == &texts[0])
            ExpectGolden(DumpLevel(level), golden);
        DestroyRMLevel(level);
    }
    EXPECT_EQ(texts[0], texts[1]);
}

// Every join is recorded on both rooms (with the same portal types unless
// told otherwise), and the connected counts agree with the links.
inline void ExpectJoinsAgree(RMLevel* level, bool sameTypes = true)
{
    for (RMRoom* room : RootRooms(level))
    {
        int connected = 0;
        for (int i = 0; i < room->GetPortalCount(); ++i)
        {
            const RMPortalLink& link = room->GetPortalLink(i);
            if (link.IsFree())
                continue;
            ++connected;
            RMRoom* other = room->GetLinkedRoom(i);
            ASSERT_NE(other, nullptr) << "room " << room->GetSpaceId() << " portal " << i;
            ASSERT_GE(link.portal, 0);
            ASSERT_LT(link.portal, other->GetPortalCount());
            EXPECT_EQ(other->GetPortalLink(link.portal).room, room->GetSpaceId());
            EXPECT_EQ(other->GetPortalLink(link.portal).portal, i);
            if (sameTypes)
            {
                EXPECT_EQ(other->GetPortalType(link.portal), room->GetPortalType(i));
            }
        }
        EXPECT_EQ(room->GetConnectedCount(), connected) << "room " << room->GetSpaceId();
    }
}

// No two rooms' obstruction sets intersect.
inline void ExpectNoOverlap(RMLevel* level)
{
    const std::vector<RMRoom*> rooms = RootRooms(level);
    for (size_t a = 0; a < rooms.size(); ++a)
        for (size_t b = a + 1; b < rooms.size(); ++b)
            EXPECT_FALSE(OOBoxSetsIntersect(rooms[a]->GetRoomType()->GetObstruction(), rooms[a]->GetTransform(),
                                            rooms[b]->GetRoomType()->GetObstruction(), rooms[b]->GetTransform()))
                << "rooms " << rooms[a]->GetSpaceId() << " and " << rooms[b]->GetSpaceId();
}

// A fixture with the growth definitions read and a level of its own.
class GrowthTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        ReadGrowthDefinitions(nullptr);
    }
};

} // namespace LayoutTest
