// Controllable-unit fixtures: a seat controller that takes every contact and
// seats one passenger, a client controller that moves and turns model 1, the
// control block kind that makes both, and human and vehicle types by hand.
#pragma once

#include "ActiveTestSupport.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitHuman.h"
#include "Unit/UnitTypeData.h"

namespace UnitTest
{

// A server controller with answers the test can set and read: m_bKeep decides the fate of
// contacts, m_Passenger shows who sits inside and m_Updates how often it ran.
class ASVTestSeatController : public ASVUnitController
{
    GIMBREL_CLASS(ASVTestSeatController)
public:
    // Returning true takes the contact whatever the objects are; whether it is kept is passed back
    // separately through keep.
    bool OnContact(APhysicsObject*, APhysicsObject*, AContactInfo*, bool* keep) override
    {
        *keep = m_bKeep;
        return true;
    }
    // The passenger is looked up by id on each call, so the seat is free again as soon as that
    // unit can no longer be found, with no call to remove it.
    bool HasFreeSeat() override { return !FindUnit(m_Passenger); }
    // Compares ids and not pointers; a null unit is never a passenger.
    bool HasPassenger(AUnit* unit) override { return unit && unit->GetId() == m_Passenger; }
    // Replaces the present passenger without asking, so callers check HasFreeSeat first, and the
    // unit must not be null.
    int AddPassenger(AUnit* unit) override
    {
        m_Passenger = unit->GetId();
        return 1;
    }
    void Update(float) override { ++m_Updates; }

    AUnitId m_Passenger;
    bool m_bKeep = true;
    int m_Updates = 0;
};

// Model 1 moves up by 1 and turns a quarter about z.
class ACLTestTurnController : public ACLUnitController
{
    GIMBREL_CLASS(ACLTestTurnController)
public:
    bool AdjustModelRotation(int model, D3DXVECTOR3* offset, D3DXQUATERNION* rotation) override
    {
        // For other models offset and rotation stay as they were, and false tells the caller that
        // nothing was adjusted.
        if (model != 1)
            return false;
        // Added to the offset passed in, not set, so an offset the model already has is kept.
        offset->z += 1.0f;
        D3DXQUATERNION turn;
        D3DXQuaternionRotationAxis(&turn, &g_UnitZ, D3DX_PI / 2);
        // The old rotation is copied because rotation is also the output. D3DXQuaternionMultiply
        // applies its first operand first, so the quarter turn comes after the model's own
        // rotation.
        const D3DXQUATERNION before = *rotation;
        D3DXQuaternionMultiply(rotation, &before, &turn);
        return true;
    }
};

// A type that holds this block gets the seat controller for its server unit and the turn
// controller for its ghost.
class ATestSeatControlTypeData : public AUnitBaseControlTypeData
{
    GIMBREL_CLASS(ATestSeatControlTypeData)
public:
    ASVUnitController* CreateServerController() const override { return new ASVTestSeatController; }
    ACLUnitController* CreateClientController() const override { return new ACLTestTurnController; }
};

GIMBREL_REGISTER_CREATABLE(ASVTestSeatController, ASVUnitController)
GIMBREL_REGISTER_CREATABLE(ACLTestTurnController, ACLUnitController)
GIMBREL_REGISTER_CREATABLE(ATestSeatControlTypeData, AUnitBaseControlTypeData)

// The human's walking values of the shipped type.
inline AUnitHumanControlTypeData* AddHumanControl(AUnitType* type)
{
    auto* block = new AUnitHumanControlTypeData;
    // In the order of the m_Floats indices. If FLOAT_COUNT grows, the added values become 0 here;
    // if it shrinks, the list no longer compiles.
    const float values[AUnitHumanControlTypeData::FLOAT_COUNT] = {6.0f, 8.0f, 4.0f, 40.0f, 3.0f, 10.0f};
    for (int i = 0; i < AUnitHumanControlTypeData::FLOAT_COUNT; ++i)
        block->m_Floats[i] = values[i];
    type->AddTypeData(block);
    // Returned so that a test can change single values after the block is on the type.
    return block;
}

// Builds unit types from blocks and creates units of them on either side. A type has to be
// complete before Make is called with it.
class ControllableWorld : public ActiveWorld
{
public:
    AUnitType* AddControllableType(const char* name,
                                   Gimbrel::TClassInfo* unitClass = ASVUnitControllablePlayer::StaticClassInfo())
    {
        // Only the server class can be chosen; the ghost class is ACLUnitControllable for each
        // type made here.
        return m_Managers.AddType(name, unitClass, ACLUnitControllable::StaticClassInfo());
    }
    // One capsule (radius 0.4, length 1, mass 2) and the human control.
    AUnitType* HumanType(const char* name = "human",
                         Gimbrel::TClassInfo* unitClass = ASVUnitControllablePlayer::StaticClassInfo())
    {
        AUnitType* type = AddControllableType(name, unitClass);
        AUnitPhysicsTypeData* body =
            AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_CAPSULE, D3DXVECTOR3(0.4f, 0.4f, 1.0f));
        body->m_Mass = 2.0f;
        AddModelBlock(type, true, true, true)->m_ModelCount = 1;
        AddHumanControl(type);
        return type;
    }
    // A box body with a second box behind it, and the seat controller.
    AUnitType* VehicleType(const char* name = "vehicle",
                           Gimbrel::TClassInfo* unitClass = ASVUnitControllablePlayer::StaticClassInfo())
    {
        AUnitType* type = AddControllableType(name, unitClass);
        AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(1, 2, 0.5f))->m_Mass = 10.0f;
        // Only the first box is given a mass here; this one lies 3 along y from the body and keeps
        // the mass that AddPhysicsBlock leaves.
        AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(0.5f, 0.5f, 0.5f),
                        D3DXVECTOR3(0, 3, 0));
        // Two models, because the turn controller moves only model 1 and a single model would be
        // index 0.
        AddModelBlock(type, true, true, true)->m_ModelCount = 2;
        type->AddTypeData(new ATestSeatControlTypeData);
        return type;
    }
    // The cast to T is unchecked, so T must be the server class given to the type or one of its
    // bases. A player of -1 is the default for a unit without one.
    template <class T = ASVUnitControllable>
    T* Make(AUnitType* type, const D3DXVECTOR3& position, int player = -1)
    {
        AUnitCreateData data;
        data.m_Position = position;
        data.m_PlayerIndex = player;
        data.m_pStartSection = Root();
        return static_cast<T*>(g_pServerUnitManager->CreateUnit(type, &data));
    }
    // Creates the ghost straight in the client manager from the type's ghost class, with no server
    // unit and no packet, so the client side can be tested alone.
    ACLUnitControllable* MakeControllableGhost(AUnitType* type, const D3DXVECTOR3& position, int player = -1)
    {
        AUnitCreateData data;
        data.m_Position = position;
        data.m_PlayerIndex = player;
        data.m_pStartSection = Root();
        return static_cast<ACLUnitControllable*>(
            g_pClientUnitManager->CreateUnitOfClass(type, type->GetGhostClass(), &data));
    }
};

} // namespace UnitTest
