/*
 * Tests how the server and client managers create, find, sweep and destroy units, and how unit
 * references travel through a bit stream. A manager keeps its units in a list and in maps indexed
 * by id, so many tests check both counts after an operation to see that they agree. The side in an
 * id picks the map, the index picks the slot, and the serial tells the present occupant from
 * earlier ones. Removal has two stages: a unit is first marked and can still be found, and the
 * next sweep destroys it. The server also keeps one map of ghost ids per player, which follows the
 * join, swap and leave events.
 */
#include "Unit/UnitManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Gimbrel/BitStream.h"
#include "LogCapture.h"
#include "Network/NetworkEvents.h"
#include "Root/EventHook.h"
#include "UnitTestSupport.h"

using namespace UnitTest;

namespace
{

// GoogleTest builds a new fixture for each test, and the managers with it, so ids start over at
// index 0 and serial 1. Tests rely on this when they name ids outright.
class UnitManagerTest : public ::testing::Test
{
protected:
    // Walks the list itself instead of asking for a count, so that it can be compared with the
    // count of the map.
    int CountUnits(AUnitManager* manager)
    {
        int count = 0;
        for (AUnit* unit : manager->GetUnits())
        {
            (void)unit;
            ++count;
        }
        return count;
    }
    // The id decides what is made. A zero id lets the manager choose an index for a client-made
    // unit, side 0 with a serial makes a ghost, and side 3 makes a playback ghost.
    AUnit* MakeClientUnit(AUnitId id, Gimbrel::TClassInfo* unitClass = ACLTestUnit::StaticClassInfo())
    {
        AUnitCreateData data = MakeData("", id);
        return g_pClientUnitManager->CreateUnitOfClass(nullptr, unitClass, &data);
    }
    void RaisePlayer(Gimbrel::TGenericDList& list, bool serverSide, int slot, int second = 0)
    {
        RaisePlayerEvent(list, serverSide, slot, second);
    }

    Managers m_Managers;
};

TEST_F(UnitManagerTest, BothSidesComeFromTheRegistry)
{
    ASSERT_NE(g_pServerUnitManager, nullptr);
    ASSERT_NE(g_pClientUnitManager, nullptr);
    EXPECT_NE(g_pServerUnitManager, g_pClientUnitManager);
    EXPECT_TRUE(g_pServerUnitManager->IsServer());
    EXPECT_TRUE(g_pClientUnitManager->IsClient());
    EXPECT_EQ(g_pServerUnitManager->GetPriority(), 3500);
    EXPECT_EQ(g_pClientUnitManager->GetPriority(), 5500);
    EXPECT_FALSE(g_pServerUnitManager->RunsWhilePaused());
    EXPECT_EQ(AUnitManager::StaticClassInfo()->GetPriority(), -10);
    EXPECT_EQ(AUnitNameManager::StaticClassInfo()->GetPriority(), -10);

    // The client's main map has 1100 slots: 0 to 999 for ghosts, whose index comes with the id,
    // and 1000 to 1099 for units the client makes itself. The server has no use for playback
    // slots, hence the capacity of 0.
    const struct
    {
        AUnitMap& map;
        int side, capacity;
    } maps[] = {
        {g_pServerUnitManager->GetMainMap(), 1, 1000},
        {g_pServerUnitManager->GetPlaybackMap(), 0, 0},
        {g_pClientUnitManager->GetMainMap(), 0, 1100},
        {g_pClientUnitManager->GetPlaybackMap(), 3, 1000},
    };
    for (const auto& m : maps)
    {
        EXPECT_EQ(m.map.GetSide(), m.side);
        EXPECT_EQ(m.map.GetCapacity(), m.capacity);
    }
}

TEST_F(UnitManagerTest, CreatesByClassAndByType)
{
    AUnit* first = MakeServerUnit("first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId().GetValue(), MakeId(1, 1, 0).GetValue());

    AUnitType* crate = m_Managers.AddType("crate", ASVTestUnit::StaticClassInfo());
    // The flag is set on the type before the unit is made, and the unit takes it over during
    // creation.
    crate->m_bStationary = true;
    AUnitCreateData data = MakeData("box");
    AUnit* byName = g_pServerUnitManager->CreateUnitByName("crate", &data);
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->IsKindOf(ASVTestUnit::StaticClassInfo()));
    EXPECT_EQ(byName->GetType(), crate);
    EXPECT_TRUE(byName->IsStationary());
    EXPECT_FALSE(byName->IsDisposalObject());
    EXPECT_EQ(byName->GetId().GetSide(), UNIT_SIDE_SERVER);
    EXPECT_EQ(byName->GetId().GetIndex(), 1);
    EXPECT_EQ(g_pServerUnitManager->CreateUnit(crate, &data)->GetType(), crate);

    // Four requests that must give null: a name in the wrong case, a null type, the class AUnit
    // itself and a class that is not a unit class.
    EXPECT_EQ(g_pServerUnitManager->CreateUnitByName("Crate", &data), nullptr);
    EXPECT_EQ(g_pServerUnitManager->CreateUnit(nullptr, &data), nullptr);
    EXPECT_EQ(g_pServerUnitManager->CreateUnitOfClass(nullptr, AUnit::StaticClassInfo(), &data), nullptr);
    EXPECT_EQ(g_pServerUnitManager->CreateUnitOfClass(nullptr, AUnitType::StaticClassInfo(), &data),
              nullptr);
    // The three are the first unit, the one made by name and the one made from the type. The
    // refused requests left nothing behind.
    EXPECT_EQ(CountUnits(g_pServerUnitManager), 3);
    EXPECT_EQ(g_pServerUnitManager->GetMainMap().GetCount(), 3);
}

TEST_F(UnitManagerTest, ClientIndicesForGhostsAndClientMadeUnits)
{
    AUnit* made = MakeClientUnit(AUnitId());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetId().GetSide(), UNIT_SIDE_CLIENT);
    // Starting at 1000 keeps client-made units clear of the indices that ghosts bring with them.
    EXPECT_GE(made->GetId().GetIndex(), 1000);

