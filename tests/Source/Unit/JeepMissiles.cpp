// The jeep's fire bit: which missile a held power-up or a cheat launches,
// from where, the charge it uses and the cooldown after it.
#include <gtest/gtest.h>

#include <vector>

#include "ControllableTestSupport.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitJeep.h"
#include "Unit/UnitMissile.h"

using namespace UnitTest;

namespace
{

// The tests build a small server world in code, with two missile types and a jeep type, then spawn
// a jeep and drive it by hand. A shot comes either from a fire control followed by an update or
// from calling the controller's FireMissile directly. Results are read back from the server's unit
// list, the controller's cooldown and the race info of player 0. That race info and the cheat
// flags have to be set before the update that takes up the fire bit.
constexpr float kDt = 1.0f / 30.0f;

class JeepMissiles : public ::testing::Test, public ControllableWorld
{
protected:
    void SetUp() override
    {
        // The tests use GetPlayer(0, 0) without a check, so this slot has to exist before their
        // bodies run.
        m_Players.EnsureHumanSlots(1, 0);
        for (const char* name : {"hmissile", "dmissile"})
        {
            AUnitType* type = m_Managers.AddType(name, ASVUnitMissile::StaticClassInfo(),
                                                 ACLUnitMissile::StaticClassInfo());
            AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(0.35f, 0.35f, 0.35f))
                ->m_bGravity = false;
            auto* missile = new AUnitMissileTypeData;
            // Only "hmissile" starts with h, so it becomes the seeker and "dmissile" does not.
            missile->m_bSeeker = name[0] == 'h';
            type->AddTypeData(missile);
        }
        m_pJeepType = AddControllableType("jeep");
        AddPhysicsBlock(m_pJeepType, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(1, 2, 0.5f))->m_Mass = 10.0f;
        // The wheels go in after the box, which keeps the chassis as physics object 0. k = 0 lands
        // at (-0.9, -1.3) and k = 3 at (0.9, 1.3).
        for (int k = 0; k < 4; ++k)
            AddPhysicsBlock(m_pJeepType, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(0.45f, 0.45f, 0.45f),
                            D3DXVECTOR3(k % 2 ? 0.9f : -0.9f, k < 2 ? -1.3f : 1.3f, -0.45f));
        auto* control = new AUnitJeepControlTypeData;
        control->m_Floats[JEEP_AVERAGE_FORWARD_PERIOD] = 0.5f;
        m_pJeepType->AddTypeData(control);
    }
    void TearDown() override
    {
        // These flags are globals: left on, they would let a jeep in a later test fire with no
        // power-up held.
        g_CheatHomingMissiles = false;
        g_CheatDumbMissiles = false;
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
    }
    ASVUnitControllable* Jeep(int player, const D3DXQUATERNION& rotation = g_IdentityQuaternion)
    {
        AUnitCreateData data;
        data.m_Position = D3DXVECTOR3(0, 0, 5);
        data.m_Rotation = rotation;
        data.m_PlayerIndex = player;
        data.m_pStartSection = Root();
        return static_cast<ASVUnitControllable*>(g_pServerUnitManager->CreateUnit(m_pJeepType, &data));
    }
    // Only stores the control; a missile appears at the jeep's next Update.
    static void Fire(ASVUnitControllable* jeep)
    {
        APlayerControl control;
        control.m_Flags = PLAYER_CONTROL_FIRE;
        jeep->SetControl(control);
    }
    // Units marked as removed are skipped, so a missile destroyed by an earlier table row isn't
    // counted again.
    static std::vector<ASVUnitMissile*> Missiles()
    {
        std::vector<ASVUnitMissile*> found;
        for (AUnit* unit : g_pServerUnitManager->GetUnits())
            if (unit->IsKindOf<ASVUnitMissile>() && !unit->IsMarkedRemoved())
                found.push_back(static_cast<ASVUnitMissile*>(unit));
        return found;
    }
    static ASVUnitJeepController* Controller(ASVUnitControllable* jeep)
    {
        return static_cast<ASVUnitJeepController*>(jeep->GetController(0));
    }

    AServerPlayerManager m_Players;
    AUnitType* m_pJeepType = nullptr;
};

