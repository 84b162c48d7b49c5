// Power-ups on both sides and items: the kinds a pickup gives and how they
// stack, the random kinds, pickup by contact and by overlap, the ghost's
// type byte, spin and mystery cycle, and the items' drop and contacts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "ControllableTestSupport.h"
#include "Inventory/InventoryItem.h"
#include "LogCapture.h"
#include "Network/NetworkBitStream.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Render/ModelInstance.h"
#include "Root/GameTime.h"
#include "Gimbrel/Random.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPowerUp.h"

using namespace UnitTest;
using QuillTest::LogCapture;

namespace
{

// Adds a generic power-up type, a vehicle type and a player manager to the controllable test
// world. Tests create units of these types, hand power-ups over directly or through contact and
// updates, and read the outcome from the players' race info.
class PowerUpTest : public ::testing::Test, public ControllableWorld
{
protected:
    PowerUpTest() : m_pPlayers(new AServerPlayerManager())
    {
        // A fixed seed makes the random picks the same on each run, so the statistical checks
        // cannot fail now and then by chance.
        g_Random.Seed(7);
        m_pType = m_Managers.AddType("powerup_generic", ASVUnitPowerUp::StaticClassInfo(),
                                     ACLUnitPowerUp::StaticClassInfo());
        AddPhysicsBlock(m_pType, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(1, 1, 1))->m_Mass = 1.0f;
        AddModelBlock(m_pType, true, false, false)->m_ModelCount = 1;
        m_pVehicle = VehicleType();
    }
    // Units on both sides are destroyed and swept while the player manager still exists; it is
    // deleted last.
    ~PowerUpTest() override
    {
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        g_pClientUnitManager->DestroyAllUnits();
        g_pClientUnitManager->RemoveMarkedUnits();
        delete m_pPlayers;
    }

    // Creates the unit on the server side in the root section. A failed creation stays null
    // through the cast, so callers can test the result.
    ASVUnitPowerUp* MakePowerUp(int type, const D3DXVECTOR3& position)
    {
        AUnitCreateData_PowerUp data;
        data.m_PowerUpType = type;
        data.m_Position = position;
        data.m_pStartSection = Root();
        return static_cast<ASVUnitPowerUp*>(g_pServerUnitManager->CreateUnit(m_pType, &data));
    }
    // Computer players 0..count-1, each with a vehicle far apart.
    void AddPlayers(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            ASSERT_TRUE(m_pPlayers->AddAIPlayer(0));
            // Player 0 stands at x = 100, player 1 at 200 and player 2 at 300. The gaps keep
            // vehicles clear of power-ups until a test moves them; the overlap test relies on 150
            // being midway between the first two.
            m_Vehicles.push_back(Make(m_pVehicle, D3DXVECTOR3(100.0f * float(i + 1), 0, 0), i));
            // Making a vehicle with a player index is expected to make it that player's unit as
            // well.
            ASSERT_EQ(m_pPlayers->GetPlayerUnit(i, 0), m_Vehicles.back());
        }
    }
    // Dereferences the player without a check, so the slot must have been filled by AddPlayers()
    // first.
    APlayerRaceInfo& Race(int player) { return *m_pPlayers->GetPlayer(player, 0)->GetRaceInfo(); }

    // Owned by the fixture and deleted in its destructor.
    AServerPlayerManager* m_pPlayers;
    AUnitType* m_pType;
    AUnitType* m_pVehicle;
    // Indexed by player. The unit manager owns the vehicles, so they are not deleted here.
    std::vector<ASVUnitControllable*> m_Vehicles;
};