    AUnit* ghost = MakeClientUnit(MakeId(0, 3, 7));
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->GetId().GetValue(), MakeId(0, 3, 7).GetValue());
    EXPECT_EQ(FindUnit(MakeId(0, 3, 7)), ghost);

    // It has the same index as the ghost above but side 3, so it goes into the playback map.
    // Neither unit displaces the other, and both can be found.
    AUnit* replay = MakeClientUnit(MakeId(3, 2, 7));
    ASSERT_NE(replay, nullptr);
    EXPECT_TRUE(replay->IsPlaybackGhost());
    EXPECT_EQ(FindUnit(MakeId(3, 2, 7)), replay);
    EXPECT_EQ(FindUnit(MakeId(0, 3, 7)), ghost);
    EXPECT_EQ(g_pClientUnitManager->GetPlaybackMap().GetCount(), 1);
    EXPECT_EQ(g_pServerUnitManager->FindUnit(MakeId(0, 3, 7)), nullptr);
}

TEST_F(UnitManagerTest, FindUnitIgnoresTheRemovalFlagUntilTheSweep)
{
    AUnit* unit = MakeServerUnit();
    // The id is copied now because the unit no longer exists after the sweep below.
    const AUnitId id = unit->GetId();
    EXPECT_EQ(FindUnit(AUnitId()), nullptr);
    // The slot at index 0 is occupied, yet an id with serial 0 must not match it.
    EXPECT_EQ(FindUnit(MakeId(1, 0, 0)), nullptr);

    EXPECT_TRUE(unit->HandleCommand("die", "whatever"));
    EXPECT_TRUE(unit->IsMarkedRemoved());
    // The command only marks the unit. Until the sweep it can still be found, with or without the
    // removal flag in the id that is asked for.
    EXPECT_EQ(FindUnit(id), unit);
    AUnitId flagged = id;
    flagged.SetRemovalFlag(true);
    EXPECT_EQ(FindUnit(flagged), unit);

    // Run does the sweep, which takes the unit out of the list and the map and destroys it. The
    // pointer must not be used after this.
    g_pServerUnitManager->Run(1.0f / 30.0f);
    EXPECT_EQ(FindUnit(id), nullptr);
    EXPECT_EQ(CountUnits(g_pServerUnitManager), 0);
    EXPECT_EQ(g_pServerUnitManager->GetMainMap().GetCount(), 0);
}

