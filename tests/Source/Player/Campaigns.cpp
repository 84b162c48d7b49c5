// Campaigns: files that extend one another, the choice of rules, computer
// opponents, "free_puzzle", stage medals and unlocks, results applied to a
// level, and progress read after the campaign changed.
#include <gtest/gtest.h>

#include <limits>

#include "CharacterSupport.h"
#include "Gimbrel/BitStream.h"
#include "LogCapture.h"
#include "Player/OpponentProfiles.h"
#include "Root/LevelList.h"
#include "Rules/GameResult.h"
#include "Rules/GameRulesManager.h"

using namespace CharacterTest;

namespace
{

// Adds level files and a level list to the campaign folder. The list is made on request, so tests
// that need no level files go without one.
class Campaigns : public Folder
{
protected:
    void TearDown() override
    {
        // Deleting null does nothing, so tests that made no list pass through here as well.
        delete m_pLevels;
        Folder::TearDown();
    }
    // A level file with those game types and default game type.
    static void WriteLevel(const std::string& name, const char* gameTypes, const char* defaultType = "")
    {
        const std::string text = std::string("<?xml version=\"1.0\" ?>\n<Root><Level GameTypes=\"") + gameTypes +
                                 "\" DefaultGameType=\"" + defaultType +
                                 "\" NextSpaceId=\"2\"><Space Class=\"RMSpace\" Parent=\"0\" SpaceId=\"1\"/>"
                                 "</Level></Root>\n";
        const Bytes bytes(text.begin(), text.end());
        // The prefix "map_" belongs to the file name passed in; campaign entries and LevelName
        // leave it out, so "own" refers to map_own.rlvl.
        WriteBytesTo(fs::path("levels") / (name + ".rlvl"), bytes);
    }
    void MakeLevelList()
    {
        // Write the level files before calling this, as the tests do, and call it once per test:
        // TearDown deletes just the list the pointer holds last.
        m_pLevels = new ALevelListManager;
        m_pLevels->FinishPendingParses();
    }
    // Gives null for an unknown campaign, so a test can assert on the level without looking up the
    // campaign first.
    const ACampaignLevel* Level(const char* campaign, int index) const
    {
        const ACampaign* found = m_pCampaigns->FindCampaign(campaign);
        return found ? found->GetLevel(index) : nullptr;
    }

    // Owned by the fixture; null until MakeLevelList.
    ALevelListManager* m_pLevels = nullptr;
};

// Lives travel in m_Count. The limit matters because a record stores the limit minus the time, not
// the time itself.
AGameResult Result(int medal, float time, int lives, float limit)
{
    AGameResult result;
    result.m_bValid = true;
    result.m_Medal = medal;
    result.m_Time = time;
    result.m_Count = lives;
    result.m_Limit = limit;
    return result;
}

} // namespace

