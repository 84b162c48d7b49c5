// A character record (placeholder: an empty character).
#pragma once

#include "Gimbrel/Object.h"

class ACharacterInfo : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACharacterInfo)
public:
    ACharacterInfo();
    ~ACharacterInfo() override;
    ACharacterInfo(const ACharacterInfo& other);
    // Copies everything.
    ACharacterInfo& operator=(const ACharacterInfo& other);
};
