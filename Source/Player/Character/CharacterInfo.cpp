#include "Player/Character/CharacterInfo.h"

#include "Gimbrel/String.h"
#include "Player/Character/CharacterAction.h"

GIMBREL_REGISTER_CLASS_EX(ACharacterInfo, Gimbrel::TObject, GIMBREL_FACTORY(ACharacterInfo), 2, 0,
                          nullptr, nullptr)

ACharacterInfo::ACharacterInfo() = default;
ACharacterInfo::~ACharacterInfo() = default;

ACharacterInfo::ACharacterInfo(const ACharacterInfo& other) : Gimbrel::TObject()
{
    *this = other;
}

ACharacterInfo& ACharacterInfo::operator=(const ACharacterInfo& other)
{
    if (this != &other)
    {
        Gimbrel::CopyString(m_Name, sizeof(m_Name), other.m_Name);
        m_Colour = other.m_Colour;
        m_Appearance = other.m_Appearance;
    }
    return *this;
}

void ACharacterInfo::SetName(const char* name)
{
    Gimbrel::CopyString(m_Name, sizeof(m_Name), name ? name : "");
    m_Dirty |= DIRTY_LOOK;
}

void ACharacterInfo::SetColour(std::uint32_t colour)
{
    m_Colour = colour;
    m_Dirty |= DIRTY_LOOK;
}

void ACharacterInfo::SetAppearance(std::uint32_t appearance)
{
    m_Appearance = appearance;
    m_Dirty |= DIRTY_LOOK;
}

bool ACharacterInfo::CanApplyAction(const ACharacterAction& action) const
{
    switch (action.Kind)
    {
    case ACharacterAction::KIND_DROP:
        return HasHeldItem();
    case ACharacterAction::KIND_BOX:
    case ACharacterAction::KIND_EQUIPMENT:
        return action.UnitSlot >= 0 && action.UnitSlot < GetUnitCount();
    default:
        return false;
    }
}

bool ACharacterInfo::ApplyAction(const ACharacterAction& action)
{
    // Every action that passes the check moves an item, and no item exists
    // without the inventory: nothing passes yet.
    return CanApplyAction(action);
}
