// The item in a character's hand: its group in the record, copies, taking
// it, a bad item refusing the record, and the drop action with and without
// a vehicle.
#include <gtest/gtest.h>

#include "Inventory/InventoryItem.h"
#include "Inventory/ItemGenerator.h"
#include "LogCapture.h"
#include "Player/PlayerManager.h"
#include "Source/Unit/ControllableTestSupport.h"
#include "Unit/UnitPowerUp.h"
#include "Unit/UnitManager.h"
#include "Player/Character/CharacterAction.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Source/Inventory/InventoryTestSupport.h"
#include "StreamBytes.h"

namespace
{

using QuillTest::Bytes;

// One byte is enough because the bit lies in the lowest byte of the group mask. A record begins
// with that mask as four bytes, low byte first, hence the three zeros after it in the records
// below.
constexpr std::uint8_t kHeldGroup = ACharacterInfo::GROUP_HELD_ITEM;

bool ReadRecord(ACharacterInfo& character, const Bytes& bytes)
{
    return QuillTest::ReadBytes(bytes, [&](ANetworkBitStream& s) { return character.Read(s); });
}

// Works on a copy because marking groups dirty changes the character. The second argument of
// WriteDirty names the groups to leave out, so the complement leaves the held item alone.
Bytes HeldGroup(const ACharacterInfo& character)
{
    ACharacterInfo copy(character);
    copy.MarkAllDirty();
    return QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return copy.WriteDirty(s, ~std::uint32_t(kHeldGroup)); });
}

} // namespace

TEST(HeldItem, TravelsInItsGroupIsCopiedAndTaken)
{
    InventoryTest::ItemManagers items;
    // The index depends on the item types loaded, so it is looked up by name and not written as a
    // number.
    const std::uint8_t type = std::uint8_t(items.Type("scrap"));
    ACharacterInfo character;
    // After the mask comes 0x11 and then the index of the item type. An empty hand is the single
    // byte 0x00 with no index after it.
    ASSERT_TRUE(ReadRecord(character, {kHeldGroup, 0, 0, 0, 0x11, type}));
    ASSERT_TRUE(character.HasHeldItem());
    EXPECT_EQ(character.GetHeldItem()->GetItemTypeIndex(), type);

    // The full record carries it; a copy owns an item of its own.
    ACharacterInfo copy;
    copy = character;
    ASSERT_TRUE(copy.HasHeldItem());
    // The holder of an item gives it up by handing over the pointer, and the taker deletes it. Two
    // characters sharing one item would delete it twice.
    EXPECT_NE(copy.GetHeldItem(), character.GetHeldItem());
    const Bytes all = QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return copy.WriteAll(s, false); });
    ACharacterInfo again;
    ASSERT_TRUE(ReadRecord(again, all));
    ASSERT_TRUE(again.HasHeldItem());
    EXPECT_EQ(again.GetHeldItem()->GetItemTypeIndex(), type);

    // Taking it leaves an empty hand whose group is dirty; a record with an
    // empty hand empties a full one.
    character.ClearDirty();
    // Taking passes ownership to the caller, which is why the test deletes the item. The dirty
    // groups were cleared just before, so the write below can only hold what the taking itself
    // marked.
    AInventoryItem* taken = character.TakeHeldItem();
    ASSERT_NE(taken, nullptr);
    delete taken;
    EXPECT_FALSE(character.HasHeldItem());
    EXPECT_EQ(QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return character.WriteDirty(s); }),
              (Bytes{kHeldGroup, 0, 0, 0, 0x00}));
    // The original's item is gone by now, yet the copy still writes its own.
    EXPECT_EQ(HeldGroup(copy), (Bytes{kHeldGroup, 0, 0, 0, 0x11, type}));
    ASSERT_TRUE(ReadRecord(copy, {kHeldGroup, 0, 0, 0, 0x00}));
    EXPECT_FALSE(copy.HasHeldItem());
}

