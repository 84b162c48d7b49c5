// A physics manager with owners that record what they are told.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Physics/PhysicsManager.h"

namespace QuillTest
{

// An owner that counts each kind of callback and lets a test answer or extend two of them through
// function pointers.
class RecordingOwner : public APhysicsOwner
{
public:
    bool OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* info) override
    {
        // Counted before the answer is known, so refused collisions are included.
        ++m_iCollides;
        // When a hook is set its result is the answer, and m_bAccept is not looked at.
        if (m_OnCollide)
            return m_OnCollide(own, other, info);
        return m_bAccept;
    }
    void OnContact(APhysicsObject*, APhysicsObject*, dJointID) override { ++m_iContacts; }
    void OnPhysicsMoved(APhysicsObject* own) override
    {
        ++m_iMoved;
        if (m_OnMoved)
            m_OnMoved(own);
    }
    void OnPhysicsStepped(APhysicsObject*) override { ++m_iStepped; }

    bool m_bAccept = true;
    // Plain function pointers, so a lambda used here cannot capture; a test that needs state must
    // reach it through the arguments or statics.
    bool (*m_OnCollide)(APhysicsObject*, APhysicsObject*, AContactInfo*) = nullptr;
    void (*m_OnMoved)(APhysicsObject*) = nullptr;
    int m_iCollides = 0;
    int m_iContacts = 0;
    int m_iMoved = 0;
    int m_iStepped = 0;
};

// Gives each test a manager that finds owners through a static map, since Lookup is a static
// function with no fixture to refer to. The map is cleared at both ends, so no test sees another's
// owners.
class PhysicsFixture : public ::testing::Test
{
protected:
    PhysicsFixture()
    {
        s_Owners.clear();
        m_Manager.SetOwnerLookup(&Lookup);
        m_Manager.SetGatherer(&GatherAllObjects, nullptr);
    }
    ~PhysicsFixture() override
    {
        // Runs before any member is destroyed, so the manager and the owners still exist while the
        // objects are taken out of the world.
        for (auto& object : m_Objects)
            m_Manager.DestroyObject(object.get());
        s_Owners.clear();
    }

    static APhysicsOwner* Lookup(APhysicsOwnerId id)
    {
        // An id that was never registered gives null, so objects need no owner.
        auto it = s_Owners.find(id.GetValue());
        return it == s_Owners.end() ? nullptr : it->second;
    }

    APhysicsObjectCreateData BoxData(D3DXVECTOR3 position, D3DXVECTOR3 half, bool dynamic, float mass = 1.0f)
    {
        APhysicsObjectCreateData data;
        data.m_Position = position;
        data.m_HalfExtents = half;
        data.m_MassExtents = half * 2.0f;
        data.m_bDynamic = dynamic;
        data.m_fMass = mass;
        return data;
    }

    APhysicsObject* Make(void (APhysicsManager::*create)(APhysicsObject*, const APhysicsObjectCreateData&,
                                                          const char*),
                         const APhysicsObjectCreateData& data)
    {
        m_Objects.push_back(std::make_unique<APhysicsObject>());
        // Returned even when creation was refused; callers see that from the null geom.
        APhysicsObject* object = m_Objects.back().get();
        (m_Manager.*create)(object, data, "test");
        return object;
    }
    APhysicsObject* Box(D3DXVECTOR3 position, D3DXVECTOR3 half, bool dynamic, float mass = 1.0f)
    {
        return Make(&APhysicsManager::CreateBoxObject, BoxData(position, half, dynamic, mass));
    }
    APhysicsObject* Sphere(D3DXVECTOR3 position, float radius, bool dynamic)
    {
        APhysicsObjectCreateData data;
        data.m_Position = position;
        data.m_fRadius = radius;
        data.m_bDynamic = dynamic;
        return Make(&APhysicsManager::CreateSphereObject, data);
    }
    // Owner ids from 1 up.
    RecordingOwner* Own(APhysicsObject* object, uint32_t id)
    {
        m_OwnerStore.push_back(std::make_unique<RecordingOwner>());
        // The map holds a plain pointer while the store owns the owner. Using an id twice sends
        // later lookups to the newer owner.
        s_Owners[id] = m_OwnerStore.back().get();
        object->SetOwner(AUnitId(id));
        return m_OwnerStore.back().get();
    }
    // With the default step, 30 calls make one simulated second.
    void Step(int count, float dt = 1.0f / 30.0f)
    {
        for (int i = 0; i < count; ++i)
            m_Manager.Run(dt);
    }

    static inline std::map<uint32_t, APhysicsOwner*> s_Owners;
    APhysicsManager m_Manager;
    std::vector<std::unique_ptr<RecordingOwner>> m_OwnerStore;
    std::vector<std::unique_ptr<APhysicsObject>> m_Objects;
};

} // namespace QuillTest