TEST_F(JeepMissiles, TheHeldKindOrACheatPicksTheMissile)
{
    struct ACase
    {
        const char* name;
        int kind, charges;
        bool cheatHoming, cheatDumb;
        const char* fired; // null: nothing
        // The full value is expected right after the update that fires, so that step's 1/30 s is
        // not taken off it.
        float cooldown;
        // A kind of -1 means no power-up is held. Spending the last charge clears the kind: "last
        // dumb" goes from 1 charge to 0 and -1. A held missile goes before a cheat and still pays,
        // 2 charges to 1 in the last row.
        int kindAfter, chargesAfter;
    } cases[] = {
        {"homing", POWERUP_HOMINGMISSILE, 5, false, false, "hmissile", 0.6f, POWERUP_HOMINGMISSILE, 4},
        {"last dumb", POWERUP_DUMBMISSILE, 1, false, false, "dmissile", 0.9f, -1, 0},
        {"superspeed", POWERUP_SUPERSPEED, 0, false, false, nullptr, 0.0f, POWERUP_SUPERSPEED, 0},
        {"nothing", -1, 0, false, false, nullptr, 0.0f, -1, 0},
        {"homing cheat", -1, 0, true, false, "hmissile", 0.6f, -1, 0},
        {"dumb cheat", -1, 0, false, true, "dmissile", 0.9f, -1, 0},
        {"homing before dumb cheat", POWERUP_HOMINGMISSILE, 2, false, true, "hmissile", 0.6f,
         POWERUP_HOMINGMISSILE, 1},
    };
    for (const ACase& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_CheatHomingMissiles = c.cheatHoming;
        g_CheatDumbMissiles = c.cheatDumb;
        // The cooldown belongs to the jeep's controller, so a new jeep per row keeps one row's 0.9
        // s from blocking the next shot.
        ASVUnitControllable* jeep = Jeep(0);
        ASSERT_NE(jeep, nullptr);
        ASSERT_NE(Controller(jeep), nullptr);
        APlayerRaceInfo* race = m_Players.GetPlayer(0, 0)->GetRaceInfo();
        race->SetPowerUp(c.kind, c.charges, c.kind == POWERUP_SUPERSPEED ? 8.0f : 0.0f);
        Fire(jeep);
        jeep->Update(kDt);
        const std::vector<ASVUnitMissile*> missiles = Missiles();
        // Stops the test on a wrong count, so missiles[0] below exists whenever a shot was
        // expected.
        ASSERT_EQ(missiles.size(), c.fired ? 1u : 0u);
        EXPECT_FLOAT_EQ(Controller(jeep)->GetMissileCooldown(), c.cooldown);
        EXPECT_EQ(race->GetPowerUpKind(), c.kindAfter);
        if (c.kind != POWERUP_SUPERSPEED)
        {
            EXPECT_EQ(race->GetCharges(), c.chargesAfter);
        }
        if (c.fired)
        {
            EXPECT_STREQ(missiles[0]->GetType()->GetName(), c.fired);
            g_pServerUnitManager->DestroyUnit(missiles[0]);
        }
        g_pServerUnitManager->DestroyUnit(jeep);
        race->SetPowerUp(-1, 0, 0.0f);
    }
}

TEST_F(JeepMissiles, ItStartsTwoRadiiAboveTheJeepAlongTheChassis)
{
    D3DXQUATERNION tilt;
    // Tilted about a slanted axis, the jeep's up differs from the world's, so a start offset along
    // world z would fail.
    const D3DXVECTOR3 axis(1, 1, 0.2f);
    D3DXQuaternionRotationAxis(&tilt, &axis, 0.4f);
    ASVUnitControllable* jeep = Jeep(0, tilt);
    ASSERT_NE(jeep, nullptr);
    const ABoundingSphere sphere = *jeep->GetPosition();
    const D3DXVECTOR3 up = jeep->GetUpVector();
    // Called directly, it launches with no power-up, cheat or fire bit set.
    AUnit* missile = Controller(jeep)->FireMissile(false);
    ASSERT_NE(missile, nullptr);
    const D3DXVECTOR3 start = static_cast<ASVUnitMissile*>(missile)->GetLastPosition();
    // With a radius of 2.5 the missile would start 5 units from the centre.
    const D3DXVECTOR3 expected = sphere.Centre + up * (2.0f * sphere.Radius);
    EXPECT_NEAR(start.x, expected.x, 1e-4f);
    EXPECT_NEAR(start.y, expected.y, 1e-4f);
    EXPECT_NEAR(start.z, expected.z, 1e-4f);
    EXPECT_GT(sphere.Radius, 2.0f) << "grown over the wheels";
    const D3DXQUATERNION q = missile->GetPhysicsObject(0)->GetOrientation();
    const D3DXQUATERNION chassis = jeep->GetPhysicsObject(0)->GetOrientation();
    // q and -q are the same turn, hence the absolute value of the dot product.
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&q, &chassis)), 1.0f, 1e-5f) << "no elevation in the type: the chassis";
    EXPECT_EQ(missile->GetSection(), Root());
}

TEST_F(JeepMissiles, TheBitIsUsedUpAndTheCooldownHoldsTheNextShot)
{
    ASVUnitControllable* jeep = Jeep(0);
    ASSERT_NE(jeep, nullptr);
    APlayerRaceInfo* race = m_Players.GetPlayer(0, 0)->GetRaceInfo();
    race->SetPowerUp(POWERUP_HOMINGMISSILE, 5, 0.0f);
    Fire(jeep);
    // 30 steps make 1 s, longer than the 0.6 s cooldown, so a fire bit that stayed set would
    // launch a second missile.
    for (int i = 0; i < 30; ++i)
        jeep->Update(kDt);
    EXPECT_EQ(Missiles().size(), 1u) << "one record, one missile";
    EXPECT_EQ(race->GetCharges(), 4);

    // Fire held in every record: a shot every 0.6 s.
    std::vector<int> shots;
    // 40 steps are about 1.33 s; at 18 steps a cooldown that leaves room for a second shot, and
    // the 4 charges left are enough.
    for (int i = 0; i < 40; ++i)
    {
        Fire(jeep);
        const std::size_t before = Missiles().size();
        jeep->Update(kDt);
        if (Missiles().size() > before)
            shots.push_back(i);
    }
    ASSERT_GE(shots.size(), 2u);
    EXPECT_EQ(shots[0], 0) << "the cooldown ran out while the bit was up";
    // Shots fall on whole steps, so the gap may be one step off: 19 steps give 0.633 s.
    EXPECT_NEAR((shots[1] - shots[0]) * kDt, 0.6f, kDt + 1e-4f);
}

TEST_F(JeepMissiles, WithoutAPlayerNothingFires)
{
    // With the cheat on, an empty hand can't be the reason that nothing fires; only the absent
    // player can.
    g_CheatHomingMissiles = true;
    ASVUnitControllable* jeep = Jeep(-1);
    ASSERT_NE(jeep, nullptr);
    Fire(jeep);
    jeep->Update(kDt);
    EXPECT_TRUE(Missiles().empty());
    // The direct call returns null too, so the refusal doesn't depend on the fire bit or the
    // cooldown.
    EXPECT_EQ(Controller(jeep)->FireMissile(true), nullptr);
}

} // namespace
