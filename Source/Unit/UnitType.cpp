#include "Unit/UnitType.h"

#include "Gimbrel/String.h"
#include "Unit/UnitMemory.h"

AUnitTypeManager* g_pUnitTypeManager = nullptr;

GIMBREL_REGISTER_CREATABLE(AUnitType, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(AUnitTypeManager, ACommonManager, GIMBREL_FACTORY(AUnitTypeManager), 1, -10,
                          &g_pUnitTypeManager, nullptr)

AUnitType::AUnitType()
    : m_Name{}, m_TypeIndex(-1), m_pClass(nullptr), m_pGhostClass(nullptr), m_bStationary(false),
      m_bDisposalObject(false)
{
}

AUnitType::~AUnitType() = default;

void AUnitType::SetName(const char* name)
{
    Gimbrel::CopyString(m_Name, sizeof(m_Name), name ? name : "");
}

AUnitTypeManager::AUnitTypeManager()
    : m_Names(NameKeyLess(), Gimbrel::GetAllocator(kUnitMemoryGroup)),
      m_Types(Gimbrel::TStdAllocator<AUnitType*>(Gimbrel::GetAllocator(kUnitMemoryGroup)))
{
    g_pUnitTypeManager = this;
}

AUnitTypeManager::~AUnitTypeManager()
{
    for (AUnitType* type : m_Types)
        delete type;
    m_Types.clear();
    m_Names.clear();
    if (g_pUnitTypeManager == this)
        g_pUnitTypeManager = nullptr;
}

void AUnitTypeManager::AddType(AUnitType* type)
{
    type->m_TypeIndex = int(m_Types.size());
    m_Types.push_back(type);
    m_Names.emplace(type->GetName(), type);
}

AUnitType* AUnitTypeManager::FindType(const char* name) const
{
    if (!name)
        return nullptr;
    ANameMap::const_iterator found = m_Names.find(name);
    return found == m_Names.end() ? nullptr : found->second;
}
