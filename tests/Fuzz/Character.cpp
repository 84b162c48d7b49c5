// Character files: the input is read as a ".chr" file over the shipped item
// types and campaigns (and the campaigns of the golden files); whatever
// loads is written, read back and written again to the same bytes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Gimbrel/BitStream.h"
#include "Gimbrel/Xml.h"
#include "Inventory/InventoryEquipType.h"
#include "Inventory/ItemCategoryManager.h"
#include "Inventory/ItemTypeManager.h"
#include "Player/CampaignManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Root/FileManager.h"
#include "Root/XmlFileReader.h"

namespace
{

using Bytes = std::vector<std::uint8_t>;

// Longer inputs only add campaign blocks.
const std::size_t kMaxInput = 1 << 16;

Bytes Written(const ACharacterInfo& character)
{
    Bytes bytes;
    if (!ACharacterManager::WriteCharacterFile(character, bytes))
        std::abort();
    return bytes;
}

bool Read(ACharacterInfo& character, Bytes bytes)
{
    Gimbrel::TBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    // A refused record (version, medal, unit count) fails without failing
    // the stream; a stream that failed never reads.
    const bool ok = character.Read(stream);
    if (ok && stream.HasOverflowed())
        std::abort();
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput)
        return 0;
    ACharacterInfo first;
    if (!Read(first, Bytes(data, data + size)))
        return 0;
    const Bytes once = Written(first);
    ACharacterInfo second;
    if (!Read(second, once) || Written(second) != once)
        std::abort();
    ACharacterInfo copy;
    copy = second;
    if (Written(copy) != once)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    std::filesystem::current_path(QUILL_GAME_DIR);
    new AFileManager();
    new AItemCategoryManager();
    new AItemTypeManager();
    new AInventoryEquipTypeManager();
    new ACharacterManager();
    ACampaignManager* campaigns = new ACampaignManager();
    campaigns->LoadCampaigns();
    std::ifstream golden(QUILL_SOURCE_DIR "/tests/Source/Player/golden/campaigns.xml", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    Gimbrel::TXmlReader reader;
    if (reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
        campaigns->ReadCampaignFile(reader);
    return 0;
}
