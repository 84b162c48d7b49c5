// The box and equip containers: placing and taking items, copies, the
// change counter, their forms and the reads that fail.
#include <gtest/gtest.h>

#include <vector>

#include "Inventory/InventoryContainer.h"
#include "InventoryTestSupport.h"
#include "StreamBytes.h"

using namespace InventoryTest;
using QuillTest::Bytes;

namespace
{

// Checks that boxes and equips accept, release, copy, write and read items without losing or
// sharing any. A container that accepts an item owns it from then on; a refused or removed item
// belongs to the caller, who places it again or deletes it. Each successful change raises the
// change count by one, and a refusal leaves it alone. Written forms are compared byte by byte, and
// the same bytes, damaged or cut short, serve as input for the failing reads.
AInventoryItem* NewItem(int width, int height, int type)
{
    AInventoryItem* item = new AInventoryItem();
    item->SetSize(width, height);
    item->SetItemType(type);
    return item;
}

class ContainerTest : public ::testing::Test
{
protected:
    // Slots are named by item category, and an unknown name such as Hat adds none, so the second
    // type has exactly two. The first type stays without slots for the test that drops items. A
    // constructor cannot use the ASSERT macros, as they return, so EXPECT is used.
    ContainerTest()
    {
        m_Gun = m_Managers.Type("pistol");
        m_Plate = m_Managers.Type("plate_light");
        m_Cannon = m_Managers.Type("autocannon");
        AInventoryEquipTypeManager& equips = *m_Managers.m_pEquipTypes;
        equips.AddEquipType("first");
        m_pEquipType = equips.AddEquipType("second");
        EXPECT_TRUE(equips.AddSlot(m_pEquipType, "Weapon"));
        EXPECT_TRUE(equips.AddSlot(m_pEquipType, "Armour"));
        EXPECT_FALSE(equips.AddSlot(m_pEquipType, "Hat"));
    }

    // The Part's box: a 2 x 2 at (1, 1) placed first, a 1 x 1 at (0, 0).
    void FillExampleBox(AInventoryBox& box)
    {
        // The size comes first, since an item can only be placed inside the grid. The ASSERT
        // macros leave only this function on failure, so a calling test would still go on.
        box.SetSize(4, 3);
        ASSERT_TRUE(box.Place(NewItem(2, 2, m_Plate), 1, 1));
        ASSERT_TRUE(box.Place(NewItem(1, 1, m_Gun), 0, 0));
    }
    Bytes ExampleBoxBytes() const
    {
        // Width 4, height 3, then the item count 2 with its low byte first. Each item follows as
        // x, y, a size byte with the height in the high and the width in the low four bits, and
        // its type. Items stand in the order of placing, not of their cells: the plate at (1, 1)
        // comes before the gun at (0, 0).
        return {0x04, 0x03, 0x02, 0x00, 0x01, 0x01, 0x22, std::uint8_t(m_Plate), 0x00, 0x00, 0x11,
                std::uint8_t(m_Gun)};
    }

