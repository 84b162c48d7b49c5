// Campaign files: the input is read as the text of a campaign file by a
// campaign manager of its own; then each campaign's progress block (with a
// medal on every level) is written, read back and written again to the same
// bytes.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Gimbrel/BitStream.h"
#include "Gimbrel/Xml.h"
#include "Player/CampaignManager.h"
#include "Player/CampaignProgress.h"

namespace
{

using Bytes = std::vector<std::uint8_t>;

const std::size_t kMaxInput = 1 << 16;

Bytes Written(const ACharacterCampaignInfo& progress)
{
    // At most 255 entries of 37 bytes and the head.
    Bytes bytes(16 * 1024);
    Gimbrel::TBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
    if (!progress.Write(stream))
        std::abort();
    bytes.resize(std::size_t(stream.GetWriteBytePosition()));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ACampaignManager campaigns;
    {
        Gimbrel::TXmlReader reader;
        if (!reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
            return 0;
        campaigns.ReadCampaignFile(reader);
    }
    for (int c = 0; c < campaigns.GetCampaignCount(); ++c)
    {
        const ACampaign* campaign = campaigns.GetCampaign(c);
        if (campaign->GetIndex() != c)
            std::abort();
        for (int s = 0; s < campaign->GetStageCount(); ++s)
        {
            const ACampaignStage* stage = campaign->GetStage(s);
            if (stage->FirstLevel < 0 || stage->FirstLevel + stage->LevelCount > campaign->GetLevelCount())
                std::abort();
        }
        ACharacterCampaignInfo progress;
        progress.SetCampaign(campaign);
        if (progress.GetCampaign() != campaign)
            std::abort();
        for (int i = 0; i < progress.GetLevelCount(); ++i)
            progress.GetLevelInfoForWrite(i)->Medal = i % 4;
        for (int s = 0; s < campaign->GetStageCount(); ++s)
            progress.IsStageUnlocked(s);
        Bytes once = Written(progress);
        Gimbrel::TBitStream stream;
        stream.SetBuffer(once.data(), std::int32_t(once.size()), 0);
        ACharacterCampaignInfo back;
        if (!back.Read(stream) || Written(back) != once)
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    return 0;
}
