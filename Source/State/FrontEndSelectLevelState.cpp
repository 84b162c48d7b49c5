/*
 * Runs the level-choice lobby and the host search that a joining player passes first. Both states
 * poll their dialog and the network manager in Update and end by giving the start settings away:
 * to the loading state, the level choice or the return to the demo. In the lobby the rules variant
 * decides which levels are listed. The chosen variant, level name and computer players are written
 * into the settings as they change, so Go finds them complete.
 */
#include "State/FrontEndSelectLevelState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Gui/GuiFrontEndSelectLevel.h"
#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Layout/RMLevelFile.h"
#include "Locale/LocaleManager.h"
#include "Network/NetworkManager.h"
#include "Network/Packets.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/GameLoader.h"
#include "Root/LevelList.h"
#include "Root/LevelName.h"
#include "Rules/GameRulesManager.h"
#include "State/LoadGameState.h"
#include "State/SessionStart.h"
#include "State/StateConVars.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CREATABLE(AFrontEndSelectLevelState, AFrontEndBaseState)
GIMBREL_REGISTER_CREATABLE(AFrontEndSelectHostState, AFrontEndBaseState)

namespace
{
Gimbrel::TRandom& AutomationRandom()
{
    static Gimbrel::TRandom random(std::uint32_t(std::time(nullptr)));
    return random;
}

bool Automated()
{
    return g_TestAutoServer.GetInt() != 0 || g_TestProfile.GetInt() != 0;
}

bool EscapePressed()
{
    return g_pInputManager && g_pInputManager->WasKeyPressed(KEY_ESCAPE);
}

// Peer text in the log: control characters as '?'.
std::string Printable(const char* text)
{
    std::string out = text ? text : "";
    // The cast matters where char is signed: bytes from 0x80 up would otherwise count as below
    // 0x20, and accented UTF-8 letters would turn into question marks.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

// A player as the lobby names it: its character's name, else "player".
const char* LobbyPlayerName(const APlayerInfo* player)
{
    const ACharacterInfo* character = player ? player->GetCharacterInfo() : nullptr;
    return character && character->GetName()[0] ? character->GetName() : GetLocalisedText("player");
}

// Returns a pointer into the same text: "map_canyon" gives "canyon", valid only as long as name
// is.
const char* StripMapPrefix(const char* name)
{
    return std::strncmp(name, "map_", 4) == 0 ? name + 4 : name;
}
} // namespace

// The local flag wins over the server flag for the mode, but the buttons go by the server flag
// alone. The stamp of -1 and last level of -2 make the first comparisons see a change.
// m_bConnected starts true, so that a lobby opened in client state 3 is not left at once.
AFrontEndSelectLevelState::AFrontEndSelectLevelState(AGameStartSettings* settings)
    : AFrontEndBaseState(settings, true, false), m_bConnected(true), m_bReady(false), m_bCharacterSent(false),
      m_bStarting(false), m_Countdown(0.0f), m_pDialog(nullptr), m_PlayerStamp(-1), m_LastLevel(-2),
      m_bWaitingForLevels(false), m_Mode(AGuiFrontEndSelectLevel::MODE_CLIENT)
{
    const bool local = m_pSettings && m_pSettings->m_bLocal;
    const bool host = m_pSettings && m_pSettings->m_bServer;
    m_Mode = local  ? AGuiFrontEndSelectLevel::MODE_SINGLE
             : host ? AGuiFrontEndSelectLevel::MODE_HOST
                    : AGuiFrontEndSelectLevel::MODE_CLIENT;
    m_pDialog = new AGuiFrontEndSelectLevel(m_Mode);
    if (!host)
    {
        m_pDialog->SetAIButtonsVisible(false);
        m_pDialog->SetStartVisible(false);
    }
    if (m_pSettings && m_pSettings->m_bClient && g_pClientWorldMapManager)
        g_pClientWorldMapManager->CreateMapArea();
    if (local)
        m_pDialog->SetCommentsEnabled(false);
    // Must be set before FillRulesVariants, which ends in FillLevelList: with parses pending that
    // call does nothing, and Update fills the list later.
    m_bWaitingForLevels = g_pLevelListManager && g_pLevelListManager->HasPendingParses();
    m_PlayerStamp = -1;
    RefreshPlayers();
    FillRulesVariants();
}

AFrontEndSelectLevelState::~AFrontEndSelectLevelState()
{
    delete m_pDialog;
}

void AFrontEndSelectLevelState::AddComment(int kind, const char* text, const char* sender)
{
    if (!m_pDialog->AreCommentsEnabled())
        return;
    m_pDialog->AddComment(kind, text, sender);
    const std::string line =
        kind == AGuiFrontEndSelectLevel::COMMENT_CHAT ? std::string(sender ? sender : "") + ": " + (text ? text : "")
                                                      : std::string(text ? text : "");
    LogInfo("Lobby: %s\n", Printable(line.c_str()).c_str());
}

void AFrontEndSelectLevelState::OnChatMessage(const char* text, int playerIndex)
{
    const char* sender =
        !g_pClientPlayerManager || playerIndex < 0 || playerIndex >= g_pClientPlayerManager->GetPlayerCount(0)
            ? GetLocalisedText("msg_server")
            : LobbyPlayerName(g_pClientPlayerManager->GetPlayer(playerIndex, 0));
    AddComment(AGuiFrontEndSelectLevel::COMMENT_CHAT, text, sender);
}

// The change counter makes this cheap to call in each step: the list is rebuilt only when the
// counter differs from the one stored at the last rebuild.
void AFrontEndSelectLevelState::RefreshPlayers()
{
    if (!g_pClientPlayerManager)
        return;
    const int counter = g_pClientPlayerManager->GetChangeCounter();
    if (counter == m_PlayerStamp)
        return;
    m_PlayerStamp = counter;
    m_pDialog->ClearPlayers();
    const int count = g_pClientPlayerManager->GetPlayerCount(0);
    std::string names;
    for (int i = 0; i < count; ++i)
    {
        APlayerInfo* player = g_pClientPlayerManager->GetPlayer(i, 0);
        const ACharacterInfo* character = player ? player->GetCharacterInfo() : nullptr;
        const char* name = LobbyPlayerName(player);
        const std::uint32_t colour = EnsureColourBrightness(character ? character->GetColour() : 0xFFFFFFFF);
        m_pDialog->AddPlayer(name, colour);
        if (i > 0)
            names += ", ";
        names += name;
    }
    LogInfo("Lobby players (%i): %s\n", count, Printable(names.c_str()).c_str());
}

// Settles the variant, the computers and the level list together. When the dialog can't select the
// settings' variant, it tries race_lap3, then the first entry, writes the result back and adds two
// easy computers. Otherwise the remembered computers return.
void AFrontEndSelectLevelState::FillRulesVariants()
{
    m_pDialog->ClearGameTypes();
    const int count = AServerGameRulesManager::GetVariantCount();
    // Each entry carries the variant's own index, because hidden ones leave gaps: with variant 1
    // hidden, variant 2 comes second in the list but is still selected as 2.
    for (int i = 0; i < count; ++i)
        if (!AServerGameRulesManager::IsVariantHidden(i))
            m_pDialog->AddGameType(GetLocalisedText(AServerGameRulesManager::GetVariantName(i)), i);
    // Without a GUI (a headless game) the dialog holds nothing to choose
    // from: the settings stay as they are.
    if (m_pSettings && m_pDialog->GetRootWindow() && !m_pDialog->SelectGameType(m_pSettings->m_RulesVariant))
    {
        if (!m_pDialog->SelectGameType(AServerGameRulesManager::FindVariant("race_lap3")))
            m_pDialog->SelectFirstGameType();
        m_pSettings->m_RulesVariant = m_pDialog->GetSelectedGameType();
        AddAIPlayers(0, 2);
    }
    else
        RestoreComputers();
    FillLevelList();
}

void AFrontEndSelectLevelState::SetRulesVariant(int variant)
{
    if (m_pSettings)
        m_pSettings->m_RulesVariant = variant;
    m_pDialog->SelectGameType(variant);
    FillLevelList();
}

// Needs g_pLevelListManager, which FillLevelList checks first. A null variant stands for an index
// out of range; then only levels that list no game types pass, as those fit any variant.
bool AFrontEndSelectLevelState::LevelPasses(int index, const char* variant)
{
    const RMLevelHeader* header = g_pLevelListManager->GetLevelInfo(index);
    if (!header)
        return false;
    const char* name = header->Name.c_str();
    // The settings hold 30 characters and a terminator, so a 30-character name passes and one of
    // 31 is left out; Update would otherwise store a cut name that no longer equals the level's
    // own.
    if (!IsValidLevelName(name) || std::strlen(name) > std::size_t(kMaxLevelName))
    {
        if (m_RefusedLevels.insert(index).second)
            LogWarning("Level '%s' left out of the level choice: its name is refused or longer than %i\n",
                       Printable(name).c_str(), kMaxLevelName);
        return false;
    }
    return header->GameTypes.GetCount() == 0 || (variant && header->GameTypes.Matches(variant));
}

void AFrontEndSelectLevelState::FillLevelList()
{
    if (m_bWaitingForLevels || !g_pLevelListManager || !m_pSettings)
        return;
    const int variantIndex = m_pSettings->m_RulesVariant;
    const char* variant = variantIndex >= 0 && variantIndex < AServerGameRulesManager::GetVariantCount()
                              ? AServerGameRulesManager::GetVariantName(variantIndex)
                              : nullptr;
    const int count = g_pLevelListManager->GetLevelCount();
    // Compares what the list should hold with what it holds and leaves it alone when they agree,
    // so switching between variants with the same levels keeps the selection.
    bool same = true;
    for (int j = 0; j < count && same; ++j)
        same = LevelPasses(j, variant) == m_pDialog->HasLevel(j);
    if (same)
        return;
    m_pDialog->ClearLevels();
    for (int j = 0; j < count; ++j)
        if (LevelPasses(j, variant))
        {
            const char* name = g_pLevelListManager->GetLevelInfo(j)->Name.c_str();
            m_pDialog->AddLevel(j, name, StripMapPrefix(name), true);
        }
    // After a rebuild the earlier choice is looked up by name in the settings. If the new variant
    // has dropped that level, the first one is selected, and the next Update copies its name.
    int chosen = -1;
    for (int j = 0; j < count && chosen < 0; ++j)
        if (m_pDialog->HasLevel(j) && std::strcmp(g_pLevelListManager->GetLevelInfo(j)->Name.c_str(),
                                                  m_pSettings->m_LevelName) == 0)
            chosen = j;
    if (chosen < 0 || !m_pDialog->SelectLevel(chosen))
        m_pDialog->SelectFirstLevel();
}

void AFrontEndSelectLevelState::AddAIPlayers(int difficulty, int count)
{
    if (m_bStarting || !g_pServerPlayerManager || !m_pSettings || !m_pSettings->m_bServer)
        return;
    for (int n = 0; n < count; ++n)
    {
        // Gathered again in each round, because the computer added in the round before now
        // occupies a profile too.
        int used[ABasePlayerManager::kMaxPlayers];
        int usedCount = 0;
        const int computers = g_pServerPlayerManager->GetAICount(0);
        for (int k = 0; k < computers && usedCount < ABasePlayerManager::kMaxPlayers; ++k)
            if (APlayerInfo* player = g_pServerPlayerManager->GetAIPlayer(k, 0))
                used[usedCount++] = player->GetAIProfile();
        const int profile = difficulty == 0   ? PickEasyProfile(used, usedCount)
                            : difficulty == 1 ? PickMediumProfile(used, usedCount)
                                              : PickHardProfile(used, usedCount);
        if (profile < 0 || !g_pServerPlayerManager->AddAIPlayer(profile))
            break;
    }
    RememberComputers();
    RefreshPlayers();
}

// Rewrites the stored list from the server's players, so it has to follow each addition or
// removal. Computers beyond kMaxComputers stay in the lobby but are not remembered.
void AFrontEndSelectLevelState::RememberComputers()
{
    if (!g_pServerPlayerManager || !m_pSettings || !m_pSettings->m_bServer)
        return;
    const int count = std::min(g_pServerPlayerManager->GetAICount(0), AGameStartSettings::kMaxComputers);
    m_pSettings->m_ComputerCount = 0;
    for (int k = 0; k < count; ++k)
        if (const APlayerInfo* player = g_pServerPlayerManager->GetAIPlayer(k, 0))
            m_pSettings->m_ComputerProfiles[m_pSettings->m_ComputerCount++] = player->GetAIProfile();
}

// Acts only while the lobby has no computers, so a second call can't double them. The stored count
// is clamped before it limits the array index; -1 adds none.
void AFrontEndSelectLevelState::RestoreComputers()
{
    if (!g_pServerPlayerManager || !m_pSettings || !m_pSettings->m_bServer || m_bStarting ||
        g_pServerPlayerManager->GetAICount(0) > 0)
        return;
    const int count = std::clamp(m_pSettings->m_ComputerCount, 0, AGameStartSettings::kMaxComputers);
    for (int k = 0; k < count; ++k)
        if (!g_pServerPlayerManager->AddAIPlayer(m_pSettings->m_ComputerProfiles[k]))
            break;
    RefreshPlayers();
}

// Only sets the clock; Update counts it down in the same step. A single-player game begins at 0,
// so it reaches Go at once. A repeated Start does not set the clock back.
void AFrontEndSelectLevelState::StartCountdown()
{
    if (m_bStarting)
        return;
    m_bStarting = true;
    if (m_Mode == AGuiFrontEndSelectLevel::MODE_SINGLE)
        m_Countdown = 0.0f;
    else
    {
        m_Countdown = kNetworkCountdown;
        AddComment(AGuiFrontEndSelectLevel::COMMENT_SYSTEM, GetLocalisedText("lobby_starting"), nullptr);
    }
}

// Taking the settings leaves m_pSettings null, so the base destructor doesn't delete what the
// loading state now holds. Update calls this last and uses no member afterwards.
void AFrontEndSelectLevelState::Go()
{
    if (g_pClientStateManager)
        g_pClientStateManager->SetState(new ALoadGameState(TakeStartSettings(), true));
}

// The order of the steps matters. The dialog is updated before its selections are read, the level
// name is stored before a start is considered, and leaving is decided first, so Quit or a lost
// connection beats Start in the same step.
void AFrontEndSelectLevelState::Update(float dt)
{
    // 1-2: the level list once parsed, the players.
    if (m_bWaitingForLevels && g_pLevelListManager && !g_pLevelListManager->HasPendingParses())
    {
        m_bWaitingForLevels = false;
        FillLevelList();
    }
    RefreshPlayers();

    // 3: the connection.
    const int clientState = g_pNetworkManager ? g_pNetworkManager->GetClientState() : 0;
    // State 4 confirms the connection, and the character is offered in each step until
    // SendCharacterInfo succeeds. State 3 leaves the flags as they were. Any other value,
    // including 0 without a network manager, makes step 9 leave the lobby.
    if (clientState == 4)
    {
        m_bConnected = m_bReady = true;
        // Sent once the network has given this client its slot.
        if (!m_bCharacterSent && g_pClientPlayerManager && m_pSettings)
            m_bCharacterSent = g_pClientPlayerManager->SendCharacterInfo(&m_pSettings->m_Character);
    }
    else if (clientState != 3)
        m_bConnected = m_bReady = false;

    // 4-5: the dialog and the chat line (the GUI has keys only from states
    // that pass them on).
    m_pDialog->Update();
    if (m_pDialog->AreCommentsEnabled() && g_pGuiManager)
        g_pGuiManager->InjectKeyboard();
    if (const char* comment = m_pDialog->GetComment())
    {
        const std::string text = comment;
        m_pDialog->ClearComment();
        APacketChat::Send(text.c_str());
    }

    // 6-7: the wanted variant, the chosen level into the settings.
    const int wanted = Automated() ? 0 : m_pDialog->GetSelectedGameType();
    const int level = m_pDialog->GetSelectedLevel();
    // A variant change in step 10 may select another level, but that branch excludes a start, so
    // the next Update stores the name here before Start can count.
    if (level != m_LastLevel)
    {
        m_LastLevel = level;
        if (level >= 0 && m_pSettings && g_pLevelListManager && level < g_pLevelListManager->GetLevelCount())
            if (const RMLevelHeader* header = g_pLevelListManager->GetLevelInfo(level))
            {
                std::strncpy(m_pSettings->m_LevelName, header->Name.c_str(), kMaxLevelName);
                m_pSettings->m_LevelName[kMaxLevelName] = '\0';
            }
    }

    // 8: test automation.
    bool addAI = false, autoStart = false;
    if (Automated())
    {
        // The profile run fills up to 20 computers and then starts. The automatic server draws a
        // new target in each step and, when it adds nobody, starts with a chance of 0.01, on
        // average after about 100 such steps.
        const bool profile = g_TestProfile.GetInt() != 0;
        const int target = profile ? kProfileComputerPlayers : AutomationRandom().GetInt(0, 25);
        const float probability = profile ? 1.0f : 0.01f;
        addAI = g_pServerPlayerManager && g_pServerPlayerManager->GetAICount(0) < target;
        if (!addAI)
            autoStart = AutomationRandom().GetFloat() < probability;
        m_pDialog->SelectFirstLevel();
    }

    // 9: leaving.
    if (!m_bConnected || m_pDialog->WasQuitClicked() || EscapePressed())
    {
        if (g_pGameLoader)
            g_pGameLoader->ReturnToDemo(TakeStartSettings());
        return;
    }

    // 10: the first that applies.
    bool go = false;
    const bool host = m_pSettings && m_pSettings->m_bServer;
    const bool startClicked = m_pDialog->WasStartClicked();
    const bool easy = m_pDialog->WasAddEasyAIClicked();
    const bool medium = m_pDialog->WasAddMediumAIClicked();
    const bool hard = m_pDialog->WasAddHardAIClicked();
    const bool remove = m_pDialog->WasRemoveAIClicked();
    // One action is handled per step, and a variant change comes before the buttons. With -1 the
    // dialog has nothing selected, so the settings' variant is put back. Changes during the
    // countdown are not applied.
    if (m_pSettings && wanted != m_pSettings->m_RulesVariant)
    {
        if (!m_bStarting)
        {
            if (wanted == -1)
                m_pDialog->SelectGameType(m_pSettings->m_RulesVariant);
            else
                SetRulesVariant(wanted);
        }
    }
    else if (easy || addAI)
        AddAIPlayers(0, 1);
    else if (medium)
        AddAIPlayers(1, 1);
    else if (hard)
        AddAIPlayers(2, 1);
    else if (remove)
    {
        if (!m_bStarting && host && g_pServerPlayerManager)
        {
            g_pServerPlayerManager->RemoveAIPlayer(0);
            RememberComputers();
            RefreshPlayers();
        }
    }
    else if ((startClicked || autoStart) && host)
        StartCountdown();
    else if (!host && g_pClientGameRulesManager)
    {
        // A client has no Start of its own; it loads once the local player's rules state leaves
        // phase 0.
        const AGameRulesState* rules = g_pClientGameRulesManager->GetState(GetLocalPlayerTable());
        go = rules && rules->GetPhase() != 0;
    }

    // 11: the countdown.
    if (m_bStarting)
    {
        // A notice appears when the rounded value changes. From 2.99 the clock passes below 2.5,
        // 1.5 and 0.5, where rounding gives 2, 1 and 0, which show lobby_starting_3, _2 and _1.
        // Loading follows about half a second after the last.
        const float old = std::round(m_Countdown);
        m_Countdown -= dt;
        const float now = std::round(m_Countdown);
        if (now != old)
            AddComment(AGuiFrontEndSelectLevel::COMMENT_SYSTEM,
                       GetLocalisedText(now == 2.0f   ? "lobby_starting_3"
                                        : now == 1.0f ? "lobby_starting_2"
                                                      : "lobby_starting_1"),
                       nullptr);
        if (m_Countdown <= 0.0f)
            go = true;
    }

    // 12.
    if (go)
        Go();
}

// Update never sees -1 as a client state, so its first call counts as a change and fills the list
// even when no host has been found.
AFrontEndSelectHostState::AFrontEndSelectHostState(AGameStartSettings* settings)
    : AFrontEndBaseState(settings, true, false), m_pDialog(new AGuiFrontEndSelectHost), m_LastClientState(-1),
      m_HostCountSeen(0)
{
}

AFrontEndSelectHostState::~AFrontEndSelectHostState()
{
    delete m_pDialog;
}

void AFrontEndSelectHostState::RefreshHostList(bool searching)
{
    m_pDialog->ClearHosts();
    const int count = g_pNetworkManager ? g_pNetworkManager->GetHostCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        char name[kMaxHostText + 1] = {};
        char address[kMaxHostText + 1] = {};
        g_pNetworkManager->GetHostName(i, name, sizeof name);
        g_pNetworkManager->GetHostAddressText(i, address, sizeof address);
        std::string line = std::string(name) + " (" + address + ")";
        // A 90-byte name with a 15-byte address makes 108 bytes with the brackets and space, and
        // is cut to 100.
        if (line.size() > std::size_t(kMaxHostText))
            line.resize(kMaxHostText);
        m_pDialog->AddHost(line.c_str(), i, true);
    }
    // The notice carries index -1, which Update's range check refuses. During the search it stands
    // below the hosts found so far; afterwards only an empty list gets one.
    if (searching || count == 0)
        m_pDialog->AddHost(GetLocalisedText(searching ? "hosts_searching" : "hosts_nonefound"), -1, false);
}