TEST_F(Campaigns, FilesExtendACampaignInListOrderAndBadFilesAreSkipped)
{
    // Clears what is loaded already, so that the indices below start at 0.
    m_pCampaigns->DeleteCampaigns();
    const auto write = [](const char* name, const std::string& text) {
        WriteBytesTo(fs::path("campaign") / name, Bytes(text.begin(), text.end()));
    };
    // Written before a.xml on purpose: the levels of a.xml must still come first, which shows that
    // the order follows the file names and not the order of writing.
    write("b.xml", "<Campaigns><Campaign Name=\"ext\" DefaultGameRules=\"race_lap1\"><Stage><Level LevelName=\"b1\"/>"
                   "</Stage></Campaign><Campaign Name=\"other\"/></Campaigns>");
    // The root may be a single <Campaign> without the <Campaigns> around it.
    write("a.xml", "<Campaign Name=\"ext\" DefaultGameRules=\"race_lap3\"><Stage><Level LevelName=\"a1\"/>"
                   "<Level LevelName=\"a2\"/></Stage><Stage><Level LevelName=\"a3\"/></Stage></Campaign>");
    // The tag is never closed, so the whole file fails to parse and gives the one error line,
    // while d.xml after it is still read.
    write("c.xml", "<Campaign Name=\"broken\"");
    write("d.xml", "<Campaigns><Campaign Name=\"d\"/><Campaign/><Campaign Name=\"after\"/></Campaigns>");
    QuillTest::LogCapture log;
    m_pCampaigns->LoadCampaigns();
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "Failed to read 'c.xml'\n"), 1);
    // These are "ext", "other" and "d". The second "ext" adds to the first instead of counting as
    // a new campaign.
    ASSERT_EQ(m_pCampaigns->GetCampaignCount(), 3);
    const ACampaign* ext = m_pCampaigns->GetCampaign(0);
    EXPECT_STREQ(ext->GetName(), "ext");
    EXPECT_EQ(ext->GetIndex(), 0);
    EXPECT_EQ(m_pCampaigns->FindCampaign("other")->GetIndex(), 1);
    EXPECT_EQ(m_pCampaigns->FindCampaign("d")->GetIndex(), 2);
    EXPECT_EQ(m_pCampaigns->FindCampaign("after"), nullptr) << "a campaign without a name ends the file";
    EXPECT_EQ(m_pCampaigns->FindCampaign("EXT"), nullptr);
    // Stages 0 (a1, a2) and 1 (a3) come from a.xml, and stage 2 (b1) from b.xml. That makes b1
    // level 3 of the campaign.
    ASSERT_EQ(ext->GetStageCount(), 3);
    ASSERT_EQ(ext->GetLevelCount(), 4);
    // The second file's first stage requires the first file's last one.
    const ACampaignStage* third = ext->GetStage(2);
    EXPECT_EQ(third->FirstLevel, 3);
    EXPECT_EQ(third->LevelCount, 1);
    ASSERT_EQ(third->PrerequisiteCount, 1);
    EXPECT_EQ(third->Prerequisites[0], 1);
    EXPECT_EQ(ext->GetStage(0)->PrerequisiteCount, 0);
    EXPECT_STREQ(ext->GetLevel(3)->LevelName, "b1");
    // Default rules hold for the file that states them: b1 takes race_lap1 from b.xml although
    // a.xml opened the campaign with race_lap3.
    EXPECT_STREQ(ext->GetLevel(3)->RulesName, "race_lap1");
    EXPECT_STREQ(ext->GetLevel(0)->RulesName, "race_lap3");
    EXPECT_EQ(ext->GetStageOfLevel(2), 1);
    // An index past the end gives stage 0, the same answer as for a level that really is in stage
    // 0, so callers have to check the range themselves.
    EXPECT_EQ(ext->GetStageOfLevel(99), 0);
}

