/*
 * Runs the campaign lobby: it lists the campaigns and levels with the character's medals, starts
 * the chosen level and later records its result. The character inside the start settings is the
 * shared state; the panels are filled from it, and changes to it are saved and sent on. Update
 * polls the panels, makes the character follow the campaign shown, copies the selected level into
 * the settings and calls StartLevel, which passes the settings to the loading state.
 * ApplyLevelResults writes a result into the character's record, rebuilds the lists and pushes the
 * win state when a medal has improved.
 */
#include "State/CampaignLobbyState.h"

#include <CEGUI/Window.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Gimbrel/Log.h"
#include "Gui/CampaignLevelDialog.h"
#include "Gui/FrontEndMenus.h"
#include "Gui/GuiFrontEndCharacterInfo.h"
#include "Input/InputManager.h"
#include "Locale/LocaleManager.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkRecorder.h"
#include "Player/Campaign.h"
#include "Player/CampaignManager.h"
#include "Player/CampaignProgress.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Player/PlayerManager.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "Root/LevelList.h"
#include "Rules/CheatFlags.h"
#include "Rules/GameRulesManager.h"
#include "State/CampaignWinState.h"
#include "State/LoadGameState.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CREATABLE(AFrontEndCampaignLobbyState, AFrontEndBaseState)

const char* AFrontEndCampaignLobbyState::MedalText(int medal)
{
    // Medals count from 1, so medal 1 reads the first key. 0 and values such as the 10000 of
    // CampaignMedal give an empty text.
    static const char* const kKeys[3] = {"rank_bronze", "rank_silver", "rank_gold"};
    return medal >= 1 && medal <= 3 ? GetLocalisedText(kKeys[medal - 1]) : "";
}

namespace
{
// Client connection states of the network manager.
constexpr int kClientConnecting = 3;
constexpr int kClientConnected = 4;
constexpr int kKeyLeftCtrl = 29;
constexpr int kKeyRightCtrl = 157;

// Reads whether the key is held at this moment, not whether it was just pressed. Without an input
// manager no key counts as held.
bool KeyDown(int code)
{
    return g_pInputManager && g_pInputManager->IsDown(code, g_pInputManager->GetCurrentSnapshot());
}

// A demo name becomes a file name in "demos": no separators, no control
// characters.
bool IsSafeDemoName(const char* name)
{
    // The bytes are read as unsigned so that those above 0x7F, as in UTF-8 names, pass. As signed
    // values they would be negative and fail the test for control characters.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
        if (*c == '/' || *c == '\\' || *c < 0x20 || *c == 0x7F)
            return false;
    return true;
}
} // namespace

// Takes the given settings or makes new ones, then builds the panels and fills them. The level
// panel comes first because the other two attach to its root window.
AFrontEndCampaignLobbyState::AFrontEndCampaignLobbyState(AGameStartSettings* settings)
    : AFrontEndBaseState(settings ? settings : new AGameStartSettings(), true), m_bConnected(true), m_bReady(false),
      m_bCharacterSent(false), m_SelectedLevel(-1), m_pPanel(nullptr), m_pCharacterPanel(nullptr),
      m_pGoPanel(nullptr), m_pWarnedCampaign(nullptr)
{
    // Settings that have been through StartLevel can carry the opposite values from a watched demo
    // or a ghost run, so the lobby sets its own.
    m_pSettings->m_bServer = true;
    m_pSettings->m_bWatchDemo = false;
    m_pSettings->m_bGhostDemo = false;

    m_pPanel = new AGuiFrontEndSelectCampaignLevel();
    m_pCharacterPanel = new AGuiFrontEndCharacterInfo(1, m_pPanel->GetRootWindow());
    m_pGoPanel = new AGuiFrontEndGoPanel(m_pPanel->GetRootWindow());
    ShowCharacter();

    if (m_pSettings->m_bClient && g_pClientWorldMapManager)
        g_pClientWorldMapManager->CreateMapArea();
    FillCampaigns(CurrentCampaign());
    // -1 means that no level was chosen before. The member must be set ahead of ShowLevelInfo,
    // which reads it.
    if (m_pSettings->m_CampaignLevel != -1)
    {
        m_SelectedLevel = m_pSettings->m_CampaignLevel;
        m_pPanel->SelectLevel(m_SelectedLevel);
        ShowLevelInfo();
    }
    // The count is read once, before the first removal, so the loop makes exactly that many calls
    // while the list shrinks.
    if (g_pServerPlayerManager)
        for (int i = g_pServerPlayerManager->GetAICount(0); i > 0; --i)
            g_pServerPlayerManager->RemoveAIPlayer(0);
}

