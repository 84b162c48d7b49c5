/*
 * Tests AConsoleManager's name lookup and its loading and saving of settings.xml, then the option
 * groups that hold pending values and quality presets. The fixture works in a folder of its own,
 * where relative file names resolve, and creates a file manager before the console manager.
 * Round-trip tests save, change the variables and load again, so that a match has to come from the
 * file. Option tests set pending values, which ApplyPendingOptions copies to the variables. The
 * variables are global, so numbers are reset around the fixture's tests, while strings must be
 * restored by hand.
 */
#include "Root/ConsoleManager.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "DiskFaults.h"
#include "LogCapture.h"
#include "Gimbrel/String.h"
#include "Render/RenderConVars.h"
#include "Root/ConVar.h"
#include "Root/FileManager.h"
#include "Root/RootConVars.h"
#include "Sound/SoundConVars.h"
#include "State/StateConVars.h"
#include "Support/TestFolder.h"

namespace fs = std::filesystem;

namespace
{

// Name and Value pairs in file order, so comparing two lists checks the order of saving too.
typedef std::vector<std::pair<std::string, std::string>> VarList;

std::string ReadWhole(const fs::path& path)
{
    // Binary mode keeps line endings as they are, which the byte-for-byte comparisons depend on. A
    // file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Every numeric variable back to its default.
void ResetNumbers()
{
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

// A game folder of its own as the current folder, with a file manager and a
// console manager.
class ConsoleManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_OldFolder = fs::current_path();
        m_Folder = TestFolders::TestFolder("Root_ConsoleManager");
        // An aborted run may have left files behind, and a stray settings.xml or .bad file would
        // change the results.
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
        fs::current_path(m_Folder);
        ResetNumbers();
        m_pFiles = new AFileManager();
        m_pConsole = new AConsoleManager();
    }

    void TearDown() override
    {
        // The managers go in the reverse of their creation order. m_pConsole may be null here,
        // which delete accepts.
        delete m_pConsole;
        delete m_pFiles;
        ResetNumbers();
        // The test folder has to stop being the current folder before it is removed, as Windows
        // refuses to delete it otherwise.
        fs::current_path(m_OldFolder);
        fs::remove_all(m_Folder);
    }

    static VarList ReadSettings(const char* path)
    {
        TiXmlDocument document;
        VarList vars;
        EXPECT_TRUE(document.LoadFile(path));
        const TiXmlElement* root = document.RootElement();
        EXPECT_TRUE(root && root->ValueStr() == "Root");
        // EXPECT_TRUE records a failure but carries on, and ASSERT_TRUE cannot be used in a
        // function that returns a value, so the null root is handled here.
        if (!root)
            return vars;
        for (const TiXmlElement* var = root->FirstChildElement(); var; var = var->NextSiblingElement())
        {
            EXPECT_EQ(var->ValueStr(), "Var");
            const char* name = var->Attribute("Name");
            const char* value = var->Attribute("Value");
            // A missing attribute becomes "(none)", so it cannot pass for an empty value.
            vars.emplace_back(name ? name : "(none)", value ? value : "(none)");
        }
        return vars;
    }

    // A string variable of the test's own, listed before the manager is made.
    AConVar m_Name{"test_Name", ""};
    fs::path m_OldFolder;
    fs::path m_Folder;
    AFileManager* m_pFiles = nullptr;
    AConsoleManager* m_pConsole = nullptr;
};

TEST_F(ConsoleManager, FindsEntriesWithoutRegardToCase)
{
    EXPECT_EQ(g_pConsoleManager, m_pConsole);
    EXPECT_EQ(m_pConsole->FindConVar("r_shadows"), &r_Shadows);
    EXPECT_EQ(m_pConsole->FindConVar("R_SHADOWTEXSIZE"), &r_ShadowTexSize);
    EXPECT_EQ(m_pConsole->FindEntry("g_ActiveLocale")->GetName(), std::string("g_ActiveLocale"));
    EXPECT_EQ(m_pConsole->FindConVar("no_such_variable"), nullptr);
    EXPECT_EQ(m_pConsole->FindConVar(nullptr), nullptr);
    const size_t count = m_pConsole->GetEntries().size();
    m_pConsole->FindEntry("another_missing_one");
    EXPECT_EQ(m_pConsole->GetEntries().size(), count);

    // The set is in name order without regard to case.
    const AConBase* previous = nullptr;
    for (const AConBase* entry : m_pConsole->GetEntries())
    {
        if (previous)
        {
            // Strictly less also rules out two entries whose names differ only in case.
            EXPECT_LT(Gimbrel::CompareNoCase(previous->GetName(), entry->GetName()), 0);
        }
        previous = entry;
    }
}

TEST_F(ConsoleManager, LaterEntryOfTheSameNameIsNotInserted)
{
    // The manager takes its entries from the variable list when it is built, so the old one goes
    // first and a new one is built once twin is listed. m_pConsole points to nothing valid until
    // it is assigned again below; keep to EXPECT in between, as an ASSERT that leaves early would
    // make TearDown delete it twice.
    delete m_pConsole;
    {
        AConVar twin("R_FOG", false); // newest, so listed first
        AConsoleManager console;
        EXPECT_EQ(console.FindConVar("r_fog"), &twin);
    }
    m_pConsole = new AConsoleManager();
    EXPECT_EQ(m_pConsole->FindConVar("r_fog"), &r_Fog);
}

TEST_F(ConsoleManager, LoadsSettings)
{
    WriteWhole("settings.xml",
               "<?xml version=\"1.0\" ?>\n"
               "<Root>\n"
               "  <Var Name=\"R_SHADOWS\" Value=\"1\"/>\n"
               "  <Var Name=\"no_such_variable\" Value=\"3\"/>\n"
               "  <Var Name=\"r_Fog\"/>\n"
               "  <Var Value=\"0\"/>\n"
               "  <!-- a comment -->\n"
               "  <Group><Var Name=\"r_SkyQuality\" Value=\"1\"/></Group>\n"
               "  <Var Name=\"g_SoundVolume\" Value=\"250\"/>\n"
               "  <Var Name=\"TEST_NAME\" Value=\"Rook\"/>\n"
               "  <Var Name=\"r_DisplayWidth\" Value=\"1024\"/>\n"
               "</Root>\n");
    ASSERT_TRUE(m_pConsole->LoadSettings("settings.xml"));
    EXPECT_EQ(r_Shadows.GetInt(), 1);
    // Its Var element has no Value, so the default of 1 stays.
    EXPECT_EQ(r_Fog.GetInt(), 1);
    EXPECT_EQ(r_SkyQuality.GetInt(), 1); // nested elements count too
    EXPECT_EQ(g_SoundVolume.GetInt(), 100);
    EXPECT_STREQ(m_Name.GetString(), "Rook");
    EXPECT_EQ(r_DisplayWidth.GetInt(), 1024);
}

// A value that is no number keeps the variable as it was; a number outside
// the range is clamped; both are logged with the file's name.
TEST_F(ConsoleManager, SettingsValuesMustBeNumbers)
{
    struct Case
    {
        AConVar* var;
        const char* value;
        float before;
        float after;
        const char* log; // null: nothing logged
    };
    // Unlike SetFromString, loading wants the whole text to be a number: "512abc" is refused,
    // where SetFromString would take 512. Spaces around the number are allowed. The starting
    // values 2048 for r_ShadowTexSize and 0 for r_Fog differ from the defaults, so a kept value
    // can be told from a reset one.
    const Case cases[] = {
        {&r_ShadowTexSize, "banana", 1024, 1024,
         "Settings file 'settings.xml': r_ShadowTexSize = 'banana' is not a number; kept 1024\n"},
        {&r_ShadowTexSize, "512abc", 2048, 2048,
         "Settings file 'settings.xml': r_ShadowTexSize = '512abc' is not a number; kept 2048\n"},
        {&r_ShadowTexSize, "", 1024, 1024,
         "Settings file 'settings.xml': r_ShadowTexSize = '' is not a number; kept 1024\n"},
        {&r_ShadowTexSize, "1e9", 1024, 4096,
         "Settings file 'settings.xml': r_ShadowTexSize = 1e+09 is outside 256..4096; clamped to 4096\n"},
        {&r_Fog, "true", 1, 1, "Settings file 'settings.xml': r_Fog = 'true' is not a number; kept 1\n"},
        {&r_Fog, "nan", 0, 0, "Settings file 'settings.xml': r_Fog = 'nan' is not a number; kept 0\n"},
        {&r_Shadows, "9", 1, 3, "Settings file 'settings.xml': r_Shadows = 9 is outside 0..3; clamped to 3\n"},
        {&r_Shadows, " 2 ", 1, 2, nullptr},
        {&r_ShadowTexSize, "512", 1024, 512, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.var->GetName()) + " = '" + c.value + "'");
        c.var->SetFloat(c.before);
        WriteWhole("settings.xml", std::string("<Root><Var Name=\"") + c.var->GetName() + "\" Value=\"" + c.value +
                                       "\"/></Root>");
        // Capturing starts after the variable is set and the file written, so the lines come from
        // loading alone.
        QuillTest::LogCapture log;
        ASSERT_TRUE(m_pConsole->LoadSettings("settings.xml"));
        EXPECT_EQ(c.var->GetFloat(), c.after);
        if (c.log)
            EXPECT_EQ(log.Count(0, c.log), 1);
        else
            EXPECT_TRUE(log.GetLines().empty());
    }
}

