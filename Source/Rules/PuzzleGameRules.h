// The puzzle kind: dispose of every marked object within 1 to 5 minutes,
// sharing three lives.
#pragma once

#include <vector>

#include "Gimbrel/Allocator.h"
#include "Rules/GameRules.h"
#include "Unit/UnitId.h"

class APuzzleGameRules : public AGameRules
{
    GIMBREL_CLASS(APuzzleGameRules)
public:
    struct AVariant
    {
        const char* m_pName;
        bool m_bHidden;
        float m_Value;
        // Seconds on the clock at the start.
        float m_TimeLimit;
    };
    static constexpr int kVariantCount = 5;
    static const AVariant s_Variants[kVariantCount];

    static constexpr int kLives = 3;
    static constexpr float kStartPhaseTime = 3.0f;
    static constexpr float kEndDelay = 10.0f;
    static constexpr float kRespawnDelay = 2.0f;
    // The time value a cheated solution records.
    static constexpr float kCheatedTime = 5.0f;

    enum EOutcome
    {
        OUTCOME_UNDECIDED = 0,
        OUTCOME_FAILED = 1,
        OUTCOME_SOLVED = 2,
    };

    using AUnitIdList = std::vector<AUnitId, Gimbrel::TStdAllocator<AUnitId>>;

    APuzzleGameRules();
    ~APuzzleGameRules() override;

    static void RegisterVariants();
    void SetVariant(int kindVariant) override;
    // Phase 1 with the puzzle's flags; clock and limit the variant's time.
    void Start(const AGameRulesCreateData& data) override;
    void Update(float dt) override;

    // The disposal objects below the area's root section, once.
    void CollectMarkedObjects();
    // Checkpoint 0's room and its first linked dead end (0 when none);
    // without checkpoints room 0 and 0.
    void GetStartRooms(int* room, int* facingRoom) const;
    // Places the players of the live table and respawns them at their
    // respawn rooms; a respawn costs a shared life when it is made (or
    // cannot be made at all), not while it waits on a blocked point.
    void SpawnPlayers();
    // Any player taking part holds the freeze-clock power-up.
    bool IsClockFrozen() const;
    // Failed without lives or time; solved when every marked object is gone
    // (even in the tick the clock ran out) or with the win cheat.
    void CheckOutcome();
    // Medals by lives for a solution (bronze after any cheat), out else.
    void EndGame();

    int GetVariant() const { return m_Variant; }
    int GetOutcome() const { return m_Outcome; }
    int GetLives() const { return m_Lives; }
    int GetInitialCount() const { return m_InitialCount; }
    bool IsCollected() const { return m_bCollected; }
    const AUnitIdList& GetMarkedObjects() const { return m_Marked; }

protected:
    int m_Variant = 0;
    int m_Outcome = OUTCOME_UNDECIDED;
    bool m_bCollected = false;
    AUnitIdList m_Marked;
    int m_InitialCount = 0;
    int m_Lives = kLives;

private:
    mutable bool m_bLoggedNoCheckpoints = false;
};