TEST_F(PowerUpTest, PickupsStackUpToTheCapsAndReplaceOtherKinds)
{
    AddPlayers(1);
    const struct
    {
        // The same kind adds up to a cap: 4 homing missiles and 5 more give 9, but 18 and 5 stop
        // at 20. Super speed adds 8 seconds, so 10 becomes 18 while 30 stops at 32. Another kind
        // replaces what was held: the 3 dumb missiles are lost and super strength starts with its
        // own 8 seconds. A held kind of -1 means nothing is held.
        int heldKind, heldCharges;
        float heldTime;
        int pickup;
        int kind, charges;
        float time;
    } cases[] = {
        {POWERUP_HOMINGMISSILE, 4, 0.0f, POWERUP_HOMINGMISSILE, POWERUP_HOMINGMISSILE, 9, 0.0f},
        {POWERUP_HOMINGMISSILE, 18, 0.0f, POWERUP_HOMINGMISSILE, POWERUP_HOMINGMISSILE, 20, 0.0f},
        {POWERUP_SUPERSPEED, 0, 30.0f, POWERUP_SUPERSPEED, POWERUP_SUPERSPEED, 0, 32.0f},
        {POWERUP_SUPERSPEED, 0, 10.0f, POWERUP_SUPERSPEED, POWERUP_SUPERSPEED, 0, 18.0f},
        {POWERUP_SUPERJUMP, 11, 0.0f, POWERUP_SUPERJUMP, POWERUP_SUPERJUMP, 12, 0.0f},
        {POWERUP_DUMBMISSILE, 3, 0.0f, POWERUP_SUPERSTRENGTH, POWERUP_SUPERSTRENGTH, 0, 8.0f},
        {-1, 0, 0.0f, POWERUP_FREEZECLOCK, POWERUP_FREEZECLOCK, 0, 15.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(PowerUpTypeTable[c.pickup].Name);
        // Overwrites what the previous case left, so the cases do not depend on each other.
        Race(0).SetPowerUp(c.heldKind, c.heldCharges, c.heldTime);
        ASVUnitPowerUp* powerUp = MakePowerUp(c.pickup, D3DXVECTOR3(0, 0, 50));
        ASSERT_NE(powerUp, nullptr);
        powerUp->GiveTo(0);
        EXPECT_EQ(Race(0).GetPowerUpKind(), c.kind);
        EXPECT_EQ(Race(0).GetCharges(), c.charges);
        EXPECT_FLOAT_EQ(Race(0).GetPowerUpTime(), c.time);
        // Giving uses the power-up up: it is marked at once, and the next sweep removes it.
        EXPECT_TRUE(powerUp->IsMarkedRemoved());
    }
}

// Shares of 10,000 picks by kind.
std::map<int, int> CountPicks(bool allowMystery)
{
    // A kind that is never picked gets no entry, so the size of the map is the number of kinds
    // seen.
    std::map<int, int> counts;
    for (int i = 0; i < 10000; ++i)
        ++counts[ASVUnitPowerUp::PickRandomType(allowMystery)];
    return counts;
}

TEST_F(PowerUpTest, RandomKindsAreEvenAmongTheAllowedOnes)
{
    const struct
    {
        // Allowing a mystery extends the range at its lower end, and a clock that counts down
        // extends it at the upper end to the freeze clock. Both ends are included.
        bool mystery, clockDown;
        int first, last;
    } cases[] = {
        {false, false, POWERUP_SUPERSPEED, POWERUP_SUPERSTRENGTH},
        {true, false, POWERUP_MYSTERY, POWERUP_SUPERSTRENGTH},
        {false, true, POWERUP_SUPERSPEED, POWERUP_FREEZECLOCK},
        {true, true, POWERUP_MYSTERY, POWERUP_FREEZECLOCK},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mystery << c.clockDown);
        // Made anew for each case and gone after it, so no rules are left for the check after the
        // loop.
        AServerGameRulesManager rules;
        rules.GetState()->SetFlag(AGameRulesState::FLAG_CLOCK_DOWN, c.clockDown);
        const std::map<int, int> counts = CountPicks(c.mystery);
        // This count holds because the kinds in a range are consecutive numbers.
        const int allowed = c.last - c.first + 1;
        EXPECT_EQ(int(counts.size()), allowed);
        for (const auto& [kind, count] : counts)
        {
            EXPECT_GE(kind, c.first);
            EXPECT_LE(kind, c.last);
            // The tolerance is an eighth of the even share, in whole numbers: with eight kinds
            // allowed, the share would be 1250 and the slack 156.
            EXPECT_NEAR(count, 10000 / allowed, 10000 / allowed / 8) << kind;
        }
    }
    // Without any rules there is no clock to freeze.
    EXPECT_EQ(CountPicks(true).count(POWERUP_FREEZECLOCK), 0u);
}

