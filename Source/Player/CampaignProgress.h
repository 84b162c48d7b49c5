// A character's progress in one campaign: the best medal, time value and
// lives left per level, and its block in the character record.
#pragma once

#include "Player/Campaign.h"

namespace Gimbrel
{
class TBitStream;
}

struct AGameResult;

class ACharacterCampaignLevelInfo : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACharacterCampaignLevelInfo)
public:
    static constexpr int kMaxMedal = 3;

    // True when the result improved the record: a better medal takes the
    // lives and time value; the same medal a smaller time value.
    bool ApplyResult(const AGameResult& result);
    bool Write(Gimbrel::TBitStream& stream) const;
    // A medal above 3 fails the stream and stores 0.
    bool Read(Gimbrel::TBitStream& stream);

    int LivesLeft = 0;
    // -1 until a result was applied.
    float TimeValue = -1.0f;
    // 0 none, 1 bronze, 2 silver, 3 gold.
    int Medal = 0;
};

class ACharacterCampaignInfo : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACharacterCampaignInfo)
public:
    static constexpr std::int32_t kBlockVersion = 2;
    // 30 characters and the terminator.
    static constexpr int kNameSize = ACampaign::kMaxNameLength + 1;
    // The level count of a block is 8 bits.
    static constexpr int kMaxBlockLevels = 255;

    ACharacterCampaignInfo();

    // Takes the campaign's name and one record per level (new ones empty).
    void SetCampaign(const ACampaign* campaign);
    // The loaded campaign of the name, unless its level count differs.
    void ResolveCampaign();

    const char* GetName() const { return m_Name; }
    const ACampaign* GetCampaign() const { return m_pCampaign; }
    int GetIndex() const { return m_Index; }
    void SetIndex(int index) { m_Index = index; }
    bool HasChanged() const { return m_bChanged; }
    void ClearChanged() { m_bChanged = false; }

    int GetLevelCount() const { return int(m_Levels.size()); }
    // Null outside the list; the write form marks the record changed.
    const ACharacterCampaignLevelInfo* GetLevelInfo(int index) const;
    ACharacterCampaignLevelInfo* GetLevelInfoForWrite(int index);

    // The lowest medal of the stage's levels (3 without levels); 0 without
    // a resolved campaign or outside its stages.
    int GetStageMedal(int stage) const;
    // Every prerequisite has a medal; false without a resolved campaign or
    // outside its stages.
    bool IsStageUnlocked(int stage) const;

    // At most kMaxBlockLevels entries (the rest logged); none while the
    // campaign is not resolved.
    bool Write(Gimbrel::TBitStream& stream) const;
    // False for a block below version 2 (the stream still good) or after a
    // failed read; entries are matched to the campaign's levels by name.
    bool Read(Gimbrel::TBitStream& stream);

private:
    bool m_bChanged = true;
    int m_Index = -1;
    const ACampaign* m_pCampaign = nullptr;
    char m_Name[kNameSize] = {};
    TCharacterVector<ACharacterCampaignLevelInfo> m_Levels;
};
