// The launcher's dialog logic over a fake window and system: the lists, the
// command line of each choice, the program chosen, the missing-graphics
// state, the close and exceptions.
#include "Launcher/LauncherDialog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <map>
#include <optional>
#include <stdexcept>

#include "Launcher/LauncherTemplates.h"
#include "LogCapture.h"

namespace
{

using Gfx::Format::R5G6B5;
using Gfx::Format::X1R5G5B5;
using Gfx::Format::X8R8G8B8;

// Controls start enabled and shown, so a test that finds one disabled or hidden proves that the
// dialog did it. A selection of -1 means none.
struct FakeControl
{
    std::vector<std::string> entries;
    int selection = -1;
    bool enabled = true;
    bool shown = true;
    bool checked = false;
    std::string caption;
};

// Stands in for the window by storing what the dialog sets and answering from the same store. It
// sends no events of its own: a test changes a control's state and then passes the message to
// LauncherDialogProc itself.
class FakeView : public LauncherView
{
public:
    void Show() override { shown = true; }
    void Move(int x, int y) override { position = {x, y}; }
    void SetIcons(const char* bigFile, const char* smallFile) override { icons = {bigFile, smallFile}; }
    void ListClear(int id) override
    {
        controls[id].entries.clear();
        // An emptied list has nothing selected, so an old index cannot survive a refill unless the
        // dialog selects again.
        controls[id].selection = -1;
    }
    void ListAdd(int id, const std::string& text) override { controls[id].entries.push_back(text); }
    int ListGetSelection(int id) const override { return Get(id).selection; }
    void ListSetSelection(int id, int index) override { controls[id].selection = index; }
    void Enable(int id, bool on) override { controls[id].enabled = on; }
    void ShowControl(int id, bool on) override { controls[id].shown = on; }
    bool IsChecked(int id) const override { return Get(id).checked; }
    void SetChecked(int id, bool on) override { controls[id].checked = on; }
    void SetCaption(int id, const char* text) override { controls[id].caption = text; }
    void ShowWarning(const char* caption, const char* text) override { warnings.push_back({caption, text}); }
    void Quit(int code) override { quitCode = code; }

    const FakeControl& Get(int id) const
    {
        // Const lookups cannot insert into the map, so a control nobody has touched reads as this
        // shared default one.
        static const FakeControl none;
        auto it = controls.find(id);
        return it != controls.end() ? it->second : none;
    }

    std::map<int, FakeControl> controls;
    std::vector<std::pair<std::string, std::string>> warnings;
    // Empty until Quit is called, which keeps "still open" apart from "closed with code 0".
    std::optional<int> quitCode;
    std::pair<int, int> position{-1, -1};
    std::pair<std::string, std::string> icons;
    bool shown = false;
};

struct Started
{
    std::string path;
    std::vector<std::string> args;
};

// Answers from plain fields that a test sets, and records program starts and opened addresses
// instead of carrying them out.
class FakeSystem : public LauncherSystem
{
public:
    bool HasGraphics() const override { return hasGraphics; }
    void EnumerateModes(DisplayModeList& list) const override { list = modes; }
    std::string ProgramPath(const char* name) const override { return std::string("/game/") + name; }
    bool ProgramPresent(const std::string& path) const override
    {
        // Only the debug program can be reported as present, and only under the full path that
        // ProgramPath builds for it.
        return debugPresent && path == "/game/" + std::string(kDebugProgramName);
    }
    int StartProgram(const std::string& path, const std::vector<std::string>& args) override
    {
        // The attempt is recorded even when startError makes it fail.
        started.push_back({path, args});
        return startError;
    }
    int OpenAddress(const char* address) override
    {
        opened.push_back(address);
        return 0;
    }

