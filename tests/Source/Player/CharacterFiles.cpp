// Character files: the golden records, bad files beside good ones, every
// cut of a file, a save that fails on a full disk, file names and their
// spellings, and large campaign progress.
#include <gtest/gtest.h>

#include <cstring>

#include "CharacterSupport.h"
#include "DiskFaults.h"
#include "LogCapture.h"

using namespace CharacterTest;

namespace
{

// Builds characters through the API for comparison with the golden files, which hold the expected
// bytes.
class CharacterFiles : public Folder
{
protected:
    // The starting point of most tests: untouched, it writes exactly the bytes of new.chr.
    ACharacterInfo NewAda()
    {
        ACharacterInfo ada;
        ada.InitNew("Ada Lovelace");
        ada.SetColour(0xFF00C800u);
        ada.SetAppearance(0x00020001u);
        return ada;
    }
    // Sets the three records of a level.
    static void SetLevel(ACharacterCampaignInfo* progress, int level, int medal, float time, int lives)
    {
        ACharacterCampaignLevelInfo* info = progress->GetLevelInfoForWrite(level);
        // ASSERT leaves this helper alone, not the test that called it, so a missing level shows
        // as a failure and the test goes on.
        ASSERT_NE(info, nullptr);
        info->Medal = medal;
        info->TimeValue = time;
        info->LivesLeft = lives;
    }
};

// Offsets in a file: version, the campaign count and the unit count of a
// file without progress.
constexpr std::size_t kVersionAt = 4, kCampaignCountAt = 86, kUnitCountAt = 88;

} // namespace

TEST_F(CharacterFiles, GoldenRecordsAreWhatTheApiBuildsAndSurviveReadThenWrite)
{
    ACharacterInfo ada = NewAda();
    EXPECT_STREQ(ada.GetFileName(), "Ada_Lovelace");
    EXPECT_EQ(ada.GetLevel(), 1);
    EXPECT_EQ(ada.GetCash(), 2000);

    ACharacterInfo held = NewAda();
    // The first four bytes are the mask of the groups that follow. Just one is set, so the last
    // two bytes are its value, and the read goes on top of what NewAda already set.
    ASSERT_TRUE(ReadCharacter(held, {ACharacterInfo::GROUP_HELD_ITEM, 0, 0, 0, 0x23, 0x07}));

    ACharacterInfo campaign = NewAda();
    // Asking for a campaign's progress creates it in the character if it is not there yet.
    ACharacterCampaignInfo* a = campaign.GetCampaignInfo(m_pCampaigns->FindCampaign("golden_a"));
    ASSERT_NE(a, nullptr);
    SetLevel(a, 0, 3, 12.5f, 2);
    SetLevel(a, 1, 2, 40.0f, 1);

    ACharacterInfo two = NewAda();
    SetLevel(two.GetCampaignInfo(m_pCampaigns->FindCampaign("golden_a")), 0, 1, 0.0f, 3);
    SetLevel(two.GetCampaignInfo(m_pCampaigns->FindCampaign("golden_b")), 0, 3, 7.25f, 4);
    SetLevel(two.GetCampaignInfo(m_pCampaigns->FindCampaign("golden_b")), 1, 2, 0.0f, 0);
    // Nothing sets the current campaign directly: golden_b was asked for last, and that made it
    // current.
    EXPECT_EQ(two.GetCurrentCampaign(), 1);

    ACharacterInfo longName;
    // One character more than the name field can hold. It has 30 bytes including the final zero,
    // so 29 are left when the file is read back below.
    longName.InitNew(std::string(30, 'N').c_str());

    const struct
    {
        const char* file;
        const ACharacterInfo* built;
    } cases[] = {{"new.chr", &ada}, {"held.chr", &held}, {"campaign.chr", &campaign}, {"two.chr", &two},
                 {"longname.chr", &longName}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const Bytes golden = Golden(c.file);
        // Compares building with the file first, then reading followed by writing. Going through
        // read and write alone would miss a mistake that both make in the same way.
        EXPECT_EQ(FileBytes(*c.built), golden);
        ACharacterInfo read;
        ASSERT_TRUE(ReadCharacter(read, golden));
        EXPECT_EQ(FileBytes(read), golden);
        // The copy the game-start settings keep writes the same.
        ACharacterInfo copy;
        copy = read;
        // A copy that shared or lost campaign progress or name bytes would write something else
        // here.
        EXPECT_EQ(FileBytes(copy), golden);
    }

    // What the reader makes of them.
    ACharacterInfo read;
    ASSERT_TRUE(ReadCharacter(read, Golden("two.chr")));
    ASSERT_EQ(read.GetCampaignInfoCount(), 2);
    EXPECT_EQ(read.GetCurrentCampaign(), 1);
    EXPECT_EQ(read.GetCampaignInfoAt(1)->GetLevelInfo(0)->Medal, 3);
    EXPECT_EQ(read.GetCampaignInfoAt(1)->GetLevelInfo(0)->TimeValue, 7.25f);
    EXPECT_EQ(read.GetCampaignInfoAt(1)->GetLevelInfo(0)->LivesLeft, 4);
    // Level 1 of golden_a was never set, and its time comes back as -1, while the 0 given to level
    // 0 is a time.
    EXPECT_EQ(read.GetCampaignInfoAt(0)->GetLevelInfo(1)->TimeValue, -1.0f);
    ASSERT_TRUE(ReadCharacter(read, Golden("longname.chr")));
    EXPECT_EQ(std::string(read.GetName()), std::string(29, 'N'));

    // Saved, the file is the golden one.
    m_pCharacters->SaveCharacter(&campaign);
    // The name on disk comes from the file name with the underscore, not from the name shown.
    EXPECT_EQ(ReadBytesOf(CharacterFile("Ada_Lovelace")), Golden("campaign.chr"));
}

