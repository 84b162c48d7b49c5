/*
 * Tests file lookup across loose files and packages, listing, buffer pooling, and limits on names
 * and sizes. The files are written to disk before an AFileManager is constructed, because
 * construction loads the packages. A read tries the loose file, then the packages from last loaded
 * to first; ListFiles returns names in that same order, with a null m_pEntry for a loose file.
 * Buffers read with a last argument of true are lent by a pool and go back through ReleaseBuffer,
 * while those read with false belong to the caller, who frees them with delete[]. Log lines
 * collect in g_Lines.
 */
#include "FileManagerFixture.h"

#include <cstring>
#include <memory>

#include "Root/FileManager.h"

using namespace fixture;

namespace
{

const std::string kLongA = "abcdefghijklmnopqrstuvwxyz123_first.xml";
const std::string kLongB = "abcdefghijklmnopqrstuvwxyz123_second.xml";

// Two packages and some loose files that overlap on purpose: the same name holds different text in
// each place, so the text read back tells which copy won.
class FileManager : public GameFolder
{
protected:
    void SetUp() override
    {
        GameFolder::SetUp();
        // Loaded in name order: b_new.pak after a_old.pak.
        WritePackage("a_old.pak", {
                                      {"levels/map_all.rlvl", "old all"},
                                      {"levels/map_two.rlvl", "old two"},
                                      {"levels/map_old.rlvl", "old only"},
                                      {"levels/" + kLongA, "first"},
                                      {"levels/" + kLongB, "second"},
                                      {"locale/english.xml", "old english"},
                                      {"locale/english_old.xml", "x"},
                                      {"LOCALE/English_Caps.XML", "x"},
                                      {"locale/french.xml", "x"},
                                  });
        WritePackage("b_new.pak", {
                                      {"levels/", ""},
                                      {"levels/map_all.rlvl", "new all"},
                                      {"levels/map_two.rlvl", "new two"},
                                      {"levels/empty.txt", "packaged text"},
                                      {"levels\\back.txt", "backslash"},
                                      {"levels/data.txt", "packaged data"},
                                      {"readme.txt", "top level"},
                                      {"locale/english.xml", "new english"},
                                      {"locale/english_menu.xml", "x"},
                                      {"locale/englishnot.txt", "x"},
                                  });
        WriteLoose("levels/map_all.rlvl", "loose all");
        WriteLoose("levels/empty.txt", "");
        WriteLoose("locale/English.xml", "<Root/>");
        WriteLoose("locale/french.xml", "<Root/>");
        fs::create_directories("levels/data.txt"); // a folder, not a file
        // Cleared before construction, not after, so that the messages from loading the packages
        // are kept for the tests.
        g_Lines.clear();
        m_Manager = std::make_unique<AFileManager>();
    }
    void TearDown() override
    {
        // The manager still holds a package open, so it is destroyed before the base class tears
        // down.
        m_Manager.reset();
        GameFolder::TearDown();
    }

    // The file's text, or "<missing>".
    std::string Read(const char* folder, const char* name)
    {
        // Reads through the pool and copies the text out before releasing the block, since the
        // next read may be given the same memory. The strlen check suits text only: a file with a
        // zero byte inside would fail it.
        char* data = nullptr;
        std::int32_t size = -1;
        if (!m_Manager->ReadFile(folder, name, &data, &size, true))
            return "<missing>";
        EXPECT_EQ(data[size], 0);
        EXPECT_EQ(std::strlen(data), std::size_t(size));
        std::string text(data, std::size_t(size));
        m_Manager->ReleaseBuffer(data);
        return text;
    }

    std::unique_ptr<AFileManager> m_Manager;
};

} // namespace

TEST_F(FileManager, LoadsPackagesInNameOrder)
{
    // Construction alone must publish the instance through the global pointer.
    EXPECT_EQ(g_pFileManager, m_Manager.get());
    ASSERT_EQ(m_Manager->GetPackageCount(), 2);
    EXPECT_EQ(m_Manager->GetPackage(0)->m_Path, "a_old.pak");
    EXPECT_EQ(m_Manager->GetPackage(1)->m_Path, "b_new.pak");
    // The two long names sharing their first 29 characters stay two entries,
    // and the newest package stays open.
    EXPECT_TRUE(Logged("Loaded 'a_old.pak' with 9 files\n", LOG_LEVEL_INFO));
    // b_new.pak is written with ten entries, but "levels/" is a folder and does not count, which
    // leaves 9.
    EXPECT_TRUE(Logged("Loaded 'b_new.pak' with 9 files\n", LOG_LEVEL_INFO));
    EXPECT_FALSE(Logged("Overwriting entry 'abcdefghijklmnopqrstuvwxyz123'\n"));
    EXPECT_FALSE(m_Manager->GetPackage(0)->IsOpen());
    EXPECT_TRUE(m_Manager->GetPackage(1)->IsOpen());
}