    ItemManagers m_Managers;
    int m_Gun = -1;
    int m_Plate = -1;
    int m_Cannon = -1;
    AInventoryEquipType* m_pEquipType = nullptr;
};

TEST_F(ContainerTest, BoxPlacesWithinTheGridAndWithoutOverlap)
{
    AInventoryBox box;
    box.SetSize(4, 3);
    AInventoryItem* item = NewItem(2, 2, m_Plate);
    const int changes = box.GetChangeCount();
    // At x 3 a width of 2 needs columns 3 and 4, but the last column is 2 + 1 = 3; at y 2 the
    // height runs over as well.
    EXPECT_FALSE(box.Place(item, 3, 2)) << "leaves the grid";
    EXPECT_FALSE(box.Place(item, -1, 0));
    EXPECT_EQ(box.GetChangeCount(), changes) << "a refusal is no change";
    ASSERT_TRUE(box.Place(item, 2, 1));
    EXPECT_EQ(box.GetChangeCount(), changes + 1);
    AInventoryItem* other = NewItem(2, 2, m_Plate);
    // The first item covers columns 2 to 3 and rows 1 to 2, this one would cover columns 1 to 2
    // and rows 0 to 1, and both need cell (2, 1).
    EXPECT_FALSE(box.Place(other, 1, 0)) << "overlap";
    EXPECT_EQ(box.GetChangeCount(), changes + 1);
    ASSERT_TRUE(box.Place(other, 0, 0));
    EXPECT_TRUE(box.Contains(item));
    // The far corner of the item placed at (2, 1), so every covered cell leads to it and not just
    // its origin.
    EXPECT_EQ(box.GetItemAt(3, 2), item);
    EXPECT_EQ(box.GetItemAt(4, 2), nullptr);
    EXPECT_EQ(box.GetItemAt(0, 2), nullptr);
    int x = -1, y = -1;
    ASSERT_TRUE(box.FindItemPosition(item, x, y));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
}

TEST_F(ContainerTest, RemoveAtAnyCoveredCellFreesExactlyThatItem)
{
    for (int cell = 0; cell < 4; ++cell)
    {
        AInventoryBox box;
        box.SetSize(4, 3);
        AInventoryItem* item = NewItem(2, 2, m_Plate);
        AInventoryItem* neighbour = NewItem(1, 3, m_Gun);
        ASSERT_TRUE(box.Place(item, 1, 0));
        ASSERT_TRUE(box.Place(neighbour, 3, 0));
        const int changes = box.GetChangeCount();
        // The cells 0 to 3 become (1, 0), (2, 0), (1, 1) and (2, 1), the four that the item
        // covers.
        EXPECT_EQ(box.RemoveAt(1 + cell % 2, cell / 2), item) << cell;
        EXPECT_EQ(box.GetChangeCount(), changes + 1);
        EXPECT_FALSE(item->IsLinked());
        for (int y = 0; y < 3; ++y)
        {
            // Columns 0 to 2 must be empty now, while column 3 still belongs to the neighbour in
            // all three rows.
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(box.GetItemAt(x, y), nullptr) << x << "," << y;
            EXPECT_EQ(box.GetItemAt(3, y), neighbour);
        }
        EXPECT_EQ(box.RemoveAt(1, 1), nullptr);
        EXPECT_EQ(box.RemoveAt(9, 9), nullptr);
        EXPECT_EQ(box.GetChangeCount(), changes + 1);
        // At (0, 1) the item covers (1, 1) again, which works only if its old cells were freed. It
        // also hands the item back to the box, so the test need not delete it.
        EXPECT_TRUE(box.Place(item, 0, 1)) << "the cells are free again";
    }
}

TEST_F(ContainerTest, BoxFormAndCopies)
{
    AInventoryBox box;
    FillExampleBox(box);
    EXPECT_EQ(QuillTest::WrittenBytes([&](Gimbrel::TBitStream& s) { return box.Write(s); }), ExampleBoxBytes());

    AInventoryBox copy;
    copy.CopyFrom(box);
    EXPECT_EQ(QuillTest::WrittenBytes([&](Gimbrel::TBitStream& s) { return copy.Write(s); }), ExampleBoxBytes());
    // Shared items would have two owners, and both boxes would delete them.
    EXPECT_NE(copy.GetItemAt(1, 1), box.GetItemAt(1, 1)) << "new items";
    EXPECT_FALSE(copy.Contains(box.GetItemAt(0, 0)));

    AInventoryBox read;
    EXPECT_TRUE(QuillTest::ReadBytes(ExampleBoxBytes(), [&](Gimbrel::TBitStream& s) { return read.Read(s); }));
    EXPECT_EQ(QuillTest::WrittenBytes([&](Gimbrel::TBitStream& s) { return read.Write(s); }), ExampleBoxBytes());
    // The plate starts at (1, 1); reading it at (2, 2) shows that the grid was rebuilt along with
    // the item list.
    EXPECT_EQ(read.GetItemAt(2, 2)->GetItemTypeIndex(), m_Plate);

    read.Free();
    EXPECT_EQ(read.GetWidth(), 0);
    EXPECT_EQ(read.GetItemAt(0, 0), nullptr);
}

TEST_F(ContainerTest, EquipTakesOnlyWhatItsSlotsAccept)
{
    AInventoryEquip equip;
    equip.SetEquipType(m_pEquipType);
    ASSERT_EQ(equip.GetSlotCount(), 2);
    AInventoryItem* gun = NewItem(2, 1, m_Gun);
    AInventoryItem* plate = NewItem(2, 2, m_Plate);
    // This item lives on the stack, so it may only be asked about and never equipped, as the
    // container would take ownership of it.
    AInventoryItem untyped;
    EXPECT_TRUE(equip.CanEquip(gun, 0)) << "a Gun is a Weapon";
    EXPECT_FALSE(equip.CanEquip(plate, 0));
    EXPECT_FALSE(equip.CanEquip(&untyped, 0));
    EXPECT_FALSE(equip.CanEquip(gun, 1));
    EXPECT_FALSE(equip.CanEquip(gun, 2));
    EXPECT_FALSE(equip.CanEquip(gun, -1));
    const int changes = equip.GetChangeCount();
    EXPECT_FALSE(equip.Equip(plate, 0));
    EXPECT_EQ(equip.GetChangeCount(), changes);
    ASSERT_TRUE(equip.Equip(gun, 0));
    EXPECT_EQ(equip.GetChangeCount(), changes + 1);
    AInventoryItem* cannon = NewItem(3, 2, m_Cannon);
    // The cannon fits this slot once it is empty, as the end of the test shows, so only the gun in
    // it is the reason for the refusal.
    EXPECT_FALSE(equip.CanEquip(cannon, 0)) << "full";
    EXPECT_EQ(equip.GetItem(0), gun);
    EXPECT_TRUE(equip.Contains(gun));

    EXPECT_EQ(equip.Unequip(1), nullptr);
    EXPECT_EQ(equip.Unequip(5), nullptr);
    EXPECT_EQ(equip.GetChangeCount(), changes + 1) << "nothing was there";
    EXPECT_EQ(equip.Unequip(0), gun);
    EXPECT_EQ(equip.GetChangeCount(), changes + 2);
    EXPECT_TRUE(equip.Equip(cannon, 0));
    // The gun was taken out and the plate was never accepted, so both are still the test's to
    // delete. The cannon now belongs to the equip.
    delete gun;
    delete plate;
}

TEST_F(ContainerTest, EquipFormCopiesAndDroppedSlots)
{
    AInventoryEquip equip;
    equip.SetEquipType(m_pEquipType);
    ASSERT_TRUE(equip.Equip(NewItem(1, 2, m_Gun), 0));
    // The type's index 1, then one entry per slot. 0x21 is height 2 and width 1, followed by the
    // gun's type; the empty second slot is a single 0x00 without a type byte.
    const Bytes bytes = {0x01, 0x21, std::uint8_t(m_Gun), 0x00};
    EXPECT_EQ(QuillTest::WrittenBytes([&](Gimbrel::TBitStream& s) { return equip.Write(s); }), bytes);

    AInventoryEquip copy;
    copy.CopyFrom(equip);
    EXPECT_NE(copy.GetItem(0), equip.GetItem(0));
    EXPECT_EQ(QuillTest::WrittenBytes([&](Gimbrel::TBitStream& s) { return copy.Write(s); }), bytes);

    AInventoryEquip read;
    EXPECT_TRUE(QuillTest::ReadBytes(bytes, [&](Gimbrel::TBitStream& s) { return read.Read(s); }));
    EXPECT_EQ(read.GetEquipType(), m_pEquipType);
    EXPECT_EQ(QuillTest::WrittenBytes([&](Gimbrel::TBitStream& s) { return read.Write(s); }), bytes);

    // The first type has no slots: the item of the dropped slot goes.
    copy.SetEquipType(m_Managers.m_pEquipTypes->GetEquipType(0));
    EXPECT_EQ(copy.GetSlotCount(), 0);
    EXPECT_EQ(copy.GetItem(0), nullptr);
    copy.Reset();
    EXPECT_EQ(copy.GetEquipType(), nullptr);
    // Starts as true, so the check passes only if Write really answers false.
    bool written = true;
    Bytes none(8);
    ANetworkBitStream stream;
    stream.SetBuffer(none.data(), 8, 1);
    written = copy.Write(stream);
    EXPECT_FALSE(written) << "an equip without a type has no form";
}

// Reads that fail, each marking the stream, so an enclosing record fails.
TEST_F(ContainerTest, BadBytesFailTheReadAndMarkTheStream)
{
    const Bytes example = ExampleBoxBytes();
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool box;
    };
    // Some of the rules broken: a count of 3 runs out of bytes after one item; an item 2 wide at x
    // 3 needs a fifth column; equip type 2 does not exist, as only 0 and 1 were added; 0x10 is
    // height 1 but width 0; and an equip with two slots needs an entry for each, even when empty.
    std::vector<Case> cases = {
        {"count 3 with one item", {0x04, 0x03, 0x03, 0x00, 0x00, 0x00, 0x11, std::uint8_t(m_Gun)}, true},
        {"item across the edge", {0x04, 0x03, 0x01, 0x00, 0x03, 0x00, 0x12, std::uint8_t(m_Gun)}, true},
        {"overlapping items", {0x04, 0x03, 0x02, 0x00, 0x00, 0x00, 0x22, 0xFF, 0x01, 0x01, 0x11, 0xFF}, true},
        {"unknown item type", {0x04, 0x03, 0x01, 0x00, 0x00, 0x00, 0x11, 0xF0}, true},
        {"item in a 0 x 0 box", {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11, 0xFF}, true},
        {"equip of unknown type", {0x02, 0x00, 0x00}, false},
        {"equip item of zero size", {0x01, 0x10, 0x00, 0x00}, false},
        {"equip cut short", {0x01, 0x00}, false},
    };
    // Adds every shorter beginning of the valid form, from no bytes to all but the last, so the
    // read is cut off at each possible place.
    for (std::size_t length = 0; length < example.size(); ++length)
        cases.push_back({"the example box cut short", Bytes(example.begin(), example.begin() + long(length)), true});
    for (const Case& c : cases)
    {
        // The return value and the stream's mark are checked apart, since a caller may look only
        // at the stream. New containers for each case keep one failed read from affecting the
        // next.
        bool failed = false;
        AInventoryBox box;
        AInventoryEquip equip;
        const bool ok = QuillTest::ReadBytes(
            c.bytes, [&](Gimbrel::TBitStream& s) { return c.box ? box.Read(s) : equip.Read(s); }, &failed);
        EXPECT_FALSE(ok) << c.what << " (" << c.bytes.size() << " bytes)";
        EXPECT_TRUE(failed) << c.what << " (" << c.bytes.size() << " bytes)";
    }
}

TEST_F(ContainerTest, EquipTypeManagerNamesAndIndices)
{
    AInventoryEquipTypeManager& equips = *m_Managers.m_pEquipTypes;
    EXPECT_EQ(equips.GetEquipTypeCount(), 2);
    EXPECT_EQ(equips.FindEquipType("second"), m_pEquipType);
    // Names are compared with regard to case.
    EXPECT_EQ(equips.FindEquipType("Second"), nullptr);
    EXPECT_EQ(m_pEquipType->GetIndex(), 1);
    EXPECT_EQ(equips.GetEquipType(2), nullptr);
    EXPECT_EQ(equips.GetEquipType(-1), nullptr);
    EXPECT_EQ(m_pEquipType->GetSlotCategory(1), m_Managers.m_pCategories->FindCategory("Armour"));
    EXPECT_NE(equips.AddEquipType("abcdefghijklmnopqrst"), nullptr);
    // 20 letters are accepted and 21 refused, which fixes the longest name at 20.
    EXPECT_EQ(equips.AddEquipType("abcdefghijklmnopqrstu"), nullptr);
}

} // namespace