TEST_F(UnitManagerTest, OnlyExactDieRemoves)
{
    AUnit* unit = MakeServerUnit();
    // The command must match exactly, with no change of case and no trailing space.
    EXPECT_FALSE(unit->HandleCommand("Die", ""));
    EXPECT_FALSE(unit->HandleCommand("die ", ""));
    EXPECT_FALSE(unit->IsMarkedRemoved());
    unit->Remove();
    EXPECT_TRUE(unit->IsMarkedRemoved());
}

TEST_F(UnitManagerTest, ReusedSlotMakesTheOldIdStale)
{
    AUnit* first = MakeServerUnit();
    const AUnitId old = first->GetId();
    first->Remove();
    g_pServerUnitManager->RemoveMarkedUnits();

    // The rolling cursor stays on the freed slot, so the next unit takes it.
    AUnit* second = MakeServerUnit();
    EXPECT_EQ(second->GetId().GetIndex(), old.GetIndex());
    // The slot remembers its last serial and hands out the next one. The old id (1, 1, 0) and the
    // new one (1, 2, 0) share the slot, and the serial alone makes the old one stale.
    EXPECT_EQ(second->GetId().GetSerial(), 2);
    EXPECT_EQ(FindUnit(old), nullptr);
    EXPECT_EQ(FindUnit(second->GetId()), second);
}

TEST_F(UnitManagerTest, OverridingAnOccupiedGhostIndexLeavesOneUnit)
{
    QuillTest::LogCapture log;
    AUnit* old = MakeClientUnit(MakeId(0, 4, 5));
    // Serial 6 arrives for index 5 while serial 4 still sits there. The newer ghost wins and the
    // old unit is destroyed, so from here on the old pointer serves just as an address to compare.
    AUnit* replacement = MakeClientUnit(MakeId(0, 6, 5));
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(old, replacement);
    // The braces hold side, index and serial of the new id, in that order.
    EXPECT_EQ(log.Count(2, "Overriding old unit 'ACLTestUnit', index {0,5,6}\n"), 1);
    EXPECT_EQ(CountUnits(g_pClientUnitManager), 1);
    EXPECT_EQ(g_pClientUnitManager->GetMainMap().GetCount(), 1);
    EXPECT_EQ(FindUnit(MakeId(0, 6, 5)), replacement);
    EXPECT_EQ(FindUnit(MakeId(0, 4, 5)), nullptr);
}

TEST_F(UnitManagerTest, RefusesIdsOutsideTheirMap)
{
    QuillTest::LogCapture log;
    const struct
    {
        AUnitManager* manager;
        AUnitId id;
    } cases[] = {
        {g_pClientUnitManager, MakeId(0, 1, 1000)},
        {g_pClientUnitManager, MakeId(0, 1, 1099)},
        {g_pClientUnitManager, MakeId(0, 1, 2000000)},
        {g_pClientUnitManager, MakeId(3, 1, 1000)},
        {g_pServerUnitManager, MakeId(1, 1, 1000)},
        {g_pServerUnitManager, MakeId(1, 1, 2000000)},
    };
    for (const auto& c : cases)
    {
        AUnitCreateData data = MakeData("", c.id);
        EXPECT_EQ(c.manager->CreateUnitOfClass(nullptr, ASVTestUnit::StaticClassInfo(), &data), nullptr)
            << c.id.GetValue();
        EXPECT_EQ(c.manager->FindUnit(c.id), nullptr);
    }
    EXPECT_EQ(log.CountContaining(2, "Refusing unit id"), 6);
    EXPECT_EQ(CountUnits(g_pClientUnitManager) + CountUnits(g_pServerUnitManager), 0);
}

