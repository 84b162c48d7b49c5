// Level-builder views without a GUI: they record what the state asks of
// them and report the latches a test sets. Install with FakeViewsScope.
#pragma once

#include <string>
#include <vector>

#include "Gui/GuiLevelBuilderUserData.h"
#include "Gui/LevelBuilderViews.h"

namespace TestSupport
{

// One grid cell as SetPieceCell last filled it. A cell without a piece counts as empty, whatever
// its texts say: it cannot be selected and CountCells passes over it.
struct FakeCell
{
    std::string image;
    std::string label;
    std::string tooltip;
    ALevelBuilderPiece* piece = nullptr;
    bool enabled = false;
};

// The test sets the public fields, the state reads them through the view's methods. Buttons, the
// add-section request, the track group step and the user data change are used up by one read. Menu
// choices last until CloseMenu, and the stepped flags until the test resets them.
class FakeLevelBuilderPanel : public ALevelBuilderPanelView
{
public:
    void Update(float) override { ++updates; }
    void SetTitle(const char* name, bool readOnly, bool changed) override
    {
        // A std::string must not be assigned a null pointer, so a missing name is stored as an
        // empty one.
        title = name ? name : "";
        titleReadOnly = readOnly;
        titleChanged = changed;
    }
    // An item outside the menu answers false, and reading a choice does not use it up.
    bool WasMenuItemChosen(int item) override { return item >= 0 && item < LEVELBUILDER_MENU_COUNT && menu[item]; }
    void CloseMenu() override
    {
        ++menuCloses;
        for (bool& item : menu)
            item = false;
    }
    bool WasButtonClicked(int button) override
    {
        // Reads and clears the latch, so one click set by a test is reported once. The button
        // indexes the array directly and must be below LEVELBUILDER_BUTTON_COUNT.
        const bool clicked = buttons[button];
        buttons[button] = false;
        return clicked;
    }
    bool WasAddSectionRequested() override
    {
        const bool requested = addSection;
        addSection = false;
        return requested;
    }
    int GetTrackGroupStep() override
    {
        // A step is handed out once: after a test sets -1, the first call returns -1 and the next
        // returns 0.
        const int step = trackGroupStep;
        trackGroupStep = 0;
        return step;
    }
    bool WasUserDataChanged() override
    {
        const bool changed = userDataChanged;
        userDataChanged = false;
        return changed;
    }
    bool WasOffsetStepped() const override { return offsetStepped; }
    bool WasRotationStepped() const override { return rotationStepped; }
    void GetOffsets(D3DXVECTOR3* out) const override { *out = offsets; }
    void GetRotations(D3DXVECTOR3* out) const override { *out = rotations; }
    void SetOffsets(const D3DXVECTOR3& values) override { offsets = values; }
    void SetRotations(const D3DXVECTOR3& values) override { rotations = values; }

    void SetTrackGroupName(const char* text) override { groupName = text ? text : ""; }
    void ClearPieceGrid() override
    {
        for (FakeCell& cell : cells)
            cell = FakeCell();
        // The selection goes with the cells, so GetSelectedPiece returns null until a filled cell
        // is selected again.
        selectedColumn = selectedRow = -1;
    }
    void SetPieceCell(int column, int row, const char* image, const char* label, const char* tooltip,
                      ALevelBuilderPiece* piece, bool enabled) override
    {
        // Cells outside the grid are dropped without a record; CountCells shows how many pieces
        // arrived.
        if (column < 0 || column >= kLevelBuilderGridColumns || row < 0 || row >= kLevelBuilderGridRows)
            return;
        // Cells are stored column by column: column 2, row 1 lies at 2 * kLevelBuilderGridRows +
        // 1. Cell must use the same formula.
        cells[column * kLevelBuilderGridRows + row] = {image ? image : "", label ? label : "", tooltip ? tooltip : "",
                                                       piece, enabled};
    }
    void SelectPieceCell(int column, int row) override
    {
        // The range tests come first because Cell does not check its arguments. Choosing an empty
        // or outside cell clears the selection instead of keeping the old one.
        const bool shown = column >= 0 && column < kLevelBuilderGridColumns && row >= 0 &&
                           row < kLevelBuilderGridRows && Cell(column, row).piece;
        selectedColumn = shown ? column : -1;
        selectedRow = shown ? row : -1;
    }
    ALevelBuilderPiece* GetSelectedPiece() const override
    {
        // Looks the piece up at each call, so refilling the selected cell changes the answer
        // without a new selection. Column and row are both -1 or both valid, so testing one is
        // enough.
        return selectedColumn >= 0 ? Cell(selectedColumn, selectedRow).piece : nullptr;
    }
    // User data goes to an AGuiLevelBuilderUserDataList instead of being faked here, and so do its
    // selection and counts.
    AGuiLevelBuilderUserData* AddUserData(const char* name) override { return userData.Add(name); }
    void ClearUserData() override { userData.Clear(); }
    void SelectUserDataEntry(int group, int entry) override { userData.Select(group, entry); }
    int GetUserDataCount() const override { return userData.GetCount(); }
    AGuiLevelBuilderUserData* GetUserData(int index) const override { return userData.Get(index); }
    int GetSelectedUserDataGroup() const override { return userData.GetSelectedGroup(); }
    int GetSelectedUserDataEntry() const override { return userData.GetSelectedEntry(); }

