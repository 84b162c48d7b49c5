// Item, box and equip bytes (network, demos, character files): the input is
// read as an optional item, a box and an equip over the shipped item and
// equip types; whatever reads is written, read back and written again to
// the same bytes.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "FuzzSupport.h"
#include "Gimbrel/BitStream.h"
#include "Inventory/InventoryContainer.h"
#include "Inventory/InventoryEquipType.h"
#include "Inventory/ItemCategoryManager.h"
#include "Inventory/ItemTypeManager.h"
#include "Player/Character/CharacterManager.h"
#include "Root/FileManager.h"

namespace
{

using Bytes = std::vector<std::uint8_t>;

template <typename Write>
Bytes Written(Write write, std::size_t capacity)
{
    Bytes bytes(capacity);
    Gimbrel::TBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
    if (!write(stream))
        std::abort();
    bytes.resize(std::size_t(stream.GetWriteBytePosition()));
    return bytes;
}

// Reads the bytes into a fresh T; when that succeeds, its form must read
// back into an equal form.
template <typename T>
void RoundTrip(const std::uint8_t* data, std::size_t size)
{
    Bytes input(data, data + size);
    Gimbrel::TBitStream stream;
    stream.SetBuffer(input.data(), std::int32_t(input.size()), 0);
    T first;
    const bool ok = first.Read(stream);
    if (ok == stream.HasOverflowed())
        std::abort();
    if (!ok)
        return;
    // A form is never longer than four bytes per input byte plus its head.
    const std::size_t capacity = 4 * size + 16;
    Bytes once = Written([&](Gimbrel::TBitStream& s) { return first.Write(s); }, capacity);
    Gimbrel::TBitStream again;
    again.SetBuffer(once.data(), std::int32_t(once.size()), 0);
    T second;
    if (!second.Read(again))
        std::abort();
    if (Written([&](Gimbrel::TBitStream& s) { return second.Write(s); }, capacity) != once)
        std::abort();
}

struct OptionalItem
{
    ~OptionalItem() { delete m_pItem; }
    bool Read(Gimbrel::TBitStream& stream) { return ReadOptionalItem(m_pItem, stream); }
    bool Write(Gimbrel::TBitStream& stream) const { return WriteOptionalItem(m_pItem, stream); }
    AInventoryItem* m_pItem = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RoundTrip<OptionalItem>(data, size);
    RoundTrip<AInventoryBox>(data, size);
    RoundTrip<AInventoryEquip>(data, size);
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
    return 0;
}