TEST_F(UnitManagerTest, FullRangesGiveNoUnit)
{
    // Fills the 1000 server slots and the 100 client-made slots, so the next request on either
    // side finds no index.
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(MakeServerUnit(), nullptr) << i;
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(MakeClientUnit(AUnitId()), nullptr) << i;
    QuillTest::LogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(MakeServerUnit(), nullptr);
        EXPECT_EQ(MakeClientUnit(AUnitId()), nullptr);
    }
    // Six requests fail but two lines are logged, one for each side, so a full map does not flood
    // the log.
    EXPECT_EQ(log.CountContaining(2, "No free unit index"), 2) << "once per side while full";
    EXPECT_EQ(g_pServerUnitManager->GetMainMap().GetCount(), 1000);
    EXPECT_EQ(g_pClientUnitManager->GetMainMap().GetCount(), 100);
    // A ghost still fits below the client-made range.
    EXPECT_NE(MakeClientUnit(MakeId(0, 1, 999)), nullptr);
}

TEST_F(UnitManagerTest, FailedCreateLeavesNoUnitAndNoName)
{
    QuillTest::LogCapture log;
    // The test unit refuses to be created under this name. The manager must then undo its work in
    // the list, the map and the name table, and the caller gets null.
    EXPECT_EQ(MakeServerUnit("fail"), nullptr);
    EXPECT_EQ(CountUnits(g_pServerUnitManager), 0);
    EXPECT_EQ(g_pServerUnitManager->GetMainMap().GetCount(), 0);
    EXPECT_EQ(g_pServerUnitNameManager->FindUnitByName("fail"), nullptr);
    EXPECT_EQ(log.CountContaining(2, "failed to create"), 1);
}

// Collects what the hook saw. The name starts as "unset" to tell a hook that did not run from one
// that ran and found an empty name.
struct CreatedSeen
{
    AUnit* unit = nullptr;
    AUnitCreateData* data = nullptr;
    AUnitManager* manager = nullptr;
    std::string nameAtHook = "unset";
};

// The first argument is the owner pointer given when the hook was attached, so the callback needs
// no global state.
void OnCreated(void* owner, void* event)
{
    CreatedSeen& seen = *static_cast<CreatedSeen*>(owner);
    const AUnitCreatedEvent& e = *static_cast<const AUnitCreatedEvent*>(event);
    seen.unit = e.m_pUnit;
    seen.data = e.m_pCreateData;
    seen.manager = e.m_pManager;
    // The name is copied during the call, because Create fills it in right afterwards and a later
    // look would show the final one.
    seen.nameAtHook = static_cast<ASVTestUnit*>(e.m_pUnit)->m_Name;
}

TEST_F(UnitManagerTest, UnitCreatedHookComesBeforeCreate)
{
    // Declared before the hook, so it is destroyed after it and the owner pointer stays valid as
    // long as the hook exists.
    CreatedSeen seen;
    AEventHook hook;
    hook.AttachUnitCreated(&seen, &OnCreated, 0);
    AUnitCreateData data = MakeData("hooked");
    AUnit* unit = g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVTestUnit::StaticClassInfo(), &data);
    EXPECT_EQ(seen.unit, unit);
    EXPECT_EQ(seen.data, &data);
    EXPECT_EQ(seen.manager, g_pServerUnitManager);
    // An empty name here and the full one below show the order: the unit exists when the hook
    // runs, but its Create has not been called yet. Hooks must not count on data that Create sets.
    EXPECT_EQ(seen.nameAtHook, "");
    EXPECT_EQ(static_cast<ASVTestUnit*>(unit)->m_Name, "hooked");
}

