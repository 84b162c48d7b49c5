/*
 * Runs the level builder one step at a time. Edits go into the RMLevel tree and raise pending
 * flags, which Update turns into a fresh server world and a refilled panel before placement input,
 * clicks in the 3D view and section shortcuts may act. Sections are handled as indices that must
 * match the room order in the server's map area, whose units are traced to their client ghosts for
 * tinting. Popups are answered across steps: ShowPopup stores the kind, OnChildPopped records the
 * reply and Update carries it out. The constructor makes the views and opens or starts a level;
 * Shutdown gives the level, the world and the windows back.
 */
#include "State/LevelBuilderState.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gui/GuiManager.h"
#include "Gui/GuiLevelBuilderUserData.h"
#include "Input/InputManager.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Locale/LocaleManager.h"
#include "Network/NetworkManager.h"
#include "Render/ModelManager.h"
#include "Render/DebugShader.h"
#include "Root/LevelList.h"
#include "Root/EventHook.h"
#include "Root/GameLoader.h"
#include "Root/SystemManager.h"
#include "Sound/MusicManager.h"
#include "State/PopupStates.h"
#include "State/StateConVars.h"
#include "Unit/Unit.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CLASS(ALevelBuilderGameState, AGameState)

namespace
{

// Mouse buttons as input codes.
constexpr int kMouseLeft = MOUSE_LEFT;
constexpr int kMouseRight = MOUSE_RIGHT;
constexpr int kMouseMiddle = MOUSE_MIDDLE;

// Shared by every builder of the run.
float s_NudgeClock = 0.0f;

// False without an input manager, so the step logic can ask for keys and mouse buttons alike with
// no check of its own.
bool Pressed(int code)
{
    return g_pInputManager && g_pInputManager->WasKeyPressed(code);
}

bool Held(int code)
{
    return g_pInputManager && g_pInputManager->IsDown(code, g_pInputManager->GetCurrentSnapshot());
}

// Takes a section index and uses it as a room index, which holds only while the server world
// matches the level. Null when the manager, the area or the graph is absent or the index is out of
// range, as it can be before the first rebuild.
AMapRoomNode* ServerRoomNode(int index)
{
    const AMapArea* area = g_pServerWorldMapManager ? g_pServerWorldMapManager->GetMapArea() : nullptr;
    const AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;
    return graph && index >= 0 && index < graph->GetRoomCount() ? graph->GetRoom(index) : nullptr;
}

// The client ghost of a server unit (the ghost id for player 0) takes the
// colour: model ghosts on their render item, the others on their models.
void TintGhostOf(AUnit* unit, std::uint32_t colour)
{
    if (!unit || !g_pClientUnitManager)
        return;
    // The side is cleared because the look-up runs in the client's unit manager. A ghost that has
    // not arrived yet is not found and is passed over; Update tints again on later steps.
    AUnitId id = unit->GetGhostId(0);
    id.ClearSide();
    AUnit* ghost = g_pClientUnitManager->FindUnit(id);
    if (!ghost)
        return;
    if (ghost->IsKindOf(ACLUnitModel::StaticClassInfo()))
    {
        static_cast<ACLUnitModel*>(ghost)->GetRenderItem().m_TintColour = colour;
        static_cast<ACLUnitModel*>(ghost)->GetRenderItem().m_TintSubset = -1;
    }
    else if (ghost->IsKindOf(ACLUnitActive::StaticClassInfo()))
    {
        static_cast<ACLUnitActive*>(ghost)->GetModels().m_TintColour = colour;
        static_cast<ACLUnitActive*>(ghost)->GetModels().m_TintStage = -1;
    }
}

int CountRoom(RMSpace*, void* user)
{
    ++*static_cast<int*>(user);
    return 0;
}

} // namespace

// The name starts as an empty string, and the pieces draw on the level builder's own memory group.
ALevelBuilderTrackGroup::ALevelBuilderTrackGroup()
    : name{}, pieces(Gimbrel::GetAllocator(kLevelBuilderMemoryGroup))
{
}

// Entering and leaving.

