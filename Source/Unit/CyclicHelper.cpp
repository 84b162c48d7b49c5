/*
 * Runs a position from 0 to 1 and back through four states: a wait at the start, a move forward, a
 * wait at the end and a move backward. Update gives its time to the current state, and a state
 * that finishes lets the loop go on into the next within the same update. Commands adjust the
 * state, speeds, delays, locks and triggers between updates, but none sets the position directly.
 */
#include "Unit/CyclicHelper.h"

#include <cmath>
#include <cstring>

#include "Gimbrel/String.h"

GIMBREL_REGISTER_CREATABLE(ACyclicHelper, Gimbrel::TObject)

namespace
{
// The index of a name is its ECyclicSpeedType value, so the order here must follow the enum.
const char* const kSpeedTypeNames[CYCLIC_SPEED_TYPE_COUNT] = {
    "smooth", "fixed", "linearup", "lineardown", "falling", "skip",
};

constexpr float kPi = 3.14159265358979f;

bool Is(const char* command, const char* name)
{
    return std::strcmp(command, name) == 0;
}

// A boolean argument: true unless the text reads as false.
bool ArgumentBool(const char* argument)
{
    bool value = true;
    Gimbrel::ParseBool(argument, value);
    return value;
}

// NaN also gives 0, since its comparison is false.
float AtLeastZero(float value)
{
    return value > 0.0f ? value : 0.0f;
}
} // namespace

bool ParseCyclicSpeedType(const char* text, int& type)
{
    for (int i = 0; text && i < CYCLIC_SPEED_TYPE_COUNT; ++i)
    {
        if (std::strcmp(text, kSpeedTypeNames[i]) == 0)
        {
            type = i;
            return true;
        }
    }
    return false;
}

ACyclicHelper::ACyclicHelper()
    : m_State(CYCLIC_STATE_START), m_StateTime(0.0f), m_CycleLength(1.0f), m_bEnabled(1),
      m_SpeedUp(1.0f), m_SpeedDown(1.0f), m_SpeedTypeUp(CYCLIC_SPEED_SMOOTH),
      m_SpeedTypeDown(CYCLIC_SPEED_SMOOTH), m_EndDelayUp(0.0f), m_EndDelayDown(0.0f), m_bLockUp(0),
      m_bLockDown(0), m_bSkipForward(0), m_bSkipBackward(0), m_bUnlockNext(0), m_Position(0.0f)
{
}

ACyclicHelper::~ACyclicHelper() = default;

// True means that the command is known, even if its argument was unusable and nothing changed. A
// null argument is treated as empty text.
bool ACyclicHelper::HandleCommand(const char* command, const char* argument)
{
    if (!command)
        return false;
    if (!argument)
        argument = "";
    float number = 0.0f;
    const bool isNumber = Gimbrel::ParseFloat(argument, number);

    if (Is(command, "onoff") || Is(command, "trigger"))
        m_bEnabled = !m_bEnabled;
    else if (Is(command, "on") || Is(command, "enabled"))
        m_bEnabled = ArgumentBool(argument);
    else if (Is(command, "off") || Is(command, "disabled"))
        m_bEnabled = !ArgumentBool(argument);
    else if (Is(command, "state"))
    {
        // Stays -1 for an unknown name, which leaves state and time alone. The position is not
        // touched here: a wait pins it to its end on the next Update, and a move carries on from
        // where it is.
        int state = -1;
        if (Is(argument, "start") || Is(argument, "bottom"))
            state = CYCLIC_STATE_START;
        else if (Is(argument, "forward") || Is(argument, "up"))
            state = CYCLIC_STATE_FORWARD;
        else if (Is(argument, "end") || Is(argument, "top"))
            state = CYCLIC_STATE_END;
        else if (Is(argument, "backward") || Is(argument, "down"))
            state = CYCLIC_STATE_BACKWARD;
        if (state >= 0)
        {
            m_State = state;
            m_StateTime = 0.0f;
        }
    }
    else if (Is(command, "statetime"))
    {
        if (isNumber)
            m_StateTime = number;
    }
    else if (Is(command, "speed"))
    {
        if (isNumber)
            m_SpeedUp = m_SpeedDown = AtLeastZero(number);
    }
    else if (Is(command, "period") || Is(command, "periodup") || Is(command, "perioddown"))
    {
        if (isNumber && number > 0.0001f)
        {
            // Uses the travel distance held at this moment: distance 6 and period 3 give speed 2.
            // A distance set later does not change the speeds. The lower limit on the period keeps
            // the division from blowing up.
            const float speed = m_CycleLength / number;
            if (!Is(command, "perioddown"))
                m_SpeedUp = speed;
            if (!Is(command, "periodup"))
                m_SpeedDown = speed;
        }
    }
    else if (Is(command, "speedup"))
    {
        if (isNumber)
            m_SpeedUp = AtLeastZero(number);
    }
    else if (Is(command, "speeddown"))
    {
        if (isNumber)
            m_SpeedDown = AtLeastZero(number);
    }
    else if (Is(command, "speedtype") || Is(command, "speedtypeup") || Is(command, "speedtypedown"))
    {
        int type = 0;
        if (ParseCyclicSpeedType(argument, type))
        {
            if (!Is(command, "speedtypedown"))
                m_SpeedTypeUp = type;
            if (!Is(command, "speedtypeup"))
                m_SpeedTypeDown = type;
        }
    }
    else if (Is(command, "enddelay") || Is(command, "enddelayup") || Is(command, "enddelaydown"))
    {
        if (isNumber)
        {
            if (!Is(command, "enddelaydown"))
                m_EndDelayUp = AtLeastZero(number);
            if (!Is(command, "enddelayup"))
                m_EndDelayDown = AtLeastZero(number);
        }
    }
    else if (Is(command, "lockup"))
        m_bLockUp = ArgumentBool(argument);
    else if (Is(command, "lockdown"))
        m_bLockDown = ArgumentBool(argument);
    else if (Is(command, "unlocknext"))
        m_bUnlockNext = ArgumentBool(argument);
    else if (Is(command, "skipforward") || Is(command, "skipbackward"))
    {
        bool value = false;
        if (Gimbrel::ParseBool(argument, value))
            (Is(command, "skipforward") ? m_bSkipForward : m_bSkipBackward) = value;
    }
    else if (Is(command, "triggerup"))
        m_TriggerUp.SetTarget(argument);
    else if (Is(command, "triggerdown"))
        m_TriggerDown.SetTarget(argument);
    else
        return false;
    return true;
}