TEST_F(ConsoleManager, MissingOrBrokenSettingsLeaveTheDefaults)
{
    EXPECT_FALSE(m_pConsole->LoadSettings("settings.xml"));
    WriteWhole("settings.xml", "<Root><Var Name=\"r_Shadows\" Value=\"1\"></Root");
    EXPECT_FALSE(m_pConsole->LoadSettings("settings.xml"));
    // The broken text holds a Var that gives r_Shadows 1, but the variable keeps its default of 3:
    // nothing is applied from a file that fails to parse.
    EXPECT_EQ(r_Shadows.GetInt(), 3);
}

TEST_F(ConsoleManager, SavesChangedNumbersAndEveryStringInNameOrder)
{
    r_ShadowTexSize.SetInt(2048);
    r_Shadows.SetInt(3);                  // its default: not written
    g_SoundVolume.SetFloat(37.5f);
    g_DumpSystemProfile.SetBool(true);    // never written
    g_TestNoShadows.SetBool(true);        // never written
    m_pConsole->FindConVar("G_ACTIVELOCALE")->SetFromString("german & \"co\"");

    ASSERT_TRUE(m_pConsole->SaveSettings());
    const VarList saved = ReadSettings("settings.xml");
    const VarList expected = {
        {"g_ActiveCharacter", ""}, // the players' string variable, linked with the core
        {"g_ActiveLocale", "german & \"co\""},
        {"g_SoundVolume", "37.5"},
        {"r_ShadowTexSize", "2048"},
        {"test_Name", ""},
    };
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(ReadWhole("settings.xml").rfind("<?xml version=\"1.0\" ?>", 0), 0u);
    EXPECT_EQ(Temporaries("."), 0);

    // Round trip.
    ResetNumbers();
    // Numbers and the string are moved off their saved values first, so the load has something to
    // bring back.
    m_pConsole->FindConVar("G_ACTIVELOCALE")->SetFromString("english");
    ASSERT_TRUE(m_pConsole->LoadSettings("settings.xml"));
    EXPECT_EQ(r_ShadowTexSize.GetInt(), 2048);
    EXPECT_EQ(g_SoundVolume.GetFloat(), 37.5f);
    EXPECT_STREQ(m_pConsole->FindConVar("G_ACTIVELOCALE")->GetString(), "german & \"co\"");
    EXPECT_EQ(g_DumpSystemProfile.GetInt(), 0);
}