    bool hasGraphics = true;
    bool debugPresent = false;
    int startError = 0;
    DisplayModeList modes;
    std::vector<Started> started;
    std::vector<std::string> opened;
};

// The last member follows from the format: true for X8R8G8B8, false for the two 16-bit formats
// used here.
DisplayMode Mode(int w, int h, int refresh, Gfx::Format::Type format, int adapter = 0)
{
    return DisplayMode{w, h, refresh, format, adapter, 0, format == X8R8G8B8};
}

// Sizes after "Default" and "Windowed Mode": 640x480 (16-bit only), 800x600
// (32-bit only), 1024x768 (both, on two adapters), 1280x720 (no rate known).
DisplayModeList TestModes()
{
    // The modes are out of order, and 1024x768 at 75 Hz occurs on both adapters, so the expected
    // lists come out only if the dialog sorts and merges them.
    return {Mode(1024, 768, 60, X8R8G8B8), Mode(1024, 768, 85, X8R8G8B8), Mode(800, 600, 75, X8R8G8B8),
            Mode(1024, 768, 75, X8R8G8B8), Mode(1024, 768, 60, R5G6B5),   Mode(640, 480, 72, X1R5G5B5),
            Mode(640, 480, 60, R5G6B5),    Mode(800, 600, 60, X8R8G8B8),  Mode(1024, 768, 75, X8R8G8B8, 1),
            Mode(1280, 720, 0, X8R8G8B8, 1)};
}

// Carries the next view to MakeFakeView, whose only parameter is an int. It is cleared once taken,
// so one view never gets two owners.
FakeView* s_pNextView = nullptr;
std::unique_ptr<LauncherView> MakeFakeView(int)
{
    FakeView* view = s_pNextView;
    s_pNextView = nullptr;
    return std::unique_ptr<LauncherView>(view);
}

// Each test sets up the fake system, calls Open, then acts through Pick and Click and looks at the
// view and the system. The view and main pointers are only for looking and calling; the tests do
// not delete them.
class LauncherDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.modes = TestModes();
        // Has to be in place before Open, since the switch to a dialog is what asks for a view.
        SetLauncherViewMaker(MakeFakeView);
    }
    // Runs while the system member still exists, which the main dialog keeps using after its
    // construction.
    void TearDown() override { EndLauncherDialogs(); }

    // Opens the given dialog, or a new main dialog when there is none. Every call makes a fresh
    // view, so control states, warnings and the quit code start over, while the system keeps its
    // records. With a dialog of the test's own, main is null and Args must not be called.
    void Open(LauncherDialog* dialog = nullptr)
    {
        view = new FakeView();
        // The view must be handed over before the switch below, which creates the dialog's window
        // through the maker.
        s_pNextView = view;
        main = dialog ? nullptr : new LauncherMainDialog(system);
        SwitchLauncherDialog(dialog ? dialog : main);
    }
    // A choice in a list, with the event the window sends for it.
    void Pick(int list, int index)
    {
        // The message carries only the list's id and the kind of event, so the new selection must
        // already be in the view when the dialog handles it.
        view->controls[list].selection = index;
        LauncherDialogProc(*view, LauncherMessage::Command, list, kLauncherListCloseUp);
    }
    void Click(int id) { LauncherDialogProc(*view, LauncherMessage::Command, id, kLauncherClicked); }
    // Joins the words in the order quality, then display. Each word ends in a space, as in "-lowq
    // -window ", so the two parts can simply be appended.
    std::string Args() const
    {
        std::string args;
        main->BuildQualityArgs(args);
        main->BuildDisplayArgs(args);
        return args;
    }

    FakeSystem system;
    FakeView* view = nullptr;
    LauncherMainDialog* main = nullptr;
};

TEST_F(LauncherDialogTest, ShowsTheTemplateWithItsChoices)
{
    Open();
    EXPECT_TRUE(view->shown);
    EXPECT_EQ(view->position, std::make_pair(200, 200));
    EXPECT_EQ(view->icons, std::make_pair(std::string("art/launcher48.png"), std::string("art/launcher16.png")));
    EXPECT_EQ(view->Get(IDC_QUALITY).entries, (std::vector<std::string>{"Default", "Low Quality", "High Quality"}));
    EXPECT_EQ(view->Get(IDC_QUALITY).selection, 0);
    // Equal sizes of two adapters are one entry; sizes by width, then height.
    EXPECT_EQ(view->Get(IDC_SCREEN_SIZE).entries,
              (std::vector<std::string>{"Default", "Windowed Mode", "640x480", "800x600", "1024x768", "1280x720"}));
    EXPECT_EQ(view->Get(IDC_SCREEN_SIZE).selection, 0);
    // With Default chosen the box shows a tick but cannot be changed, as no size is there to give
    // it a choice of depths.
    EXPECT_TRUE(view->Get(IDC_32BIT).checked);
    EXPECT_FALSE(view->Get(IDC_32BIT).enabled);
    EXPECT_FALSE(view->Get(IDC_REFRESH).enabled);
    EXPECT_FALSE(view->Get(IDC_DEBUG).shown);
    EXPECT_TRUE(view->Get(IDC_GO).enabled);
    EXPECT_EQ(view->Get(IDC_WEB_PAGE).caption, "Web Page");
    EXPECT_TRUE(view->warnings.empty());
}

