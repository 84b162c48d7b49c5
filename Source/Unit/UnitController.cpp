/*
 * Registers the controller classes, gives controllers their owner in its concrete type and rotates
 * vectors by a quaternion.
 */
#include "Unit/UnitController.h"

#include "Gimbrel/Geometry.h"
#include "Unit/UnitControllable.h"

GIMBREL_REGISTER_CREATABLE(ABaseUnitController, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(ACLUnitController, ABaseUnitController)
GIMBREL_REGISTER_CREATABLE(ASVUnitController, ABaseUnitController)

ACLUnitControllable* ACLUnitController::GetOwner() const
{
    // The cast is unchecked, so a client controller's owner must really be an ACLUnitControllable.
    return static_cast<ACLUnitControllable*>(m_pOwner);
}

ASVUnitControllable* ASVUnitController::GetOwner() const
{
    return static_cast<ASVUnitControllable*>(m_pOwner);
}

D3DXVECTOR3 RotatedBy(const D3DXQUATERNION& q, const D3DXVECTOR3& v)
{
    D3DXVECTOR4 out;
    QuatRotateVector(&out, q, v);
    return D3DXVECTOR3(out.x, out.y, out.z);
}