TEST_F(Campaigns, RulesComeFromTheLevelThenTheEntryThenTheStageThenTheCampaign)
{
    // This level names default rules of its own and the next one does not; the entries below use
    // the two to tell the sources of the rules apart.
    WriteLevel("map_own", "race*", "race_lap3");
    WriteLevel("map_plain", "race*");
    MakeLevelList();
    QuillTest::LogCapture log;
    ReadCampaignText(
        "<Campaigns><Campaign Name=\"r\" DefaultGameRules=\"arena_lastman_3lives\"><Stage DefaultGameRules=\"race_lap1\">"
        "<Level LevelName=\"own\" GameRules=\"race_lap1\"/><Level LevelName=\"plain\" GameRules=\"race_lap3\"/>"
        "<Level LevelName=\"plain\"/><Level GameRules=\"race_lap1\"/></Stage>"
        "<Stage><Level LevelName=\"plain\"/></Stage>"
        "<Stage DefaultGameRules=\"\"><Level LevelName=\"own\"/><Level LevelName=\"plain\"/></Stage></Campaign>"
        "<Campaign Name=\"bare\"><Stage><Level LevelName=\"plain\"/></Stage></Campaign>"
        "<Campaign Name=\"bad\xff\"><Stage><Level LevelName=\"plain\"/></Stage></Campaign></Campaigns>");
    const ACampaign* r = m_pCampaigns->FindCampaign("r");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetLevelCount(), 5);
    // In order: "own" takes race_lap3 from its level file over the entry's race_lap1; "plain"
    // takes the entry's race_lap3 over the stage's race_lap1; "plain" without an entry rule takes
    // the stage's race_lap1; in the second stage, which has no default, it takes the campaign's
    // arena_lastman_3lives, even though the level lists race* alone; and "own" in the last stage
    // again uses its own.
    const char* expected[] = {"race_lap3", "race_lap3", "race_lap1", "arena_lastman_3lives", "race_lap3"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(r->GetLevel(i)->RulesName, expected[i]) << i;
    EXPECT_EQ(r->GetStage(0)->LevelCount, 3) << "no LevelName: dropped";
    // An empty attribute differs from a missing one: it stops the search, so "plain" does not fall
    // back to the campaign's arena rules and is dropped.
    EXPECT_EQ(r->GetStage(2)->LevelCount, 1) << "empty default: only the level with its own rules stays";
    // One error for the entry without a level name, and below one for the entry that ended up
    // without rules.
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_ERROR, "LevelName"), 1);
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_ERROR, "GameRules"), 1);
    EXPECT_EQ(r->GetLevel(0)->GetRulesVariant(), AServerGameRulesManager::FindVariant("race_lap3"));
    // Without locale texts the titles are their keys, when asked for.
    EXPECT_STREQ(r->GetTitle(), "r_title");
    // A level's key is its file name, "map_own", and the flag asks for that key when there is no
    // text. An index past the last level gives null even with the flag set.
    EXPECT_STREQ(r->GetLevelTitle(0, true), "map_own");
    EXPECT_EQ(r->GetLevelTitle(0, false), nullptr);
    EXPECT_EQ(r->GetLevelTitle(5, true), nullptr);

    // Nothing anywhere: "puzzle_disposal", which is no variant.
    ASSERT_NE(Level("bare", 0), nullptr);
    EXPECT_STREQ(Level("bare", 0)->RulesName, "puzzle_disposal");
    // The level stays in the campaign although its rules are unknown; callers must expect -1 here.
    EXPECT_EQ(Level("bare", 0)->GetRulesVariant(), -1);
    // One line, although the campaign after "bare" has no rules stated either.
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "Failed to find game rules 'puzzle_disposal'\n"), 1);
    // Text that is no UTF-8 is reported by the XML reader and made valid.
    EXPECT_NE(m_pCampaigns->FindCampaign("bad\xef\xbf\xbd"), nullptr);
    // The byte 0xFF cannot occur in UTF-8, so the reader puts U+FFFD in its place and the campaign
    // is found under the changed name.
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "not UTF-8"), 1);
}

TEST_F(Campaigns, OpponentsAreNamedByDifficultyAndNumber)
{
    // Four names, three opponents: "easy" has no underscore and is skipped, while "veasy_" has one
    // and no number, which counts as number 0. "vhard_9" asks for more than the table holds.
    std::string text = "<Campaign Name=\"ai\" DefaultGameRules=\"race_lap1\"><Stage><Level LevelName=\"x\">"
                       "<AI Name=\"hard_2\"/><AI Name=\"vhard_9\"/><AI Name=\"easy\"/><AI Name=\"veasy_\"/>"
                       "</Level><Level LevelName=\"crowd\">";
    // One more than fits, so 32 are kept and the warning reports 1 dropped.
    for (int i = 0; i < 33; ++i)
        text += "<AI Name=\"easy_0\"/>";
    text += "</Level></Stage></Campaign>";
    QuillTest::LogCapture log;
    ReadCampaignText(text);
    const ACampaignLevel* x = Level("ai", 0);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->OpponentCount, 3);
    EXPECT_EQ(x->Opponents[0], FindProfileOfDifficulty(2, 2));
    EXPECT_EQ(AIOpponentProfileTable[x->Opponents[0]].Level, 2);
    // Past the level's profiles: its last one.
    int lastOfThree = -1;
    // Keeps the highest index of difficulty 3, so the expected value follows the table when
    // profiles are added.
    for (int i = 0; i < kAIOpponentProfileCount; ++i)
        if (AIOpponentProfileTable[i].Level == 3)
            lastOfThree = i;
    EXPECT_EQ(x->Opponents[1], lastOfThree);
    EXPECT_EQ(x->Opponents[2], FindProfileOfDifficulty(0, 0));
    EXPECT_EQ(Level("ai", 1)->OpponentCount, ACampaignLevel::kMaxOpponents);
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "1 more dropped"), 1);

    // The part before the underscore is looked up as the difficulty, so the warning names 'brutal'
    // without its number.
    ReadCampaignText("<Campaign Name=\"w\" DefaultGameRules=\"race_lap1\"><Stage><Level LevelName=\"x\">"
                     "<AI Name=\"brutal_1\"/></Level></Stage></Campaign>");
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "Unknown difficulty 'brutal'"), 1);
}

