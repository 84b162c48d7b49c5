/*
 * Leads the player through choosing or creating a character to the campaign lobby or the demo
 * screen. StartCharacterChoice loads the characters and opens the create screen if there are none,
 * otherwise the select screen; the two can switch to each other, and a choice ends in
 * FinishCharacterChoice. The start settings travel along: a screen that moves on gives them up
 * through TakeStartSettings, while quitting the select screen replaces them with blank ones. The
 * create screen also runs a local session of its own for the vehicle preview, which has to be
 * closed before the next session starts.
 */
#include "State/CharacterStates.h"

#include <cstring>
#include <string>

#include "Gui/CharacterDialogs.h"
#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Locale/LocaleManager.h"
#include "Network/NetworkManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Root/EventHook.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "State/CameraManager.h"
#include "State/CampaignLobbyState.h"
#include "State/FrontEndDemoState.h"
#include "State/PopupStates.h"
#include "State/SessionStart.h"
#include "Unit/Unit.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CREATABLE(AFrontEndSelectCharacterState, AFrontEndBaseState)
GIMBREL_REGISTER_CREATABLE(AFrontEndCreateCharacterState, AFrontEndBaseState)

namespace
{
// Position and target share x -8, so the camera looks straight along y and the preview at x 0
// stands beside the centre of the view.
const D3DXVECTOR3 kCameraPosition(-8.0f, -25.0f, 10.0f);
const D3DXVECTOR3 kCameraTarget(-8.0f, 0.0f, 0.0f);

// Takes over the state: with no manager to receive it, the state is deleted here, so a caller must
// not use it afterwards.
void SetClientState(AGameState* state)
{
    if (g_pClientStateManager)
        g_pClientStateManager->SetState(state);
    else
        delete state;
}

AGameStartSettings* OrDefault(AGameStartSettings* settings)
{
    return settings ? settings : new AGameStartSettings();
}

// Escape down now and up in the previous snapshot.
bool EscapePressed()
{
    return g_pInputManager && g_pInputManager->WasKeyPressed(KEY_ESCAPE);
}
} // namespace

void StartCharacterChoice(AGameStartSettings* settings, int afterChoice)
{
    settings = OrDefault(settings);
    if (g_pCharacterManager)
        g_pCharacterManager->LoadAllCharacters();
    if (!g_pCharacterManager || g_pCharacterManager->GetCharacterCount() == 0)
        SetClientState(new AFrontEndCreateCharacterState(settings, afterChoice));
    else
        SetClientState(new AFrontEndSelectCharacterState(settings, afterChoice));
}

void FinishCharacterChoice(AGameStartSettings* settings, bool chosen, int afterChoice)
{
    settings = OrDefault(settings);
    // StartLocalSession stands last in the chain so that a session is started only when the lobby
    // will follow. If a condition fails, the session itself included, the settings go on to the
    // demo screen below.
    if (chosen && !settings->m_Character.IsEmpty() && afterChoice == AFTER_CHOICE_CAMPAIGN && g_pNetworkManager &&
        g_pNetworkManager->StartLocalSession())
    {
        SetClientState(new AFrontEndCampaignLobbyState(PrepareLocalHostSettings(settings, true, true, true)));
        return;
    }
    SetClientState(new AFrontEndDemoState(settings));
}

// ---------------------------------------------------------------------------
// Select screen

AFrontEndSelectCharacterState::AFrontEndSelectCharacterState(AGameStartSettings* settings, int afterChoice)
    : AFrontEndBaseState(settings, true, true), m_pDialog(new AGuiFrontEndSelectCharacter()), m_PendingDeletion(-1),
      m_AfterChoice(afterChoice)
{
    FillList(m_pSettings ? m_pSettings->m_Character.GetName() : nullptr);
}

AFrontEndSelectCharacterState::~AFrontEndSelectCharacterState()
{
    delete m_pDialog;
    if (g_pCharacterManager)
        g_pCharacterManager->UnloadCharacters();
}

