#include "Unit/UnitAI.h"

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Unit/UnitMemory.h"

GIMBREL_REGISTER_CREATABLE(AUnitAI, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(AUnitAITypeData, AUnitTypeData)

bool AUnitAITypeData::Load(Gimbrel::TXmlReader& reader)
{
    const bool result = AUnitTypeData::Load(reader);
    char name[kClassNameSize] = {};
    reader.ReadString(name, sizeof(name), "Class", false);
    m_pAIClass = *name ? AUnitAI::StaticClassInfo()->FindByName(name) : nullptr;
    if (m_pAIClass && !m_pAIClass->GetFactory())
        m_pAIClass = nullptr;
    if (!m_pAIClass)
        LogWarning("Failed to find AI class '%s'\n", name);
    return result;
}

AUnitAI* AUnitAITypeData::CreateAI(ASVUnitControllable* unit)
{
    if (!m_pAIClass)
        return nullptr;
    AUnitAI* ai = static_cast<AUnitAI*>(m_pAIClass->GetFactory()(Gimbrel::GetAllocator(kUnitMemoryGroup)));
    if (!ai)
        return nullptr;
    ai->Attach(unit, this);
    if (!ai->Start())
    {
        delete ai;
        return nullptr;
    }
    return ai;
}