TEST_F(CharacterFiles, NewNamesMakeValidFileNames)
{
    // File names get one underscore for each byte that is no ASCII letter or digit. The long case
    // has 28 letters and a two-byte one, 30 bytes in all; cutting at 29 would split the last
    // letter, so it goes entirely. "A\xff" first becomes A and the three bytes of U+FFFD, hence
    // three underscores.
    const struct
    {
        const char* name;
        const char* shown;
        const char* file;
    } cases[] = {
        {"Ada Lovelace", "Ada Lovelace", "Ada_Lovelace"},
        {"R2-D2!", "R2-D2!", "R2_D2_"},
        // A two-byte letter gives two; the cut keeps whole characters.
        {"Zo\xc3\xab", "Zo\xc3\xab", "Zo__"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaa\xc3\xab", "aaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        // Bytes that are no UTF-8 become U+FFFD.
        {"A\xff", "A\xef\xbf\xbd", "A___"},
        {"../x", "../x", "___x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        ACharacterInfo character;
        character.InitNew(c.name);
        EXPECT_STREQ(character.GetName(), c.shown);
        EXPECT_STREQ(character.GetFileName(), c.file);
        EXPECT_TRUE(ACharacterInfo::IsValidFileName(character.GetFileName()));
    }
    // A dot is refused anywhere, so the extension must not be part of the name handed in.
    for (const char* name : {"", "a b", "a/b", "..", "a.chr", "\xc3\xab", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
        EXPECT_FALSE(ACharacterInfo::IsValidFileName(name)) << name;
    // A read name that is no UTF-8 is made valid, the file name kept as read.
    Bytes bytes = Golden("new.chr");
    // The name starts at byte 8, so this replaces the A of Ada.
    bytes[8] = 0xFF;
    ACharacterInfo read;
    ASSERT_TRUE(ReadCharacter(read, bytes));
    // The literal is split because d and a are hexadecimal digits and would otherwise be read as
    // part of \xbf.
    EXPECT_STREQ(read.GetName(), "\xef\xbf\xbd" "da Lovelace");
    // The file name is a field of its own and is not derived again from the repaired name.
    EXPECT_STREQ(read.GetFileName(), "Ada_Lovelace");

    // A name shorter than one before it leaves no bytes of the old one.
    ACharacterInfo character;
    character.SetName("Longer name");
    character.SetName("Ab");
    bytes = FileBytes(character);
    // Bytes 8 to 37 are the whole name field. Had SetName stopped at the final zero, the tail of
    // "Longer name" would still be in the saved file.
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 38), Bytes({'A', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(CharacterFiles, BadFilesAreSkippedAndLeftAsTheyAre)
{
    const Bytes good = Golden("new.chr");
    // Works on a copy, so each bad file differs from the good one in a single byte.
    const auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    Bytes cut = good;
    cut.resize(50);
    Bytes medal = Golden("campaign.chr");
    // The first level's medal: after the block's version, "golden_a", the
    // level count and "alpha".
    const std::size_t medalAt = kUnitCountAt + 4 + 1 + 9 + 1 + 1 + 6;
    // The offset comes to 110. If the layout changes, the test stops here instead of damaging some
    // other byte and passing for the wrong reason.
    ASSERT_EQ(medal[medalAt], 3);
    // Medals go up to 3, so 4 is the first value out of range.
    medal[medalAt] = 4;
    // A null line means that nothing is checked beyond the general failure message, as for the cut
    // file.
    const struct
    {
        const char* file;
        Bytes bytes;
        const char* line;
    } bad[] = {
        {"Cut", cut, nullptr},
        {"Version3", changed(kVersionAt, 3), "Invalid character version 3 for game 2"},
        {"Units", changed(kUnitCountAt, 1), "unit count of 1"},
        {"Medal", medal, "medal 4"},
    };
    // The good file lies among the bad ones, which shows that a failure does not end the loading
    // of the folder.
    WriteBytesTo(CharacterFile("Ada_Lovelace"), good);
    for (const auto& c : bad)
        WriteBytesTo(CharacterFile(c.file), c.bytes);
    // Lenient: an unterminated name, campaign counts 0 and 9999, no units.
    Bytes unterminated = good;
    // Fills all 30 bytes, leaving no final zero. The reader ends the name itself, so 29 letters
    // are expected below.
    std::memset(unterminated.data() + 8, 'u', 30);
    Bytes many = changed(kCampaignCountAt, 0x0F);
    // Low byte first: 0x270F is 9999.
    many[kCampaignCountAt + 1] = 0x27;
    WriteBytesTo(CharacterFile("Unterminated"), unterminated);
    WriteBytesTo(CharacterFile("Many"), many);

    QuillTest::LogCapture log;
    m_pCharacters->LoadAllCharacters();
    ASSERT_EQ(m_pCharacters->GetCharacterCount(), 3);
    EXPECT_STREQ(m_pCharacters->GetCharacter(0)->GetFileName(), "Ada_Lovelace");
    // The bytes are those of Ada's file and still name Ada_Lovelace inside; the name on disk takes
    // precedence. The characters come sorted by that name.
    EXPECT_STREQ(m_pCharacters->GetCharacter(1)->GetFileName(), "Many");
    // The count promises 9999 campaigns, but no progress follows it, so none are made and the file
    // is still accepted.
    EXPECT_EQ(m_pCharacters->GetCharacter(1)->GetCampaignInfoCount(), 0);
    EXPECT_STREQ(m_pCharacters->GetCharacter(2)->GetFileName(), "Unterminated");
    EXPECT_EQ(std::string(m_pCharacters->GetCharacter(2)->GetName()), std::string(29, 'u'));
    for (const auto& c : bad)
    {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "Failed to load character file '" + std::string(c.file) + ".chr'\n"), 1);
        // The reason may be logged as a warning or as an error, so both are added up.
        if (c.line)
            EXPECT_GE(log.CountContaining(LOG_LEVEL_WARNING, c.line) + log.CountContaining(LOG_LEVEL_ERROR, c.line), 1);
        // Loading neither deletes nor rewrites a file it cannot read.
        EXPECT_EQ(ReadBytesOf(CharacterFile(c.file)), c.bytes);
    }
    // The list read again: the same bad files are not named again.
    const int named = log.CountContaining(LOG_LEVEL_ERROR, "Failed to load character file");
    m_pCharacters->LoadAllCharacters();
    EXPECT_EQ(m_pCharacters->GetCharacterCount(), 3);
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_ERROR, "Failed to load character file"), named);
    // A bad active character loads as none and stays the active one.
    g_ActiveCharacter.SetFromString("Version3");
    EXPECT_EQ(m_pCharacters->LoadActiveCharacter(), -1);
    EXPECT_STREQ(g_ActiveCharacter.GetString(), "Version3");
    // The active name is turned to lower case before loading, so this line is not one of those
    // counted above for 'Version3.chr'.
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "Failed to load character file 'version3.chr'\n"), 1);

    // A file whose mask lacks the unit count reads without it.
    Bytes noUnits = good;
    // 0xBF clears bit 0x40 of the mask, the one for the unit count. The byte itself has to go too,
    // since the mask now says that it is absent.
    noUnits[0] = 0xBF;
    noUnits.pop_back();
    ACharacterInfo character;
    EXPECT_TRUE(ReadCharacter(character, noUnits));
}

