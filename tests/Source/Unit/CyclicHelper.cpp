/*
 * Checks the helper that moves a position between 0 and 1 through four states: start, forward, end
 * and backward. The first tests drive it directly, setting it up with text commands, advancing it
 * with Update and reading state, position or GetStep. The table tests pin down which commands and
 * arguments are accepted and what bad ones leave alone. The last two need unit managers, because
 * there triggers carry commands from the helper to named units and from triggers to a lift that
 * passes them to its helper.
 */
#include "Unit/CyclicHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "UnitTestSupport.h"

using namespace UnitTest;

namespace
{

constexpr float kStep = 1.0f / 30.0f;

// The ideal curve for a move of 2 s: 0 at t = 0, 0.5 at t = 1 and 1 at t = 2.
float Expected(float t)
{
    return (1.0f - std::cos(3.14159265f * t / 2.0f)) / 2.0f;
}

// A lift: its height follows its cyclic helper, which gets its commands.
class ASVTestLift : public ASVUnit
{
    GIMBREL_CLASS(ASVTestLift)
public:
    // The cycle is asked first, and a command reaches the unit's own handling only when the cycle
    // does not know it.
    bool HandleCommand(const char* command, const char* argument) override
    {
        return m_Cycle.HandleCommand(command, argument) || AUnit::HandleCommand(command, argument);
    }
    void Update(float dt) override { m_Cycle.Update(dt); }
    // Position 0 to 1 becomes a height of 0 to 10.
    float GetHeight() const { return m_Cycle.GetPosition() * 10.0f; }

