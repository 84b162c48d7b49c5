// The timing of a level's moving parts (lifts, pendulums): a position that
// runs from 0 (start, bottom) to 1 (end, top) and back, waiting at each
// end, with a speed profile per direction, locks, skips, and a trigger
// fired on arrival at each end. The owner feeds it the step and the
// commands that reach it and reads the position. Server side.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"
#include "Unit/Trigger.h"

enum ECyclicState : int
{
    CYCLIC_STATE_START = 0,
    CYCLIC_STATE_FORWARD = 1,
    CYCLIC_STATE_END = 2,
    CYCLIC_STATE_BACKWARD = 3,
};

enum ECyclicSpeedType : int
{
    CYCLIC_SPEED_SMOOTH = 0,
    CYCLIC_SPEED_FIXED = 1,
    CYCLIC_SPEED_LINEAR_UP = 2,
    CYCLIC_SPEED_LINEAR_DOWN = 3,
    CYCLIC_SPEED_FALLING = 4,
    CYCLIC_SPEED_SKIP = 5,
    CYCLIC_SPEED_TYPE_COUNT = 6,
};

// "smooth", "fixed", "linearup", "lineardown", "falling", "skip"; false
// (type unchanged) for any other text.
bool ParseCyclicSpeedType(const char* text, int& type);

class ACyclicHelper : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACyclicHelper)
public:
    // State runs of one Update at most.
    static constexpr int kMaxStateRuns = 101;

    ACyclicHelper();
    ~ACyclicHelper() override;

    // False for a command it does not know.
    bool HandleCommand(const char* command, const char* argument);
    void Update(float dt);
    // The position increment of a move over dt in the current state.
    float GetStep(float dt) const;

    int GetState() const { return m_State; }
    float GetStateTime() const { return m_StateTime; }
    float GetPosition() const { return m_Position; }
    // The length of one travel (a lift's height, a pendulum's arc), from
    // which periods give speeds.
    void SetTravelDistance(float distance) { m_CycleLength = distance; }
    float GetTravelDistance() const { return m_CycleLength; }
    bool IsEnabled() const { return m_bEnabled != 0; }
    ATrigger& GetTriggerUp() { return m_TriggerUp; }
    ATrigger& GetTriggerDown() { return m_TriggerDown; }

private:
    // One wait at an end; false when the update ends there.
    bool RunWait(float& remaining, std::uint8_t lock, float delay, int nextState);
    // One move; false when the update ends inside it.
    bool RunMove(float remaining, bool forward);

    std::int32_t m_State;
    float m_StateTime;
    float m_CycleLength;
    std::uint8_t m_bEnabled;
    float m_SpeedUp;
    float m_SpeedDown;
    std::int32_t m_SpeedTypeUp;
    std::int32_t m_SpeedTypeDown;
    float m_EndDelayUp;
    float m_EndDelayDown;
    std::uint8_t m_bLockUp;
    std::uint8_t m_bLockDown;
    std::uint8_t m_bSkipForward;
    std::uint8_t m_bSkipBackward;
    std::uint8_t m_bUnlockNext;
    ATrigger m_TriggerUp;
    ATrigger m_TriggerDown;
    float m_Position;
};
