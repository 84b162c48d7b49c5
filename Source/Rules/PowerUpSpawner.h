// Scatters generic power-ups over the level while a race or arena runs:
// every 2 s one attempt at a random room, at most 10 of its own at once.
#pragma once

#include "Gimbrel/Object.h"
#include "Unit/UnitId.h"

class AGameRulesCreateData;

class APowerUpSpawner : public Gimbrel::TObject
{
    GIMBREL_CLASS(APowerUpSpawner)
public:
    static constexpr int kSlotCount = 30;
    static constexpr int kMaxPowerUps = 10;
    static constexpr float kAttemptPeriod = 2.0f;
    static constexpr float kEdgeMargin = 1.0f;
    static constexpr float kRayLength = 40.0f;
    // The ground must lie further than this below the drop point.
    static constexpr float kMinDropHeight = 2.0f;
    static constexpr const char* kUnitType = "powerup_generic";

    APowerUpSpawner();
    ~APowerUpSpawner() override;

    void Start(const AGameRulesCreateData& data);
    // An attempt once more than the period has passed.
    void Update(float dt);
    // One drop into the first free slot, unless the maximum exist, the graph
    // has no rooms, or the drop point has no ground far enough below it.
    // Draws the room, then the two offsets, from g_Random.
    void TrySpawn();

    int GetMaximum() const { return m_Maximum; }
    AUnitId GetUnitId(int slot) const { return m_Units[slot]; }
    float GetTimer() const { return m_Timer; }

private:
    int m_SlotsInUse = 0;
    AUnitId m_Units[kSlotCount];
    int m_Maximum = 0;
    float m_Timer = 0.0f;
};