    const FakeCell& Cell(int column, int row) const { return cells[column * kLevelBuilderGridRows + row]; }
    int CountCells() const
    {
        int count = 0;
        for (const FakeCell& cell : cells)
            count += cell.piece != nullptr;
        return count;
    }

    int updates = 0;
    std::string title;
    bool titleReadOnly = false;
    bool titleChanged = false;
    bool menu[LEVELBUILDER_MENU_COUNT] = {};
    int menuCloses = 0;
    bool buttons[LEVELBUILDER_BUTTON_COUNT] = {};
    bool addSection = false;
    int trackGroupStep = 0;
    bool userDataChanged = false;
    bool offsetStepped = false;
    bool rotationStepped = false;
    D3DXVECTOR3 offsets = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 rotations = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    std::string groupName;
    FakeCell cells[kLevelBuilderGridColumns * kLevelBuilderGridRows];
    int selectedColumn = -1;
    int selectedRow = -1;
    AGuiLevelBuilderUserDataList userData;
};

// Keeps the menu's items and state in plain fields. The test plays the user by setting selected,
// closed and cursor.
class FakeLevelBuilderContextMenu : public ALevelBuilderContextMenuView
{
public:
    void Show(const char* title, const float* at) override
    {
        shownTitle = title ? title : "";
        // Without a position the menu opens where the test has put the cursor; ShowAtCursor relies
        // on this.
        position[0] = at ? at[0] : cursor[0];
        position[1] = at ? at[1] : cursor[1];
        ++shows;
        open = true;
        closed = false;
        // Each Show starts an empty menu with nothing selected, so items have to be added after
        // it.
        items.clear();
        selected = -1;
    }
    void ShowAtCursor(const char* title) override { Show(title, nullptr); }
    void Hide() override
    {
        // Hiding does not set closed, which only a test does, and it keeps the items for later
        // checks.
        open = false;
        ++hides;
    }
    int AddItem(const char* text, void* userData) override
    {
        items.push_back({text ? text : "", userData});
        // The index returned is the one a test puts in selected to choose this item.
        return int(items.size()) - 1;
    }
    int GetSelectedIndex() const override { return selected; }
    void* GetSelectedUserData() const override
    {
        // Gives null both for no selection and for an index past the last item.
        return selected >= 0 && selected < int(items.size()) ? items[std::size_t(selected)].second : nullptr;
    }
    bool WasClosed() const override { return closed; }
    bool IsOpen() const override { return open; }
    void GetPosition(float out[2]) const override
    {
        out[0] = position[0];
        out[1] = position[1];
    }
    // The item of that text, or -1.
    int Find(const std::string& text) const
    {
        // With equal texts the first item added wins.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].first == text)
                return int(i);
        return -1;
    }

