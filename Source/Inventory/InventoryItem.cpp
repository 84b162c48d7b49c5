/*
 * Turns items into their two-byte form and back, and holds the helpers with which item records are
 * read. An item keeps just its size and a type index; its properties are looked up through the
 * type on each call, so items of one type share their values. EncodeItemProperty and
 * DecodeItemProperty both ask IsPeriod, which keeps the two directions in step.
 */
#include "Inventory/InventoryItem.h"

#include <cmath>
#include <cstring>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Gimbrel/Xml.h"
#include "Inventory/ItemTypeManager.h"
#include "Root/CommandLine.h"

GIMBREL_REGISTER_CLASS(AInventoryItem, Gimbrel::TObject)

const char* const kItemPropertyNames[ITEM_PROPERTY_COUNT] = {"FirePeriod", "ReloadPeriod", "MinDamage",
                                                             "MaxDamage"};

namespace
{

bool IsPeriod(int property)
{
    return property == ITEM_PROPERTY_FIRE_PERIOD || property == ITEM_PROPERTY_RELOAD_PERIOD;
}

} // namespace

int LookUpItemProperty(const char* name)
{
    for (int i = 0; name && i < ITEM_PROPERTY_COUNT; ++i)
    {
        if (std::strcmp(kItemPropertyNames[i], name) == 0)
            return i;
    }
    return -1;
}

int FindItemProperty(const char* name)
{
    const int index = LookUpItemProperty(name);
    if (index < 0)
        LogWarning("Failed to find property '%s'\n", name ? name : "");
    return index;
}

int EncodeItemProperty(float value, int property)
{
    if (IsPeriod(property))
        return QuantiseRating16(value);
    // Written as a negated test so that NaN gives 0 as well, like zero and negative values.
    if (!(value > 0.0f))
        return 0;
    const double rounded = std::floor(double(value) + 0.5);
    // The limit is tested before the cast because a huge float would not fit an int: 12.5 gives
    // 13, 1e20 gives 65535.
    return rounded >= 65535.0 ? 65535 : int(rounded);
}

float DecodeItemProperty(int stored, int property)
{
    return IsPeriod(property) ? DequantiseRating16(stored) : float(stored);
}

bool ReadRecordName(Gimbrel::TXmlReader& reader, char* buffer, int maxLength)
{
    const char* name = reader.GetAttribute("Name");
    if (!name)
    {
        reader.ReportError("Missing field 'Name'\n");
        return false;
    }
    if (!Gimbrel::IsValidUtf8(name))
    {
        reader.ReportError("Name is not valid UTF-8\n");
        return false;
    }
    // The length is in bytes, so a letter outside ASCII counts as two or more. The UTF-8 check
    // comes first because this message prints the name.
    if (int(std::strlen(name)) > maxLength)
    {
        reader.ReportError("Name '%s' is longer than %i characters\n", name, maxLength);
        return false;
    }
    Gimbrel::CopyString(buffer, std::size_t(maxLength) + 1, name);
    return true;
}

bool CheckItemSize(Gimbrel::TXmlReader& reader, int width, int height)
{
    if (width >= 1 && width <= kMaxItemSize && height >= 1 && height <= kMaxItemSize)
        return true;
    reader.ReportError("Item size %i x %i is outside 1..%i\n", width, height, kMaxItemSize);
    return false;
}

AInventoryItem::AInventoryItem(const AInventoryItem& other)
    : Gimbrel::TObject(), Gimbrel::TDList<AInventoryItem>::Node(),
      m_Width(other.m_Width), m_Height(other.m_Height), m_ItemType(other.m_ItemType)
{
}

AInventoryItem::~AInventoryItem()
{
    // An item deleted while listed takes itself out, so the list keeps no dangling node. Other
    // pointers to the item, such as those in grid cells, are not touched here.
    if (IsLinked())
        Gimbrel::TDList<AInventoryItem>::Remove(this);
}

void AInventoryItem::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

AItemType* AInventoryItem::GetItemType() const
{
    return m_ItemType >= 0 && g_pItemTypeManager ? g_pItemTypeManager->GetType(m_ItemType) : nullptr;
}

int AInventoryItem::GetProperty(int property) const
{
    const AItemType* type = GetItemType();
    return type ? type->GetPropertyValue(property) : 0;
}

float AInventoryItem::GetPropertyFloat(int property) const
{
    return DecodeItemProperty(GetProperty(property), property);
}

std::uint8_t AInventoryItem::GetSizeByte() const
{
    // Width goes in the low four bits and height in the high four: 2 x 3 gives 0x32. Sizes of
    // 1..15 never give 0, which leaves 0 free to mean no item in the optional form.
    return std::uint8_t((m_Width & 0x0F) ^ (m_Height << 4));
}

bool AInventoryItem::Write(Gimbrel::TBitStream& stream) const
{
    stream.WriteUInt8(GetSizeByte());
    stream.WriteUInt8(m_ItemType < 0 ? kNoTypeByte : std::uint32_t(m_ItemType));
    return !stream.HasOverflowed();
}

bool AInventoryItem::Read(Gimbrel::TBitStream& stream, std::uint8_t first)
{
    m_Width = first & 0x0F;
    m_Height = (first >> 4) & 0x0F;
    std::uint8_t type = 0;
    if (!stream.ReadUInt8(type))
        return false;
    m_ItemType = type == kNoTypeByte ? -1 : int(type);
    const int typeCount = g_pItemTypeManager ? g_pItemTypeManager->GetTypeCount() : 0;
    // An item without a type passes, as -1 is below any count. Without a type manager the count is
    // 0, so every real type index fails.
    if (m_Width == 0 || m_Height == 0 || m_ItemType >= typeCount)
        stream.MarkFailed();
    return !stream.HasOverflowed();
}

bool WriteOptionalItem(const AInventoryItem* item, Gimbrel::TBitStream& stream)
{
    if (!item)
        return stream.WriteUInt8(0);
    return item->Write(stream);
}

bool ReadOptionalItem(AInventoryItem*& out, Gimbrel::TBitStream& stream)
{
    out = nullptr;
    std::uint8_t first = 0;
    if (!stream.ReadUInt8(first))
        return false;
    if (first == 0)
        return true;
    AInventoryItem* item = new AInventoryItem();
    if (!item->Read(stream, first))
    {
        // The half-read item was never handed out, so it is deleted here; out is still null from
        // the start of the call.
        delete item;
        stream.MarkFailed();
        return false;
    }
    out = item;
    return true;
}