TEST_F(PowerUpTest, AMysteryNeverGivesItselfButARandomOneMayBecomeOne)
{
    AddPlayers(1);
    bool madeMystery = false;
    // Enough rounds for a random power-up to turn into a mystery at least once, which the last
    // check requires.
    for (int i = 0; i < 200; ++i)
    {
        ASVUnitPowerUp* random = MakePowerUp(POWERUP_RANDOM, D3DXVECTOR3(0, 0, 50));
        // The random kind is settled when the unit is created, not when it is picked up.
        ASSERT_NE(random->GetPowerUpType(), POWERUP_RANDOM);
        madeMystery |= random->GetPowerUpType() == POWERUP_MYSTERY;
        // Empties the player's slot, so the kind read below comes from this round's pickup.
        Race(0).SetPowerUp(-1, 0, 0.0f);
        MakePowerUp(POWERUP_MYSTERY, D3DXVECTOR3(0, 0, 50))->GiveTo(0);
        ASSERT_GE(Race(0).GetPowerUpKind(), POWERUP_SUPERSPEED);
        // The freeze clock is left out as well, because this test sets up no rules.
        ASSERT_LE(Race(0).GetPowerUpKind(), POWERUP_SUPERSTRENGTH);
        random->GiveTo(0);
        // Holds even when the random unit became a mystery: that one picks again as it is given,
        // and this pick must not be a mystery.
        ASSERT_NE(Race(0).GetPowerUpKind(), POWERUP_MYSTERY);
        // Two power-ups are used up in each round; sweeping here keeps them from piling up.
        g_pServerUnitManager->RemoveMarkedUnits();
    }
    EXPECT_TRUE(madeMystery);
}

TEST_F(PowerUpTest, PickedUpByContactOrByOverlapInSlotOrder)
{
    AddPlayers(3);
    // Contact: the player's vehicle touched it; it goes in the next update.
    ASVUnitPowerUp* touched = MakePowerUp(POWERUP_SUPERJUMP, D3DXVECTOR3(0, 0, 50));
    // The contact only notes the player. Nothing is given until the update below.
    EXPECT_TRUE(touched->OnCollide(touched->GetPhysicsObject(0), m_Vehicles[1]->GetPhysicsObject(0), nullptr));
    EXPECT_EQ(touched->GetCollectingPlayer(), 1);
    touched->Update(0.02f);
    EXPECT_TRUE(touched->IsMarkedRemoved());
    EXPECT_EQ(Race(1).GetPowerUpKind(), POWERUP_SUPERJUMP);

    // A collector without a unit any more is cleared; the power-up stays.
    ASVUnitPowerUp* orphan = MakePowerUp(POWERUP_SUPERJUMP, D3DXVECTOR3(0, 0, 50));
    orphan->OnCollide(orphan->GetPhysicsObject(0), m_Vehicles[2]->GetPhysicsObject(0), nullptr);
    // The player loses the unit between contact and update, so the update finds a collector with
    // nothing to give to.
    m_pPlayers->GetPlayer(2, 0)->SetUnit(nullptr);
    orphan->Update(0.02f);
    EXPECT_EQ(orphan->GetCollectingPlayer(), -1);
    EXPECT_FALSE(orphan->IsMarkedRemoved());
    EXPECT_EQ(Race(2).GetPowerUpKind(), -1);

    // Overlap: players 0 and 1 both reach it; the first slot gets it.
    ASVUnitPowerUp* between = MakePowerUp(POWERUP_SUPERSPEED, D3DXVECTOR3(150, 0, 0));
    between->Update(0.02f);
    EXPECT_FALSE(between->IsMarkedRemoved()) << "50 away from both";
    // The power-up is at x = 150, so both vehicles now stand 1 away from it, on opposite sides.
    // Player 1 is moved first, which shows that slot order decides and not the order of moving.
    g_pPhysicsManager->SetPosition(m_Vehicles[1]->GetPhysicsObject(0), D3DXVECTOR3(151, 0, 0));
    g_pPhysicsManager->SetPosition(m_Vehicles[0]->GetPhysicsObject(0), D3DXVECTOR3(149, 0, 0));
    // No physics step runs in this test, so the units are told by hand that their objects have
    // moved.
    m_Vehicles[0]->OnPhysicsMoved(m_Vehicles[0]->GetPhysicsObject(0));
    m_Vehicles[1]->OnPhysicsMoved(m_Vehicles[1]->GetPhysicsObject(0));
    between->Update(0.02f);
    EXPECT_TRUE(between->IsMarkedRemoved());
    EXPECT_EQ(Race(0).GetPowerUpKind(), POWERUP_SUPERSPEED);
    // Player 1 still holds the super jump from the contact above, although the vehicle was just as
    // close.
    EXPECT_EQ(Race(1).GetPowerUpKind(), POWERUP_SUPERJUMP);

    // A unit without a player index collects nothing.
    ASVUnitPowerUp* crate = MakePowerUp(POWERUP_SUPERJUMP, D3DXVECTOR3(0, 0, 50));
    // Made without a player index, unlike the vehicles from AddPlayers().
    AUnit* plain = Make(m_pVehicle, D3DXVECTOR3(0, 0, -50));
    crate->OnCollide(crate->GetPhysicsObject(0), plain->GetPhysicsObject(0), nullptr);
    EXPECT_EQ(crate->GetCollectingPlayer(), -1);
    EXPECT_EQ(crate->GetDamageFactor(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1)), 0.0f);
}