TEST_F(FileManager, Precedence)
{
    struct Case
    {
        const char* folder;
        const char* name;
        const char* expected;
    };
    // The last two rows guard against folders passing for files: an empty name inside "levels" and
    // the name "levels" at the top both have to miss, although b_new.pak has an entry for that
    // folder.
    const Case cases[] = {
        {"levels", "map_all.rlvl", "loose all"},   // loose over both packages
        {"levels", "map_two.rlvl", "new two"},     // the newer package over the older
        {"levels", "map_old.rlvl", "old only"},
        {"levels", "empty.txt", ""},               // an empty loose file hides packaged copies
        {"Levels", "MAP_TWO.RLVL", "new two"},     // packaged names are found without case
        {"LEVELS", "Map_All.Rlvl", "loose all"},   // and loose ones too
        {"levels", "back.txt", "backslash"},
        {"levels", "data.txt", "packaged data"},   // a loose folder is not a file
        {"", "readme.txt", "top level"},
        {"levels", kLongB.c_str(), "second"},      // long names are kept whole
        {"levels", kLongA.c_str(), "first"},
        {"levels", "missing.rlvl", "<missing>"},
        {"levels", "", "<missing>"},
        {"", "levels", "<missing>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.folder, c.name), c.expected) << c.folder << "/" << c.name;

    // Reading switches the one open package.
    EXPECT_TRUE(m_Manager->GetPackage(0)->IsOpen() != m_Manager->GetPackage(1)->IsOpen());
}

TEST_F(FileManager, WithExtensionAndUnpooled)
{
    char* data = nullptr;
    std::int32_t size = 0;
    ASSERT_TRUE(m_Manager->ReadFileWithExtension("levels", "map_old", "rlvl", &data, &size, false));
    EXPECT_EQ(std::string(data, std::size_t(size)), "old only");
    m_Manager->ReleaseBuffer(data); // not lent: ignored
    // An unpooled buffer is owned by the caller; the ReleaseBuffer call above must have left it
    // alone, or this would free it twice.
    delete[] data;
    EXPECT_FALSE(m_Manager->ReadFileWithExtension("levels", std::string(120, 'x').c_str(), "rlvl",
                                                  &data, &size, false));
}

TEST_F(FileManager, FailedOpenTellsWhyUnlessTheFileIsMissing)
{
    fs::create_directories("levels/folder.rlvl");
    // The link target is relative to the link's own folder, so the link points to itself and
    // opening it fails with a symbolic link loop.
    fs::create_symlink("loop.rlvl", "levels/loop.rlvl");
    const struct
    {
        const char* name;
        const char* reason; // null: nothing logged
    } cases[] = {
        {"folder.rlvl", "Is a directory"},
        {"loop.rlvl", "Too many levels of symbolic links"},
        {"missing.rlvl", nullptr},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so the count below covers this one read.
        g_Lines.clear();
        EXPECT_EQ(Read("levels", c.name), "<missing>") << c.name;
        if (!c.reason)
        {
            // A missing file is an ordinary outcome of a lookup and must stay silent; other open
            // errors produce one line with the system's reason.
            EXPECT_TRUE(g_Lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(g_Lines.size(), 1u) << c.name;
        EXPECT_EQ(g_Lines[0].text, std::string("Failed to open 'levels/") + c.name + "': " + c.reason + "\n");
    }
}

TEST_F(FileManager, OverlongPathFailsAndIsLogged)
{
    // "levels/" and this name fill the 511 characters of a path exactly.
    const std::string existing = std::string(250, 'd') + "/" + std::string(253, 'n');
    WriteLoose("levels/" + existing, "wrong file");
    EXPECT_EQ(Read("levels", existing.c_str()), "wrong file");
    // Cut to its buffer, a longer name would read that file.
    g_Lines.clear();
    // Four more characters make 515, and the first 511 of them are exactly the path of the
    // existing file.
    EXPECT_EQ(Read("levels", (existing + ".txt").c_str()), "<missing>");
    ASSERT_EQ(g_Lines.size(), 1u);
    EXPECT_EQ(g_Lines[0].level, LOG_LEVEL_WARNING);
}

TEST_F(FileManager, ListFiles)
{
    auto names = [](const std::vector<AFileListEntry>& list) {
        std::vector<std::string> result;
        for (const AFileListEntry& entry : list)
            result.push_back(entry.m_Name);
        return result;
    };
    // The loose English.xml comes first and hides the packaged english.xml of both packages, as
    // names compare without case. b_new.pak then adds english_menu.xml, and a_old.pak adds its two
    // in sorted order, not the order written. Packaged names come out in lower case, and
    // englishnot.txt fails the pattern.
    const std::vector<AFileListEntry>& list = m_Manager->ListFiles("locale", "english*.xml", true);
    EXPECT_EQ(names(list), (std::vector<std::string>{"English.xml", "english_menu.xml",
                                                     "english_caps.xml", "english_old.xml"}));
    ASSERT_EQ(list.size(), 4u);
    // A null entry marks a loose file; otherwise the entry leads through its folder to the package
    // that holds it.
    EXPECT_EQ(list[0].m_pEntry, nullptr);
    ASSERT_NE(list[1].m_pEntry, nullptr);
    EXPECT_EQ(list[1].m_pEntry->m_pFolder->m_pPackage, m_Manager->GetPackage(1));
    EXPECT_EQ(list[2].m_pEntry->m_pFolder->m_pPackage, m_Manager->GetPackage(0));

    // Without clearing, later calls add only names not listed yet.
    m_Manager->ListFiles("locale", "*.xml", false);
    // The call before this one added just french.xml, once, although it exists both loose and
    // packaged; this one adds englishnot.txt.
    EXPECT_EQ(names(m_Manager->ListFiles("locale", "*.txt", false)),
              (std::vector<std::string>{"English.xml", "english_menu.xml", "english_caps.xml",
                                        "english_old.xml", "french.xml", "englishnot.txt"}));
    EXPECT_TRUE(names(m_Manager->ListFiles("nowhere", "*", true)).empty());

    // Listed entries read back from where they were found.
    const std::vector<AFileListEntry> levels = m_Manager->ListFiles("levels", "*.rlvl", true);
    ASSERT_EQ(names(levels), (std::vector<std::string>{"map_all.rlvl", "map_two.rlvl", "map_old.rlvl"}));
    for (const auto& [index, expected] : {std::pair{0, "loose all"}, {1, "new two"}, {2, "old only"}})
    {
        char* data = nullptr;
        std::int32_t size = 0;
        ASSERT_TRUE(m_Manager->ReadListedFile("levels", levels[index], &data, &size, true));
        EXPECT_STREQ(data, expected);
        m_Manager->ReleaseBuffer(data);
    }
}

TEST_F(FileManager, FindLooseFile)
{
    // The pointer value 1 is a marker that must not be dereferenced. It is there so that the null
    // seen after a successful find proves the field was written, while a failed find has to leave
    // the entry as it was.
    AFileListEntry entry = {"unchanged", reinterpret_cast<AFilePackageEntry*>(1)};
    EXPECT_FALSE(m_Manager->FindLooseFile(entry, "levels", "map_two", "rlvl")); // packaged only
    EXPECT_FALSE(m_Manager->FindLooseFile(entry, "levels", "data", "txt"));     // a folder
    EXPECT_STREQ(entry.m_Name, "unchanged");
    EXPECT_TRUE(m_Manager->FindLooseFile(entry, "LEVELS", "MAP_ALL", "rlvl"));
    // The entry takes the name as the caller spelled it and without the extension, not the
    // spelling on disk.
    EXPECT_STREQ(entry.m_Name, "MAP_ALL");
    EXPECT_EQ(entry.m_pEntry, nullptr);
    // With a null extension, the name is expected to carry its own.
    EXPECT_TRUE(m_Manager->LooseFileExists(entry, "levels", "map_all.rlvl", nullptr));
}

TEST_F(FileManager, PooledBuffersAreReused)
{
    // Both blocks are held at once, so they must differ; releasing first before second then fixes
    // the order in which the free blocks are tried.
    char* first = m_Manager->GetBuffer(100, true);
    char* second = m_Manager->GetBuffer(100, true);
    EXPECT_NE(first, second);
    m_Manager->ReleaseBuffer(first);
    m_Manager->ReleaseBuffer(second);

    // A read of a file no larger takes the oldest free block.
    char* data = nullptr;
    std::int32_t size = 0;
    ASSERT_TRUE(m_Manager->ReadFile("levels", "map_two.rlvl", &data, &size, true));
    EXPECT_EQ(data, first);
    char* again = nullptr;
    ASSERT_TRUE(m_Manager->ReadFile("levels", "map_all.rlvl", &again, &size, true));
    EXPECT_EQ(again, second);
    m_Manager->ReleaseBuffer(data);
    m_Manager->ReleaseBuffer(again);

    // Past every free capacity (1024 bytes), the largest free block grows.
    char* big = m_Manager->GetBuffer(5000, true);
    ASSERT_NE(big, nullptr);
    // Writes to the full 5000 bytes, so the grown capacity is really used and not just the
    // returned pointer.
    std::memset(big, 1, 5000);
    char* small = m_Manager->GetBuffer(10, true);
    // The small block goes back first so that it is tried first. In the other order, the request
    // for 3000 would meet the big block at once and prove nothing about skipping.
    m_Manager->ReleaseBuffer(small);
    m_Manager->ReleaseBuffer(big);
    EXPECT_EQ(m_Manager->GetBuffer(3000, true), big); // first fit passes over the small one
    // The smaller block was asked for with 10 bytes but holds 1024, so a request for exactly 1024
    // still fits.
    EXPECT_EQ(m_Manager->GetBuffer(1024, true), small);
}

TEST(FileManagerClass, RegisteredAsManager)
{
    // The lookup succeeds with an all lower case name, so it ignores case. No manager is
    // constructed here; registration alone must make the class known.
    Gimbrel::TClassInfo* info = ABaseManager::StaticClassInfo()->FindByName("afilemanager");
    ASSERT_EQ(info, AFileManager::StaticClassInfo());
    EXPECT_TRUE(info->IsKindOf(ACommonManager::StaticClassInfo()));
    EXPECT_EQ(info->GetPriority(), 4000);
    EXPECT_EQ(info->GetVersion(), 1);
    EXPECT_NE(info->GetFactory(), nullptr);
    // The slot is the address of the global pointer itself, not the instance it points to.
    EXPECT_EQ(info->GetSingletonSlot(), static_cast<void*>(&g_pFileManager));
}

// Has no files in common: each test writes its own and then constructs a local manager, which
// loads whatever packages exist at that moment.
class FileManagerLimits : public GameFolder
{
};

// Every name a file can have is listed whole and reads back; a package
// entry with a longer name is refused with its line, never cut.
TEST_F(FileManagerLimits, LongNamesAreListedWholeOrRefused)
{
    // Builds a name of exactly the given length by padding with 'n': "map_loose", 34 and ".rlvl"
    // need 34 - 9 - 5 = 20 of them. The length must not be less than prefix plus suffix, or the
    // unsigned subtraction wraps around.
    auto named = [](const char* prefix, std::size_t length, const char* suffix) {
        std::string name = prefix;
        name += std::string(length - name.size() - std::strlen(suffix), 'n');
        return name + suffix;
    };
    struct Case
    {
        const char* folder;
        const char* pattern;
        std::string name;
        bool packaged;
        bool listed;
    };
    // Lengths run up to kMaxFileNameLength for both loose and packaged files; the two names beyond
    // it are packaged and are the ones expected to be refused.
    const Case cases[] = {
        {"levels", "*.rlvl", named("map_loose", 34, ".rlvl"), false, true},
        {"levels", "*.rlvl", named("map_loose", 35, ".rlvl"), false, true},
        {"levels", "*.rlvl", named("map_loose", 38, ".rlvl"), false, true},
        {"levels", "*.rlvl", named("map_loose", kMaxFileNameLength, ".rlvl"), false, true},
        {"levels", "*.rlvl", named("map_packed", 34, ".rlvl"), true, true},
        {"levels", "*.rlvl", named("map_packed", 35, ".rlvl"), true, true},
        {"levels", "*.rlvl", named("map_packed", 38, ".rlvl"), true, true},
        {"levels", "*.rlvl", named("map_packed", kMaxFileNameLength, ".rlvl"), true, true},
        {"levels", "*.rlvl", named("map_packed", kMaxFileNameLength + 1, ".rlvl"), true, false},
        {"locale", "english*.xml", named("english_loose", 35, ".xml"), false, true},
        {"locale", "english*.xml", "english_packaged_long_name.xml", true, true},
        {"locale", "english*.xml", named("english_packed", 38, ".xml"), true, true},
        {"locale", "english*.xml", named("english_packed", 300, ".xml"), true, false},
    };
    Files packaged;
    for (const Case& c : cases)
    {
        const std::string path = std::string(c.folder) + "/" + c.name;
        if (c.packaged)
            packaged.push_back({path, c.name});
        else
            WriteLoose(path, c.name);
    }
    WritePackage("long.pak", packaged);
    AFileManager manager;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy that lives for the whole iteration, because found points into it.
        const std::vector<AFileListEntry> list = manager.ListFiles(c.folder, c.pattern, true);
        const AFileListEntry* found = nullptr;
        for (const AFileListEntry& entry : list)
            if (c.name == entry.m_Name)
                found = &entry;
        EXPECT_EQ(found != nullptr, c.listed);
        // Checks both directions: a refused name must have its warning, and a listed one must not.
        EXPECT_EQ(Logged("File name '" + c.name + "' is too long to list\n", LOG_LEVEL_WARNING), !c.listed);
        if (!found)
            continue;
        EXPECT_EQ(found->m_pEntry != nullptr, c.packaged);
        char* data = nullptr;
        std::int32_t size = 0;
        ASSERT_TRUE(manager.ReadListedFile(c.folder, *found, &data, &size, true));
        EXPECT_EQ(std::string(data, std::size_t(size)), c.name);
        manager.ReleaseBuffer(data);
    }
    // Every listed name is one of the files: none is a cut copy.
    EXPECT_EQ(manager.ListFiles("levels", "*.rlvl", true).size(), 8u);
    // One refused name is missing from each folder: 9 - 1 = 8 in "levels" and 4 - 1 = 3 in
    // "locale".
    EXPECT_EQ(manager.ListFiles("locale", "*", true).size(), 3u);
}

// A directory size of a package entry is not trusted: above the loose-file
// limit the entry is refused and earlier packages are tried.
TEST_F(FileManagerLimits, OversizePackageEntryIsRefused)
{
    // Loaded first and therefore tried last, this package holds the good copies that reads must
    // fall back to.
    WritePackage("a.pak", {{"big.txt", "good copy"}, {"huge.txt", "only copy"}});
    // The first size would turn into -1 as a signed 32-bit number and slip under a signed limit
    // check; the second is the smallest size above the limit.
    for (std::uint32_t size : {0xFFFFFFFFu, kMaxFileSize + 1})
    {
        SCOPED_TRACE(size);
        WritePackage("b.pak", {{"big.txt", "bad"}}, true);
        PatchEntrySize("b.pak", "big.txt", size);
        WritePackage("c.pak", {{"huge.txt", "bad"}}, true);
        PatchEntrySize("c.pak", "huge.txt", size);
        g_Lines.clear();
        AFileManager manager;
        // All three packages load, so a false entry size shows up when the entry is read, not at
        // loading.
        ASSERT_EQ(manager.GetPackageCount(), 3);
        char* data = nullptr;
        std::int32_t length = 0;
        // c.pak has no such file, b.pak's entry is refused with a warning, and a.pak supplies the
        // text. For huge.txt below, c.pak is the one refused.
        ASSERT_TRUE(manager.ReadFile("", "big.txt", &data, &length, true));
        EXPECT_STREQ(data, "good copy");
        EXPECT_TRUE(Logged("Failed to read file 'big.txt'\n", LOG_LEVEL_WARNING));
        manager.ReleaseBuffer(data);
        ASSERT_TRUE(manager.ReadFile("", "huge.txt", &data, &length, true));
        EXPECT_STREQ(data, "only copy");
    }
}

TEST_F(FileManagerLimits, BrokenPackagesAndHugeLooseFiles)
{
    WriteLoose("broken.pak", "not a zip");
    fs::create_directories("folder.pak");
    WriteLoose("huge.bin", "");
    // One byte over the limit, while limit.bin below is exactly at it, so the pair pins down where
    // the limit lies.
    fs::resize_file("huge.bin", std::uintmax_t(kMaxFileSize) + 1);
    WriteLoose("limit.bin", "");
    fs::resize_file("limit.bin", kMaxFileSize);

    AFileManager manager;
    EXPECT_EQ(manager.GetPackageCount(), 0);
    EXPECT_TRUE(Logged("Failed to load package 'broken.pak'\n", LOG_LEVEL_WARNING));
    // A folder whose name ends in .pak is passed over without a warning, unlike a file that is not
    // a valid package.
    EXPECT_FALSE(Logged("Failed to load package 'folder.pak'\n"));

    char* data = nullptr;
    std::int32_t size = -1;
    // Unlike an oversize package entry, an oversize loose file still counts as found and gives a
    // valid empty buffer. Starting size at -1 shows that the call itself stores the 0.
    ASSERT_TRUE(manager.ReadFile("", "huge.bin", &data, &size, false));
    EXPECT_EQ(size, 0); // found, but reads as empty
    EXPECT_EQ(data[0], 0);
    delete[] data;
    ASSERT_TRUE(manager.ReadFile("", "limit.bin", &data, &size, false));
    EXPECT_EQ(size, std::int32_t(kMaxFileSize));
    // The limit is inclusive, and the terminating zero comes on top of it, so the buffer holds
    // kMaxFileSize + 1 bytes.
    EXPECT_EQ(data[size], 0);
    delete[] data;
}
