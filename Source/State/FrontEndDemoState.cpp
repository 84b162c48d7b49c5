/*
 * Runs a live game of computer players behind the main menu and passes the start settings on to
 * the state the player chooses. The constructor sets up the GUI, session, players and rules; the
 * first Update builds the level, and later ones feed the footer and ask the current page's handler
 * whether a choice was made. A choice that ends the screen goes through Leave, which tears the
 * demo down before the next state is created or the quit is requested. After Leave the footer is
 * gone, so the handlers return at once.
 */
#include "State/FrontEndDemoState.h"

#include <algorithm>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Geometry.h"
#include "Gui/FrontEndMenus.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMOOBoxSet.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Network/NetworkManager.h"
#include "Particle/ParticleSystemManager.h"
#include "Player/PlayerManager.h"
#include "Root/EventHook.h"
#include "Root/GameLoader.h"
#include "Root/SystemManager.h"
#include "Rules/GameRules.h"
#include "Rules/GameRulesManager.h"
#include "Sound/MusicManager.h"
#include "State/CameraManager.h"
#include "State/CampaignLobbyState.h"
#include "State/CharacterStates.h"
#include "State/FrontEndMenuStates.h"
#include "State/LevelBuilderState.h"
#include "State/ModelViewerState.h"
#include "State/OptionsState.h"
#include "State/SessionStart.h"
#include "State/StateConVars.h"
#include "State/TitleBanner.h"
#include "State/WorldWindSound.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CLASS(AFrontEndDemoState, AFrontEndBaseState)

const char* const AFrontEndDemoState::kPropModels[kPropModelCount] = {
    "basicg_ball1", "basicg_ball2", "basicg_ball3", "basicg_block1", "basicg_cyl1",
    "basicg_cyl2",  "basicg_pyr1",  "basicg_pyr2",  "basicg_pyr3"};
const D3DXVECTOR3 AFrontEndDemoState::kCameraPosition(-50.0f, 0.0f, 20.0f);
const D3DXVECTOR3 AFrontEndDemoState::kCameraTarget(0.0f, 50.0f, -5.0f);
const char* AFrontEndDemoState::kMainChoices[kMainChoiceCount] = {
    "mainmenu_campaign", "mainmenu_singlerace", "mainmenu_multiplayer", "mainmenu_extra", "mainmenu_quit"};
const char* AFrontEndDemoState::kExtraChoices[kExtraChoiceCount] = {"extramenu_options", "extramenu_mviewer",
                                                                   "extramenu_leditor", "extramenu_return"};