TEST_F(Campaigns, FreePuzzleHoldsEveryPuzzleLevelButTheBaseOnes)
{
    // Names no default rules, so it gets the four-minute puzzle rules below.
    WriteLevel("map_crates", "puzzle*");
    // One matching entry in the list of game types is enough, and the level's own five-minute
    // default wins over the four-minute one.
    WriteLevel("map_timed", "race*;puzzle*", "puzzle_disposal_5min");
    // "base" is written in three ways here and below, because the levels left out are recognised
    // whatever the case.
    WriteLevel("map_base01", "puzzle*");
    WriteLevel("map_BASE_x", "puzzle*");
    WriteLevel("map_Base2", "puzzle*");
    WriteLevel("map_loop", "race*");
    MakeLevelList();
    // Built twice: the second call must replace the first result, or the campaign would hold four
    // levels instead of two.
    m_pCampaigns->BuildFreePuzzleCampaign();
    m_pCampaigns->BuildFreePuzzleCampaign();
    const ACampaign* free = m_pCampaigns->GetFreePuzzleCampaign();
    ASSERT_NE(free, nullptr);
    // The built campaign goes behind the ones read from files, so their indices do not shift.
    EXPECT_EQ(free->GetIndex(), m_pCampaigns->GetCampaignCount() - 1);
    ASSERT_EQ(free->GetStageCount(), 1);
    ASSERT_EQ(free->GetLevelCount(), 2);
    EXPECT_EQ(free->GetStage(0)->LevelCount, 2);
    EXPECT_EQ(free->GetStage(0)->PrerequisiteCount, 0);
    EXPECT_STREQ(free->GetLevel(0)->LevelName, "crates");
    EXPECT_STREQ(free->GetLevel(0)->RulesName, "puzzle_disposal_4min");
    EXPECT_STREQ(free->GetLevel(1)->LevelName, "timed");
    EXPECT_STREQ(free->GetLevel(1)->RulesName, "puzzle_disposal_5min");
    EXPECT_EQ(free->GetLevel(0)->OpponentCount, 0);
}

