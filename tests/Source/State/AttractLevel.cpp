// The attract arena built from the shipped room types: a crossing with four
// arms of three rooms joined in order, props of the prop list on the
// straights and the crossing, one or two a room on alternating sides,
// placed the same for the same seed, and the two spawners whose counts grow
// with the opponent bonus. Definitions without a needed type build nothing
// (or no spawners).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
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
#include "State/FrontEndDemoState.h"

namespace
{

// Has AFrontEndDemoState::BuildAttractLevel fill a bare level and checks the result by reading
// back the level's tree of spaces. A test loads definitions first, sets m_Bonus if it matters,
// then calls Build, which walks the tree once and sorts what it meets into rooms, props and
// spawners. Rooms and props go to the caller's vectors, spawners to m_Spawners. The tests lean on
// the visiting order: the crossing comes first, then the arms in runs of three. Room pointers lead
// into m_Level, so they hold only until the next Build.
struct Spawner
{
    std::string type;
    D3DXVECTOR3 local;
    int count;
    float initialDelay, spawnDelay, randomRange;
};

// The strings and the position are copies and outlive the level, but parent points into it. Use
// parent only to tell whether two props share a room, and only before the next Build.
struct Prop
{
    std::string model;
    std::string room;
    const RMSpace* parent;
    D3DXVECTOR3 local; // in its room's frame
};

class AttractTest : public ::testing::Test
{
protected:
    // m_Previous takes the old directory before the body changes it; the relative "levels" path in
    // the tests needs the game directory to be current.
    AttractTest() : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(QUILL_GAME_DIR);
        m_pFiles = std::make_unique<AFileManager>();
        CreateRMManager(Gimbrel::GetAllocator(13));
    }
    ~AttractTest() override
    {
        DestroyRMManager();
        m_pFiles.reset();
        std::filesystem::current_path(m_Previous);
    }

    // Builds the arena with g_Random seeded; its rooms and props.
    bool Build(uint32_t seed, std::vector<RMRoom*>* rooms, std::vector<Prop>* props)
    {
        // The new level is made before reset destroys the old one, which ends every room and
        // parent pointer from an earlier Build.
        m_Level.reset(CreateRMLevel(Gimbrel::GetAllocator(13)));
        // Seed right before building: a draw from g_Random in between would shift the placement
        // and break the same-seed comparison.
        g_Random.Seed(seed);
        // On failure the walk is skipped, so the vectors and m_Spawners keep what they held
        // before.
        if (!AFrontEndDemoState::BuildAttractLevel(m_Level.get(), m_Bonus))
            return false;
        // The visitor lambda captures nothing, so its outputs travel through the user pointer in
        // this struct.
        struct Walk
        {
            std::vector<RMRoom*>* rooms;
            std::vector<Prop>* props;
            std::vector<Spawner>* spawners;
        } walk{rooms, props, &m_Spawners};
        m_Spawners.clear();
        VisitRMSpaces(
            m_Level->GetRoot(),
            [](RMSpace* space, void* user) {
                Walk& w = *static_cast<Walk*>(user);
                // A space without a type gets an empty name, which keeps null away from strncmp
                // and fails the prefix test.
                const char* typeName = space->GetSpaceType() ? space->GetSpaceType()->GetName() : "";
                // Rooms are tested first, so a room is never taken for a spawner or a prop,
                // whatever its type is called.
                if (space->IsKindOf(RMRoom::StaticClassInfo()))
                    w.rooms->push_back(static_cast<RMRoom*>(space));
                else if (std::strncmp(typeName, "spawn_", 6) == 0)
                {
                    // The numbers start at zero, so a key that leaves its field unwritten fails
                    // the expectations instead of comparing garbage.
                    Spawner s{typeName, LocalPosition(space), 0, 0.0f, 0.0f, 0.0f};
                    space->GetUserData().GetInt(&s.count, "SpawnCount", false);
                    space->GetUserData().GetFloat(&s.initialDelay, "InitialDelay", false);
                    space->GetUserData().GetFloat(&s.spawnDelay, "SpawnDelay", false);
                    space->GetUserData().GetFloat(&s.randomRange, "RandomRange", false);
                    // The suffix records whether the spawner hangs directly on the first room
                    // visited. This works only because the crossing is visited before its
                    // spawners; one met before any room would read "@elsewhere".
                    s.type += !w.rooms->empty() && space->GetParent() == w.rooms->front() ? "@centre" : "@elsewhere";
                    w.spawners->push_back(s);
                }
                else if (space->GetSpaceType() && std::strcmp(space->GetSpaceType()->GetName(), "model") == 0 &&
                         space->GetParent() && space->GetParent()->IsKindOf(RMRoom::StaticClassInfo()) &&
                         std::strncmp(space->GetUserData().GetStringOrEmpty("Model"), "basicg_", 7) == 0)
                {
                    const D3DXVECTOR3 local = LocalPosition(space);
                    w.props->push_back({space->GetUserData().GetStringOrEmpty("Model"),
                                        space->GetParent()->GetSpaceType()->GetName(), space->GetParent(), local});
                }
                return 0;
            },
            &walk, nullptr);
        return true;
    }