TEST_F(CharacterFiles, EveryCutOfAGoldenFailsCleanly)
{
    QuillTest::LogCapture log;
    for (const char* name : {"new.chr", "held.chr", "campaign.chr", "two.chr"})
    {
        const Bytes golden = Golden(name);
        // Runs through each length from 0 up to one byte short of the whole file.
        for (std::size_t size = 0; size < golden.size(); ++size)
        {
            Bytes cut(golden.begin(), golden.begin() + std::ptrdiff_t(size));
            // The extra byte is not counted in the size passed. It keeps data() from being null at
            // size 0, which would take the path for a null buffer and spoil the count of 1 at the
            // end.
            cut.push_back(0);
            EXPECT_EQ(m_pCharacters->LoadCharacterFromMemory(cut.data(), std::int32_t(size)), -1) << name << " " << size;
        }
        // Index 0 shows that none of the failed cuts left a character in the list. Unloading
        // afterwards lets the next golden file start at 0 again.
        EXPECT_EQ(m_pCharacters->LoadCharacterFromMemory(golden.data(), std::int32_t(golden.size())), 0) << name;
        m_pCharacters->UnloadCharacters();
    }
    EXPECT_EQ(m_pCharacters->LoadCharacterFromMemory(nullptr, 4), -1);
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "Failed to allocate memory for file\n"), 1);
}