AFrontEndCampaignLobbyState::~AFrontEndCampaignLobbyState()
{
    // The panel's root takes the other panels' windows with it: they go
    // first, while their windows still exist.
    delete m_pGoPanel;
    delete m_pCharacterPanel;
    delete m_pPanel;
}

// The panel is hidden rather than destroyed, so its lists are still there when a child, such as
// the win state pushed by ApplyLevelResults, goes away again.
void AFrontEndCampaignLobbyState::OnChildPushed(AGameState*)
{
    if (m_pPanel->GetRootWindow())
        m_pPanel->GetRootWindow()->hide();
}

void AFrontEndCampaignLobbyState::OnChildPopped(AGameState*)
{
    if (m_pPanel->GetRootWindow())
        m_pPanel->GetRootWindow()->show();
}

// Record of the campaign the character is currently on. Callers test it for null before use.
const ACharacterCampaignInfo* AFrontEndCampaignLobbyState::CurrentCampaignInfo() const
{
    const ACharacterInfo& character = m_pSettings->m_Character;
    return character.GetCampaignInfoAt(character.GetCurrentCampaign());
}

const ACampaign* AFrontEndCampaignLobbyState::CurrentCampaign() const
{
    const ACharacterCampaignInfo* record = CurrentCampaignInfo();
    return record ? record->GetCampaign() : nullptr;
}

// The campaign picked in the panel's list. It can differ from CurrentCampaign until Update notices
// and calls SelectCampaign.
const ACampaign* AFrontEndCampaignLobbyState::ShownCampaign() const
{
    const int id = m_pPanel->GetSelectedCampaign();
    return id >= 0 && g_pCampaignManager ? g_pCampaignManager->GetCampaign(id) : nullptr;
}

// The campaign is worth its weakest stage: stage medals 3, 2 and 3 give 2, and one stage at 0
// gives 0. The result is 10000 when there is no campaign or it has no stages.
int AFrontEndCampaignLobbyState::CampaignMedal() const
{
    const ACharacterCampaignInfo* record = CurrentCampaignInfo();
    const ACampaign* campaign = record ? record->GetCampaign() : nullptr;
    if (!campaign || campaign->GetStageCount() == 0)
        return 10000;
    int medal = 10000;
    for (int s = 0; s < campaign->GetStageCount(); ++s)
        medal = std::min(medal, record->GetStageMedal(s));
    return medal;
}

// Passes the medals and times on by level index. A level without a record still takes its place,
// with medal 0 and time -1, so that later entries do not shift.
void AFrontEndCampaignLobbyState::ShowCharacter()
{
    const ACharacterInfo& character = m_pSettings->m_Character;
    m_pCharacterPanel->SetCharacter(character);
    const ACharacterCampaignInfo* record = CurrentCampaignInfo();
    const ACampaign* campaign = record ? record->GetCampaign() : nullptr;
    if (!campaign)
        return;
    std::vector<int> medals;
    std::vector<float> times;
    for (int i = 0; i < record->GetLevelCount(); ++i)
    {
        const ACharacterCampaignLevelInfo* level = record->GetLevelInfo(i);
        medals.push_back(level ? level->Medal : 0);
        times.push_back(level ? level->TimeValue : -1.0f);
    }
    const std::string title = campaign->GetTitle();
    m_pCharacterPanel->SetCampaignRecord(title.c_str(), medals.data(), times.data(), int(medals.size()));
}

void AFrontEndCampaignLobbyState::SaveCharacter()
{
    if (g_pCharacterManager)
        g_pCharacterManager->SaveCharacter(&m_pSettings->m_Character);
}

void AFrontEndCampaignLobbyState::SendCharacter()
{
    if (g_pClientPlayerManager)
        g_pClientPlayerManager->SendCharacterInfo(&m_pSettings->m_Character);
}

void AFrontEndCampaignLobbyState::SelectCampaign(const ACampaign* campaign)
{
    // The character is changed first, so that the display, the saved file and the copy sent out
    // are made from the same state.
    m_pSettings->m_Character.GetCampaignInfo(campaign);
    ShowCharacter();
    SaveCharacter();
    SendCharacter();
}