TEST_F(PowerUpTest, APickupWakesTheBodiesAroundIt)
{
    AddPlayers(1);
    ASVUnitPowerUp* taken = MakePowerUp(POWERUP_SUPERJUMP, D3DXVECTOR3(0, 0, 50));
    // Stands 3 away from the taken power-up, while the far one stands 10 away.
    ASVUnitPowerUp* resting = MakePowerUp(POWERUP_SUPERJUMP, D3DXVECTOR3(0, 0, 53));
    ASVUnitPowerUp* far = MakePowerUp(POWERUP_SUPERJUMP, D3DXVECTOR3(0, 0, 60));
    // All three bodies are put to sleep first, so one that is awake afterwards was woken by
    // GiveTo().
    for (ASVUnitPowerUp* p : {taken, resting, far})
        Physics().EnableBody(p->GetPhysicsObject(0), false);
    taken->GiveTo(0);
    EXPECT_TRUE(Physics().IsBodyEnabled(taken->GetPhysicsObject(0)));
    EXPECT_TRUE(Physics().IsBodyEnabled(resting->GetPhysicsObject(0))) << "within twice the radius";
    EXPECT_FALSE(Physics().IsBodyEnabled(far->GetPhysicsObject(0)));
}

// A ghost update: the type byte on full updates, then the active state.
std::vector<std::uint8_t> GhostBytes(ASVUnitPowerUp* server, bool full, int typeByte = -1)
{
    // A generous buffer that is cut to the bytes written below, so that callers can compare the
    // sizes of updates.
    std::vector<std::uint8_t> bytes(256);
    ANetworkBitStream out;
    out.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
    server->WriteGhost(out, 0, full);
    bytes.resize(std::size_t(out.GetWriteBytePosition()));
    // The vector owns the memory, so the stream lets go of it before going out of scope.
    out.DetachBuffer();
    // Replaces the first byte, which is the type only in a full update; in others it would spoil
    // the state data.
    if (typeByte >= 0)
        bytes[0] = std::uint8_t(typeByte);
    return bytes;
}

// Takes the bytes by value, since the stream needs a writable buffer. Success is judged by the
// stream's overflow state, which a bad type byte is expected to set as well as a read past the
// end.
bool ReadGhost(ACLUnitPowerUp* ghost, std::vector<std::uint8_t> bytes, bool full)
{
    ANetworkBitStream in;
    in.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    ghost->ReadGhost(in, full, 0);
    const bool ok = !in.HasOverflowed();
    in.DetachBuffer();
    return ok;
}

