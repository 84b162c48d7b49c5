// Spawners: server units without physics or ghost that keep a number of
// units alive at their place, one slot per unit. A slot whose unit is gone
// gets a new one near the spawner, one creation per update with the spawn
// delay after each. Level conversion sets them up through the setters.
#pragma once

#include <vector>

#include "Gimbrel/Geometry.h"
#include "Unit/Unit.h"

class ASVUnitSpawn : public ASVUnit
{
    GIMBREL_CLASS(ASVUnitSpawn)
public:
    static constexpr float kRadius = 10.0f;
    static constexpr float kDefaultRange = 2.0f;
    static constexpr float kDefaultDelay = 5.0f;
    // Seconds between walks while every slot holds a unit.
    static constexpr float kWalkPeriod = 1.0f;

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    // The new unit, or null.
    virtual AUnit* SpawnOne();

    // Exactly that many slots (a count below 0 is logged and taken as 0);
    // dropped slots' units are no longer watched.
    virtual void SetSpawnCount(int count);
    virtual void SetSpawnDelay(float seconds);
    virtual void SetInitialDelay(float seconds);
    // The x and y ranges; z keeps its value.
    virtual void SetRandomRange(float range);

    int GetSpawnCount() const { return int(m_Slots.size()); }
    AUnitId GetSlot(int index) const { return m_Slots[std::size_t(index)]; }
    float GetSpawnDelay() const { return m_SpawnDelay; }
    float GetSpawnTimer() const { return m_SpawnTimer; }
    const D3DXVECTOR3& GetRandomRange() const { return m_RandomRange; }

protected:
    // Create data at the spawner's place and section, identity rotation.
    void FillCreateData(AUnitCreateData& data, const D3DXVECTOR3& position) const;
    AUnit* CreateOnServer(AUnitType* type, AUnitCreateData& data) const;

    ABoundingSphere m_Sphere;
    D3DXVECTOR3 m_RandomRange{kDefaultRange, kDefaultRange, kDefaultRange};
    float m_SpawnTimer = 0.0f;
    float m_SpawnDelay = kDefaultDelay;
    std::vector<AUnitId> m_Slots;
};

class ASVUnitSpawnPowerUp : public ASVUnitSpawn
{
    GIMBREL_CLASS(ASVUnitSpawnPowerUp)
public:
    // Power-ups appear straight above the spawner, up to this much higher.
    static constexpr float kDropHeight = 20.0f;

    // A "powerup_generic" of the spawner's kind; the random range is unused.
    AUnit* SpawnOne() override;
    virtual void SetPowerUpKind(int kind);
    int GetPowerUpKind() const { return m_PowerUpKind; }

protected:
    int m_PowerUpKind = 0;
};
