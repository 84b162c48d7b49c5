// The shipped jeeps and missiles in the in-process session, on flat ground
// and on the shipped arena: a homing missile from the fire bit seeks a jeep
// driving away ahead, hits it and tosses it, sparing a superstrength holder
// beside it; a dumb missile lands ahead of a standing jeep; the client sees
// each missile come and go.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/GameTime.h"
#include "Rules/PowerUpTypes.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitMissile.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"
#include "tests/Support/TestFloor.h"

namespace
{

// One frame of the session; 30 steps make a second.
constexpr float kStep = 1.0f / 30;

// Runs server and client in one process. Time moves on through Step alone, so a driver set in
// m_Drive acts before each frame, also while Run or Follow is looping.
class MissileSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Time.Update(kStep);
        ASSERT_TRUE(TestSupport::StartLocalSession(m_Network));
    }
    // A flat floor 400 x 400, its top at z = 0, or the shipped arena.
    void Ground(bool arena)
    {
        if (arena)
            ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_arena01"));
        else
            ASSERT_TRUE(g_pServerWorldMapManager->CreateEmptyContent());
        // A few frames let the session take up the new content; only after them is player 0
        // expected to exist.
        for (int i = 0; i < 3; ++i)
            Step();
        ASSERT_NE(m_Players.GetPlayer(0, 0), nullptr);
        // The tests put jeeps in slots 0 to 2, so three human slots must stand even though one
        // client is connected.
        m_Players.EnsureHumanSlots(3, 0);
        if (arena)
            return;
        auto* floor = new AUnitType();
        floor->SetName("floor");
        floor->m_pClass = ASVTestFloor::StaticClassInfo();
        g_pUnitTypeManager->AddType(floor);
        AUnitCreateData data;
        data.m_pStartSection = Root();
        ASSERT_NE(g_pServerUnitManager->CreateUnit(floor, &data), nullptr);
    }
    void TearDown() override { TestSupport::EndLocalSession(m_Network); }

    static AMapAreaSection* Root() { return g_pServerWorldMapManager->GetMapArea()->GetRootSection(); }

    // A "porsche" of that player facing -y, dropped onto the floor.
    ASVUnitControllable* Jeep(int player, const D3DXVECTOR3& position)
    {
        AUnitCreateData data;
        data.m_Position = position;
        data.m_PlayerIndex = player;
        data.m_pStartSection = Root();
        auto* jeep = static_cast<ASVUnitControllable*>(g_pServerUnitManager->CreateUnitByName("porsche", &data));
        // Tying the jeep to its player matters because the power-ups are set on the player's race
        // info while the shot is fired through the jeep.
        if (jeep)
            m_Players.GetPlayer(player, 0)->SetUnit(jeep);
        return jeep;
    }
    void Step()
    {
        // The controls are set before the frame runs, so the frame already works with them.
        if (m_Drive)
            m_Drive();
        TestSupport::StepLocalSession(m_Network, kStep);
    }
    void Run(float seconds)
    {
        // Adding 0.5 rounds to the nearest step: 1.5 s gives 45 steps even if the division comes
        // out a little under 45.
        for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
            Step();
    }
    static void Control(ASVUnitControllable* jeep, float throttle, std::uint32_t flags = 0)
    {
        // A fresh record is built on each call, so flags left out go in as 0 and not as what an
        // earlier call set.
        APlayerControl control;
        control.m_AxisY = throttle;
        control.m_Flags = flags;
        jeep->SetControl(control);
    }
    static ASVUnitMissile* FindMissile()
    {
        const std::vector<ASVUnitMissile*> missiles = TestSupport::UnitsOf<ASVUnitMissile>(g_pServerUnitManager);
        return missiles.empty() ? nullptr : missiles.front();
    }

    // What a missile's flight looked like from launch to removal.
    struct AFlight
    {
        // Read one step after the shot, while the missile still exists.
        AUnitId m_Target;
        bool m_bGhostSeen = false;
        bool m_bGhostGone = false;
        // Counts the steps the missile survived; the step that removes it is not added. A missile
        // that never goes leaves about 6 s here.
        float m_Time = 0.0f;
        D3DXVECTOR3 m_Explosion{0, 0, 0};
        // Velocities before and after the step of the explosion.
        D3DXVECTOR3 m_Before[2] = {}, m_After[2] = {};
    };
    // Fires player 0's jeep and follows the missile for up to 6 s.
    AFlight Follow(ASVUnitControllable* shooter, ASVUnitControllable* watched0 = nullptr,
                   ASVUnitControllable* watched1 = nullptr)
    {
        AFlight flight;
        ASVUnitControllable* watched[2] = {watched0, watched1};
        Control(shooter, 0, PLAYER_CONTROL_FIRE);
        Step();
        ASVUnitMissile* missile = FindMissile();
        EXPECT_NE(missile, nullptr) << "the fire bit launched a missile";
        if (!missile)
            return flight;
        // Ids are kept because the missile's pointer is good only as long as the unit exists;
        // after each step the id is looked up before the pointer is used again.
        const AUnitId id = missile->GetId();
        // The id by which player 0 knows the missile. Its side is cleared before it is used to
        // look for the ghost.
        AUnitId ghost = missile->GetGhostId(0);
        ghost.ClearSide();
        flight.m_Target = missile->GetTarget();
        for (; flight.m_Time < 6.0f; flight.m_Time += kStep)
        {
            flight.m_bGhostSeen |= FindUnit(ghost) != nullptr;
            // Position and velocities are read before the step, since the missile may be gone
            // after it. Each pass overwrites them, so the last readings before the removal remain.
            flight.m_Explosion = missile->GetLastPosition();
            for (int i = 0; i < 2; ++i)
                if (watched[i])
                    flight.m_Before[i] = watched[i]->GetVelocity();
            Step();
            if (!FindUnit(id))
                break;
        }
        // The blast's forces act in the next physics step, which opens a frame.
        Step();
        for (int i = 0; i < 2; ++i)
            if (watched[i])
                flight.m_After[i] = watched[i]->GetVelocity();
        EXPECT_EQ(FindUnit(id), nullptr) << "the missile went";
        flight.m_bGhostGone = FindUnit(ghost) == nullptr;
        return flight;
    }

    TestSupport::HeadlessGame m_Game;
    AGameTime m_Time;
    AServerPlayerManager m_Players;
    ANetworkManager m_Network;
    std::function<void()> m_Drive;
};