float ACyclicHelper::GetStep(float dt) const
{
    const bool forward = m_State == CYCLIC_STATE_FORWARD;
    float speed = forward ? m_SpeedUp : m_SpeedDown;
    const int type = forward ? m_SpeedTypeUp : m_SpeedTypeDown;
    // Progress since the start of the move, 0 to 1 in either direction, so a profile behaves the
    // same both ways.
    float x = forward ? m_Position : 1.0f - m_Position;
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    speed = speed < 0.0f ? 0.0f : (speed > 1e10f ? 1e10f : speed);
    const float base = speed * dt;

    float step = base;
    switch (type)
    {
    case CYCLIC_SPEED_SMOOTH:
        if (speed == 0.0f || m_CycleLength == 0.0f)
            step = 0.0f;
        else
        {
            // Half a cosine: the move takes cycle length / speed seconds.
            const float h = kPi / (m_CycleLength / (speed > 0.0001f ? speed : 0.0001f));
            // Summed over the whole move this comes to 1. With length 6 and speed 2 the move takes
            // 3 seconds and h is about 1.047; halfway, at 1.5 seconds, the sine is 1 and the
            // position gains about 0.52 per second.
            step = dt * h * std::sin(m_StateTime * h) * 0.5f;
        }
        break;
    case CYCLIC_SPEED_LINEAR_UP:
        // Starts at a tenth of the speed and reaches all of it at the far end; the next case is
        // the mirror image.
        step = dt * speed * (x * 0.9f + 0.1f);
        break;
    case CYCLIC_SPEED_LINEAR_DOWN:
        step = dt * speed * ((1.0f - x) * 0.9f + 0.1f);
        break;
    case CYCLIC_SPEED_FALLING:
        // The speed acts as an acceleration here, as the rate grows with the time spent in the
        // move.
        step = dt * speed * m_StateTime;
        break;
    default:
        break;
    }
    // At least one hundredth of the plain step. Smooth and falling moves have a zero step at time
    // 0 and would not get going without it.
    const float floor = base * 0.01f;
    return step < floor ? floor : step;
}

bool ACyclicHelper::RunWait(float& remaining, std::uint8_t lock, float delay, int nextState)
{
    if (lock && !m_bUnlockNext)
    {
        // Time does not build up behind a lock, so the full delay runs once the lock is released.
        m_StateTime = 0.0f;
        return false;
    }
    m_StateTime += remaining;
    if (m_StateTime < delay)
        return false;
    // Passes on only the time beyond the delay: delay 2, time 1.9 and 0.3 remaining reach 2.2 and
    // leave 0.2. The comparison stops a state time already past the delay from adding time to the
    // update.
    const float over = m_StateTime - delay;
    if (over < remaining)
        remaining = over;
    m_State = nextState;
    m_StateTime = 0.0f;
    // An unlock is good for one departure and is used up only when there was a lock to pass.
    if (lock)
        m_bUnlockNext = 0;
    return true;
}

bool ACyclicHelper::RunMove(float remaining, bool forward)
{
    const bool skip = forward ? (m_bSkipForward || m_SpeedTypeUp == CYCLIC_SPEED_SKIP)
                              : (m_bSkipBackward || m_SpeedTypeDown == CYCLIC_SPEED_SKIP);
    if (!skip)
    {
        const float step = GetStep(remaining);
        const float next = forward ? m_Position + step : m_Position - step;
        if (forward ? next < 1.0f : next > 0.0f)
        {
            m_Position = next;
            m_StateTime += remaining;
            return false;
        }
    }
    // Sets the exact end value, so rounding does not build up over cycles. State and time are
    // settled before the trigger fires, so whatever it sets off finds the helper already at its
    // end.
    m_Position = forward ? 1.0f : 0.0f;
    m_State = forward ? CYCLIC_STATE_END : CYCLIC_STATE_START;
    m_StateTime = 0.0f;
    (forward ? m_TriggerUp : m_TriggerDown).Fire();
    return true;
}

void ACyclicHelper::Update(float dt)
{
    if (!m_bEnabled)
        return;
    float remaining = dt;
    // The cap is needed because skips in both directions with no delays use up no time and would
    // circle forever.
    for (int run = 0; run < kMaxStateRuns && remaining > 0.0f; ++run)
    {
        bool goOn = false;
        switch (m_State)
        {
        case CYCLIC_STATE_START:
            m_Position = 0.0f;
            goOn = RunWait(remaining, m_bLockDown, m_EndDelayDown, CYCLIC_STATE_FORWARD);
            break;
        case CYCLIC_STATE_FORWARD:
            goOn = RunMove(remaining, true);
            break;
        case CYCLIC_STATE_END:
            m_Position = 1.0f;
            goOn = RunWait(remaining, m_bLockUp, m_EndDelayUp, CYCLIC_STATE_BACKWARD);
            break;
        case CYCLIC_STATE_BACKWARD:
            goOn = RunMove(remaining, false);
            break;
        default:
            break;
        }
        if (!goOn)
            return;
    }
}