// Lists the campaigns under their manager index, which is what ShownCampaign uses to find them
// again. If the preferred one is not in the list, the first campaign is selected and the character
// is switched to it, so that panel and character agree.
void AFrontEndCampaignLobbyState::FillCampaigns(const ACampaign* preferred)
{
    m_pPanel->ClearCampaigns();
    const int count = g_pCampaignManager ? g_pCampaignManager->GetCampaignCount() : 0;
    int preferredId = -1;
    for (int i = 0; i < count; ++i)
    {
        const ACampaign* campaign = g_pCampaignManager->GetCampaign(i);
        const std::string title = campaign ? campaign->GetTitle() : "";
        m_pPanel->AddCampaign(i, title.c_str());
        if (campaign && campaign == preferred)
            preferredId = i;
    }
    if (preferredId >= 0)
    {
        m_pPanel->SelectCampaign(preferredId);
        FillLevels();
        return;
    }
    if (count == 0)
        m_pPanel->SelectFirstCampaign();
    else
    {
        m_pPanel->SelectFirstCampaign();
        SelectCampaign(g_pCampaignManager->GetCampaign(0));
    }
    FillLevels();
}

void AFrontEndCampaignLobbyState::FillLevels()
{
    // The levels come from the campaign shown but the medals from the character's current one, so
    // the two must match before this runs. That is why Update calls SelectCampaign first.
    const ACampaign* campaign = ShownCampaign();
    m_pPanel->ClearLevels();
    const ACharacterCampaignInfo* record = CurrentCampaignInfo();
    if (!campaign || !record)
        return;
    char number[16];
    for (int s = 0; s < campaign->GetStageCount(); ++s)
    {
        const ACampaignStage* stage = campaign->GetStage(s);
        const bool unlocked = record->IsStageUnlocked(s);
        const int stageMedal = record->GetStageMedal(s);
        std::snprintf(number, sizeof number, "%i", s + 1);
        const std::string medalText = MedalText(stageMedal);
        // A locked stage is shown as locked whatever medal its record holds.
        const char* key = !unlocked ? "stage_locked" : stageMedal >= 1 && stageMedal <= 3 ? "stage_completed"
                                                                                          : "stage_unlocked";
        const std::string heading = FormatLocalisedText(GetLocalisedText(key), number, medalText.c_str());
        m_pPanel->AddHeading(heading.c_str());
        for (int k = 0; k < stage->LevelCount; ++k)
        {
            // Stages hold consecutive runs of the campaign's levels: with a first level of 6, the
            // third entry is level 8.
            const int level = stage->FirstLevel + k;
            const ACampaignLevel* entry = campaign->GetLevel(level);
            if (!entry)
                continue;
            const ACharacterCampaignLevelInfo* info = record->GetLevelInfo(level);
            const int medal = info ? info->Medal : 0;
            const float time = info ? info->TimeValue : -1.0f;
            // Levels are lettered within their stage, so the third is 'c'. Past 26 the letter
            // stays at 'z' instead of running into other characters.
            const char letter[2] = {char(k < 26 ? 'a' + k : 'z'), 0};
            const char* levelTitle = campaign->GetLevelTitle(level, true);
            const std::string title = levelTitle ? levelTitle : entry->LevelName;
            const std::string levelMedal = MedalText(medal);
            const char* levelKey = !unlocked ? "level_locked" : medal >= 1 && medal <= 3 ? "level_completed"
                                                                                        : "level_unlocked";
            const std::string caption =
                FormatLocalisedText(GetLocalisedText(levelKey), number, letter, title.c_str(), levelMedal.c_str());
            const std::string file = std::string("map_") + entry->LevelName;
            m_pPanel->AddLevel(level, file.c_str(), caption.c_str(), unlocked, medal, time, HasLevelDemo(level));
        }
    }
    // Clearing the list dropped the selection, so the remembered level is selected again.
    m_pPanel->SelectLevel(m_SelectedLevel);
}

