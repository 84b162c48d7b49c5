/*
 * Pins down how AConVar stores and reports values. Numeric variables keep a float, clamp it when
 * they have a range, and round it when read as an integer; string variables own a growing buffer
 * of well-formed UTF-8. The cases set a variable, often through SetFromString, and read it back in
 * its different forms, including the text form that skips unsaved variables. Variables link
 * themselves into the global g_pConsoleList while they live, which the last test checks.
 */
#include "Root/ConVar.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace
{

struct SetterCase
{
    const char* text;
    float value;
    int integer;
};

TEST(ConVar, RangedSetFromStringClampsAndRounds)
{
    // The range is 25 to 200, so text that reads as 0 or as a number far below the range ends at
    // 25. 150.5 stays as it is in the float and reads as 151.
    AConVar var("test_Ranged", 100, 0, 25, 200);
    const SetterCase cases[] = {
        {"300", 200.0f, 200},
        {"12.5", 25.0f, 25},
        {"150.5", 150.5f, 151},
        {"no number", 25.0f, 25}, // 0, clamped
        {"  60xyz", 60.0f, 60},   // leading number only
        {"-1e40", 25.0f, 25},
        {"nan", 25.0f, 25},
    };
    for (const SetterCase& c : cases)
    {
        var.SetFromString(c.text);
        EXPECT_EQ(var.GetFloat(), c.value) << c.text;
        EXPECT_EQ(var.GetInt(), c.integer) << c.text;
    }
}

TEST(ConVar, UnrangedSettersKeepTheFloatAndRoundHalvesUp)
{
    AConVar var("test_Plain", 7);
    EXPECT_EQ(var.GetInt(), 7);
    EXPECT_EQ(var.GetDefault(), 7.0f);

    // Halves go towards the larger number, so 2.5 reads as 3 but -2.5 as -2. A float too large for
    // an int reads as the largest int, 2147483647.
    const SetterCase cases[] = {
        {"2.5", 2.5f, 3},  {"-2.5", -2.5f, -2}, {"2.4999", 2.4999f, 2},
        {"-0.5", -0.5f, 0}, {"abc", 0.0f, 0},     {"1e30", 1e30f, 2147483647},
    };
    for (const SetterCase& c : cases)
    {
        var.SetFromString(c.text);
        EXPECT_EQ(var.GetFloat(), c.value) << c.text;
        EXPECT_EQ(var.GetInt(), c.integer) << c.text;
    }

    var.SetInt(-40);
    EXPECT_EQ(var.GetFloat(), -40.0f);
    var.SetFloat(2.5f);
    EXPECT_EQ(var.GetInt(), 3);
}

TEST(ConVar, BooleanIsRangedAndSetBoolSkipsTheRange)
{
    AConVar var("test_Bool", true);
    EXPECT_TRUE(var.IsRanged());
    EXPECT_TRUE(var.IsInteger());
    EXPECT_EQ(var.GetMinimum(), 0.0f);
    EXPECT_EQ(var.GetMaximum(), 1.0f);
    EXPECT_EQ(var.GetDefault(), 1.0f);
    EXPECT_TRUE(var.GetBool());

    var.SetFromString("5");
    EXPECT_EQ(var.GetFloat(), 1.0f);
    var.SetInt(-3);
    EXPECT_EQ(var.GetFloat(), 0.0f);
    var.SetBool(true);
    EXPECT_EQ(var.GetInt(), 1);
}

TEST(ConVar, ConstructorsKeepOnlyTheCallersOptionBits)
{
    AConVar integer("test_Flags1", 0, 0xFFu);
    // 0xFF loses 0x15 here. The constructors also set bits of their own: the boolean below passes
    // 0x1, loses it and still ends with 0x12.
    EXPECT_EQ(integer.GetFlags(), 0xEAu);
    AConVar ranged("test_Flags2", 1024, 0, 256, 4096, AConVar::FLAG_POWER_OF_TWO | 0x5u);
    EXPECT_EQ(ranged.GetFlags(), 0x32u);
    AConVar text("test_Flags3", "x", AConVar::FLAG_NO_SAVE | 0x12u);
    EXPECT_EQ(text.GetFlags(), 0x9u);
    AConVar boolean("test_Flags4", false, 0x1u);
    EXPECT_EQ(boolean.GetFlags(), 0x12u);
}

TEST(ConVar, StringBufferGrowsAndKeepsItsCapacity)
{
    AConVar var("test_String", "ab");
    EXPECT_STREQ(var.GetString(), "ab");
    EXPECT_EQ(var.GetTextCapacity(), 8);

    var.SetFromString("twenty characters!!!");
    EXPECT_STREQ(var.GetString(), "twenty characters!!!");
    // Growth is to the exact need, 20 characters and a terminator; shorter text later keeps the
    // larger buffer.
    EXPECT_EQ(var.GetTextCapacity(), 21);

    var.SetFromString("abc");
    EXPECT_STREQ(var.GetString(), "abc");
    EXPECT_EQ(var.GetTextCapacity(), 21);

    var.ReleaseBuffers();
    EXPECT_EQ(var.GetTextCapacity(), 0);
    // With no buffer left the getter still returns an empty string, not null.
    EXPECT_STREQ(var.GetString(), "");
}

TEST(ConVar, StringTextIsKeptAsWellFormedUtf8)
{
    AConVar var("test_Utf8", "");
    // Each rejected byte becomes one replacement character, U+FFFD, written EF BF BD: the
    // surrogate's three bytes give three of them. Valid sequences pass unchanged.
    const struct
    {
        const char* text;
        const char* kept;
    } cases[] = {
        {"Zo\xC3\xAB", "Zo\xC3\xAB"},
        {"Zo\xEB", "Zo\xEF\xBF\xBD"},            // a lead byte at the end
        {"\xEB\x80x", "\xEF\xBF\xBD\xEF\xBF\xBDx"}, // cut short, then a stray continuation
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},   // over-long
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"\xF0\x9F\x98\x80 \xFF", "\xF0\x9F\x98\x80 \xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
    {
        var.SetFromString(c.text);
        EXPECT_STREQ(var.GetString(), c.kept) << c.text;
    }
}

TEST(ConVar, ValueText)
{
    char buffer[500];
    AConVar numeric("test_Text1", 1024, 0, 256, 4096);
    // False means there is no text to give: a number at its default, or a variable with
    // FLAG_NO_SAVE. A string is reported even at its default.
    EXPECT_FALSE(numeric.GetValueText(buffer, sizeof(buffer))); // at its default
    numeric.SetInt(2048);
    ASSERT_TRUE(numeric.GetValueText(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "2048");

    AConVar fraction("test_Text2", 0);
    fraction.SetFloat(2.5f);
    ASSERT_TRUE(fraction.GetValueText(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "2.5");

    AConVar text("test_Text3", "english");
    ASSERT_TRUE(text.GetValueText(buffer, sizeof(buffer))); // at its default too
    EXPECT_STREQ(buffer, "english");
    char small[4];
    ASSERT_TRUE(text.GetValueText(small, sizeof(small)));
    EXPECT_STREQ(small, "eng");
    // A cut never splits a character.
    text.SetFromString("ab\xC3\xAB");
    ASSERT_TRUE(text.GetValueText(small, sizeof(small)));
    // Three bytes would fit beside the terminator, but the third is the first half of a two-byte
    // character, so it is dropped too.
    EXPECT_STREQ(small, "ab");

    AConVar hidden("test_Text4", true, AConVar::FLAG_NO_SAVE);
    hidden.SetBool(false);
    EXPECT_FALSE(hidden.GetValueText(buffer, sizeof(buffer)));
    AConVar hiddenText("test_Text5", "x", AConVar::FLAG_NO_SAVE);
    EXPECT_FALSE(hiddenText.GetValueText(buffer, sizeof(buffer)));
}

TEST(ConVar, EntriesListNewestFirstAndLeaveWhenDestroyed)
{
    AConBase* before = g_pConsoleList;
    {
        // The inner block ends the variables' lives before the last check; second is destroyed
        // before first, and both must unlink themselves to bring the old head back.
        AConVar first("test_List1", 0);
        AConVar second("test_List2", 0);
        EXPECT_EQ(g_pConsoleList, &second);
        EXPECT_EQ(second.GetNext(), &first);
        EXPECT_EQ(first.GetNext(), before);
        EXPECT_TRUE(second.IsKindOf(AConBase::StaticClassInfo()));
        EXPECT_STREQ(AConVar::StaticClassInfo()->GetName(), "AConVar");
    }
    EXPECT_EQ(g_pConsoleList, before);
}

} // namespace