TEST_F(ConsoleManager, StringValuesReadBackExactlyAsSaved)
{
    // These are texts that XML escapes or a parser may normalise: line breaks, control characters,
    // text that looks like an entity, and spaces at the ends.
    const char* const values[] = {
        "line\nbreak", "tab\tand\rreturn", "\x01\x1f\x7f", "&#x0A;", "&amp; <b> \"q\" 'a'",
        "  spaces  ", "Zo\xC3\xAB \xE2\x82\xAC", "",
    };
    for (const char* value : values)
    {
        m_Name.SetFromString(value);
        ASSERT_TRUE(m_pConsole->SaveSettings());
        const std::string first = ReadWhole("settings.xml");
        // A different text in between shows that even the empty string is loaded and not skipped.
        m_Name.SetFromString("other");
        ASSERT_TRUE(m_pConsole->LoadSettings("settings.xml")) << value;
        EXPECT_STREQ(m_Name.GetString(), value);
        ASSERT_TRUE(m_pConsole->SaveSettings());
        // Saving what was loaded must give the same bytes, so repeated runs do not change the text
        // by escaping it again.
        EXPECT_EQ(ReadWhole("settings.xml"), first) << value;
    }

    // Bytes that are not UTF-8 are replaced when set, so the file still parses.
    m_Name.SetFromString("Zo\xEB");
    // r_Shadows is a witness that the whole file parsed: it is saved as 1, set to 3 and must
    // return to 1.
    r_Shadows.SetInt(1);
    ASSERT_TRUE(m_pConsole->SaveSettings());
    r_Shadows.SetInt(3);
    ASSERT_TRUE(m_pConsole->LoadSettings("settings.xml"));
    EXPECT_STREQ(m_Name.GetString(), "Zo\xEF\xBF\xBD");
    EXPECT_EQ(r_Shadows.GetInt(), 1);
}