ALevelBuilderGameState::ALevelBuilderGameState(AGameStartSettings* settings)
    : m_LevelName{}, m_SaveAsName{}, m_pScene(nullptr), m_bSavedShowCursor(false), m_pLevel(nullptr),
      m_Selection(Gimbrel::GetAllocator(kLevelBuilderMemoryGroup)), m_SelectedPortal(-1), m_BackupClock(0.0f),
      m_bReadOnly(false), m_bUnnamed(false), m_bChanged(false), m_bRebuildPending(false),
      m_bPanelSyncPending(false), m_bKeepUserData(false), m_bShowSpawnPoints(false), m_BlinkClock(0.0f),
      m_pPanel(nullptr), m_PopupKind(0), m_bPopupAccepted(false), m_ContextMenuKind(MENU_NONE),
      m_pContextMenu(nullptr), m_pModelMenuEntityType(nullptr), m_UserDataApplyDelay(0.0f),
      m_PlacementApplyDelay(0.0f), m_TrackGroups(Gimbrel::GetAllocator(kLevelBuilderMemoryGroup)),
      m_CurrentTrackGroup(0)
{
    // The cursor setting found on entry is kept so that the destructor can put it back.
    if (g_pInputManager)
    {
        m_bSavedShowCursor = g_pInputManager->GetShowCursor();
        g_pInputManager->SetShowCursor(true);
    }
    ALevelBuilderViewFactory* views = GetLevelBuilderViewFactory();
    views->LoadPieceImages();
    m_pScene = views->CreateScene();
    m_pPanel = views->CreatePanel();
    m_pPropsDialog = views->CreatePropsDialog();
    m_pSaveAsDialog = views->CreateSaveAsDialog();
    m_pOpenDialog = views->CreateOpenDialog();
    m_pShots = views->CreateShotView();
    m_pContextMenu = views->CreateContextMenu();

    // Both sides get their map area before a level is opened or started further down; the world
    // itself is built by the first Update that reaches the pending rebuild.
    if (g_pServerWorldMapManager)
        g_pServerWorldMapManager->CreateMapArea();
    if (g_pClientWorldMapManager)
        g_pClientWorldMapManager->CreateMapArea();
    m_bRebuildPending = true;

    BuildTrackGroups();
    if (g_pGuiManager)
        g_pGuiManager->SetCursorMode(AGuiManager::CURSOR_OVER_GUI);

    if (g_pNetworkManager && g_pNetworkManager->IsLocalSession())
    {
        // Back from a test run: the level it played.
        char name[sizeof(AGameStartSettings::m_LevelName)] = {};
        // The precision stops the read one character short of the buffer, so the copy is
        // terminated even if the settings' array is full. Without settings the name stays empty.
        if (settings)
            std::snprintf(name, sizeof(name), "%.*s", int(sizeof(name)) - 1, settings->m_LevelName);
        OpenLevel(name);
    }
    else
    {
        if (g_pNetworkManager)
            g_pNetworkManager->StartLocalSession();
        NewLevel();
    }
    delete settings;
    if (g_pMusicManager)
        g_pMusicManager->SetContext(3);
}

ALevelBuilderGameState::~ALevelBuilderGameState()
{
    // Shutdown leaves the scene and shot views alone, so they are still there while the level
    // closes and are deleted only afterwards.
    Shutdown();
    delete m_pScene;
    m_pScene = nullptr;
    delete m_pShots;
    m_pShots = nullptr;
    if (g_pInputManager)
        g_pInputManager->SetShowCursor(m_bSavedShowCursor);
}

void ALevelBuilderGameState::Shutdown()
{
    // The panel pointer doubles as the mark of a finished shutdown. An explicit call followed by
    // the destructor's therefore frees everything once.
    if (!m_pPanel)
        return;
    // The level closes first, while the panel, the dialogs and both worlds still exist; the
    // windows are deleted last.
    CloseLevel();
    if (g_pDebugShader)
        g_pDebugShader->Clear();
    SendWorldUnloadEvent(nullptr);
    if (g_pServerWorldMapManager)
        g_pServerWorldMapManager->Unload();
    if (g_pClientWorldMapManager)
        g_pClientWorldMapManager->Unload();
    delete m_pPanel;
    m_pPanel = nullptr;
    delete m_pPropsDialog;
    m_pPropsDialog = nullptr;
    delete m_pSaveAsDialog;
    m_pSaveAsDialog = nullptr;
    delete m_pOpenDialog;
    m_pOpenDialog = nullptr;
    delete m_pContextMenu;
    m_pContextMenu = nullptr;
    for (ALevelBuilderTrackGroup* group : m_TrackGroups)
        delete group;
    m_TrackGroups.clear();
}

void ALevelBuilderGameState::ShowPopup(int kind, const char* name)
{
    // Kept until the box closes, because the reply itself says only yes or no and Update needs the
    // kind to know what was asked.
    m_PopupKind = kind;
    const char* title = kind == POPUP_BASE          ? "lvlbld_popupbase_title"
                        : kind == POPUP_SAVE_FAILED ? "lvlbld_popupsavefail_title"
                                                    : "lvlbld_popupwarn_title";
    // Opening, starting anew and quitting share the warning about lost changes. When a key has no
    // translation, the key itself is shown.
    const char* text = kind == POPUP_BASE          ? "lvlbld_popupbase_text"
                       : kind == POPUP_SAVE_FAILED ? "lvlbld_popupsavefail_text"
                       : kind == POPUP_OVERWRITE   ? "lvlbld_popupwarnstomp_text"
                                                   : "lvlbld_popupwarnloss_text";
    // The two plain notices need no decision and get an OK box; the other kinds ask yes or no.
    const int type = kind == POPUP_BASE || kind == POPUP_SAVE_FAILED ? AMessageBoxState::TYPE_OK
                                                                     : AMessageBoxState::TYPE_YES_NO;
    // The title is copied: the formatted text shares one buffer.
    const std::string localisedTitle = GetLocalisedText(title) ? GetLocalisedText(title) : title;
    const char* pattern = GetLocalisedText(text) ? GetLocalisedText(text) : text;
    const char* formatted = FormatLocalisedText(pattern, UnlocalisedText(name ? name : ""));
    if (g_pClientStateManager)
        g_pClientStateManager->PushState(new AMessageBoxState(localisedTitle.c_str(), formatted, type));
}

