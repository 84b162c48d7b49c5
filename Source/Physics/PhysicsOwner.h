// The owner of a physics object, as the physics sees it: a unit, found from
// the unit id that the object carries.
#pragma once

#include "Unit/UnitId.h"

class APhysicsObject;
struct AContactInfo;
struct dxJoint;

using APhysicsOwnerId = AUnitId;

class APhysicsOwner
{
public:
    virtual ~APhysicsOwner() = default;
    virtual bool IsMarkedForRemoval() const { return false; }
    // False drops the contact.
    virtual bool OnCollide(APhysicsObject*, APhysicsObject*, AContactInfo*) { return true; }
    virtual void OnContact(APhysicsObject*, APhysicsObject*, dxJoint*) {}
    virtual void OnPhysicsMoved(APhysicsObject*) {}
    virtual void OnPhysicsStepped(APhysicsObject*) {}
};
