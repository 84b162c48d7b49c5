// The attract arena built from the shipped room types: a crossing with four
// arms of three rooms joined in order, and props of the prop list on the
// straights and the crossing, one or two a room on alternating sides,
// placed the same for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Layout/RMSpaceType.h"
#include "Root/FileManager.h"
#include "Root/SystemManager.h"
#include "tools/scene/SceneAttract.h"

namespace
{

// Builds the attract arena from a seed and checks its layout without rendering. Build walks the
// finished tree of spaces once and sorts it into a list of rooms and a list of props, whose
// positions are turned into their room's frame so that the same limits hold for each arm's
// direction. Room definitions have to be loaded before Build can succeed, and the global random
// generator is seeded inside it. Each Build replaces the level held by the fixture, so room and
// parent pointers from an earlier call are no longer valid.
struct Prop
{
    std::string model;
    std::string room;
    // Tells apart rooms that share a type name, such as the straights of different arms.
    const RMSpace* parent;
    D3DXVECTOR3 local; // in its room's frame
};

class AttractTest : public ::testing::Test
{
protected:
    AttractTest() : m_Previous(std::filesystem::current_path())
    {
        // The working directory belongs to the whole process; the old one was saved in the
        // initialiser list, before this change.
        std::filesystem::current_path(QUILL_GAME_DIR);
        m_pFiles = std::make_unique<AFileManager>();
        CreateRMManager(Gimbrel::GetAllocator(13));
    }
    ~AttractTest() override
    {
        DestroyRMManager();
        m_pFiles.reset();
        // Put back for tests that run later in the same process.
        std::filesystem::current_path(m_Previous);
    }

    // Builds the arena with g_Random seeded; its rooms and props.
    bool Build(uint32_t seed, std::vector<RMRoom*>* rooms, std::vector<Prop>* props)
    {
        // The new level is created first, then reset destroys the old one.
        m_Level.reset(CreateRMLevel(Gimbrel::GetAllocator(13)));
        // Seeded directly before the build, so numbers drawn earlier in the process cannot change
        // the layout.
        g_Random.Seed(seed);
        // On failure both lists are left as they were.
        if (!ASceneAttract::BuildAttractLevel(m_Level.get()))
            return false;
        // The visitor is a lambda without captures, so the two lists reach it through the user
        // pointer.
        struct Walk
        {
            std::vector<RMRoom*>* rooms;
            std::vector<Prop>* props;
        } walk{rooms, props};
        VisitRMSpaces(
            m_Level->GetRoot(),
            [](RMSpace* space, void* user) {
                Walk& w = *static_cast<Walk*>(user);
                // Rooms are stored in visiting order, which the tests rely on: the crossing first,
                // then arm after arm. Other spaces count as props only if they are models directly
                // under a room with the "basicg_" prefix, which is the 7 characters compared. Type
                // and parent are checked for null before they are used.
                if (space->IsKindOf(RMRoom::StaticClassInfo()))
                    w.rooms->push_back(static_cast<RMRoom*>(space));
                else if (space->GetSpaceType() && std::strcmp(space->GetSpaceType()->GetName(), "model") == 0 &&
                         space->GetParent() && space->GetParent()->IsKindOf(RMRoom::StaticClassInfo()) &&
                         std::strncmp(space->GetUserData().GetStringOrEmpty("Model"), "basicg_", 7) == 0)
                {
                    D3DXMATRIX inverse;
                    // Undoes the room's placement: with an unturned room at x 40, a prop at world
                    // x 47 gets local x 7.
                    D3DXMatrixInverse(&inverse, nullptr, &space->GetParent()->GetTransform().GetStartMatrix());
                    const D3DXMATRIX& world = space->GetTransform().GetStartMatrix();
                    const D3DXVECTOR3 position(world._41, world._42, world._43);
                    D3DXVECTOR3 local;
                    D3DXVec3TransformCoord(&local, &position, &inverse);
                    w.props->push_back({space->GetUserData().GetStringOrEmpty("Model"),
                                        space->GetParent()->GetSpaceType()->GetName(), space->GetParent(), local});
                }
                return 0;
            },
            &walk, nullptr);
        return true;
    }

