/*
 * Checks the table of opponent profiles and the functions that choose from it, then the player
 * objects a profile is loaded into. The first tests look up indices by level, parse difficulty
 * names and draw picks; the later ones load each profile into an APlayerInfo, drive its alive
 * timer and copy an ACharacterInfo. A test that counts warnings creates its log capture before the
 * calls it watches.
 */
#include "Player/OpponentProfiles.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Gimbrel/Helpers.h"
#include "LogCapture.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerRaceInfo.h"

TEST(OpponentProfiles, FindProfileOfDifficulty)
{
    struct Case
    {
        int level, n, index;
    };
    // The rows pin the table's order, highest level first: level 3 starts at index 0, level 2 at 7
    // and level -1 at 28. An n beyond its level stops at the last profile of that level, so {3, 6}
    // and {3, 7} both give 6. A level the table does not have, such as 4 or -2, gives index 0.
    const Case cases[] = {
        {3, 0, 0}, {3, 6, 6}, {3, 7, 6}, {2, 0, 7}, {1, 3, 17}, {0, 6, 27},
        {-1, 0, 28}, {-1, 2, 30}, {-1, 9, 30}, {4, 0, 0}, {-2, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindProfileOfDifficulty(c.level, c.n), c.index) << c.level << " " << c.n;
}

// Every profile's driver can drive: it opens its throttle and it steers.
TEST(OpponentProfiles, EverySpeedAndReactionHasTheFloor)
{
    for (int i = 0; i < kAIOpponentProfileCount; ++i)
    {
        EXPECT_GE(AIOpponentProfileTable[i].Speed, kAIOpponentSpeedFloor) << AIOpponentProfileTable[i].Name;
        EXPECT_GE(AIOpponentProfileTable[i].Reaction, kAIOpponentReactionFloor) << AIOpponentProfileTable[i].Name;
    }
}

TEST(OpponentProfiles, DifficultyFromName)
{
    // The capture must exist before the first call, because the five known names are also required
    // to log nothing.
    QuillTest::LogCapture log;
    EXPECT_EQ(DifficultyFromName("stupid"), -1);
    EXPECT_EQ(DifficultyFromName("veasy"), 0);
    EXPECT_EQ(DifficultyFromName("easy"), 1);
    EXPECT_EQ(DifficultyFromName("hard"), 2);
    EXPECT_EQ(DifficultyFromName("vhard"), 3);
    EXPECT_TRUE(log.GetLines().empty());
    // Names are matched with their case. The fallback 0 is also the value of "veasy", so only the
    // warning tells the two apart.
    EXPECT_EQ(DifficultyFromName("Hard"), 0);
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "Unknown difficulty 'Hard'\n"), 1);
}

TEST(OpponentProfiles, PickersStayInTheirLevels)
{
    struct Case
    {
        // A plain function pointer lets one loop run all three pickers. Both ends of the level
        // range are inclusive.
        int (*pick)(const int*, int);
        int low, high;
    };
    const Case cases[] = {
        {&PickEasyProfile, 0, 1},
        {&PickMediumProfile, 1, 2},
        {&PickHardProfile, 2, 3},
    };
    for (const Case& c : cases)
    {
        std::set<int> seen;
        // The coverage check below needs enough draws to reach every profile. Levels 2 and 3 hold
        // 14 profiles, so 400 draws come to about 28 for each; far fewer could miss one by chance.
        for (int i = 0; i < 400; ++i)
        {
            const int index = c.pick(nullptr, 0);
            // These two are assertions because the index subscripts the table next, and a bad one
            // has to end the test first.
            ASSERT_GE(index, 0);
            ASSERT_LT(index, kAIOpponentProfileCount);
            const int level = AIOpponentProfileTable[index].Level;
            EXPECT_GE(level, c.low);
            EXPECT_LE(level, c.high);
            seen.insert(index);
        }
        // Every profile of the range comes up.
        int inRange = 0;
        for (const AIOpponentProfile& profile : AIOpponentProfileTable)
            inRange += profile.Level >= c.low && profile.Level <= c.high ? 1 : 0;
        EXPECT_EQ(int(seen.size()), inRange);
    }
    // No profile has level 4 or 5. An empty range gives -1, which is no index, so a caller must
    // test for it before using the table.
    EXPECT_EQ(PickProfile(nullptr, 0, 4, 5), -1);
}

TEST(OpponentProfiles, UsedProfilesAreAvoided)
{
    // All but profile 9 of levels 2 and 3 are used.
    std::vector<int> used;
    // Indices 0 to 13 are exactly levels 3 and 2. With 9 left out it is the only free one, so
    // every pick is forced; a picker that ignored the list would hardly hit 9 fifty times in a
    // row.
    for (int i = 0; i < 14; ++i)
        if (i != 9)
            used.push_back(i);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(PickHardProfile(used.data(), int(used.size())), 9);
    // All 14 used: still one of them.
    used.push_back(9);
    // With nothing free the picker reuses a profile of its range and does not return -1.
    for (int i = 0; i < 50; ++i)
    {
        const int index = PickHardProfile(used.data(), int(used.size()));
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 14);
    }
}