    // Takes the world position from the matrix's translation row and carries it through the
    // inverse of the parent's matrix. With an unturned parent at (40, 0, 0), a space at (50, 10,
    // 0) gives (10, 10, 0). The space must have a parent, so don't call it on the root.
    static D3DXVECTOR3 LocalPosition(RMSpace* space)
    {
        D3DXMATRIX inverse;
        D3DXMatrixInverse(&inverse, nullptr, &space->GetParent()->GetTransform().GetStartMatrix());
        const D3DXMATRIX& world = space->GetTransform().GetStartMatrix();
        const D3DXVECTOR3 position(world._41, world._42, world._43);
        D3DXVECTOR3 local;
        D3DXVec3TransformCoord(&local, &position, &inverse);
        return local;
    }

    // The shipped definitions less the named room or entity type, read from
    // a folder of the test's own.
    void LoadDefinitionsWithout(const char* typeName)
    {
        const std::filesystem::path folder =
            std::filesystem::path(QUILL_TEST_TMP) / "AttractLevel" / typeName;
        // Emptied first, so that files left by an earlier run aren't loaded along with the new
        // ones.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // [\s\S] crosses line breaks, and the lazy match stops at the first closing tag of the
        // kind that opened. The quote after the name keeps "basick_s" from matching longer names.
        // The name goes in unescaped, so it must hold no regex characters.
        const std::regex block("<(RoomType|EntityType) Name=\"" + std::string(typeName) + "\"[\\s\\S]*?</\\1>");
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QUILL_GAME_DIR) / "levels"))
        {
            const std::string ext = entry.path().extension().string();
            if (ext != ".rdef" && ext != ".rcfg")
                continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            // The temporary stream closes at the end of the statement, so the copy is complete on
            // disk before the folder is loaded.
            std::ofstream(folder / entry.path().filename()) << std::regex_replace(text, block, "");
        }
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(LoadRMDefinitionFiles(folder.string().c_str()));
        g_pRMManager->NumberSpaceTypes();
    }

    struct LevelDeleter
    {
        // Levels come from CreateRMLevel, so they go back through DestroyRMLevel, not plain
        // delete.
        void operator()(RMLevel* level) const { DestroyRMLevel(level); }
    };
    std::filesystem::path m_Previous;
    std::unique_ptr<AFileManager> m_pFiles;
    std::unique_ptr<RMLevel, LevelDeleter> m_Level;
    std::vector<Spawner> m_Spawners;
    // Input to Build, kept from one Build to the next within a test; a new fixture starts at 0.
    int m_Bonus = 0;
};