TEST_F(LauncherDialogTest, EveryChoiceGivesItsCommandLine)
{
    struct Case
    {
        const char* name;
        int quality, size;
        int refresh;         // -2: as the size left it; -1: none selected
        int uncheck32 = 0;   // 1: the box is unchecked after the size is chosen
        const char* args;
    };
    // Size indexes count the two fixed entries first: 2 is 640x480 and 4 is 1024x768. A size
    // selects its highest rate, so -2 with size 4 gives 85, while refresh index 0 gives 60. Index
    // 6 lies past the six entries and leaves only "-full ".
    const Case cases[] = {
        {"defaults", 0, 0, -2, 0, ""},
        {"low, windowed", 1, 1, -2, 0, "-lowq -window "},
        {"high, both depths", 2, 4, -2, 0,
         "-highq -full -r_DisplayAdapter 0 -r_DisplayWidth 1024 -r_DisplayHeight 768 -r_DisplayRefreshRate 85 "
         "-r_DisplayFormat32 1 "},
        {"both depths keep the box", 0, 4, 0, 1,
         "-full -r_DisplayAdapter 0 -r_DisplayWidth 1024 -r_DisplayHeight 768 -r_DisplayRefreshRate 60 "
         "-r_DisplayFormat32 0 "},
        {"16-bit only", 0, 2, -2, 0,
         "-full -r_DisplayAdapter 0 -r_DisplayWidth 640 -r_DisplayHeight 480 -r_DisplayRefreshRate 72 "
         "-r_DisplayFormat32 0 "},
        {"32-bit only", 0, 3, -2, 0,
         "-full -r_DisplayAdapter 0 -r_DisplayWidth 800 -r_DisplayHeight 600 -r_DisplayRefreshRate 75 "
         "-r_DisplayFormat32 1 "},
        {"no rate selected", 0, 3, -1, 0,
         "-full -r_DisplayAdapter 0 -r_DisplayWidth 800 -r_DisplayHeight 600 -r_DisplayFormat32 1 "},
        {"rate not reported", 0, 5, -2, 0,
         "-full -r_DisplayAdapter 0 -r_DisplayWidth 1280 -r_DisplayHeight 720 -r_DisplayRefreshRate 0 "
         "-r_DisplayFormat32 1 "},
        {"past the sizes", 0, 6, -2, 0, "-full "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The system outlives each round, so the previous case's start must be dropped for the
        // count of one below to hold.
        system.started.clear();
        Open();
        Pick(IDC_QUALITY, c.quality);
        // The size comes before the rate and the box because choosing it refills the rates and
        // sets the box again, which would undo both.
        Pick(IDC_SCREEN_SIZE, c.size);
        if (c.refresh != -2)
            view->controls[IDC_REFRESH].selection = c.refresh;
        if (c.uncheck32)
            view->controls[IDC_32BIT].checked = false;
        // Compared before the click, so a wrong command line is told apart from one that is split
        // wrongly when the program starts.
        EXPECT_EQ(Args(), c.args);
        Click(IDC_GO);
        ASSERT_EQ(system.started.size(), 1u);
        EXPECT_EQ(system.started[0].path, "/game/" + std::string(kGameProgramName));
        std::string joined;
        // The program receives separate words. Putting the space back after each one must give the
        // same text that the dialog built.
        for (const std::string& word : system.started[0].args)
            joined += word + " ";
        EXPECT_EQ(joined, c.args);
        EXPECT_EQ(view->quitCode, 0);
    }
}

TEST_F(LauncherDialogTest, TheSizeDecidesTheRatesAndTheColourBox)
{
    Open();
    Pick(IDC_SCREEN_SIZE, 4);  // 1024x768: both depths, three rates
    // 75 Hz appears once although two adapters report it, and the 60 Hz modes of both depths share
    // one entry.
    EXPECT_EQ(view->Get(IDC_REFRESH).entries, (std::vector<std::string>{"60Hz", "75Hz", "85Hz"}));
    EXPECT_EQ(view->Get(IDC_REFRESH).selection, 2);
    EXPECT_TRUE(view->Get(IDC_REFRESH).enabled);
    EXPECT_TRUE(view->Get(IDC_32BIT).checked);
    EXPECT_TRUE(view->Get(IDC_32BIT).enabled);

    // Every change counts, not only a list's close-up with the mouse.
    Pick(IDC_SCREEN_SIZE, 2);  // 640x480: 16-bit only
    // The two rates come from different 16-bit formats, 72 from X1R5G5B5 and 60 from R5G6B5, and
    // still form one ascending list.
    EXPECT_EQ(view->Get(IDC_REFRESH).entries, (std::vector<std::string>{"60Hz", "72Hz"}));
    EXPECT_EQ(view->Get(IDC_REFRESH).selection, 1);
    // A size with a single depth forces the box to that depth and locks it: cleared here, ticked
    // for 800x600 below.
    EXPECT_FALSE(view->Get(IDC_32BIT).checked);
    EXPECT_FALSE(view->Get(IDC_32BIT).enabled);

    Pick(IDC_SCREEN_SIZE, 3);  // 800x600: 32-bit only
    EXPECT_TRUE(view->Get(IDC_32BIT).checked);
    EXPECT_FALSE(view->Get(IDC_32BIT).enabled);

    Pick(IDC_SCREEN_SIZE, 5);
    // An unknown rate is kept as an entry of its own rather than left out.
    EXPECT_EQ(view->Get(IDC_REFRESH).entries, (std::vector<std::string>{"0Hz"}));

    // Going back to Default has to undo what the earlier sizes left behind: the rates, the enabled
    // list and the state of the box.
    Pick(IDC_SCREEN_SIZE, 0);
    EXPECT_TRUE(view->Get(IDC_REFRESH).entries.empty());
    EXPECT_FALSE(view->Get(IDC_REFRESH).enabled);
    EXPECT_TRUE(view->Get(IDC_32BIT).checked);
    EXPECT_FALSE(view->Get(IDC_32BIT).enabled);
    EXPECT_EQ(Args(), "");
}

TEST_F(LauncherDialogTest, NoModesLeaveDefaultAndWindowed)
{
    system.modes.clear();
    Open();
    EXPECT_EQ(view->Get(IDC_SCREEN_SIZE).entries, (std::vector<std::string>{"Default", "Windowed Mode"}));
    // Only indexes 0 and 1 exist here, so 2 is past the end: full screen is asked for, with no
    // mode to describe.
    Pick(IDC_SCREEN_SIZE, 2);
    EXPECT_EQ(Args(), "-full ");
}

TEST_F(LauncherDialogTest, WithoutGraphicsOnlyThePageOpens)
{
    // Both fields are set before Open, because the dialog settles the state of its controls while
    // it initialises.
    system.hasGraphics = false;
    system.debugPresent = true;
    Open();
    for (int id : {IDC_GO, IDC_32BIT, IDC_QUALITY, IDC_SCREEN_SIZE, IDC_REFRESH})
        EXPECT_FALSE(view->Get(id).enabled) << id;
    // The debug program is there, but the missing graphics take precedence: its box stays hidden
    // and it is reported as absent.
    EXPECT_FALSE(view->Get(IDC_DEBUG).shown);
    EXPECT_FALSE(main->IsDebugBuildPresent());
    EXPECT_EQ(view->Get(IDC_WEB_PAGE).caption, "Web Page");
    EXPECT_EQ(GetMissingGraphicsText(),
              "This game requires OpenGL  to be installed.  Please see https://quillmoor.example/ for more details.");
    EXPECT_EQ(GetMissingGraphicsCaption(), "Failed to initialise OpenGL");
    Click(IDC_WEB_PAGE);
    EXPECT_EQ(system.opened, (std::vector<std::string>{kLauncherWebAddress}));
    // Opening the page leaves the launcher running; nothing has quit and no program was started.
    EXPECT_FALSE(view->quitCode);
    EXPECT_TRUE(system.started.empty());
}

TEST_F(LauncherDialogTest, TheDebugBoxChoosesTheDebugProgramWhenItIsThere)
{
    struct Case
    {
        bool present, checked;
        const char* program;
    };
    const std::string debug = kDebugProgramName, game = kGameProgramName;
    // Pins the relation between the two names, so neither can be changed alone.
    EXPECT_EQ(debug, game + "_Debug");
    // In the first case the box is ticked although the debug program is absent; the tick must then
    // be ignored. The debug program needs both conditions.
    const Case cases[] = {{false, true, kGameProgramName}, {true, false, kGameProgramName},
                          {true, true, kDebugProgramName}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.program);
        system.debugPresent = c.present;
        system.started.clear();
        Open();
        EXPECT_EQ(view->Get(IDC_DEBUG).shown, c.present);
        // Set after Open, since a new view starts with empty controls, and without an event, since
        // the box is read on the click.
        view->controls[IDC_DEBUG].checked = c.checked;
        Click(IDC_GO);
        ASSERT_EQ(system.started.size(), 1u);
        EXPECT_EQ(system.started[0].path, "/game/" + std::string(c.program));
        // Every list still stands on its default, and defaults add no words.
        EXPECT_TRUE(system.started[0].args.empty());
    }
}

