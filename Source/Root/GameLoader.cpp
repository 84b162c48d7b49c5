/*
 * Moves the program between the front end, a running game and a restart. Each transition follows
 * the same path: UnloadGame tears down the old game, the start settings leave the loader, and a
 * new client state is created that takes them over. The settings have one owner at a time, either
 * the loader or the state they were handed to, so a path that finds no client state manager
 * deletes them itself. Unloading deletes the current game states, so a state that calls in here
 * must not touch its own members afterwards.
 */
#include "Root/GameLoader.h"

#include <cstring>

#include "Network/NetworkManager.h"
#include "Network/NetworkRecorder.h"
#include "Particle/ParticleSystemManager.h"
#include "Player/Character/CharacterManager.h"
#include "Player/PlayerManager.h"
#include "Root/ConsoleManager.h"
#include "Root/EventHook.h"
#include "Root/GameState.h"
#include "Rules/GameRulesManager.h"
#include "Sound/MusicManager.h"
#include "Sound/SoundManager.h"
#include "State/CampaignLobbyState.h"
#include "State/FrontEndDemoState.h"
#include "State/FrontEndStates.h"
#include "State/LevelBuilderState.h"
#include "State/FrontEndSelectLevelState.h"
#include "State/LoadGameState.h"
#include "State/PlayTestHooks.h"
#include "World/WorldMapManager.h"

AGameLoader* g_pGameLoader = nullptr;

GIMBREL_REGISTER_CLASS_EX(AGameLoader, ACommonManager, GIMBREL_FACTORY(AGameLoader), 1, 0,
                          &g_pGameLoader, nullptr)

AGameStartSettings::AGameStartSettings()
    : m_RecordDemoName(Gimbrel::TStdAllocator<char>(Gimbrel::GetAllocator(7))),
      m_PlaybackDemoName(Gimbrel::TStdAllocator<char>(Gimbrel::GetAllocator(7))), m_RulesVariant(-1),
      m_bServer(false), m_bClient(false), m_bLocal(false), m_bCampaign(false), m_bLevelBuilder(false),
      m_bWatchDemo(false), m_bGhostDemo(false), m_bAutoRecord(false), m_CampaignIndex(-1),
      m_CampaignLevel(-1), m_ComputerProfiles{}, m_ComputerCount(-1)
{
    // A terminator in the first byte makes the level name an empty string; the other 31 bytes stay
    // unset.
    m_LevelName[0] = '\0';
}

AGameStartSettings::~AGameStartSettings()
{
    // clear() alone keeps the string's capacity, so shrink_to_fit() follows to ask for the memory
    // back.
    m_PlaybackDemoName.clear();
    m_PlaybackDemoName.shrink_to_fit();
    m_RecordDemoName.clear();
    m_RecordDemoName.shrink_to_fit();
    m_SessionAddress.Release();
}

AGameLoader::AGameLoader() : m_pSettings(nullptr)
{
    g_pGameLoader = this;
}

// Settings that were never taken still belong to the loader and go with it.
AGameLoader::~AGameLoader()
{
    delete m_pSettings;
    m_pSettings = nullptr;
    g_pGameLoader = nullptr;
}

namespace
{
// The event record of a world unload: the loader that raised it.
struct AWorldUnloadEvent
{
    AGameLoader* m_pLoader;
};
} // namespace

// A partial unload ends the level but keeps the network session, the players and the stored
// session address, so that a restart or a return to the lobby can carry on with them. A full
// unload drops those as well. Each manager is tested because a side may not exist.
void AGameLoader::UnloadGame(bool full)
{
    AWorldUnloadEvent event = {this};
    // Raised first, while the maps and states still exist for the hooks to look at. The record
    // lives on this stack frame, so a hook must not keep its address.
    BroadcastEvent(g_WorldUnloadHooks, &event);

    if (g_pNetworkManager)
    {
        g_pNetworkManager->StopRecording();
        g_pNetworkManager->StopPlayback();
    }
    if (full)
    {
        if (m_pSettings)
            m_pSettings->m_SessionAddress.Release();
        if (g_pNetworkManager)
        {
            g_pNetworkManager->Disconnect();
            g_pNetworkManager->StopServer();
        }
    }
    if (g_pClientWorldMapManager)
        g_pClientWorldMapManager->Unload();
    if (g_pServerWorldMapManager)
        g_pServerWorldMapManager->Unload();
    // Pops and deletes the client's states, after the maps have been unloaded; a state's
    // destructor must not count on a loaded map.
    if (g_pClientStateManager)
        g_pClientStateManager->SetState(nullptr);
    if (g_pServerStateManager)
        g_pServerStateManager->SetState(nullptr);
    if (full)
    {
        if (g_pClientPlayerManager)
            g_pClientPlayerManager->ClearAll();
        if (g_pServerPlayerManager)
            g_pServerPlayerManager->ClearAll();
    }
    if (g_pServerGameRulesManager)
        g_pServerGameRulesManager->ClearRules();
    if (g_pParticleSystemManager)
        g_pParticleSystemManager->StopAllNonAutoRun();
    if (g_pSoundManager)
        g_pSoundManager->StopAllSounds();
}