// Only records the reply. The action waits for step 12 of Update, and a popped state of another
// class leaves the flag as it was.
void ALevelBuilderGameState::OnChildPopped(AGameState* popped)
{
    if (popped && popped->IsKindOf(AMessageBoxState::StaticClassInfo()))
        m_bPopupAccepted = static_cast<AMessageBoxState*>(popped)->IsAffirmative();
}

bool ALevelBuilderGameState::IsSceneVisible()
{
    return true;
}

bool ALevelBuilderGameState::WantsCloseUpDetail()
{
    return false;
}

AMapArea* ALevelBuilderGameState::GetSceneArea()
{
    // The client's area is the one shown, while section look-ups in this class go through the
    // server's area.
    return g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
}

// Sections and the selection.

int ALevelBuilderGameState::CountSections() const
{
    int count = 0;
    if (m_pLevel && m_pLevel->GetRoot())
        VisitRMSpaces(m_pLevel->GetRoot(), &CountRoom, &count, RMRoom::StaticClassInfo());
    return count;
}

RMRoom* ALevelBuilderGameState::GetSection(int index) const
{
    if (index < 0 || !m_pLevel || !m_pLevel->GetRoot())
        return nullptr;
    RMSpace* root = m_pLevel->GetRoot();
    // The index counts down on rooms only, since the type test comes first. With children room,
    // other space, room and index 1, the first room lowers it to 0, the other space is skipped and
    // the second room is returned.
    for (RMSpace* child = root->GetFirstChild(); child; child = root->GetNextChild(child))
        if (child->IsKindOf(RMRoom::StaticClassInfo()) && index-- == 0)
            return static_cast<RMRoom*>(child);
    return nullptr;
}

// Returns -1 both for an empty selection and for several sections, so callers cannot tell the two
// apart by it.
int ALevelBuilderGameState::GetSingleSelection() const
{
    return m_Selection.size() == 1 ? m_Selection[0] : -1;
}

// Searches the server's rooms for the unit by pointer and returns the room's index, which callers
// use as the section index. A null unit, as from a click that hits nothing, gives -1.
int ALevelBuilderGameState::FindSectionOfUnit(AUnit* unit) const
{
    if (!unit)
        return -1;
    const AMapArea* area = g_pServerWorldMapManager ? g_pServerWorldMapManager->GetMapArea() : nullptr;
    const AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;
    for (int i = 0; graph && i < graph->GetRoomCount(); ++i)
    {
        const AMapRoomNode* node = graph->GetRoom(i);
        for (int j = 0; node && j < node->GetUnitCount(); ++j)
            if (node->GetUnit(j) == unit)
                return i;
    }
    return -1;
}

std::uint32_t ALevelBuilderGameState::GetSelectionTint()
{
    static const std::uint32_t tint = PackColourOpaque(0.8f, 0.7f, 0.0f);
    return tint;
}

// Works from the current selection, so switch the tint off before changing m_Selection; otherwise
// sections that drop out would keep their colour. Off writes 0 as the colour.
void ALevelBuilderGameState::SetSelectionTint(bool on)
{
    for (int index : m_Selection)
        if (const AMapRoomNode* node = ServerRoomNode(index))
            for (int j = 0; j < node->GetUnitCount(); ++j)
                TintGhostOf(node->GetUnit(j), on ? GetSelectionTint() : 0u);
}

void ALevelBuilderGameState::ClearSelection()
{
    SetSelectionTint(false);
    m_Selection.clear();
}

// The old selection goes before the index is checked, so an index out of range leaves nothing
// selected. Portal -1 asks for the default portal.
void ALevelBuilderGameState::SelectSection(int index, int portal)
{
    ClearSelection();
    if (index < 0 || index >= CountSections())
        return;
    m_Selection.push_back(index);
    m_SelectedPortal = portal == -1 ? ChooseDefaultPortal(index) : portal;
    // The panel is filled later by Update. The piece grid is refreshed here only when no rebuild
    // is due, because RebuildWorld refreshes it anyway.
    m_bPanelSyncPending = true;
    if (!m_bRebuildPending)
        RefreshPieceGrid();
}

