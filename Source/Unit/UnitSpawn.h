// Spawners: server units that keep a number of units of their spawn types
// alive. Level conversion sets them up through these setters.
#pragma once

#include "Unit/Unit.h"

class ASVUnitSpawn : public ASVUnit
{
    GIMBREL_CLASS(ASVUnitSpawn)
public:
    virtual void SetSpawnCount(int count);
    virtual void SetSpawnDelay(float seconds);
    virtual void SetInitialDelay(float seconds);
    virtual void SetRandomRange(float range);

    int GetSpawnCount() const { return m_SpawnCount; }
    float GetSpawnDelay() const { return m_SpawnDelay; }
    float GetSpawnTimer() const { return m_SpawnTimer; }
    float GetRandomRange() const { return m_RandomRange; }

protected:
    int m_SpawnCount = 0;
    float m_SpawnDelay = 0.0f;
    float m_SpawnTimer = 0.0f;
    float m_RandomRange = 0.0f;
};

class ASVUnitSpawnPowerUp : public ASVUnitSpawn
{
    GIMBREL_CLASS(ASVUnitSpawnPowerUp)
public:
    virtual void SetPowerUpKind(int kind);
    int GetPowerUpKind() const { return m_PowerUpKind; }

protected:
    int m_PowerUpKind = 0;
};
