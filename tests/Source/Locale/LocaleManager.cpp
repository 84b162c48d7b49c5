/*
 * Checks how the locale manager gathers texts from loose files and zip packages, chooses a set by
 * the active locale and looks texts up, and how free functions fill in and format texts. The
 * fixture gives each test a folder of its own; a test writes its files and sets the locale first,
 * then calls Start, because loading happens while the managers are constructed. Log lines are
 * diverted into g_LogLines, where the tests count them. The LocaleTexts tests need no manager and
 * call the formatting functions directly.
 */
#include "Locale/LocaleManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "Gimbrel/Log.h"
#include "Root/ConVar.h"
#include "Root/FileManager.h"
#include "Support/TestFolder.h"

namespace fs = std::filesystem;

namespace
{

std::vector<std::string> g_LogLines;

// Has the signature of TLogWriter so it can take the place of g_pLogWriter. The first argument is
// ignored, and vsnprintf cuts text beyond 511 characters.
void CaptureLog(int, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    g_LogLines.push_back(text);
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int CountLines(const char* part)
{
    int count = 0;
    for (const std::string& line : g_LogLines)
        if (line.find(part) != std::string::npos)
            ++count;
    return count;
}

void WriteWhole(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Binary mode keeps "\n" as one byte on every platform. The temporary stream closes at the end
    // of the statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// A failed ASSERT returns from this helper only; the calling test is marked as failed but runs on.
void WritePackage(const char* path, const char* name, const std::string& text)
{
    zipFile zip = zipOpen(path, APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    zip_fileinfo info = {};
    ASSERT_EQ(zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, text.data(), unsigned(text.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    // Closing writes the zip's central directory, without which the entry could not be found.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// A game folder of its own as the current folder; the file manager and the
// locale manager are made by each test once its files are in place.
class LocaleManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_OldFolder = fs::current_path();
        m_Folder = TestFolders::TestFolder("Locale_LocaleManager");
        // Clears what a run that ended before TearDown may have left behind.
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "locale");
        fs::current_path(m_Folder);
        g_ActiveLocale.SetFromString("english");
        g_LogLines.clear();
        m_OldWriter = g_pLogWriter;
        // Installed before Start makes any manager, so the lines logged during loading are caught.
        g_pLogWriter = CaptureLog;
    }

    void TearDown() override
    {
        // Deleted in the reverse order of Start. A pointer that the test never filled is null, and
        // deleting null does nothing.
        delete m_pLocale;
        delete m_pFiles;
        g_pLogWriter = m_OldWriter;
        g_ActiveLocale.SetFromString("english");
        // The old folder becomes current again before the removal, since Windows refuses to remove
        // a process's current folder.
        fs::current_path(m_OldFolder);
        fs::remove_all(m_Folder);
    }

    void Start()
    {
        // The file manager has to exist first, because the locale manager reads its files in its
        // constructor.
        m_pFiles = new AFileManager();
        m_pLocale = new ALocaleManager();
    }

    fs::path m_OldFolder;
    fs::path m_Folder;
    TLogWriter m_OldWriter = nullptr;
    AFileManager* m_pFiles = nullptr;
    ALocaleManager* m_pLocale = nullptr;
};

// Four entries here are kept: xth_num, xth_21, the first hello and nested. The empty name and the
// missing Value are the two invalid entries, and Other is passed over without a complaint.
const char* const kEnglish =
    "<Texts>\n"
    "  <Locale Name=\"xth_num\" Value=\"%1th\"/>\n"
    "  <Locale Name=\"xth_21\" Value=\"21st\"/>\n"
    "  <Locale Name=\"hello\" Value=\"Hello\"/>\n"
    "  <Locale Name=\"hello\" Value=\"Second hello\"/>\n"
    "  <Locale Name=\"\" Value=\"empty name\"/>\n"
    "  <Locale Name=\"no_value\"/>\n"
    "  <Group><Locale Name=\"nested\" Value=\"Nested\"/></Group>\n"
    "  <Other Name=\"other\" Value=\"x\"/>\n"
    "</Texts>\n";

TEST_F(LocaleManager, ReadsEntriesAndSkipsBadOnes)
{
    WriteWhole("locale/english.xml", kEnglish);
    WriteWhole("locale/english_menu.xml",
               "<Texts NamePrefix=\"menu_\"><Locale Name=\"start\" Value=\"Start\"/></Texts>");
    // Belongs to another set. Had it been loaded as well, a second duplicate of "hello" would have
    // been logged.
    WriteWhole("locale/german.xml", "<Texts><Locale Name=\"hello\" Value=\"Hallo\"/></Texts>");
    Start();
    EXPECT_EQ(g_pLocaleManager, m_pLocale);

    EXPECT_STREQ(m_pLocale->FindText("hello"), "Hello"); // the first wins
    EXPECT_EQ(CountLines("Multiple locale entries for 'hello'"), 1);
    EXPECT_EQ(CountLines("Invalid entry in locale file"), 2);
    EXPECT_STREQ(m_pLocale->FindText("nested"), "Nested");
    EXPECT_EQ(m_pLocale->FindText("other"), nullptr);
    EXPECT_EQ(m_pLocale->FindText("no_value"), nullptr);
    // NamePrefix goes in front of the names in its file, so the text is found as "menu_start" and
    // not as "start".
    EXPECT_STREQ(m_pLocale->FindText("menu_start"), "Start");
    EXPECT_EQ(m_pLocale->FindText("start"), nullptr);
    EXPECT_EQ(m_pLocale->FindText("HELLO"), nullptr); // keys are case-sensitive
    // Four entries from english.xml and one from english_menu.xml.
    EXPECT_EQ(m_pLocale->GetEntryCount(), 5);

    // GetText falls back to the key itself, while the Find functions answer null for an unknown
    // key.
    EXPECT_STREQ(m_pLocale->GetText("missing_key"), "missing_key");
    EXPECT_EQ(FindLocalisedText("missing_key"), nullptr);
    EXPECT_STREQ(GetLocalisedText("hello"), "Hello");
    EXPECT_EQ(GetLocalisedText(nullptr), nullptr);
    EXPECT_EQ(FindLocalisedText(nullptr), nullptr);
    const char* name = "map_a";
    // Compares addresses, not characters: the very pointer passed in comes back.
    EXPECT_EQ(UnlocalisedText(name), name);
}

TEST_F(LocaleManager, FileWithoutEntriesIsReported)
{
    WriteWhole("locale/english.xml", kEnglish);
    // Well-formed XML whose single entry is invalid, so the file yields nothing and is reported by
    // name. The set still loads through english.xml.
    WriteWhole("locale/english_empty.xml", "<Texts><Locale Name=\"\" Value=\"x\"/></Texts>");
    WriteWhole("locale/english_broken.xml", "<Texts><Locale");
    Start();
    EXPECT_EQ(CountLines("Failed to read 'english_empty.xml'"), 1);
    EXPECT_EQ(CountLines("Failed to read 'english_broken.xml'"), 0); // does not open
    EXPECT_STREQ(m_pLocale->FindText("hello"), "Hello");
}

TEST_F(LocaleManager, LooseFileWinsOverPackagedOne)
{
    WriteWhole("locale/english.xml", "<Texts><Locale Name=\"hello\" Value=\"Loose\"/></Texts>");
    WritePackage("texts.pak", "locale/english.xml",
                 "<Texts><Locale Name=\"hello\" Value=\"Packaged\"/></Texts>");
    // A file that exists only in a package joins the set, so "bye" is found. Its "hello" loses to
    // the loose text already loaded.
    WritePackage("more.pak", "locale/english_more.xml",
                 "<Texts><Locale Name=\"bye\" Value=\"Bye\"/>"
                 "<Locale Name=\"hello\" Value=\"Other packaged\"/></Texts>");
    Start();
    EXPECT_STREQ(m_pLocale->FindText("hello"), "Loose");
    EXPECT_STREQ(m_pLocale->FindText("bye"), "Bye");
}

TEST_F(LocaleManager, LongFileNamesLoadTheirTexts)
{
    // A 35-character loose name and a packaged one past 29 characters.
    const std::string loose = "english_" + std::string(23, 'l') + ".xml";
    // The prefix has 8 characters, the filler 23 and the extension 4, which makes 35.
    ASSERT_EQ(loose.size(), 35u);
    WriteWhole("locale/english.xml", kEnglish);
    WriteWhole("locale/" + loose, "<Texts><Locale Name=\"long_loose\" Value=\"Loose\"/></Texts>");
    WritePackage("texts.pak", "locale/english_packaged_long_name.xml",
                 "<Texts><Locale Name=\"long_packed\" Value=\"Packed\"/></Texts>");
    Start();
    EXPECT_STREQ(m_pLocale->FindText("long_loose"), "Loose");
    EXPECT_STREQ(m_pLocale->FindText("long_packed"), "Packed");
}

TEST_F(LocaleManager, MissingSetFallsBackToEnglish)
{
    WriteWhole("locale/english.xml", kEnglish);
    // Must come before Start, since the set is chosen during construction.
    g_ActiveLocale.SetFromString("klingon");
    Start();
    EXPECT_STREQ(GetLocalisedText("hello"), "Hello");
    EXPECT_EQ(CountLines("Failed to load any locale files for set 'klingon', loading default set"), 1);
    // This shorter text also matches the line counted above, so a total of one means that loading
    // the default set did not fail as well.
    EXPECT_EQ(CountLines("Failed to load any locale files"), 1);
}

TEST_F(LocaleManager, SetNameIsNoPath)
{
    WriteWhole("locale/english.xml", kEnglish);
    // Joined to the locale folder as a path, the set name would lead to this file and give
    // "Secret". Instead it matches no set and the english texts are loaded.
    WriteWhole("secret/x.xml", "<Texts><Locale Name=\"hello\" Value=\"Secret\"/></Texts>");
    g_ActiveLocale.SetFromString("../secret/");
    Start();
    EXPECT_STREQ(GetLocalisedText("hello"), "Hello");
}

TEST_F(LocaleManager, GameTextsLoad)
{
    // Runs on the game's own texts, to confirm that the keys below exist there.
    fs::copy_file(fs::path(QUILL_GAME_DIR) / "locale" / "english.xml", "locale/english.xml");
    Start();
    for (const char* key : {"splash_loading", "xth_num", "xth_1", "xth_2", "xth_3", "xth_21",
                            "quality_low", "quality_high", "quality_user", "loading_failed"})
        EXPECT_NE(FindLocalisedText(key), nullptr) << key;
    char buffer[32];
    // 22 takes the ending of 2 but 12 does not, so the last digit alone cannot decide the ending.
    EXPECT_STREQ(FormatOrdinalText(22, buffer, sizeof(buffer)), "22nd");
    EXPECT_STREQ(FormatOrdinalText(12, buffer, sizeof(buffer)), "12th");
}

TEST_F(LocaleManager, OrdinalFallsBackToTheNumberPattern)
{
    WriteWhole("locale/english.xml", kEnglish);
    Start();
    char buffer[32];
    // 21 has an entry of its own, xth_21. 24 and -3 have none, so the number replaces %1 in
    // xth_num, giving "24th" and "-3th".
    EXPECT_STREQ(FormatOrdinalText(21, buffer, sizeof(buffer)), "21st");
    EXPECT_STREQ(FormatOrdinalText(24, buffer, sizeof(buffer)), "24th");
    EXPECT_STREQ(FormatOrdinalText(-3, buffer, sizeof(buffer)), "-3th");
    // Room for two characters and the terminator: the text is cut to fit.
    char small[3];
    EXPECT_STREQ(FormatOrdinalText(21, small, sizeof(small)), "21");
}

TEST_F(LocaleManager, OrdinalWithoutNumberPatternShowsTheKey)
{
    WriteWhole("locale/english.xml", "<Texts><Locale Name=\"xth_1\" Value=\"1st\"/></Texts>");
    Start();
    char buffer[32];
    EXPECT_STREQ(FormatOrdinalText(1, buffer, sizeof(buffer)), "1st");
    // With neither an entry for 5 nor the number pattern, the pattern's key is shown as the text.
    EXPECT_STREQ(FormatOrdinalText(5, buffer, sizeof(buffer)), "xth_num");
}

TEST_F(LocaleManager, WithoutEnglishStartUpIsFatal)
{
    WriteWhole("locale/german.xml", "<Texts><Locale Name=\"hello\" Value=\"Hallo\"/></Texts>");
    // EXPECT_EXIT matches what the child process writes to stderr, whereas CaptureLog would keep
    // the message in memory.
    g_pLogWriter = m_OldWriter;
    m_pFiles = new AFileManager();
    // The constructor runs in the child process, so m_pLocale stays null here and TearDown has
    // just the file manager to delete.
    EXPECT_EXIT(new ALocaleManager(), ::testing::ExitedWithCode(1),
                "Critical error occurred at Source.Locale.ALocaleManager, 33\n"
                "Failed to load locale");
}

TEST(LocaleTexts, SubstituteText)
{
    struct Case
    {
        const char* pattern;
        std::vector<const char*> strings;
        const char* expected;
    };
    // A placeholder is % and a digit from 1 to 9. One beyond the given strings, or whose string is
    // null, becomes empty; a % before anything else is copied as it stands, so "%%" is no escape
    // and "%0" no placeholder.
    const Case cases[] = {
        {"%1 of %2", {"7", "9"}, "7 of 9"},
        {"%2-%1-%2", {"a", "b"}, "b-a-b"},
        {"%1 and %5", {"x", "y"}, "x and "},
        {"%1 and %2", {nullptr, "9"}, " and 9"},
        {"100%", {}, "100%"},
        {"%a %% %0", {"x"}, "%a %% %0"},
        {"%9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
        {"", {"x"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(SubstituteText(c.pattern, c.strings.data(), int(c.strings.size())), c.expected)
            << c.pattern;
    EXPECT_STREQ(SubstituteText(nullptr, nullptr, 0), "");
    // A null array is accepted even with a count of 3.
    EXPECT_STREQ(SubstituteText("%1", nullptr, 3), "");

    const std::string longText(800, 'z');
    const char* strings[] = {longText.c_str()};
    // The full text would be 802 characters long; the result stops at 499.
    EXPECT_EQ(std::strlen(SubstituteText("<%1>", strings, 1)), 499u);
}

TEST(LocaleTexts, FormatLocalisedTextSkipsNullStrings)
{
    EXPECT_STREQ(FormatLocalisedText("%1 of %2", "7", "9"), "7 of 9");
    // Nulls are dropped and later strings move up, so "9" becomes %1 and %2 is left empty.
    // SubstituteText differs: there a null keeps its place.
    EXPECT_STREQ(FormatLocalisedText("%1 of %2", nullptr, "9"), "9 of ");
    EXPECT_STREQ(FormatLocalisedText("%1%2%3", "a", nullptr, nullptr, nullptr, "e"), "ae");
    EXPECT_STREQ(FormatLocalisedText("plain"), "plain");

    // An earlier result passed back in.
    const char* first = FormatLocalisedText("(%1)", "inner");
    // The earlier result stays readable while the new text is built, even though it is used twice.
    EXPECT_STREQ(FormatLocalisedText("[%1|%1]", first), "[(inner)|(inner)]");
    // Inserted text is not scanned again, so this gives "%1 wins " with the placeholder intact. As
    // a pattern in the next call, it takes "Rook" there.
    const char* pattern = FormatLocalisedText("%1 wins %2", "%1");
    EXPECT_STREQ(FormatLocalisedText(pattern, "Rook"), "Rook wins ");
}

TEST(LocaleTexts, NumberFormats)
{
    char buffer[16];
    // Seconds are rounded before they are split: 125.4 becomes 125, or 2:05, and 59.6 becomes 60,
    // or 1:00. Minutes run past an hour, so 3600.5 gives 60:01, and negative times show as 0:00.
    EXPECT_STREQ(FormatTimeText(125.4f, buffer, sizeof(buffer)), "2:05");
    EXPECT_STREQ(FormatTimeText(0.0f, buffer, sizeof(buffer)), "0:00");
    EXPECT_STREQ(FormatTimeText(59.6f, buffer, sizeof(buffer)), "1:00");
    EXPECT_STREQ(FormatTimeText(3600.5f, buffer, sizeof(buffer)), "60:01");
    EXPECT_STREQ(FormatTimeText(-4.0f, buffer, sizeof(buffer)), "0:00");
    char small[3];
    EXPECT_STREQ(FormatTimeText(125.4f, small, sizeof(small)), "2:");

    // The half is rounded up to 5 and padded to two digits. Two is a minimum width, so 123 keeps
    // its three digits.
    EXPECT_STREQ(FormatTwoDigitText(4.5f, buffer, sizeof(buffer)), "05");
    EXPECT_STREQ(FormatTwoDigitText(123.0f, buffer, sizeof(buffer)), "123");
    EXPECT_STREQ(FormatIntText(-42, buffer, sizeof(buffer)), "-42");
    EXPECT_STREQ(FormatFloatText(2.5f, buffer, sizeof(buffer)), "2.5");

    EXPECT_STREQ(FormatLetterText(0, buffer), "a");
    EXPECT_STREQ(FormatLetterText(7, buffer), "h");
    EXPECT_STREQ(FormatLetterText(25, buffer), "z");
    // Indices outside 0 to 25 are held at the nearest end, "a" or "z".
    EXPECT_STREQ(FormatLetterText(40, buffer), "z");
    EXPECT_STREQ(FormatLetterText(-1, buffer), "a");
}

} // namespace