TEST_F(ConsoleManager, UnreadableSettingsAreKeptBeforeAnySave)
{
    const std::string broken[] = {"<Root><Var Name=\"r_Shadows\" Value=\"1\"></Root", "", "\xEB"};
    // Later copies take a number so that none overwrites an earlier one.
    const char* const kept[] = {"settings.xml.bad", "settings.xml.bad.1", "settings.xml.bad.2"};
    for (int i = 0; i < 3; ++i)
    {
        WriteWhole("settings.xml", broken[i]);
        QuillTest::LogCapture log;
        EXPECT_FALSE(m_pConsole->LoadSettings("settings.xml"));
        // One line names the file, why and where it is kept.
        EXPECT_EQ(log.CountContaining(0, "settings.xml"), 1) << i;
        EXPECT_EQ(log.CountContaining(0, std::string("; kept as '") + kept[i] + "'"), 1) << i;
        // The broken file is moved, not copied, so the next save cannot overwrite it.
        EXPECT_FALSE(fs::exists("settings.xml"));
        EXPECT_EQ(ReadWhole(kept[i]), broken[i]);
        ASSERT_TRUE(m_pConsole->SaveSettings());
    }
    // A missing file is no broken one.
    fs::remove("settings.xml");
    EXPECT_FALSE(m_pConsole->LoadSettings("settings.xml"));
    EXPECT_FALSE(fs::exists("settings.xml.bad.3"));
}

TEST_F(ConsoleManager, FailedSaveLeavesTheOldFile)
{
    // 1 and then 2 are both off the default of 3, so the two saves differ and the last check can
    // tell old from new.
    r_Shadows.SetInt(1);
    ASSERT_TRUE(m_pConsole->SaveSettingsFile("settings.xml"));
    const std::string before = ReadWhole("settings.xml");
    r_Shadows.SetInt(2);

    // The disk fills up while the new file is written.
    {
        // The limit holds while this object lives; the final save succeeds because the block has
        // ended.
        FileSizeLimit full;
        EXPECT_FALSE(m_pConsole->SaveSettingsFile("settings.xml"));
    }
    EXPECT_EQ(ReadWhole("settings.xml"), before);
    EXPECT_EQ(Temporaries("."), 0);

    // The new file cannot take the place of a folder.
    fs::create_directory("folder.xml");
    WriteWhole("folder.xml/keep", "x");
    EXPECT_FALSE(m_pConsole->SaveSettingsFile("folder.xml"));
    EXPECT_EQ(ReadWhole("folder.xml/keep"), "x");
    EXPECT_EQ(Temporaries("."), 0);

    EXPECT_FALSE(m_pConsole->SaveSettingsFile("no_such_folder/settings.xml"));
    EXPECT_TRUE(m_pConsole->SaveSettingsFile("settings.xml"));
    EXPECT_NE(ReadWhole("settings.xml"), before);
}

