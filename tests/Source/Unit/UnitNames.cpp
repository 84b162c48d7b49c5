/*
 * Tests finding units by name, by exact match or by prefix, and the triggers that send commands to
 * the units found. Each test makes units through the server or client unit manager, then looks
 * names up or fires an ATrigger whose target text chooses the receivers. Commands that reach test
 * units are compared, in order, with the lines in g_Commands. Removal has two steps: Remove() only
 * marks a unit, and RemoveMarkedUnits() finishes the job, so tests sweep before they expect a name
 * to be gone.
 */
#include "Unit/UnitNameManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "Unit/Trigger.h"
#include "UnitTestSupport.h"

using namespace UnitTest;

namespace
{

using Lines = std::vector<std::string>;

class UnitNamesTest : public ::testing::Test
{
protected:
    AUnitNameManager& Names() { return *g_pServerUnitNameManager; }
    // The search object carries the position from one FindNextMatch call to the next, so every
    // collection starts with a fresh one. The cast relies on the server units being ASVTestUnit
    // objects.
    std::vector<std::string> Matches(const char* prefix)
    {
        std::vector<std::string> names;
        AUnitNameManager::ASearch search;
        while (AUnit* unit = Names().FindNextMatch(prefix, search))
            names.push_back(static_cast<ASVTestUnit*>(unit)->m_Name);
        return names;
    }
    void Sweep() { g_pServerUnitManager->RemoveMarkedUnits(); }