namespace
{
// Memory group of the levels built at run time.
constexpr int kRandomMapUseGroup = 13;

// Button numbers for WasButtonClicked, which are positions in kMainChoices; reorder both together
// or a click runs the wrong branch.
enum EMainChoice
{
    MAIN_CAMPAIGN,
    MAIN_SINGLE_RACE,
    MAIN_MULTIPLAYER,
    MAIN_EXTRA,
    MAIN_QUIT,
};

// Positions in kExtraChoices, under the same rule as the main page.
enum EExtraChoice
{
    EXTRA_OPTIONS,
    EXTRA_MODEL_VIEWER,
    EXTRA_LEVEL_BUILDER,
    EXTRA_RETURN,
};

int ClampBonus(int bonus)
{
    return std::clamp(bonus, 0, AFrontEndDemoState::kMaxOpponentBonus);
}

RMSpaceType* FindType(const char* name, const Gimbrel::TClassInfo* typeClass)
{
    if (!g_pRMManager)
        return nullptr;
    // A miss is logged by name.
    return g_pRMManager->FindSpaceType(name, typeClass, true);
}

RMRoomType* FindRoomType(const char* name)
{
    return static_cast<RMRoomType*>(FindType(name, RMRoomType::StaticClassInfo()));
}

// The middle of the room's boxes on its floor plane, in its own frame.
D3DXVECTOR3 RoomCentre(RMRoom* room)
{
    // A room without a type keeps this zero vector, so its contents are placed around the room's
    // origin.
    D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    if (RMRoomType* type = room->GetRoomType())
    {
        ABoundingBox box;
        // The default transform keeps the box in the room's own frame, the frame in which
        // CreateEntity and AddProps place things.
        type->GetObstruction().GetWorldBounds(&box, RMTransform());
        box.GetCentre(&centre);
    }
    centre.z = 0.0f;
    return centre;
}

// Creates a top-level space and returns it only if it also initialises, so a caller needs just one
// null check.
RMRoom* CreateRoom(RMLevel* level, RMRoomType* type)
{
    RMSpace* space = level->CreateSpace(RMRoom::StaticClassInfo(), type, nullptr);
    return space && level->InitialiseSpace(space) ? static_cast<RMRoom*>(space) : nullptr;
}

// An entity of the type in the room at the position (room frame), or null.
RMSpace* CreateEntity(RMLevel* level, RMSpaceType* type, RMRoom* room, const D3DXVECTOR3& position)
{
    RMSpace* space = level->CreateSpace(type->GetSpaceClass(), type, room);
    if (!space || !level->InitialiseSpace(space))
        return nullptr;
    space->SetLocalPlacement(room, position, D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    return space;
}

int Sign(float value)
{
    return (value > 0.0f) - (value < 0.0f);
}

// Takes ownership of the state: without a state manager it is deleted here, together with whatever
// it owns. With one, the calling state may be gone on return, so callers must not touch their
// members afterwards.
void SetClientState(AGameState* state)
{
    if (g_pClientStateManager)
        g_pClientStateManager->SetState(state);
    else
        delete state;
}
} // namespace

int AFrontEndDemoState::ComputerPlayerCount(int bonus)
{
    // A bonus of 2 gives 9 players; 5 is clamped to 3 and gives 10, and a negative one gives 7.
    return kComputerPlayers + ClampBonus(bonus);
}

AFrontEndDemoState::AFrontEndDemoState(AGameStartSettings* settings)
    : AFrontEndBaseState(settings, true), m_pTitleBanner(nullptr), m_pFooter(nullptr), m_pWorldWind(nullptr),
      m_MenuPage(0), m_bStarted(false), m_OpponentBonus(0)
{
    if (m_pSettings)
    {
        // Medals beyond gold count as gold.
        m_OpponentBonus = int(std::min<std::uint32_t>(m_pSettings->m_Character.GetCampaignMedal(),
                                                      std::uint32_t(kMaxOpponentBonus)));
    }
    m_pTitleBanner = new ATitleBanner();
    m_pFooter = new AGuiFooterMenu();
    if (m_pSettings)
        m_pFooter->SetCharacter(m_pSettings->m_Character);
    m_pFooter->CreateVersionText();
    // Needs the footer, so it comes after its creation.
    ShowPage(0);

    // Only the map areas are made here; their content arrives with StartAttractWorld on the first
    // update.
    if (g_pServerWorldMapManager)
        g_pServerWorldMapManager->CreateMapArea();
    if (g_pClientWorldMapManager)
        g_pClientWorldMapManager->CreateMapArea();
    if (g_pNetworkManager)
        g_pNetworkManager->StartLocalSession();
    if (g_pServerPlayerManager)
        for (int i = 0; i < ComputerPlayerCount(m_OpponentBonus); ++i)
            g_pServerPlayerManager->AddAIPlayer(i);
    if (g_pServerGameRulesManager)
    {
        AGameRulesCreateData data;
        g_pServerGameRulesManager->SetRules(AServerGameRulesManager::FindVariant(kRulesVariant), &data);
    }
    if (g_pMusicManager)
        g_pMusicManager->SetContext(1);
}

AFrontEndDemoState::~AFrontEndDemoState()
{
    // After Leave these pointers are null and the deletes do nothing. The worlds, computer players
    // and rules are not ended in this body but in Leave.
    delete m_pWorldWind;
    delete m_pFooter;
    delete m_pTitleBanner;
}

AMapArea* AFrontEndDemoState::GetSceneArea()
{
    return g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
}

void AFrontEndDemoState::ShowPage(int page)
{
    // Update picks the handler by this value, so it must change together with the footer's
    // choices; otherwise a button number would be read against the wrong list.
    m_MenuPage = page;
    if (page == 0)
        m_pFooter->SetChoices(kMainChoices, kMainChoiceCount);
    else
        m_pFooter->SetChoices(kExtraChoices, kExtraChoiceCount);
}

void AFrontEndDemoState::Update(float dt)
{
    // After quitting the state waits for the loop to end without its GUI.
    if (!m_pFooter)
        return;
    // The wind sound is created here and not in the constructor, so it exists for the update call
    // below from the first frame on. The flag is set before the build, which is therefore tried
    // once even if it fails.
    if (!m_bStarted)
    {
        m_bStarted = true;
        StartAttractWorld();
        m_pWorldWind = new AWorldWindSound();
    }
    m_pFooter->Update(dt);
    m_pWorldWind->Update(dt);
    // The player box works on both pages, so it is tested before either page's handler. The -1
    // leads back to the attract mode after the choice.
    if (m_pFooter->WasPlayerBoxClicked())
    {
        Leave(true);
        StartCharacterChoice(TakeStartSettings(), -1);
        return;
    }
    // A handled choice may have deleted this state.
    if (m_MenuPage == 0 ? HandleMainMenu() : HandleExtraMenu())
        return;
    HandleDebugKeys();
}

bool AFrontEndDemoState::HandleMainMenu()
{
    // No state follows to take the settings over, so they are deleted here. This state lives on
    // without a footer, which is what the check at the top of Update relies on.
    if (m_pFooter->WasButtonClicked(MAIN_QUIT))
    {
        DeleteStartSettings();
        Leave(true);
        ASystemManager::RequestQuit();
        return true;
    }
    // Without a usable character the choice comes first, and its after-choice 0 leads on to the
    // campaign. With one, Leave(false) keeps the in-process session running for the lobby that
    // follows.
    if (m_pFooter->WasButtonClicked(MAIN_CAMPAIGN))
    {
        if (!m_pSettings || m_pSettings->m_Character.IsEmpty())
        {
            Leave(true);
            StartCharacterChoice(TakeStartSettings(), 0);
        }
        else
        {
            Leave(false);
            SetClientState(new AFrontEndCampaignLobbyState(PrepareLocalHostSettings(TakeStartSettings(), true, true, true)));
        }
        return true;
    }
    // A non-zero test variable acts like a click, here and in the branches below, so the menu can
    // be passed without input. The order of the branches decides when several are set.
    if (m_pFooter->WasButtonClicked(MAIN_SINGLE_RACE) || g_TestProfile.GetInt())
    {
        Leave(true);
        StartSession(PrepareLocalHostSettings(TakeStartSettings(), true, true, true));
        return true;
    }
    if (m_pFooter->WasButtonClicked(MAIN_MULTIPLAYER) || g_TestAutoServer.GetInt() || g_TestAutoClient.GetInt())
    {
        Leave(true);
        SetClientState(new AFrontEndMultiplayerMenuState(TakeStartSettings()));
        return true;
    }
    if (g_TestAutoLevelShots.GetInt())
    {
        Leave(true);
        SetClientState(new ALevelBuilderGameState(TakeStartSettings()));
        return true;
    }
    if (m_pFooter->WasButtonClicked(MAIN_EXTRA))
    {
        // The state survives a page change; returning true merely skips the debug keys for this
        // update.
        ShowPage(1);
        return true;
    }
    return false;
}

bool AFrontEndDemoState::HandleExtraMenu()
{
    if (m_pFooter->WasButtonClicked(EXTRA_OPTIONS))
    {
        Leave(true);
        SetClientState(new AFrontEndOptionsState(TakeStartSettings()));
        return true;
    }
    if (m_pFooter->WasButtonClicked(EXTRA_LEVEL_BUILDER))
    {
        Leave(true);
        SetClientState(new ALevelBuilderGameState(TakeStartSettings()));
        return true;
    }
    // The model viewer takes no settings, so they are deleted instead of handed over.
    if (m_pFooter->WasButtonClicked(EXTRA_MODEL_VIEWER))
    {
        Leave(true);
        DeleteStartSettings();
        SetClientState(new AModelViewerState());
        return true;
    }
    if (m_pFooter->WasButtonClicked(EXTRA_RETURN))
    {
        ShowPage(0);
        return true;
    }
    return false;
}

void AFrontEndDemoState::Leave(bool stopSession)
{
    // Each pointer is cleared after its delete, because the destructor deletes them again and
    // Update tests the footer.
    delete m_pTitleBanner;
    m_pTitleBanner = nullptr;
    delete m_pFooter;
    m_pFooter = nullptr;
    delete m_pWorldWind;
    m_pWorldWind = nullptr;
    // The count is read once and index 0 is removed that many times, so the loop ends after a
    // fixed number of steps.
    if (g_pServerPlayerManager)
        for (int n = g_pServerPlayerManager->GetAICount(0); n > 0; --n)
            g_pServerPlayerManager->RemoveAIPlayer(0);
    // Sent while both worlds are still loaded, ahead of the two Unload calls.
    SendWorldUnloadEvent(this);
    if (g_pServerWorldMapManager)
        g_pServerWorldMapManager->Unload();
    if (g_pClientWorldMapManager)
        g_pClientWorldMapManager->Unload();
    if (g_pServerGameRulesManager)
        g_pServerGameRulesManager->ClearRules();
    // The arena's smoke and debris go with its world.
    if (g_pParticleSystemManager)
        g_pParticleSystemManager->StopAllNonAutoRun();
    // Skipped when the campaign lobby follows, as it goes on with the same session.
    if (stopSession && g_pNetworkManager)
    {
        g_pNetworkManager->Disconnect();
        g_pNetworkManager->StopServer();
    }
    if (g_pMusicManager)
        g_pMusicManager->SetContext(2);
}

void AFrontEndDemoState::StartAttractWorld()
{
    if (!g_pServerWorldMapManager)
        return;
    RMLevel* level = CreateRMLevel(Gimbrel::GetAllocator(kRandomMapUseGroup));
    // The tests run in this order: a null level is never built, and a level that failed to build
    // is never loaded. Any failure ends in empty content, so the menu still has a world behind it.
    if (level && BuildAttractLevel(level, m_OpponentBonus) && g_pServerWorldMapManager->LoadFromRMLevel(level))
    {
        if (g_pCameraManager)
            g_pCameraManager->GetActiveCamera()->LookAt(kCameraPosition, kCameraTarget);
    }
    else
    {
        g_pServerWorldMapManager->CreateEmptyContent();
    }
    // The level is only the source for the load and is destroyed on success and failure alike,
    // including one left half built.
    if (level)
        DestroyRMLevel(level);
}

bool AFrontEndDemoState::BuildAttractLevel(RMLevel* level, int bonus)
{
    if (!level || !g_pRMManager)
        return false;
    // All the types are looked up before the test, so one run logs every missing name, and no room
    // is made unless all were found.
    RMRoomType* centreType = FindRoomType("basick_intc");
    RMRoomType* straightType = FindRoomType("basick_s");
    RMRoomType* spareType = FindRoomType("basick_fln");
    RMRoomType* nextToLastType = FindRoomType("basick_fch");
    RMRoomType* endType = FindRoomType("basick_endc");
    // Every arm ends in "basick_endc": without it the arms would end in rooms
    // of no type.
    if (!centreType || !straightType || !spareType || !nextToLastType || !endType)
        return false;
    RMRoom* centre = CreateRoom(level, centreType);
    if (!centre)
        return false;
    // The arm number doubles as the centre's portal number, so the centre type needs portals 0 to
    // 3. Each new room is joined by its portal 0 and passes its portal 1 on to the next.
    for (int arm = 0; arm < kArmCount; ++arm)
    {
        RMRoom* previous = centre;
        int previousPortal = arm;
        for (int j = 0; j < kArmLength; ++j)
        {
            // With kArmLength 3, j = 0 is a straight room, j = 1 the next-to-last type and j = 2
            // the end. Four arms and the centre make 13 rooms.
            RMRoomType* type = j == kArmLength - 2 ? nextToLastType : j == kArmLength - 1 ? endType : straightType;
            RMRoom* room = CreateRoom(level, type);
            if (!room)
                return false;
            ConnectRoomPortals(previous, previousPortal, room, 0, true);
            previous = room;
            previousPortal = 1;
            // Only straight rooms get props: one per arm, plus the centre below, makes five rooms
            // with one or two props each, so at most ten.
            if (type == straightType)
                AddProps(level, room);
        }
    }
    // A spawner or prop that cannot be made does not fail the build; the level is then just
    // emptier.
    AddSpawners(level, centre, bonus);
    AddProps(level, centre);
    level->Update();
    return true;
}

void AFrontEndDemoState::AddSpawners(RMLevel* level, RMRoom* centre, int bonus)
{
    // Both types must be found before either spawner is placed, but if creating the second fails,
    // the first remains.
    RMSpaceType* obstruction = FindType("spawn_obstruction", RMEntityType::StaticClassInfo());
    RMSpaceType* sphere = FindType("spawn_sphere", RMEntityType::StaticClassInfo());
    if (!obstruction || !sphere)
        return;
    bonus = ClampBonus(bonus);
    const D3DXVECTOR3 c = RoomCentre(centre);
    // The spawners hang 40 units up on opposite diagonals of the room's middle, this one at +10,
    // +10 and the sphere at -10, -10.
    RMSpace* spawner = CreateEntity(level, obstruction, centre, D3DXVECTOR3(c.x + 10.0f, c.y + 10.0f, 40.0f));
    if (!spawner)
        return;
    // A bonus of 0 gives 6 obstructions and 6 spheres; a bonus of 3 gives 12 and 9.
    spawner->GetUserData().SetInt("SpawnCount", 6 + 2 * bonus);
    spawner->GetUserData().SetFloat("InitialDelay", 1.5f);
    spawner->GetUserData().SetFloat("SpawnDelay", 3.1f);
    spawner->GetUserData().SetFloat("RandomRange", 10.0f);
    spawner = CreateEntity(level, sphere, centre, D3DXVECTOR3(c.x - 10.0f, c.y - 10.0f, 40.0f));
    if (!spawner)
        return;
    spawner->GetUserData().SetInt("SpawnCount", 6 + bonus);
    spawner->GetUserData().SetFloat("InitialDelay", 2.0f);
    spawner->GetUserData().SetFloat("SpawnDelay", 3.0f);
    spawner->GetUserData().SetFloat("RandomRange", 10.0f);
}

void AFrontEndDemoState::AddProps(RMLevel* level, RMRoom* room)
{
    RMSpaceType* type = FindType("model", RMEntityType::StaticClassInfo());
    if (!type)
        return;
    const D3DXVECTOR3 centre = RoomCentre(room);
    const int count = g_Random.GetInt(1, 2);
    int lastSign = 0;
    for (int i = 0; i < count; ++i)
    {
        // Adding half a unit in the draw's own direction keeps props off the middle line. A draw
        // of -0.3 gives x = -0.8, 8 units to one side; a second draw of -0.2 gives -0.7, which is
        // flipped to 0.7 and lands 7 units to the other.
        const float a = g_Random.GetSignedFloat();
        // Its size in [0.5, 1.5); props alternate sides.
        float x = a + 0.5f * float(Sign(a));
        if (lastSign != 0 && Sign(x) == lastSign)
            x = -x;
        lastSign = Sign(x);
        // Unlike x, y is not pushed outwards, so a prop may stand level with the middle.
        const float y = g_Random.GetSignedFloat();
        RMSpace* prop = level->CreateSpace(type->GetSpaceClass(), type, room);
        if (!prop || !level->InitialiseSpace(prop))
            return;
        prop->GetUserData().SetString("Model", kPropModels[g_Random.GetInt(0, kPropModelCount - 1)]);
        prop->SetLocalPlacement(room, D3DXVECTOR3(centre.x + 10.0f * x, centre.y + 10.0f * y, 0.0f),
                                D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    }
}