TEST_F(LauncherDialogTest, AProgramThatWillNotStartIsLoggedAndTheLauncherCloses)
{
    // The fake returns this error number as the result of the start, and the log must show the
    // system's text for it.
    system.startError = ENOENT;
    Open();
    // Has to exist before the click, or the message would be logged before anything captures it.
    QuillTest::LogCapture log;
    Click(IDC_GO);
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_ERROR, "Failed to start '/game/" + std::string(kGameProgramName) +
                                                        "' (No such file or directory)"),
              1);
    // A failed start ends with the same code as a successful one, so the exit code does not tell
    // them apart; the log does.
    EXPECT_EQ(view->quitCode, 0);
}

TEST_F(LauncherDialogTest, ClosingEndsWithCodeZero)
{
    Open();
    LauncherDialogProc(*view, LauncherMessage::Close, 0, 0);
    EXPECT_EQ(view->quitCode, 0);
    // Closing must not go through the path of the Go button, which quits with 0 as well but starts
    // a program first.
    EXPECT_TRUE(system.started.empty());
}

// Throws from the dialog's callbacks to test what LauncherDialogProc and the opening of a dialog
// do with it. The flag picks the exception for initialisation: the launcher's own type, whose text
// is shown, or a standard one, reported as "Unknown". A command throws a plain int, which a
// handler for std::exception alone would not catch.
class ThrowingDialog : public LauncherDialog
{
public:
    explicit ThrowingDialog(bool launcherKind) : m_LauncherKind(launcherKind) {}
    int GetTemplateId() const override { return IDD_LAUNCHER_MAIN; }
    void OnInitDialog(LauncherView&) override
    {
        if (m_LauncherKind)
            throw WinException(12, "Out of memory");
        throw std::runtime_error("other");
    }
    void OnCommand(LauncherView&, int, int) override { throw 5; }
    void OnClose(LauncherView&) override {}

private:
    bool m_LauncherKind;
};

