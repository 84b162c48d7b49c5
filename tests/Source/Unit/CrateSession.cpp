// Single play: a crate rolling on a floor on the server reaches the client
// of the in-process session as a ghost created, updated every step with the
// state shown at once, and destroyed.
#include <gtest/gtest.h>

#include "ActiveTestSupport.h"
#include "Network/NetworkManager.h"
#include "World/WorldMapManager.h"

using namespace UnitTest;

namespace
{

// A static box under the crate: a queryable unit that does not move.
class ASVTestFloor : public ASVUnit
{
    GIMBREL_CLASS(ASVTestFloor)
public:
    bool Create(AUnitCreateData* data) override
    {
        APhysicsObjectCreateData box;
        box.m_Position = data->m_Position;
        box.m_HalfExtents = D3DXVECTOR3(200, 200, 1);
        box.m_Owner = GetId();
        g_pPhysicsManager->CreateBoxObject(&m_Object, box);
        m_Sphere = ABoundingSphere(data->m_Position, 283.0f);
        SetQueryable(true);
        data->m_pStartSection->InsertUnitBySphere(this, m_Sphere);
        return true;
    }
    ~ASVTestFloor() override { g_pPhysicsManager->DestroyObject(&m_Object); }
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    int GetPhysicsObjectCount() override { return 1; }
    APhysicsObject* GetPhysicsObject(int) override { return &m_Object; }

    APhysicsObject m_Object;
    ABoundingSphere m_Sphere;
};
GIMBREL_REGISTER_CREATABLE(ASVTestFloor, ASVUnit)

AWorldMapManager* MakeWorldMap(int mode)
{
    g_NetworkedCreationMode = mode;
    AWorldMapManager* manager = new AWorldMapManager;
    g_NetworkedCreationMode = 0;
    return manager;
}

} // namespace

TEST(CrateSession, TheClientShowsEachStateOfTheCrateAtOnce)
{
    APhysicsManager physics;
    Managers managers;
    AWorldMapManager* serverMap = MakeWorldMap(1);
    AWorldMapManager* clientMap = MakeWorldMap(2);
    ANetworkManager network;
    ASSERT_TRUE(network.StartLocalSession());
    serverMap->CreateMapArea();
    clientMap->CreateMapArea();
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
    auto step = [&] {
        network.RunEarly(dt);
        serverMap->Run(dt);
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
    for (int i = 0; i < 3; ++i)
        step();
    ASSERT_EQ(network.GetPlayerCount(), 1);
    ASSERT_TRUE(clientMap->GetMapArea()->HasContent());

    AUnitCreateData data;
    data.m_pStartSection = serverMap->GetMapArea()->GetRootSection();
    data.m_Position = D3DXVECTOR3(0, 0, -1);
    ASSERT_NE(g_pServerUnitManager->CreateUnit(floorType, &data), nullptr);
    data.m_Position = D3DXVECTOR3(0, 0, 1.5f);
    crate = static_cast<ASVUnitActive*>(g_pServerUnitManager->CreateUnit(crateType, &data));
    ASSERT_NE(crate, nullptr);
    physics.SetVelocities(crate->GetPhysicsObject(0), D3DXVECTOR3(6, 0, 0), D3DXVECTOR3(0, 3, 0));
    const AUnitId ghostId = crate->GetGhostId(0);
    ASSERT_TRUE(ghostId.HasSerial());
    AUnitId clientId = ghostId;
    clientId.ClearSide();

    step();
    auto* ghost = static_cast<ACLUnitActive*>(FindUnit(clientId));
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->GetStateCount(), 1);
    const float startX = crate->GetPosition()->Centre.x;
    for (int i = 0; i < 60; ++i)
    {
        step();
        ASSERT_EQ(FindUnit(clientId), ghost) << i;
        // Raw floats in a local session: the very position, this step.
        const D3DXVECTOR3 shown = ghost->GetPosition()->Centre;
        EXPECT_TRUE(shown == sentPosition) << i << ": " << shown.x << " " << sentPosition.x;
        EXPECT_TRUE(ghost->GetState(0).m_Rotation == sentRotation) << i;
    }
    EXPECT_GT(crate->GetPosition()->Centre.x, startX + 1.0f) << "it rolled";
    EXPECT_GT(crate->GetPosition()->Centre.z, 0.0f) << "on the floor";
    EXPECT_LT(crate->GetPosition()->Centre.z, 3.0f);
    EXPECT_TRUE(crate->HasMoved());

    crate->Remove();
    crate = nullptr;
    step();
    EXPECT_EQ(FindUnit(clientId), nullptr) << "the destroy reached the client and the sweep ran";
    g_pServerUnitManager->DestroyAllUnits();
    g_pServerUnitManager->RemoveMarkedUnits();
    g_pClientUnitManager->DestroyAllUnits();
    g_pClientUnitManager->RemoveMarkedUnits();
    network.Disconnect();
    network.StopServer();
    delete clientMap;
    delete serverMap;
}