TEST_F(UnitManagerTest, GhostIdsPerPlayer)
{
    AUnitManager& manager = *g_pServerUnitManager;
    AUnit* unit = MakeServerUnit();
    // Before the player has joined there is no map for slot 0, and the result is the zero id.
    EXPECT_EQ(manager.AllocatePlayerGhostId(0, unit).GetValue(), 0u);
    RaisePlayer(g_PlayerJoinedHooks, true, 0);
    ASSERT_NE(manager.GetPlayerGhostMap(0), nullptr);

    const AUnitId ghost = manager.AllocatePlayerGhostId(0, unit);
    EXPECT_EQ(ghost.GetSide(), UNIT_SIDE_GHOST_ID);
    EXPECT_EQ(ghost.GetSerial(), 1);
    EXPECT_EQ(manager.GetPlayerGhostUnit(0, ghost), unit);
    manager.FreePlayerGhostId(0, ghost);
    EXPECT_EQ(manager.GetPlayerGhostUnit(0, ghost), nullptr);
    // The freed index is used again with serial 2, so an id the player still holds from before no
    // longer leads to a unit.
    const AUnitId again = manager.AllocatePlayerGhostId(0, unit);
    EXPECT_EQ(again.GetIndex(), ghost.GetIndex());
    EXPECT_EQ(again.GetSerial(), 2);
    EXPECT_EQ(manager.GetPlayerGhostUnit(0, ghost), nullptr);
    EXPECT_EQ(manager.GetPlayerGhostUnit(0, again), unit);

    // None of these slots has a ghost id map: one is negative, one has not joined, and two are far
    // beyond the joined slot. The calls give null or the zero id, and freeing does nothing.
    const int players[] = {-1, 1, 32, 1000000};
    for (int player : players)
    {
        EXPECT_EQ(manager.GetPlayerGhostUnit(player, again), nullptr) << player;
        EXPECT_EQ(manager.AllocatePlayerGhostId(player, unit).GetValue(), 0u) << player;
        manager.FreePlayerGhostId(player, again);
    }
    // An index beyond the capacity is refused, and so is serial 0 on a slot that is in use.
    EXPECT_EQ(manager.GetPlayerGhostUnit(0, MakeId(2, 2, 2000000)), nullptr);
    EXPECT_EQ(manager.GetPlayerGhostUnit(0, MakeId(2, 0, again.GetIndex())), nullptr);

    // One id is still in use, so 999 more fill the 1000 slots, and the request after that gives
    // the zero id. The same unit may hold many ids at once.
    for (int i = 1; i < 1000; ++i)
        ASSERT_TRUE(manager.AllocatePlayerGhostId(0, unit).HasSerial()) << i;
    EXPECT_EQ(manager.AllocatePlayerGhostId(0, unit).GetValue(), 0u);
}

TEST_F(UnitManagerTest, PlayerEventsMoveTheGhostIdMaps)
{
    AUnitManager& manager = *g_pServerUnitManager;
    for (int slot = 0; slot < 5; ++slot)
        RaisePlayer(g_PlayerJoinedHooks, true, slot);
    // A join on the client side must not make a map on the server, and slot 40 must be ignored
    // instead of being used as an index.
    RaisePlayer(g_PlayerJoinedHooks, false, 5);
    RaisePlayer(g_PlayerJoinedHooks, true, 40);
    EXPECT_EQ(manager.GetPlayerGhostMap(5), nullptr);
    // The pointer is kept to show later that the map itself moves to the other slot with its ids,
    // and is not made anew.
    AUnitMap* former4 = manager.GetPlayerGhostMap(4);
    ASSERT_NE(former4, nullptr);
    EXPECT_EQ(former4->GetSide(), UNIT_SIDE_GHOST_ID);
    EXPECT_EQ(former4->GetCapacity(), 1000);

    // Slot 3 of 5 leaves: the network swaps the last player into it first.
    RaisePlayer(g_PlayersSwappedHooks, true, 3, 4);
    // After the swap slot 4 holds the map of the player who leaves, so dropping slot 4 removes the
    // right one. Without the swap, the last player would lose the ids that belong to them.
    RaisePlayer(g_PlayerLeftHooks, true, 4);
    EXPECT_EQ(manager.GetPlayerGhostMap(3), former4);
    EXPECT_EQ(manager.GetPlayerGhostMap(4), nullptr);

    // The client side's events are not the server's.
    RaisePlayer(g_PlayerLeftHooks, false, 0);
    EXPECT_NE(manager.GetPlayerGhostMap(0), nullptr);
    EXPECT_EQ(g_pClientUnitManager->GetPlayerGhostMap(0), nullptr);
}