    std::string shownTitle;
    float cursor[2] = {0.0f, 0.0f};
    float position[2] = {0.0f, 0.0f};
    int shows = 0;
    bool open = false;
    bool closed = false;
    int hides = 0;
    int selected = -1;
    std::vector<std::pair<std::string, void*>> items;
};

// Answers the state's questions about mouse, keyboard and picking from fields, and counts the
// calls made.
class FakeLevelBuilderScene : public ALevelBuilderSceneView
{
public:
    bool IsMouseOverGui() const override { return mouseOverGui; }
    bool IsGuiKeyboard() const override { return guiKeyboard; }
    void InjectKeyboard() override { ++injections; }
    void DeactivateGuiKeyboard() override { ++deactivations; }
    AUnit* PickUnit(float, D3DXVECTOR3* hitPoint) override
    {
        ++picks;
        // The hit point is written even when picked is null, so a test can offer a point with no
        // unit.
        if (hitPoint)
            *hitPoint = hit;
        return picked;
    }
    bool StartFlyby() override
    {
        // The flybyPath field decides whether a start succeeds. Either way the finished flag of an
        // earlier flyby is cleared.
        flyby = flybyPath;
        finished = false;
        return flyby;
    }
    bool IsFlybyActive() const override { return flyby; }
    bool IsFlybyFinished() const override { return finished; }
    // Updating only counts; the flyby finishes when the test sets finished.
    void UpdateFlyby(float) override { ++flybyUpdates; }
    void StopFlyby() override
    {
        // Stopping leaves finished as it was; the next start clears it.
        flyby = false;
        ++flybyStops;
    }

    bool mouseOverGui = false;
    bool guiKeyboard = false;
    int injections = 0;
    int deactivations = 0;
    int picks = 0;
    AUnit* picked = nullptr;
    D3DXVECTOR3 hit = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    bool flybyPath = true;
    bool flyby = false;
    bool finished = false;
    int flybyUpdates = 0;
    int flybyStops = 0;
};

// A dialog's latches and buttons as a test sets them; Show clears the
// close latch as the real ones do.
template <class View>
class FakeLevelBuilderDialog : public View
{
public:
    void Show(bool visible) override
    {
        shown = visible;
        closed = false;
        // The choice yields the counter itself, so one statement counts a show or a hide.
        ++(visible ? shows : hides);
    }
    bool IsVisible() const override { return shown; }
    // Show resets closed but not cancelHeld, so a held cancel button keeps answering true until
    // the test releases it.
    bool WasCancelled() const override { return closed || cancelHeld; }
    bool WasOpenPushed() const override { return openHeld; }

    bool shown = false;
    int shows = 0;
    int hides = 0;
    bool closed = false;
    bool cancelHeld = false;
    bool openHeld = false;
};

class FakeLevelBuilderOpen : public FakeLevelBuilderDialog<ALevelBuilderOpenView>
{
public:
    void Show(bool visible) override
    {
        // The change latch is dropped on showing and on hiding, while the tick in showBase stays.
        showBaseChanged = false;
        // The class name in front calls the base version; without it Show would call itself.
        FakeLevelBuilderDialog::Show(visible);
    }
    bool WasShowBaseChanged() const override { return showBaseChanged; }
    bool IsShowBaseChecked() const override { return showBase; }
    // The selected id is left alone, so a test's choice survives a refill of the list.
    void ClearLevels() override { levels.clear(); }
    void AddLevel(int id, const char* text) override { levels.push_back({id, text ? text : ""}); }
    int GetSelectedLevel() const override { return selected; }

    bool showBaseChanged = false;
    bool showBase = false;
    std::vector<std::pair<int, std::string>> levels;
    int selected = -1;
};

class FakeLevelBuilderProps : public FakeLevelBuilderDialog<ALevelBuilderPropsView>
{
public:
    void SetGameTypeSelected(int id, bool selected) override
    {
        // Ids outside the range are ignored here and read as not selected below.
        if (id >= 0 && id < LEVELBUILDER_GAMETYPE_COUNT)
            gameTypes[id] = selected;
    }
    bool IsGameTypeSelected(int id) const override
    {
        return id >= 0 && id < LEVELBUILDER_GAMETYPE_COUNT && gameTypes[id];
    }
    // The default game type is shown only while the puzzle type is ticked.
    bool IsDefaultGameTypeShown() const override { return gameTypes[LEVELBUILDER_GAMETYPE_PUZZLE]; }
    void ClearDefaultGameType() override { defaultGameType = -1; }
    void SelectDefaultGameType(const char* key) override
    {
        // A null key ends the loop at once. Neither it nor an unknown key changes the choice, so
        // ClearDefaultGameType is the way to remove one.
        for (int id = 0; key && id < kLevelBuilderDefaultGameTypeCount; ++id)
            if (std::string(key) == kLevelBuilderDefaultGameTypes[id])
                defaultGameType = id;
    }
    const char* GetDefaultGameType() const override
    {
        // No choice gives an empty string, never null.
        return defaultGameType >= 0 ? kLevelBuilderDefaultGameTypes[defaultGameType] : "";
    }

