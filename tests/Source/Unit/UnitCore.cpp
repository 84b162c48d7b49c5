/*
 * Checks the value types and free functions under the unit code: the packed unit id and its
 * serials, the creation defaults, the flags and stock answers of a plain unit, the special
 * material names and the facing rotation. No manager or world is needed, as each test builds its
 * objects on the stack and compares them with fixed results. The id tests carry the rules that
 * lookups rest on: a serial of 0 marks an id without a serial, and the removal flag does not
 * change which unit an id means.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Gimbrel/Geometry.h"
#include "Unit/Unit.h"

namespace
{

TEST(UnitId, SetReadsBackEveryField)
{
    struct Case
    {
        int side, serial, index;
        bool removal;
        std::uint32_t value;
    };
    // The values fix the packing: index in the low 21 bits, serial in the next 8, side in the next
    // 2 and the removal flag on top. For the first row, 1 << 29 is 0x20000000, 255 << 21 is
    // 0x1FE00000, and with index 5 the sum is 0x3FE00005. The second row fills the index and side
    // fields, so a spill into a neighbour would show.
    const Case cases[] = {
        {1, 255, 5, false, 0x3FE00005u},
        {3, 1, 0x1FFFFF, true, 0xE03FFFFFu},
        {2, 128, 1000, false, 0x500003E8u},
        {0, 0, 0, false, 0u},
    };
    for (const Case& c : cases)
    {
        AUnitId id;
        id.Set(c.side, c.serial, c.index, c.removal);
        EXPECT_EQ(id.GetValue(), c.value) << c.side << " " << c.serial << " " << c.index;
        EXPECT_EQ(id.GetSide(), c.side);
        EXPECT_EQ(id.GetSerial(), c.serial);
        EXPECT_EQ(id.GetIndex(), c.index);
        EXPECT_EQ(id.HasRemovalFlag(), c.removal);
        EXPECT_EQ(id.HasSerial(), c.serial != 0);
    }
}

TEST(UnitId, SettersKeepTheOtherFields)
{
    AUnitId id;
    id.Set(1, 200, 77, false);
    id.SetRemovalFlag(true);
    EXPECT_TRUE(id.HasRemovalFlag());
    id.SetSide(3);
    EXPECT_EQ(id.GetSide(), 3);
    id.ClearSide();
    EXPECT_EQ(id.GetSide(), 0);
    EXPECT_EQ(id.GetSerial(), 200);
    EXPECT_EQ(id.GetIndex(), 77);
    EXPECT_TRUE(id.HasRemovalFlag());
    id.SetRemovalFlag(false);

    // The copy differs in the removal flag alone and still counts as the same unit. A different
    // side makes it another unit, even with equal serial and index.
    AUnitId same = id;
    same.SetRemovalFlag(true);
    EXPECT_TRUE(id.IsSameUnit(same));
    AUnitId other = id;
    other.SetSide(1);
    EXPECT_FALSE(id.IsSameUnit(other));
    id.Clear();
    EXPECT_EQ(id.GetValue(), 0u);
}

TEST(UnitId, NextSerialNeverGivesZero)
{
    // After 255 the serial wraps to 1 and skips 0, because an id with serial 0 reads as having no
    // serial.
    const int cases[][2] = {{0, 1}, {1, 2}, {128, 129}, {254, 255}, {255, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(NextSerial(c[0]), c[1]) << c[0];
}

TEST(UnitCreateData, Defaults)
{
    AUnitCreateData data;
    EXPECT_EQ(data.m_Position, g_ZeroVector);
    EXPECT_EQ(data.m_Rotation, g_IdentityQuaternion);
    EXPECT_STREQ(data.m_Name, "");
    EXPECT_EQ(data.m_UnitId.GetValue(), 0u);
    EXPECT_EQ(data.m_pStartSection, nullptr);
    EXPECT_EQ(data.m_PlayerIndex, -1);
    data.SetName("a_name_of_twenty_five_chars");
    // SetName cuts a long name instead of refusing it: 19 characters of the 27 are kept, followed
    // by the terminator.
    EXPECT_STREQ(data.m_Name, "a_name_of_twenty_fi");
}

TEST(UnitBase, FlagsAndBaseOperations)
{
    ASVUnit unit;
    EXPECT_EQ(unit.GetFlags(), 0u);
    unit.SetQueryable(true);
    unit.SetActive(true);
    unit.SetStationary(true);
    unit.SetDisposalObject(true);
    unit.SetPlayerOwned(true);
    // The five flags fill bits 0 to 4, which gives 0x1F. Clearing the active flag takes away 0x02
    // and leaves 0x1D, so the setters do not disturb each other's bits.
    EXPECT_EQ(unit.GetFlags(), 0x1Fu);
    unit.SetActive(false);
    EXPECT_EQ(unit.GetFlags(), 0x1Du);

    // The plain unit accepts null in these calls and answers with neutral values: a zero id, null
    // pointers, no objects and a factor of 1.
    EXPECT_TRUE(unit.Create(nullptr));
    EXPECT_EQ(unit.GetPlayerIndex(), -1);
    EXPECT_EQ(unit.GetRamDamageScale(nullptr), 1.0f);
    EXPECT_EQ(unit.GetGhostId(0).GetValue(), 0u);
    EXPECT_EQ(unit.GetVelocity(), g_ZeroVector);
    EXPECT_EQ(unit.GetPosition(), nullptr);
    EXPECT_EQ(unit.GetOrientedBox(), nullptr);
    EXPECT_EQ(unit.GetPhysicsObjectCount(), 0);
    EXPECT_TRUE(unit.OnCollide(nullptr, nullptr, nullptr));
    float distance = 5.0f;
    EXPECT_TRUE(unit.RayTest(g_ZeroVector, g_UnitZ, 1.0f, &distance, nullptr));
    EXPECT_EQ(unit.GetDamageFactor(g_ZeroVector, g_UnitZ), 1.0f);
    EXPECT_FALSE(unit.AddTextureEffect(nullptr));
    EXPECT_EQ(unit.GetMapArea(), nullptr);
    EXPECT_TRUE(unit.IsKindOf(AUnit::StaticClassInfo()));
    EXPECT_FALSE(unit.IsKindOf(ACLUnit::StaticClassInfo()));

    ABoundingSphere sphere;
    EXPECT_FALSE(GetUnitPositionRelative(&unit, nullptr, &sphere));
    EXPECT_FALSE(IsDemoPlayback());
}

TEST(UnitBase, PlaybackGhostBySide)
{
    ACLUnit unit;
    AUnitId id;
    id.Set(UNIT_SIDE_PLAYBACK, 4, 9, false);
    unit.SetId(id);
    EXPECT_TRUE(unit.IsPlaybackGhost());
    // Being a playback ghost is not stored separately. It follows from the side in the id, so
    // giving the unit a new id changes the answer.
    id.SetSide(UNIT_SIDE_CLIENT);
    unit.SetId(id);
    EXPECT_FALSE(unit.IsPlaybackGhost());
}

TEST(SpecialMaterial, NamesAreExact)
{
    // Each name must lead back to its own number, which also proves that no two kinds share a
    // name.
    for (int i = 0; i < SPECIAL_MATERIAL_COUNT; ++i)
        EXPECT_EQ(SpecialMaterialFromName(GetSpecialMaterialName(i)), i);
    EXPECT_STREQ(GetSpecialMaterialName(0), "none");
    EXPECT_STREQ(GetSpecialMaterialName(12), "rubber");
    EXPECT_EQ(GetSpecialMaterialName(13), nullptr);
    // The lookup is case-sensitive and wants the whole name. Anything else, including empty and
    // null, gives 13, one past the last kind, so a caller must check for it before using the
    // result as an index.
    const struct
    {
        const char* name;
        int kind;
    } cases[] = {{"ice", 11}, {"Ice", 13}, {"vthrustw", 9}, {"thrust", 13}, {"", 13}, {nullptr, 13}};
    for (const auto& c : cases)
        EXPECT_EQ(SpecialMaterialFromName(c.name), c.kind) << (c.name ? c.name : "(null)");
}

TEST(FacingRotation, TurnsMinusYTowardTheDirectionWithZUp)
{
    // The directions have length 1 and lie flat. The third is exactly opposite to the model's
    // forward axis, where the shortest turn has no unique axis.
    const D3DXVECTOR3 directions[] = {
        D3DXVECTOR3(0.0f, -1.0f, 0.0f), D3DXVECTOR3(1.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f),
        D3DXVECTOR3(-1.0f, 0.0f, 0.0f), D3DXVECTOR3(0.6f, 0.8f, 0.0f),
    };
    for (const D3DXVECTOR3& direction : directions)
    {
        D3DXQUATERNION rotation;
        FacingRotationFromDirection(direction, &rotation);
        D3DXVECTOR4 forward;
        QuatRotateVector(&forward, rotation, g_NegUnitY);
        EXPECT_NEAR(forward.x, direction.x, 1e-5f);
        EXPECT_NEAR(forward.y, direction.y, 1e-5f);
        EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
        // The forward check alone is not enough. Half a turn about X also takes minus Y to plus Y,
        // but it would leave the unit upside down with up.z at -1.
        D3DXVECTOR4 up;
        QuatRotateVector(&up, rotation, g_UnitZ);
        EXPECT_NEAR(up.z, 1.0f, 1e-5f);
    }
    D3DXQUATERNION same;
    FacingRotationFromDirection(D3DXVECTOR3(0.0f, -1.0f, 0.0f), &same);
    // A quaternion and its negative describe the same rotation, so w may be 1 or -1 when no turn
    // is needed.
    EXPECT_NEAR(std::fabs(same.w), 1.0f, 1e-6f);
}

} // namespace
