// The level builder: edits a level's space tree in place, turns it into the
// server world map after every change, and routes the mouse, the keyboard,
// its panel and its context menu to the editing operations. It owns its
// windows through the level-builder views (Gui/LevelBuilderViews.h).
#pragma once

#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Geometry.h"
#include "Gui/LevelBuilderViews.h"
#include "Root/GameState.h"

class AGameStartSettings;
class AModel;
class AUnit;
class RMEditorHelper;
struct RMEditorPiece;
class RMEntityType;
class RMLevel;
class RMRoom;
class RMRoomType;

// One palette piece: its room type, its palette entry and its grid cell.
struct ALevelBuilderPiece
{
    RMRoomType* type = nullptr;
    const RMEditorPiece* entry = nullptr;
    int column = 0;
    int row = 0;
};

// One palette group (an editor helper type) with its known pieces.
struct ALevelBuilderTrackGroup
{
    ALevelBuilderTrackGroup();

    char name[50];
    std::vector<ALevelBuilderPiece, Gimbrel::TStdAllocator<ALevelBuilderPiece>> pieces;
};

// Each word of the blank-separated list (lower-cased, at most 99
// characters) whose model loads becomes an item with the model as its data.
void AddModelListToContextMenu(ALevelBuilderContextMenuView* menu, const char* list);

class ALevelBuilderGameState : public AGameState
{
    GIMBREL_CLASS(ALevelBuilderGameState)
public:
    static constexpr float kBackupInterval = 60.0f;
    static constexpr float kPlacementApplyDelay = 1.5f;
    static constexpr float kUserDataApplyDelay = 1.5f;
    static constexpr float kNudgeRepeat = 0.25f;
    static constexpr float kNudgeStep = 2.5f;
    static constexpr float kNudgeTurnDegrees = 22.5f;
    static constexpr float kBlinkRate = 8.0f;
    static constexpr int kNameSize = 100;
    // The game-start settings' level name holds this many characters.
    static constexpr int kSettingsNameLength = 29;

    // The level shot's camera stored in the level ("LevelShotPos" and the
    // normalised "LevelShotDir"); false when either does not read or the
    // direction is nearly vertical.
    static bool ReadLevelShotView(const RMLevel& level, D3DXVECTOR3* position, D3DXVECTOR3* direction);
    // The camera the unattended run chooses: the whole level seen from its
    // low corner, above it, looking at its centre.
    static void ChooseLevelShotView(const RMLevel& level, D3DXVECTOR3* position, D3DXVECTOR3* target);

    enum
    {
        POPUP_OPEN = 0,
        POPUP_NEW = 1,
        POPUP_QUIT = 2,
        POPUP_OVERWRITE = 3,
        POPUP_BASE = 5,
        POPUP_SAVE_FAILED = 6,
    };
    enum
    {
        MENU_SECTION = 0,
        MENU_MULTI_SECTION = 1,
        MENU_ENTITY = 2,
        MENU_MODEL = 3,
        MENU_NONE = 4,
    };

    // Takes the settings and deletes them before returning.
    explicit ALevelBuilderGameState(AGameStartSettings* settings);
    ~ALevelBuilderGameState() override;

    void Update(float dt) override;
    void OnChildPopped(AGameState* popped) override;
    void OnRenderScene(ARenderSceneEvent* event) override;
    bool IsSceneVisible() override;
    bool WantsCloseUpDetail() override;
    AMapArea* GetSceneArea() override;

    // Sections: the rooms directly under the level's root.
    int CountSections() const;
    RMRoom* GetSection(int index) const;
    int GetSingleSelection() const;
    int FindSectionOfUnit(AUnit* unit) const;
    void ClearSelection();
    void SelectSection(int index, int portal);
    void ToggleSectionSelection(int index);
    int ChooseDefaultPortal(int index) const;
    int FindNearestPortal(int index, bool freeOnly, const D3DXVECTOR3& point) const;
    void MarkChanged();
    bool RebuildWorld();
    void ShowPopup(int kind, const char* name);

