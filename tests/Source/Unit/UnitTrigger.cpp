/*
 * Checks a relay unit that passes commands on to linked units, and box-shaped units that sit in
 * map sections. The relay tests drive it through HandleCommand; the named test units it reaches
 * write what they get to g_Commands, which Pull empties before triggering and then returns. The
 * volume tests build a two-level section tree and create units from a box. Both set-ups make the
 * managers first, since creation goes through g_pServerUnitManager.
 */
#include "Unit/UnitTrigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "Source/World/WorldTestSupport.h"
#include "UnitTestSupport.h"
#include "World/MapArea.h"

using namespace UnitTest;

namespace
{

using Lines = std::vector<std::string>;

class MultiTriggerTest : public ::testing::Test
{
protected:
    ASVUnitMultiTrigger* MakeRelay(const char* name = "relay")
    {
        AUnitCreateData data = MakeData(name);
        data.m_Position = D3DXVECTOR3(1, 2, 3);
        return static_cast<ASVUnitMultiTrigger*>(
            g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVUnitMultiTrigger::StaticClassInfo(), &data));
    }
    // Sends "trigger" count times and gives the commands the test units got.
    Lines Pull(ASVUnitMultiTrigger* relay, int count)
    {
        // Only the commands of this pull are returned, but the relay keeps its mode and its place
        // in the sequence between pulls.
        g_Commands.clear();
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(relay->HandleCommand("trigger", ""));
        return g_Commands;
    }

    Managers m_Managers;
};

TEST_F(MultiTriggerTest, SequenceModeFiresLinksInTurnAndRestartsAtAnEmptyLink)
{
    for (const char* name : {"one", "two", "three"})
        MakeServerUnit(name);
    ASVUnitMultiTrigger* relay = MakeRelay();
    ASSERT_NE(relay, nullptr);
    EXPECT_FALSE(relay->IsQueryable());
    EXPECT_FALSE(relay->IsActive());
    EXPECT_EQ(relay->GetPosition()->Radius, 1.0f);
    EXPECT_EQ(relay->GetPosition()->Centre.z, 3.0f);
    EXPECT_EQ(relay->GetMode(), ASVUnitMultiTrigger::MODE_SEQUENCE);

    EXPECT_EQ(Pull(relay, 4), Lines{}); // no links: link 1 fires, which does nothing
    EXPECT_TRUE(relay->HandleCommand("set1", "one#go"));
    EXPECT_TRUE(relay->HandleCommand("set3", "three#go"));
    // Link 2 is empty, so the sequence goes back to link 1 each time and link 3 is not reached.
    EXPECT_EQ(Pull(relay, 3), (Lines{"one:go:", "one:go:", "one:go:"}));
    EXPECT_TRUE(relay->HandleCommand("SET2xyz", "two#go")); // any case; what follows the digit is ignored
    // The index already stood at link 2, and emptiness is tested only when a trigger arrives, so
    // the newly filled link fires first. Link 4 is empty, so "one" follows "three".
    EXPECT_EQ(Pull(relay, 4), (Lines{"two:go:", "three:go:", "one:go:", "two:go:"}));
    EXPECT_TRUE(relay->HandleCommand("mode", "ALL")); // exact: sequence again, from link 1
    EXPECT_EQ(relay->GetMode(), ASVUnitMultiTrigger::MODE_SEQUENCE);
    // Link 3 was next, so "one" shows that setting the mode reset the sequence.
    EXPECT_EQ(Pull(relay, 1), (Lines{"one:go:"}));
}