TEST_F(CharacterFiles, ASaveThatFailsKeepsTheOldFileAndIsFatal)
{
    ACharacterInfo ada = NewAda();
    m_pCharacters->SaveCharacter(&ada);
    const Bytes old = ReadBytesOf(CharacterFile("Ada_Lovelace"));
    ASSERT_EQ(old, Golden("new.chr"));
    // Adds progress, so that the coming save would write different bytes. Without it, an unchanged
    // file would prove nothing.
    ada.GetCampaignInfo(m_pCampaigns->FindCampaign("golden_a"));
    // The size limit of 16 bytes applies in the child process that EXPECT_EXIT starts; the parent
    // then looks at the same folder on disk.
    EXPECT_EXIT(
        {
            FileSizeLimit full(16);
            m_pCharacters->SaveCharacter(&ada);
        },
        // The captured error output cannot grow past the limit either.
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadBytesOf(CharacterFile("Ada_Lovelace")), old);
    // The save that broke off must leave no half-written temporary file behind either.
    EXPECT_EQ(Temporaries(m_Folder / "characters"), 0);
    // A file in the folder's place.
    fs::rename(m_Folder / "characters", m_Folder / "kept");
    // With a plain file in place of the folder, no file can be opened below it, so this save fails
    // on opening and not on writing.
    WriteBytesTo(m_Folder / "characters", old);
    EXPECT_EXIT(m_pCharacters->SaveCharacter(&ada), testing::ExitedWithCode(1),
                "Failed to open file 'characters/Ada_Lovelace.chr' for character");
    fs::remove(m_Folder / "characters");
    fs::rename(m_Folder / "kept", m_Folder / "characters");

    // Without the folder, the save makes it.
    fs::remove_all(m_Folder / "characters");
    m_pCharacters->SaveCharacter(&ada);
    EXPECT_TRUE(m_pCharacters->CharacterFileExists(&ada));
    m_pCharacters->DeleteCharacterFile(&ada);
    EXPECT_FALSE(m_pCharacters->CharacterFileExists(&ada));
    QuillTest::LogCapture log;
    m_pCharacters->DeleteCharacterFile(&ada);
    // Deleting a file that is already gone gives a warning and, unlike a failed save, does not end
    // the program.
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "Failed to delete character file 'characters/Ada_Lovelace.chr'"), 1);
}