TEST_F(ConsoleManager, DestructorReleasesStringBuffers)
{
    AConVar* locale = m_pConsole->FindConVar("G_ACTIVELOCALE");
    locale->SetFromString("english");
    delete m_pConsole;
    // TearDown deletes this pointer again, so it must be null.
    m_pConsole = nullptr;
    EXPECT_EQ(g_pConsoleManager, nullptr);
    EXPECT_EQ(locale->GetTextCapacity(), 0);
    EXPECT_STREQ(locale->GetString(), "");
    // ResetNumbers leaves strings alone, so the locale is put back for later tests.
    locale->SetFromString("english");
}

// Option groups.

TEST(OptionGroups, Tables)
{
    EXPECT_EQ(GetOptionGroupSize(OPTION_GROUP_RENDER), 15);
    EXPECT_EQ(GetOptionGroupSize(OPTION_GROUP_OPTIONS), 2);
    EXPECT_EQ(GetOptionGroupSize(OPTION_GROUP_SOUND), 5);
    EXPECT_EQ(GetOptionGroupSize(3), 0);
    EXPECT_STREQ(GetOptionGroupKey(0), "render");
    EXPECT_STREQ(GetOptionGroupKey(1), "options");
    EXPECT_STREQ(GetOptionGroupKey(2), "sound");
    EXPECT_STREQ(GetOptionGroupLevelKey(0), "quality_low");
    EXPECT_STREQ(GetOptionGroupLevelKey(1), "quality_high");
    EXPECT_STREQ(GetOptionGroupLevelKey(2), "quality_user");
    EXPECT_EQ(GetOptionEntry(0, 7).m_pVar, &r_ShadowTexSize);
    // 5 includes 4, the flag that gives this entry a high value other than its maximum.
    EXPECT_EQ(GetOptionEntry(0, 7).m_Flags, 5u);
    EXPECT_EQ(GetOptionEntry(1, 1).m_pVar, &g_CamVersion);
    EXPECT_EQ(GetOptionEntry(2, 4).m_pVar, &g_MusicVolume);
    // Index 15 is one past the 15 render entries. The bad groups and indices tried here give a
    // null variable, false or 0.
    EXPECT_EQ(GetOptionEntry(0, 15).m_pVar, nullptr);
    EXPECT_EQ(GetOptionEntry(-1, 0).m_pVar, nullptr);
    EXPECT_FALSE(SetPendingOptionValue(5, 0, 1.0f));
    EXPECT_EQ(GetPendingOptionValue(0, 99), 0.0f);
}

int IndexOf(int group, const AConVar& var)
{
    // The search is by address, so tests survive a reordering of the table; -1 means the variable
    // is not in the group.
    for (int i = 0; i < GetOptionGroupSize(group); ++i)
        if (GetOptionEntry(group, i).m_pVar == &var)
            return i;
    return -1;
}

