// Power-ups and items. A power-up is a physics pick-up of one power-up kind
// that a player's vehicle collects by touching or overlapping it; its ghost
// spins and glows in the kind's colour (the mystery cycles through the
// others). Items are loot that pops up beside a unit and lies on the ground,
// passing through vehicles.
#pragma once

#include <cstdint>

#include "Particle/ParticleSystem.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitActiveGhost.h"

class AInventoryItem;

class AUnitCreateData_PowerUp : public AUnitCreateData
{
    GIMBREL_CLASS(AUnitCreateData_PowerUp)
public:
    int m_PowerUpType = 0;
};

class ASVUnitPowerUp : public ASVUnitActive
{
    GIMBREL_CLASS(ASVUnitPowerUp)
public:
    // A concrete kind: one of superspeed to superstrength, the mystery when
    // allowed and the freeze clock when the current rules' clock runs down;
    // each allowed kind in turn replaces the pick with chance 1 / its place.
    static int PickRandomType(bool allowMystery);

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    bool OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact) override;
    float GetDamageFactor(const D3DXVECTOR3&, const D3DXVECTOR3&) override { return 0.0f; }
    void WriteGhost(ANetworkBitStream& stream, int player, bool full) override;

    // The live table's player gets the kind (stacked onto what it holds),
    // the bodies around are woken and the power-up removes itself.
    void GiveTo(int player);
    // Every body of the units in the box of half extent twice the radius.
    void WakeNearbyBodies();

    int GetPowerUpType() const { return m_PowerUpType; }
    int GetCollectingPlayer() const { return m_CollectingPlayer; }

private:
    int m_CollectingPlayer = -1;
    int m_PowerUpType = 0;
};

class ACLUnitPowerUp : public ACLUnitActive
{
    GIMBREL_CLASS(ACLUnitPowerUp)
public:
    static constexpr float kSpinRate = 1.25f;
    static constexpr float kMysteryPeriod = 0.5f;
    static constexpr float kShownRadius = 5.0f;
    static constexpr float kDeathScale = 0.15f;

    ~ACLUnitPowerUp() override;

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    void Render(ARenderSceneEvent* event) override;
    // A full update starts with the kind + 1; a byte outside 1..8 fails the
    // read (a ghost that never had a kind is removed).
    void ReadGhost(ANetworkBitStream& stream, bool full, int extra) override;
    void UpdateColour() override;
    bool PrepareDeathEffect(AParticleSystemCreateData* data) override;
    void ApplyState(const AGhostState& state, const D3DXQUATERNION& rotation) override;

    // A "powerup" particle system following the ghost, in the shown colour.
    void StartGlow();
    // A new shown kind of 1..7, never the one shown before.
    void PickMysteryType();
    void ApplySpin();
    // The kind, or the cycling one for the mystery; -1 before the first.
    int GetShownType() const;
    std::uint32_t GetShownColour() const;

    int GetPowerUpType() const { return m_PowerUpType; }
    float GetSpinAngle() const { return m_SpinAngle; }
    float GetCycleTimer() const { return m_CycleTimer; }
    AParticleSystem* GetGlow() const { return m_Glow.Get(); }

private:
    // The models and the glow take the shown kind's colour.
    void RecolourGlow();

    int m_PowerUpType = -1;
    float m_CycleTimer = 0.0f;
    int m_MysteryShownType = -1;
    AParticleSystemHandle m_Glow;
    float m_SpinAngle = 0.0f;
};

class ASVUnitItem : public ASVUnitActive
{
    GIMBREL_CLASS(ASVUnitItem)
public:
    static constexpr float kPopImpulse = 5.0f;

    ~ASVUnitItem() override;

    bool Create(AUnitCreateData* data) override;
    // Contacts with controllables and other items are dropped.
    bool OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact) override;
    float GetDamageFactor(const D3DXVECTOR3&, const D3DXVECTOR3&) override { return 0.0f; }

    // Takes ownership.
    void SetInventoryItem(AInventoryItem* item);
    void SetCash(int amount) { m_Cash = amount; }
    AInventoryItem* GetInventoryItem() const { return m_pInventoryItem; }
    int GetCash() const { return m_Cash; }

private:
    AInventoryItem* m_pInventoryItem = nullptr;
    int m_Cash = 0;
};

// Distance of a dropped item from its unit, sideways and up.
constexpr float kItemDropDistance = 7.0f;

// An "item" unit beside the unit: 7 along its horizontal velocity turned a
// quarter about z (+y when it moves slower than 0.1) and 7 up. Null when
// the unit has no position or the item was not made.
ASVUnitItem* SpawnItemNear(AUnit* unit);
// The item next to the unit carries the inventory item (owned from then on;
// deleted when no item was made) or the cash.
ASVUnitItem* DropInventoryItem(AInventoryItem* item, AUnit* unit);
ASVUnitItem* DropCash(int amount, AUnit* unit);
