#include "Unit/UnitSpawn.h"

#include <algorithm>

#include "Unit/UnitPowerUp.h"

GIMBREL_REGISTER_CREATABLE(ASVUnitSpawn, ASVUnit)
GIMBREL_REGISTER_CREATABLE(ASVUnitSpawnPowerUp, ASVUnitSpawn)
GIMBREL_REGISTER_CREATABLE(AUnitCreateData_PowerUp, AUnitCreateData)

void ASVUnitSpawn::SetSpawnCount(int count)
{
    // A level's value is passed unchecked; there are never fewer than none.
    m_SpawnCount = std::max(count, 0);
}

void ASVUnitSpawn::SetSpawnDelay(float seconds)
{
    m_SpawnDelay = seconds;
}

void ASVUnitSpawn::SetInitialDelay(float seconds)
{
    m_SpawnTimer = seconds;
}

void ASVUnitSpawn::SetRandomRange(float range)
{
    m_RandomRange = range;
}

void ASVUnitSpawnPowerUp::SetPowerUpKind(int kind)
{
    m_PowerUpKind = kind;
}