TEST(OptionGroups, PresetLevels)
{
    // The order matters: ResetPendingOptions takes its values from the variables, so those go back
    // to their defaults first.
    ResetNumbers();
    ResetPendingOptions();
    // Everything at its default: the shadow size and the particle density
    // (flag 4) are at their high value, every other preset entry at its
    // maximum.
    EXPECT_EQ(GetOptionGroupLevel(OPTION_GROUP_RENDER), OPTION_LEVEL_HIGH);

    ApplyQualityPresetToGroup(OPTION_GROUP_RENDER, false);
    EXPECT_EQ(GetOptionGroupLevel(OPTION_GROUP_RENDER), OPTION_LEVEL_LOW);
    EXPECT_EQ(GetPendingOptionValue(0, IndexOf(0, r_ShadowTexSize)), 256.0f);
    EXPECT_EQ(GetPendingOptionValue(0, IndexOf(0, r_ParticleDensity)), 25.0f);

    // Entries outside the presets do not count.
    SetPendingOptionValue(0, IndexOf(0, r_WindowedMode), 1.0f);
    SetPendingOptionValue(0, IndexOf(0, r_ShadowTrapezoidCap), 300.0f);
    EXPECT_EQ(GetOptionGroupLevel(OPTION_GROUP_RENDER), OPTION_LEVEL_LOW);
    // One preset entry at a value of neither preset is enough to make the group a user setting:
    // sky quality is 0 in the low preset and 2 in the high one.
    SetPendingOptionValue(0, IndexOf(0, r_SkyQuality), 1.0f);
    EXPECT_EQ(GetOptionGroupLevel(OPTION_GROUP_RENDER), OPTION_LEVEL_USER);

    ApplyQualityPresetToGroup(OPTION_GROUP_RENDER, true);
    EXPECT_EQ(GetOptionGroupLevel(OPTION_GROUP_RENDER), OPTION_LEVEL_HIGH);
    EXPECT_EQ(GetPendingOptionValue(0, IndexOf(0, r_ShadowTexSize)), 1024.0f);
    EXPECT_EQ(GetPendingOptionValue(0, IndexOf(0, r_Shadows)), 3.0f);
    EXPECT_EQ(GetPendingOptionValue(0, IndexOf(0, r_WindowedMode)), 1.0f); // kept
    // The shadow size at its maximum is not the high preset.
    SetPendingOptionValue(0, IndexOf(0, r_ShadowTexSize), 4096.0f);
    EXPECT_EQ(GetOptionGroupLevel(OPTION_GROUP_RENDER), OPTION_LEVEL_USER);

    // No preset entries at all.
    ApplyQualityPreset(false);
    // With no preset entries, nothing speaks against the high level, so these groups report high
    // even after the low preset; a group that does not exist does the same.
    EXPECT_EQ(GetOptionGroupLevel(OPTION_GROUP_SOUND), OPTION_LEVEL_HIGH);
    EXPECT_EQ(GetOptionGroupLevel(OPTION_GROUP_OPTIONS), OPTION_LEVEL_HIGH);
    EXPECT_EQ(GetPendingOptionValue(2, IndexOf(2, g_SoundVolume)), 100.0f);
    EXPECT_EQ(GetOptionGroupLevel(3), OPTION_LEVEL_HIGH);
    ResetPendingOptions();
}

TEST(OptionGroups, PendingValuesClampRoundAndApply)
{
    ResetNumbers();
    ResetPendingOptions();
    const int density = IndexOf(0, r_ParticleDensity);
    const int cap = IndexOf(0, r_ShadowTrapezoidCap);
    EXPECT_EQ(GetPendingOptionValue(0, density), 100.0f);
    EXPECT_FALSE(IsPendingOptionChanged(0, density));

    // True means the pending value moved: 12.4 is clamped up to the minimum of 25, then 25.3
    // rounds to the same 25 and returns false.
    EXPECT_TRUE(SetPendingOptionValue(0, density, 12.4f));
    EXPECT_EQ(GetPendingOptionValue(0, density), 25.0f);
    EXPECT_FALSE(SetPendingOptionValue(0, density, 25.3f)); // rounds to the same
    EXPECT_TRUE(IsPendingOptionChanged(0, density));
    EXPECT_TRUE(SetPendingOptionValue(0, cap, 7.5f));
    EXPECT_EQ(GetPendingOptionValue(0, cap), 8.0f);
    EXPECT_EQ(r_ParticleDensity.GetInt(), 100); // only pending so far

    ApplyPendingOptions();
    EXPECT_EQ(r_ParticleDensity.GetInt(), 25);
    EXPECT_EQ(r_ShadowTrapezoidCap.GetFloat(), 8.0f);
    EXPECT_FALSE(IsPendingOptionChanged(0, density));

    // Resetting rounds a current value that is not whole.
    r_ParticleDensity.SetFloat(37.5f);
    ResetPendingOptions();
    // Pending values are whole, so 37.5 becomes 38 and the entry counts as changed at once, though
    // no pending value was set by hand.
    EXPECT_EQ(GetPendingOptionValue(0, density), 38.0f);
    EXPECT_TRUE(IsPendingOptionChanged(0, density));
    ResetNumbers();
    ResetPendingOptions();
}

} // namespace
