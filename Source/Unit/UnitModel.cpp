#include "Unit/UnitModel.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"

GIMBREL_REGISTER_CREATABLE(AUnitCreateData_Model, AUnitCreateData)
GIMBREL_REGISTER_CREATABLE(AUnitCreateData_Meld, AUnitCreateData_Model)
GIMBREL_REGISTER_CLASS(ASVUnitModel, ASVUnit)
GIMBREL_REGISTER_CLASS(ASVUnitMeld, ASVUnitModel)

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
