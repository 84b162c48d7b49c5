// Items: the two-byte and optional forms, the properties' stored values,
// the loading of categories and types and the weighted type choice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Gimbrel/Random.h"
#include "InventoryTestSupport.h"
#include "LogCapture.h"
#include "Root/SystemManager.h"
#include "StreamBytes.h"

using namespace InventoryTest;
using QuillTest::Bytes;
using QuillTest::LogCapture;

namespace
{

// Takes null as well, which gives the one-byte form for "no item".
Bytes OptionalBytes(const AInventoryItem* item)
{
    return QuillTest::WrittenBytes([&](Gimbrel::TBitStream& s) { return WriteOptionalItem(item, s); });
}

// Returns a copy, which carries the size and the type. The type index is stored as given, so a
// test can use one that no manager knows.
AInventoryItem Item(int width, int height, int type)
{
    AInventoryItem item;
    item.SetSize(width, height);
    item.SetItemType(type);
    return item;
}

// The first byte holds the height in its upper four bits and the width in its lower four, so 3 x 2
// gives 0x23 and 15 x 15 gives 0xFF. The second byte is the type index, with 0xFF for -1.
TEST(InventoryItem, FormsHaveTheirGoldenBytesAndReadBack)
{
    ItemManagers managers;
    // Type index 7 is read back below, and a read refuses an index that is not under the type
    // count.
    ASSERT_GE(managers.m_pTypes->GetTypeCount(), 8);
    const AInventoryItem fresh;
    EXPECT_EQ(fresh.GetWidth(), 1);
    EXPECT_EQ(fresh.GetHeight(), 1);
    EXPECT_EQ(fresh.GetItemTypeIndex(), -1);

    const AInventoryItem typed = Item(3, 2, 7), untyped = Item(3, 2, -1), big = Item(15, 15, 0);
    EXPECT_EQ(OptionalBytes(&typed), (Bytes{0x23, 0x07}));
    EXPECT_EQ(OptionalBytes(&untyped), (Bytes{0x23, 0xFF}));
    // One zero byte can stand for "no item" because a valid item has a width and height of at
    // least 1, so its first byte is never zero.
    EXPECT_EQ(OptionalBytes(nullptr), (Bytes{0x00}));
    EXPECT_EQ(OptionalBytes(&big), (Bytes{0xFF, 0x00}));

    for (const AInventoryItem* item : {&typed, &untyped, &big})
    {
        // The read allocates the item and hands it to the caller, hence the delete at the end of
        // the loop.
        AInventoryItem* read = nullptr;
        EXPECT_TRUE(QuillTest::ReadBytes(OptionalBytes(item),
                                         [&](Gimbrel::TBitStream& s) { return ReadOptionalItem(read, s); }));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetWidth(), item->GetWidth());
        EXPECT_EQ(read->GetHeight(), item->GetHeight());
        EXPECT_EQ(read->GetItemTypeIndex(), item->GetItemTypeIndex());
        delete read;
    }
    AInventoryItem spare;
    // Starts out non-null to prove that the read clears the pointer. The item lives on the stack,
    // so the read may only overwrite the pointer and must not delete what it pointed to.
    AInventoryItem* none = &spare;
    EXPECT_TRUE(QuillTest::ReadBytes({0x00}, [&](Gimbrel::TBitStream& s) { return ReadOptionalItem(none, s); }));
    EXPECT_EQ(none, nullptr);
}

TEST(InventoryItem, CopiesTakeSizeAndTypeButNoLinks)
{
    Gimbrel::TDList<AInventoryItem> list;
    AInventoryItem item = Item(2, 3, 4);
    list.Append(&item);
    // Copied while the source is in a list. A copy that took the links too would claim a place in
    // a list whose neighbours do not point to it.
    const AInventoryItem copy(item);
    EXPECT_FALSE(copy.IsLinked());
    EXPECT_EQ(copy.GetWidth(), 2);
    EXPECT_EQ(copy.GetHeight(), 3);
    EXPECT_EQ(copy.GetItemTypeIndex(), 4);
    // The list points at an item on the stack, so the item is unlinked before both go out of
    // scope.
    Gimbrel::TDList<AInventoryItem>::Remove(&item);
}

