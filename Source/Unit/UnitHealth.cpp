/*
 * Registers the health components of both sides and sets the starting health values.
 */
#include "Unit/UnitHealth.h"

// Never made through the registry: the records carry the root's factory.
GIMBREL_REGISTER_CLASS_EX(ABaseUnitHealthComponent, Gimbrel::TObject, GIMBREL_FACTORY(Gimbrel::TObject), 1, 0,
                          nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(ACLUnitHealthComponent, ABaseUnitHealthComponent, GIMBREL_FACTORY(Gimbrel::TObject), 1,
                          0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(ASVUnitHealthComponent, ABaseUnitHealthComponent, GIMBREL_FACTORY(Gimbrel::TObject), 1,
                          0, nullptr, nullptr)

ABaseUnitHealthComponent::ABaseUnitHealthComponent()
{
    // The loop variable is a reference, so the assignment reaches the array itself; with a plain
    // float only copies would change.
    for (float& value : m_Values)
        value = kInitialValue;
}