float Length(const D3DXVECTOR3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

class MissileGround : public MissileSession, public ::testing::WithParamInterface<bool>
{
};

INSTANTIATE_TEST_SUITE_P(Grounds, MissileGround, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "arena" : "flat"); });

// On the arena the line runs along x = 40, clear of its power-up spawner at
// the centre.
TEST_P(MissileGround, AHomingMissileHitsTheJeepAheadAndSparesSuperStrength)
{
    Ground(GetParam());
    // The arena line starts at (40, 40), which puts the target at y = -20; on the flat floor the
    // shooter stands at the origin.
    const float x = GetParam() ? 40.0f : 0.0f, y = GetParam() ? 40.0f : 0.0f;
    ASVUnitControllable* shooter = Jeep(0, D3DXVECTOR3(x, y, 1.5f));
    ASVUnitControllable* target = Jeep(1, D3DXVECTOR3(x, y - 60, 1.5f));
    // Stands 7 to the side and 3 farther on: about 63.4 from the shooter against the target's 60,
    // so the target is the nearer one. It is only about 7.6 from the target, close enough for the
    // blast.
    ASVUnitControllable* strong = Jeep(2, D3DXVECTOR3(x + 7, y - 63, 1.5f));
    ASSERT_TRUE(shooter && target && strong);
    // The jeeps are dropped from a height of 1.5 and need time to settle before they drive.
    Run(1.5f);
    // The lambda refers to locals of this test, so no Step may run once the test body has ended.
    m_Drive = [&] {
        Control(target, 0.5f);
        Control(strong, 0.5f);
    };
    Run(0.5f);
    ASSERT_LT(target->GetVelocity().y, -3.0f) << "driving away along -y";
    // Five charges, so that one shot leaves the 4 checked below.
    m_Players.GetPlayer(0, 0)->GetRaceInfo()->SetPowerUp(POWERUP_HOMINGMISSILE, 5, 0.0f);
    m_Players.GetPlayer(2, 0)->GetRaceInfo()->SetPowerUp(POWERUP_SUPERSTRENGTH, 0, 8.0f);

    const AFlight flight = Follow(shooter, target, strong);
    EXPECT_EQ(flight.m_Target, target->GetId()) << "the nearer player unit in the cone";
    EXPECT_LT(flight.m_Time, 3.0f) << "hit within 3 s";
    // The target's place is read after the blast and the extra step, when it has moved on; the
    // limit of 6 leaves room for that.
    const D3DXVECTOR3 toTarget = target->GetPosition()->Centre - flight.m_Explosion;
    EXPECT_LT(Length(toTarget), 6.0f) << "it exploded at the jeep";
    // The length of the change in velocity, so a push sideways counts as much as a gain in speed.
    // The two readings are two steps apart, and the jeep's own driving in that time has to fit
    // under the limit of 1 for the spared jeep.
    const float hit = Length(flight.m_After[0] - flight.m_Before[0]);
    const float spared = Length(flight.m_After[1] - flight.m_Before[1]);
    EXPECT_GE(hit, 3.0f) << "the hit jeep is tossed";
    EXPECT_LT(spared, 1.0f) << "superstrength is not pushed";
    const D3DXVECTOR3 toStrong = strong->GetPosition()->Centre - flight.m_Explosion;
    // Without this check the spared jeep could pass simply by being out of reach.
    EXPECT_LT(Length(toStrong), 12.0f) << "it stood within the blast";
    EXPECT_EQ(m_Players.GetPlayer(0, 0)->GetRaceInfo()->GetCharges(), 4);
    EXPECT_TRUE(flight.m_bGhostSeen);
    EXPECT_TRUE(flight.m_bGhostGone) << "the client saw the removal";
}

TEST_F(MissileSession, ADumbMissileLandsAheadOfAStandingJeep)
{
    Ground(false);
    ASVUnitControllable* shooter = Jeep(0, D3DXVECTOR3(0, 0, 1.5f));
    ASSERT_NE(shooter, nullptr);
    Run(1.5f);
    m_Players.GetPlayer(0, 0)->GetRaceInfo()->SetPowerUp(POWERUP_DUMBMISSILE, 5, 0.0f);
    const D3DXVECTOR3 start = shooter->GetPosition()->Centre;
    // No jeep is watched, so the velocities in the result stay zero and only place, time and ghost
    // are of use.
    const AFlight flight = Follow(shooter);
    // The jeep faces -y, so a missile that flew forward has the smaller y and this comes out
    // positive.
    const float ahead = start.y - flight.m_Explosion.y;
    EXPECT_GE(ahead, 40.0f);
    EXPECT_LE(ahead, 120.0f);
    // Nothing steers the missile, so it must keep to the line it was fired along.
    EXPECT_NEAR(flight.m_Explosion.x, start.x, 1.0f);
    EXPECT_LT(flight.m_Explosion.z, 2.5f) << "on the ground";
    EXPECT_TRUE(flight.m_bGhostSeen);
    EXPECT_TRUE(flight.m_bGhostGone);
}

} // namespace