// Plain and optional reads that fail, each with the stream marked.
TEST(InventoryItem, BadBytesFailTheReadAndMarkTheStream)
{
    ItemManagers managers;
    // The count itself is the smallest index that must be refused, whatever number of types is
    // shipped.
    const int count = managers.m_pTypes->GetTypeCount();
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool optional;
    };
    const std::vector<Case> cases = {
        {"00 as a plain item", {0x00, 0x00}, false},
        {"zero height", {0x01, 0x00}, true},
        {"zero width", {0x10, 0x00}, true},
        {"type index = type count", {0x11, std::uint8_t(count)}, true},
        {"no type byte", {0x11}, true},
    };
    for (const Case& c : cases)
    {
        bool failed = false;
        AInventoryItem* read = nullptr;
        const bool ok = QuillTest::ReadBytes(
            c.bytes,
            [&](Gimbrel::TBitStream& s) {
                if (c.optional)
                    return ReadOptionalItem(read, s);
                AInventoryItem item;
                // Read takes the first byte from its caller, so it is fetched here. The plain form
                // has no "no item" meaning for 0x00: it is a width and height of 0 and fails,
                // where the optional form would succeed with null.
                std::uint8_t first = 0;
                s.ReadUInt8(first);
                return item.Read(s, first);
            },
            &failed);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(failed) << c.what;
        // After a failed read the caller gets no half-read item and has nothing to free.
        EXPECT_EQ(read, nullptr) << c.what;
    }
}

// Values are stored in 16 bits. Damage is rounded to the nearest whole number and clamped to
// 0..65535. Periods spread 0..10 over the same range: 0.5 / 10 * 65535 = 3276.75 is stored as
// 3277, which decodes to about 0.50004, and 11 is clamped to the top value, 10.
TEST(InventoryItem, PropertiesAreStoredAndDecoded)
{
    EXPECT_EQ(EncodeItemProperty(12.4f, ITEM_PROPERTY_MIN_DAMAGE), 12);
    EXPECT_EQ(DecodeItemProperty(12, ITEM_PROPERTY_MIN_DAMAGE), 12.0f);
    EXPECT_EQ(EncodeItemProperty(12.5f, ITEM_PROPERTY_MAX_DAMAGE), 13);
    EXPECT_EQ(EncodeItemProperty(-3.0f, ITEM_PROPERTY_MAX_DAMAGE), 0);
    EXPECT_EQ(EncodeItemProperty(1e9f, ITEM_PROPERTY_MAX_DAMAGE), 65535);
    EXPECT_EQ(EncodeItemProperty(0.5f, ITEM_PROPERTY_FIRE_PERIOD), 3277);
    EXPECT_NEAR(DecodeItemProperty(3277, ITEM_PROPERTY_FIRE_PERIOD), 0.50004f, 1e-5f);
    EXPECT_EQ(EncodeItemProperty(11.0f, ITEM_PROPERTY_RELOAD_PERIOD), 65535);
    EXPECT_EQ(DecodeItemProperty(65535, ITEM_PROPERTY_RELOAD_PERIOD), 10.0f);

    LogCapture log;
    EXPECT_EQ(FindItemProperty("MaxDamage"), ITEM_PROPERTY_MAX_DAMAGE);
    // Property names are compared with their case, and a miss gives -1 and one warning.
    EXPECT_EQ(FindItemProperty("maxdamage"), -1);
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "Failed to find property 'maxdamage'\n"), 1);

    ItemManagers managers;
    AInventoryItem pistol = Item(2, 1, managers.Type("pistol"));
    EXPECT_EQ(pistol.GetProperty(ITEM_PROPERTY_MIN_DAMAGE), 4);
    // The period has gone through its stored form, whose steps are 10 / 65535, about 0.00015, so
    // it is not exactly 0.5.
    EXPECT_NEAR(pistol.GetPropertyFloat(ITEM_PROPERTY_FIRE_PERIOD), 0.5f, 1e-3f);
    const AInventoryItem scrap = Item(1, 1, managers.Type("scrap"));
    EXPECT_EQ(scrap.GetProperty(ITEM_PROPERTY_MIN_DAMAGE), 0) << "not listed by Junk";
    // An item without a type answers 0 as well, so callers can ask before a type is set.
    EXPECT_EQ(AInventoryItem().GetProperty(ITEM_PROPERTY_MIN_DAMAGE), 0);
}