    struct LevelDeleter
    {
        // A level from CreateRMLevel goes back through DestroyRMLevel, not through plain delete.
        void operator()(RMLevel* level) const { DestroyRMLevel(level); }
    };
    std::filesystem::path m_Previous;
    std::unique_ptr<AFileManager> m_pFiles;
    std::unique_ptr<RMLevel, LevelDeleter> m_Level;
};

TEST_F(AttractTest, FourArmsOfThreeRoomsHangOnTheCrossingInOrder)
{
    ASSERT_TRUE(LoadRMDefinitionFiles("levels"));
    std::vector<RMRoom*> rooms;
    std::vector<Prop> props;
    ASSERT_TRUE(Build(1, &rooms, &props));
    // With four arms of three rooms this is 13. It is fatal because the indexing below depends on
    // it.
    ASSERT_EQ(rooms.size(), size_t(1 + ASceneAttract::kArmCount * ASceneAttract::kArmLength));
    RMRoom* centre = rooms[0];
    EXPECT_STREQ(centre->GetRoomType()->GetName(), "basick_intc");
    const char* const arm[] = {"basick_s", "basick_fch", "basick_endc"};
    std::vector<D3DXVECTOR3> ends;
    for (int a = 0; a < ASceneAttract::kArmCount; ++a)
        for (int j = 0; j < ASceneAttract::kArmLength; ++j)
        {
            // Skips the crossing and the arms before this one: arm 2, room 1 is at 1 + 2 * 3 + 1 =
            // 8.
            RMRoom* room = rooms[size_t(1 + a * ASceneAttract::kArmLength + j)];
            SCOPED_TRACE(testing::Message() << "arm " << a << " room " << j);
            EXPECT_STREQ(room->GetRoomType()->GetName(), arm[j]);
            EXPECT_EQ(room->GetAttachedPortal(), 0);
            // The first room of arm a hangs on portal a of the crossing, and later rooms on portal
            // 1 of the room before.
            EXPECT_EQ(room->GetAttachedParentPortal(), j == 0 ? a : 1);
            const D3DXMATRIX& m = room->GetTransform().GetStartMatrix();
            // One module further out along the arm for each room.
            const float out = std::sqrt(m._41 * m._41 + m._42 * m._42);
            // The distance ignores the arm's direction: 40, 80 and 120 for the three rooms.
            EXPECT_NEAR(out, 40.0f * float(j + 1), 0.01f);
            if (j == ASceneAttract::kArmLength - 1)
                ends.push_back(D3DXVECTOR3(m._41, m._42, m._43));
        }
    // The four arms point four ways.
    for (size_t a = 0; a < ends.size(); ++a)
        for (size_t b = a + 1; b < ends.size(); ++b)
        {
            const D3DXVECTOR3 d = ends[a] - ends[b];
            // The end rooms are 120 out, so arms at right angles end about 170 apart and opposite
            // arms 240, while two arms in one direction would give 0.
            EXPECT_GT(D3DXVec3Length(&d), 100.0f);
        }
}

TEST_F(AttractTest, PropsStandOnTheStraightsAndTheCrossingOnAlternatingSides)
{
    ASSERT_TRUE(LoadRMDefinitionFiles("levels"));
    const char* const* names = ASceneAttract::kPropModels;
    int twoProps = 0;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u})
    {
        SCOPED_TRACE(seed);
        std::vector<RMRoom*> rooms;
        std::vector<Prop> props;
        ASSERT_TRUE(Build(seed, &rooms, &props));
        // The four straights and the crossing, one or two each.
        ASSERT_GE(props.size(), 5u);
        ASSERT_LE(props.size(), 10u);
        for (size_t i = 0; i < props.size(); ++i)
        {
            const Prop& p = props[i];
            // Compares text, not pointers; reaching the end of the table means the model is not
            // listed.
            EXPECT_TRUE(std::find_if(names, names + ASceneAttract::kPropModelCount,
                                     [&](const char* n) { return p.model == n; }) != names + ASceneAttract::kPropModelCount)
                << p.model;
            EXPECT_TRUE(p.room == "basick_s" || p.room == "basick_intc") << p.room;
            // x offsets of 5 to 15 units either side, y within 10, on the floor.
            EXPECT_GE(std::fabs(p.local.x), 5.0f - 1e-3f);
            // The extra 1e-3 allows for rounding in the trip through the inverse matrix.
            EXPECT_LT(std::fabs(p.local.x), 15.0f + 1e-3f);
            EXPECT_LE(std::fabs(p.local.y), 10.0f + 1e-3f);
            EXPECT_NEAR(p.local.z, 0.0f, 1e-3f);
        }
        // Two props of one room stand on opposite sides.
        for (size_t i = 0; i + 1 < props.size(); ++i)
        {
            // Only list neighbours are compared, which relies on the walk giving one room's props
            // one after the other.
            if (props[i].parent == props[i + 1].parent)
            {
                // The product is negative only for opposite signs: 7 and -9 give -63.
                EXPECT_LT(props[i].local.x * props[i + 1].local.x, 0.0f) << i;
            }
        }
        std::vector<Prop> again;
        std::vector<RMRoom*> roomsAgain;
        // This frees the level the first props came from, so from here only their copied names and
        // positions are compared, not their parents.
        ASSERT_TRUE(Build(seed, &roomsAgain, &again));
        ASSERT_EQ(again.size(), props.size());
        for (size_t i = 0; i < props.size(); ++i)
        {
            EXPECT_EQ(again[i].model, props[i].model);
            EXPECT_NEAR(again[i].local.x, props[i].local.x, 1e-4f);
            EXPECT_NEAR(again[i].local.y, props[i].local.y, 1e-4f);
        }
        // Each prop beyond the first five is a second one in some room: 7 props mean two rooms
        // with a pair.
        twoProps += int(props.size()) - 5;
    }
    EXPECT_GT(twoProps, 0) << "some room gets two props";
}

TEST_F(AttractTest, WithoutTheRoomTypesNoArenaIsBuilt)
{
    std::vector<RMRoom*> rooms;
    std::vector<Prop> props;
    // Each test gets a new manager from the fixture, so definitions loaded by another test do not
    // help this one.
    EXPECT_FALSE(Build(1, &rooms, &props));
}

} // namespace
