// The level builder's level files: saving with a numbered backup, saving
// under a new name, the base-level protection, the open and properties
// dialogs, and the test run that plays the level and comes back.
#include "State/LevelBuilderState.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Log.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Platform/System/FileSystem.h"
#include "Player/CampaignManager.h"
#include "Player/PlayerManager.h"
#include "Render/SkyShader.h"
#include "Root/FileManager.h"
#include "Root/GameLoader.h"
#include "Root/LevelList.h"
#include "Root/LevelName.h"
#include "Root/RootConVars.h"
#include "Rules/GameRulesManager.h"
#include "State/LoadGameState.h"
#include "World/WorldMapManager.h"

namespace
{

const char kLevelFolder[] = "levels";
// Taken relative to the level folder: BackupLevel checks for "levels/backup" but hands only this
// short name to the numbered copy.
const char kBackupFolder[] = "backup";
// The game-type patterns of the properties dialog's rows.
const char* const kGameTypePatterns[LEVELBUILDER_GAMETYPE_COUNT] = {"puzzle*", "race*", "arena*"};
// Opponents and rules of a test run by the level's kind.
constexpr int kPuzzleOpponents = 0;
constexpr int kArenaOpponents = 5;
constexpr int kRaceOpponents = 2;
const char kPuzzleRunRules[] = "puzzle_disposal_5min";
const char kArenaRunRules[] = "arena_lastman_3lives";
const char kRaceRunRules[] = "race_lap3";
// The first computer opponent plays profile 2, the next 3 ...
constexpr int kFirstOpponentProfile = 2;

// Spelled out as plain ASCII ranges, so the program's locale cannot let other letters into a file
// name.
bool IsAsciiNameCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The test is case sensitive and looks at the prefix only, so "baseline" counts as a base level
// too. With g_AllowBaseEdit on, no name counts.
bool IsBaseName(const char* name)
{
    return !g_AllowBaseEdit.GetBool() && StartsWith(name, "base");
}

// Whether the level plays any registered race variant.
bool LevelIsRace(const RMLevel* level)
{
    // A null level ends the loop before its first turn, so the answer is false.
    for (int i = 0; level && i < AServerGameRulesManager::GetVariantCount(); ++i)
    {
        const char* name = AServerGameRulesManager::GetVariantName(i);
        if (name && StartsWith(name, "race") && level->SupportsGameType(name))
            return true;
    }
    return false;
}

// After a level file changed: the level list reads its header again and
// "free_puzzle" follows the puzzle levels.
void RefreshLevelLists()
{
    if (g_pLevelListManager)
        g_pLevelListManager->Refresh();
    if (g_pCampaignManager)
        g_pCampaignManager->BuildFreePuzzleCampaign();
}

} // namespace

// Saving.

bool ALevelBuilderGameState::SaveLevel()
{
    // Both refusals are silent, unlike the two below that show a popup. A level without a name has
    // to go through SaveLevelAs, which clears m_bUnnamed before it calls here.
    if (!m_pLevel || m_bUnnamed)
        return false;
    if (m_bReadOnly)
    {
        ShowPopup(POPUP_BASE, "");
        return false;
    }
    // The level choice shows the level by its picture: a level saved
    // without one gets its level shot first, so the file keeps its camera.
    if (!HasLevelPicture())
        TakeLevelShot();
    if (!WriteLevelFile())
    {
        ShowPopup(POPUP_SAVE_FAILED, m_LevelName);
        return false;
    }
    return true;
}

// Writes without asking about m_bReadOnly or m_bUnnamed, which SaveLevel has already checked. A
// caller that comes here directly has to make those checks itself.
bool ALevelBuilderGameState::WriteLevelFile()
{
    // Has to come before the write: the copy is taken from the file on disk, which the write
    // replaces with the new content.
    BackupLevel();
    char path[kNameSize + 32];
    const bool written =
        FormatLevelFilePath(path, sizeof(path), kLevelFolder, m_LevelName) && SaveRMLevel(m_pLevel, path);
    // Starts again after a failed write as well as a good one.
    m_BackupClock = 0.0f;
    if (written)
        m_bChanged = false;
    else
        // The old file is as it was (the write is atomic); the edits stay.
        LogWarning("Level '%s' could not be saved\n", m_LevelName);
    // Comes after m_bChanged is settled, since the title shows that flag: cleared after a good
    // write, unchanged after a failed one.
    if (m_pPanel)
        m_pPanel->SetTitle(m_LevelName, m_bReadOnly, m_bChanged);
    // A failed write left the files as they were, so the lists need no new reading then.
    if (written)
        RefreshLevelLists();
    return written;
}

