#include "Player/Character/CharacterInfo.h"

GIMBREL_REGISTER_CLASS_EX(ACharacterInfo, Gimbrel::TObject, GIMBREL_FACTORY(ACharacterInfo), 2, 0,
                          nullptr, nullptr)

ACharacterInfo::ACharacterInfo() = default;
ACharacterInfo::~ACharacterInfo() = default;
ACharacterInfo::ACharacterInfo(const ACharacterInfo&) : Gimbrel::TObject() {}

ACharacterInfo& ACharacterInfo::operator=(const ACharacterInfo&)
{
    return *this;
}