TEST_F(AttractTest, FourArmsOfThreeRoomsHangOnTheCrossingInOrder)
{
    ASSERT_TRUE(LoadRMDefinitionFiles("levels"));
    std::vector<RMRoom*> rooms;
    std::vector<Prop> props;
    ASSERT_TRUE(Build(1, &rooms, &props));
    ASSERT_EQ(rooms.size(), size_t(1 + AFrontEndDemoState::kArmCount * AFrontEndDemoState::kArmLength));
    RMRoom* centre = rooms[0];
    EXPECT_STREQ(centre->GetRoomType()->GetName(), "basick_intc");
    const char* const arm[] = {"basick_s", "basick_fch", "basick_endc"};
    std::vector<D3DXVECTOR3> ends;
    for (int a = 0; a < AFrontEndDemoState::kArmCount; ++a)
        for (int j = 0; j < AFrontEndDemoState::kArmLength; ++j)
        {
            // Skips the crossing, then whole arms: arm 2, room 1 is rooms[1 + 2 * 3 + 1], the
            // entry at 8.
            RMRoom* room = rooms[size_t(1 + a * AFrontEndDemoState::kArmLength + j)];
            SCOPED_TRACE(testing::Message() << "arm " << a << " room " << j);
            EXPECT_STREQ(room->GetRoomType()->GetName(), arm[j]);
            EXPECT_EQ(room->GetAttachedPortal(), 0);
            // An arm's first room hangs on the crossing's portal numbered like the arm; the later
            // ones hang on portal 1 of the room before.
            EXPECT_EQ(room->GetAttachedParentPortal(), j == 0 ? a : 1);
            const D3DXMATRIX& m = room->GetTransform().GetStartMatrix();
            // One module further out along the arm for each room.
            const float out = std::sqrt(m._41 * m._41 + m._42 * m._42);
            // Distances are 40, 80 and 120, measured from the origin, where the crossing stands.
            EXPECT_NEAR(out, 40.0f * float(j + 1), 0.01f);
            if (j == AFrontEndDemoState::kArmLength - 1)
                ends.push_back(D3DXVECTOR3(m._41, m._42, m._43));
        }
    // The four arms point four ways.
    for (size_t a = 0; a < ends.size(); ++a)
        for (size_t b = a + 1; b < ends.size(); ++b)
        {
            const D3DXVECTOR3 d = ends[a] - ends[b];
            // Ends 120 out lie about 170 apart at right angles and 240 when opposite, while two
            // arms on one line would give 0.
            EXPECT_GT(D3DXVec3Length(&d), 100.0f);
        }
}

TEST_F(AttractTest, PropsStandOnTheStraightsAndTheCrossingOnAlternatingSides)
{
    ASSERT_TRUE(LoadRMDefinitionFiles("levels"));
    const char* const* names = AFrontEndDemoState::kPropModels;
    // Counts second props over all seeds. The range check alone would also pass if every room had
    // exactly one.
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
            EXPECT_TRUE(std::find_if(names, names + AFrontEndDemoState::kPropModelCount,
                                     [&](const char* n) { return p.model == n; }) != names + AFrontEndDemoState::kPropModelCount)
                << p.model;
            EXPECT_TRUE(p.room == "basick_s" || p.room == "basick_intc") << p.room;
            // x offsets of 5 to 15 units either side, y within 10, on the floor.
            EXPECT_GE(std::fabs(p.local.x), 5.0f - 1e-3f);
            EXPECT_LT(std::fabs(p.local.x), 15.0f + 1e-3f);
            EXPECT_LE(std::fabs(p.local.y), 10.0f + 1e-3f);
            EXPECT_NEAR(p.local.z, 0.0f, 1e-3f);
        }
        // Two props of one room stand on opposite sides.
        for (size_t i = 0; i + 1 < props.size(); ++i)
        {
            // Only neighbours in the list are compared, so this relies on a room's props being
            // visited one after the other.
            if (props[i].parent == props[i + 1].parent)
            {
                // Opposite signs give a negative product, such as -7 * 12 = -84.
                EXPECT_LT(props[i].local.x * props[i + 1].local.x, 0.0f) << i;
            }
        }
        std::vector<Prop> again;
        std::vector<RMRoom*> roomsAgain;
        ASSERT_TRUE(Build(seed, &roomsAgain, &again));
        ASSERT_EQ(again.size(), props.size());
        for (size_t i = 0; i < props.size(); ++i)
        {
            EXPECT_EQ(again[i].model, props[i].model);
            EXPECT_NEAR(again[i].local.x, props[i].local.x, 1e-4f);
            EXPECT_NEAR(again[i].local.y, props[i].local.y, 1e-4f);
        }
        twoProps += int(props.size()) - 5;
    }
    EXPECT_GT(twoProps, 0) << "some room gets two props";
}

