// The shipped level data: every piece of the piece table has a collision
// model inside its obstruction box, and the baked race levels' routes run
// forward along every leg.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoomType.h"
#include "Physics/CollisionModelManager.h"
#include "Render/ModelLoader.h"
#include "Root/FileManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapAreaGenerator.h"

namespace
{

// The names of the piece table's rows.
std::vector<std::string> PieceNames()
{
    std::ifstream table(std::string(QUILL_SOURCE_DIR) + "/tools/leveldata/pieces.tsv");
    std::vector<std::string> names;
    std::string line;
    // Blank lines and lines starting with '#' are skipped, and a name ends at the first tab. A row
    // without a tab gives the whole line, since find then returns npos. A table that can't be
    // opened gives an empty list.
    while (std::getline(table, line))
        if (!line.empty() && line[0] != '#')
            names.push_back(line.substr(0, line.find('\t')));
    return names;
}

// Runs against the real game directory. The file manager and the layout manager are set up before
// the definition files are read, and the space types are numbered once those are in. The
// destructor tears down in reverse order, then restores the working directory, which is shared by
// the whole process.
class ShippedLevels : public ::testing::Test
{
protected:
    // The initialiser runs before the body, so this holds the directory from before the change
    // below.
    ShippedLevels() : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(QUILL_GAME_DIR);
        m_pFiles = std::make_unique<AFileManager>();
        CreateRMManager(Gimbrel::GetAllocator(13));
        InstallRMRoadCurveInterpolation();
        LoadRMDefinitionFiles("levels");
        g_pRMManager->NumberSpaceTypes();
    }
    ~ShippedLevels() override
    {
        DestroyRMManager();
        m_pFiles.reset();
        std::filesystem::current_path(m_Previous);
    }

    std::filesystem::path m_Previous;
    std::unique_ptr<AFileManager> m_pFiles;
};

TEST_F(ShippedLevels, EveryPieceIsACollisionModelInsideItsObstructionBox)
{
    const std::vector<std::string> names = PieceNames();
    // Without this check an unreadable table would leave the loop empty and the test would pass
    // without looking at a piece.
    ASSERT_GE(names.size(), 10u);
    ACollisionModelManager collision;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        AModelLoader loader;
        ASSERT_TRUE(loader.Load(name.c_str(), 0));
        EXPECT_EQ(loader.GetMesh()->GetFVF(), 274u);
        EXPECT_LE(loader.GetMesh()->GetFaceCount(), 300u);
        ACollisionModel* model = collision.GetModel(name.c_str());
        ASSERT_TRUE(model->EnsureLoaded());
        EXPECT_GE(model->GetPartCount(), 1);
        // The search asks for room types, which is what the cast relies on. A null result stays
        // null through the cast, so it can be checked afterwards.
        auto* type = static_cast<RMRoomType*>(
            g_pRMManager->FindSpaceType(name.c_str(), RMRoomType::StaticClassInfo(), false));
        ASSERT_NE(type, nullptr);
        ABoundingBox box;
        type->GetObstruction().GetWorldBounds(&box, RMTransform());
        const float* v = model->GetVertices();
        // Vertices are packed as three floats each. The bounds are inclusive but have no
        // tolerance, so a vertex a hair outside the box fails.
        for (int i = 0; i < model->GetVertexCount(); ++i, v += 3)
        {
            EXPECT_TRUE(v[0] >= box.Min.x && v[0] <= box.Max.x && v[1] >= box.Min.y && v[1] <= box.Max.y &&
                        v[2] >= box.Min.z && v[2] <= box.Max.z)
                << v[0] << " " << v[1] << " " << v[2];
        }
    }
}

TEST_F(ShippedLevels, RoutesOfTheBakedRacesRunForwardAlongEveryLeg)
{
    // The baked race and the other fixed track, made from its layout.
    for (const char* name : {"map_race01", "race02"})
    {
        SCOPED_TRACE(name);
        AMapArea area(AMapAreaCoord{}, true);
        AWorldMapAreaGenerator generator;
        ASSERT_TRUE(generator.Generate(&area, name));
        const AMapRoomGraph& graph = *area.GetRoomGraph();
        const int rooms = graph.GetRoomCount();
        const int checkpoints = graph.GetCheckpointCount();
        ASSERT_GE(checkpoints, 3);
        // The rooms run in track order; each heads for the next checkpoint
        // ahead of it.
        for (int c = 0; c < checkpoints; ++c)
        {
            const int from = graph.GetCheckpointRoomIndex(c);
            const int next = (c + 1) % checkpoints;
            const int to = graph.GetCheckpointRoomIndex(next);
            // Walks one leg with wrap-around: with 10 rooms and checkpoints in rooms 8 and 2, it
            // visits 8, 9, 0 and 1. Room 2 is left to the next leg.
            for (int r = from; r != to; r = (r + 1) % rooms)
            {
                // A room's routes are indexed by the checkpoint they lead to.
                const AMapRoomRoute& route = graph.GetRoom(r)->GetRoutes()[size_t(next)];
                ASSERT_NE(route.m_pNext, nullptr) << r;
                EXPECT_EQ(route.m_pNext->GetRoomIndex(), (r + 1) % rooms) << "room " << r << " leg " << c;
            }
        }
    }
}

} // namespace
