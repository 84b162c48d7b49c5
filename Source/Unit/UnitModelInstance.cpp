/*
 * Places an instance of one of a unit type's models at a position and rotation.
 */
#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"
#include "Unit/UnitTypeData.h"

bool AUnitModelTypeData::CreateModelInstance(int i, AModelInstance* instance, const D3DXVECTOR3& position,
                                             const D3DXQUATERNION& rotation) const
{
    // An index out of range or a missing model manager gives a null model, which is still passed
    // to CreateDefault; the method returns true either way.
    AModel* model = g_pModelManager && i >= 0 && i < m_ModelCount ? g_pModelManager->GetModel(m_Models[i].m_Name, 0)
                                                                  : nullptr;
    D3DXMATRIX transform;
    D3DXMatrixRotationQuaternion(&transform, &rotation);
    transform._41 = position.x;
    transform._42 = position.y;
    transform._43 = position.z;
    instance->CreateDefault(model, transform);
    return true;
}
