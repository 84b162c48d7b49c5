// chartool: characters and campaign progress without the game window. It
// makes the managers characters and campaigns need, as the game does at
// start, with "settings.xml" loaded, and runs one command in the game
// folder (the current folder, or --game DIR):
//
//   chartool new NAME [--colour 0xAARRGGBB] [--look MAIN WHEEL]
//   chartool result CAMPAIGN LEVEL --medal M --time T --lives N [--limit S]
//   chartool list
//   chartool show
//
// Messages go to standard error; results to standard output.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Gimbrel/Log.h"
#include "Inventory/InventoryEquipType.h"
#include "Inventory/ItemCategoryManager.h"
#include "Inventory/ItemTypeManager.h"
#include "Player/CampaignManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/ConsoleManager.h"
#include "Root/FileManager.h"
#include "Root/LevelList.h"
#include "Rules/GameResult.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"

namespace
{

// Reads the command line, builds one Managers object and runs a single command against the global
// managers it brings up. The active character links separate runs: New saves a character and makes
// it active, and Result and Show load that one again. Exit codes are 0 for success, 1 for a
// request that cannot be met and 2 for bad usage or an unusable game folder. The folder change
// must come before Managers, which opens its files by relative name, and this writer is installed
// before both so that loading messages stay out of the results.
void WriteLog(int level, const char* format, va_list args)
{
    WriteLogToStandardError(level, format, args);
}

// Returns the exit code as well, so that a caller can end with "return Usage()".
int Usage()
{
    std::fprintf(stderr, "usage: chartool [--game DIR] new NAME [--colour 0xAARRGGBB] [--look MAIN WHEEL]\n"
                         "       chartool [--game DIR] result CAMPAIGN LEVEL --medal M --time T --lives N "
                         "[--limit S]\n"
                         "       chartool [--game DIR] list\n"
                         "       chartool [--game DIR] show\n");
    return 2;
}

// The whole text must be a number, so "12x" and "" fail. Base 0 takes the prefixes of C: "0x10" is
// 16 and "010" is 8. value is written even on failure, so use it only after true.
bool ParseInt(const char* text, long minimum, long maximum, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 0);
    return end != text && *end == 0 && value >= minimum && value <= maximum;
}

bool ParseFloat(const char* text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text, &end);
    // value == value is false only for NaN, which strtof reads from the text "nan".
    return end != text && *end == 0 && value == value;
}

// The managers of characters and campaigns, in the game's creation order.
class Managers
{
public:
    Managers()
    {
        m_pFiles = new AFileManager;
        m_pConsole = new AConsoleManager;
        // The settings are loaded before any of the managers below is created, so those start with
        // the settings in place.
        m_pConsole->LoadSettings("settings.xml");
        m_pLevels = new ALevelListManager;
        m_pCategories = new AItemCategoryManager;
        m_pRules = new AClientGameRulesManager;
        m_pItems = new AItemTypeManager;
        m_pEquips = new AInventoryEquipTypeManager;
        m_pCampaigns = new ACampaignManager;
        m_pCharacters = new ACharacterManager;
        // Level lists may still be parsing at this point; they are finished before the campaigns
        // are loaded.
        m_pLevels->FinishPendingParses();
        m_pCampaigns->LoadCampaigns();
        m_pCampaigns->BuildFreePuzzleCampaign();
    }
    // The exact reverse of the creation order, so that a manager goes before those it was created
    // after.
    ~Managers()
    {
        delete m_pCharacters;
        delete m_pCampaigns;
        delete m_pEquips;
        delete m_pItems;
        delete m_pRules;
        delete m_pCategories;
        delete m_pLevels;
        delete m_pConsole;
        delete m_pFiles;
    }
    // A copy would delete the same managers a second time.
    Managers(const Managers&) = delete;
    Managers& operator=(const Managers&) = delete;

private:
    AFileManager* m_pFiles;
    AConsoleManager* m_pConsole;
    ALevelListManager* m_pLevels;
    AItemCategoryManager* m_pCategories;
    AClientGameRulesManager* m_pRules;
    AItemTypeManager* m_pItems;
    AInventoryEquipTypeManager* m_pEquips;
    ACampaignManager* m_pCampaigns;
    ACharacterManager* m_pCharacters;
};

