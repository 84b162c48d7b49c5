// The controller bases, the health components and the controller list of
// controllable units on both sides.
#include <gtest/gtest.h>

#include <memory>

#include "ControllableTestSupport.h"
#include "Unit/UnitJeep.h"

using namespace UnitTest;

TEST(UnitControllerBase, EveryOperationOfTheBasesDoesNothing)
{
    // The three objects are called through pointers to the common base, so each class's own answer
    // to the shared calls is tested, whether it is inherited or overridden.
    ASVUnitController server;
    ACLUnitController client;
    ABaseUnitController base;
    ABaseUnitController* all[] = {&base, &server, &client};
    for (ABaseUnitController* c : all)
    {
        SCOPED_TRACE(c->GetClassInfo()->GetName());
        c->Init();
        c->Update(0.1f);
        EXPECT_FALSE(c->IsOverturned());
        EXPECT_FALSE(c->IsTouchingGround());
        EXPECT_FALSE(c->IsSettledOnGround());
        EXPECT_EQ(c->GetOwnerUnit(), nullptr);
    }
    // It starts as true because the next two checks need to show both that the contact is refused
    // and that the out value is left untouched.
    bool keep = true;
    EXPECT_FALSE(server.OnContact(nullptr, nullptr, nullptr, &keep)) << "the contact is not taken";
    EXPECT_TRUE(keep);
    EXPECT_FALSE(server.IsGhostDirty());
    EXPECT_FALSE(server.IsOnFoot());
    EXPECT_EQ(server.GetMountedUnit(), nullptr);
    EXPECT_FALSE(server.HasFreeSeat());
    EXPECT_FALSE(server.HasPassenger(nullptr));
    EXPECT_EQ(server.AddPassenger(nullptr), 0);
    EXPECT_EQ(server.RemovePassenger(nullptr), 0);
    server.Mount(nullptr);
    server.Dismount(nullptr);
    server.OnSpecialMaterial(SPECIAL_MATERIAL_ICE);
    // The offset has three different nonzero parts, so a write to one of them by the base
    // adjustment would show in the comparison below.
    D3DXVECTOR3 offset(1, 2, 3);
    D3DXQUATERNION rotation(0, 0, 0, 1);
    EXPECT_FALSE(client.AdjustModelRotation(1, &offset, &rotation));
    EXPECT_EQ(offset, D3DXVECTOR3(1, 2, 3));
    EXPECT_TRUE(client.IsVehicle());
    EXPECT_FALSE(client.IsOnFoot());
    EXPECT_EQ(client.GetMountedUnit(), nullptr);
    EXPECT_FALSE(client.HasFreeSeat());
    EXPECT_FALSE(client.HasPassenger(nullptr));

    // Registered with factories of their own.
    for (const char* name : {"ABaseUnitController", "ACLUnitController", "ASVUnitController",
                             "ASVUnitHumanController", "ACLUnitHumanController"})
    {
        Gimbrel::TClassInfo* info = Gimbrel::TObject::StaticClassInfo()->FindByName(name);
        ASSERT_NE(info, nullptr) << name;
        // The factory hands back a new object that the caller owns. The pointer deletes it at the
        // end of each round, through the TObject base.
        std::unique_ptr<Gimbrel::TObject> made(info->GetFactory()(nullptr));
        ASSERT_NE(made, nullptr) << name;
        // A match here proves that the factory belongs to the class itself. A class that inherited
        // its parent's factory would make an object reporting the parent's class info.
        EXPECT_EQ(made->GetClassInfo(), info);
    }
}

TEST(UnitControllerBase, ControlBlocksMakeTheirControllers)
{
    AUnitBaseControlTypeData base;
    EXPECT_TRUE(base.IsVehicle());
    // The plain block calls itself a vehicle and still gives null on both sides, so code that
    // builds controllers from blocks has to skip a null result.
    EXPECT_EQ(base.CreateServerController(), nullptr);
    EXPECT_EQ(base.CreateClientController(), nullptr);
    AUnitJeepControlTypeData jeep;
    EXPECT_TRUE(jeep.IsVehicle());
    // Both create calls return a new controller that the caller owns, hence the smart pointers.
    std::unique_ptr<ASVUnitController> jeepServer(jeep.CreateServerController());
    std::unique_ptr<ACLUnitController> jeepClient(jeep.CreateClientController());
    ASSERT_NE(jeepServer, nullptr);
    ASSERT_NE(jeepClient, nullptr);
    EXPECT_EQ(jeepClient->GetClassInfo(), ACLUnitJeepController::StaticClassInfo());
    AUnitHumanControlTypeData human;
    EXPECT_FALSE(human.IsVehicle());
    std::unique_ptr<ASVUnitController> server(human.CreateServerController());
    std::unique_ptr<ACLUnitController> client(human.CreateClientController());
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(server->GetClassInfo(), ASVUnitHumanController::StaticClassInfo());
    EXPECT_EQ(client->GetClassInfo(), ACLUnitHumanController::StaticClassInfo());
    // The human answer differs from the client base class, which says it is a vehicle in the test
    // above.
    EXPECT_FALSE(client->IsVehicle());
}

