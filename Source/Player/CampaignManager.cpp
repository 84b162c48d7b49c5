/*
 * Builds the campaigns from XML files and from the level list, and hands them out by name or
 * index. LoadCampaigns empties the list and passes the files it can open to ReadCampaignFile,
 * which calls ReadStage, which calls ReadLevel; all three move one reader forward, and the depth
 * noted at an element tells them which nodes belong to it. Stages and levels are built as locals
 * and added to the campaign when complete, levels before their stage. BuildFreePuzzleCampaign
 * takes its levels from the level headers instead and has to run after LoadCampaigns, which
 * deletes its campaign too.
 */
#include "Player/CampaignManager.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMLevelFile.h"
#include "Player/OpponentProfiles.h"
#include "Root/FileManager.h"
#include "Root/LevelList.h"
#include "Root/LevelName.h"
#include "Root/XmlFileReader.h"

ACampaignManager* g_pCampaignManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ACampaignManager, ACommonManager, GIMBREL_FACTORY(ACampaignManager), 1, -10,
                          &g_pCampaignManager, nullptr)

namespace
{

constexpr const char* kCampaignFolder = "campaign";
constexpr const char* kDefaultRules = "puzzle_disposal";
constexpr const char* kFreePuzzleRules = "puzzle_disposal_4min";

// The level-list entry's default game type, or null when it names none.
const char* LevelDefaultGameType(const char* levelName)
{
    // The returned text belongs to the header in the level list, so callers copy it at once
    // instead of keeping the pointer.
    const RMLevelHeader* header = g_pLevelListManager ? g_pLevelListManager->FindLevelInfo(levelName) : nullptr;
    return header && !header->DefaultGameType.empty() ? header->DefaultGameType.c_str() : nullptr;
}

} // namespace

ACampaignManager::ACampaignManager() : m_Campaigns(MakeCharacterVector<ACampaign*>())
{
    g_pCampaignManager = this;
}

ACampaignManager::~ACampaignManager()
{
    DeleteCampaigns();
    // The progress records test this pointer for null before they look up a campaign, so after
    // this they resolve to none.
    g_pCampaignManager = nullptr;
}

void ACampaignManager::DeleteCampaigns()
{
    for (ACampaign* campaign : m_Campaigns)
        delete campaign;
    m_Campaigns.clear();
}

void ACampaignManager::LoadCampaigns()
{
    // Frees every campaign handed out before. A progress record that holds one must call
    // ResolveCampaign before it is used again.
    DeleteCampaigns();
    if (!g_pFileManager)
        return;
    // The list is the file manager's own; reading may reuse it.
    const std::vector<AFileListEntry> files = g_pFileManager->ListFiles(kCampaignFolder, "*.xml", true);
    if (files.empty())
        LogWarning("No campaign files in '%s': no campaigns but %s\n", kCampaignFolder, kFreePuzzleName);
    for (const AFileListEntry& file : files)
    {
        AXmlFileReader reader;
        if (!reader.OpenListed(kCampaignFolder, file))
        {
            LogError("Failed to read '%s'\n", file.m_Name);
            continue;
        }
        ReadCampaignFile(reader);
    }
}

ACampaign* ACampaignManager::AddCampaign(const char* name)
{
    ACampaign* campaign = new ACampaign;
    campaign->SetName(name);
    // Taken before the append, so the count is the new campaign's place: with two campaigns in the
    // list the third gets index 2.
    campaign->SetIndex(GetCampaignCount());
    m_Campaigns.push_back(campaign);
    return campaign;
}

