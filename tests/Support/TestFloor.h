// A floor for units to rest and roll on: one static box, or the mesh of a
// collision model, a queryable unit that never moves and that ray casts
// meet at its surface. Include it in one file of an executable (it
// registers its class).
#pragma once

#include "Gimbrel/Geometry.h"
#include "Physics/CollisionModel.h"
#include "Physics/CollisionModelManager.h"
#include "Physics/PhysicsManager.h"
#include "Unit/Unit.h"
#include "World/MapArea.h"

class ASVTestFloor : public ASVUnit
{
    GIMBREL_CLASS(ASVTestFloor)
public:
    // The collision model of the floors made from now on; null: a box.
    static inline const char* s_MeshModel = nullptr;

    // A box: its top at the create data's z, 400 x 400. A mesh: placed at
    // the create data's position.
    bool Create(AUnitCreateData* data) override
    {
        APhysicsObjectCreateData shape;
        shape.m_Owner = GetId();
        if (s_MeshModel && g_pCollisionModelManager)
        {
            m_Instance.SetModel(g_pCollisionModelManager->GetModel(s_MeshModel));
            shape.m_Position = data->m_Position;
            shape.m_pCollisionModelInstance = &m_Instance;
            g_pPhysicsManager->CreateModelObject(&m_Object, shape);
        }
        else
        {
            shape.m_Position = data->m_Position - D3DXVECTOR3(0, 0, 1);
            shape.m_HalfExtents = D3DXVECTOR3(200, 200, 1);
            g_pPhysicsManager->CreateBoxObject(&m_Object, shape);
        }
        m_Sphere = ABoundingSphere(shape.m_Position, 283.0f);
        SetQueryable(true);
        if (data->m_pStartSection)
            data->m_pStartSection->InsertUnitBySphere(this, m_Sphere);
        return true;
    }
    ~ASVTestFloor() override { g_pPhysicsManager->DestroyObject(&m_Object); }
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    // Segments meet its box or mesh, not its bounding sphere.
    bool RayTest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, float* distance,
                 ARayTestSurface*) override
    {
        return g_pPhysicsManager->RayTest(&m_Object, origin, direction, length, distance, nullptr);
    }
    int GetPhysicsObjectCount() override { return 1; }
    APhysicsObject* GetPhysicsObject(int) override { return &m_Object; }

    ACollisionModelInstance m_Instance;
    APhysicsObject m_Object;
    ABoundingSphere m_Sphere;
};
GIMBREL_REGISTER_CREATABLE(ASVTestFloor, ASVUnit)
