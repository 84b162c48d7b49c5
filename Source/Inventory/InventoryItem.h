// An item of a character's inventory: a size in grid cells and an item
// type. Containers list their items; loot carries them into the world. The
// two-byte form (size byte, type byte) is shared by files, packets and demos.
#pragma once

#include <cstdint>

#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"

namespace Gimbrel
{
class TBitStream;
class TXmlReader;
} // namespace Gimbrel

class AItemType;

// The item property table.
enum EItemProperty
{
    ITEM_PROPERTY_FIRE_PERIOD = 0,
    ITEM_PROPERTY_RELOAD_PERIOD = 1,
    ITEM_PROPERTY_MIN_DAMAGE = 2,
    ITEM_PROPERTY_MAX_DAMAGE = 3,
    ITEM_PROPERTY_COUNT
};
extern const char* const kItemPropertyNames[ITEM_PROPERTY_COUNT];

// The properties a category or type record holds.
constexpr int kMaxItemProperties = 8;
// Sizes the size byte can hold: 1..15 cells each way.
constexpr int kMaxItemSize = 15;
// Longest names of category and type records.
constexpr int kItemNameLength = 16;
// Longest category and property names that records refer to.
constexpr int kItemReferenceLength = 100;

// The table index of the name, or -1 with a warning.
int FindItemProperty(const char* name);
// The table index of the name, or -1.
int LookUpItemProperty(const char* name);
// Periods (seconds, 0..10) as 16-bit ratings; others as the nearest integer
// clamped to 0..65535. Decode gives seconds back, or the integer.
int EncodeItemProperty(float value, int property);
float DecodeItemProperty(int stored, int property);

// Reads the required "Name" into buffer (maxLength + 1 bytes): an XML error
// when it is longer than maxLength or not valid UTF-8.
bool ReadRecordName(Gimbrel::TXmlReader& reader, char* buffer, int maxLength);
// An XML error when the size is outside 1..kMaxItemSize either way.
bool CheckItemSize(Gimbrel::TXmlReader& reader, int width, int height);

class AInventoryItem : public Gimbrel::TObject, public Gimbrel::TDList<AInventoryItem>::Node
{
    GIMBREL_CLASS(AInventoryItem)
public:
    static constexpr std::uint8_t kNoTypeByte = 0xFF;

    AInventoryItem() = default;
    // Size and type; never the list links.
    AInventoryItem(const AInventoryItem& other);
    AInventoryItem& operator=(const AInventoryItem&) = delete;
    ~AInventoryItem() override;

    void SetSize(int width, int height);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetItemType(int index) { m_ItemType = index; }
    int GetItemTypeIndex() const { return m_ItemType; }
    // Null without a type or when the index is not a loaded type.
    AItemType* GetItemType() const;

    // The stored value of the type's property; 0 when its category does not
    // list it.
    int GetProperty(int property) const;
    float GetPropertyFloat(int property) const;

    std::uint8_t GetSizeByte() const;
    // The two bytes; false when the stream overflowed.
    bool Write(Gimbrel::TBitStream& stream) const;
    // The rest of the form after its size byte. Fails, marking the stream,
    // for a zero width or height or a type index that is not loaded.
    bool Read(Gimbrel::TBitStream& stream, std::uint8_t first);

private:
    std::int32_t m_Width = 1;
    std::int32_t m_Height = 1;
    std::int32_t m_ItemType = -1;
};

// The optional form: 0 for no item, else the item's two bytes.
bool WriteOptionalItem(const AInventoryItem* item, Gimbrel::TBitStream& stream);
// A new item or null into out; false (out null, stream marked) on failure.
bool ReadOptionalItem(AInventoryItem*& out, Gimbrel::TBitStream& stream);