TEST_F(PowerUpTest, TheGhostTakesTheTypeByteOnFullUpdatesOnly)
{
    ASVUnitPowerUp* server = MakePowerUp(POWERUP_DUMBMISSILE, D3DXVECTOR3(3, 4, 5));
    // The byte is the kind plus one, which leaves 0 free as a value that is not a kind.
    EXPECT_EQ(GhostBytes(server, true)[0], POWERUP_DUMBMISSILE + 1);
    // The two updates differ in length by exactly the type byte.
    EXPECT_EQ(GhostBytes(server, true).size(), GhostBytes(server, false).size() + 1);

    const struct
    {
        // Bytes 1 to 8 stand for kinds 0 to 7. The cases test both ends of that range, the values
        // just outside it and the largest byte.
        int typeByte;
        bool accepted;
    } cases[] = {{0, false}, {1, true}, {6, true}, {8, true}, {9, false}, {255, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typeByte);
        LogCapture log;
        // Each case needs a new ghost, because a ghost that already has a kind survives a bad
        // byte.
        auto* ghost = static_cast<ACLUnitPowerUp*>(MakeGhost(m_pType, D3DXVECTOR3(0, 0, 0)));
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(ReadGhost(ghost, GhostBytes(server, true, c.typeByte), true), c.accepted);
        EXPECT_EQ(ghost->GetPowerUpType(), c.accepted ? c.typeByte - 1 : -1);
        EXPECT_EQ(ghost->IsMarkedRemoved(), !c.accepted) << "a ghost that never had a kind";
        EXPECT_EQ(log.CountContaining(0, "out of range"), c.accepted ? 0 : 1);
        if (c.accepted)
        {
            // The state after the type byte was read from the right place: x is the server unit's
            // 3, within the precision of the compact form.
            EXPECT_NEAR(ghost->GetPosition()->Centre.x, 3.0f, 0.05f) << "compact vectors";
            // A later bad byte fails the read; the ghost keeps its kind.
            EXPECT_FALSE(ReadGhost(ghost, GhostBytes(server, true, 9), true));
            EXPECT_EQ(ghost->GetPowerUpType(), c.typeByte - 1);
            EXPECT_FALSE(ghost->IsMarkedRemoved());
            // Not full: no type byte; the same byte is position data.
            EXPECT_TRUE(ReadGhost(ghost, GhostBytes(server, false), false));
            EXPECT_EQ(ghost->GetPowerUpType(), c.typeByte - 1);
        }
    }
    // A full update cut before its type byte.
    auto* ghost = static_cast<ACLUnitPowerUp*>(MakeGhost(m_pType, D3DXVECTOR3(0, 0, 0)));
    // With no bytes at all, the very first read already runs past the end.
    EXPECT_FALSE(ReadGhost(ghost, {}, true));
    // No kind was ever received, so the ghost goes, as it does after a bad type byte.
    EXPECT_TRUE(ghost->IsMarkedRemoved());
}