void ALevelBuilderGameState::BackupLevel()
{
    // Every way out of this method is quiet or only logged. A missing backup does not hold up the
    // save that follows.
    if (!m_pLevel || m_bUnnamed)
        return;
    char path[kNameSize + 32];
    // The first save under a new name finds no file yet, so there is nothing to copy.
    if (!FormatLevelFilePath(path, sizeof(path), kLevelFolder, m_LevelName) || !Platform::PathExists(path))
        return;
    char folder[64];
    std::snprintf(folder, sizeof(folder), "%s/%s", kLevelFolder, kBackupFolder);
    // The backup folder is not created here. Without it, levels are saved with no backups and no
    // warning.
    if (!Platform::IsFolder(folder))
        return;
    if (!Gimbrel::CopyToNumberedFile(path, kBackupFolder))
        LogWarning("Backup of level file '%s' failed\n", path);
}

// Turns free text into a level name by dropping every character but ASCII letters, digits and
// underscores and lowering capitals: "My Track-2" becomes "mytrack2". The result is false when
// nothing is left, as with "--" or a null text, and out then holds an empty string.
bool ALevelBuilderGameState::MakeLevelName(const char* text, char out[kNameSize])
{
    out[0] = '\0';
    if (!text)
        return false;
    if (std::strlen(text) >= 5 && StartsWith(text, "rmap_"))
        text += 5;
    int length = 0;
    // Only kept characters count towards the limit, so dropped spaces and signs do not shorten the
    // name.
    for (; *text && length < kSettingsNameLength; ++text)
    {
        const unsigned char c = static_cast<unsigned char>(*text);
        if (IsAsciiNameCharacter(c))
            out[length++] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    out[length] = '\0';
    return length > 0;
}

// Cleans m_SaveAsName in place, so the overwrite popup shows the cleaned name and a later call
// starts from it. With checkOverwrite false an existing file is replaced without a question.
void ALevelBuilderGameState::SaveLevelAs(bool checkOverwrite)
{
    // Lowered before the prefix test, which is case sensitive: "Map_Canyon" becomes "map_canyon"
    // and then "canyon".
    for (char* c = m_SaveAsName; *c; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = char(*c - 'A' + 'a');
    // Source and target overlap, hence memmove. The added 1 moves the terminator along.
    if (StartsWith(m_SaveAsName, "map_"))
        std::memmove(m_SaveAsName, m_SaveAsName + 4, std::strlen(m_SaveAsName + 4) + 1);
    if (!m_SaveAsName[0] || !CheckLevelName(m_SaveAsName))
        return;
    char fileName[kNameSize + 16];
    if (!FormatLevelFileName(fileName, sizeof(fileName), m_SaveAsName))
        return;
    AFileListEntry entry;
    // Asked before any member of the open level changes, so a user who declines keeps the old name
    // and state.
    if (checkOverwrite && g_pFileManager && g_pFileManager->LooseFileExists(entry, kLevelFolder, fileName, nullptr))
    {
        ShowPopup(POPUP_OVERWRITE, m_SaveAsName);
        return;
    }
    // From here on the level carries its new name, even if the write below fails.
    std::snprintf(m_LevelName, sizeof(m_LevelName), "%s", m_SaveAsName);
    m_bUnnamed = false;
    // Set although the content may be the same: nothing is stored under the new name yet, and only
    // a good write clears it again.
    m_bChanged = true;
    // Judged again for the new name. If it comes out read-only, SaveLevel below shows its popup
    // and writes nothing.
    m_bReadOnly = IsBaseName(m_LevelName);
    if (g_pSkyShader)
        g_pSkyShader->ChooseSkyForLevel(m_LevelName);
    if (m_pPanel)
        m_pPanel->SetTitle(m_LevelName, m_bReadOnly, m_bChanged);
    // Refreshes the level list and "free_puzzle" once written.
    SaveLevel();
}

// The dialogs.

int ALevelBuilderGameState::ShowOpenDialog()
{
    m_pOpenDialog->Show(true);
    m_pOpenDialog->ClearLevels();
    const bool showBase = m_pOpenDialog->IsShowBaseChecked();
    const int count = g_pLevelListManager ? g_pLevelListManager->GetLevelCount() : 0;
    int listed = 0;
    for (int i = 0; i < count; ++i)
    {
        // A file without a readable header is left out.
        const RMLevelHeader* header = g_pLevelListManager->GetLevelInfo(i);
        if (!header)
            continue;
        const char* name = header->Name.c_str();
        // Stripped before the base test, so a header named "map_base1" is hidden as "base1" when
        // base levels are not wanted.
        if (StartsWith(name, "map_"))
            name += 4;
        if (!showBase && StartsWith(name, "base"))
            continue;
        // Passes the index in the level list, not the row number. The two drift apart as soon as a
        // level is skipped.
        m_pOpenDialog->AddLevel(i, name);
        ++listed;
    }
    return listed;
}

void ALevelBuilderGameState::ShowSaveAsDialog()
{
    m_pSaveAsDialog->Show(true);
}

void ALevelBuilderGameState::ShowLevelProperties()
{
    m_pPropsDialog->Show(true);
    const bool puzzle = IsPuzzleLevel();
    const bool arena = IsArenaLevel();
    // A level that also races keeps its race row: OK must not drop it.
    const bool race = LevelIsRace(m_pLevel) || (!puzzle && !arena);
    m_pPropsDialog->SetGameTypeSelected(LEVELBUILDER_GAMETYPE_PUZZLE, puzzle);
    m_pPropsDialog->SetGameTypeSelected(LEVELBUILDER_GAMETYPE_RACE, race);
    m_pPropsDialog->SetGameTypeSelected(LEVELBUILDER_GAMETYPE_ARENA, arena);
    // Cleared first, so an earlier level's default cannot stay selected when no level is open.
    m_pPropsDialog->ClearDefaultGameType();
    if (m_pLevel)
        m_pPropsDialog->SelectDefaultGameType(m_pLevel->GetDefaultGameType());
}

void ALevelBuilderGameState::ApplyLevelProperties()
{
    std::string patterns;
    // Joins the chosen patterns with semicolons, in the order puzzle, arena, race: puzzle and race
    // give "puzzle*;race*". With no row chosen the string stays empty, and that is what the level
    // gets.
    for (int id : {LEVELBUILDER_GAMETYPE_PUZZLE, LEVELBUILDER_GAMETYPE_ARENA, LEVELBUILDER_GAMETYPE_RACE})
        if (m_pPropsDialog->IsGameTypeSelected(id))
            patterns += (patterns.empty() ? "" : ";") + std::string(kGameTypePatterns[id]);
    if (!m_pLevel)
        return;
    m_pLevel->SetGameTypes(patterns.c_str());
    // No choice keeps the level's default (campaigns play it).
    const char* defaultGameType = m_pPropsDialog->GetDefaultGameType();
    if (defaultGameType && defaultGameType[0])
        m_pLevel->SetDefaultGameType(defaultGameType);
    MarkChanged();
}

// The test run.

bool ALevelBuilderGameState::RunLevel()
{
    if (!m_pLevel || m_bUnnamed)
        return false;
    // The settings below carry the level's name and not its content, so edits have to be in the
    // file before the run. A changed level that cannot be saved, a read-only one included, is not
    // run.
    if (m_bChanged && !SaveLevel())
        return false;

    // Owned here until it is handed to ALoadGameState; the early return further down has to delete
    // it. It is filled before Shutdown because its values come from this state's level and name.
    auto* settings = new AGameStartSettings;
    std::snprintf(settings->m_LevelName, sizeof(settings->m_LevelName), "%.*s", kSettingsNameLength, m_LevelName);
    int variant = -1;
    int opponents = kRaceOpponents;
    if (IsPuzzleLevel())
    {
        variant = AServerGameRulesManager::FindVariant(m_pLevel->GetDefaultGameType());
        // A puzzle level plays its own default rules if they are registered, and the general
        // puzzle rules otherwise. Arena and race runs use fixed rules and ignore the level's
        // default.
        if (variant < 0)
            variant = AServerGameRulesManager::FindVariant(kPuzzleRunRules);
        opponents = kPuzzleOpponents;
    }
    else if (IsArenaLevel())
    {
        variant = AServerGameRulesManager::FindVariant(kArenaRunRules);
        opponents = kArenaOpponents;
    }
    else
        variant = AServerGameRulesManager::FindVariant(kRaceRunRules);
    settings->m_RulesVariant = variant;
    settings->m_bServer = true;
    settings->m_bClient = true;
    settings->m_bLocal = true;
    settings->m_bCampaign = false;
    settings->m_bLevelBuilder = true;

    if (g_pServerPlayerManager)
    {
        // The surplus is counted once and then run down, so the loop ends even if a removal has no
        // effect.
        for (int surplus = g_pServerPlayerManager->GetAICount(0) - opponents; surplus > 0; --surplus)
            g_pServerPlayerManager->RemoveAIPlayer(0);
        // Starts at the opponents already present: with one there and a race wanting two, count is
        // 1 and the newcomer plays profile 1 + 2 = 3. If one cannot join, the run goes on with
        // fewer.
        for (int count = g_pServerPlayerManager->GetAICount(0); count < opponents; ++count)
            if (!g_pServerPlayerManager->AddAIPlayer(count + kFirstOpponentProfile))
            {
                LogWarning("Test run: computer opponent %i could not join\n", count + 1);
                break;
            }
    }

    Shutdown();
    if (g_pClientWorldMapManager)
        g_pClientWorldMapManager->CreateMapArea();
    if (!g_pClientStateManager)
    {
        delete settings;
        return false;
    }
    // Deletes this state.
    g_pClientStateManager->SetState(new ALoadGameState(settings, true));
    // SetState has deleted this object by now, so nothing after it may touch a member.
    return true;
}