TEST_F(LauncherDialogTest, ExceptionsAreShownInTheExceptionBox)
{
    Open(new ThrowingDialog(true));
    ASSERT_EQ(view->warnings.size(), 1u);
    EXPECT_EQ(view->warnings[0], std::make_pair(std::string("Exception"), std::string("Out of memory")));
    // A failed initialisation does not keep the window from being shown.
    EXPECT_TRUE(view->shown);

    Open(new ThrowingDialog(false));
    // One warning again, not two, because Open has made a new view with an empty list.
    ASSERT_EQ(view->warnings.size(), 1u);
    EXPECT_EQ(view->warnings[0], std::make_pair(std::string("Exception"), std::string("Unknown")));
    // Sent directly here to see the result that Open does not pass on: an exception during
    // initialisation gives -1.
    EXPECT_EQ(LauncherDialogProc(*view, LauncherMessage::InitDialog, 0, 0), -1);
    Click(IDC_GO);
    // The list already holds the warning from opening, so the click's own is the last entry.
    EXPECT_EQ(view->warnings.back().second, "Unknown");
}

TEST(LauncherNewHandler, ThrowsTheOutOfMemoryException)
{
    // Set just before the call because the handler takes its code from errno; the text "Out of
    // memory" is checked separately.
    errno = ENOMEM;
    try
    {
        LauncherNewHandler();
        FAIL() << "no exception";
    }
    catch (const std::bad_alloc& e)
    {
        EXPECT_STREQ(e.what(), "Out of memory");
        EXPECT_EQ(dynamic_cast<const WinException&>(e).code, ENOMEM);
    }
}