    ACyclicHelper m_Cycle;
};
GIMBREL_REGISTER_CREATABLE(ASVTestLift, ASVUnit)

TEST(CyclicHelper, PeriodTwoFollowsTheHalfCosine)
{
    ACyclicHelper cycle;
    ASSERT_TRUE(cycle.HandleCommand("period", "2"));
    float t = 0.0f;
    // The first step leaves the start; the move begins there.
    cycle.Update(kStep);
    ASSERT_EQ(cycle.GetState(), CYCLIC_STATE_FORWARD);
    // The bound of 3 s stops the loop if the move never arrives; the state check after it then
    // fails.
    while (cycle.GetState() == CYCLIC_STATE_FORWARD && t < 3.0f)
    {
        cycle.Update(kStep);
        t += kStep;
        // The step that arrives has already left the forward state, so its position is not
        // compared with the forward curve.
        if (cycle.GetState() == CYCLIC_STATE_FORWARD)
        {
            ASSERT_NEAR(cycle.GetPosition(), Expected(t), 0.02f) << t;
        }
    }
    EXPECT_EQ(cycle.GetState(), CYCLIC_STATE_BACKWARD) << "no end delay: straight back";
    // Arrival falls on a whole step and the curve is summed up from steps, so 2.5 steps, about
    // 0.083 s, are allowed either way.
    EXPECT_NEAR(t, 2.0f, 2.5f * kStep);
}

TEST(CyclicHelper, SpeedTypesAndTheStepFloor)
{
    // Steps of 0.1 s at speed 1, moving forward from the position with the
    // state time given.
    const struct
    {
        // The expected steps fit these factors on 0.1 s: 0.1 + 0.9 * position for linearup, 1 -
        // 0.9 * position for lineardown (both 0.55 at 0.5), the state time for falling, and pi / 2
        // * sin(pi * time) for smooth. Where falling or smooth would give 0 at time 0, the step is
        // 0.001, so that a move can get started.
        const char* type;
        float position, stateTime, step;
    } cases[] = {
        {"fixed", 0.5f, 0.0f, 0.1f},
        {"linearup", 0.5f, 0.0f, 0.1f * 0.55f},
        {"lineardown", 0.5f, 0.0f, 0.1f * 0.55f},
        {"linearup", 0.0f, 0.0f, 0.01f},
        {"lineardown", 0.0f, 0.0f, 0.1f},
        {"falling", 0.0f, 2.0f, 0.2f},
        {"falling", 0.0f, 0.0f, 0.001f},
        {"smooth", 0.0f, 0.0f, 0.001f},
        {"smooth", 0.0f, 0.5f, 0.1f * 3.14159265f * 0.5f},
    };
    for (const auto& c : cases)
    {
        ACyclicHelper cycle;
        // At fixed speed 1 an update of c.position seconds moves forward by just that much, which
        // places the cycle before the type under test is set.
        cycle.HandleCommand("state", "up");
        cycle.HandleCommand("speedtype", "fixed");
        cycle.Update(c.position);
        ASSERT_NEAR(cycle.GetPosition(), c.position, 1e-6f);
        ASSERT_TRUE(cycle.HandleCommand("speedtype", c.type));
        // Replaces the state time that the placing update left behind.
        ASSERT_TRUE(cycle.HandleCommand("statetime", std::to_string(c.stateTime).c_str()));
        EXPECT_NEAR(cycle.GetStep(0.1f), c.step, 1e-5f) << c.type << " " << c.position;
    }
}

TEST(CyclicHelper, SkipMakesMovesInstantAndUnknownTypesChangeNothing)
{
    ACyclicHelper cycle;
    // Applies to both ends: each is held for 1 s before the cycle leaves it.
    cycle.HandleCommand("enddelay", "1");
    cycle.HandleCommand("speedtype", "skip");
    cycle.Update(0.5f);
    EXPECT_EQ(cycle.GetState(), CYCLIC_STATE_START);
    // 0.5 + 0.6 = 1.1 s: the delay uses 1 s, the skipped move takes no time, and the remaining 0.1
    // s already counts at the end.
    cycle.Update(0.6f);
    EXPECT_EQ(cycle.GetState(), CYCLIC_STATE_END);
    EXPECT_EQ(cycle.GetPosition(), 1.0f);
    EXPECT_NEAR(cycle.GetStateTime(), 0.1f, 1e-5f);
    // 0.1 + 1 s again passes the delay, and the move down is skipped as well.
    cycle.Update(1.0f);
    EXPECT_EQ(cycle.GetState(), CYCLIC_STATE_START);
    EXPECT_EQ(cycle.GetPosition(), 0.0f);

    ACyclicHelper typed;
    typed.HandleCommand("speedtype", "fixed");
    // An unknown type is still a handled command, so the result is true although nothing changes.
    // Type names are case-sensitive, so "Fixed" is unknown too.
    EXPECT_TRUE(typed.HandleCommand("speedtype", "bogus"));
    EXPECT_TRUE(typed.HandleCommand("speedtype", "Fixed"));
    typed.HandleCommand("state", "forward");
    // 0.25 s giving 0.25 shows the type is still fixed.
    EXPECT_NEAR(typed.GetStep(0.25f), 0.25f, 1e-6f);
    // Changes the downward move only; the cycle is moving forward, so its step stays fixed.
    // Falling at state time 0 would give a far smaller step.
    typed.HandleCommand("speedtypedown", "falling");
    EXPECT_NEAR(typed.GetStep(0.25f), 0.25f, 1e-6f);
}

TEST(CyclicHelper, LockdownHoldsUntilUnlockNextStartsOneCycle)
{
    ACyclicHelper cycle;
    EXPECT_TRUE(cycle.HandleCommand("lockdown", ""));
    cycle.HandleCommand("speedtype", "fixed");
    cycle.HandleCommand("enddelayup", "0.5");
    // With no delay at the start, 5 s would normally cover whole cycles. The lock holds the state
    // and also keeps its time at 0.
    cycle.Update(5.0f);
    EXPECT_EQ(cycle.GetState(), CYCLIC_STATE_START);
    EXPECT_EQ(cycle.GetStateTime(), 0.0f);

    EXPECT_TRUE(cycle.HandleCommand("unlocknext", ""));
    float highest = 0.0f;
    int starts = 0;
    int previous = cycle.GetState();
    // 300 steps are 10 s, and one cycle takes 1 s up, 0.5 s of delay and 1 s down. Further cycles
    // would fit in, so a single start proves that the lock closed again.
    for (int i = 0; i < 300; ++i)
    {
        cycle.Update(kStep);
        highest = std::max(highest, cycle.GetPosition());
        // Counts entries into the forward state, not steps spent in it.
        if (cycle.GetState() == CYCLIC_STATE_FORWARD && previous != CYCLIC_STATE_FORWARD)
            ++starts;
        previous = cycle.GetState();
    }
    EXPECT_EQ(starts, 1);
    // Exactly 1: the last step up is cut off at the end and does not overshoot.
    EXPECT_EQ(highest, 1.0f);
    EXPECT_EQ(cycle.GetState(), CYCLIC_STATE_START);
    EXPECT_EQ(cycle.GetPosition(), 0.0f);
}

TEST(CyclicHelper, CommandTable)
{
    // The rows run in order on one cycle, so a row starts from the state the one before left. An
    // argument of "0" reverses the command: "on" with it disables and "off" with it enables.
    const struct
    {
        const char* command;
        const char* argument;
        bool enabled;
    } toggles[] = {
        {"on", "0", false}, {"off", "", false}, {"off", "0", true}, {"on", "", true},
        {"on", "maybe", true}, {"disabled", "t", false}, {"enabled", "1", true}, {"onoff", "", false},
        {"trigger", "x", true},
    };
    ACyclicHelper cycle;
    for (const auto& t : toggles)
    {
        EXPECT_TRUE(cycle.HandleCommand(t.command, t.argument)) << t.command;
        EXPECT_EQ(cycle.IsEnabled(), t.enabled) << t.command << " " << t.argument;
    }
    // Command names are case-sensitive, and an unknown or null command is refused, unlike a known
    // command with a bad argument.
    EXPECT_FALSE(cycle.HandleCommand("On", ""));
    EXPECT_FALSE(cycle.HandleCommand("open", ""));
    EXPECT_FALSE(cycle.HandleCommand(nullptr, ""));

    // "bogus" expects 2 because it leaves the state that "top" set in the row before.
    const struct
    {
        const char* argument;
        int state;
    } states[] = {{"top", 2}, {"bogus", 2}, {"down", 3}, {"start", 0}, {"forward", 1}, {"end", 2},
                  {"backward", 3}, {"bottom", 0}, {"up", 1}};
    for (const auto& s : states)
    {
        EXPECT_TRUE(cycle.HandleCommand("state", s.argument));
        EXPECT_EQ(cycle.GetState(), s.state) << s.argument;
    }

    // Numbers that do not parse change nothing; speeds are never negative.
    cycle.HandleCommand("speedtype", "fixed");
    EXPECT_TRUE(cycle.HandleCommand("speed", "abc"));
    // The table above ended with "up", so GetStep measures the forward speed from here on.
    EXPECT_NEAR(cycle.GetStep(1.0f), 1.0f, 1e-6f);
    cycle.HandleCommand("period", "0");
    EXPECT_NEAR(cycle.GetStep(1.0f), 1.0f, 1e-6f);
    cycle.HandleCommand("periodup", "4");
    // A period of 4 s for the way up means a speed of 1 / 4.
    EXPECT_NEAR(cycle.GetStep(1.0f), 0.25f, 1e-6f);
    cycle.HandleCommand("speedup", "-3");
    // A negative speed becomes 0, and the step is then exactly 0 with no smallest step added.
    EXPECT_EQ(cycle.GetStep(1.0f), 0.0f);
    cycle.HandleCommand("speed", "2");
    // "speed" sets the upward speed too and so replaces the 0 from "speedup".
    EXPECT_NEAR(cycle.GetStep(1.0f), 2.0f, 1e-6f);
    cycle.HandleCommand("skipforward", "maybe");
    cycle.HandleCommand("enddelayup", "-1");
    cycle.HandleCommand("state", "up");
    // 0.25 s at speed 2 moves to 0.5; had "maybe" been taken as true, the move would have been
    // over at once.
    cycle.Update(0.25f);
    EXPECT_NEAR(cycle.GetPosition(), 0.5f, 1e-6f) << "not skipped";
    cycle.HandleCommand("skipforward", "1");
    // Even 0.01 s completes a skipped move, and the upper delay of -1 does not hold the cycle at
    // the end.
    cycle.Update(0.01f);
    EXPECT_EQ(cycle.GetState(), CYCLIC_STATE_BACKWARD) << "skipped up, no delay at the top";
}

// Triggers find their target units by name, so these tests need the unit managers.
class CyclicWorldTest : public ::testing::Test
{
protected:
    Managers m_Managers;
};

TEST_F(CyclicWorldTest, ALongStepRunsAtMostOneHundredAndOneStates)
{
    // The units exist only to receive the triggers; the commands they get are gathered in
    // g_Commands.
    MakeServerUnit("top");
    MakeServerUnit("bottom");
    ACyclicHelper cycle;
    cycle.HandleCommand("triggerup", "top#hit");
    cycle.HandleCommand("triggerdown", "bottom#hit");
    cycle.HandleCommand("speedtype", "fixed");
    // At speed 1 a full cycle takes 2 s, so 100 s would be 50 cycles. The limit on states per
    // update stops it halfway, and the rest of the time is dropped.
    cycle.Update(100.0f);
    // Runs 0, 4, 8 ... 100 leave the start; 25 arrivals at each end.
    EXPECT_EQ(cycle.GetState(), CYCLIC_STATE_FORWARD);
    // The last run only left the start, so no time was spent moving.
    EXPECT_EQ(cycle.GetPosition(), 0.0f);
    int top = 0;
    int bottom = 0;
    for (const std::string& line : g_Commands)
    {
        // A recorded line is unit, command and argument joined by colons; the argument is empty
        // here.
        top += line == "top:hit:";
        bottom += line == "bottom:hit:";
    }
    EXPECT_EQ(top, 25);
    EXPECT_EQ(bottom, 25);
}

TEST_F(CyclicWorldTest, LiftDrivenByTriggers)
{
    AUnitType* liftType = m_Managers.AddType("lift", ASVTestLift::StaticClassInfo());
    AUnitCreateData data = MakeData("lift1");
    ASVTestLift* lift = static_cast<ASVTestLift*>(g_pServerUnitManager->CreateUnit(liftType, &data));
    ASSERT_NE(lift, nullptr);
    ATrigger setup;
    // A target is unit name, command and argument split by "#", and the "*" lets "lift*" match
    // lift1.
    setup.SetTarget("lift*#period#2");
    EXPECT_TRUE(setup.Fire());
    // Makes the cycle stay at the top once it arrives.
    setup.SetTarget("lift1#lockup");
    EXPECT_TRUE(setup.Fire());

    // The first step only leaves the start, so t counts from the step after it.
    lift->Update(kStep);
    float t = 0.0f;
    for (int i = 0; i < 30; ++i)
    {
        lift->Update(kStep);
        t += kStep;
    }
    // 30 steps are 1 s, half of the 2 s period, so the height should be near 5.
    EXPECT_NEAR(lift->GetHeight(), 10.0f * Expected(t), 0.2f);
    for (int i = 0; i < 60; ++i)
        lift->Update(kStep);
    // Three seconds in all is past the 2 s move; without the lock and with no end delay the lift
    // would already be on its way down.
    EXPECT_EQ(lift->m_Cycle.GetState(), CYCLIC_STATE_END);
    EXPECT_EQ(lift->GetHeight(), 10.0f);
}

} // namespace