// argv[0] is the character's name, as main has already stepped past the command. Nothing is saved
// until all options have been read.
int New(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    ACharacterInfo character;
    character.InitNew(argv[0]);
    for (int i = 1; i < argc; ++i)
    {
        long value = 0, wheel = 0;
        // The count is tested before argv[i + 1] is read. A value that does not parse falls
        // through to the usage text, just like an unknown option.
        if (std::strcmp(argv[i], "--colour") == 0 && i + 1 < argc && ParseInt(argv[i + 1], 0, 0xFFFFFFFFL, value))
        {
            character.SetColour(std::uint32_t(value));
            ++i;
        }
        else if (std::strcmp(argv[i], "--look") == 0 && i + 2 < argc && ParseInt(argv[i + 1], 0, 0xFFFF, value) &&
                 ParseInt(argv[i + 2], 0, 0xFFFF, wheel))
        {
            // MAIN goes into the upper 16 bits and WHEEL into the lower: 3 and 5 give 0x00030005.
            // The limit of 0xFFFF on both keeps them from overlapping.
            character.SetAppearance(std::uint32_t(value << 16 | wheel));
            i += 2;
        }
        else
            return Usage();
    }
    if (character.IsEmpty())
    {
        LogError("The name '%s' gives no character file name\n", argv[0]);
        return 1;
    }
    g_pCharacterManager->SaveCharacter(&character);
    // This is what lets a later "result" or "show" run find the character.
    g_pCharacterManager->SetActiveCharacter(&character);
    std::printf("character %s \"%s\"\n", character.GetFileName(), character.GetName());
    return 0;
}

// Null, with a logged line, when there is no active character. The object belongs to the manager,
// so callers do not delete it.
ACharacterInfo* ActiveCharacter()
{
    ACharacterInfo* character = g_pCharacterManager->GetCharacter(g_pCharacterManager->LoadActiveCharacter());
    if (!character)
        LogError("No active character\n");
    return character;
}

int Result(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const ACampaign* campaign = g_pCampaignManager->FindCampaign(argv[0]);
    // -1 lies outside every accepted range and so marks a value that was not given.
    long level = -1, medal = -1, lives = -1;
    float time = 0.0f, limit = 0.0f;
    bool hasTime = false, hasLimit = false;
    // A null campaign ends the test before its level count is asked for. With 5 levels, 0 to 4
    // pass; with none, the maximum is -1 and every number is refused.
    if (!campaign || !ParseInt(argv[1], 0, campaign->GetLevelCount() - 1, level))
    {
        LogError("No level %s in campaign '%s'\n", argv[1], argv[0]);
        return 1;
    }
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const char* option = argv[i];
        const char* value = argv[i + 1];
        // The flags are set by the parse itself, inside the condition, and only when the option's
        // name matched. An option given twice keeps its last value.
        const bool ok = (std::strcmp(option, "--medal") == 0 && ParseInt(value, 0, 3, medal)) ||
                        (std::strcmp(option, "--time") == 0 && (hasTime = ParseFloat(value, time))) ||
                        (std::strcmp(option, "--lives") == 0 && ParseInt(value, 0, 255, lives)) ||
                        (std::strcmp(option, "--limit") == 0 && (hasLimit = ParseFloat(value, limit)));
        if (!ok)
            return Usage();
    }
    // The loop takes options in pairs and leaves a lone last word unread. With argc 9 it stops at
    // i = 8, and the odd count is refused here.
    if (argc % 2 != 0 || medal < 0 || lives < 0 || !hasTime)
        return Usage();
    ACharacterInfo* character = ActiveCharacter();
    if (!character)
        return 1;

    APlayerRaceInfo race;
    // A medal of 0 to 3 is added to RESULT_FINISHED, so the result is always one of a finished
    // race.
    race.SetResult(APlayerRaceInfo::RESULT_FINISHED + int(medal));
    race.SetTime(time);
    race.SetLives(int(lives));
    // The limit is kept in the rules state, not in the race info, so it is set before the result
    // is filled in. The flag is written either way, to clear it when no limit was given.
    if (AGameRulesState* state = g_pClientGameRulesManager->GetState(0))
    {
        state->SetFlag(AGameRulesState::FLAG_LIMIT, hasLimit);
        if (hasLimit)
            state->SetLimit(limit);
    }
    AGameResult result;
    race.FillGameResult(&result);

    // The entry belongs to the character, so the change made through it is part of what
    // SaveCharacter writes.
    ACharacterCampaignInfo* progress = character->GetCampaignInfo(campaign);
    const bool changed = progress->GetLevelInfoForWrite(int(level))->ApplyResult(result);
    std::printf("%s\n", changed ? "changed" : "unchanged");
    g_pCharacterManager->SaveCharacter(character);
    return 0;
}

