// A campaign: stages of levels, each level played under a rules variant
// against named computer opponents. The levels of every stage lie in one
// list in stage order.
#pragma once

#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Object.h"

// Memory group of campaigns, characters and their progress.
constexpr int kCharacterMemoryGroup = 19;

template <class T>
using TCharacterVector = std::vector<T, Gimbrel::TStdAllocator<T>>;

template <class T>
TCharacterVector<T> MakeCharacterVector()
{
    return TCharacterVector<T>(Gimbrel::TStdAllocator<T>(Gimbrel::GetAllocator(kCharacterMemoryGroup)));
}

class ACampaignStage : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACampaignStage)
public:
    static constexpr int kMaxPrerequisites = 4;

    // Ignored when the stage has kMaxPrerequisites already.
    void AddPrerequisite(int stage);

    int PrerequisiteCount = 0;
    int Prerequisites[kMaxPrerequisites] = {};
    int FirstLevel = 0;
    int LevelCount = 0;
};

class ACampaignLevel : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACampaignLevel)
public:
    // 29 characters and the terminator.
    static constexpr int kNameSize = 30;
    static constexpr int kMaxOpponents = 32;

    // The variant of the rules name, or -1 (logged).
    int GetRulesVariant() const;
    // False when the level holds kMaxOpponents already.
    bool AddOpponent(int profile);

    // Without the "map_" of its file.
    char LevelName[kNameSize] = {};
    char RulesName[kNameSize] = {};
    int OpponentCount = 0;
    int Opponents[kMaxOpponents] = {};
};

class ACampaign : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACampaign)
public:
    // A 32-character field holding at most 30 characters.
    static constexpr int kNameSize = 32;
    static constexpr int kMaxNameLength = 30;

    ACampaign();

    // Cut to kMaxNameLength characters.
    void SetName(const char* name);
    const char* GetName() const { return m_Name; }
    int GetIndex() const { return m_Index; }
    void SetIndex(int index) { m_Index = index; }

    // The locale text of "<name>_title" (the key when missing), in a buffer
    // shared until the next call.
    const char* GetTitle() const;
    // The text of "<name>_<level>", else of "map_<level>"; when both are
    // missing that key when asked for, else null.
    const char* GetLevelTitle(int level, bool keyWhenMissing) const;
    // The first stage whose level range holds the level; 0 when none.
    int GetStageOfLevel(int level) const;

    // The new stage requires the last one there was.
    void AddStage(const ACampaignStage& stage);
    void AddLevel(const ACampaignLevel& level);
    void ClearContents();

    int GetStageCount() const { return int(m_Stages.size()); }
    int GetLevelCount() const { return int(m_Levels.size()); }
    // Null outside the lists.
    const ACampaignStage* GetStage(int index) const;
    const ACampaignLevel* GetLevel(int index) const;

private:
    char m_Name[kNameSize] = {};
    int m_Index = -1;
    TCharacterVector<ACampaignStage> m_Stages;
    TCharacterVector<ACampaignLevel> m_Levels;
};
