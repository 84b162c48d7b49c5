/*
 * Turns special material names into types, builds placement matrices, works out thrust pad speeds
 * and creates model and meld units on the server. CreateModelUnit and CreateMeldUnit both go
 * through CreateOfClass, which finds the type by name and checks its class before the server unit
 * manager creates the unit. The special material effect manager's methods here yield null, which
 * callers take as no effect or no sound.
 */
#include "Unit/UnitModel.h"

#include <algorithm>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Unit/SpcMatEffectManager.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"

GIMBREL_REGISTER_CREATABLE(AUnitCreateData_Model, AUnitCreateData)
GIMBREL_REGISTER_CREATABLE(AUnitCreateData_Meld, AUnitCreateData_Model)
GIMBREL_REGISTER_CREATABLE(ASVUnitModel, ASVUnit)
GIMBREL_REGISTER_CREATABLE(ASVUnitMeld, ASVUnitModel)
GIMBREL_REGISTER_CREATABLE(ACLUnitModel, ACLUnit)
GIMBREL_REGISTER_CREATABLE(ACLUnitMeld, ACLUnitModel)

const char* const kSpcMatTypeNames[SPCMAT_TYPE_COUNT] = {
    "none",     "bounce",   "thrustn",  "thruste",  "thrusts", "thrustw", "vthrustn",
    "vthruste", "vthrusts", "vthrustw", "sticky",   "ice",     "rubber",
};

int ParseSpcMatType(const char* text)
{
    if (!text)
        return SPCMAT_NONE;
    // The index found is the type, so the name table must keep the order of the SPCMAT values.
    // Case does not matter, and names are tried before numbers.
    for (int i = 0; i < SPCMAT_TYPE_COUNT; ++i)
        if (Gimbrel::CompareNoCase(text, kSpcMatTypeNames[i]) == 0)
            return i;
    int value = 0;
    if (!Gimbrel::ParseInt(text, value))
        return SPCMAT_NONE;
    // "40" gives 12 and "-3" gives 0, so the result can always index the name table.
    return std::clamp(value, 0, SPCMAT_TYPE_COUNT - 1);
}

D3DXMATRIX ModelPlacementMatrix(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation)
{
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &rotation);
    // D3DX matrices act on row vectors, so the translation sits in the fourth row, which the
    // rotation leaves at zero.
    m._41 = position.x;
    m._42 = position.y;
    m._43 = position.z;
    return m;
}

float ThrustPadSpeed(float data, float speed)
{
    // With data 10, full is 50: a speed of -5 jumps to 25, 10 rises to 22, 30 stays as it is and
    // 60 drops to 58.
    const float full = data * 5.0f;
    if (speed < 0.0f)
        return full / 2;
    if (speed < full / 2)
        return speed + (full - speed) * 0.3f;
    if (speed > full)
        return speed + (full - speed) * 0.2f;
    return speed;
}

ASpcMatEffectEntry* ASpcMatEffectManager::RenewEffect(int, int, bool, const D3DXMATRIX&, int,
                                                      ASpcMatEffectEntry* held)
{
    // The held entry is given up here, so the caller must replace its pointer with the result.
    ReleaseEffect(held);
    return nullptr;
}

void ASpcMatEffectManager::ReleaseEffect(ASpcMatEffectEntry*) {}

ASoundType* ASpcMatEffectManager::GetLoopSound(int)
{
    return nullptr;
}

ASoundType* ASpcMatEffectManager::GetOnSound(int)
{
    return nullptr;
}

ASoundType* ASpcMatEffectManager::GetOffSound(int)
{
    return nullptr;
}

AUnitCreateData_Model::AUnitCreateData_Model()
{
    m_ModelName[0] = '\0';
}

void AUnitCreateData_Model::SetModelName(const char* name)
{
    Gimbrel::CopyString(m_ModelName, sizeof(m_ModelName), name ? name : "");
}

namespace
{

AUnit* CreateOfClass(const char* typeName, AUnitCreateData* data, const Gimbrel::TClassInfo* unitClass,
                     const char* invalidFormat)
{
    AUnitType* type = g_pUnitTypeManager ? g_pUnitTypeManager->FindType(typeName) : nullptr;
    if (!type)
    {
        LogWarning("Failed to find unit type '%s' for model class\n", typeName ? typeName : "");
        return nullptr;
    }
    // This check is what makes the static_cast in the two callers valid. A meld type also passes
    // as a model, since ASVUnitMeld derives from ASVUnitModel.
    if (!type->GetClass() || !type->GetClass()->IsKindOf(unitClass))
    {
        LogWarning(invalidFormat, typeName);
        return nullptr;
    }
    return g_pServerUnitManager ? g_pServerUnitManager->CreateUnit(type, data) : nullptr;
}

} // namespace

ASVUnitModel* CreateModelUnit(const char* typeName, AUnitCreateData_Model* data)
{
    return static_cast<ASVUnitModel*>(
        CreateOfClass(typeName, data, ASVUnitModel::StaticClassInfo(), "Invalid unit type '%s' for model class\n"));
}

ASVUnitMeld* CreateMeldUnit(const char* typeName, AUnitCreateData_Meld* data)
{
    return static_cast<ASVUnitMeld*>(
        CreateOfClass(typeName, data, ASVUnitMeld::StaticClassInfo(), "Invalid unit type '%s' for meld class\n"));
}