// Fills the detail texts for the selected level. Without a campaign or a record for that level it
// returns early and the texts stay as they were.
void AFrontEndCampaignLobbyState::ShowLevelInfo()
{
    const ACharacterCampaignInfo* record = CurrentCampaignInfo();
    const ACampaign* campaign = record ? record->GetCampaign() : nullptr;
    const ACharacterCampaignLevelInfo* info = record ? record->GetLevelInfo(m_SelectedLevel) : nullptr;
    if (!campaign || !info)
        return;
    const int medal = info->Medal;
    // A negative time stands for no recorded result and must not reach the formatter.
    const float time = info->TimeValue < 0.0f ? 0.0f : info->TimeValue;
    const int stage = campaign->GetStageOfLevel(m_SelectedLevel);
    // The limit comes from the variant in the settings, not from the level itself. Update
    // therefore calls SetSettingsLevel first when the selection changes.
    float limit = AServerGameRulesManager::GetVariantValue(m_pSettings->m_RulesVariant);
    if (limit < 0.0f)
        limit = 0.0f;
    static const char* const kStatus[4] = {"rank_open", "rank_bronze", "rank_silver", "rank_gold"};
    // The lock is tested before the medal, and a medal outside 0 to 3 also shows as locked, which
    // keeps the index inside kStatus.
    const char* key = !record->IsStageUnlocked(stage) ? "rank_locked"
                      : medal >= 0 && medal <= 3      ? kStatus[medal]
                                                      : "rank_locked";
    // An open or locked level has no time worth showing, so the field is emptied instead of
    // reading zero.
    const bool hideTime = std::strcmp(key, "rank_open") == 0 || std::strcmp(key, "rank_locked") == 0;
    const char* levelTitle = campaign->GetLevelTitle(m_SelectedLevel, true);
    m_pPanel->SetLevelName(levelTitle ? levelTitle : "");
    m_pPanel->SetLevelStatus(GetLocalisedText(key));
    char buffer[64];
    m_pPanel->SetLevelTime(hideTime ? "" : FormatTimeText(time, buffer, int(sizeof buffer)));
    m_pPanel->SetLevelTotalTime(FormatTimeText(limit, buffer, int(sizeof buffer)));
}

void AFrontEndCampaignLobbyState::Refresh()
{
    FillCampaigns(CurrentCampaign());
    ShowLevelInfo();
}

// Copies the selected level's name and rules variant into the settings, with a negative variant
// stored as 0. If the level cannot be found, the previous values stay.
void AFrontEndCampaignLobbyState::SetSettingsLevel()
{
    const ACampaign* campaign = CurrentCampaign();
    const ACampaignLevel* level = campaign ? campaign->GetLevel(m_SelectedLevel) : nullptr;
    if (!level)
        return;
    std::snprintf(m_pSettings->m_LevelName, ACampaignLevel::kNameSize, "%s", level->LevelName);
    const int variant = level->GetRulesVariant();
    m_pSettings->m_RulesVariant = variant < 0 ? 0 : variant;
}

void AFrontEndCampaignLobbyState::AddLevelOpponents()
{
    const ACampaign* campaign = CurrentCampaign();
    const ACampaignLevel* level = campaign ? campaign->GetLevel(m_SelectedLevel) : nullptr;
    if (!level || !g_pServerPlayerManager)
        return;
    for (int i = 0; i < level->OpponentCount; ++i)
        g_pServerPlayerManager->AddAIPlayer(level->Opponents[i]);
}

// Builds the name under which a level's demo is looked up, such as hero_north_4 for character file
// hero, campaign north and level 4. In the free puzzle campaign the level's own name replaces the
// number, so the result does not depend on its place in the list. On failure a usable buffer is
// left empty.
bool AFrontEndCampaignLobbyState::GetLevelDemoName(char* buffer, int size, int level)
{
    if (buffer && size > 0)
        buffer[0] = '\0';
    if (!buffer || size <= 0)
        return false;
    // -1 stands for the level selected at present. If nothing is selected it stays negative and is
    // refused below.
    if (level == -1)
        level = m_SelectedLevel;
    const ACampaign* campaign = CurrentCampaign();
    if (!campaign || level < 0)
        return false;
    const char* file = m_pSettings->m_Character.GetFileName();
    int written;
    if (g_pCampaignManager && campaign == g_pCampaignManager->GetFreePuzzleCampaign())
    {
        const ACampaignLevel* entry = campaign->GetLevel(level);
        if (!entry)
            return false;
        written = std::snprintf(buffer, std::size_t(size), "%s_%s_%s", file, campaign->GetName(), entry->LevelName);
    }
    else
        written = std::snprintf(buffer, std::size_t(size), "%s_%s_%i", file, campaign->GetName(), level);
    // snprintf returns the length it needed, so a value of size or more means the text was cut. A
    // cut name could match another level's demo: hero_north_12 might end as hero_north_1.
    if (written < 0 || written >= size)
    {
        buffer[0] = '\0';
        return false;
    }
    if (!IsSafeDemoName(buffer))
    {
        // FillLevels asks for a name per level, so without this check one bad campaign name would
        // fill the log. Just the last campaign warned about is remembered.
        if (m_pWarnedCampaign != campaign)
            LogWarning("Campaign '%s' gives a demo name that is no file name\n", campaign->GetName());
        m_pWarnedCampaign = campaign;
        buffer[0] = '\0';
        return false;
    }
    return true;
}