TEST_F(CharacterFiles, TheActiveCharacterIsFoundInAnySpellingAndRefusedNamesTouchNoFile)
{
    ACharacterInfo ada = NewAda();
    m_pCharacters->SetActiveCharacter(&ada);
    m_pCharacters->SaveCharacter(&ada);
    EXPECT_STREQ(g_ActiveCharacter.GetString(), "Ada_Lovelace");
    EXPECT_TRUE(fs::exists(m_Folder / "settings.xml"));
    for (const char* spelling : {"Ada_Lovelace", "ada_lovelace", "ADA_LOVELACE"})
    {
        SCOPED_TRACE(spelling);
        g_ActiveCharacter.SetFromString(spelling);
        const int index = m_pCharacters->LoadActiveCharacter();
        // Each load gives index 0, so the previous character was replaced in the list and not
        // added to.
        ASSERT_EQ(index, 0);
        // The spelling of the file on disk is the one kept, whatever was written in the setting.
        EXPECT_STREQ(m_pCharacters->GetCharacter(index)->GetFileName(), "Ada_Lovelace");
    }
    for (const char* refused : {"../Ada_Lovelace", "a/b", "..", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "A\xff"})
    {
        SCOPED_TRACE(refused);
        QuillTest::LogCapture log;
        g_ActiveCharacter.SetFromString(refused);
        EXPECT_EQ(m_pCharacters->LoadActiveCharacter(), -1);
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_ERROR, "Refused active character name"), 1);
    }
    g_ActiveCharacter.SetFromString("");
    EXPECT_EQ(m_pCharacters->LoadActiveCharacter(), -1);
    // A valid name without a file gives the same -1 as a refused one; just the log tells them
    // apart.
    g_ActiveCharacter.SetFromString("Nobody");
    EXPECT_EQ(m_pCharacters->LoadActiveCharacter(), -1);

    // A record whose file name is no valid name is neither saved nor deleted.
    ACharacterInfo crafted = NewAda();
    // SetFileName takes the text unchecked. The check comes where the name is turned into a path.
    crafted.SetFileName("../../pwned");
    QuillTest::LogCapture log;
    m_pCharacters->SaveCharacter(&crafted);
    m_pCharacters->DeleteCharacterFile(&crafted);
    EXPECT_FALSE(m_pCharacters->CharacterFileExists(&crafted));
    // One line each for saving, deleting and asking whether the file exists.
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_ERROR, "Refused character file name '../../pwned'"), 3);
    EXPECT_FALSE(fs::exists(m_Folder.parent_path().parent_path() / "pwned.chr"));
}

TEST_F(CharacterFiles, ACopiedFileIsNamedAndSavedAfterItself)
{
    ACharacterInfo ada = NewAda();
    m_pCharacters->SaveCharacter(&ada);
    const Bytes original = ReadBytesOf(CharacterFile("Ada_Lovelace"));
    // The copy still holds Ada_Lovelace as its file name inside, the state a player gets by
    // duplicating a file.
    fs::copy_file(CharacterFile("Ada_Lovelace"), CharacterFile("Copy"));
    ACharacterInfo crafted = NewAda();
    crafted.SetFileName("../../pwned");
    WriteBytesTo(CharacterFile("Crafted"), FileBytes(crafted));

    QuillTest::LogCapture log;
    m_pCharacters->LoadAllCharacters();
    ASSERT_EQ(m_pCharacters->GetCharacterCount(), 3);
    EXPECT_STREQ(m_pCharacters->GetCharacter(0)->GetFileName(), "Ada_Lovelace");
    EXPECT_STREQ(m_pCharacters->GetCharacter(1)->GetFileName(), "Copy");
    EXPECT_STREQ(m_pCharacters->GetCharacter(2)->GetFileName(), "Crafted");
    // For Copy and Crafted, whose inner names differ from their files; Ada_Lovelace matches and
    // gives no line.
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "keeps the name of its file"), 2);

    ACharacterInfo* copy = m_pCharacters->GetCharacter(1);
    // Changes the record so that the save shows in the bytes of whichever file it reaches.
    copy->SetCash(5);
    m_pCharacters->SaveCharacter(copy);
    // Had the inner name been used, this file would have been overwritten by the copy.
    EXPECT_EQ(ReadBytesOf(CharacterFile("Ada_Lovelace")), original);
    EXPECT_NE(ReadBytesOf(CharacterFile("Copy")), original);
}

