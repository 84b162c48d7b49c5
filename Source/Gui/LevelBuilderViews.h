// What the level-builder state sees of its windows: the panel, the context
// menu and the scene helpers (picking, fly-by), all made by one factory. The
// game's factory makes the GUI windows; tests install fakes.
#pragma once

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

class ALevelBuilderViewFactory
{
public:
    virtual ~ALevelBuilderViewFactory() = default;

    // The piece images, loaded once per run.
    virtual void LoadPieceImages() = 0;
    virtual ALevelBuilderPanelView* CreatePanel() = 0;
    virtual ALevelBuilderContextMenuView* CreateContextMenu() = 0;
    virtual ALevelBuilderSceneView* CreateScene() = 0;
};

// The installed factory, else the game's (the GUI windows).
ALevelBuilderViewFactory* GetLevelBuilderViewFactory();
// Null restores the game's; the caller keeps the factory.
void SetLevelBuilderViewFactory(ALevelBuilderViewFactory* factory);