TEST(HeldItem, AnItemThatCannotBeReadFailsTheRecord)
{
    InventoryTest::ItemManagers items;
    // Type indices run from 0 to the count less one, so the count itself is the first index
    // without a type.
    const std::uint8_t unknown = std::uint8_t(items.m_pTypes->GetTypeCount());
    // Three ways to fail: an index without a type, a different byte in place of 0x11 before an
    // index that does exist, and a record that ends where the index should follow.
    for (const Bytes& bytes : {Bytes{kHeldGroup, 0, 0, 0, 0x11, unknown}, Bytes{kHeldGroup, 0, 0, 0, 0x10, 0},
                               Bytes{kHeldGroup, 0, 0, 0, 0x11}})
    {
        ACharacterInfo character;
        QuillTest::LogCapture log;
        EXPECT_FALSE(ReadRecord(character, bytes));
        // A refused record must not leave a half-read item in the hand.
        EXPECT_FALSE(character.HasHeldItem());
    }
}

namespace
{

class DropWorld : public ::testing::Test, public UnitTest::ControllableWorld
{
protected:
    // Adds the "item" unit type, with a server and a client class and a box of mass 1, before a
    // test drops anything.
    DropWorld()
    {
        AUnitType* item = m_Managers.AddType("item", ASVUnitItem::StaticClassInfo(), ACLUnitActive::StaticClassInfo());
        UnitTest::AddPhysicsBlock(item, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(0.5f, 0.5f, 0.5f))->m_Mass = 1.0f;
    }
    // The body runs before the members are destroyed. A dropped unit holds an inventory item, so
    // the units have to go while the item and player managers still exist.
    ~DropWorld() override
    {
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        g_pClientUnitManager->DestroyAllUnits();
        g_pClientUnitManager->RemoveMarkedUnits();
    }
    InventoryTest::ItemManagers m_Items;
    AItemGenerator m_Generator;
    AServerPlayerManager m_Players;
};

} // namespace

TEST_F(DropWorld, TheDropActionPutsTheItemBesideTheVehicleOrKeepsItInHand)
{
    ASSERT_TRUE(m_Players.AddAIPlayer(0));
    APlayerInfo& player = *m_Players.GetPlayer(0, 0);
    ACharacterAction drop;
    drop.Kind = ACharacterAction::KIND_DROP;
    // An empty hand is simply refused; the character is not given an item until after this check.
    EXPECT_FALSE(player.ApplyAction(drop)) << "nothing to drop";

    // Without a vehicle the item stays in hand.
    ASSERT_TRUE(ReadRecord(*player.GetCharacterInfo(), {kHeldGroup, 0, 0, 0, 0x11, 0}));
    // Reading the record is only preparation. With the groups cleared, the check after the refused
    // drop shows that it marked nothing for sending.
    player.GetCharacterInfo()->ClearDirty();
    {
        QuillTest::LogCapture log;
        EXPECT_FALSE(player.ApplyAction(drop));
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "cannot drop the held item: no vehicle"), 1);
    }
    EXPECT_TRUE(player.GetCharacterInfo()->HasHeldItem());
    EXPECT_EQ(player.GetCharacterInfo()->GetDirty(), 0u);

    // With one it falls into the world beside it.
    ASVUnitControllable* vehicle = Make(VehicleType(), D3DXVECTOR3(100, 0, 0), 0);
    // Nothing here seats the player by hand: making the controllable is enough for slot 0 to have
    // it as its unit.
    ASSERT_EQ(player.GetUnit(), vehicle);
    // Kept from before the drop, as the hand is empty afterwards. The same pointer has to turn up
    // in the world, which shows that the item was moved and not copied.
    const AInventoryItem* held = player.GetCharacterInfo()->GetHeldItem();
    EXPECT_TRUE(player.ApplyAction(drop));
    EXPECT_FALSE(player.GetCharacterInfo()->HasHeldItem());
    // The mask was 0 before the drop, so the empty hand is the one change that goes out.
    EXPECT_EQ(player.GetCharacterInfo()->GetDirty(), std::uint32_t(kHeldGroup));
    int carried = 0;
    AUnitList& units = g_pServerUnitManager->GetUnits();
    // Counts to the end of the list and does not stop at the first match, so an item placed twice
    // would also fail.
    for (AUnit* unit = units.GetFirst(); unit; unit = units.GetNext(unit))
    {
        if (unit->IsKindOf<ASVUnitItem>() && static_cast<ASVUnitItem*>(unit)->GetInventoryItem() == held)
            ++carried;
    }
    EXPECT_EQ(carried, 1);
}
