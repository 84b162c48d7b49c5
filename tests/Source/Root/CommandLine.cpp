/*
 * Checks how ParseCommandLine turns a text of words into changes to the global console variables,
 * and tests small helpers for version text, bounded formatting, rounding and 16-bit ratings. The
 * fixture owns a console manager and puts the numeric variables back to their defaults around each
 * test, because they are shared by the whole program. Its tests parse a line and then read the
 * variables directly; since words act from left to right, a later word overrides an earlier one.
 */
#include "Root/CommandLine.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Gimbrel/Log.h"
#include "LogCapture.h"
#include "Render/RenderConVars.h"
#include "Root/ConsoleManager.h"
#include "Sound/SoundConVars.h"

namespace
{

class CommandLine : public ::testing::Test
{
protected:
    void SetUp() override { ResetNumbers(); }
    void TearDown() override { ResetNumbers(); }

    // Every numeric variable back to its default.
    static void ResetNumbers()
    {
        // String variables keep their text here, so a test that sets one must restore it itself.
        // The class check comes first because the list links AConBase entries, and the cast is
        // valid only for an AConVar.
        for (AConBase* entry = g_pConsoleList; entry; entry = entry->GetNext())
        {
            if (entry->IsKindOf(AConVar::StaticClassInfo()))
            {
                AConVar* var = static_cast<AConVar*>(entry);
                if (!var->IsString())
                    var->SetFloat(var->GetDefault());
            }
        }
    }

    static void Parse(const char* text)
    {
        // The parser writes terminators into its input, so a literal has to be copied to writable
        // memory first.
        std::string copy = text;
        ParseCommandLine(copy.data());
    }