TEST_F(Campaigns, AStageHasTheLowestMedalOfItsLevelsAndUnlocksTheNext)
{
    // Levels a, b and c form stage 0, stage 1 is empty, and d is alone in stage 2.
    ReadCampaignText("<Campaign Name=\"s\" DefaultGameRules=\"race_lap1\"><Stage><Level LevelName=\"a\"/>"
                     "<Level LevelName=\"b\"/><Level LevelName=\"c\"/></Stage><Stage/>"
                     "<Stage><Level LevelName=\"d\"/></Stage></Campaign>");
    ACharacterInfo character;
    character.InitNew("Medals");
    ACharacterCampaignInfo* progress = character.GetCampaignInfo(m_pCampaigns->FindCampaign("s"));
    ASSERT_NE(progress, nullptr);
    // A stage without prerequisites is open from the start; the next one stays closed while the
    // levels before it have no medal.
    EXPECT_TRUE(progress->IsStageUnlocked(0));
    EXPECT_FALSE(progress->IsStageUnlocked(1));
    // The lowest medal decides: {3, 2, 0} gives 0 and keeps the next stage closed, whereas {1, 3,
    // 3} gives 1, and that is already enough to open it.
    const struct
    {
        int medals[3];
        int stage;
        bool next;
    } cases[] = {{{3, 2, 0}, 0, false}, {{3, 2, 2}, 2, true}, {{1, 3, 3}, 1, true}};
    for (const auto& c : cases)
    {
        // Writes all three medals, so nothing of the previous case remains.
        for (int i = 0; i < 3; ++i)
            progress->GetLevelInfoForWrite(i)->Medal = c.medals[i];
        EXPECT_EQ(progress->GetStageMedal(0), c.stage);
        EXPECT_EQ(progress->IsStageUnlocked(1), c.next);
        // A stage without levels has medal 3: the one after it is open.
        EXPECT_EQ(progress->GetStageMedal(1), 3);
        // In the first case stage 1 is closed and stage 2 open all the same: just the direct
        // prerequisite is looked at, not the chain behind it.
        EXPECT_TRUE(progress->IsStageUnlocked(2));
    }
    // The stages are 0 to 2, so these are one past each end. Both give medal 0 and closed instead
    // of reading outside the list.
    for (int stage : {3, -1})
    {
        EXPECT_EQ(progress->GetStageMedal(stage), 0);
        EXPECT_FALSE(progress->IsStageUnlocked(stage));
    }
    // Without a resolved campaign nothing is unlocked.
    ACharacterCampaignInfo unresolved;
    EXPECT_FALSE(unresolved.IsStageUnlocked(0));
    EXPECT_EQ(unresolved.GetStageMedal(0), 0);
}

TEST_F(Campaigns, ResultsImproveALevelRecordOnly)
{
    // The record before the result, the result itself, and whether ApplyResult should report a
    // change. A time of -1 stands for none yet.
    const struct
    {
        const char* what;
        int medal;
        float time;
        int lives;
        AGameResult result;
        bool changed;
    } cases[] = {
        {"first finish", 0, -1.0f, 0, Result(1, 100.0f, 2, 300.0f), true},
        {"better medal takes lives and time", 1, 10.0f, 5, Result(2, 250.0f, 1, 300.0f), true},
        {"same medal, less time", 2, 100.0f, 3, Result(2, 250.0f, 1, 300.0f), true},
        {"same medal, more time", 2, 10.0f, 3, Result(2, 250.0f, 1, 300.0f), false},
        {"same medal, no time yet", 0, -1.0f, 0, Result(0, 5.0f, 1, 0.0f), true},
        {"worse medal", 3, 100.0f, 3, Result(1, 299.0f, 9, 300.0f), false},
        {"time past the limit counts 0", 1, 50.0f, 1, Result(1, 400.0f, 1, 300.0f), true},
    };
    // What the record holds afterwards, in the order of the cases. The stored time is limit minus
    // time, never below 0: 300 - 100 = 200 in the first case, 300 - 400 becomes 0 in the last. A
    // better medal replaces time and lives together, so 10 gives way to 50 in the second case.
    // With the same medal a smaller stored time replaces the old one, as 50 does 100, and the
    // lives stay at 3.
    const struct
    {
        int medal;
        float time;
        int lives;
    } after[] = {{1, 200.0f, 2}, {2, 50.0f, 1}, {2, 50.0f, 3}, {2, 10.0f, 3}, {0, 0.0f, 0}, {3, 100.0f, 3},
                 {1, 0.0f, 1}};
    // The two tables are matched by position; a new case needs its row in both.
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        ACharacterCampaignLevelInfo record;
        record.Medal = cases[i].medal;
        record.TimeValue = cases[i].time;
        record.LivesLeft = cases[i].lives;
        EXPECT_EQ(record.ApplyResult(cases[i].result), cases[i].changed);
        EXPECT_EQ(record.Medal, after[i].medal);
        // Exact comparison works because these whole numbers subtract without rounding in a float.
        EXPECT_EQ(record.TimeValue, after[i].time);
        EXPECT_EQ(record.LivesLeft, after[i].lives);
    }
}

