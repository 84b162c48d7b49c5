// The arena kind: last player standing with 1, 3 or 10 lives, and the
// endless demo arena behind the main menu.
#pragma once

#include "Rules/GameRules.h"
#include "Rules/PowerUpSpawner.h"

class AArenaGameRules : public AGameRules
{
    GIMBREL_CLASS(AArenaGameRules)
public:
    static constexpr int kEndlessLives = -1;
    struct AVariant
    {
        const char* m_pName;
        bool m_bHidden;
        float m_Value;
        // Lives per player; kEndlessLives for the demo.
        int m_Lives;
    };
    static constexpr int kVariantCount = 4;
    static constexpr int kDemoVariant = 3;
    static const AVariant s_Variants[kVariantCount];

    static constexpr float kStartPhaseTime = 2.0f;
    static constexpr float kEndDelay = 5.0f;
    static constexpr float kRespawnDelay = 2.0f;
    // The weight of a linked dead end (a room of one link) when choosing
    // the room a spawned vehicle turns away from; any other weighs 1.
    static constexpr float kDeadEndWeight = 10.0f;

    static void RegisterVariants();
    void SetVariant(int kindVariant) override;
    // Starts the power-up spawner; phase 1 with the arena's flags.
    void Start(const AGameRulesCreateData& data) override;
    void Update(float dt) override;

    // Places, respawns and counts the players of the live table; over when
    // at most one of several is still in the game. A life goes when a spawn
    // is made (or cannot be made at all), not while it waits on a blocked
    // point.
    void SpawnPlayers();
    // A room with spawn points picked uniformly from g_Random (a checkpoint
    // room for the demo, which also draws a target checkpoint other than
    // the room's own), and the linked room to face away from, dead ends
    // weighted. Without such rooms: room 0, facing and target untouched
    // but the target -1.
    void ChooseSpawnRooms(int* spawnRoom, int* facingRoom, int* targetCheckpoint);
    // Gold for those with lives left, out for the rest; every vehicle goes.
    void EndGame();

    int GetVariant() const { return m_Variant; }
    int GetLives() const { return m_Lives; }
    bool IsEndless() const { return m_Lives == kEndlessLives; }
    bool IsDemo() const { return m_Variant == kDemoVariant; }
    bool IsOver() const { return m_bOver; }
    const APowerUpSpawner& GetPowerUpSpawner() const { return m_PowerUps; }

protected:
    APowerUpSpawner m_PowerUps;
    int m_Variant = 0;
    int m_Lives = 1;
    bool m_bOver = false;

private:
    bool m_bLoggedNoSpawnRoom = false;
    bool m_bLoggedFewCheckpoints = false;
};
