// Contact joints: from the records dCollide filled for one mover to queued
// joints, made right before the step with their normal-row targets.
#include <algorithm>
#include <cmath>

#include "Physics/CollisionModelContacts.h"
#include "Physics/PhysicsManager.h"

namespace
{

void FromVector(const D3DXVECTOR3& v, dReal* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

dReal Dot(const dReal* a, const dReal* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The velocity of a body's point along a direction.
dReal PointVelocityAlong(dBodyID body, const dReal* point, const dReal* direction)
{
    // The point is in world coordinates, and the result includes the body's spin as well as its
    // linear velocity. The body must not be null; callers test it first.
    dVector3 v;
    dBodyGetPointVel(body, point[0], point[1], point[2], v);
    return Dot(v, direction);
}

} // namespace

namespace
{

// True when each partner's records lie next to each other, as one collided
// pair gives them.
bool PartnersGrouped(const APhysicsContact* records, int count)
{
    // Looks back only where the partner changes. A A B passes; in A B A the third record differs
    // from the second, the search finds the first A, and the answer is false.
    for (int i = 1; i < count; ++i)
    {
        if (records[i].m_pPartner == records[i - 1].m_pPartner)
            continue;
        for (int j = i - 1; j >= 0; --j)
            if (records[j].m_pPartner == records[i].m_pPartner)
                return false;
    }
    return true;
}

} // namespace

// Evens out the depths one partner gives, so that small differences between its contacts do not
// tilt the mover. The range must contain index, which keeps n at 1 or more for the division. The
// record is changed in place, so the average for a later record already includes the smoothed
// depth of this one.
void APhysicsManager::SmoothDepth(APhysicsContact* records, int first, int end, int index)
{
    APhysicsContact& d = records[index];
    dReal sum = 0;
    int n = 0;
    for (int i = first; i < end; ++i)
        if (records[i].m_pPartner == d.m_pPartner)
        {
            sum += records[i].m_Contact.geom.depth;
            ++n;
        }
    const dReal average = sum / n;
    const dReal depth = d.m_Contact.geom.depth;
    const dReal gap = std::fabs(average - depth);
    // Below a gap of 0.01 the average wins, from 0.02 the own depth stays, and between them a
    // blend avoids a jump. Depths 0.10 and 0.13 average 0.115; the gap of 0.015 is halfway, so
    // 0.10 becomes 0.115 - 0.015 x 0.5 = 0.1075.
    if (n >= 2 && gap < 0.01)
        d.m_Contact.geom.depth = average;
    else if (gap < 0.02)
        d.m_Contact.geom.depth = average + (depth - average) * (gap - 0.01) / (0.02 - 0.01);
}

// Shows the contact to the partner's owner first and then to the mover's, so the mover's owner
// sees the partner's changes and has the last word on the values. Either can refuse the contact by
// returning false.
bool APhysicsManager::RunHandlers(APhysicsObject* mover, APhysicsObject* partner, APhysicsContact& record,
                                  int partnerPart, int partnerMaterial, AOwnerCache& moverOwners,
                                  AOwnerCache& partnerOwners)
{
    dContact& contact = record.m_Contact;
    APhysicsContactExtension& ext = record.m_Extension;
    AContactInfo info{};
    info.m_FrictionDirection = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    info.m_Position = VectorFromOde(contact.geom.pos);
    info.m_Normal = VectorFromOde(contact.geom.normal);
    info.m_SecondNormal = VectorFromOde(ext.m_Normal2);
    info.m_fDepth = float(contact.geom.depth);
    info.m_pContact = &contact;
    info.m_pExtension = &ext;
    info.m_iOwnTriangle = contact.geom.side1;
    info.m_iPartnerTriangle = contact.geom.side2;
    info.m_iOwnPart = -1;
    info.m_iPartnerPart = partnerPart;
    info.m_iOwnMaterial = mover->GetSurfaceMaterial();
    info.m_iPartnerMaterial = partnerMaterial;

    bool keep = true;
    // An owner is looked up only for a side that handles its contacts.
    APhysicsOwner* partnerOwner = partner->HasFlag(PHYSICS_USER_CONTACT) ? FindOwner(partner, partnerOwners) : nullptr;
    if (partnerOwner)
    {
        // Applied twice, this restores the mover's view. The partner sees its own triangle, part,
        // material and normal as the first of each pair, and the normal motion with its sign
        // turned.
        auto swapSides = [&info, &ext] {
            std::swap(info.m_iOwnTriangle, info.m_iPartnerTriangle);
            std::swap(info.m_iOwnPart, info.m_iPartnerPart);
            std::swap(info.m_iOwnMaterial, info.m_iPartnerMaterial);
            std::swap(info.m_Normal, info.m_SecondNormal);
            ext.m_MotionN = -ext.m_MotionN;
        };
        swapSides();
        keep = partnerOwner->OnCollide(partner, mover, &info);
        const D3DXVECTOR3 partnerNormal = info.m_Normal;
        swapSides();
        // Without a separate second normal the two sides must stay opposite, so a normal the
        // partner's owner changed is carried over to the mover's side.
        if (!(ext.m_uMode & PHYSICS_CONTACT_NORMAL2))
            info.m_Normal = -partnerNormal;
    }
    APhysicsOwner* moverOwner = mover->HasFlag(PHYSICS_USER_CONTACT) ? FindOwner(mover, moverOwners) : nullptr;
    // The call stands before keep in the condition, so the mover's owner is told even when the
    // partner's has already refused.
    if (moverOwner)
        keep = moverOwner->OnCollide(mover, partner, &info) && keep;
    if (!keep)
        return false;
    // These values replace the geometry and friction direction in the contact, so a handler has to
    // change them through info. Surface parameters and mode bits it sets through m_pContact are
    // kept.
    FromVector(info.m_FrictionDirection, contact.fdir1);
    FromVector(info.m_Normal, contact.geom.normal);
    FromVector(info.m_SecondNormal, ext.m_Normal2);
    FromVector(info.m_Position, contact.geom.pos);
    contact.geom.depth = info.m_fDepth;
    return true;
}

// Makes the side with the higher strength class immovable for this contact by taking its body off
// the joint; its velocity is passed on as surface motion instead. This happens only when the
// weaker side has a body, so the joint never loses its last one. Equal classes change nothing.
void APhysicsManager::ApplyStrength(APhysicsObject* mover, APhysicsObject* partner, APhysicsContact& record,
                                    AQueuedContact& queued)
{
    const int a = mover->GetStrengthClass();
    const int b = partner->GetStrengthClass();
    dContact& contact = record.m_Contact;
    APhysicsObject* stronger = nullptr;
    dVector3 n;
    if (a > b && queued.m_Body2)
    {
        queued.m_Body1 = nullptr;
        queued.m_bMoverTouched = false;
        stronger = mover;
        for (int i = 0; i < 3; ++i)
            n[i] = contact.geom.normal[i];
    }
    else if (a < b && queued.m_Body1)
    {
        queued.m_Body2 = nullptr;
        queued.m_bPartnerTouched = false;
        stronger = partner;
        // The mover's normal is turned round so that n points from the stronger side's view, as
        // the copy above does for a stronger mover.
        for (int i = 0; i < 3; ++i)
            n[i] = -contact.geom.normal[i];
    }
    if (!stronger)
        return;
    const D3DXVECTOR3 v = GetLinearVelocity(stronger);
    const D3DXVECTOR3 normal = VectorFromOde(n);
    // With v (4,0,-3) and n (0,0,1), along is -3 and the normal motion 3, so the weaker side is
    // pushed away at the speed of approach. The remaining (4,0,0) gives friction direction (1,0,0)
    // and motion1 4.
    const float along = D3DXVec3Dot(&v, &normal);
    record.m_Extension.m_MotionN = -along;
    record.m_Extension.m_uMode |= PHYSICS_CONTACT_NORMAL_MOTION;
    D3DXVECTOR3 tangent = v - normal * along;
    const float length = D3DXVec3Length(&tangent);
    // Below this speed the direction would be mostly rounding noise, and at zero the division
    // would fail.
    if (length > 0.01f)
    {
        tangent /= length;
        if (D3DXVec3Dot(&v, &tangent) < 0.0f)
            tangent = -tangent;
        FromVector(tangent, contact.fdir1);
        contact.surface.motion1 = D3DXVec3Dot(&v, &tangent);
        contact.surface.motion2 = 0;
        contact.surface.mode |= dContactFDir1 | dContactMotion1;
    }
}

// Turns one mover's records into queued contacts: hidden edges go first, then each remaining
// record is smoothed or merged, given its surface, shown to the handlers and queued. The ODE
// joints themselves are made later by CreateQueuedContacts.
void APhysicsManager::BuildContactJoints(APhysicsObject* mover, APhysicsContact* records, int count)
{
    // A capped cylinder pushes along its own axis.
    const bool capsule = mover->GetGeom() && dGeomGetClass(mover->GetGeom()) == dCapsuleClass;
    dVector3 capsuleAxis = {0, 0, 1, 0};
    if (capsule)
    {
        // ODE stores rotations as rows of four, so elements 2, 6 and 10 are the third column: the
        // capsule's local z axis in world space.
        const dReal* r = dGeomGetRotation(mover->GetGeom());
        for (int i = 0; i < 3; ++i)
            capsuleAxis[i] = r[i * 4 + 2];
    }

    DiscardHiddenEdges(records, count);
    const bool grouped = PartnersGrouped(records, count);
    const D3DXVECTOR3 moverPosition = mover->GetPosition();
    // A capped cylinder on meshes keeps one contact.
    const int chosen = capsule ? ChooseCapsuleContact(moverPosition, records, count) : -1;
    // With record 3 chosen the loop covers 3 to 4, so the mover's other contacts, mesh or not, are
    // skipped.
    const int first = chosen >= 0 ? chosen : 0;
    const int end = chosen >= 0 ? chosen + 1 : count;

    bool crusherMet = false;
    dBodyID moverBody = mover->GetBody();
    AOwnerCache moverOwners;
    AOwnerCache partnerOwners;
    int runFirst = 0;
    // An empty run, so the first pass of the loop works out the real one.
    int runEnd = first;
    for (int i = first; i < end; ++i)
    {
        APhysicsContact& d = records[i];
        APhysicsObject* partner = d.m_pPartner;
        dContact& contact = d.m_Contact;
        if (i >= runEnd)
        {
            // Grouped records of a partner are its run from here; the sum
            // adds the same depths in the same order either way.
            runEnd = i + 1;
            while (grouped && runEnd < count && records[runEnd].m_pPartner == partner)
                ++runEnd;
            // Records A A B give the runs 0 to 2 and 2 to 3. When partners are mixed the run is
            // the whole array, and SmoothDepth picks out the partner's records itself.
            runFirst = grouped ? i : 0;
            runEnd = grouped ? runEnd : count;
        }
        if (chosen < 0 && !d.m_bMeshContact && !d.m_bDiscarded)
            SmoothDepth(records, runFirst, runEnd, i);
        if (chosen < 0 && d.m_bMeshContact && !d.m_bDiscarded)
            MergeMeshContacts(moverPosition, records, count, i);
        // Tested after the merge, because MergeMeshContacts can discard this very record as one
        // face of a thin wall.
        if (d.m_bDiscarded)
            continue;
        if (capsule && chosen < 0)
            for (int k = 0; k < 3; ++k)
                contact.geom.normal[k] = capsuleAxis[k];
        // Set once the normal is final, so the handlers start from two exactly opposite normals.
        for (int k = 0; k < 3; ++k)
            d.m_Extension.m_Normal2[k] = -contact.geom.normal[k];

        const int partnerPart = GetPartnerPart(d);
        const int partnerMaterial = GetPartnerMaterial(d, partnerPart);
        contact.surface.mode = dContactApprox1_1 | dContactApprox1_2;
        contact.surface.mu = GetSurfaceFriction(mover->GetSurfaceMaterial(), partnerMaterial);
        contact.surface.bounce = g_CheatSuperBounce ? 0.85 : GetSurfaceBounce(mover->GetSurfaceMaterial(), partnerMaterial);
        if (contact.surface.bounce > 0)
        {
            contact.surface.mode |= dContactBounce;
            contact.surface.bounce_vel = 0.01;
        }

        // A refused record is not queued and keeps m_bJointCreated unset, so it cannot count
        // towards crushing either.
        if ((mover->HasFlag(PHYSICS_USER_CONTACT) || partner->HasFlag(PHYSICS_USER_CONTACT)) &&
            !RunHandlers(mover, partner, d, partnerPart, partnerMaterial, moverOwners, partnerOwners))
            continue;

        AQueuedContact& queued = m_ContactQueue.emplace_back();
        queued.m_Body1 = moverBody;
        queued.m_Body2 = partner->GetBody();
        queued.m_pMover = mover;
        queued.m_pPartner = partner;
        queued.m_bMoverTouched = true;
        queued.m_bPartnerTouched = true;
        // Comes after the handlers, so its motion overrides theirs, and before the copy below,
        // because it changes the record's contact and not the queued one.
        ApplyStrength(mover, partner, d, queued);

        // A sleeping body would not respond to a moving surface, so both bodies are woken.
        if ((contact.surface.mode & (dContactMotion1 | dContactMotion2)) ||
            (d.m_Extension.m_uMode & PHYSICS_CONTACT_NORMAL_MOTION))
        {
            if (moverBody)
                dBodyEnable(moverBody);
            if (dBodyID partnerBody = partner->GetBody())
                dBodyEnable(partnerBody);
        }

        queued.m_Contact = contact;
        queued.m_Extension = d.m_Extension;
        d.m_bJointCreated = true;
        if (partner->HasFlag(PHYSICS_CRUSHER))
            crusherMet = true;
    }
    // Waits until the loop is done, since the opposing contact may come after the crusher's in the
    // array.
    if (crusherMet && IsCrushed(mover, records, count))
        mover->SetCrushed(true);
}

// Reports a mover caught between a crusher and something opposite that is either another crusher
// or has no body. Only records that were queued count.
bool APhysicsManager::IsCrushed(APhysicsObject*, const APhysicsContact* records, int count) const
{
    for (int i = 0; i < count; ++i)
    {
        const APhysicsContact& a = records[i];
        if (!a.m_bJointCreated || !a.m_pPartner->HasFlag(PHYSICS_CRUSHER))
            continue;
        for (int j = 0; j < count; ++j)
        {
            const APhysicsContact& b = records[j];
            if (j == i || !b.m_bJointCreated)
                continue;
            if (b.m_pPartner->GetBody() && !b.m_pPartner->HasFlag(PHYSICS_CRUSHER))
                continue;
            // For unit normals, below -0.5 means more than 120 degrees apart. A floor (0,0,1) and
            // a press (0,0,-1) give -1 and crush; a floor and an upright wall give 0 and do not.
            if (Dot(a.m_Contact.geom.normal, b.m_Contact.geom.normal) < -0.5)
                return true;
        }
    }
    return false;
}

// Makes and attaches an ODE joint for each queued contact that still has a mover, then tells the
// owners. The step must not be zero, as its inverse scales the depth correction.
void APhysicsManager::CreateQueuedContacts(dReal step)
{
    const dReal fps = 1 / step;
    const dReal worldErp = dWorldGetERP(m_World);
    AOwnerCache moverOwners;
    AOwnerCache partnerOwners;
    for (AQueuedContact& queued : m_ContactQueue)
    {
        if (!queued.m_pMover)
            continue;
        // The queue is cleared afterwards: its contact is changed in place.
        dContact& contact = queued.m_Contact;
        const APhysicsContactExtension& ext = queued.m_Extension;
        const bool normal2 = (ext.m_uMode & PHYSICS_CONTACT_NORMAL2) != 0;
        // ODE gives body 2 the negated row; only a one-body contact can take
        // the second normal exactly.
        if (!queued.m_Body1 && normal2)
            for (int k = 0; k < 3; ++k)
                contact.geom.normal[k] = -ext.m_Normal2[k];

        // The row as ODE builds it: on the first attached body along n1.
        dBodyID first = queued.m_Body1 ? queued.m_Body1 : queued.m_Body2;
        // When only body 2 is attached it becomes the first body, and n1 is turned round to match,
        // so the velocity below is measured along the row in either case.
        dBodyID second = queued.m_Body1 ? queued.m_Body2 : nullptr;
        dVector3 n1;
        for (int k = 0; k < 3; ++k)
            n1[k] = queued.m_Body1 ? contact.geom.normal[k] : -contact.geom.normal[k];
        // Ends up as the relative velocity along n1, negative while the sides approach: a lone
        // body moving at 2 against n1 gives -2.
        dReal velocity = 0;
        if (first)
            velocity += PointVelocityAlong(first, contact.geom.pos, n1);
        if (second)
            velocity -= PointVelocityAlong(second, contact.geom.pos, n1);

        // Filled before the surface mode is rewritten below, because the bounce and soft ERP bits
        // are still needed here.
        APhysicsRowTargetInput input;
        input.m_MotionN = (ext.m_uMode & PHYSICS_CONTACT_NORMAL_MOTION) ? ext.m_MotionN : 0;
        input.m_Depth = contact.geom.depth;
        input.m_Fps = fps;
        input.m_Erp = (contact.surface.mode & dContactSoftERP) ? contact.surface.soft_erp : worldErp;
        input.m_SurfaceLayer = kPhysicsSurfaceLayer;
        input.m_MaxCorrectingVel = kPhysicsMaxCorrectingVel;
        input.m_bBounce = (contact.surface.mode & dContactBounce) != 0;
        input.m_Bounce = contact.surface.bounce;
        input.m_BounceVel = contact.surface.bounce_vel;
        input.m_Velocity = velocity;

        // The whole target goes into motionN. Bounce is switched off and ERP set to 0, or ODE
        // would add its own rebound and depth correction on top.
        contact.surface.mode = (contact.surface.mode & ~dContactBounce) | dContactSoftERP | dContactMotionN;
        contact.surface.soft_erp = 0;
        // At a step of 0.02, ERP 0.2 and 0.01 of depth beyond the layer, the push is 50 x 0.2 x
        // 0.01 = 0.1 if the cap allows it. A bounce of 0.5 at velocity -4 asks for 2, and the
        // larger value wins.
        contact.surface.motionN = ComputeContactRowTarget(input);

        dJointID joint = dJointCreateContact(m_World, m_ContactGroup, &contact);
        dJointAttach(joint, queued.m_Body1, queued.m_Body2);
        APhysicsObject* mover = queued.m_pMover;
        APhysicsObject* partner = queued.m_pPartner;
        mover->SetFlag(PHYSICS_TOUCHED_THIS_STEP, queued.m_bMoverTouched);
        partner->SetFlag(PHYSICS_TOUCHED_THIS_STEP, queued.m_bPartnerTouched);
        // Owners are called once the joint is attached, so they receive it complete with its
        // bodies.
        if (queued.m_bMoverTouched)
            if (APhysicsOwner* owner = FindOwner(mover, moverOwners))
                owner->OnContact(mover, partner, joint);
        // The mover's owner may have destroyed either object.
        if (queued.m_bPartnerTouched && queued.m_pPartner && queued.m_pMover)
            if (APhysicsOwner* owner = FindOwner(partner, partnerOwners))
                owner->OnContact(partner, mover, joint);
    }
    m_ContactQueue.clear();
}
