/*
 * Keeps a character's best result per level and derives stage medals and unlocks from it. A record
 * knows its campaign by name; ResolveCampaign turns the name into a pointer and accepts it only
 * when the level counts agree, so that record i stands for level i. The stage queries and Write
 * work through that pointer and give nothing without it. Write stores each level's name beside its
 * result, and Read uses the names to put results back in place when the campaign's level order has
 * changed.
 */
#include "Player/CampaignProgress.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Player/CampaignManager.h"
#include "Rules/GameResult.h"

GIMBREL_REGISTER_CLASS(ACharacterCampaignLevelInfo, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(ACharacterCampaignInfo, Gimbrel::TObject, nullptr, ACharacterCampaignInfo::kBlockVersion, 0,
                          nullptr, nullptr)

namespace
{

// An 8-bit length (characters + 1), then the characters and a zero byte.
void WriteShortString(Gimbrel::TBitStream& stream, const char* text)
{
    // Cut at 254 so that the length with its zero byte, at most 255, fits 8 bits. "abc" is written
    // as 4, the three characters and 0.
    const std::size_t length = std::min<std::size_t>(std::strlen(text), 254);
    stream.WriteUInt8(std::uint32_t(length + 1));
    stream.WriteBytes(text, std::int32_t(length));
    stream.WriteUInt8(0);
}

// The text of a short string when it fits the buffer and ends in its zero
// byte; else the empty text. False only when the stream failed.
bool ReadShortString(Gimbrel::TBitStream& stream, char* buffer, std::size_t size)
{
    buffer[0] = 0;
    std::uint8_t length = 0;
    if (!stream.ReadUInt8(length))
        return false;
    if (length == 0)
        return true;
    // Large enough for every 8-bit length, so the bytes can be taken before they are judged. A
    // text that is refused below leaves the stream at the next field.
    char read[256];
    if (!stream.ReadBytes(read, length))
        return false;
    // The last byte is tested first; without that zero strlen could run past the bytes read.
    if (read[length - 1] != 0 || std::strlen(read) + 1 > size)
        return true;
    Gimbrel::CopyString(buffer, size, read);
    return true;
}

} // namespace

bool ACharacterCampaignLevelInfo::ApplyResult(const AGameResult& result)
{
    // A limit of 240 and a time of 200 give 40; a time over the limit gives 0. The value is thus
    // never negative and cannot be taken for the -1 that means no time.
    const float t = std::max(0.0f, result.m_Limit - result.m_Time);
    if (result.m_Medal > Medal)
    {
        Medal = result.m_Medal;
        LivesLeft = result.m_Count;
        TimeValue = t;
        return true;
    }
    if (result.m_Medal == Medal && (TimeValue == -1.0f || t < TimeValue))
    {
        TimeValue = t;
        return true;
    }
    return false;
}

bool ACharacterCampaignLevelInfo::Write(Gimbrel::TBitStream& stream) const
{
    // Clamped because the field is 8 bits and Read fails the stream on a medal above kMaxMedal.
    stream.WriteUInt8(std::uint32_t(std::clamp(Medal, 0, kMaxMedal)));
    stream.WriteFloat32(TimeValue);
    stream.WriteUInt8(std::uint32_t(std::clamp(LivesLeft, 0, 255)));
    return !stream.HasOverflowed();
}

bool ACharacterCampaignLevelInfo::Read(Gimbrel::TBitStream& stream)
{
    std::int32_t medal = 0;
    // Same order as Write. Medal goes through a local and is stored only after its range check.
    if (!stream.ReadUInt8ToInt(medal) || !stream.ReadFloat32(TimeValue) || !stream.ReadUInt8ToInt(LivesLeft))
        return false;
    if (medal > kMaxMedal)
    {
        LogError("Character campaign medal %i is above %i\n", medal, kMaxMedal);
        // The mark lets callers further up, which ask the stream and not this object, give up the
        // whole record.
        stream.MarkFailed();
        medal = 0;
    }
    // A bad time costs only the time, not the record. The exact comparison with -1 works because
    // the float is stored unchanged.
    if (!std::isfinite(TimeValue) || (TimeValue < 0.0f && TimeValue != -1.0f))
    {
        LogWarning("Character campaign level time %g is no time; kept as none\n", double(TimeValue));
        TimeValue = -1.0f;
    }
    Medal = medal;
    return !stream.HasOverflowed();
}

ACharacterCampaignInfo::ACharacterCampaignInfo() : m_Levels(MakeCharacterVector<ACharacterCampaignLevelInfo>()) {}

void ACharacterCampaignInfo::SetCampaign(const ACampaign* campaign)
{
    Gimbrel::CopyString(m_Name, sizeof m_Name, campaign ? campaign->GetName() : "");
    m_bChanged = true;
    m_Levels.resize(std::size_t(campaign ? campaign->GetLevelCount() : 0));
    // Must come last: it looks up m_Name and compares the level count with m_Levels, both set
    // above.
    ResolveCampaign();
}

void ACharacterCampaignInfo::ResolveCampaign()
{
    m_pCampaign = g_pCampaignManager ? g_pCampaignManager->FindCampaign(m_Name) : nullptr;
    // With 10 records and a campaign that now has 12 levels the indices can no longer be trusted
    // to agree, so the campaign counts as not resolved.
    if (m_pCampaign && m_pCampaign->GetLevelCount() != GetLevelCount())
        m_pCampaign = nullptr;
}

const ACharacterCampaignLevelInfo* ACharacterCampaignInfo::GetLevelInfo(int index) const
{
    return index >= 0 && index < GetLevelCount() ? &m_Levels[std::size_t(index)] : nullptr;
}

ACharacterCampaignLevelInfo* ACharacterCampaignInfo::GetLevelInfoForWrite(int index)
{
    if (index < 0 || index >= GetLevelCount())
        return nullptr;
    // Set when the pointer is handed out, since changes made through it are not seen here.
    m_bChanged = true;
    return &m_Levels[std::size_t(index)];
}

int ACharacterCampaignInfo::GetStageMedal(int stage) const
{
    const ACampaignStage* entry = m_pCampaign ? m_pCampaign->GetStage(stage) : nullptr;
    if (!entry)
        return 0;
    // Starts at the top and sinks to the lowest medal: 3, 2, 3 gives 2. One level without a medal
    // ends the search with 0.
    int medal = ACharacterCampaignLevelInfo::kMaxMedal;
    for (int i = entry->FirstLevel; i < entry->FirstLevel + entry->LevelCount; ++i)
    {
        const ACharacterCampaignLevelInfo* level = GetLevelInfo(i);
        const int levelMedal = level ? level->Medal : 0;
        if (levelMedal == 0)
            return 0;
        medal = std::min(medal, levelMedal);
    }
    return medal;
}

bool ACharacterCampaignInfo::IsStageUnlocked(int stage) const
{
    const ACampaignStage* entry = m_pCampaign ? m_pCampaign->GetStage(stage) : nullptr;
    if (!entry)
        return false;
    // Looks at direct prerequisites only. Each needs a medal on all its levels; whether it is
    // itself unlocked is not asked.
    for (int i = 0; i < entry->PrerequisiteCount; ++i)
    {
        if (GetStageMedal(entry->Prerequisites[i]) <= 0)
            return false;
    }
    return true;
}

bool ACharacterCampaignInfo::Write(Gimbrel::TBitStream& stream) const
{
    stream.WriteInt32(kBlockVersion);
    WriteShortString(stream, m_Name);
    // The level names come from the campaign, so without one no entry can be written and the block
    // ends with a count of 0.
    const int count = m_pCampaign ? std::min(GetLevelCount(), kMaxBlockLevels) : 0;
    if (m_pCampaign && GetLevelCount() > kMaxBlockLevels)
        LogWarning("Character campaign %s keeps the progress of %i of its %i levels\n", m_Name, kMaxBlockLevels,
                   GetLevelCount());
    stream.WriteUInt8(std::uint32_t(count));
    for (int i = 0; i < count; ++i)
    {
        WriteShortString(stream, m_pCampaign->GetLevel(i)->LevelName);
        m_Levels[std::size_t(i)].Write(stream);
    }
    return !stream.HasOverflowed();
}

bool ACharacterCampaignInfo::Read(Gimbrel::TBitStream& stream)
{
    std::int32_t version = 0;
    if (!stream.ReadInt32(version))
        return false;
    if (version < kBlockVersion)
    {
        LogWarning("Character campaign progress of version %i refused\n", version);
        return false;
    }
    if (!ReadShortString(stream, m_Name, sizeof m_Name))
        return false;
    const ACampaign* campaign = g_pCampaignManager ? g_pCampaignManager->FindCampaign(m_Name) : nullptr;
    const int levels = campaign ? campaign->GetLevelCount() : 0;
    // Starts from empty records, so a level that the block does not name has no medal. For an
    // unknown campaign there are none, yet the entries are still read to move the stream past
    // them.
    m_Levels.assign(std::size_t(levels), ACharacterCampaignLevelInfo());
    std::int32_t count = 0;
    if (!stream.ReadUInt8ToInt(count))
        return false;
    bool searching = false;
    for (int k = 0; k < count; ++k)
    {
        char name[ACampaignLevel::kNameSize];
        ACharacterCampaignLevelInfo entry;
        if (!ReadShortString(stream, name, sizeof name) || !entry.Read(stream))
            break;
        int found = -1;
        // The same index is tried first, so a level listed twice keeps a record for each place
        // while the order holds. Once a name is not found, the shortcut is off: block A, B, C
        // against campaign A, C places A at 0, drops B and finds C at 1 by search.
        if (!searching && k < levels && std::strcmp(campaign->GetLevel(k)->LevelName, name) == 0)
            found = k;
        for (int j = 0; found < 0 && j < levels; ++j)
        {
            if (std::strcmp(campaign->GetLevel(j)->LevelName, name) == 0)
            {
                found = j;
                LogInfoIf(j != k, "Character campaign level %s moved from index %i to %i\n", name, k, j);
            }
        }
        if (found < 0)
            searching = true;
        else
            m_Levels[std::size_t(found)] = entry;
    }
    ResolveCampaign();
    return !stream.HasOverflowed();
}