TEST(PlayerInfo, AIProfileNamesAndColours)
{
    for (int index = 0; index < kAIOpponentProfileCount; ++index)
    {
        APlayerInfo player;
        player.SetAIProfile(index);
        const AIOpponentProfile& profile = AIOpponentProfileTable[index];
        EXPECT_EQ(player.GetAIProfile(), index);
        // Without texts the key is the name.
        EXPECT_STREQ(player.GetCharacterInfo()->GetName(), profile.Name);
        float a, r, g, b, pa, pr, pg, pb;
        UnpackColour(player.GetCharacterInfo()->GetColour(), &a, &r, &g, &b);
        UnpackColour(profile.Colour, &pa, &pr, &pg, &pb);
        EXPECT_EQ(a, 1.0f);
        // The character's colour may differ from the profile's by up to 0.1 in each channel. The
        // extra 0.5 / 255, about 0.002, covers rounding to 8 bits. Alpha has no such room and must
        // be exactly 1.
        const float step = 0.1f + 0.5f / 255.0f;
        EXPECT_NEAR(r, pr, step);
        EXPECT_NEAR(g, pg, step);
        EXPECT_NEAR(b, pb, step);
    }
    // A human keeps an empty character; an unknown profile is logged.
    QuillTest::LogCapture log;
    APlayerInfo human;
    // -1 means no profile and leaves the name empty and the colour 0. Index 31 leaves the name
    // empty as well, but with a warning.
    human.SetAIProfile(-1);
    EXPECT_STREQ(human.GetCharacterInfo()->GetName(), "");
    EXPECT_EQ(human.GetCharacterInfo()->GetColour(), 0u);
    human.SetAIProfile(31);
    EXPECT_STREQ(human.GetCharacterInfo()->GetName(), "");
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "Unknown opponent profile 31"), 1);
}

TEST(PlayerInfo, IndexAndAliveTimer)
{
    APlayerInfo player;
    EXPECT_EQ(player.GetPlayerIndex(), -1);
    EXPECT_EQ(player.GetAIProfile(), -1);
    player.SetPlayerIndex(5);
    EXPECT_EQ(player.GetRaceInfo()->GetPlayerIndex(), 5);

    // Without a vehicle from the start: dead time grows from creation.
    player.UpdateAliveTimer(0.5f);
    player.UpdateAliveTimer(0.25f);
    EXPECT_FLOAT_EQ(player.GetDeadTime(), 0.75f);
    struct Step
    {
        bool vehicle;
        float dt, timer;
    };
    // A change between having and not having a vehicle sets the timer to 0 and drops that step's
    // dt. After that it counts up with a vehicle and down without: 0, 0.5, 1.5, then 0 at the
    // loss, then -0.25. The first row starts from the 0.75 of dead time gathered above.
    const Step steps[] = {
        {true, 0.5f, 0.0f}, {true, 0.5f, 0.5f}, {true, 1.0f, 1.5f},
        {false, 0.5f, 0.0f}, {false, 0.25f, -0.25f},
    };
    for (const Step& s : steps)
    {
        player.AdvanceAliveTimer(s.dt, s.vehicle);
        EXPECT_FLOAT_EQ(player.GetAliveTimer(), s.timer);
        // One signed timer holds both times: dead time is its negative part with the sign turned,
        // and 0 while the timer is not negative.
        EXPECT_FLOAT_EQ(player.GetDeadTime(), s.timer < 0.0f ? -s.timer : 0.0f);
    }
}

TEST(CharacterInfo, LookAndCopies)
{
    ACharacterInfo character;
    EXPECT_EQ(character.GetDirty(), 0u);
    // 29 characters of the name are kept and the rest is cut off without an error.
    character.SetName("A name far longer than thirty characters");
    EXPECT_STREQ(character.GetName(), "A name far longer than thirty");
    character.SetColour(0xFF102030u);
    // The two looks share one word: the high 16 bits are the main look, 3, and the low 16 bits the
    // wheel look, 2.
    character.SetAppearance(0x00030002u);
    EXPECT_EQ(character.GetMainLook(), 3);
    EXPECT_EQ(character.GetWheelLook(), 2);
    EXPECT_EQ(character.GetDirty(), ACharacterInfo::DIRTY_LOOK);

    // A copy takes the values but not the change mask, so it starts with nothing marked.
    const ACharacterInfo copy(character);
    EXPECT_STREQ(copy.GetName(), character.GetName());
    EXPECT_EQ(copy.GetColour(), 0xFF102030u);
    EXPECT_EQ(copy.GetAppearance(), 0x00030002u);
    EXPECT_EQ(copy.GetDirty(), 0u);
}