TEST_F(Campaigns, ALevelInsertedMidCampaignMovesTheEntriesAfterIt)
{
    m_pCampaigns->DeleteCampaigns();
    ReadCampaignText(ManyLevels("mid", 5, "m"));
    ACharacterInfo character;
    character.InitNew("Mover");
    ACharacterCampaignInfo* progress = character.GetCampaignInfo(m_pCampaigns->FindCampaign("mid"));
    // Gives the levels m0 to m4 the medals 1, 2, 3, 1, 2.
    for (int i = 0; i < 5; ++i)
        progress->GetLevelInfoForWrite(i)->Medal = 1 + i % 3;
    // Taken while the campaign still has five levels; both reads below start from these same
    // bytes.
    const Bytes saved = FileBytes(character);

    m_pCampaigns->DeleteCampaigns();
    ReadCampaignText("<Campaign Name=\"mid\" DefaultGameRules=\"race_lap1\"><Stage><Level LevelName=\"m0\"/>"
                     "<Level LevelName=\"m1\"/><Level LevelName=\"new\"/><Level LevelName=\"m2\"/>"
                     "<Level LevelName=\"m3\"/><Level LevelName=\"m4\"/></Stage></Campaign>");
    QuillTest::LogCapture log;
    ACharacterInfo read;
    ASSERT_TRUE(ReadCharacter(read, saved));
    ASSERT_EQ(read.GetCampaignInfoCount(), 1);
    const ACharacterCampaignInfo* moved = read.GetCampaignInfoAt(0);
    ASSERT_EQ(moved->GetLevelCount(), 6);
    // The old medals in order with a 0 where "new" went in. Progress is matched by level name: by
    // index, m2's 3 would have landed on "new".
    const int medals[] = {1, 2, 0, 3, 1, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(moved->GetLevelInfo(i)->Medal, medals[i]) << i;
    // The inserted level has no time yet, which is -1 and not 0.
    EXPECT_EQ(moved->GetLevelInfo(2)->TimeValue, -1.0f);
    // m2, m3 and m4 each moved up by one and are logged once.
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(log.Count(LOG_LEVEL_INFO, "Character campaign level m" + std::to_string(i) + " moved from index " +
                                                std::to_string(i) + " to " + std::to_string(i + 1) + "\n"),
                  1);
    EXPECT_EQ(read.GetCurrentCampaign(), 0);

    // A level removed: the entry that matches nothing is dropped, and the
    // entries after it are searched for.
    m_pCampaigns->DeleteCampaigns();
    ReadCampaignText("<Campaign Name=\"mid\" DefaultGameRules=\"race_lap1\"><Stage><Level LevelName=\"m0\"/>"
                     "<Level LevelName=\"m2\"/><Level LevelName=\"m3\"/><Level LevelName=\"m4\"/></Stage></Campaign>");
    // Reads into the character that was filled before. The count of 1 below shows that the old
    // progress is replaced, not added to.
    ASSERT_TRUE(ReadCharacter(read, saved));
    ASSERT_EQ(read.GetCampaignInfoCount(), 1);
    // m1 is gone, so m2 with its medal 3 is now at index 1 and m4 with its 2 at index 3.
    EXPECT_EQ(read.GetCampaignInfoAt(0)->GetLevelInfo(1)->Medal, 3);
    EXPECT_EQ(read.GetCampaignInfoAt(0)->GetLevelInfo(3)->Medal, 2);
}

// What the reader refuses or doubts in a campaign file is told with the
// element, attribute and value; the rest of the file reads as before.
TEST_F(Campaigns, DoubtfulCampaignFilesAreTold)
{
    // Each case states the warning and how much survives. One bad level costs that level alone; a
    // name that is too long costs the campaign; a campaign named twice keeps the levels of both,
    // hence 2.
    const struct
    {
        const char* what;
        std::string xml; // empty: no campaign file at all
        const char* line;
        int levels; // of campaign "c", -1: no such campaign
    } cases[] = {
        {"no file", "", "No campaign files in 'campaign': no campaigns but free_puzzle", -1},
        {"a 1 MB name",
         "<Campaign Name=\"" + std::string(1 << 20, 'n') + "\"><Stage><Level LevelName=\"a\"/></Stage></Campaign>",
         "<Campaign> attribute 'Name' is 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...' (1048576 characters): longer than 30; "
         "campaign skipped",
         -1},
        {"a path for a level", "<Campaign Name=\"c\"><Stage><Level LevelName=\"../../settings\"/><Level "
                               "LevelName=\"a\"/></Stage></Campaign>",
         "<Level> attribute 'LevelName' is '../../settings': not a level name; level skipped", 1},
        {"a name twice in one file",
         "<Campaigns><Campaign Name=\"c\"><Stage><Level LevelName=\"a\"/></Stage></Campaign><Campaign "
         "Name=\"c\"><Stage><Level LevelName=\"b\"/></Stage></Campaign></Campaigns>",
         "<Campaign> attribute 'Name' is 'c': named again in this file", 2},
        {"no stages", "<Campaign Name=\"c\"/>", "<Campaign> 'c' holds no <Stage>", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts from an empty folder, so c.xml is the one campaign file and nothing of the
        // previous case is read again.
        fs::remove_all("campaign");
        fs::create_directories("campaign");
        if (!c.xml.empty())
            WriteBytesTo(fs::path("campaign") / "c.xml", Bytes(c.xml.begin(), c.xml.end()));
        QuillTest::LogCapture log;
        m_pCampaigns->LoadCampaigns();
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, c.line), 1) << c.line;
        const ACampaign* campaign = m_pCampaigns->FindCampaign("c");
        // The -1 keeps a missing campaign apart from one that exists with 0 levels, as in the last
        // case.
        EXPECT_EQ(campaign ? campaign->GetLevelCount() : -1, c.levels);
    }
}