TEST_F(PowerUpTest, TheGhostSpinsAndTheMysteryCyclesWithoutRepeating)
{
    ASVUnitPowerUp* server = MakePowerUp(POWERUP_MYSTERY, D3DXVECTOR3(0, 0, 0));
    auto* ghost = static_cast<ACLUnitPowerUp*>(MakeGhost(m_pType, D3DXVECTOR3(0, 0, 0)));
    ASSERT_TRUE(ReadGhost(ghost, GhostBytes(server, true), true));
    // The radius is the ghost's own constant, not one taken from the model.
    EXPECT_EQ(ghost->GetPosition()->Radius, ACLUnitPowerUp::kShownRadius);
    // One sixteenth is exact in binary, so eight steps add up to exactly 0.5 s and the change
    // falls on the eighth step without rounding drift.
    const float dt = 1.0f / 16;
    int shown = ghost->GetShownType();
    int changes = 0;
    float angle = 0.0f;
    for (int step = 1; step <= 200; ++step)
    {
        ghost->Update(dt);
        // The expected angle is kept here independently, step by step, and wraps at a full turn as
        // the ghost's angle must.
        angle = std::fmod(angle + ACLUnitPowerUp::kSpinRate * dt, 2.0f * float(M_PI));
        ASSERT_NEAR(ghost->GetSpinAngle(), angle, 1e-3f) << step;
        const int now = ghost->GetShownType();
        ASSERT_GE(now, POWERUP_MYSTERY);
        ASSERT_LE(now, POWERUP_FREEZECLOCK);
        // Every 0.5 s (eight steps) and only then, always to another kind.
        ASSERT_EQ(now != shown, step % 8 == 0) << step;
        changes += now != shown;
        shown = now;
        // The tint has to follow the shown kind in the same update, not one step later.
        ASSERT_EQ(ghost->GetModels().m_TintColour, PowerUpTypeTable[now].Colour);
    }
    // 200 steps are 12.5 s, with one change each half second.
    EXPECT_EQ(changes, 25);

    // Model 0 turns about z by the spin angle and keeps its place.
    ghost->ApplySpin();
    const D3DXMATRIX& m = ghost->GetModels()[0].m_Transform;
    // In this matrix layout the first row holds the cosine and then the positive sine, and _41 is
    // the x position, which the spin must leave alone.
    EXPECT_NEAR(m._11, std::cos(ghost->GetSpinAngle()), 1e-5f);
    EXPECT_NEAR(m._12, std::sin(ghost->GetSpinAngle()), 1e-5f);
    EXPECT_NEAR(m._41, 0.0f, 0.05f);

    // Other kinds show their own colour and do not cycle.
    ASVUnitPowerUp* speed = MakePowerUp(POWERUP_SUPERSPEED, D3DXVECTOR3(0, 0, 0));
    auto* plain = static_cast<ACLUnitPowerUp*>(MakeGhost(m_pType, D3DXVECTOR3(0, 0, 0)));
    ASSERT_TRUE(ReadGhost(plain, GhostBytes(speed, true), true));
    // Thirty steps are 1.875 s, in which a mystery would have changed three times.
    for (int step = 0; step < 30; ++step)
        plain->Update(dt);
    EXPECT_EQ(plain->GetShownType(), POWERUP_SUPERSPEED);
    EXPECT_EQ(plain->GetModels().m_TintColour, PowerUpTypeTable[POWERUP_SUPERSPEED].Colour);
    AParticleSystemCreateData death;
    EXPECT_TRUE(plain->PrepareDeathEffect(&death));
    EXPECT_EQ(death.m_Scale, ACLUnitPowerUp::kDeathScale);
}

// Keeps the players, vehicles and power-ups of the base fixture and adds an item type, so items
// can be tested against all of them.
class ItemTest : public PowerUpTest
{
protected:
    ItemTest()
    {
        m_pItem = m_Managers.AddType("item", ASVUnitItem::StaticClassInfo(), ACLUnitActive::StaticClassInfo());
        AddPhysicsBlock(m_pItem, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(0.5f, 0.5f, 0.5f))->m_Mass = 1.0f;
    }
    AUnitType* m_pItem;
};