void ALevelBuilderGameState::ToggleSectionSelection(int index)
{
    // The first section takes the ordinary path, which also picks a portal for it.
    if (m_Selection.empty())
    {
        SelectSection(index, -1);
        return;
    }
    SetSelectionTint(false);
    bool removed = false;
    for (auto it = m_Selection.begin(); it != m_Selection.end(); ++it)
        if (*it == index)
        {
            m_Selection.erase(it);
            removed = true;
            break;
        }
    if (!removed)
        m_Selection.push_back(index);
    // A portal belongs to a single selection. If toggling leaves just one section, the portal
    // stays -1 until the next RebuildWorld chooses a default.
    m_SelectedPortal = -1;
    m_bPanelSyncPending = true;
    if (!m_bRebuildPending)
        RefreshPieceGrid();
}

// Scans from the last portal down, so the free portal with the highest index wins: with portals 0
// and 2 free out of four, the result is 2. Returns -1 when every portal is linked or the section
// does not exist.
int ALevelBuilderGameState::ChooseDefaultPortal(int index) const
{
    const RMRoom* room = GetSection(index);
    if (!room)
        return -1;
    for (int i = room->GetPortalCount() - 1; i >= 0; --i)
        if (room->GetPortalLink(i).IsFree())
            return i;
    return -1;
}