TEST(ItemCategories, ShippedTreeAndKinds)
{
    ItemManagers managers;
    const AItemCategoryManager& c = *managers.m_pCategories;
    ASSERT_EQ(c.GetCategoryCount(), 6);
    const int item = c.FindCategory("Item"), weapon = c.FindCategory("Weapon"), gun = c.FindCategory("Gun");
    const int armour = c.FindCategory("Armour"), junk = c.FindCategory("Junk");
    // IsKindOf goes from a category up through its parents and counts the category itself, so a
    // gun is a weapon but a weapon is not a gun.
    EXPECT_TRUE(c.IsKindOf(gun, weapon));
    EXPECT_TRUE(c.IsKindOf(gun, item));
    EXPECT_TRUE(c.IsKindOf(gun, gun));
    EXPECT_FALSE(c.IsKindOf(weapon, gun));
    EXPECT_FALSE(c.IsKindOf(armour, weapon));
    // An index of -1, which FindCategory returns for an unknown name, is not a kind of anything,
    // not even of itself.
    EXPECT_FALSE(c.IsKindOf(-1, -1));
    EXPECT_EQ(c.GetCategory(gun)->m_PropertyCount, 4) << "inherited from Weapon";
    EXPECT_EQ(c.GetCategory(junk)->m_XSize, 1);
    EXPECT_EQ(c.GetCategory(armour)->m_YSize, 2);
    EXPECT_EQ(c.FindCategory("gun"), -1);
}

