/*
 * Keeps the state of one shape and converts between ODE's conventions and D3DX's. The object holds
 * a geom handle, its own copy of the position, a cached bounding box and a flag word; the body is
 * reached through the geom, and the rotation is read from the geom at each call. The box is
 * refreshed on demand, when the dirty flag is set.
 */
#include "Physics/PhysicsObject.h"

#include <cmath>
#include <limits>

GIMBREL_REGISTER_CREATABLE(APhysicsObject, Gimbrel::TObject)

APhysicsJointData::APhysicsJointData()
{
    // -1 means not set, but the stops and Vel are applied whatever their sign, so they need real
    // defaults: no limit either way and a speed of 0.
    for (auto& axis : m_Params)
    {
        for (float& value : axis)
            value = -1.0f;
        axis[PHYSICS_PARAM_LO_STOP] = -std::numeric_limits<float>::infinity();
        axis[PHYSICS_PARAM_HI_STOP] = std::numeric_limits<float>::infinity();
        axis[PHYSICS_PARAM_VEL] = 0.0f;
    }
}

APhysicsObject::APhysicsObject()
    : m_Position(0.0f, 0.0f, 0.0f), m_fRadius(0.0f), m_Bounds{}, m_uFlags(PHYSICS_BOUNDS_DIRTY),
      m_Geom(nullptr), m_iSurfaceMaterial(0), m_pCollisionModelInstance(nullptr),
      m_fLinearDamping(0.0f), m_fAngularDamping(0.0f)
{
}

D3DXQUATERNION APhysicsObject::GetOrientation() const
{
    if (!m_Geom || HasFlag(PHYSICS_INVALID))
        return D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    dQuaternion q;
    dGeomGetQuaternion(m_Geom, q);
    return QuaternionFromOde(q);
}

D3DXVECTOR3 APhysicsObject::GetPosition() const
{
    // With a geom offset the body's position is not the geom's; GetTransform uses the stored one
    // instead.
    if (dBodyID body = GetBody())
    {
        const dReal* p = dBodyGetPosition(body);
        return D3DXVECTOR3(float(p[0]), float(p[1]), float(p[2]));
    }
    return m_Position;
}

D3DXMATRIX APhysicsObject::GetTransform() const
{
    const D3DXQUATERNION q = GetOrientation();
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    m._41 = m_Position.x;
    m._42 = m_Position.y;
    m._43 = m_Position.z;
    return m;
}

void APhysicsObject::UpdateBounds()
{
    if (m_Geom)
    {
        dReal aabb[6];
        dGeomGetAABB(m_Geom, aabb);
        for (int i = 0; i < 6; ++i)
            m_Bounds[i] = float(aabb[i]);
    }
    // Without a geom the old bounds stay, yet count as up to date.
    SetFlag(PHYSICS_BOUNDS_DIRTY, false);
}

void APhysicsObject::SetStrengthClass(int strengthClass)
{
    SetFlag(PHYSICS_STRENGTH_CLASS_1, strengthClass == 1);
    SetFlag(PHYSICS_STRENGTH_CLASS_2, strengthClass == 2);
}

int APhysicsObject::GetStrengthClass() const
{
    if (HasFlag(PHYSICS_STRENGTH_CLASS_1))
        return 1;
    if (HasFlag(PHYSICS_STRENGTH_CLASS_2))
        return 2;
    return 0;
}

void QuaternionToOde(const D3DXQUATERNION& q, dQuaternion out)
{
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

D3DXQUATERNION QuaternionFromOde(const dReal* q)
{
    return D3DXQUATERNION(float(q[1]), float(q[2]), float(q[3]), float(q[0]));
}

// dMatrix3 rows are padded to four: element (i, j) is r[i * 4 + j].
D3DXMATRIX RotationFromOde(const dReal* r)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // The indices swap because ODE multiplies column vectors: r[1], row 0 column 1, lands in m(1,
    // 0).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(j, i) = float(r[i * 4 + j]);
    return m;
}

void RotationToOde(const D3DXMATRIX& m, dMatrix3 out)
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out[i * 4 + j] = m(j, i);
        out[i * 4 + 3] = 0.0;
    }
}