    // Track groups, pieces and section properties.
    void BuildTrackGroups();
    void RefreshPieceGrid();
    bool IsPieceAllowed(RMRoomType* type) const;
    bool FindPiece(RMRoomType* type, int& group, ALevelBuilderPiece*& piece) const;
    void StepTrackGroup(int step);
    bool SyncPanelFromSelection();
    bool ApplyOffsetInput(const D3DXVECTOR3& offset, bool apply);
    bool ApplyRotationInput(const D3DXVECTOR3& degrees, bool apply);
    void FillUserDataPanel();
    bool ApplyUserDataPanel();

    // Whole levels.
    void CloseLevel();
    void NewLevel();
    bool OpenLevel(const char* name);
    bool ApplyLevelShotCamera();
    void SetDefaultCamera();

    // Editing, context menus and camera nodes.
    void ShowSectionMenu();
    void ShowMultiSectionMenu();
    void ShowAddEntityMenu();
    void ShowAddModelMenu(RMEntityType* type);
    void OnSectionMenuChoice(int item);
    void OnMultiSectionMenuChoice(int item);
    void AddSection(RMRoomType* type, bool attach, bool atPortal, bool absolute);
    void DeleteSelectedSections();
    void CycleAttachPortal();
    void CycleParentPortal();
    void AddEntity(RMEntityType* type, const char* modelName);
    void AddCameraNode();
    void RemoveCameraNode();
    void GenerateRandomSections(bool fromSelection, bool currentGroupOnly, bool linear);
    void ToggleSectionLink();
    void OffsetJoinSections();
    void CopyEntities();
    void CopyEntityProperties();
    void TriggerSelectedUnits();
    bool IsPuzzleLevel() const;
    bool IsArenaLevel() const;
    // Sections one random growth adds at most.
    static constexpr int kGrowthSections = 8;

    // The scene overlay (debug lines): fly-by path, room nodes, portals.
    void DrawFlybyPath();
    void DrawRoomNode(int index);
    void DrawSectionPortals(int index);
    float GetBlinkClock() const { return m_BlinkClock; }
    void SetBlinkClock(float seconds) { m_BlinkClock = seconds; }

    // Files, properties, level shots and the test run.
    bool UpdateAutoShots(float dt);
    bool SaveLevel();
    void SaveLevelAs(bool checkOverwrite);
    void BackupLevel();
    // The number of levels listed.
    int ShowOpenDialog();
    void ShowSaveAsDialog();
    void ShowLevelProperties();
    void ApplyLevelProperties();
    // The typed text as a level name: "rmap_" dropped, only [a-z0-9_] kept
    // (lower-cased), at most the settings' length; false when nothing is left.
    static bool MakeLevelName(const char* text, char out[kNameSize]);
    void TakeLevelShot();
    // Whether the level's picture "levels/map_<name>.jpg" is there.
    bool HasLevelPicture() const;
    void ChooseLevelShotCamera();
    // True when the run started (this state is gone then).
    bool RunLevel();

    // Leaving: the level, the world and the windows go; also run by the
    // destructor (nothing when the panel is already gone).
    void Shutdown();