TEST_F(ItemTest, ItemsDropBesideTheUnitAndPopUp)
{
    AddPlayers(1);
    ASVUnitControllable* unit = m_Vehicles[0];
    // One reading serves all cases: they change only the velocity, and no physics step runs
    // between them, so the vehicle stays where it is.
    const D3DXVECTOR3 at = unit->GetPosition()->Centre;
    const struct
    {
        // The item appears 7 to the left of the horizontal motion and 7 up. For (0, 10, 3), left
        // is -x, which gives (-7, 0, 7); for (-3, -3, 0) the 7 is shared between x and y as 7/√2
        // each. Vertical speed has no influence, and without horizontal motion the item goes to
        // the +y side.
        D3DXVECTOR3 velocity;
        D3DXVECTOR3 offset;
    } cases[] = {
        {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 7, 7)},
        {D3DXVECTOR3(0.05f, 0, 0), D3DXVECTOR3(0, 7, 7)},
        {D3DXVECTOR3(0, 0, -5), D3DXVECTOR3(0, 7, 7)},
        {D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(0, 7, 7)},
        {D3DXVECTOR3(0, 10, 3), D3DXVECTOR3(-7, 0, 7)},
        {D3DXVECTOR3(-3, -3, 0), D3DXVECTOR3(7 / std::sqrt(2.0f), -7 / std::sqrt(2.0f), 7)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.velocity.x << " " << c.velocity.y << " " << c.velocity.z);
        Physics().SetVelocities(unit->GetPhysicsObject(0), c.velocity, D3DXVECTOR3(0, 0, 0));
        ASVUnitItem* item = SpawnItemNear(unit);
        ASSERT_NE(item, nullptr);
        const D3DXVECTOR3 offset = item->GetPosition()->Centre - at;
        EXPECT_NEAR(offset.x, c.offset.x, 1e-3f);
        EXPECT_NEAR(offset.y, c.offset.y, 1e-3f);
        EXPECT_NEAR(offset.z, c.offset.z, 1e-3f);
        EXPECT_EQ(item->GetSection(), Root());
    }

    // The pop: an impulse of 5 over one step on a mass of 1.
    AGameTime time;
    time.Update(1.0f / 50);
    // Clears the velocity left over from the last case.
    Physics().SetVelocities(unit->GetPhysicsObject(0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
    ASVUnitItem* cash = DropCash(25, unit);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->GetCash(), 25);
    const float dt = 1.0f / Physics().GetStepRate();
    // Read after the drop but before the step, so a starting speed cancels out and only the gain
    // of this one step is compared.
    const float before = Physics().GetLinearVelocity(cash->GetPhysicsObject(0)).z;
    Physics().Run(dt);
    // An impulse of 5 on a mass of 1 adds a speed of 5, and gravity adds its own share for the
    // length of the step.
    EXPECT_NEAR(Physics().GetLinearVelocity(cash->GetPhysicsObject(0)).z - before, 5.0f + kPhysicsGravity * dt,
                0.05f);

    auto* owned = new AInventoryItem;
    ASVUnitItem* carried = DropInventoryItem(owned, unit);
    ASSERT_NE(carried, nullptr);
    // The item carries this very object, not a copy. Ownership went along with the drop, so the
    // test does not delete it.
    EXPECT_EQ(carried->GetInventoryItem(), owned);
    EXPECT_EQ(carried->GetDamageFactor(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1)), 0.0f);
    // Nothing to drop beside: the item is deleted, not lost (the sanitizer
    // build sees a leak otherwise).
    EXPECT_EQ(DropInventoryItem(new AInventoryItem, nullptr), nullptr);
}

TEST_F(ItemTest, ItemsPassThroughVehiclesAndOtherItems)
{
    AddPlayers(1);
    ASVUnitItem* item = SpawnItemNear(m_Vehicles[0]);
    // The vehicle has not moved in between, so both items appear in the same place, a case in
    // which they must not push each other apart.
    ASVUnitItem* other = SpawnItemNear(m_Vehicles[0]);
    ASVUnitPowerUp* powerUp = MakePowerUp(POWERUP_SUPERJUMP, D3DXVECTOR3(0, 0, 50));
    ASSERT_NE(item, nullptr);
    APhysicsObject* own = item->GetPhysicsObject(0);
    // False lets the two objects pass through each other, true makes the contact solid. Vehicles
    // and other items are let through, while power-ups and the level stop an item.
    EXPECT_FALSE(item->OnCollide(own, m_Vehicles[0]->GetPhysicsObject(0), nullptr));
    EXPECT_FALSE(item->OnCollide(own, other->GetPhysicsObject(0), nullptr));
    EXPECT_TRUE(item->OnCollide(own, powerUp->GetPhysicsObject(0), nullptr));
    // A null second object stands for the level, so OnCollide() has to cope with null before it
    // looks at the other unit.
    EXPECT_TRUE(item->OnCollide(own, nullptr, nullptr)) << "the level";
}

} // namespace