TEST(LauncherTemplates, MainDialogTemplate)
{
    const Platform::DialogTemplate* dialog = FindLauncherTemplate(IDD_LAUNCHER_MAIN);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->caption, "Quillmoor Launcher");
    EXPECT_EQ(Platform::DialogUnitsToPixelsX(dialog->width), 323);
    EXPECT_EQ(Platform::DialogUnitsToPixelsY(dialog->height), 236);
    // Go must stay the first control and the default button.
    EXPECT_EQ(dialog->controls[0].id, IDC_GO);
    EXPECT_EQ(dialog->controls[0].kind, Platform::DialogControlKind::DefaultButton);
    // An id without a template gives null, so callers have to check the result before using it.
    EXPECT_EQ(FindLauncherTemplate(130), nullptr);
}

// The driven test clicks controls by their places in its own table.
TEST(LauncherTemplates, TheDrivenTestClicksTheTemplatesControls)
{
    const std::map<std::string, int> ids = {
        {"GO", IDC_GO}, {"QUALITY", IDC_QUALITY}, {"SIZE", IDC_SCREEN_SIZE}, {"WEB", IDC_WEB_PAGE}, {"DEBUG", IDC_DEBUG}};
    const Platform::DialogTemplate* dialog = FindLauncherTemplate(IDD_LAUNCHER_MAIN);
    ASSERT_NE(dialog, nullptr);
    std::ifstream script(QUILL_SOURCE_DIR "/tests/Launcher/LauncherDriven.sh");
    ASSERT_TRUE(script);
    // Matches a whole line of a name in capitals and four numbers. SIZE="10 20 30 40" would give
    // the name SIZE, x 10, y 20, width 30 and height 40.
    const std::regex line("^([A-Z]+)=\"(\\d+) (\\d+) (\\d+) (\\d+)\"$");
    int compared = 0;
    for (std::string text; std::getline(script, text);)
    {
        std::smatch m;
        // The script's other lines, and assignments of the same shape with a name not in the
        // table, are passed over.
        if (!std::regex_match(text, m, line) || !ids.count(m[1]))
            continue;
        SCOPED_TRACE(text);
        const Platform::DialogControl* control = nullptr;
        for (std::size_t i = 0; i < dialog->count; ++i)
            if (dialog->controls[i].id == ids.at(m[1]))
                control = &dialog->controls[i];
        // Stops here when the template has no such control, as the comparisons below read through
        // the pointer.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(std::stoi(m[2]), control->x);
        EXPECT_EQ(std::stoi(m[3]), control->y);
        EXPECT_EQ(std::stoi(m[4]), control->width);
        EXPECT_EQ(std::stoi(m[5]), control->height);
        ++compared;
    }
    // Without this count, a name missing from the script, or a line in another format, would be
    // skipped and the test would still pass.
    EXPECT_EQ(compared, int(ids.size()));
}

} // namespace