    // Read access for tests and the later operations.
    const char* GetLevelName() const { return m_LevelName; }
    RMLevel* GetLevel() const { return m_pLevel; }
    const std::vector<int, Gimbrel::TStdAllocator<int>>& GetSelection() const { return m_Selection; }
    int GetSelectedPortal() const { return m_SelectedPortal; }
    bool IsReadOnly() const { return m_bReadOnly; }
    bool IsUnnamed() const { return m_bUnnamed; }
    bool IsChanged() const { return m_bChanged; }
    bool IsRebuildPending() const { return m_bRebuildPending; }
    bool IsPanelSyncPending() const { return m_bPanelSyncPending; }
    bool IsShowingSpawnPoints() const { return m_bShowSpawnPoints; }
    int GetPopupKind() const { return m_PopupKind; }
    int GetContextMenuKind() const { return m_ContextMenuKind; }
    void SetContextMenuKind(int kind) { m_ContextMenuKind = kind; }
    int GetTrackGroupCount() const { return int(m_TrackGroups.size()); }
    const ALevelBuilderTrackGroup* GetTrackGroup(int index) const;
    int GetCurrentTrackGroup() const { return m_CurrentTrackGroup; }
    float GetPlacementApplyDelay() const { return m_PlacementApplyDelay; }
    float GetUserDataApplyDelay() const { return m_UserDataApplyDelay; }
    ALevelBuilderPanelView* GetPanel() const { return m_pPanel; }
    ALevelBuilderContextMenuView* GetContextMenu() const { return m_pContextMenu; }
    ALevelBuilderOpenView* GetOpenDialog() const { return m_pOpenDialog; }
    ALevelBuilderSaveAsView* GetSaveAsDialog() const { return m_pSaveAsDialog; }
    ALevelBuilderPropsView* GetPropsDialog() const { return m_pPropsDialog; }
    const char* GetSaveAsName() const { return m_SaveAsName; }
    float GetBackupClock() const { return m_BackupClock; }
    // The tint of the selected sections' ghosts (packed ARGB).
    static std::uint32_t GetSelectionTint();

private:
    void SetSelectionTint(bool on);
    // The single selection's OffsetPos, or OffsetAngles (radians).
    bool ApplyPlacementInput(const D3DXVECTOR3& value, bool angles, bool apply);
    // Names that become paths: lower case, CheckLevelName, at most the
    // settings' length; false (with a log line) otherwise.
    static bool CleanLevelName(const char* name, char* out, int size);
    void UpdateNudging(float dt);
    // The backup, then the level file written; changed cleared and the
    // level lists read again when it was. Logs a failure; shows nothing.
    bool WriteLevelFile();
    // A room of the type under the root, initialised; null (nothing left)
    // when it cannot be made.
    RMRoom* CreateSection(RMRoomType* type);
    // The single selection hung by its next own portal, or on the parent's
    // next portal.
    void CyclePortal(bool parentSide);

    char m_LevelName[kNameSize];
    char m_SaveAsName[kNameSize];
    ALevelBuilderSceneView* m_pScene;
    bool m_bSavedShowCursor;
    RMLevel* m_pLevel;
    std::vector<int, Gimbrel::TStdAllocator<int>> m_Selection;
    int m_SelectedPortal;
    float m_BackupClock;
    bool m_bReadOnly;
    bool m_bUnnamed;
    bool m_bChanged;
    bool m_bRebuildPending;
    bool m_bPanelSyncPending;
    bool m_bKeepUserData;
    bool m_bShowSpawnPoints;
    float m_BlinkClock;
    ALevelBuilderPanelView* m_pPanel;
    ALevelBuilderOpenView* m_pOpenDialog = nullptr;
    ALevelBuilderSaveAsView* m_pSaveAsDialog = nullptr;
    ALevelBuilderPropsView* m_pPropsDialog = nullptr;
    ALevelBuilderShotView* m_pShots = nullptr;
    // The unattended shot run has started in this state.
    bool m_bAutoShotsRunning = false;
    int m_PopupKind;
    bool m_bPopupAccepted;
    int m_ContextMenuKind;
    ALevelBuilderContextMenuView* m_pContextMenu;
    RMEntityType* m_pModelMenuEntityType;
    float m_UserDataApplyDelay;
    float m_PlacementApplyDelay;
    std::vector<ALevelBuilderTrackGroup*, Gimbrel::TStdAllocator<ALevelBuilderTrackGroup*>> m_TrackGroups;
    int m_CurrentTrackGroup;
};
