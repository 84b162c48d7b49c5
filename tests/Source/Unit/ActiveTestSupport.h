// Active-unit fixtures: a physics manager, the unit managers, one map area
// that both sides' units sit in, and unit types made by hand.
#pragma once

#include <memory>

#include "Physics/PhysicsManager.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitPhysicsTypeData.h"
#include "Unit/UnitType.h"
#include "UnitTestSupport.h"
#include "World/MapArea.h"

namespace UnitTest
{

inline ABoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return ABoundingBox(D3DXVECTOR3(x0, y0, z0), D3DXVECTOR3(x1, y1, z1));
}

// A physics block of a unit type.
inline AUnitPhysicsTypeData* AddPhysicsBlock(AUnitType* type, int shape, const D3DXVECTOR3& extents,
                                             const D3DXVECTOR3& position = D3DXVECTOR3(0, 0, 0))
{
    auto* block = new AUnitPhysicsTypeData;
    block->m_Shape = shape;
    // Both extents start equal, so a test that needs them to differ must change one through the
    // returned block.
    block->m_Extents = block->m_InitialExtents = extents;
    block->m_Position = position;
    block->m_bDynamic = true;
    type->AddTypeData(block);
    return block;
}

// The three flags are set as given, while the render radius is the same 2.5 for each block made
// here.
inline AUnitModelTypeData* AddModelBlock(AUnitType* type, bool updatePosition, bool rotation, bool velocity)
{
    auto* block = new AUnitModelTypeData;
    block->m_bUpdatePosition = updatePosition;
    block->m_bRequiresRotation = rotation;
    block->m_bRequiresVelocity = velocity;
    block->m_RenderRadius = 2.5f;
    type->AddTypeData(block);
    return block;
}

// Physics, managers and an area whose root reaches past the position limits
// (floor at z = -100).
class ActiveWorld
{
public:
    // The members are built before this body runs, so physics, area and unit managers already
    // exist when the root section is set up.
    ActiveWorld() : m_Area(AMapAreaCoord{}, true)
    {
        m_pRoot = new AMapAreaSection(Box(-20000, -20000, -100, 20000, 20000, 3000));
        m_pRoot->SetActive(true);
        m_Area.SetRootSection(m_pRoot);
        m_Area.SetHasContent(true);
        int counter = 0;
        m_pRoot->AssignIndices(counter);
    }

    // The server class is fixed, but the ghost class chosen here decides what MakeGhost() creates
    // for the type.
    AUnitType* AddType(const char* name, Gimbrel::TClassInfo* ghostClass = ACLUnitActive::StaticClassInfo())
    {
        return m_Managers.AddType(name, ASVUnitActive::StaticClassInfo(), ghostClass);
    }
    // The unit is made from T's class info, not from the class the type was registered with, which
    // keeps the cast to T valid. Without a section the unit starts in the root.
    template <class T = ASVUnitActive>
    T* MakeServer(AUnitType* type, const D3DXVECTOR3& position, AMapAreaSection* section = nullptr)
    {
        AUnitCreateData data;
        data.m_Position = position;
        data.m_pStartSection = section ? section : m_pRoot;
        return static_cast<T*>(
            g_pServerUnitManager->CreateUnitOfClass(type, T::StaticClassInfo(), &data));
    }
    // The class comes from the type, so its ghost class must derive from ACLUnitActive: the cast
    // is not checked. Unlike MakeServer(), it has no choice of section and starts in the root.
    ACLUnitActive* MakeGhost(AUnitType* type, const D3DXVECTOR3& position, AUnitId id = AUnitId())
    {
        AUnitCreateData data;
        data.m_Position = position;
        data.m_UnitId = id;
        data.m_pStartSection = m_pRoot;
        return static_cast<ACLUnitActive*>(
            g_pClientUnitManager->CreateUnitOfClass(type, type->GetGhostClass(), &data));
    }

    AMapAreaSection* Root() { return m_pRoot; }
    AMapArea& Area() { return m_Area; }
    APhysicsManager& Physics() { return m_Physics; }

private:
    // Destroyed last: units release their objects through it.
    APhysicsManager m_Physics;
    AMapArea m_Area;
    AMapAreaSection* m_pRoot;

protected:
    // Declared last and so destroyed first: the managers go while the area and the physics their
    // units use still exist. Moving it above them would reverse that.
    Managers m_Managers;
};

} // namespace UnitTest