void ACampaignManager::ReadCampaignFile(Gimbrel::TXmlReader& reader)
{
    // Kept per file: a name known from an earlier file is extended without a word, while one
    // repeated within this file is also reported.
    std::set<std::string> named;
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("Campaign"))
            continue;
        // The reader has made the text well-formed UTF-8.
        char name[ACampaign::kMaxNameLength + 1];
        // A failed read of the name gives up the rest of the file; campaigns read before it stay.
        if (!reader.ReadString(name, int(sizeof name), "Name", true))
            return;
        // Measured on the attribute itself, because the buffer holds at most 30 characters and
        // would hide a cut. A name of 31 is skipped, not shortened, since the short form could
        // match another campaign.
        const std::size_t length = std::strlen(reader.GetAttribute("Name"));
        if (length > std::size_t(ACampaign::kMaxNameLength))
        {
            reader.ReportWarning("<Campaign> attribute 'Name' is '%s...' (%zu characters): longer than %i; campaign "
                                 "skipped\n",
                                 name, length, ACampaign::kMaxNameLength);
            continue;
        }
        if (!named.insert(name).second)
            reader.ReportWarning("<Campaign> attribute 'Name' is '%s': named again in this file; its stages follow "
                                 "the first one's\n",
                                 name);
        // An existing campaign is not cleared, so its new stages and levels go behind those it
        // has.
        ACampaign* campaign = FindCampaign(name);
        if (!campaign)
            campaign = AddCampaign(name);
        std::string rules = kDefaultRules;
        reader.ReadText(rules, "DefaultGameRules", false);
        int stages = 0;
        // Noted before the cursor moves. Direct children lie at depth + 1, so a "Stage" nested
        // deeper is passed over.
        const int depth = reader.GetDepth();
        while (reader.NextNodeBelow(depth))
        {
            if (reader.GetDepth() == depth + 1 && reader.IsElementNamed("Stage"))
            {
                ReadStage(reader, *campaign, rules.c_str());
                ++stages;
            }
        }
        if (stages == 0)
            reader.ReportWarning("<Campaign> '%s' holds no <Stage>\n", name);
    }
}

void ACampaignManager::ReadStage(Gimbrel::TXmlReader& reader, ACampaign& campaign, const char* campaignRules)
{
    ACampaignStage stage;
    // Taken before any level is added: if the campaign holds 12 levels and 5 are kept here, the
    // stage covers 12 to 16. Skipped levels are not counted, which keeps the range free of gaps.
    stage.FirstLevel = campaign.GetLevelCount();
    std::string rules = campaignRules;
    reader.ReadText(rules, "DefaultGameRules", false);
    const int depth = reader.GetDepth();
    while (reader.NextNodeBelow(depth))
    {
        if (reader.GetDepth() != depth + 1 || !reader.IsElementNamed("Level"))
            continue;
        ACampaignLevel level;
        if (ReadLevel(reader, level, rules.c_str(), !rules.empty()))
        {
            campaign.AddLevel(level);
            ++stage.LevelCount;
        }
    }
    // Comes last because LevelCount is final only now. A stage whose levels were all skipped is
    // still added, with a count of 0.
    campaign.AddStage(stage);
}