// Portal links come from the room and positions from its type, so the loop stops at the smaller of
// the two counts. Returns -1 when no portal qualifies; SelectSection then falls back to its
// default choice.
int ALevelBuilderGameState::FindNearestPortal(int index, bool freeOnly, const D3DXVECTOR3& point) const
{
    const RMRoom* room = GetSection(index);
    const RMRoomType* type = room ? room->GetRoomType() : nullptr;
    if (!type)
        return -1;
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < room->GetPortalCount() && i < type->GetPortalCount(); ++i)
    {
        if (freeOnly && !room->GetPortalLink(i).IsFree())
            continue;
        D3DXVECTOR3 position;
        // Portal positions are stored relative to the room type, so the room's transform has to
        // bring them into the space of the picked point.
        room->GetTransform().TransformPoint(&position, type->GetPortal(i).GetPosition());
        const D3DXVECTOR3 d = position - point;
        const float distance = D3DXVec3LengthSq(&d);
        // Squared lengths are enough for comparing: 4 beats 9 just as 2 beats 3. On a tie the
        // lower portal index stays.
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Call after every edit of the level tree. The rebuild is only flagged here, so several edits in
// one step cost one rebuild, done when Update next reaches step 21.
void ALevelBuilderGameState::MarkChanged()
{
    m_bChanged = true;
    m_bRebuildPending = true;
    if (m_pPanel)
        m_pPanel->SetTitle(m_LevelName, m_bReadOnly, true);
}

bool ALevelBuilderGameState::RebuildWorld()
{
    // The level is brought up to date before the world is loaded from it.
    if (m_pLevel)
        m_pLevel->Update();
    if (g_pDebugShader)
        g_pDebugShader->Clear();
    for (AUnitManager* units : {g_pServerUnitManager, g_pClientUnitManager})
        if (units)
        {
            // Units of both sides are destroyed, and those marked for removal are cleared out at
            // once, so nothing of the old world is left when the new one loads.
            units->DestroyAllUnits();
            units->RemoveMarkedUnits();
        }
    if (!m_pLevel)
    {
        if (g_pServerWorldMapManager)
            g_pServerWorldMapManager->ClearMapArea();
        m_SelectedPortal = -1;
        return true;
    }
    // Reset before the load, so that random draws do not depend on how many rebuilds came before.
    ResetGlobalRandom();
    if (g_pServerWorldMapManager)
        g_pServerWorldMapManager->LoadFromRMLevel(m_pLevel);
    const int count = CountSections();
    // Sections may have been deleted since the selection was made. With three sections left, a
    // selection of 1 and 4 shrinks to 1. The iterator has to come from erase, as erasing
    // invalidates the old one.
    for (auto it = m_Selection.begin(); it != m_Selection.end();)
        it = *it < 0 || *it >= count ? m_Selection.erase(it) : it + 1;
    if (m_Selection.size() == 1 && m_SelectedPortal == -1)
        m_SelectedPortal = ChooseDefaultPortal(m_Selection[0]);
    RefreshPieceGrid();
    // The panel may still show values from before the rebuild, so it is filled again on the next
    // step rather than read now.
    m_bPanelSyncPending = true;
    return true;
}

// The step.

void ALevelBuilderGameState::Update(float dt)
{
    // 1. The unattended level-shot run.
    if (g_TestAutoLevelShots.GetBool())
    {
        // While the run goes on it takes the whole step. When it reports its end, the switch is
        // cleared before leaving, so a later builder does not start the run again.
        if (!UpdateAutoShots(dt))
        {
            g_TestAutoLevelShots.SetBool(false);
            if (g_pGameLoader)
                g_pGameLoader->ReturnToDemo(nullptr);
        }
        return;
    }
    // 2. The fly-by runs until it ends or a key or button stops it.
    if (m_pScene->IsFlybyActive())
    {
        const bool stopped = Pressed(KEY_SPACE) || Pressed(KEY_ENTER) || Pressed(KEY_ESCAPE) ||
                             Pressed(kMouseLeft) || Pressed(kMouseRight);
        if (!m_pScene->IsFlybyFinished() && !stopped)
        {
            m_pScene->UpdateFlyby(dt);
            return;
        }
        m_pScene->StopFlyby();
    }
    // 3.
    const bool shift = Held(KEY_LSHIFT) || Held(KEY_RSHIFT);
    m_BlinkClock += dt;
    // 4. A click into the 3D view takes the keyboard from the GUI.
    const bool mouseOverGui = m_pScene->IsMouseOverGui();
    if (!mouseOverGui && (Held(kMouseLeft) || Held(kMouseRight) || Held(kMouseMiddle)))
        m_pScene->DeactivateGuiKeyboard();
    // 5.
    const bool guiKeyboard = m_pScene->IsGuiKeyboard();
    // Whether the GUI holds the keyboard was read after step 4 could release it and before the
    // keys reach the GUI. The shortcuts further down go by that state, even if a key moves the
    // focus.
    m_pScene->InjectKeyboard();
    // 6.
    m_BackupClock += dt;
    // The clock starts over in read-only levels too, but no backup is made for them. It stands
    // before the menu step, so an open context menu does not hold backups up; a running fly-by or
    // unattended shot run does.
    if (m_BackupClock >= kBackupInterval)
    {
        m_BackupClock = 0.0f;
        if (!m_bReadOnly)
            BackupLevel();
    }
    // 7. An open context menu takes the step.
    if (m_ContextMenuKind != MENU_NONE)
    {
        // Closing the menu also ends the step, so the Escape that closed it is not taken for the
        // quit key in step 13.
        if (m_pContextMenu->WasClosed() || Pressed(KEY_ESCAPE))
        {
            m_pContextMenu->Hide();
            m_ContextMenuKind = MENU_NONE;
            return;
        }
        const int item = m_pContextMenu->GetSelectedIndex();
        if (item < 0)
            return;
        // An untyped pointer whose meaning depends on the menu kind: an RMEntityType for the
        // entity menu, an AModel for the model menu. Whoever fills a menu must store the matching
        // type; a null item does nothing.
        void* data = m_pContextMenu->GetSelectedUserData();
        switch (m_ContextMenuKind)
        {
        case MENU_SECTION:
            OnSectionMenuChoice(item);
            break;
        case MENU_MULTI_SECTION:
            OnMultiSectionMenuChoice(item);
            break;
        case MENU_ENTITY:
            if (auto* type = static_cast<RMEntityType*>(data))
            {
                // A type with a "Model" property needs a second choice, so the model menu follows.
                // Other types are added at once with an empty model name.
                if (type->FindUserDataInfo("Model"))
                    ShowAddModelMenu(type);
                else
                {
                    AddEntity(type, "");
                    m_pContextMenu->Hide();
                    m_ContextMenuKind = MENU_NONE;
                }
            }
            break;
        case MENU_MODEL:
            if (auto* model = static_cast<AModel*>(data))
            {
                // The item's data carries only the model, so the entity type comes from
                // m_pModelMenuEntityType.
                AddEntity(m_pModelMenuEntityType, model->GetName());
                m_pContextMenu->Hide();
                m_ContextMenuKind = MENU_NONE;
            }
            break;
        default:
            break;
        }
        return;
    }
    // 8. The open dialog.
    if (m_pOpenDialog->IsVisible())
    {
        if (m_pOpenDialog->WasShowBaseChanged())
        {
            // Closed and shown again, so the levels are listed anew under the changed setting.
            m_pOpenDialog->Show(false);
            ShowOpenDialog();
        }
        else if (m_pOpenDialog->WasCancelled())
            m_pOpenDialog->Show(false);
        else if (m_pOpenDialog->WasOpenPushed())
        {
            m_pOpenDialog->Show(false);
            const int index = m_pOpenDialog->GetSelectedLevel();
            // The selected index may be negative or beyond the list; the header then stays null
            // and no level is opened.
            const RMLevelHeader* header = g_pLevelListManager && index >= 0 &&
                                                  index < g_pLevelListManager->GetLevelCount()
                                              ? g_pLevelListManager->GetLevelInfo(index)
                                              : nullptr;
            if (header)
                OpenLevel(header->Name.c_str());
        }
    }
    // 9.
    m_pPanel->Update(dt);
    // Taken before later steps can replace the level and used only for the test run in step 11.
    // Step 25 counts again.
    const int sectionCount = CountSections();
    // 10.
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_PROPS))
    {
        m_pPanel->CloseMenu();
        ShowLevelProperties();
    }
    if (m_pPropsDialog->IsVisible())
    {
        if (m_pPropsDialog->WasCancelled())
            m_pPropsDialog->Show(false);
        else if (m_pPropsDialog->WasOpenPushed())
        {
            m_pPropsDialog->Show(false);
            ApplyLevelProperties();
        }
    }
    // 11. The test run.
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_RUN) || Pressed(KEY_F4))
    {
        m_pPanel->CloseMenu();
        if (sectionCount > 0)
        {
            // An unnamed level must be saved under a name before it can run. Once RunLevel returns
            // true this state no longer exists, so the step must return without touching a member.
            if (m_bUnnamed)
                ShowSaveAsDialog();
            else if (RunLevel())
                return;
        }
    }
    // 12. The answer of the last message box.
    if (m_bPopupAccepted)
    {
        // Cleared before acting, so one answer is carried out once. The two OK notices fall
        // through to the default case and do nothing.
        m_bPopupAccepted = false;
        switch (m_PopupKind)
        {
        case POPUP_QUIT:
            if (g_pGameLoader)
                g_pGameLoader->ReturnToDemo(nullptr);
            return;
        case POPUP_OPEN:
            ShowOpenDialog();
            return;
        case POPUP_NEW:
            NewLevel();
            break;
        case POPUP_OVERWRITE:
            // The user has just agreed to overwrite, so the check is left out; asking again would
            // loop back to the same box.
            SaveLevelAs(false);
            break;
        default:
            break;
        }
    }
    // 13. Quit.
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_QUIT) || Pressed(KEY_ESCAPE))
    {
        m_pPanel->CloseMenu();
        // Unsaved changes turn the request into a question. Leaving then happens in step 12 of a
        // later Update, if the answer is yes.
        if (m_bChanged)
        {
            ShowPopup(POPUP_QUIT, m_LevelName);
            return;
        }
        if (g_pGameLoader)
            g_pGameLoader->ReturnToDemo(nullptr);
        return;
    }
    // 14.-17. New, open, save, save as.
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_NEW))
    {
        m_pPanel->CloseMenu();
        if (m_bChanged)
        {
            ShowPopup(POPUP_NEW, m_LevelName);
            return;
        }
        NewLevel();
    }
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_OPEN))
    {
        m_pPanel->CloseMenu();
        if (m_bChanged)
        {
            ShowPopup(POPUP_OPEN, m_LevelName);
            return;
        }
        ShowOpenDialog();
    }
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_SAVE))
    {
        m_pPanel->CloseMenu();
        if (m_bUnnamed)
        {
            ShowSaveAsDialog();
            return;
        }
        SaveLevel();
    }
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_SAVEAS))
    {
        m_pPanel->CloseMenu();
        ShowSaveAsDialog();
        return;
    }
    // 18. The save-as dialog.
    if (m_pSaveAsDialog->IsVisible())
    {
        if (m_pSaveAsDialog->WasCancelled())
            m_pSaveAsDialog->Show(false);
        else if (m_pSaveAsDialog->WasOpenPushed())
        {
            m_pSaveAsDialog->Show(false);
            // The name goes into a member because an overwrite question may come between. Step 12
            // then saves without the dialog's text. A text that leaves no usable character saves
            // nothing.
            if (MakeLevelName(m_pSaveAsDialog->GetName().c_str(), m_SaveAsName))
                SaveLevelAs(true);
        }
    }
    // 19. The user's level shot.
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_LEVELSHOT) || Pressed(KEY_F3))
    {
        m_pPanel->CloseMenu();
        if (m_pLevel)
        {
            m_pLevel->GetUserData().SetString("AutoLevelShot", "0");
            TakeLevelShot();
        }
    }
    // 20. Camera nodes and the fly-by.
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_ADDCAMERANODE))
    {
        m_pPanel->CloseMenu();
        AddCameraNode();
    }
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_REMOVECAMERANODE))
    {
        m_pPanel->CloseMenu();
        RemoveCameraNode();
    }
    if (m_pPanel->WasMenuItemChosen(LEVELBUILDER_MENU_RUNFLYBY))
    {
        m_pPanel->CloseMenu();
        m_pScene->StartFlyby();
    }
    // 21. Nothing acts on a stale world or panel.
    if (m_bPanelSyncPending)
    {
        SyncPanelFromSelection();
        m_bPanelSyncPending = false;
    }
    if (m_bRebuildPending)
    {
        RebuildWorld();
        m_bRebuildPending = false;
    }
    // A rebuild of an open level flags the panel again, so the step ends here and the next one
    // fills the panel. Going on would read old offsets from it and take them for typed input.
    if (m_bPanelSyncPending || m_bRebuildPending)
        return;
    // The selected sections' ghosts come over the session after a rebuild.
    SetSelectionTint(true);
    // 22. Typed placement applies after a pause, stepped placement at once.
    D3DXVECTOR3 offsets, rotations;
    m_pPanel->GetOffsets(&offsets);
    m_pPanel->GetRotations(&rotations);
    const bool stepped = m_pPanel->WasOffsetStepped() || m_pPanel->WasRotationStepped();
    // Passing false only asks whether the panel's values differ from the section's. A difference
    // starts the 1.5 second countdown, which further typing does not restart. With steps of 0.5
    // seconds it runs 1.0, 0.5, 0, and the values read in that last step are applied.
    if (m_PlacementApplyDelay == 0.0f && !stepped)
    {
        if (ApplyOffsetInput(offsets, false) || ApplyRotationInput(rotations, false))
            m_PlacementApplyDelay = kPlacementApplyDelay;
    }
    else
    {
        m_PlacementApplyDelay -= dt;
        if (m_PlacementApplyDelay <= 0.0f || stepped)
        {
            // Exactly zero means that no countdown is running, so a remainder such as -0.01 must
            // not stay. A stepped change also ends a countdown already under way.
            m_PlacementApplyDelay = 0.0f;
            ApplyOffsetInput(offsets, true);
            ApplyRotationInput(rotations, true);
        }
    }
    // 23. The mouse in the 3D view.
    if (!mouseOverGui)
    {
        if (Pressed(kMouseLeft))
        {
            D3DXVECTOR3 hit;
            const int section = FindSectionOfUnit(m_pScene->PickUnit(dt, &hit));
            // A click that hits no section gives index -1 and a null room, so the selection stays
            // as it is.
            if (RMRoom* room = GetSection(section))
            {
                // Alt shows the section's piece in the palette, Shift adds or removes the section,
                // and Ctrl selects it with the nearest portal even if linked. A plain click
                // considers free portals only.
                if (Held(KEY_LALT) || Held(KEY_RALT))
                {
                    int group = -1;
                    ALevelBuilderPiece* piece = nullptr;
                    if (FindPiece(room->GetRoomType(), group, piece))
                    {
                        m_CurrentTrackGroup = group;
                        // The grid has to show the piece's own group before its cell can be
                        // selected.
                        RefreshPieceGrid();
                        m_pPanel->SelectPieceCell(piece->column, piece->row);
                    }
                }
                else if (Held(KEY_LSHIFT) || Held(KEY_RSHIFT))
                    ToggleSectionSelection(section);
                else if (Held(KEY_LCONTROL) || Held(KEY_RCONTROL))
                    SelectSection(section, FindNearestPortal(section, false, hit));
                else
                    SelectSection(section, FindNearestPortal(section, true, hit));
            }
        }
        else if (Pressed(kMouseRight))
        {
            D3DXVECTOR3 hit;
            m_pScene->PickUnit(dt, &hit);
            // Holds for an empty selection as well as for several sections, so both get the
            // multi-section menu.
            if (GetSingleSelection() == -1)
                ShowMultiSectionMenu();
            else if (shift)
                ShowAddEntityMenu();
            else
                ShowSectionMenu();
        }
    }
    // 24.
    if (const int step = m_pPanel->GetTrackGroupStep())
        StepTrackGroup(step);
    // 25. Shortcuts while no GUI window holds the keyboard.
    if (!guiKeyboard)
    {
        if (Pressed(KEY_R))
            m_bRebuildPending = true;
        const int single = GetSingleSelection();
        // With no single selection the value is -1: comma does nothing, while period selects
        // section 0 if there is one. Both stop at the ends of the list.
        if (Pressed(KEY_COMMA) && single > 0)
            SelectSection(single - 1, -1);
        if (Pressed(KEY_PERIOD) && single < CountSections() - 1)
            SelectSection(single + 1, -1);
    }
    // 26.
    if (m_pPanel->WasButtonClicked(LEVELBUILDER_BUTTON_DELSECTION))
        DeleteSelectedSections();
    if (m_pPanel->WasButtonClicked(LEVELBUILDER_BUTTON_MELDSECTION))
        if (RMRoom* room = GetSection(GetSingleSelection()))
        {
            room->SetIsMeld(!room->GetIsMeld());
            MarkChanged();
        }
    // 27.
    if (!guiKeyboard && Pressed(KEY_T))
        m_bShowSpawnPoints = !m_bShowSpawnPoints;
    // 28.
    if (m_pPanel->WasButtonClicked(LEVELBUILDER_BUTTON_NEXTPORTAL) || (!guiKeyboard && Pressed(KEY_O)))
        CycleAttachPortal();
    if (m_pPanel->WasButtonClicked(LEVELBUILDER_BUTTON_NEXTPARENTPORTAL) || (!guiKeyboard && Pressed(KEY_P)))
        CycleParentPortal();
    // 29. Edited user data apply after a pause.
    if (m_pPanel->WasUserDataChanged())
        m_UserDataApplyDelay = kUserDataApplyDelay;
    // Each further edit sets the countdown back to 1.5 seconds, unlike the placement countdown, so
    // the data apply only once typing has paused.
    if (m_UserDataApplyDelay != 0.0f)
    {
        m_UserDataApplyDelay -= dt;
        if (m_UserDataApplyDelay <= 0.0f)
        {
            m_UserDataApplyDelay = 0.0f;
            if (ApplyUserDataPanel())
            {
                m_bKeepUserData = true;
                MarkChanged();
            }
        }
    }
    // 30.
    if (m_pPanel->WasButtonClicked(LEVELBUILDER_BUTTON_ADDUSERDATA))
        ShowAddEntityMenu();
    // 31. Enter counts while the GUI holds the keyboard too.
    if (m_pPanel->WasAddSectionRequested() || Pressed(KEY_ENTER))
        if (ALevelBuilderPiece* piece = m_pPanel->GetSelectedPiece())
            AddSection(piece->type, true, true, false);
    // 32.
    if (guiKeyboard)
        return;
    // 33./34. Shift nudges the selected entity; otherwise the camera flies.
    if (shift)
        UpdateNudging(dt);
    else
    {
        // Letting go of Shift clears the wait, so the next nudge acts at once.
        s_NudgeClock = 0.0f;
        UpdateDebugFlyCamera(dt);
    }
}

