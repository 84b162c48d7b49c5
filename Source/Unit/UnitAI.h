// Computer drivers: the AI type data names the driver class of a unit type,
// and makes a driver for each computer-driven unit of the type.
#pragma once

#include "Gimbrel/Object.h"
#include "Unit/UnitTypeData.h"

class ASVUnitControllable;
class AUnitAITypeData;

class AUnitAI : public Gimbrel::TObject
{
    GIMBREL_CLASS(AUnitAI)
public:
    AUnitAI() = default;
    ~AUnitAI() override = default;

    // False: the driver cannot run and is dropped.
    virtual bool Start() { return true; }
    virtual void Update(float) {}

    ASVUnitControllable* GetUnit() const { return m_pUnit; }
    AUnitAITypeData* GetTypeData() const { return m_pTypeData; }
    void Attach(ASVUnitControllable* unit, AUnitAITypeData* data)
    {
        m_pUnit = unit;
        m_pTypeData = data;
    }

protected:
    ASVUnitControllable* m_pUnit = nullptr;
    AUnitAITypeData* m_pTypeData = nullptr;
};

class AUnitAITypeData : public AUnitTypeData
{
    GIMBREL_CLASS(AUnitAITypeData)
public:
    static constexpr int kClassNameSize = 101;

    // "Class": a class derived from AUnitAI; a missing or unknown one leaves
    // the type without a driver (a warning, not a failure).
    bool Load(Gimbrel::TXmlReader& reader) override;
    // A started driver of the class for the unit; null without a class or
    // when it does not start.
    AUnitAI* CreateAI(ASVUnitControllable* unit);

    Gimbrel::TClassInfo* GetAIClass() const { return m_pAIClass; }

private:
    Gimbrel::TClassInfo* m_pAIClass = nullptr;
};