bool ACampaignManager::ReadLevel(Gimbrel::TXmlReader& reader, ACampaignLevel& level, const char* stageRules,
                                 bool hasStageRules)
{
    bool keep = reader.ReadString(level.LevelName, ACampaignLevel::kNameSize, "LevelName", true);
    const char* given = reader.GetAttribute("LevelName");
    // Tests the full attribute, as LevelName may hold a cut text. A name of 30 characters is
    // refused because the terminator needs the last place.
    if (keep && (std::strlen(given) >= std::size_t(ACampaignLevel::kNameSize) || !IsValidLevelName(given)))
    {
        reader.ReportWarning("<Level> attribute 'LevelName' is '%.60s': not a level name; level skipped\n", given);
        keep = false;
    }
    if (keep)
    {
        // The rules come from the first source that has them: the level list's default game type,
        // the "GameRules" attribute, then the stage's rules. With none of the three the level is
        // dropped.
        if (const char* own = LevelDefaultGameType(level.LevelName))
            Gimbrel::CopyString(level.RulesName, sizeof level.RulesName, own);
        else if (!reader.ReadString(level.RulesName, ACampaignLevel::kNameSize, "GameRules", !hasStageRules))
        {
            keep = hasStageRules;
            Gimbrel::CopyString(level.RulesName, sizeof level.RulesName, stageRules);
        }
    }
    // The opponents are read (and the cursor moved past them) either way.
    int dropped = 0;
    const int depth = reader.GetDepth();
    while (reader.NextNodeBelow(depth))
    {
        if (reader.GetDepth() != depth + 1 || !reader.IsElementNamed("AI"))
            continue;
        const char* name = reader.GetAttribute("Name");
        if (!name)
        {
            reader.ReportError("AI without 'Name'");
            continue;
        }
        // The name is split at its first underscore: "x_7" gives the word "x" and the number 7,
        // and "x_" gives 0 because strtol finds no digits. A name without an underscore is passed
        // over silently.
        const char* separator = std::strchr(name, '_');
        if (!separator)
            continue;
        const std::string word(name, separator);
        const int difficulty = DifficultyFromName(word.c_str());
        const int n = int(std::strtol(separator + 1, nullptr, 10));
        // For a level already refused, the test of keep stops the call, so nothing is added or
        // counted as dropped. With 35 usable opponents 32 are kept and 3 counted.
        if (keep && !level.AddOpponent(FindProfileOfDifficulty(difficulty, n)))
            ++dropped;
    }
    if (dropped > 0)
        reader.ReportWarning("Level '%s' keeps %i computer opponents; %i more dropped", level.LevelName,
                             ACampaignLevel::kMaxOpponents, dropped);
    return keep;
}

void ACampaignManager::BuildFreePuzzleCampaign()
{
    ACampaign* campaign = GetFreePuzzleCampaign();
    if (!campaign)
        campaign = AddCampaign(kFreePuzzleName);
    // The object is reused, so its index and pointers to it stay valid; clearing it first stops a
    // second call from listing the levels twice.
    campaign->ClearContents();
    const int count = g_pLevelListManager ? g_pLevelListManager->GetLevelCount() : 0;
    // FirstLevel keeps its 0, which is right only because the campaign was just emptied.
    ACampaignStage stage;
    for (int i = 0; i < count; ++i)
    {
        const RMLevelHeader* header = g_pLevelListManager->GetLevelInfo(i);
        if (!header)
            continue;
        const char* name = header->Name.c_str();
        // Compares the first 8 characters without regard to case, so every name that begins with
        // "map_base" is left out.
        if (Gimbrel::CompareNoCase(name, "map_base", 8) == 0 || !header->SupportsGameType("puzzle"))
            continue;
        ACampaignLevel level;
        // LevelName is kept without the prefix: "map_x" is stored as "x", and a name that lacks it
        // is stored whole.
        Gimbrel::CopyString(level.LevelName, sizeof level.LevelName,
                            std::strncmp(name, "map_", 4) == 0 ? name + 4 : name);
        Gimbrel::CopyString(level.RulesName, sizeof level.RulesName,
                            header->DefaultGameType.empty() ? kFreePuzzleRules : header->DefaultGameType.c_str());
        campaign->AddLevel(level);
        ++stage.LevelCount;
    }
    campaign->AddStage(stage);
}

ACampaign* ACampaignManager::FindCampaign(const char* name) const
{
    if (!name)
        return nullptr;
    // Names stay unique because both callers of AddCampaign search here first, so the first match
    // is the only one. Case counts.
    for (ACampaign* campaign : m_Campaigns)
    {
        if (std::strcmp(campaign->GetName(), name) == 0)
            return campaign;
    }
    return nullptr;
}

ACampaign* ACampaignManager::GetCampaign(int index) const
{
    return index >= 0 && index < GetCampaignCount() ? m_Campaigns[std::size_t(index)] : nullptr;
}
