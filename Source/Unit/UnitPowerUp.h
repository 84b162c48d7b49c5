// Power-ups: the create data of a power-up unit.
#pragma once

#include "Unit/Unit.h"

class AUnitCreateData_PowerUp : public AUnitCreateData
{
    GIMBREL_CLASS(AUnitCreateData_PowerUp)
public:
    int m_PowerUpType = 0;
};
