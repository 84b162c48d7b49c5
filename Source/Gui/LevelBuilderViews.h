// What the level-builder state sees of its windows: the panel, the context
// menu and the scene helpers (picking, fly-by), all made by one factory. The
// game's factory makes the GUI windows; tests install fakes.
#pragma once

#include <string>

#include "Gimbrel/Geometry.h"

struct ALevelBuilderPiece;
class AGuiLevelBuilderUserData;
class AUnit;

// The panel's menu items, in the menu's order.
enum
{
    LEVELBUILDER_MENU_OPEN,
    LEVELBUILDER_MENU_NEW,
    LEVELBUILDER_MENU_SAVE,
    LEVELBUILDER_MENU_SAVEAS,
    LEVELBUILDER_MENU_QUIT,
    LEVELBUILDER_MENU_PROPS,
    LEVELBUILDER_MENU_RUN,
    LEVELBUILDER_MENU_LEVELSHOT,
    LEVELBUILDER_MENU_ADDCAMERANODE,
    LEVELBUILDER_MENU_REMOVECAMERANODE,
    LEVELBUILDER_MENU_RUNFLYBY,
    LEVELBUILDER_MENU_COUNT
};

// The panel's push buttons read through their clicked latches.
enum
{
    LEVELBUILDER_BUTTON_DELSECTION,
    LEVELBUILDER_BUTTON_MELDSECTION,
    LEVELBUILDER_BUTTON_NEXTPORTAL,
    LEVELBUILDER_BUTTON_NEXTPARENTPORTAL,
    LEVELBUILDER_BUTTON_ADDUSERDATA,
    LEVELBUILDER_BUTTON_COUNT
};

// The piece grid's size.
constexpr int kLevelBuilderGridColumns = 8;
constexpr int kLevelBuilderGridRows = 4;

class ALevelBuilderPanelView
{
public:
    virtual ~ALevelBuilderPanelView() = default;

    virtual void Update(float dt) = 0;
    virtual void SetTitle(const char* name, bool readOnly, bool changed) = 0;

    // Every item but Props counts only while the menu has had a pop-up open.
    virtual bool WasMenuItemChosen(int item) = 0;
    virtual void CloseMenu() = 0;
    // Reads and clears the button's clicked latch.
    virtual bool WasButtonClicked(int button) = 0;
    virtual bool WasAddSectionRequested() = 0;
    // -1, +1, or 0 for neither or both arrows.
    virtual int GetTrackGroupStep() = 0;
    virtual bool WasUserDataChanged() = 0;

    virtual bool WasOffsetStepped() const = 0;
    virtual bool WasRotationStepped() const = 0;
    virtual void GetOffsets(D3DXVECTOR3* out) const = 0;
    virtual void GetRotations(D3DXVECTOR3* out) const = 0;
    virtual void SetOffsets(const D3DXVECTOR3& values) = 0;
    virtual void SetRotations(const D3DXVECTOR3& values) = 0;

    virtual void SetTrackGroupName(const char* text) = 0;
    virtual void ClearPieceGrid() = 0;
    virtual void SetPieceCell(int column, int row, const char* image, const char* label, const char* tooltip,
                              ALevelBuilderPiece* piece, bool enabled) = 0;
    virtual void SelectPieceCell(int column, int row) = 0;
    virtual ALevelBuilderPiece* GetSelectedPiece() const = 0;

    // The user-data groups (owned by the panel).
    virtual AGuiLevelBuilderUserData* AddUserData(const char* name) = 0;
    virtual void ClearUserData() = 0;
    virtual void SelectUserDataEntry(int group, int entry) = 0;
    virtual int GetUserDataCount() const = 0;
    virtual AGuiLevelBuilderUserData* GetUserData(int index) const = 0;
    virtual int GetSelectedUserDataGroup() const = 0;
    virtual int GetSelectedUserDataEntry() const = 0;
};

class ALevelBuilderContextMenuView
{
public:
    virtual ~ALevelBuilderContextMenuView() = default;

    virtual void Show(const char* title, const float position[2]) = 0;
    virtual void ShowAtCursor(const char* title) = 0;
    virtual void Hide() = 0;
    // The new item's index.
    virtual int AddItem(const char* text, void* userData) = 0;
    // -1 while nothing is chosen.
    virtual int GetSelectedIndex() const = 0;
    virtual void* GetSelectedUserData() const = 0;
    virtual bool WasClosed() const = 0;
    virtual bool IsOpen() const = 0;
    virtual void GetPosition(float out[2]) const = 0;
};

// What the state asks of the GUI as a whole, the picking ray under the
// cursor and the intro fly-by camera. The base has no GUI, picks nothing
// and has no fly-by path.
class ALevelBuilderSceneView
{
public:
    virtual ~ALevelBuilderSceneView() = default;

    virtual bool IsMouseOverGui() const { return false; }
    // A GUI window holds the keyboard.
    virtual bool IsGuiKeyboard() const { return false; }
    virtual void InjectKeyboard() {}
    // The window holding the keyboard gives it up.
    virtual void DeactivateGuiKeyboard() {}