TEST_F(CharacterFiles, LargeProgressSavesAndLongCampaignsKeep255Levels)
{
    // Level names of 27 to 29 characters: about 37 bytes a level.
    const std::string prefix = "a_level_of_a_long_campaign";
    // 255 is the most levels kept for one campaign, so a big file takes several: 3 x 255 x 37 is
    // about 28300 bytes, above the 27000 checked below.
    ReadCampaignText(ManyLevels("wide_a", 255, prefix));
    ReadCampaignText(ManyLevels("wide_b", 255, prefix));
    ReadCampaignText(ManyLevels("wide_c", 255, prefix));
    ReadCampaignText(ManyLevels("long", 300));
    ACharacterInfo ada = NewAda();
    for (const char* name : {"wide_a", "wide_b", "wide_c"})
    {
        ACharacterCampaignInfo* progress = ada.GetCampaignInfo(m_pCampaigns->FindCampaign(name));
        // Varies medal, time and lives from level to level, so an entry that slipped by one would
        // show.
        for (int i = 0; i < 255; ++i)
            SetLevel(progress, i, 1 + i % 3, float(i), i % 5);
    }
    m_pCharacters->SaveCharacter(&ada);
    EXPECT_GT(fs::file_size(CharacterFile("Ada_Lovelace")), 27000u);
    g_ActiveCharacter.SetFromString("Ada_Lovelace");
    const int index = m_pCharacters->LoadActiveCharacter();
    ASSERT_EQ(index, 0);
    const ACharacterInfo* read = m_pCharacters->GetCharacter(index);
    ASSERT_EQ(read->GetCampaignInfoCount(), 3);
    // The last level of the last campaign is the first to go if anything is cut short. Its medal
    // is 1 + 2 = 3.
    EXPECT_EQ(read->GetCampaignInfoAt(2)->GetLevelInfo(254)->Medal, 1 + 254 % 3);
    EXPECT_EQ(read->GetCampaignInfoAt(2)->GetLevelInfo(254)->TimeValue, 254.0f);
    EXPECT_EQ(FileBytes(*read), ReadBytesOf(CharacterFile("Ada_Lovelace")));

    // 300 levels: the first 255 are kept, the rest start empty.
    ACharacterInfo longer = NewAda();
    ACharacterCampaignInfo* progress = longer.GetCampaignInfo(m_pCampaigns->FindCampaign("long"));
    for (int i = 0; i < 300; ++i)
        SetLevel(progress, i, 3, 1.0f, 1);
    // Opened before FileBytes runs, so it catches lines from the writing as well as from the
    // reading.
    QuillTest::LogCapture log;
    ACharacterInfo back;
    ASSERT_TRUE(ReadCharacter(back, FileBytes(longer)));
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "keeps the progress of 255 of its 300 levels"), 1);
    ASSERT_EQ(back.GetCampaignInfoCount(), 1);
    // The number of levels comes from the loaded campaign, not from the 255 entries in the file,
    // so index 255 exists and has medal 0.
    ASSERT_EQ(back.GetCampaignInfoAt(0)->GetLevelCount(), 300);
    EXPECT_EQ(back.GetCampaignInfoAt(0)->GetLevelInfo(254)->Medal, 3);
    EXPECT_EQ(back.GetCampaignInfoAt(0)->GetLevelInfo(255)->Medal, 0);
}

TEST_F(CharacterFiles, ProgressOfCampaignsNotLoadedIsDropped)
{
    const Bytes two = Golden("two.chr");
    m_pCampaigns->DeleteCampaigns();
    // The same campaign name with levels other0 to other2: the campaign is found, but none of its
    // saved level names match.
    ReadCampaignText(ManyLevels("golden_a", 3, "other"));
    ACharacterInfo read;
    ASSERT_TRUE(ReadCharacter(read, two));
    // golden_b is gone and was current; golden_a's levels are all new.
    ASSERT_EQ(read.GetCampaignInfoCount(), 1);
    // -1 means no current campaign; it does not pass to golden_a, the one that is left.
    EXPECT_EQ(read.GetCurrentCampaign(), -1);
    EXPECT_EQ(read.GetCampaignInfoAt(0)->GetLevelInfo(0)->Medal, 0);
    m_pCampaigns->DeleteCampaigns();
    ASSERT_TRUE(ReadCharacter(read, Golden("campaign.chr")));
    // With no campaigns loaded the character still reads, and the entry left over from the
    // previous read is gone too.
    EXPECT_EQ(read.GetCampaignInfoCount(), 0);
}
