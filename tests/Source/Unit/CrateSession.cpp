// Single play: a crate rolling on a floor on the server reaches the client
// of the in-process session as a ghost created, updated every step with the
// state shown at once, and destroyed.
#include <gtest/gtest.h>

#include "ActiveTestSupport.h"
#include <filesystem>

#include "Network/NetworkManager.h"
#include "Physics/CollisionModelManager.h"
#include "Root/FileManager.h"
#include "Support/LocalSession.h"
#include "World/WorldMapManager.h"
#include "tests/Support/TestFloor.h"

using namespace UnitTest;

namespace
{

using TestSupport::MakeWorldMap;

} // namespace

// One floor to run the test on, with the speed the crate starts at.
struct AFloorCase
{
    const char* name;
    const char* mesh; // null: a box
    float speed;
};

class CrateSession : public ::testing::TestWithParam<AFloorCase>
{
};

// The case's name becomes the end of the test's name, so it may hold only letters, digits and
// underscores and must differ between cases.
INSTANTIATE_TEST_SUITE_P(Floors, CrateSession,
                         ::testing::Values(AFloorCase{"box", nullptr, 6.0f},
                                           AFloorCase{"mesh", "wp_floor", 2.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(CrateSession, TheClientShowsEachStateOfTheCrateAtOnce)
{
    const AFloorCase& floorCase = GetParam();
    std::filesystem::current_path(QUILL_GAME_DIR);
    AFileManager files;
    ACollisionModelManager collisionModels;
    // A static that the floor units share, so it is set before the floor is created and put back
    // to null at the end for later tests.
    ASVTestFloor::s_MeshModel = floorCase.mesh;
    APhysicsManager physics;
    Managers managers;
    AWorldMapManager* serverMap = MakeWorldMap(1);
    AWorldMapManager* clientMap = MakeWorldMap(2);
    ANetworkManager network;
    ASSERT_TRUE(TestSupport::StartLocalSession(network));
    ASSERT_TRUE(serverMap->CreateEmptyContent());

    AUnitType* crateType = managers.AddType("crate", ASVUnitActive::StaticClassInfo(), ACLUnitActive::StaticClassInfo());
    AddPhysicsBlock(crateType, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(1, 1, 1))->m_Mass = 5.0f;
    AddModelBlock(crateType, true, true, true)->m_ModelCount = 1;
    AUnitType* floorType = managers.AddType("floor", ASVTestFloor::StaticClassInfo());

    const float dt = 1.0f / 30;
    // The server units update (and send) in the world map's task, before
    // physics steps.
    ASVUnitActive* crate = nullptr;
    D3DXVECTOR3 sentPosition(0, 0, 0);
    D3DXQUATERNION sentRotation(0, 0, 0, 1);
    // One frame of both sides in order: the server receives, updates and sends, physics moves the
    // bodies, and then the client reads and shows. The crate is captured by reference, so the same
    // lambda serves before, during and after its life.
    auto step = [&] {
        network.RunEarly(dt);
        serverMap->Run(dt);
        // Read between the map's task, which sends the state, and physics, which moves the crate
        // on. Read after physics, the position would be one step ahead of what the client got.
        if (crate)
        {
            sentPosition = crate->GetPosition()->Centre;
            sentRotation = crate->GetRotation();
        }
        physics.Run(dt);
        g_pServerUnitManager->Run(dt);
        network.RunLate(dt);
        clientMap->Run(dt);
        g_pClientUnitManager->Run(dt);
    };
    // Gives the session a few frames to bring in the player and the client's map content before a
    // unit is created.
    for (int i = 0; i < 3; ++i)
        step();
    ASSERT_EQ(network.GetPlayerCount(), 1);
    ASSERT_TRUE(clientMap->GetMapArea()->HasContent());

    AUnitCreateData data;
    data.m_pStartSection = serverMap->GetMapArea()->GetRootSection();
    data.m_Position = D3DXVECTOR3(0, 0, 0);
    ASSERT_NE(g_pServerUnitManager->CreateUnit(floorType, &data), nullptr);
    data.m_Position = D3DXVECTOR3(0, 0, 1.5f);
    crate = static_cast<ASVUnitActive*>(g_pServerUnitManager->CreateUnit(crateType, &data));
    ASSERT_NE(crate, nullptr);
    // The box case starts with 6 along x and a spin of 3 about y, the mesh case with 2 and 1.
    physics.SetVelocities(crate->GetPhysicsObject(0), D3DXVECTOR3(floorCase.speed, 0, 0),
                          D3DXVECTOR3(0, floorCase.speed / 2, 0));
    const AUnitId ghostId = crate->GetGhostId(0);
    // A serial shows that the ghost for player 0 was made along with the crate.
    ASSERT_TRUE(ghostId.HasSerial());
    AUnitId clientId = ghostId;
    // The server's ghost id and the client's unit id differ only in the side, so clearing it gives
    // the id that FindUnit knows the ghost by.
    clientId.ClearSide();

    // A single frame must be enough for the create to arrive and the ghost to exist.
    step();
    auto* ghost = static_cast<ACLUnitActive*>(FindUnit(clientId));
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->GetStateCount(), 1);
    for (int i = 0; i < 60; ++i)
    {
        step();
        // The same pointer on each step: the ghost is updated and not destroyed and created again.
        ASSERT_EQ(FindUnit(clientId), ghost) << i;
        // Raw floats in a local session: the very position, this step.
        const D3DXVECTOR3 shown = ghost->GetPosition()->Centre;
        EXPECT_TRUE(shown == sentPosition) << i << ": " << shown.x << " " << sentPosition.x;
        // Compared exactly, like the position; a tolerance would hide a state shown one step late.
        EXPECT_TRUE(ghost->GetState(0).m_Rotation == sentRotation) << i;
    }
    EXPECT_GT(crate->GetPosition()->Centre.x, 0.15f) << "it slid or rolled off its place";
    EXPECT_GT(crate->GetPosition()->Centre.z, 0.0f) << "on the floor";
    EXPECT_LT(crate->GetPosition()->Centre.z, 3.0f);
    EXPECT_TRUE(crate->HasMoved());

    crate->Remove();
    // The step lambda reads the crate whenever the pointer is set, so it is cleared before the
    // next frame, which follows the removal.
    crate = nullptr;
    step();
    EXPECT_EQ(FindUnit(clientId), nullptr) << "the destroy reached the client and the sweep ran";
    // The session ends while both maps still exist; the test owns the maps and deletes them
    // afterwards.
    TestSupport::EndLocalSession(network);
    delete clientMap;
    delete serverMap;
    ASVTestFloor::s_MeshModel = nullptr;
}