    // The unit under the cursor (null for none) and the ray's hit point.
    virtual AUnit* PickUnit(float /*dt*/, D3DXVECTOR3* hitPoint)
    {
        if (hitPoint)
            *hitPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return nullptr;
    }
    virtual bool StartFlyby() { return false; }
    virtual bool IsFlybyActive() const { return false; }
    virtual bool IsFlybyFinished() const { return false; }
    virtual void UpdateFlyby(float /*dt*/) {}
    virtual void StopFlyby() {}
};

// The level dialogs. Cancel and Open read as held down; the state hides a
// dialog before it acts on it, so a held button acts once.
class ALevelBuilderDialogView
{
public:
    virtual ~ALevelBuilderDialogView() = default;

    // Clears the dialog's latches, shows or hides it and brings it to the front.
    virtual void Show(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    // The close button was clicked, or Cancel is held down.
    virtual bool WasCancelled() const = 0;
    virtual bool WasOpenPushed() const = 0;
};

// The open dialog: the levels by list index, and the ShowBase box.
class ALevelBuilderOpenView : public ALevelBuilderDialogView
{
public:
    // Set when ShowBase was ticked or unticked; cleared only by Show.
    virtual bool WasShowBaseChanged() const = 0;
    virtual bool IsShowBaseChecked() const = 0;
    virtual void ClearLevels() = 0;
    virtual void AddLevel(int id, const char* text) = 0;
    // The first selected level's id, or -1.
    virtual int GetSelectedLevel() const = 0;
};

// The properties dialog's game-type rows and the default puzzle variants,
// in their lists' order (the row is the item's id).
enum
{
    LEVELBUILDER_GAMETYPE_PUZZLE,
    LEVELBUILDER_GAMETYPE_RACE,
    LEVELBUILDER_GAMETYPE_ARENA,
    LEVELBUILDER_GAMETYPE_COUNT
};
inline constexpr const char* kLevelBuilderGameTypeKeys[LEVELBUILDER_GAMETYPE_COUNT] = {
    "lvlbld_puzzle", "lvlbld_race", "lvlbld_arena"};
inline constexpr int kLevelBuilderDefaultGameTypeCount = 5;
inline constexpr const char* kLevelBuilderDefaultGameTypes[kLevelBuilderDefaultGameTypeCount] = {
    "puzzle_disposal_1min", "puzzle_disposal_2min", "puzzle_disposal_3min", "puzzle_disposal_4min",
    "puzzle_disposal_5min"};

// The properties dialog: the game types the level supports and its
// default puzzle variant (shown while puzzle is selected).
class ALevelBuilderPropsView : public ALevelBuilderDialogView
{
public:
    virtual void SetGameTypeSelected(int id, bool selected) = 0;
    virtual bool IsGameTypeSelected(int id) const = 0;
    virtual bool IsDefaultGameTypeShown() const = 0;
    // Leaves no default variant selected.
    virtual void ClearDefaultGameType() = 0;
    // Selects the variant of that key; nothing for another text.
    virtual void SelectDefaultGameType(const char* key) = 0;
    // The selected variant's key, or "" when none is selected.
    virtual const char* GetDefaultGameType() const = 0;
};

// The save-as dialog: the typed name (kept between showings).
class ALevelBuilderSaveAsView : public ALevelBuilderDialogView
{
public:
    virtual std::string GetName() const = 0;
};

// What a level shot needs of the renderer: the GUI and the debug overlay
// off, a frame, and the front buffer saved.
class ALevelBuilderShotView
{
public:
    virtual ~ALevelBuilderShotView() = default;

    virtual void SetOverlaysEnabled(bool enabled) = 0;
    virtual void RenderFrame() = 0;
    // baseName without extension; format 2 is JPEG, any other BMP.
    virtual bool SaveShot(const char* baseName, int format, int width, int height) = 0;
};

class ALevelBuilderViewFactory
{
public:
    virtual ~ALevelBuilderViewFactory() = default;

    // The piece images, loaded once per run.
    virtual void LoadPieceImages() = 0;
    virtual ALevelBuilderPanelView* CreatePanel() = 0;
    virtual ALevelBuilderContextMenuView* CreateContextMenu() = 0;
    virtual ALevelBuilderSceneView* CreateScene() = 0;
    // The game's dialogs and shot view unless a factory makes others.
    virtual ALevelBuilderPropsView* CreatePropsDialog();
    virtual ALevelBuilderSaveAsView* CreateSaveAsDialog();
    virtual ALevelBuilderOpenView* CreateOpenDialog();
    virtual ALevelBuilderShotView* CreateShotView();
};

// The installed factory, else the game's (the GUI windows).
ALevelBuilderViewFactory* GetLevelBuilderViewFactory();
// Null restores the game's; the caller keeps the factory.
void SetLevelBuilderViewFactory(ALevelBuilderViewFactory* factory);
