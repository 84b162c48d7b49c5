// Starting programs: the argument words, folder and descriptors a started
// program gets, that it is not waited for, and the desktop opener's call.
#include "Platform/System/Programs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Support/TestFolder.h"

namespace
{

namespace fs = std::filesystem;

// Passes the helper its orders through the environment, which a started program inherits. The "go"
// file does not exist yet, so the helper waits for it before it records anything, and a test can
// look at the time in between.
class ProgramsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestFolders::TestFolder("PlatformSystem_Programs");
        fs::remove_all(folder);
        fs::create_directories(folder);
        out = folder / "out.txt";
        go = folder / "go";
        setenv("RECORD_ARGS_OUT", out.c_str(), 1);
        setenv("RECORD_ARGS_WAIT", go.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("RECORD_ARGS_OUT");
        unsetenv("RECORD_ARGS_WAIT");
    }
    // What the helper recorded, once it has.
    std::string Recorded()
    {
        // Creating the file releases the helper. It writes under a temporary name and renames at
        // the end, so once "out" exists its text is complete. If it does not appear within about 5
        // seconds, the result is empty and the caller's comparison fails.
        std::ofstream(go).put('\n');
        for (int i = 0; i < 500 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder, out, go;
};

TEST_F(ProgramsTest, EachWordIsOneArgumentAndOnlyTheStandardDescriptorsReachTheProgram)
{
    const int leaked = open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(leaked, 3);
    // Words with a semicolon, a blank, a dollar sign or nothing at all would be split, expanded or
    // lost if a shell read them. Each must arrive as its own "arg:" line, and no "fd:" line may
    // show the descriptor opened above.
    ASSERT_EQ(Platform::StartProgram(RECORD_ARGS, {"-full", "a;b", "x y", "$HOME", ""}), 0);
    // Not waited for: the helper writes only once it is told to.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(out));
    const std::string text = Recorded();
    close(leaked);
    EXPECT_EQ(text, "arg:-full\narg:a;b\narg:x y\narg:$HOME\narg:\ncwd:" + fs::current_path().string() + "\n");
}

TEST_F(ProgramsTest, OnlyAbsolutePathsOfPresentProgramsStart)
{
    // The two failures differ: a name that is not an absolute path gives EINVAL, and an absolute
    // path with nothing there gives ENOENT.
    EXPECT_EQ(Platform::StartProgram("record_args", {}), EINVAL);
    EXPECT_EQ(Platform::StartProgram((folder / "missing").string(), {}), ENOENT);
    EXPECT_TRUE(Platform::IsExecutableFile(RECORD_ARGS));
    const fs::path plain = folder / "plain";
    std::ofstream(plain) << "text";
    EXPECT_FALSE(Platform::IsExecutableFile(plain.c_str()));
    // The same file passes once it has its execute bits, so the mode decides and not the contents.
    // A folder usually has those bits too and must still be refused.
    chmod(plain.c_str(), 0755);
    EXPECT_TRUE(Platform::IsExecutableFile(plain.c_str()));
    EXPECT_FALSE(Platform::IsExecutableFile(folder.c_str()));
    EXPECT_FALSE(Platform::IsExecutableFile((folder / "missing").c_str()));
    EXPECT_FALSE(Platform::IsExecutableFile(nullptr));
}

TEST_F(ProgramsTest, TheDesktopOpenerGetsTheAddressAlone)
{
    // An opener of our own first on the search path.
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    fs::copy_file(RECORD_ARGS, bin / "xdg-open");
    // Copied into a string, because the pointer from getenv may no longer hold the old value after
    // setenv.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    const int result = Platform::OpenWithDesktop("https://quillmoor.example/?a=1&b=2");
    // Put back before the result is asserted, so a failure here does not leave the changed path
    // behind.
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Recorded(), "arg:https://quillmoor.example/?a=1&b=2\ncwd:" + fs::current_path().string() + "\n");
}

} // namespace