// Rebuilds the dialog's list from a fresh load, so it also serves after a deletion. Rows carry the
// manager's index, not their own position: if character 0 is empty, the first row is character 1
// and is added with index 1.
void AFrontEndSelectCharacterState::FillList(const char* selectName)
{
    m_pDialog->ResetList();
    if (!g_pCharacterManager)
        return;
    g_pCharacterManager->LoadAllCharacters();
    for (int i = 0; i < g_pCharacterManager->GetCharacterCount(); ++i)
    {
        const ACharacterInfo* character = g_pCharacterManager->GetCharacter(i);
        if (!character || character->IsEmpty())
            continue;
        const bool select = selectName && std::strcmp(selectName, character->GetName()) == 0;
        m_pDialog->AddCharacter(*character, i, select);
    }
}

void AFrontEndSelectCharacterState::Update(float dt)
{
    AFrontEndBaseState::Update(dt);
    m_pDialog->Update(dt);
    if (m_pDialog->WasDeleteClicked())
    {
        m_PendingDeletion = m_pDialog->GetSelectedCharacter();
        const ACharacterInfo* character =
            g_pCharacterManager ? g_pCharacterManager->GetCharacter(m_PendingDeletion) : nullptr;
        // Without a state manager no message box could open, and the pending index would stay set
        // with no answer to clear it.
        if (m_PendingDeletion == -1 || !character || !g_pClientStateManager)
        {
            m_PendingDeletion = -1;
            return;
        }
        // The title is copied: the text call's buffer is shared.
        const std::string title = GetLocalisedText("delete_char_title");
        const std::string text =
            FormatLocalisedText(GetLocalisedText("delete_character"), character->GetName());
        // This only asks the question; the deletion waits for OnChildPopped, which reads the index
        // kept in m_PendingDeletion.
        g_pClientStateManager->PushState(
            new AMessageBoxState(title.c_str(), text.c_str(), AMessageBoxState::TYPE_YES_NO));
        return;
    }
    if (m_pDialog->WasStartClicked())
    {
        const int index = m_pDialog->GetSelectedCharacter();
        const int afterChoice = m_AfterChoice;
        // A negative index means that no existing character is selected, so Start leads to the
        // create screen.
        if (index < 0)
        {
            SetClientState(new AFrontEndCreateCharacterState(TakeStartSettings(), afterChoice));
            return;
        }
        AGameStartSettings* settings = OrDefault(TakeStartSettings());
        if (const ACharacterInfo* character = g_pCharacterManager ? g_pCharacterManager->GetCharacter(index) : nullptr)
        {
            g_pCharacterManager->SetActiveCharacter(character);
            // Copied by value because this state's destructor unloads the manager's characters. If
            // the lookup gave null, the settings keep the character they had, and an empty one
            // ends in the demo screen.
            settings->m_Character = *character;
        }
        FinishCharacterChoice(settings, true, afterChoice);
        return;
    }
    if (m_pDialog->WasQuitClicked() || EscapePressed())
    {
        const int afterChoice = m_AfterChoice;
        DeleteStartSettings();
        // With chosen false this leads to the demo screen whatever afterChoice holds.
        FinishCharacterChoice(new AGameStartSettings(), false, afterChoice);
    }
}

void AFrontEndSelectCharacterState::OnChildPopped(AGameState* popped)
{
    if (m_PendingDeletion < 0)
        return;
    // A popped state that is not a message box counts as a refusal, and the pending index is still
    // cleared.
    auto* box = popped && popped->IsKindOf(AMessageBoxState::StaticClassInfo()) ? static_cast<AMessageBoxState*>(popped)
                                                                                 : nullptr;
    if (box && box->IsAffirmative() && g_pCharacterManager)
    {
        if (const ACharacterInfo* character = g_pCharacterManager->GetCharacter(m_PendingDeletion))
            g_pCharacterManager->DeleteCharacterFile(character);
        FillList(m_pSettings ? m_pSettings->m_Character.GetName() : nullptr);
    }
    m_PendingDeletion = -1;
}

// ---------------------------------------------------------------------------
// Create screen