TEST_F(MultiTriggerTest, CommandsAndModes)
{
    MakeServerUnit("four");
    ASVUnitMultiTrigger* relay = MakeRelay();
    struct Case
    {
        const char* command;
        const char* argument;
        bool handled;
        int mode;
    };
    // The rows run in order on one relay, so mode is the state left after each row. "set" followed
    // by something other than a usable link number is swallowed without setting a link, while a
    // bare "set" is not handled. "trigger" and "mode" must match in case, unlike "set".
    const Case cases[] = {
        {"mode", "all", true, ASVUnitMultiTrigger::MODE_ALL},
        {"mode", "off", true, ASVUnitMultiTrigger::MODE_OFF},
        {"mode", "", true, ASVUnitMultiTrigger::MODE_SEQUENCE},
        {"mode", "Off", true, ASVUnitMultiTrigger::MODE_SEQUENCE},
        {"set0", "four#x", true, ASVUnitMultiTrigger::MODE_SEQUENCE},
        {"set9", "four#x", true, ASVUnitMultiTrigger::MODE_SEQUENCE},
        {"setx", "four#x", true, ASVUnitMultiTrigger::MODE_SEQUENCE},
        {"set", "four#x", false, ASVUnitMultiTrigger::MODE_SEQUENCE},
        {"Trigger", "", false, ASVUnitMultiTrigger::MODE_SEQUENCE},
        {"Mode", "all", false, ASVUnitMultiTrigger::MODE_SEQUENCE},
        {"open", "", false, ASVUnitMultiTrigger::MODE_SEQUENCE},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(relay->HandleCommand(c.command, c.argument), c.handled) << c.command << " " << c.argument;
        EXPECT_EQ(relay->GetMode(), c.mode) << c.command << " " << c.argument;
        EXPECT_EQ(relay->GetNextIndex(), 0) << c.command;
    }
    for (int i = 0; i < ASVUnitMultiTrigger::kLinkCount; ++i)
        EXPECT_FALSE(relay->GetLink(i).HasTarget()) << i;
    // The command counts links from 1, GetLink from 0.
    EXPECT_TRUE(relay->HandleCommand("SET4", "four#x"));
    EXPECT_TRUE(relay->GetLink(3).HasTarget());
    EXPECT_TRUE(relay->HandleCommand("mode", "off"));
    EXPECT_EQ(Pull(relay, 2), Lines{});
    EXPECT_TRUE(relay->HandleCommand("die", ""));
    EXPECT_TRUE(relay->IsMarkedRemoved());
}

TEST_F(MultiTriggerTest, InModeAllALinkBackToItselfWarnsOnceAndTheOthersFire)
{
    MakeServerUnit("one");
    MakeServerUnit("two");
    ASVUnitMultiTrigger* relay = MakeRelay("relay");
    relay->HandleCommand("mode", "all");
    relay->HandleCommand("set1", "one#go");
    // No command follows the name, yet this link still reaches the relay as a trigger: it accounts
    // for one of the two warnings counted below.
    relay->HandleCommand("set2", "relay");
    relay->HandleCommand("set3", "two#go");
    relay->HandleCommand("set4", "relay#trigger");
    relay->HandleCommand("set8", "nobody#go");
    QuillTest::LogCapture log;
    // Each link back to the relay costs one warning and the next link still fires; without that
    // guard the relay would trigger itself without end. Link 8 names no unit and adds no command.
    EXPECT_EQ(Pull(relay, 1), (Lines{"one:go:", "two:go:"}));
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "MultiTrigger ignoring recursive trigger command\n"), 2);
}

struct AVolumeScene
{
    AVolumeScene()
    {
        root = new AMapAreaSection(WorldTest::Box(0, 0, 0, 100, 100, 100));
        root->SetActive(true);
        area.SetRootSection(root);
        // The child is made before the indices and links, so that both passes take it in.
        inner = root->CreateChild(WorldTest::Box(0, 0, 0, 50, 50, 50));
        int counter = 0;
        root->AssignIndices(counter);
        root->BuildLinks();
    }
    // The units go in this body, before the members: the area is destroyed next and the managers,
    // declared first, last.
    ~AVolumeScene() { g_pServerUnitManager->DestroyAllUnits(); }

    template <class T>
    T* Make(const ABoundingBox& box)
    {
        AUnitCreateData_Volume data;
        data.m_Box = box;
        data.m_pStartSection = root;
        return static_cast<T*>(g_pServerUnitManager->CreateUnitOfClass(nullptr, T::StaticClassInfo(), &data));
    }