// The caller must delete the result or pass it on. A second call in a row returns null.
AGameStartSettings* AGameLoader::TakeStartSettings()
{
    AGameStartSettings* settings = m_pSettings;
    m_pSettings = nullptr;
    return settings;
}

// Starts again with the stored settings, which survive the partial unload. Afterwards the loader
// holds none until SetStartSettings is called again.
void AGameLoader::RestartGame()
{
    UnloadGame(false);
    if (g_pClientWorldMapManager)
        g_pClientWorldMapManager->CreateMapArea();
    AGameStartSettings* settings = TakeStartSettings();
    if (g_pClientStateManager)
        g_pClientStateManager->SetState(new ALoadGameState(settings, false));
    else
        delete settings;
}

void AGameLoader::ReturnToDemo(AGameStartSettings* settings)
{
    UnloadGame(true);
    // The given settings may be the stored ones.
    if (m_pSettings != settings)
        delete m_pSettings;
    // Cleared in both cases: the old settings are either deleted or about to belong to the new
    // state. A pointer left here would be deleted a second time by SetStartSettings or the
    // destructor.
    m_pSettings = nullptr;
    if (!settings)
        settings = new AGameStartSettings();
    if (g_pCharacterManager)
    {
        // A negative index means there is no active character, and 0 is a valid one. Without one
        // the settings keep the character they came with.
        const int index = g_pCharacterManager->LoadActiveCharacter();
        if (index >= 0)
        {
            if (ACharacterInfo* character = g_pCharacterManager->GetCharacter(index))
                settings->m_Character = *character;
        }
    }
    if (g_pClientStateManager)
        g_pClientStateManager->SetState(new AFrontEndDemoState(settings));
    else
        delete settings;
}

// Picks the screen that follows a finished game: the level builder, the campaign lobby or the
// level choice, in that order. With no character or no stored settings it falls back to the demo
// front end with fresh settings.
void AGameLoader::ReturnFromGame(AGameResult result)
{
    // A level-builder test run goes back to the builder, which needs no
    // character.
    const bool builderRun = m_pSettings && m_pSettings->m_bLevelBuilder;
    // For a builder run the test stops at builderRun, so no character is loaded.
    const bool hasCharacter =
        builderRun || (g_pCharacterManager && g_pCharacterManager->LoadActiveCharacter() >= 0);
    if (!hasCharacter || !m_pSettings)
    {
        ReturnToDemo(nullptr);
        return;
    }

    UnloadGame(false);
    if (g_pMusicManager)
        g_pMusicManager->SetContext(2);

    AGameStartSettings* settings = TakeStartSettings();
    // Both flags describe the run that just ended. They are copied before being cleared, because
    // the campaign branch still needs them once the settings have been reset for the next game.
    const bool autoRecorded = settings->m_bAutoRecord;
    const bool watchedDemo = settings->m_bWatchDemo;
    settings->m_bAutoRecord = false;
    settings->m_bWatchDemo = false;
    settings->m_bGhostDemo = false;

    if (!g_pClientStateManager)
    {
        delete settings;
        return;
    }

    if (settings->m_bLevelBuilder)
    {
        g_pClientStateManager->SetState(new ALevelBuilderGameState(settings));
    }
    else if (settings->m_bCampaign)
    {
        // The lobby now belongs to the state manager, but the pointer stays usable below while the
        // lobby is on the stack.
        AFrontEndCampaignLobbyState* lobby = new AFrontEndCampaignLobbyState(settings);
        g_pClientStateManager->SetState(lobby);
        char demoName[500];
        // The order matters. Results are applied for a valid run that was not a watched demo, even
        // if cheats were used or nothing was recorded; the tests after ApplyLevelResults decide
        // only whether the recording is kept as the level's demo.
        if (result.m_bValid && !watchedDemo && lobby->ApplyLevelResults(result) && !g_bCheatsUsed &&
            autoRecorded && lobby->GetLevelDemoName(demoName, sizeof(demoName), -1))
        {
            ANetworkRecorder::CopyDemo("autorecord", demoName);
            // Refreshed after the copy, so that the lobby can take the new demo into account.
            lobby->Refresh();
        }
    }
    else
    {
        g_pClientStateManager->SetState(new AFrontEndSelectLevelState(settings));
    }
}

void AGameLoader::SetStartSettings(AGameStartSettings* settings)
{
    // Handing back the stored settings must not delete them.
    if (settings == m_pSettings)
        return;
    // Passing null deletes the stored settings and leaves the loader with none.
    delete m_pSettings;
    m_pSettings = settings;
}

void AGameLoader::StartFrontEnd()
{
    if (g_pConsoleManager)
        g_pConsoleManager->SaveSettings();
    if (g_pSoundManager)
    {
        g_pSoundManager->LoadSoundSet("frontend");
        g_pSoundManager->LoadSoundSet("game");
    }
    if (g_pParticleSystemManager)
    {
        g_pParticleSystemManager->LoadLevelParticles("frontend");
        g_pParticleSystemManager->LoadLevelParticles("general");
    }
    // A test game replaces the front end entirely. The sounds and particles are loaded before this
    // test, so both routes have them.
    if (StartTestGameFromEnvironment())
        return;
    ReturnToDemo(nullptr);
}