void ALevelBuilderGameState::UpdateNudging(float dt)
{
    // The first nudge acts at once and a held key repeats every 0.25 seconds. With steps of 0.1
    // seconds the clock runs 0.15, 0.05, -0.05, so the third step nudges again.
    s_NudgeClock -= dt;
    if (s_NudgeClock > 0.0f)
        return;
    s_NudgeClock = 0.0f;
    float move[3];
    float turn[2];
    GetDebugFlyMoveInput(move);
    GetDebugFlyTurnInput(turn);
    const D3DXVECTOR3 offset(move[0] * kNudgeStep, move[1] * kNudgeStep, move[2] * kNudgeStep);
    // An input of 1 turns by 22.5 degrees, about 0.393 radians, so sixteen nudges make a full
    // turn.
    const float radians = kNudgeTurnDegrees * 0.017453293f;
    D3DXMATRIX rz, rx, r;
    D3DXMatrixRotationZ(&rz, turn[0] * radians);
    D3DXMatrixRotationX(&rx, turn[1] * radians);
    // D3DX matrices act on row vectors, so the turn about Z comes first and the one about X
    // second.
    D3DXMatrixMultiply(&r, &rz, &rx);
    D3DXQUATERNION q;
    D3DXQuaternionRotationMatrix(&q, &r);

    const int groupIndex = m_pPanel->GetSelectedUserDataGroup();
    AGuiLevelBuilderUserData* group = m_pPanel->GetUserData(groupIndex);
    const bool moving = offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f;
    const bool turning = turn[0] != 0.0f || turn[1] != 0.0f;
    // Needs one selected section and a user data group of index 1 or higher; group 0 is never
    // nudged. Returning before the clock is set keeps idle steps from delaying the next key press.
    if (GetSingleSelection() < 0 || groupIndex < 1 || !group || (!moving && !turning))
        return;
    s_NudgeClock = kNudgeRepeat;
    float pos[3] = {0.0f, 0.0f, 0.0f};
    // A failed read must not leave part of a value behind, so the position starts again from the
    // origin. The rotation below falls back to no turn in the same way.
    if (!group->GetFloats("Pos", pos, 3))
        pos[0] = pos[1] = pos[2] = 0.0f;
    group->SetVector3("Pos", D3DXVECTOR3(pos[0] + offset.x, pos[1] + offset.y, pos[2] + offset.z), true);
    float rot[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!group->GetFloats("Rot", rot, 4))
    {
        rot[0] = rot[1] = rot[2] = 0.0f;
        rot[3] = 1.0f;
    }
    D3DXQUATERNION current(rot[0], rot[1], rot[2], rot[3]);
    // A quaternion of almost no length has no direction to normalise. Below a squared length of
    // 0.01, that is a length of 0.1, it counts as no rotation.
    if (D3DXQuaternionLengthSq(&current) < 0.01f)
        current = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    D3DXQuaternionNormalize(&current, &current);
    D3DXQUATERNION turned;
    // D3DXQuaternionMultiply applies its first rotation and then its second, so the nudge turns
    // about the axes that "Rot" is given in, not about the entity's own turned axes.
    D3DXQuaternionMultiply(&turned, &current, &q);
    group->SetVector4("Rot", turned, true);
    // Written to the level at once instead of after the pause for typed data, and a rebuild is
    // asked for whatever the call returns.
    ApplyUserDataPanel();
    MarkChanged();
}

const ALevelBuilderTrackGroup* ALevelBuilderGameState::GetTrackGroup(int index) const
{
    return index >= 0 && index < GetTrackGroupCount() ? m_TrackGroups[std::size_t(index)] : nullptr;
}