    Managers m_Managers;
};

TEST_F(UnitNamesTest, EachSideRegistersItsOwnUnits)
{
    // Names() dereferences the global pointer without a check, so the test has to stop here if a
    // manager is absent.
    ASSERT_NE(g_pServerUnitNameManager, nullptr);
    ASSERT_NE(g_pClientUnitNameManager, nullptr);
    AUnit* door = MakeServerUnit("door1");
    AUnitCreateData data = MakeData("spark");
    AUnit* spark = g_pClientUnitManager->CreateUnitOfClass(nullptr, ACLTestUnit::StaticClassInfo(), &data);
    EXPECT_EQ(Names().FindUnitByName("door1"), door);
    EXPECT_EQ(Names().FindUnitByName("spark"), nullptr);
    EXPECT_EQ(g_pClientUnitNameManager->FindUnitByName("spark"), spark);
    EXPECT_EQ(g_pClientUnitNameManager->FindUnitByName("door1"), nullptr);
    // Look-up is case-sensitive.
    EXPECT_EQ(Names().FindUnitByName("Door1"), nullptr);
    // One entry in all: the client's unit added nothing here, and neither did the failed look-ups.
    EXPECT_EQ(Names().GetTable().size(), 1u);
}

TEST_F(UnitNamesTest, ReassigningALiveNameWarns)
{
    QuillTest::LogCapture log;
    AUnit* first = MakeServerUnit("door1");
    AUnit* second = MakeServerUnit("door1");
    EXPECT_EQ(log.Count(2, "Reassigning unit for unit name 'door1'\n"), 1);
    EXPECT_EQ(Names().FindUnitByName("door1"), second);

    // A name whose unit is marked or gone is taken over quietly.
    second->Remove();
    // No sweep has run yet, so the name still belongs to the marked second unit. A marked holder
    // is enough to keep the takeover quiet.
    AUnit* third = MakeServerUnit("door1");
    Sweep();
    AUnit* fourth = MakeServerUnit("lamp");
    third->Remove();
    Sweep();
    Names().Register(fourth, "door1");
    // The one warning is the one from the start of the test; neither later takeover added another.
    EXPECT_EQ(log.CountContaining(2, "Reassigning"), 1);
    EXPECT_EQ(Names().FindUnitByName("door1"), fourth);
    (void)first;
}

TEST_F(UnitNamesTest, NamesAreCutToNineteenCharacters)
{
    // The 25 letters are stored as the first 19, a to s. Look-ups are cut the same way, so a name
    // that differs only from the 20th character on finds the same unit, while the 18-letter name
    // is another key.
    AUnit* unit = MakeServerUnit("abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(Names().FindUnitByName("abcdefghijklmnopqrs"), unit);
    EXPECT_EQ(Names().FindUnitByName("abcdefghijklmnopqrstuvwxy"), unit);
    EXPECT_EQ(Names().FindUnitByName("abcdefghijklmnopqrsZZZ"), unit);
    EXPECT_EQ(Names().FindUnitByName("abcdefghijklmnopqr"), nullptr);
    Names().Register(nullptr, "empty");
    EXPECT_EQ(Names().FindUnitByName("empty"), nullptr);
}

TEST_F(UnitNamesTest, UniqueNames)
{
    QuillTest::LogCapture log;
    EXPECT_STREQ(Names().MakeUniqueName("lift"), "lift");
    MakeServerUnit("lift");
    MakeServerUnit("lift_0");
    MakeServerUnit("lift_1");
    // The plain name is taken, so numbers are tried upwards from 0: lift_0 and lift_1 are in use,
    // which leaves lift_2.
    EXPECT_STREQ(Names().MakeUniqueName("lift"), "lift_2");
    EXPECT_EQ(log.Count(1, "Making unit name 'lift' into unique form 'lift_2'\n"), 1);

    // A removed unit's name is free again.
    Names().FindUnitByName("lift_0")->Remove();
    Sweep();
    EXPECT_EQ(Names().FindUnitByName("lift_0"), nullptr);
    // The count starts at 0 on every call, so the freed gap is filled before lift_2 is considered.
    EXPECT_STREQ(Names().MakeUniqueName("lift"), "lift_0");
    Names().FindUnitByName("lift")->Remove();
    Sweep();
    // Once the plain name is free it comes back unchanged, even though lift_1 is still in use.
    EXPECT_STREQ(Names().MakeUniqueName("lift"), "lift");
}

// Destroying all units (a level's end) starts the ids over: the old level's
// names must not find the next level's units, on either side.
TEST_F(UnitNamesTest, NamesDoNotOutliveTheirUnitsWhenAllAreDestroyed)
{
    QuillTest::LogCapture log;
    AUnit* lift = MakeServerUnit("mechlift");
    // Kept by value, because the unit is gone by the time the ids are compared.
    const AUnitId id = lift->GetId();
    AUnitCreateData data = MakeData("spark");
    g_pClientUnitManager->CreateUnitOfClass(nullptr, ACLTestUnit::StaticClassInfo(), &data);
    g_pServerUnitManager->DestroyAllUnits();
    g_pServerUnitManager->RemoveMarkedUnits();
    g_pClientUnitManager->DestroyAllUnits();
    g_pClientUnitManager->RemoveMarkedUnits();

    AUnit* piece = MakeServerUnit();
    // The new unit has the old lift's id. A stale "mechlift" entry would now lead to this piece
    // instead of to null, so the checks below prove something only if the ids are equal.
    ASSERT_EQ(piece->GetId().m_Value, id.m_Value);
    EXPECT_EQ(Names().FindUnitByName("mechlift"), nullptr);
    AUnitNameManager::ASearch search;
    EXPECT_EQ(Names().FindNextMatch("mech", search), nullptr);
    EXPECT_TRUE(Names().GetTable().empty());
    EXPECT_TRUE(g_pClientUnitNameManager->GetTable().empty());
    AUnit* next = MakeServerUnit("mechlift");
    EXPECT_EQ(Names().FindUnitByName("mechlift"), next);
    EXPECT_EQ(log.CountContaining(2, "Reassigning"), 0);
}

TEST_F(UnitNamesTest, UniqueFormsOfLongNamesFitAKey)
{
    // Names of 18, 19 and 25 characters. The suffix must fit into the 19 as well, so the base
    // gives way: "_0" leaves 17 characters of it and "_11" leaves 16.
    const char* const names[] = {"abcdefghijklmnopqr", "abcdefghijklmnopqrs", "abcdefghijklmnopqrstuvwxy"};
    for (const char* name : names)
    {
        AUnit* original = MakeServerUnit(name);
        std::vector<std::string> forms;
        // Twelve rounds take the suffix from one digit to two. Each form is given to a unit at
        // once, which forces the next round on to another number.
        for (int i = 0; i < 12; ++i)
        {
            const std::string form = Names().MakeUniqueName(name);
            EXPECT_LE(form.size(), 19u) << form;
            EXPECT_EQ(Names().FindUnitByName(form.c_str()), nullptr) << form;
            MakeServerUnit(form.c_str());
            forms.push_back(form);
        }
        EXPECT_EQ(Names().FindUnitByName(name), original) << name;
        EXPECT_EQ(forms[0], std::string(name).substr(0, 17) + "_0");
        EXPECT_EQ(forms[11], std::string(name).substr(0, 16) + "_11");
        Names().FindUnitByName(name)->Remove();
        for (const std::string& form : forms)
            Names().FindUnitByName(form.c_str())->Remove();
        // The next name shares its first 17 characters with this one, so its forms start at "_0"
        // again only if these units are gone.
        Sweep();
    }
}

TEST_F(UnitNamesTest, PrefixMatchesInNameOrder)
{
    const char* const names[] = {"gatf", "gateA", "door1", "gate", "gat", "bigdoor", "gate2", "agate"};
    for (const char* name : names)
        MakeServerUnit(name);
    // The order is by character code, so '2' comes before 'A'. The units were made in another
    // order, which shows that creation order plays no part.
    EXPECT_EQ(Matches("gate"), (Lines{"gate", "gate2", "gateA"}));
    EXPECT_EQ(Matches("gat"), (Lines{"gat", "gate", "gate2", "gateA", "gatf"}));
    EXPECT_EQ(Matches("door"), (Lines{"door1"}));
    EXPECT_EQ(Matches("x"), Lines{});
    EXPECT_EQ(Matches("zz"), Lines{});
    // One character walks the whole table and matches it anywhere.
    EXPECT_EQ(Matches("g"), (Lines{"agate", "bigdoor", "gat", "gate", "gate2", "gateA", "gatf"}));
    // An empty prefix matches all eight units.
    EXPECT_EQ(Matches("").size(), 8u);

    // Gone units are skipped.
    Names().FindUnitByName("gate2")->Remove();
    Sweep();
    EXPECT_EQ(Matches("gate"), (Lines{"gate", "gateA"}));
}

// Trigger targets.

TEST(TriggerTarget, SplitsUnitCommandAndArgument)
{
    // The first '#' ends the unit name, the second ends the command, and the rest is the argument,
    // further '#' signs included. A part that is absent is null, but an empty command between two
    // '#' signs is an empty string. The last case has 45 characters without a '#' and is cut to
    // 39.
    const struct
    {
        const char* text;
        const char* unit;
        const char* command;
        const char* argument;
    } cases[] = {
        {"door1#open#2", "door1", "open", "2"},
        {"door1", "door1", nullptr, nullptr},
        {"lamp##on", "lamp", "", "on"},
        {"door1#open", "door1", "open", nullptr},
        {"a#b#c#d", "a", "b", "c#d"},
        {"gate*#open", "gate*", "open", nullptr},
        {"0123456789012345678901234567890123456789ABCDE", "012345678901234567890123456789012345678", nullptr,
         nullptr},
    };
    for (const auto& c : cases)
    {
        ATrigger trigger;
        EXPECT_FALSE(trigger.HasTarget());
        trigger.SetTarget(c.text);
        EXPECT_TRUE(trigger.HasTarget());
        EXPECT_STREQ(trigger.GetUnitName(), c.unit) << c.text;
        // EXPECT_STREQ treats null and an empty string as different, so an absent command cannot
        // pass for an empty one.
        EXPECT_STREQ(trigger.GetCommand(), c.command) << c.text;
        EXPECT_STREQ(trigger.GetArgument(), c.argument) << c.text;
    }
}

TEST_F(UnitNamesTest, PrefixTriggerSendsInNameOrder)
{
    const char* const names[] = {"gateA", "door1", "gate2", "gatf", "gate1"};
    for (const char* name : names)
        MakeServerUnit(name);
    ATrigger trigger;
    EXPECT_FALSE(trigger.Fire());
    trigger.SetTarget("gate*#open");
    EXPECT_FALSE(trigger.Fire()) << "no unit handles open";
    // The trailing '*' asks for a prefix match, which leaves out door1 and gatf. Units record the
    // command even when they do not handle it; the last field is empty because no argument was
    // given.
    EXPECT_EQ(g_Commands, (Lines{"gate1:open:", "gate2:open:", "gateA:open:"}));

    g_Commands.clear();
    trigger.SetTarget("g*#open");
    // The prefix "g" is a single character and so matches anywhere in a name: bigdoor receives the
    // command, door1 does not.
    MakeServerUnit("bigdoor");
    trigger.Fire();
    EXPECT_EQ(g_Commands, (Lines{"bigdoor:open:", "gate1:open:", "gate2:open:", "gateA:open:", "gatf:open:"}));

    g_Commands.clear();
    trigger.SetTarget("*#ping#1");
    trigger.Fire();
    // With nothing before the '*', all six units are reached.
    EXPECT_EQ(g_Commands.size(), 6u);

    g_Commands.clear();
    trigger.SetTarget("nobody*#open");
    EXPECT_FALSE(trigger.Fire());
    trigger.SetTarget("nobody#open");
    EXPECT_FALSE(trigger.Fire());
    EXPECT_TRUE(g_Commands.empty());
}

TEST_F(UnitNamesTest, TriggerCommandDefaults)
{
    MakeServerUnit("door1");
    MakeServerUnit("lamp");
    ATrigger trigger;
    trigger.SetTarget("door1");
    trigger.Fire();
    trigger.SetTarget("lamp##on");
    trigger.Fire();
    // An absent command becomes "trigger", while an empty one is sent as it is.
    EXPECT_EQ(g_Commands, (Lines{"door1:trigger:", "lamp::on"}));
    EXPECT_FALSE(trigger.SendTo(nullptr));

    // The results of a prefix firing are ORed; "die" is handled.
    trigger.SetTarget("*#die");
    EXPECT_TRUE(trigger.Fire());
    // The marked unit can still be found by name because no sweep has run.
    EXPECT_TRUE(Names().FindUnitByName("lamp")->IsMarkedRemoved());
}

// The callback gets only the unit and two strings, so it reaches the trigger through this pointer,
// which must be set before the first firing.
ATrigger* s_pRecursive = nullptr;

bool FireAgain(ASVTestUnit*, const char*, const char*)
{
    s_pRecursive->Fire();
    return true;
}

TEST_F(UnitNamesTest, RecursiveFiringIsRefused)
{
    QuillTest::LogCapture log;
    ASVTestUnit* bell = static_cast<ASVTestUnit*>(MakeServerUnit("bell"));
    bell->m_pOnCommand = &FireAgain;
    ATrigger trigger;
    s_pRecursive = &trigger;
    trigger.SetTarget("bell");
    EXPECT_TRUE(trigger.Fire());
    EXPECT_EQ(log.Count(2, "Trigger ignoring recursive trigger command\n"), 1);
    // The inner firing sent nothing, so the bell heard one command.
    EXPECT_EQ(g_Commands, (Lines{"bell:trigger:"}));
    // The flag is down again afterwards.
    EXPECT_TRUE(trigger.Fire());
    EXPECT_EQ(log.Count(2, "Trigger ignoring recursive trigger command\n"), 2);
    // The trigger is a local, so the pointer must not outlive this test.
    s_pRecursive = nullptr;
}

} // namespace