bool AFrontEndCampaignLobbyState::HasLevelDemo(int level)
{
    char name[kDemoNameSize];
    return GetLevelDemoName(name, int(sizeof name), level) && ANetworkRecorder::DemoExists(name);
}

// Follows the connection, then the campaign, then the level, and handles the buttons last, so that
// a click acts on the selection made in the same frame.
void AFrontEndCampaignLobbyState::Update(float dt)
{
    AFrontEndBaseState::Update(dt);
    // While connecting, the flags keep their values, and m_bConnected starts out true, so the
    // lobby waits. States other than connecting and connected, or a missing network manager, clear
    // the flags and make the lobby close further down.
    const int state = g_pNetworkManager ? g_pNetworkManager->GetClientState() : 0;
    if (state == kClientConnected)
    {
        m_bConnected = m_bReady = true;
        // The flag takes the result of the call, so a failed send is tried again on the next
        // update.
        if (!m_bCharacterSent && g_pClientPlayerManager)
            m_bCharacterSent = g_pClientPlayerManager->SendCharacterInfo(&m_pSettings->m_Character);
    }
    else if (state != kClientConnecting)
        m_bConnected = m_bReady = false;

    m_pPanel->Update(dt);
    const bool canStart = m_bReady && m_pSettings->m_bServer;

    const ACampaign* shown = ShownCampaign();
    if (shown && shown != CurrentCampaign())
    {
        // SelectCampaign has to come first, because FillLevels reads medals from the character's
        // current campaign.
        SelectCampaign(shown);
        FillLevels();
    }

    const int previous = m_SelectedLevel;
    m_SelectedLevel = m_pPanel->GetSelectedLevel();
    const bool valid = shown && m_SelectedLevel >= 0 && m_SelectedLevel < shown->GetLevelCount();
    const bool changed = previous != m_SelectedLevel;
    bool shownInfo = false;
    if (valid && changed && CurrentCampaignInfo())
    {
        // Must precede ShowLevelInfo, which takes the time limit from the variant written here.
        SetSettingsLevel();
        ShowLevelInfo();
        shownInfo = true;
    }
    // The new selection has no details to show, so the texts of the level before it are cleared.
    if (changed && !shownInfo)
    {
        m_pPanel->SetLevelStatus("");
        m_pPanel->SetLevelTime("");
        m_pPanel->SetLevelTotalTime("");
    }
    m_pGoPanel->SetButtonEnabled(0, valid);

    const bool escape = g_pInputManager && g_pInputManager->WasKeyPressed(KEY_ESCAPE);
    // Button 1, Escape and a lost connection leave in the same way, with the character saved
    // before the settings are given away.
    if (!m_bConnected || escape || m_pGoPanel->WasButtonClicked(1))
    {
        SaveCharacter();
        if (g_pGameLoader)
            g_pGameLoader->ReturnToDemo(TakeStartSettings());
        // The settings have gone to the loader, so the start check below must not run in this
        // update.
        return;
    }
    const bool doubleClicked = m_pPanel->WasLevelDoubleClicked();
    const bool clicked = m_pGoPanel->WasButtonClicked(0);
    if (canStart && CurrentCampaign() && m_SelectedLevel >= 0 && (doubleClicked || clicked))
        StartLevel();
}