TEST_F(AttractTest, TwoSpawnersNearTheCrossingsMiddleGrowWithTheBonus)
{
    ASSERT_TRUE(LoadRMDefinitionFiles("levels"));
    // Bonus 7 counts as 3.
    const struct
    {
        // The counts fit 6 + 2 * bonus obstructions and 6 + bonus spheres with the bonus held to
        // 0..3: 3 gives 12 and 9, and -2 counts as 0.
        int bonus, obstructions, spheres;
    } rows[] = {{0, 6, 6}, {3, 12, 9}, {7, 12, 9}, {-2, 6, 6}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.bonus);
        m_Bonus = row.bonus;
        std::vector<RMRoom*> rooms;
        std::vector<Prop> props;
        ASSERT_TRUE(Build(1, &rooms, &props));
        ASSERT_EQ(m_Spawners.size(), 2u);
        // Accepts the spawners in either order. If neither is the expected obstruction spawner, o
        // falls to the second and the type checks below report it.
        const Spawner& o = m_Spawners[0].type == "spawn_obstruction@centre" ? m_Spawners[0] : m_Spawners[1];
        const Spawner& s = &o == &m_Spawners[0] ? m_Spawners[1] : m_Spawners[0];
        EXPECT_EQ(o.type, "spawn_obstruction@centre");
        EXPECT_EQ(s.type, "spawn_sphere@centre");
        EXPECT_EQ(o.count, row.obstructions);
        EXPECT_EQ(s.count, row.spheres);
        EXPECT_FLOAT_EQ(o.initialDelay, 1.5f);
        EXPECT_FLOAT_EQ(o.spawnDelay, 3.1f);
        EXPECT_FLOAT_EQ(s.initialDelay, 2.0f);
        EXPECT_FLOAT_EQ(s.spawnDelay, 3.0f);
        EXPECT_FLOAT_EQ(o.randomRange, 10.0f);
        EXPECT_FLOAT_EQ(s.randomRange, 10.0f);
        // 10 units off the middle on both axes, 40 up (the crossing's middle
        // is its origin).
        EXPECT_NEAR(o.local.x, 10.0f, 1e-3f);
        EXPECT_NEAR(o.local.y, 10.0f, 1e-3f);
        EXPECT_NEAR(o.local.z, 40.0f, 1e-3f);
        EXPECT_NEAR(s.local.x, -10.0f, 1e-3f);
        EXPECT_NEAR(s.local.y, -10.0f, 1e-3f);
        EXPECT_NEAR(s.local.z, 40.0f, 1e-3f);
    }
}

TEST_F(AttractTest, AMissingTypeBuildsNoArenaOrNoSpawners)
{
    const struct
    {
        const char* missing;
        // basick_fln is not among the rooms the arms are made of, yet the build must fail without
        // it. Losing spawn_sphere alone must drop both spawners but keep the arena.
        bool built;
    } rows[] = {{"basick_endc", false}, {"basick_intc", false}, {"basick_fln", false}, {"spawn_sphere", true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.missing);
        // A fresh manager for each row, or the type removed here would still be known from the row
        // before.
        DestroyRMManager();
        CreateRMManager(Gimbrel::GetAllocator(13));
        LoadDefinitionsWithout(row.missing);
        // Proves that the regex really took the type out; otherwise the row would test the full
        // definitions.
        ASSERT_EQ(g_pRMManager->FindSpaceType(row.missing, RMSpaceType::StaticClassInfo(), false), nullptr);
        std::vector<RMRoom*> rooms;
        std::vector<Prop> props;
        EXPECT_EQ(Build(1, &rooms, &props), row.built);
        if (row.built)
        {
            EXPECT_EQ(rooms.size(), 13u);
            // A successful Build clears the list before its walk, so an empty one speaks for this
            // row.
            EXPECT_TRUE(m_Spawners.empty());
        }
    }
    // No definitions at all.
    DestroyRMManager();
    CreateRMManager(Gimbrel::GetAllocator(13));
    std::vector<RMRoom*> rooms;
    std::vector<Prop> props;
    EXPECT_FALSE(Build(1, &rooms, &props));
}

} // namespace