// The list is rebuilt only when the client state or host count changes, since each rebuild clears
// it first. State 1 is shown as searching and 2 as the finished list; any other state returns to
// the demo.
void AFrontEndSelectHostState::Update(float dt)
{
    const int state = g_pNetworkManager ? g_pNetworkManager->GetClientState() : 0;
    m_pDialog->Update(dt);
    bool changed = state != m_LastClientState;
    m_LastClientState = state;
    const int count = g_pNetworkManager ? g_pNetworkManager->GetHostCount() : 0;
    if (count != m_HostCountSeen)
    {
        m_HostCountSeen = count;
        changed = true;
    }
    bool failed = false;
    if (state == 1)
    {
        if (changed)
            RefreshHostList(true);
    }
    else if (state == 2)
    {
        if (changed)
            RefreshHostList(false);
    }
    else
        failed = true;

    const bool start = m_pDialog->WasStartClicked() || g_TestAutoClient.GetInt() != 0;
    if (m_pDialog->WasQuitClicked() || EscapePressed() || failed)
    {
        if (g_pGameLoader)
            g_pGameLoader->ReturnToDemo(TakeStartSettings());
        return;
    }
    // State 2 also proves that g_pNetworkManager exists, as the state reads 0 without it. The
    // automatic client takes host 0. An index outside the list or a failed connection returns to
    // the demo.
    if (start && state == 2)
    {
        const int i = g_TestAutoClient.GetInt() != 0 ? 0 : m_pDialog->GetSelectedHost();
        if (i >= 0 && i < count && g_pNetworkManager->ConnectToHost(i))
            ShowLevelChoice(TakeStartSettings());
        else if (g_pGameLoader)
            g_pGameLoader->ReturnToDemo(TakeStartSettings());
    }
}