    Managers managers;
    AMapArea area{AMapAreaCoord{}, true};
    AMapAreaSection* root;
    AMapAreaSection* inner;
};

TEST(TriggerVolume, PlacedByItsBoxAndNeverFoundByQueries)
{
    AVolumeScene scene;
    // The box fits inside the inner section's 0 to 50, so the unit settles there and not in root,
    // its start section. Half sizes 5, 10 and 5 give a radius of about 12.25.
    ASVUnitTriggerVolume* volume = scene.Make<ASVUnitTriggerVolume>(WorldTest::Box(10, 10, 10, 20, 30, 20));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetSection(), scene.inner);
    EXPECT_FALSE(volume->IsQueryable());
    EXPECT_FALSE(volume->IsActive());
    EXPECT_FLOAT_EQ(volume->GetPosition()->Centre.y, 20.0f);
    EXPECT_FLOAT_EQ(volume->GetPosition()->Radius, std::sqrt(25.0f + 100.0f + 25.0f));

    std::vector<AUnit*> found;
    auto collect = [](AUnit* unit, void* context) {
        static_cast<std::vector<AUnit*>*>(context)->push_back(unit);
        return true;
    };
    scene.root->ForEachUnitInBox(collect, &found, WorldTest::Box(0, 0, 0, 100, 100, 100), true, true);
    EXPECT_TRUE(found.empty());
    float distance = 0;
    // The ray passes through the box between x 10 and 20, so a volume open to queries would be in
    // its way.
    EXPECT_EQ(RayCastUnits(scene.inner, D3DXVECTOR3(0, 20, 15), D3DXVECTOR3(1, 0, 0), 100, &distance, nullptr),
              nullptr);
    // A probe at the volume's centre shows that the same box query does find units, so the empty
    // result before it wasn't a failed search.
    WorldTest::AProbeUnit probe(D3DXVECTOR3(15, 20, 15), 1);
    scene.root->InsertUnitBySphere(&probe, probe.m_Sphere);
    found.clear();
    scene.root->ForEachUnitInBox(collect, &found, WorldTest::Box(0, 0, 0, 100, 100, 100), true, true);
    EXPECT_EQ(found, (std::vector<AUnit*>{&probe}));
    // The probe is a local destroyed before the scene, so the section must let go of it first.
    scene.root->RemoveUnit(&probe);
}

TEST(TriggerVolume, CreateDataWithoutABoxIsRefused)
{
    AVolumeScene scene;
    QuillTest::LogCapture log;
    AUnitCreateData data = MakeData("plain");
    data.m_pStartSection = scene.root;
    EXPECT_EQ(g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVUnitTriggerVolume::StaticClassInfo(), &data),
              nullptr);
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "plain"), 1);
}

TEST(TriggerVolume, HomeScansOnceASecondWhenItsTimerRunsOut)
{
    AVolumeScene scene;
    ASVUnitTriggerHome* home = scene.Make<ASVUnitTriggerHome>(WorldTest::Box(10, 10, 10, 20, 20, 20));
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->IsQueryable());
    // The timer starts at 1, and 0.5 is exact in binary, so two of these steps reach 0 with no
    // rounding error.
    home->Update(0.5f);
    EXPECT_EQ(home->GetScanCount(), 0);
    home->Update(0.5f); // exactly 0: scans at once, timer set to 1 (not increased)
    EXPECT_EQ(home->GetScanCount(), 1);
    EXPECT_EQ(home->GetScanTimer(), 1.0f);
    // 1 - 1.75 gives -0.75, which leads to one scan and not two. The overshoot is dropped; adding
    // 1 would have left 0.25.
    home->Update(1.75f);
    EXPECT_EQ(home->GetScanCount(), 2);
    EXPECT_EQ(home->GetScanTimer(), 1.0f);
    EXPECT_EQ(home->GetFoundCount(), 0);
}

} // namespace
