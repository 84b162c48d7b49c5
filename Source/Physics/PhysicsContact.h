// Contact records, what unit handlers see of a contact, and the target
// velocity of a contact's normal row.
#pragma once

#include <cstdint>

#include <ode/ode.h>

#include "Platform/Math/D3DXMath.h"

class APhysicsObject;

// Contact modes of our own, kept beside ODE's surface mode.
enum EPhysicsContactMode : uint32_t
{
    // Add motionN to the normal row's target velocity.
    PHYSICS_CONTACT_NORMAL_MOTION = 0x1,
    // Body 2's normal row uses normal2 instead of the negated normal.
    PHYSICS_CONTACT_NORMAL2 = 0x2,
};

// What a contact carries beyond ODE's record.
struct APhysicsContactExtension
{
    uint32_t m_uMode = 0;
    dReal m_MotionN = 0;
    dVector3 m_Normal2 = {0, 0, 0, 0};
};

// One record of the per-mover contact buffer. CollidePair clears every field
// but the contact geometry itself: a new field is cleared there too.
struct APhysicsContact
{
    D3DXVECTOR4 m_FaceNormal;
    D3DXVECTOR4 m_FaceCentroid;
    dContact m_Contact;
    APhysicsContactExtension m_Extension;
    APhysicsObject* m_pPartner;
    bool m_bJointCreated;
    bool m_bMeshContact;
    bool m_bDiscarded;
};

// One contact as a unit's handler sees it, from the unit's side.
struct AContactInfo
{
    D3DXVECTOR3 m_FrictionDirection;
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Normal;
    D3DXVECTOR3 m_SecondNormal;
    float m_fDepth;
    // The contact itself, for the surface parameters and mode bits.
    dContact* m_pContact;
    APhysicsContactExtension* m_pExtension;
    int32_t m_iOwnTriangle;
    int32_t m_iPartnerTriangle;
    int32_t m_iOwnPart;
    int32_t m_iPartnerPart;
    int32_t m_iOwnMaterial;
    int32_t m_iPartnerMaterial;
};

// What the normal row of a contact aims at.
struct APhysicsRowTargetInput
{
    dReal m_MotionN = 0;         // 0 without normal motion
    dReal m_Depth = 0;
    dReal m_Fps = 0;             // 1 / step
    dReal m_Erp = 0;             // soft ERP, or the world's
    dReal m_SurfaceLayer = 0;
    dReal m_MaxCorrectingVel = 0;
    bool m_bBounce = false;
    dReal m_Bounce = 0;
    dReal m_BounceVel = 0;
    dReal m_Velocity = 0;        // current velocity along the row
};

// m + min(max correcting velocity, fps x erp x max(0, depth - layer)), and
// with a bounce that the incoming velocity u exceeds, at least m - bounce x u.
dReal ComputeContactRowTarget(const APhysicsRowTargetInput& input);