// Saves the character, puts the level into the settings, checks the level name, picks the demo
// mode and changes state. The settings must be complete before the last step, which hands them to
// the loading state.
void AFrontEndCampaignLobbyState::StartLevel()
{
    SaveCharacter();
    if (m_pSettings->m_bServer)
        SetSettingsLevel();
    // The list looks the name up with "map_" in front.
    if (!g_pLevelListManager || !g_pLevelListManager->FindLevelInfo(m_pSettings->m_LevelName))
    {
        LogWarning("Invalid level name in campaign\n");
        // Nothing about the campaign or the opponents has been set at this point, so the lobby
        // carries on and another level can be chosen.
        return;
    }
    m_pSettings->m_bCampaign = true;
    m_pSettings->m_CampaignIndex = CurrentCampaign()->GetIndex();
    m_pSettings->m_CampaignLevel = m_SelectedLevel;
    AddLevelOpponents();
    char demo[kDemoNameSize];
    // An existing demo is raced as a ghost by default. Holding Ctrl watches it instead, without
    // acting as server; holding Shift leaves both modes off.
    if (GetLevelDemoName(demo, int(sizeof demo), m_SelectedLevel) && ANetworkRecorder::DemoExists(demo))
    {
        m_pSettings->m_PlaybackDemoName = demo;
        if (KeyDown(kKeyLeftCtrl) || KeyDown(kKeyRightCtrl))
        {
            m_pSettings->m_bWatchDemo = true;
            m_pSettings->m_bServer = false;
        }
        else if (!KeyDown(KEY_LSHIFT) && !KeyDown(KEY_RSHIFT))
            m_pSettings->m_bGhostDemo = true;
    }
    m_pSettings->m_bAutoRecord = true;
    m_pSettings->m_RecordDemoName = kAutoRecordName;
    if (g_pClientStateManager)
        g_pClientStateManager->SetState(new ALoadGameState(TakeStartSettings(), true));
}

// Enters a finished level's result into the character's record and reports whether it was stored.
// The display, the saved file and the copy sent out are renewed even if nothing was stored.
bool AFrontEndCampaignLobbyState::ApplyLevelResults(const AGameResult& result)
{
    ACharacterInfo& character = m_pSettings->m_Character;
    const int current = character.GetCurrentCampaign();
    ACharacterCampaignInfo* record = character.GetCampaignInfoForWrite(current);
    const ACampaign* campaign = record ? record->GetCampaign() : nullptr;
    if (!campaign || m_SelectedLevel < 0 || m_SelectedLevel >= record->GetLevelCount())
        return false;
    // With the cheat set, the same result is applied to the whole campaign, from level 0 to the
    // last.
    const bool allLevels = g_CheatCampaignWin;
    const int first = allLevels ? 0 : m_SelectedLevel;
    const int last = allLevels ? record->GetLevelCount() - 1 : m_SelectedLevel;
    bool stored = false;
    for (int level = first; level <= last; ++level)
    {
        record = character.GetCampaignInfoForWrite(current);
        const int stage = campaign->GetStageOfLevel(level);
        // Both old medals must be read before ApplyResult changes the record, or there would be
        // nothing to compare the new ones with.
        const int oldStage = record->GetStageMedal(stage);
        const int oldCampaign = CampaignMedal();
        ACharacterCampaignLevelInfo* info = record->GetLevelInfoForWrite(level);
        // Overwritten on each pass, so after a cheat run the return value speaks for the last
        // level.
        stored = info && info->ApplyResult(result);
        Refresh();
        ShowCharacter();
        SaveCharacter();
        SendCharacter();
        // Refresh can reach SelectCampaign, which works on the same character, so the record is
        // fetched again instead of trusting the earlier pointer.
        record = character.GetCampaignInfoForWrite(current);
        const int newStage = record->GetStageMedal(stage);
        const int newCampaign = CampaignMedal();
        if (newCampaign > oldCampaign)
            character.SetCampaignMedal(std::uint32_t(newCampaign));
        // A better stage is enough, even if the campaign medal stays put: a stage going from 1 to
        // 2 beside another at 1 still pushes the win state. The cheat skips it, as it could
        // otherwise stack up one state after another.
        if ((newStage > oldStage || newCampaign > oldCampaign) && !allLevels && g_pClientStateManager)
            g_pClientStateManager->PushState(
                new AFrontEndCampaignWinState(stage, oldStage, newStage, oldCampaign, newCampaign));
    }
    // The cheat lasts for one result, so the next level counts normally.
    g_CheatCampaignWin = false;
    return stored;
}