// A level time read from a character file that is no time becomes "none
// yet" with a line; the record still reads.
TEST_F(Campaigns, ALevelTimeThatIsNoTimeIsKeptAsNone)
{
    // -1 is the value for "none yet" and passes in silence; -5 ends up as the same -1, but with a
    // warning. 0 is a real time and must not be taken for none.
    const struct
    {
        float written;
        float read;
        bool told;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), -1.0f, true},
        {std::numeric_limits<float>::infinity(), -1.0f, true},
        {-5.0f, -1.0f, true},
        {-1.0f, -1.0f, false},
        {0.0f, 0.0f, false},
        {42.5f, 42.5f, false},
    };
    for (const auto& c : cases)
    {
        std::uint8_t buffer[16] = {};
        Gimbrel::TBitStream out;
        // The third argument is 1 for the stream written to and 0 for the one read from.
        out.SetBuffer(buffer, sizeof buffer, 1);
        ACharacterCampaignLevelInfo written;
        written.Medal = 2;
        written.TimeValue = c.written;
        // The writer takes even NaN and infinity as they are; the check is made when reading.
        ASSERT_TRUE(written.Write(out));
        Gimbrel::TBitStream in;
        in.SetBuffer(buffer, sizeof buffer, 0);
        QuillTest::LogCapture log;
        ACharacterCampaignLevelInfo read;
        EXPECT_TRUE(read.Read(in)) << c.written;
        EXPECT_EQ(read.TimeValue, c.read) << c.written;
        // The medal shows that a bad time leaves the rest of the record usable.
        EXPECT_EQ(read.Medal, 2);
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "is no time; kept as none"), c.told ? 1 : 0) << c.written;
    }
}