// One document per case: what loads, what is refused, what is logged.
TEST(ItemCategories, LoadingTable)
{
    struct Case
    {
        const char* what;
        std::string xml;
        int categories; // loaded
        const char* log; // a line that must appear, or null
    };
    // A is valid in each case, so a count of 1 means that the second category was refused and the
    // first kept, and 2 means that both were loaded.
    const std::string base = "<ItemCategory Name='A' XSize='2' YSize='1'>"
                             "<Property Name='FirePeriod'/></ItemCategory>";
    const std::vector<Case> cases = {
        {"inherits size and properties", base + "<ItemCategory Name='B' Parent='A'><Property Name='MinDamage'/>"
                                                 "</ItemCategory>", 2, nullptr},
        {"unknown parent", base + "<ItemCategory Name='B' Parent='Z'/>", 1, "Invalid item parent category 'Z'"},
        {"unknown property", base + "<ItemCategory Name='B'><Property Name='Speed'/></ItemCategory>", 1,
         "Failed to find property 'Speed'"},
        {"width 0", base + "<ItemCategory Name='B' XSize='0'/>", 1, "outside 1..15"},
        {"height 16", base + "<ItemCategory Name='B' YSize='16'/>", 1, "outside 1..15"},
        {"nine properties", base + "<ItemCategory Name='B' Parent='A'>" +
                                [] {
                                    std::string p;
                                    // Eight entries here and the FirePeriod inherited from A make
                                    // nine, one over the limit. Inherited properties count towards
                                    // it, and so does each repeat of the same name.
                                    for (int i = 0; i < 8; ++i)
                                        p += "<Property Name='MaxDamage'/>";
                                    return p;
                                }() + "</ItemCategory>",
         1, "more than 8 properties"},
        {"17-character name", base + "<ItemCategory Name='abcdefghijklmnopq'/>", 1, "longer than 16"},
        {"16-character name", base + "<ItemCategory Name='abcdefghijklmnop'/>", 2, nullptr},
        // The XML reader already gives malformed bytes back as U+FFFD.
        {"name not UTF-8", base + "<ItemCategory Name='\xC3\x28'/>", 2, nullptr},
        {"no name", base + "<ItemCategory/>", 1, "Missing field 'Name'"},
        // Words where numbers belong keep the parent's size, with a line.
        {"width in words", base + "<ItemCategory Name='B' Parent='A' XSize='two'/>", 2,
         "<ItemCategory> attribute 'XSize' is 'two': not a whole number; keeping the default"},
        {"height in words", base + "<ItemCategory Name='B' YSize='tall'/>", 2,
         "<ItemCategory> attribute 'YSize' is 'tall': not a whole number; keeping the default"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ItemManagers managers(false);
        managers.LoadCategories("<?xml version='1.0'?>\n<ItemCategories>" + c.xml + "</ItemCategories>");
        EXPECT_EQ(managers.m_pCategories->GetCategoryCount(), c.categories) << c.what;
        if (c.log)
        {
            EXPECT_EQ(log.CountContaining(0, c.log), 1) << c.what;
            EXPECT_EQ(log.CountContaining(0, "Line 2, Column"), 1) << c.what << ": the place is named";
        }
    }
    // Loads the first case again with a third category behind it. Indices follow the order of the
    // text: A is 0, B is 1 and C is 2.
    ItemManagers managers(false);
    managers.LoadCategories("<ItemCategories>" + cases[0].xml + "<ItemCategory Name='C'/></ItemCategories>");
    const AItemCategory* b = managers.m_pCategories->GetCategory(1);
    EXPECT_EQ(b->m_XSize, 2);
    EXPECT_EQ(b->m_YSize, 1);
    // B lists only MinDamage. FirePeriod comes from A and stands before B's own property, as does
    // the size of 2 x 1.
    ASSERT_EQ(b->m_PropertyCount, 2);
    EXPECT_EQ(b->m_Properties[0], ITEM_PROPERTY_FIRE_PERIOD);
    EXPECT_EQ(b->m_Properties[1], ITEM_PROPERTY_MIN_DAMAGE);
    const AItemCategory* alone = managers.m_pCategories->GetCategory(2);
    // Without a parent the size falls back to 1 x 1, and the list of parents starts with its end
    // mark, -1.
    EXPECT_EQ(alone->m_XSize, 1);
    EXPECT_EQ(alone->m_YSize, 1);
    EXPECT_EQ(alone->m_Parents[0], -1);
}

TEST(ItemTypes, LoadingTable)
{
    // W lists only two properties. This makes MaxDamage a known but irrelevant name, which is
    // ignored while the type is kept, whereas the unknown name 'Speed' drops the whole type.
    const std::string categories = "<ItemCategories><ItemCategory Name='W' XSize='2' YSize='1'>"
                                   "<Property Name='FirePeriod'/><Property Name='MinDamage'/></ItemCategory>"
                                   "</ItemCategories>";
    struct Case
    {
        const char* what;
        std::string xml;
        int types;
        const char* log;
    };
    // A rank, size or value that cannot be used as numbers, or a reversed rank, keeps the default
    // and the type still loads. An unknown category or property, a side outside 1..15 or a name
    // that is too long drops the type.
    const std::vector<Case> cases = {
        {"kept", "<ItemType Name='a' Category='W' Rank='2 4'><Property Name='MinDamage' Value='12.4'/></ItemType>",
         1, nullptr},
        {"unknown category", "<ItemType Name='a' Category='Q' Rank='1 2'/>", 0,
         "<ItemType> attribute 'Category' is 'Q': no such item category; item type 'a' skipped"},
        {"reversed rank keeps 0..0", "<ItemType Name='a' Category='W' Rank='5 1'/>", 1,
         "<ItemType> attribute 'Rank' is '5 1': minimum above maximum; keeping 0 0"},
        {"rank in words", "<ItemType Name='a' Category='W' Rank='one two'/>", 1,
         "<ItemType> attribute 'Rank' is 'one two': not two whole numbers; keeping the default"},
        {"size in words", "<ItemType Name='a' Category='W' Rank='1 2' Size='big'/>", 1,
         "<ItemType> attribute 'Size' is 'big': not two whole numbers; keeping the default"},
        {"value in words", "<ItemType Name='a' Category='W' Rank='1 2'><Property Name='MinDamage' Value='lots'/>"
                           "</ItemType>",
         1, "<Property> attribute 'Value' is 'lots': not a number; keeping the default"},
        {"no rank keeps 0..0", "<ItemType Name='a' Category='W'/>", 1, "Missing field 'Rank'"},
        {"unknown property", "<ItemType Name='a' Category='W' Rank='1 2'><Property Name='Speed'/></ItemType>", 0,
         "Invalid property 'Speed'"},
        {"irrelevant property", "<ItemType Name='a' Category='W' Rank='1 2'><Property Name='MaxDamage' "
                                "Value='3'/></ItemType>",
         1, "Ignoring property 'MaxDamage', not relevant for item type 'a'"},
        {"size 16 x 1", "<ItemType Name='a' Category='W' Rank='1 2' Size='16 1'/>", 0, "outside 1..15"},
        {"size 1 x 0", "<ItemType Name='a' Category='W' Rank='1 2' Size='1 0'/>", 0, "outside 1..15"},
        {"17-character name", "<ItemType Name='abcdefghijklmnopq' Category='W' Rank='1 2'/>", 0, "longer than 16"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ItemManagers managers(false);
        // The categories go first because a type looks up its category by name while it is read.
        managers.LoadCategories(categories);
        managers.LoadTypes("<ItemTypes>" + c.xml + "</ItemTypes>");
        EXPECT_EQ(managers.m_pTypes->GetTypeCount(), c.types) << c.what;
        if (c.log)
        {
            EXPECT_EQ(log.CountContaining(0, c.log), 1) << c.what;
        }
        else
        {
            // A case without an expected line must log nothing at all, so a stray warning on good
            // input fails the test.
            EXPECT_EQ(log.GetLines().size(), 0u) << c.what;
        }
    }

    ItemManagers managers(false);
    managers.LoadCategories(categories);
    managers.LoadTypes("<ItemTypes><ItemType Name='a' Category='W' Rank='2 4'>"
                       "<Property Name='MinDamage' Value='12.4'/><Property Name='FirePeriod' Value='0.5'/>"
                       "</ItemType><ItemType Name='b' Category='W' Size='3 4'/></ItemTypes>");
    const AItemType* a = managers.m_pTypes->GetType(0);
    ASSERT_NE(a, nullptr);
    // Type a gives no Size and takes the 2 x 1 of its category; b below replaces it with its own 3
    // x 4.
    EXPECT_EQ(a->GetXSize(), 2);
    EXPECT_EQ(a->GetYSize(), 1);
    EXPECT_EQ(a->GetRankMin(), 2);
    EXPECT_EQ(a->GetRankMax(), 4);
    // No weight is given in the text, so this is the default.
    EXPECT_EQ(a->GetWeight(), 1.0f);
    EXPECT_EQ(a->GetPropertyCount(), 2);
    // Values are kept in their stored form: 12.4 is rounded to 12, and 0.5 becomes 3277. A
    // property that the type lacks reads as 0.
    EXPECT_EQ(a->GetPropertyValue(ITEM_PROPERTY_MIN_DAMAGE), 12);
    EXPECT_EQ(a->GetPropertyValue(ITEM_PROPERTY_FIRE_PERIOD), 3277);
    EXPECT_EQ(a->GetPropertyValue(ITEM_PROPERTY_MAX_DAMAGE), 0);
    const AItemType* b = managers.m_pTypes->GetType(1);
    EXPECT_EQ(b->GetXSize(), 3);
    EXPECT_EQ(b->GetYSize(), 4);
    EXPECT_EQ(b->GetRankMin(), 0);
    EXPECT_EQ(b->GetRankMax(), 0);
    // An index past either end gives null, so -1 from a failed FindType can be passed on and
    // tested afterwards.
    EXPECT_EQ(managers.m_pTypes->GetType(2), nullptr);
    EXPECT_EQ(managers.m_pTypes->GetType(-1), nullptr);
}

TEST(ItemTypes, RankDistanceAndFalloff)
{
    ItemManagers managers(false);
    // The name of the root element does not matter; only the elements inside it are looked at.
    managers.LoadCategories("<C><ItemCategory Name='W'/></C>");
    managers.LoadTypes("<T><ItemType Name='a' Category='W' Rank='10 12'/></T>");
    const AItemType& a = *managers.m_pTypes->GetType(0);
    // The distance is signed and measured from the nearer end of the range 10..12: level 7 gives 7
    // - 10 = -3, level 15 gives 15 - 12 = 3, and a level inside gives 0.
    EXPECT_EQ(a.GetRankDistance(7), -3);
    EXPECT_EQ(a.GetRankDistance(10), 0);
    EXPECT_EQ(a.GetRankDistance(12), 0);
    EXPECT_EQ(a.GetRankDistance(15), 3);

    struct Case
    {
        int d;
        float falloff;
    };
    // Below 0 the factor falls along a smooth curve, 1 - 0.9 * t * t * (3 - 2t) with t = -d / 30,
    // and stays at 0.1 from -30 down. At -15, t is 0.5 and the factor 0.55. Above 0 it rises by
    // 1/30 for each level up to 4 and drops to 0 at 5.
    for (const Case& c : {Case{-30, 0.1f}, Case{-40, 0.1f}, Case{-15, 0.55f}, Case{-1, 1.0f - 0.9f * (1.0f / 900.0f) *
                                                                                         (3.0f - 2.0f / 30.0f)},
                          Case{0, 1.0f}, Case{1, 1.0f + 1.0f / 30.0f}, Case{4, 1.0f + 4.0f / 30.0f}, Case{5, 0.0f}})
        EXPECT_NEAR(AItemTypeManager::Falloff(c.d), c.falloff, 1e-5f) << c.d;
}

TEST(ItemTypes, PickRandomTypeFollowsTheWeights)
{
    ItemManagers managers(false);
    managers.LoadCategories("<C><ItemCategory Name='W'/></C>");
    // 0 is also the index of the first type, so the result alone does not tell a caller that a
    // type exists.
    EXPECT_EQ(managers.m_pTypes->PickRandomType(3), 0) << "no types";
    managers.LoadTypes("<T><ItemType Name='near' Category='W' Rank='10 12'/>"
                       "<ItemType Name='far' Category='W' Rank='3 5'/></T>");
    g_Random.Seed(11);
    // At level 10 'near' has distance 0 and 'far' has 10 - 5 = 5, where the falloff is 0. Even a
    // single pick of 'far' is an error.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(managers.m_pTypes->PickRandomType(10), 0) << "distance 5 never comes";

    managers.LoadTypes("<T><ItemType Name='low' Category='W' Rank='0 2'/><ItemType Name='high' Category='W' "
                       "Rank='20 25'/></T>");
    // Level 4: near -6, far 0, low 2, high -16.
    std::vector<float> weights;
    float sum = 0.0f;
    for (int i = 0; i < managers.m_pTypes->GetTypeCount(); ++i)
    {
        AItemType* type = managers.m_pTypes->GetType(i);
        // Doubling one weight shows that the type's own weight counts besides the falloff.
        if (i == 1)
            type->SetWeight(2.0f);
        // The weights come to about 0.906, 2, 1.067 and 0.505, with a sum of 4.478, so type 1
        // should take about 45 of 100 picks.
        weights.push_back(AItemTypeManager::Falloff(type->GetRankDistance(4)) * type->GetWeight());
        sum += weights.back();
    }
    // With this many picks a share strays by about 0.0016 at most as a standard deviation, so the
    // tolerance of 0.01 leaves ample room.
    constexpr int kPicks = 100000;
    std::vector<int> counts(weights.size());
    g_Random.Seed(5);
    // The pick is used as an index unchecked, which relies on it lying in 0..count - 1.
    for (int i = 0; i < kPicks; ++i)
        ++counts[std::size_t(managers.m_pTypes->PickRandomType(4))];
    for (std::size_t i = 0; i < weights.size(); ++i)
        EXPECT_NEAR(double(counts[i]) / kPicks, weights[i] / sum, 0.01) << i;
}

} // namespace