AFrontEndCreateCharacterState::AFrontEndCreateCharacterState(AGameStartSettings* settings, int afterChoice)
    : AFrontEndBaseState(settings, true, true), m_Rotation(0.0f, 0.0f, 0.0f, 1.0f), m_pDialog(nullptr),
      m_bPreviewCreated(false), m_bSessionRunning(false), m_PreviewUnit(0), m_Elapsed(0.0f),
      m_AfterChoice(afterChoice)
{
    m_pDialog = new AGuiFrontEndCreateCharacter();
    m_pDialog->SetColour(kDefaultColour);
    if (g_pServerWorldMapManager)
        g_pServerWorldMapManager->CreateMapArea();
    if (g_pClientWorldMapManager)
        g_pClientWorldMapManager->CreateMapArea();
    // The flag is set only if the session started, and EndPreviewSession relies on it to know
    // whether there is something to take down.
    if (g_pNetworkManager && g_pNetworkManager->StartLocalSession())
    {
        if (g_pServerWorldMapManager)
            g_pServerWorldMapManager->CreateEmptyContent();
        m_bSessionRunning = true;
    }
}

AFrontEndCreateCharacterState::~AFrontEndCreateCharacterState()
{
    EndPreviewSession();
    delete m_pDialog;
}

bool AFrontEndCreateCharacterState::WantsCloseUpDetail()
{
    return true;
}

AMapArea* AFrontEndCreateCharacterState::GetSceneArea()
{
    return g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
}

void AFrontEndCreateCharacterState::CreatePreview()
{
    AMapArea* area = g_pServerWorldMapManager ? g_pServerWorldMapManager->GetMapArea() : nullptr;
    AMapAreaSection* root = area ? area->GetRootSection() : nullptr;
    // With no root section there is nowhere to place units. The camera is still aimed, and the id
    // keeps its initial 0, which UpdatePreview takes as no unit.
    if (root)
    {
        AUnitCreateData_Model pedestal;
        pedestal.SetModelName(kPedestalModel);
        pedestal.m_Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        pedestal.m_Rotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
        pedestal.m_pStartSection = root;
        CreateModelUnit("model", &pedestal);

        AUnitCreateData vehicle;
        vehicle.m_Position = D3DXVECTOR3(0.0f, 0.0f, kPreviewHeight);
        vehicle.m_Rotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
        vehicle.m_pStartSection = root;
        AUnit* unit = g_pServerUnitManager ? g_pServerUnitManager->CreateUnitByName(kPreviewType, &vehicle) : nullptr;
        m_PreviewUnit = unit ? unit->GetId() : AUnitId(0);
    }
    if (g_pCameraManager)
        g_pCameraManager->GetActiveCamera()->LookAt(kCameraPosition, kCameraTarget);
}

// Can run repeatedly: the flag is cleared first, so the destructor's call does nothing after a
// start or a quit. Those branches must call it before they move on, since FinishCharacterChoice
// can start a new local session, and a flag still set would make the destructor disconnect that
// one.
void AFrontEndCreateCharacterState::EndPreviewSession()
{
    if (!m_bSessionRunning)
        return;
    m_bSessionRunning = false;
    SendWorldUnloadEvent(this);
    if (g_pServerWorldMapManager)
        g_pServerWorldMapManager->Unload();
    if (g_pClientWorldMapManager)
        g_pClientWorldMapManager->Unload();
    if (g_pNetworkManager)
    {
        g_pNetworkManager->Disconnect();
        g_pNetworkManager->StopServer();
    }
}