TEST_F(UnitManagerTest, WorldUnloadDestroysEveryUnit)
{
    MakeServerUnit("a");
    MakeServerUnit("b");
    MakeClientUnit(AUnitId());
    MakeClientUnit(MakeId(3, 1, 2));
    // One event empties both managers, including the client-made unit and the playback ghost, and
    // the names go with the units.
    SendWorldUnloadEvent(nullptr);
    EXPECT_EQ(CountUnits(g_pServerUnitManager), 0);
    EXPECT_EQ(CountUnits(g_pClientUnitManager), 0);
    EXPECT_EQ(g_pServerUnitManager->GetMainMap().GetCount(), 0);
    EXPECT_EQ(g_pClientUnitManager->GetPlaybackMap().GetCount(), 0);
    EXPECT_EQ(g_pServerUnitNameManager->FindUnitByName("a"), nullptr);
}

// A unit whose removal destroys the unit after it in the list at once.
class ASVChainUnit : public ASVUnit
{
    GIMBREL_CLASS(ASVChainUnit)
public:
    // This runs in the middle of the sweep, so the list changes while RemoveMarkedUnits is walking
    // it.
    void OnRemoved() override
    {
        if (m_pPartner)
            g_pServerUnitManager->DestroyUnit(m_pPartner);
    }
    AUnit* m_pPartner = nullptr;
};
// The manager creates units from their class info, so even a class used in one test has to be
// registered as creatable.
GIMBREL_REGISTER_CREATABLE(ASVChainUnit, ASVUnit)

TEST_F(UnitManagerTest, SweepSurvivesUnitsDestroyedByOthers)
{
    AUnitCreateData data;
    ASVChainUnit* head = static_cast<ASVChainUnit*>(
        g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVChainUnit::StaticClassInfo(), &data));
    AUnit* marked = MakeServerUnit();
    AUnit* kept = MakeServerUnit();
    // The partner is both marked itself and destroyed by the head during the sweep. A walk that
    // had saved the next unit beforehand would go on with a destroyed one, or destroy it twice.
    head->m_pPartner = marked;
    head->Remove();
    marked->Remove();
    g_pServerUnitManager->RemoveMarkedUnits();
    EXPECT_EQ(CountUnits(g_pServerUnitManager), 1);
    // The unit behind the destroyed one must still be there, now as the first of the list.
    EXPECT_EQ(g_pServerUnitManager->GetUnits().GetFirst(), kept);
}

TEST_F(UnitManagerTest, UnitReferencesInStreams)
{
    AUnit* server = MakeServerUnit();
    AUnit* ghost = MakeClientUnit(MakeId(0, 3, 7));
    std::uint8_t bytes[64];
    Gimbrel::TBitStream stream;
    // The last argument selects the direction: 1 to write and 0 to read. Nine values of 4 bytes
    // are written, so 36 of the 64 bytes are used.
    stream.SetBuffer(bytes, sizeof(bytes), 1);
    EXPECT_TRUE(WriteUnitRef(stream, 4, server));
    EXPECT_TRUE(WriteUnitRef(stream, 4, nullptr));
    EXPECT_TRUE(WriteUnitRefById(stream, 7, server->GetId()));
    EXPECT_TRUE(WriteUnitRefById(stream, 7, MakeId(1, 9, 999)));
    // What a client reads: ghost ids of other sides, out of range, stale.
    const std::uint32_t incoming[] = {MakeId(2, 3, 7).GetValue(), MakeId(1, 3, 7).GetValue() | 0x80000000u,
                                      MakeId(0, 3, 2000000).GetValue(), MakeId(0, 4, 7).GetValue(), 0u};
    for (std::uint32_t value : incoming)
        stream.WriteInt32(std::int32_t(value));

    std::int32_t value = 0;
    // The written length is taken before the call resets the stream, so reading ends exactly
    // behind the last value.
    stream.SetBuffer(bytes, stream.GetWriteBytePosition(), 0);
    ASSERT_TRUE(stream.ReadInt32(value));
    // What was written is not the server id but the ghost id the unit has for player 4. The player
    // number comes back as the index, 4 here and 7 further down.
    EXPECT_EQ(std::uint32_t(value), MakeId(2, 9, 4).GetValue());
    ASSERT_TRUE(stream.ReadInt32(value));
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(stream.ReadInt32(value));
    EXPECT_EQ(std::uint32_t(value), MakeId(2, 9, 7).GetValue());
    ASSERT_TRUE(stream.ReadInt32(value));
    // An id that finds no unit is written as 0, just as a null unit is, so the reader does not
    // need to tell the two apart.
    EXPECT_EQ(value, 0);

    // The first two values come with sides 2 and 1, the second also with the removal flag, and
    // both still lead to the ghost: the client looks them up by index and serial. The rest fail on
    // index, serial and zero id.
    AUnit* const expected[] = {ghost, ghost, nullptr, nullptr, nullptr};
    for (AUnit* want : expected)
    {
        // The pointer starts as a value that is neither null nor a real unit, so a null afterwards
        // must have been written by the call.
        AUnit* read = reinterpret_cast<AUnit*>(1);
        // The result says whether the stream held a value, not whether a unit was found. A
        // reference to an unknown unit gives true and a null pointer.
        EXPECT_TRUE(ReadUnitRef(stream, &read));
        EXPECT_EQ(read, want);
    }
    AUnit* past = reinterpret_cast<AUnit*>(1);
    // With the stream used up the result is false, and the pointer is still set to null, not left
    // as it was.
    EXPECT_FALSE(ReadUnitRef(stream, &past));
    EXPECT_EQ(past, nullptr);

    // A buffer of exactly one value makes the first read succeed and the second run past the end.
    stream.SetBuffer(bytes, 4, 0);
    std::int32_t raw = std::int32_t(MakeId(2, 3, 7).GetValue());
    std::memcpy(bytes, &raw, 4);
    AUnitId id;
    EXPECT_TRUE(ReadUnitRefId(stream, &id));
    EXPECT_EQ(id, ghost->GetId());
    EXPECT_FALSE(ReadUnitRefId(stream, &id));
    // The id held the ghost's value from the read before, so a failed read clears the output.
    EXPECT_EQ(id.GetValue(), 0u);
}

