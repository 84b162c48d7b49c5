// The public state of the rules: phase, clock, the values the HUD shows and
// the rule flags, with a dirty word of the fields changed since the last
// send. The same delta form goes into packets and demo files.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"

class ANetworkBitStream;

class AGameRulesState : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGameRulesState)
public:
    enum : std::uint32_t
    {
        DIRTY_PHASE = 0x001,
        DIRTY_FLAGS = 0x002,
        DIRTY_COUNT = 0x004,
        DIRTY_CLOCK = 0x008,
        DIRTY_LIMIT = 0x010,
        DIRTY_LAPS = 0x020,
        DIRTY_LEADER = 0x040,
        DIRTY_RADIUS = 0x080,
        DIRTY_RESTART = 0x100,
        DIRTY_CAMPAIGN = 0x200,
    };

    // Rule flag bits.
    enum : int
    {
        FLAG_SHOW_POSITION = 0,
        FLAG_CLOCK_RUNNING = 1,
        FLAG_CLOCK_DOWN = 2,
        FLAG_CLOCK_UP = 3,
        FLAG_LIMIT = 4,
        FLAG_SHOW_COUNT = 5,
        FLAG_SHOW_LIVES = 6,
        FLAG_SHOW_LAPS = 7,
        FLAG_ELIMINATION = 8,
        FLAG_RACE = 9,
        FLAG_PUZZLE = 10,
        FLAG_ARENA = 11,
        FLAG_CAMPAIGN = 12,
        FLAG_DEMO = 13,
    };

    static constexpr int kMaxPhase = 4;
    static constexpr std::uint32_t kMaxFlags = 0x3FFF;
    static constexpr float kMaxRadius = 2000.0f;

    AGameRulesState();
    ~AGameRulesState() override;

    // The dirty word with the fields a full send carries for the current
    // flags; the campaign bit keeps its value.
    std::uint32_t GetFullDirtyMask(std::uint32_t dirty) const;

    void SetPhase(int phase);
    void RestartPhase();
    void SetFlag(int bit, bool on);
    void SetClock(float clock);
    void SetLimit(float limit);
    void SetCount(int count);
    void SetTargetLaps(int laps);
    void SetLeader(int leader);
    void SetRadius(float radius);
    void SetCampaign(int campaignIndex, int levelIndex);

    // The time in phase and the running clock; nothing is marked.
    void Advance(float dt);
    // Initial values except the restart count, then everything dirty.
    void Reset();
    void MarkAllDirty();
    void ClearDirty() { m_Dirty = 0; }

    // The dirty fields (all of them for the flags when full). False when the
    // stream overflowed.
    bool Write(ANetworkBitStream& stream, bool full) const;
    // False (and the stream failed) on a short stream, a phase above 4 or
    // flags above 0x3FFF; fields read before keep their values. The own
    // dirty word is not touched.
    bool Read(ANetworkBitStream& stream);

    std::uint32_t GetDirty() const { return m_Dirty; }
    std::uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(int bit) const { return (m_Flags >> bit) & 1u; }
    int GetPhase() const { return m_Phase; }
    int GetRestartCount() const { return m_RestartCount; }
    float GetTimeInPhase() const { return m_TimeInPhase; }
    float GetClock() const { return m_Clock; }
    float GetLimit() const { return m_Limit; }
    int GetCount() const { return m_Count; }
    int GetTargetLaps() const { return m_TargetLaps; }
    int GetLeader() const { return m_Leader; }
    float GetRadius() const { return m_Radius; }
    int GetCampaignIndex() const { return m_CampaignIndex; }
    int GetCampaignLevelIndex() const { return m_CampaignLevelIndex; }

private:
    // Every field but the restart count to its initial value.
    void ClearFields();

    std::uint32_t m_Dirty = 0;
    std::uint32_t m_Flags = 0;
    int m_Phase = 0;
    int m_RestartCount = 0;
    float m_TimeInPhase = 0.0f;
    float m_Clock = 0.0f;
    float m_Limit = 0.0f;
    int m_Count = 0;
    int m_TargetLaps = -1;
    int m_Leader = -1;
    float m_Radius = 0.0f;
    int m_CampaignIndex = 0;
    int m_CampaignLevelIndex = 0;
};