void AFrontEndCreateCharacterState::Update(float dt)
{
    AFrontEndBaseState::Update(dt);
    if (!m_bPreviewCreated)
    {
        m_bPreviewCreated = true;
        CreatePreview();
    }
    m_Elapsed += dt;
    std::uint32_t colour = m_pDialog->GetColour();
    // A zero colour is replaced before use, so neither the preview nor the saved character
    // receives it.
    if (colour == 0)
        colour = kBlackColour;
    // The file check runs only when a valid name has changed, not on every update. The probe is
    // set up with InitNew like the character saved below, so the check is made for the name that
    // would be stored.
    if (m_pDialog->IsNameValid() && m_pDialog->HasNameChanged())
    {
        ACharacterInfo probe;
        probe.InitNew(m_pDialog->GetName());
        m_pDialog->SetNameTaken(g_pCharacterManager && g_pCharacterManager->CharacterFileExists(&probe));
    }
    m_pDialog->Update(dt);
    if (g_pGuiManager)
        g_pGuiManager->InjectKeyboard();

    const int afterChoice = m_AfterChoice;
    if (m_pDialog->WasStartClicked() && m_pDialog->IsNameValid() && !m_pDialog->IsNameTaken())
    {
        AGameStartSettings* settings = OrDefault(TakeStartSettings());
        ACharacterInfo& character = settings->m_Character;
        character.InitNew(m_pDialog->GetName());
        character.SetColour(colour);
        // Packs both looks into one value, the main look in the high 16 bits: main 2 and wheel 5
        // give 0x00020005. The mask keeps a wheel look wider than 16 bits from changing the main
        // look.
        character.SetAppearance((std::uint32_t(m_pDialog->GetMainLook()) << 16) +
                                (std::uint32_t(m_pDialog->GetWheelLook()) & 0xFFFFu));
        if (g_pCharacterManager)
        {
            g_pCharacterManager->SaveCharacter(&character);
            g_pCharacterManager->SetActiveCharacter(&character);
        }
        EndPreviewSession();
        FinishCharacterChoice(settings, true, afterChoice);
        return;
    }
    if (m_pDialog->WasQuitClicked() || EscapePressed())
    {
        EndPreviewSession();
        // The settings go back with the player, so the select screen can mark the character named
        // in them.
        SetClientState(new AFrontEndSelectCharacterState(TakeStartSettings(), afterChoice));
        return;
    }
    UpdatePreview(dt, colour);
}

// Works on both sides of the local session: the server unit is held in place and turned, while its
// client ghost gets the colour and looks, so changes in the dialog show before anything is saved.
void AFrontEndCreateCharacterState::UpdatePreview(float dt, std::uint32_t colour)
{
    AUnit* unit = g_pServerUnitManager ? g_pServerUnitManager->FindUnit(m_PreviewUnit) : nullptr;
    if (!unit || !m_PreviewUnit.GetValue())
        return;
    AUnitId ghostId = unit->GetGhostId(0);
    // The side is cleared from the id before the client's manager is asked for the ghost.
    ghostId.ClearSide();
    AUnit* ghost = g_pClientUnitManager ? g_pClientUnitManager->FindUnit(ghostId) : nullptr;
    // Repeated on each update, which returns the vehicle to its fixed spot and applies the
    // rotation accumulated so far.
    if (unit->IsKindOf(ASVUnitActive::StaticClassInfo()))
        static_cast<ASVUnitActive*>(unit)->Teleport(D3DXVECTOR3(0.0f, 0.0f, kPreviewHeight), m_Rotation,
                                                    g_pServerWorldMapManager->GetMapArea());
    if (ghost && ghost->IsKindOf(ACLUnitActive::StaticClassInfo()))
        static_cast<ACLUnitActive*>(ghost)->SetColour(colour);
    if (ghost && ghost->IsKindOf(ACLUnitControllable::StaticClassInfo()))
    {
        static_cast<ACLUnitControllable*>(ghost)->SetAppearanceHigh(m_pDialog->GetMainLook());
        static_cast<ACLUnitControllable*>(ghost)->SetAppearanceLow(m_pDialog->GetWheelLook());
    }
    // Both buttons held give 1 - 1 = 0, so the vehicle stands still.
    const int turn = (m_pDialog->IsRotateRightPushed() ? 1 : 0) - (m_pDialog->IsRotateLeftPushed() ? 1 : 0);
    if (turn != 0)
    {
        QuatRotateZ(&m_Rotation, float(turn) * kTurnSpeed * dt);
        // Normalising after each step keeps rounding errors from building up in the quaternion.
        // The new rotation reaches the unit with the next update's Teleport.
        D3DXQuaternionNormalize(&m_Rotation, &m_Rotation);
    }
}