    AConsoleManager m_Console;
};

TEST_F(CommandLine, Options)
{
    struct Case
    {
        const char* line;
        AConVar* var;
        int expected;
    };
    const Case cases[] = {
        {"-full", &r_WindowedMode, 0},
        {"-window", &r_WindowedMode, 1},
        {"-full -window", &r_WindowedMode, 1},
        {"-window -full", &r_WindowedMode, 0},
        {"-WINDOW", &r_WindowedMode, 1},
        {"   -Window\t  ", &r_WindowedMode, 1},
        {"-r_DisplayWidth 1024", &r_DisplayWidth, 1024},
        {"-R_DISPLAYWIDTH 640", &r_DisplayWidth, 640},
        {"-r_DisplayWidth    800   -full", &r_DisplayWidth, 800},
        {"-r_DisplayWidth 100000", &r_DisplayWidth, kMaxDisplaySize}, // sizes no window can have
        {"-r_DisplayHeight 1e30", &r_DisplayHeight, kMaxDisplaySize},
        {"-r_DisplayHeight -5", &r_DisplayHeight, 0},
        {"-g_SoundVolume 250", &g_SoundVolume, 100},
        {"-g_SoundVolume", &g_SoundVolume, 100},            // nothing follows: unchanged
        {"-g_SoundVolume 40 -g_SoundVolume", &g_SoundVolume, 40},
        {"-nosuchvar 5 -r_DisplayHeight 600", &r_DisplayHeight, 600},
        {"r_DisplayHeight 600", &r_DisplayHeight, 0},       // no minus: ignored
        {"- 5", &r_DisplayHeight, 0},
        {"", &r_WindowedMode, 0},
    };
    for (const Case& c : cases)
    {
        // Without this, a value set by one row would leak into the next: the row after "-nosuchvar
        // 5 -r_DisplayHeight 600" expects 0.
        ResetNumbers();
        Parse(c.line);
        EXPECT_EQ(c.var->GetInt(), c.expected) << '"' << c.line << '"';
    }
}

TEST_F(CommandLine, SplitsInPlace)
{
    char line[] = "-full -r_DisplayWidth 1024";
    ParseCommandLine(line);
    // "-full" takes five characters and the space after it becomes its terminator, so the next
    // word starts at offset 6.
    EXPECT_STREQ(line, "-full");
    EXPECT_STREQ(line + 6, "-r_DisplayWidth");
    ParseCommandLine(nullptr);
}

TEST_F(CommandLine, QualityPresetsKeepOtherSettingsAndStopAutoDetection)
{
    // The preset comes last, so it replaces the 150 given just before it with 25, while -window
    // survives.
    Parse("-window -r_ParticleDensity 150 -lowq");
    EXPECT_EQ(r_AutoDetectSettings.GetInt(), 0);
    EXPECT_EQ(r_SkyQuality.GetInt(), 0);
    EXPECT_EQ(r_ShadowTexSize.GetInt(), 256);
    EXPECT_EQ(r_ParticleDensity.GetInt(), 25);
    EXPECT_EQ(r_Specular.GetInt(), 0);
    EXPECT_EQ(r_WindowedMode.GetInt(), 1);      // not a preset entry
    EXPECT_EQ(r_ShadowTrapezoidCap.GetInt(), 20);
    EXPECT_EQ(GetOptionGroupLevel(OPTION_GROUP_RENDER), OPTION_LEVEL_LOW);

    ResetNumbers();
    Parse("-r_ShadowTexSize 4096 -HighQ");
    EXPECT_EQ(r_AutoDetectSettings.GetInt(), 0);
    EXPECT_EQ(r_SkyQuality.GetInt(), 2);
    EXPECT_EQ(r_Shadows.GetInt(), 3);
    EXPECT_EQ(r_ShadowTexSize.GetInt(), 1024);  // the high preset uses the default
    EXPECT_EQ(r_ParticleDensity.GetInt(), 100);
    EXPECT_EQ(GetOptionGroupLevel(OPTION_GROUP_RENDER), OPTION_LEVEL_HIGH);

    // A variable given after the preset wins.
    ResetNumbers();
    Parse("-lowq -r_SkyQuality 1");
    EXPECT_EQ(r_SkyQuality.GetInt(), 1);
}

TEST_F(CommandLine, FlushTurnsAutoFlushOn)
{
    // ResetNumbers does not cover this flag, so the test saves it and puts it back.
    const bool before = g_bLogAutoFlush;
    Parse("-FLUSH");
    EXPECT_TRUE(g_bLogAutoFlush);
    SetLogAutoFlush(before);
}

TEST_F(CommandLine, UnknownArgumentsAreLoggedOnceAndSkipped)
{
    QuillTest::LogCapture log;
    Parse("-nosuchoption -window stray -r_DisplayWidth 640 -full");
    EXPECT_EQ(r_WindowedMode.GetInt(), 0);
    EXPECT_EQ(r_DisplayWidth.GetInt(), 640);
    EXPECT_EQ(log.CountContaining(0, "Unknown command-line argument '-nosuchoption'"), 1);
    EXPECT_EQ(log.CountContaining(0, "Unknown command-line argument 'stray'"), 1);
    // The total of two also shows that 640 was taken as the width's value and not reported as a
    // stray word.
    EXPECT_EQ(log.CountContaining(0, "Unknown command-line argument"), 2);
}

TEST(CommandLineHelpers, VersionText)
{
    EXPECT_STREQ(GetVersionText(true), "v1.02 (build Tue Aug 23 13:32:25 2005)");
    EXPECT_STREQ(GetVersionText(false), "v1.02");
}

TEST(CommandLineHelpers, FormatStringsCutAndTerminate)
{
    const std::string longText(600, 'x');
    char buffer200[200];
    FormatString200(buffer200, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(buffer200), 199u);
    char buffer500[500];
    FormatString500(buffer500, "<%s>", longText.c_str());
    EXPECT_EQ(std::strlen(buffer500), 499u);
    FormatString200(buffer200, "%i-%s", 5, "a");
    EXPECT_STREQ(buffer200, "5-a");
}

TEST(CommandLineHelpers, RoundQuarter)
{
    // Quarters round to the nearest whole number with halves going up: 10 / 4 = 2.5 gives 3, but
    // -6 / 4 = -1.5 gives -1.
    const int cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {6, 2}, {10, 3},
                            {-1, 0}, {-2, 0}, {-3, -1}, {-6, -1}, {400, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundQuarter(c[0]), c[1]) << c[0];
}

TEST(CommandLineHelpers, Ratings)
{
    // Ratings from 0 to 10 spread over 0 to 65535, and input outside either range is clamped.
    EXPECT_EQ(QuantiseRating16(10.0f), 65535);
    EXPECT_EQ(QuantiseRating16(25.0f), 65535);
    EXPECT_EQ(QuantiseRating16(0.0f), 0);
    EXPECT_EQ(QuantiseRating16(-3.0f), 0);
    EXPECT_EQ(QuantiseRating16(5.0f), 32768); // 32767.5 rounds up
    EXPECT_EQ(QuantiseRating16(std::nanf("")), 0);

    EXPECT_EQ(DequantiseRating16(65535), 10.0f);
    EXPECT_EQ(DequantiseRating16(70000), 10.0f);
    EXPECT_EQ(DequantiseRating16(-5), 0.0f);
    EXPECT_EQ(DequantiseRating16(0), 0.0f);
    for (int v : {1, 1000, 32768, 65534})
        EXPECT_EQ(QuantiseRating16(DequantiseRating16(v)), v) << v;
}

} // namespace