TEST(UnitMapTest, InitClearAndDestroy)
{
    AUnitMap map;
    map.Init(2, 4);
    // The units live on the stack, so the map may keep pointers to them but must not delete them.
    ASVUnit a;
    ASVUnit b;
    EXPECT_TRUE(map.Add(&a, AUnitId(), 0, -1));
    // The last two arguments bound the index search. With 2 and 2 there is one choice, although
    // index 1 is free.
    EXPECT_TRUE(map.Add(&b, AUnitId(), 2, 2));
    EXPECT_EQ(a.GetId().GetValue(), MakeId(2, 1, 0).GetValue());
    EXPECT_EQ(b.GetId().GetIndex(), 2);
    EXPECT_EQ(map.Find(a.GetId()), &a);
    EXPECT_EQ(map.Find(b.GetId()), &b);
    map.Remove(&b);
    EXPECT_EQ(b.GetId().GetValue(), 0u);
    EXPECT_EQ(map.GetCount(), 1);
    // Removing clears the id in the unit, but the slot keeps its serial of 1, so its next occupant
    // would get 2.
    EXPECT_EQ(map.GetSerial(2), 1);
    // The map has indices 0 to 3, so a range starting at 4 has nothing to offer, and the answer is
    // -1.
    EXPECT_EQ(map.FindFreeIndex(4, 5), -1);
    {
        QuillTest::LogCapture log;
        // A new Init drops the unit that is still inside without a message and sets the serials
        // back to 0. Ids from before the call must therefore not be kept, as their serials will be
        // given out again.
        map.Init(1, 3);
        EXPECT_EQ(map.GetCount(), 0);
        EXPECT_EQ(map.GetSerial(0), 0);
        EXPECT_EQ(map.GetItem(0), nullptr);
        EXPECT_EQ(log.GetLines().size(), 0u);
        map.Add(&a, AUnitId(), 0, -1);
        // Destroy, unlike Init, reports units that are still in the map. Afterwards the capacity
        // is 0, so no index is in range and lookups give null.
        map.Destroy();
        EXPECT_EQ(log.Count(2, "AUnitMap::Destroy: unit count = 1\n"), 1);
        EXPECT_EQ(map.GetCapacity(), 0);
        EXPECT_EQ(map.Find(a.GetId()), nullptr);
    }
}

} // namespace
