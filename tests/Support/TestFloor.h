// A floor for units to rest and roll on: one static box, a queryable unit
// that never moves. Include it in one file of an executable (it registers
// its class).
#pragma once

#include "Gimbrel/Geometry.h"
#include "Physics/PhysicsManager.h"
#include "Unit/Unit.h"
#include "World/MapArea.h"

class ASVTestFloor : public ASVUnit
{
    GIMBREL_CLASS(ASVTestFloor)
public:
    // Its top at the create data's z; 400 x 400.
    bool Create(AUnitCreateData* data) override
    {
        APhysicsObjectCreateData box;
        box.m_Position = data->m_Position - D3DXVECTOR3(0, 0, 1);
        box.m_HalfExtents = D3DXVECTOR3(200, 200, 1);
        box.m_Owner = GetId();
        g_pPhysicsManager->CreateBoxObject(&m_Object, box);
        m_Sphere = ABoundingSphere(box.m_Position, 283.0f);
        SetQueryable(true);
        if (data->m_pStartSection)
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