    bool gameTypes[LEVELBUILDER_GAMETYPE_COUNT] = {};
    int defaultGameType = -1;
};

// The name is whatever the test typed into the field; showing the dialog does not change it.
class FakeLevelBuilderSaveAs : public FakeLevelBuilderDialog<ALevelBuilderSaveAsView>
{
public:
    std::string GetName() const override { return name; }

    std::string name;
};

// Records the shots: each file with whether the overlays were on.
class FakeLevelBuilderShots : public ALevelBuilderShotView
{
public:
    struct Shot
    {
        std::string baseName;
        int format = 0;
        int width = 0;
        int height = 0;
        bool overlays = true;
    };

    void SetOverlaysEnabled(bool enabled) override { overlays = enabled; }
    void RenderFrame() override { ++frames; }
    bool SaveShot(const char* baseName, int format, int width, int height) override
    {
        // Stores the overlay state at the moment of the shot, so a test can tell whether the
        // overlays were turned off first.
        shots.push_back({baseName ? baseName : "", format, width, height, overlays});
        // The log gets its own copy, which remains after this view and its list are deleted.
        if (log)
            log->push_back(shots.back());
        // The shot is recorded even when a test makes saving fail.
        return saves;
    }

    bool overlays = true;
    // Outlives the view: every shot of every builder.
    std::vector<Shot>* log = nullptr;
    int frames = 0;
    bool saves = true;
    std::vector<Shot> shots;
};

// The factory keeps the last views it made (the state owns them).
class FakeLevelBuilderViews : public ALevelBuilderViewFactory
{
public:
    void LoadPieceImages() override { ++imageLoads; }
    // Each Create method overwrites its pointer, so only the newest view can be reached. The
    // pointer is not reset when the state deletes the view, so a test must not use it after that.
    ALevelBuilderPanelView* CreatePanel() override { return panel = new FakeLevelBuilderPanel(); }
    ALevelBuilderContextMenuView* CreateContextMenu() override { return menu = new FakeLevelBuilderContextMenu(); }
    ALevelBuilderSceneView* CreateScene() override { return scene = new FakeLevelBuilderScene(); }
    ALevelBuilderPropsView* CreatePropsDialog() override { return props = new FakeLevelBuilderProps(); }
    ALevelBuilderSaveAsView* CreateSaveAsDialog() override { return saveAs = new FakeLevelBuilderSaveAs(); }
    ALevelBuilderOpenView* CreateOpenDialog() override { return open = new FakeLevelBuilderOpen(); }
    ALevelBuilderShotView* CreateShotView() override
    {
        shots = new FakeLevelBuilderShots();
        // The log belongs to the factory, which therefore has to outlive the shot views it makes.
        shots->log = &shotLog;
        return shots;
    }

    int imageLoads = 0;
    FakeLevelBuilderPanel* panel = nullptr;
    FakeLevelBuilderContextMenu* menu = nullptr;
    FakeLevelBuilderScene* scene = nullptr;
    FakeLevelBuilderProps* props = nullptr;
    FakeLevelBuilderSaveAs* saveAs = nullptr;
    FakeLevelBuilderOpen* open = nullptr;
    FakeLevelBuilderShots* shots = nullptr;
    // Collects the shots of all shot views made by this factory, in the order they were saved.
    std::vector<FakeLevelBuilderShots::Shot> shotLog;
};

// Installs the fakes for its lifetime.
class FakeViewsScope
{
public:
    // The views member is complete before this body runs, and the destructor's body runs before it
    // is destroyed, so the installed pointer stays valid throughout.
    FakeViewsScope() { SetLevelBuilderViewFactory(&views); }
    ~FakeViewsScope() { SetLevelBuilderViewFactory(nullptr); }
    // A copy's destructor would uninstall the factory while the first scope still needs it.
    FakeViewsScope(const FakeViewsScope&) = delete;
    FakeViewsScope& operator=(const FakeViewsScope&) = delete;

    FakeLevelBuilderViews views;
};

} // namespace TestSupport