TEST(UnitHealth, ConstructionValuesAndRestore)
{
    ASVUnitHealthComponent server;
    ACLUnitHealthComponent client;
    // Health values are numbered from 1, not 0. The loop covers 1 to 6 on both sides.
    for (int n = 1; n <= 6; ++n)
    {
        EXPECT_EQ(server.GetValue(n), 100.0f);
        EXPECT_EQ(client.GetValue(n), 100.0f);
    }
    EXPECT_EQ(server.m_Counter, 0);
    EXPECT_EQ(server.m_Settings[0], 2.0f);
    EXPECT_EQ(server.m_Settings[1], 5.0f);
    EXPECT_EQ(server.m_Settings[2], 0.5f);
    EXPECT_EQ(server.m_Mask, 15);
    EXPECT_FALSE(server.IsDown());
    // One empty value is enough: the server counts as down as soon as value 3 reaches 0, with the
    // other values still at 100.
    server.SetValue(3, 0.0f);
    EXPECT_TRUE(server.IsDown());
    server.SetValue(1, 40.0f);
    // Value 1 goes from 100 to 40 and back to 100. Value 3 is still 0 at this point and is not
    // looked at again.
    server.RestoreFirstValue();
    EXPECT_EQ(server.GetValue(1), 100.0f);

    // Registered, but never made through the registry: the factory makes a
    // bare object.
    for (const char* name : {"ABaseUnitHealthComponent", "ACLUnitHealthComponent", "ASVUnitHealthComponent"})
    {
        Gimbrel::TClassInfo* info = Gimbrel::TObject::StaticClassInfo()->FindByName(name);
        ASSERT_NE(info, nullptr) << name;
        std::unique_ptr<Gimbrel::TObject> made(info->GetFactory()(nullptr));
        ASSERT_NE(made, nullptr);
        // The made object reports TObject's class info and not that of the name looked up, so it
        // must not be cast to a health component. The controllers' factories behave the other way
        // round.
        EXPECT_EQ(made->GetClassInfo(), Gimbrel::TObject::StaticClassInfo()) << name;
    }
}

// The second base supplies the type, block and unit helpers, which the test body calls as its own
// members.
class ControllerListTest : public ::testing::Test, public ControllableWorld
{
};

TEST_F(ControllerListTest, ExtraControllersGoOnBothSides)
{
    AUnitType* type = AddControllableType("twoblocks");
    AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(1, 1, 1));
    AddModelBlock(type, true, true, true);
    // This block makes one controller on either side and the next one makes none. The unit
    // therefore ends up with two control blocks but one controller, and the counts below depend on
    // that difference.
    type->AddTypeData(new ATestSeatControlTypeData);
    type->AddTypeData(new AUnitBaseControlTypeData); // makes none

    auto* unit = Make(type, D3DXVECTOR3(0, 0, 10));
    ACLUnitControllable* ghost = MakeControllableGhost(type, D3DXVECTOR3(0, 0, 10));
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(ghost, nullptr);
    ABaseUnitControllable* sides[] = {unit, ghost};
    for (ABaseUnitControllable* side : sides)
    {
        // Gives a new controller of the class that fits the side under test, so that the same
        // steps can run on the server unit and on the ghost.
        auto fresh = [&]() -> ABaseUnitController* {
            if (side == unit)
                return new ASVTestSeatController;
            return new ACLTestTurnController;
        };
        ASSERT_EQ(side->GetControllerCount(), 1) << "the bare block makes no controller";
        ABaseUnitController* first = side->GetBaseController(0);
        EXPECT_EQ(side->AddController(fresh()), 2);
        EXPECT_EQ(side->AddController(fresh()), 3);
        // The cast gives both branches of the conditional a common type, since the two pointers
        // are of different classes.
        EXPECT_EQ(side->GetBaseController(2)->GetOwnerUnit(), side == unit ? static_cast<AUnit*>(unit) : ghost);
        // The list is cut back to the number of control blocks, not to the number of controllers
        // the blocks made. From three entries, one of the block's and two extra, it goes to two,
        // so the first extra one survives at index 1.
        side->RemoveExtraControllers();
        EXPECT_EQ(side->GetControllerCount(), 2) << "two control blocks";
        EXPECT_EQ(side->GetBaseController(0), first);
        // A null controller is not stored, and the result is the unchanged count.
        EXPECT_EQ(side->AddController(nullptr), 2);
        side->AddController(fresh());
        side->AddController(fresh());
        // Starting from two, the calls give 3, 4 and again 4. The return value is the count after
        // the call, so a full list shows as a count that did not grow.
        EXPECT_EQ(side->AddController(fresh()), ABaseUnitControllable::kMaxControllers) << "a fifth is dropped";
    }
    g_pServerUnitManager->DestroyUnit(unit);
    g_pClientUnitManager->DestroyUnit(ghost);
}