int List()
{
    // Result and Show need just the active character; the count and the indices here are
    // meaningful only after all have been loaded.
    g_pCharacterManager->LoadAllCharacters();
    for (int i = 0; i < g_pCharacterManager->GetCharacterCount(); ++i)
    {
        const ACharacterInfo* character = g_pCharacterManager->GetCharacter(i);
        std::printf("character %i %s \"%s\"\n", i, character->GetFileName(), character->GetName());
    }
    return 0;
}

// Reads without saving. The character is const, so a campaign it has no entry for is not added to
// it.
int Show()
{
    const ACharacterInfo* character = ActiveCharacter();
    if (!character)
        return 1;
    for (int c = 0; c < g_pCampaignManager->GetCampaignCount(); ++c)
    {
        const ACampaign* campaign = g_pCampaignManager->GetCampaign(c);
        // Stands in for a campaign without an entry, so its stages and levels print with starting
        // values. Being declared inside the loop, it starts anew for each campaign.
        ACharacterCampaignInfo fresh;
        const ACharacterCampaignInfo* progress = nullptr;
        // Stops at the first match through the !progress condition.
        for (int i = 0; i < character->GetCampaignInfoCount() && !progress; ++i)
        {
            if (character->GetCampaignInfoAt(i)->GetCampaign() == campaign)
                progress = character->GetCampaignInfoAt(i);
        }
        if (!progress)
        {
            fresh.SetCampaign(campaign);
            progress = &fresh;
        }
        for (int s = 0; s < campaign->GetStageCount(); ++s)
            std::printf("stage %s %i medal %i unlocked %s\n", campaign->GetName(), s, progress->GetStageMedal(s),
                        progress->IsStageUnlocked(s) ? "yes" : "no");
        for (int l = 0; l < campaign->GetLevelCount(); ++l)
        {
            const ACharacterCampaignLevelInfo* level = progress->GetLevelInfo(l);
            std::printf("level %s %i %s medal %i time %g lives %i\n", campaign->GetName(), l,
                        campaign->GetLevel(l)->LevelName, level->Medal, double(level->TimeValue), level->LivesLeft);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    g_pLogWriter = &WriteLog;
    int next = 1;
    // --game is recognised only as the first argument and only with a folder after it; otherwise
    // it is taken as the command and gives the usage text.
    if (next + 1 < argc && std::strcmp(argv[next], "--game") == 0)
    {
        if (chdir(argv[next + 1]) != 0)
        {
            std::fprintf(stderr, "chartool: cannot enter '%s'\n", argv[next + 1]);
            return 2;
        }
        next += 2;
    }
    if (next >= argc)
        return Usage();
    const std::string command = argv[next++];
    // An unknown command is refused before the managers load anything.
    if (command != "new" && command != "result" && command != "list" && command != "show")
        return Usage();
    Managers managers;
    if (command == "new")
        return New(argc - next, argv + next);
    if (command == "result")
        return Result(argc - next, argv + next);
    // list and show take no arguments, so anything left over is an error.
    if (next != argc)
        return Usage();
    return command == "list" ? List() : Show();
}
