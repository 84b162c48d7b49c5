// The mechanics room of the shipped puzzle level played as scripted scenes,
// headless with real physics and the in-process client watching: a jeep
// presses the button, which raises the lift through the multi-trigger; a
// lift crushes a crate under the ceiling; the pendulum knocks a crate away;
// the pads bounce and push crates, and the client shares their patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

#include "Gimbrel/Helpers.h"
#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsObject.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Platform/Audio/Audio.h"
#include "Render/TextureEffectKinds.h"
#include "Sound/SoundManager.h"
#include "Support/HeadlessGame.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitMechanics.h"
#include "Unit/UnitNameManager.h"
#include "Unit/UnitTrigger.h"
#include "World/MapArea.h"
#include "World/SpcMatEffectManager.h"
#include "World/WorldMapManager.h"

namespace
{

constexpr float kStep = 1.0f / 50;
// The mechanics room hangs on the arena floor's north portal, unturned: its
// frame is the world's, moved by this.
const D3DXVECTOR3 kRoom(0.0f, 100.0f, 0.0f);

D3DXVECTOR3 BodyPosition(AUnit* unit)
{
    return unit->GetPhysicsObject(0)->GetPosition();
}

D3DXVECTOR3 BodyVelocity(AUnit* unit)
{
    return g_pPhysicsManager->GetLinearVelocity(unit->GetPhysicsObject(0));
}

AUnit* ClientGhost(AUnit* unit)
{
    AUnitId id = unit->GetGhostId(0);
    id.ClearSide();
    return FindUnit(id);
}

class LevelMechanics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Network.StartLocalSession());
        g_pServerWorldMapManager->CreateMapArea();
        g_pClientWorldMapManager->CreateMapArea();
        ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_puzzle02"));
        Run(0.2f);
        m_pButton = Find<ASVUnitButton>("mechbutton");
        m_pLift = Find<ASVUnitLift>("mechlift");
        m_pPendulum = Find<ASVUnitPendulum>("mechpendulum");
        ASSERT_TRUE(m_pButton && m_pLift && m_pPendulum);
        ASSERT_NE(g_pServerUnitNameManager->FindUnitByName("mechrelay"), nullptr);
    }
    void TearDown() override
    {
        m_Network.StopServer();
        g_pServerWorldMapManager->Unload();
        g_pClientWorldMapManager->Unload();
    }

    template <class T>
    T* Find(const char* name)
    {
        AUnit* unit = g_pServerUnitNameManager->FindUnitByName(name);
        EXPECT_NE(unit, nullptr) << name;
        EXPECT_TRUE(unit && unit->IsKindOf(T::StaticClassInfo())) << name;
        return unit && unit->IsKindOf(T::StaticClassInfo()) ? static_cast<T*>(unit) : nullptr;
    }

    // Whole steps of the game: world, physics, server units, the session's
    // sends, then the client; each is called after every step.
    void Run(float seconds, const std::function<void(int)>& each = nullptr)
    {
        for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
        {
            m_Network.RunEarly(kStep);
            g_pServerWorldMapManager->Run(kStep);
            g_pPhysicsManager->Run(kStep);
            g_pServerUnitManager->Run(kStep);
            m_Network.RunLate(kStep);
            g_pClientWorldMapManager->Run(kStep);
            g_pClientUnitManager->Run(kStep);
            m_Effects.Run(kStep);
            if (each)
                each(i);
        }
    }
    // Runs until the test holds, at most that long; false when it never did.
    bool RunUntil(float seconds, const std::function<bool()>& done)
    {
        for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
        {
            if (done())
                return true;
            Run(kStep);
        }
        return done();
    }

    AUnit* MakeUnit(const char* type, const D3DXVECTOR3& position,
                    const D3DXQUATERNION& rotation = D3DXQUATERNION(0, 0, 0, 1), int player = -1)
    {
        AUnitCreateData data;
        data.m_Position = position;
        data.m_Rotation = rotation;
        data.m_PlayerIndex = player;
        data.m_pStartSection = g_pServerWorldMapManager->GetMapArea()->GetRootSection();
        AUnit* unit = g_pServerUnitManager->CreateUnitByName(type, &data);
        EXPECT_NE(unit, nullptr) << type;
        return unit;
    }
    // A crate that far above a piece's origin.
    AUnit* CrateOver(AUnit* piece, float height)
    {
        return MakeUnit("crate", BodyPosition(piece) + D3DXVECTOR3(0, 0, height));
    }
    // A crate resting on the lift's top.
    AUnit* CrateOnLift() { return CrateOver(m_pLift, 1.02f); }

    TestSupport::HeadlessGame m_Game;
    ASpcMatEffectManager m_Effects;
    AServerPlayerManager m_Players;
    ANetworkManager m_Network;
    ASVUnitButton* m_pButton = nullptr;
    ASVUnitLift* m_pLift = nullptr;
    ASVUnitPendulum* m_pPendulum = nullptr;
};

// Where the jeep starts, from the room's origin: in front of the button, a
// little to either side of its middle and nearer or farther.
struct AJeepStart
{
    const char* m_Name;
    float m_X, m_Y;
};

void PrintTo(const AJeepStart& start, std::ostream* out)
{
    *out << start.m_Name;
}

class LevelMechanicsJeepStart : public LevelMechanics, public ::testing::WithParamInterface<AJeepStart>
{
};

TEST_P(LevelMechanicsJeepStart, AJeepPressesTheButtonWhichRaisesTheLiftWithItsCrate)
{
    const D3DXVECTOR3 buttonRest = BodyPosition(m_pButton);
    EXPECT_NEAR(buttonRest.x, kRoom.x - 20, 1e-3f);
    EXPECT_NEAR(buttonRest.y, kRoom.y + 30, 1e-3f);
    const D3DXVECTOR3 liftBase = BodyPosition(m_pLift);
    AUnit* crate = CrateOnLift();
    ASSERT_NE(crate, nullptr);
    // Half a turn: the jeep, built facing -y, faces north toward the button.
    D3DXQUATERNION north;
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXQuaternionRotationAxis(&north, &up, D3DX_PI);
    // A human player's jeep: without a player a computer driver would take
    // the wheel and overwrite the controls set here.
    m_Players.AddHumanSlot(0, 0);
    const AJeepStart& start = GetParam();
    auto* jeep = static_cast<ASVUnitControllable*>(
        MakeUnit("porsche", kRoom + D3DXVECTOR3(start.m_X, start.m_Y, 1.5f), north, 0));
    ASSERT_NE(jeep, nullptr);
    ASSERT_EQ(jeep->GetAI(), nullptr);
    m_Players.GetPlayer(0, 0)->SetUnit(jeep);
    Run(1.0f); // the jeep lands and the crate settles
    EXPECT_GT(jeep->GetForwardVector().y, 0.95f);
    EXPECT_EQ(m_pButton->GetState(), BUTTON_OUT);

    AUnit* ghost = ClientGhost(m_pButton);
    ASSERT_NE(ghost, nullptr);
    ASSERT_TRUE(ghost->IsKindOf(ACLUnitButton::StaticClassInfo()));
    auto* clientButton = static_cast<ACLUnitButton*>(ghost);

    // Full throttle north until the button goes in, then the brake.
    std::vector<int> states;
    std::vector<D3DXVECTOR3> buttonAt;
    int mismatches = 0;
    float worstRide = 0;
    bool liftStarted = false;
    const auto watch = [&](int) {
        states.push_back(m_pButton->GetState());
        buttonAt.push_back(BodyPosition(m_pButton));
        // The client shows each state in the step it changes; a press is
        // taken up by the button's next update, which sends it.
        const int server = m_pButton->GetState();
        if (server != BUTTON_PRESSED && server != BUTTON_PRESSED_RETURNING)
            mismatches += clientButton->GetState() != server;
        if (m_pLift->GetCycle().GetState() == CYCLIC_STATE_FORWARD)
            liftStarted = true;
        const float lift = BodyPosition(m_pLift).z;
        if (lift > liftBase.z + 0.1f && m_pLift->GetCycle().GetState() != CYCLIC_STATE_BACKWARD)
            worstRide = std::max(worstRide, std::fabs(BodyPosition(crate).z - 1.0f - lift));
    };
    APlayerControl drive;
    drive.m_AxisY = 1.0f;
    for (int i = 0; i < 250 && m_pButton->GetState() == BUTTON_OUT; ++i)
    {
        jeep->SetControl(drive);
        Run(kStep, watch);
    }
    ASSERT_EQ(m_pButton->GetState(), BUTTON_PRESSED) << "the jeep reached the button";
    APlayerControl brake;
    brake.m_AxisY = -1.0f;
    for (int i = 0; i < 25; ++i)
    {
        jeep->SetControl(brake);
        Run(kStep, watch);
    }
    // Hands off: the idle jeep holds where it stopped.
    jeep->SetControl(APlayerControl());
    Run(4.5f, watch);

    // 0.5 s going in, 2 s held in, 0.5 s coming out; a step each way for the step size.
    const auto firstAfter = [&](int from, int state) {
        for (int i = from; i < int(states.size()); ++i)
            if (states[i] == state)
                return i;
        return -1;
    };
    const int pressed = firstAfter(0, BUTTON_GOING_IN);
    const int in = firstAfter(pressed, BUTTON_IN);
    const int out = firstAfter(in, BUTTON_COMING_OUT);
    const int rest = firstAfter(out, BUTTON_OUT);
    ASSERT_TRUE(pressed > 0 && in > 0 && out > 0 && rest > 0);
    EXPECT_NEAR((in - pressed) * kStep, 0.5f, kStep * 1.5f);
    EXPECT_NEAR((out - in) * kStep, 2.0f, kStep * 1.5f);
    EXPECT_NEAR((rest - out) * kStep, 0.5f, kStep * 1.5f);
    // 2 units along its local +y (north here).
    EXPECT_NEAR(buttonAt[in].y - buttonRest.y, 2.0f, 0.01f);
    EXPECT_NEAR(buttonAt[in].x, buttonRest.x, 0.01f);
    EXPECT_NEAR(buttonAt[rest].y, buttonRest.y, 0.01f);
    EXPECT_EQ(mismatches, 0);

    // The push started the lift, the crate rode it; the pop sent it back.
    EXPECT_TRUE(liftStarted);
    EXPECT_LT(worstRide, 0.2f);
    EXPECT_NEAR(BodyPosition(m_pLift).z, liftBase.z, 0.01f) << "lowered by the pop";
    EXPECT_EQ(m_pLift->GetCycle().GetState(), CYCLIC_STATE_START);
}

INSTANTIATE_TEST_SUITE_P(InFrontOfTheButton, LevelMechanicsJeepStart,
                         ::testing::Values(AJeepStart{"Middle", -20.0f, -25.0f},
                                           AJeepStart{"WestNearer", -20.5f, -20.0f},
                                           AJeepStart{"EastFarther", -19.5f, -30.0f}),
                         [](const ::testing::TestParamInfo<AJeepStart>& info) { return info.param.m_Name; });

TEST_F(LevelMechanics, TheLiftStopsAtItsTopWithTheFinalPositionOnTheClient)
{
    const D3DXVECTOR3 base = BodyPosition(m_pLift);
    AUnit* ghost = ClientGhost(m_pLift);
    ASSERT_NE(ghost, nullptr);
    ASSERT_TRUE(ghost->IsKindOf(ACLUnitModel::StaticClassInfo()));
    auto* clientLift = static_cast<ACLUnitModel*>(ghost);
    g_pServerUnitNameManager->FindUnitByName("mechrelay")->HandleCommand("trigger", "");
    // Rising for its period of 2 s, then still: every step that moves it
    // reaches the client, the step after the last move sends the final
    // place, and nothing moves it on the client after.
    std::vector<float> server, client;
    Run(3.0f, [&](int) {
        server.push_back(BodyPosition(m_pLift).z);
        client.push_back(clientLift->GetTransform()._43);
    });
    EXPECT_NEAR(server.back(), base.z + 6.0f, 1e-4f);
    EXPECT_EQ(m_pLift->GetCycle().GetState(), CYCLIC_STATE_END);
    int stopped = -1;
    for (int i = 1; i < int(server.size()) && stopped < 0; ++i)
        if (server[i] == server[i - 1] && server[i] > base.z + 1)
            stopped = i;
    ASSERT_GT(stopped, 0);
    EXPECT_NEAR(stopped * kStep, 2.0f, 0.1f);
    for (int i = 0; i < int(server.size()); ++i)
        EXPECT_EQ(client[i], server[i]) << "step " << i;
}

TEST_F(LevelMechanics, ALiftRisingUnderTheCeilingCrushesItsCrateAndGoesOn)
{
    const D3DXVECTOR3 base = BodyPosition(m_pLift);
    ASSERT_TRUE(m_pLift->HandleCommand("height", "15"));
    ASSERT_TRUE(m_pLift->HandleCommand("period", "4"));
    AUnit* crate = CrateOnLift();
    ASSERT_NE(crate, nullptr);
    const AUnitId id = crate->GetId();
    Run(0.5f);
    ASSERT_EQ(FindUnit(id), crate);
    g_pServerUnitNameManager->FindUnitByName("mechrelay")->HandleCommand("trigger", "");
    float crushedAt = 0;
    ASSERT_TRUE(RunUntil(4.0f, [&] {
        crushedAt = BodyPosition(m_pLift).z;
        return FindUnit(id) == nullptr;
    })) << "the crate was crushed";
    // The ceiling's underside is 9.5 above the lift's base; the crate is 2 high.
    EXPECT_GT(crushedAt, base.z + 6.5f);
    EXPECT_LT(crushedAt, base.z + 8.0f);
    Run(4.0f);
    EXPECT_NEAR(BodyPosition(m_pLift).z, base.z + 15.0f, 1e-3f) << "it goes on to its top";
}

TEST_F(LevelMechanics, ThePendulumSwingsAboutItsLocalYAndKnocksACrateAway)
{
    const D3DXVECTOR3 pivot = BodyPosition(m_pPendulum);
    EXPECT_NEAR(m_pPendulum->GetArcStart(), -D3DX_PI / 2, 1e-6f);
    EXPECT_NEAR(m_pPendulum->GetArcEnd(), D3DX_PI / 2, 1e-6f);
    // The heavy end, 8 below the pivot at rest, swings out to either side
    // level with the pivot and never leaves the plane across local y.
    float least = 0, most = 0, drift = 0;
    const auto tip = [&] {
        const D3DXQUATERNION q = m_pPendulum->GetPhysicsObject(0)->GetOrientation();
        D3DXMATRIX m;
        D3DXMatrixRotationQuaternion(&m, &q);
        return D3DXVECTOR3(-8 * m._31, -8 * m._32, -8 * m._33);
    };
    Run(6.5f, [&](int) {
        const D3DXVECTOR3 t = tip();
        least = std::min(least, t.x);
        most = std::max(most, t.x);
        drift = std::max(drift, std::fabs(t.y));
        EXPECT_NEAR(D3DXVec3Length(&t), 8.0f, 1e-3f);
        EXPECT_LE(t.z, 1e-3f);
    });
    EXPECT_NEAR(least, -8.0f, 0.01f);
    EXPECT_NEAR(most, 8.0f, 0.01f);
    EXPECT_LT(drift, 1e-3f);
    EXPECT_NEAR(BodyPosition(m_pPendulum).x, pivot.x, 1e-4f) << "it turns about its pivot";

    // At its start (-90 degrees, the end out toward -x) it swings toward +x:
    // a crate on the floor 2.5 to 3.5 past the pivot meets the end on its
    // way up, one crate a swing.
    const struct
    {
        float along, across;
    } spots[] = {{3.0f, 0.0f}, {2.5f, -0.5f}, {3.5f, 0.5f}};
    for (const auto& s : spots)
    {
        SCOPED_TRACE(testing::Message() << "crate " << s.along << " past the pivot, " << s.across << " across");
        ASSERT_TRUE(RunUntil(8.0f, [&] { return tip().x < -7.5f; }));
        const D3DXVECTOR3 spot(pivot.x + s.along, pivot.y + s.across, 1.02f);
        AUnit* crate = MakeUnit("crate", spot);
        ASSERT_NE(crate, nullptr);
        const AUnitId id = crate->GetId();
        bool removed = false;
        float fastest = 0;
        Run(3.0f, [&](int) {
            removed = removed || FindUnit(id) != crate;
            if (removed)
                return;
            const D3DXVECTOR3 v = BodyVelocity(crate);
            fastest = std::max(fastest, std::hypot(v.x, v.y));
        });
        ASSERT_FALSE(removed) << "knocked, not crushed";
        EXPECT_GE(fastest, 5.0f);
        EXPECT_GT(BodyPosition(crate).x - spot.x, 3.0f) << "knocked on along the swing";
        crate->Remove();
    }
}

TEST_F(LevelMechanics, ABouncePadThrowsACrateUpAtAboutTwenty)
{
    ASVUnitModel* pad = Find<ASVUnitModel>("bouncepad1");
    AUnit* crate = pad ? CrateOver(pad, 3.0f) : nullptr;
    ASSERT_NE(crate, nullptr);
    float up = 0, across = 0;
    Run(1.0f, [&](int) {
        const D3DXVECTOR3 v = BodyVelocity(crate);
        up = std::max(up, v.z);
        across = std::max(across, std::hypot(v.x, v.y));
    });
    EXPECT_NEAR(up, 20.0f, 1.0f);
    EXPECT_LT(across, 1.0f) << "along the pad's normal";
}

TEST_F(LevelMechanics, AThrustPadTurnedAQuarterPushesEastArrowsNorth)
{
    ASVUnitModel* pad = Find<ASVUnitModel>("thrustpad1");
    ASSERT_NE(pad, nullptr);
    auto* ghost = static_cast<ACLUnitModel*>(ClientGhost(pad));
    ASSERT_NE(ghost, nullptr);
    // The thrust pads' sliding sound, with samples to play.
    ASoundType* slide = g_pSoundManager->GetSoundType("slide");
    ASSERT_TRUE(slide->LoadFromFile("thump", 1, Platform::kAudioCap3D, 0));
    AUnit* crate = CrateOver(pad, 1.3f);
    ASSERT_NE(crate, nullptr);
    const D3DXVECTOR3 at = BodyPosition(pad);
    int touching = 0, sounding = 0;
    Run(0.6f, [&](int) {
        if (!(ghost->GetClientFlags() & ACLUnitModel::CLIENT_SPCMAT_CONTACT))
            return;
        ++touching;
        sounding += ghost->GetSpcMatSound().m_pType == slide && ghost->GetSpcMatSound().IsPlaying();
    });
    const D3DXVECTOR3 moved = BodyPosition(crate) - at;
    EXPECT_GT(moved.y, 1.5f) << "the arrows point +y in the world";
    EXPECT_LT(std::fabs(moved.x), 0.3f * moved.y);
    EXPECT_GT(touching, 0);
    EXPECT_EQ(sounding, touching) << "the slide sounds while the crate touches";

    // The client's arrows show that direction.
    ASSERT_NE(ghost->GetSpcMatEffect(), nullptr);
    EXPECT_NEAR(ghost->GetSpcMatEffect()->m_Direction.x, 0.0f, 1e-3f);
    EXPECT_NEAR(ghost->GetSpcMatEffect()->m_Direction.y, 1.0f, 1e-3f);
}

TEST_F(LevelMechanics, TwoEqualPadsShareOnePatternUntilACrateTouchesOne)
{
    ASVUnitModel* first = Find<ASVUnitModel>("bouncepad1");
    ASVUnitModel* second = Find<ASVUnitModel>("bouncepad2");
    ASSERT_TRUE(first && second);
    auto* a = static_cast<ACLUnitModel*>(ClientGhost(first));
    auto* b = static_cast<ACLUnitModel*>(ClientGhost(second));
    ASSERT_TRUE(a && b);
    ASSERT_NE(a->GetSpcMatEffect(), nullptr);
    EXPECT_EQ(a->GetSpcMatEffect(), b->GetSpcMatEffect());
    EXPECT_EQ(a->GetSpcMatEffect()->m_RefCount, 2);
    const ASpcMatEffectEntry* shared = b->GetSpcMatEffect();

    // A crate pushed down onto the first pad's middle keeps touching it.
    AUnit* crate = CrateOver(first, 1.25f);
    ASSERT_NE(crate, nullptr);
    bool contactSeen = false;
    Run(0.5f, [&](int) {
        const ASpcMatEffectEntry* entry = a->GetSpcMatEffect();
        if (!(a->GetClientFlags() & ACLUnitModel::CLIENT_SPCMAT_CONTACT))
            return;
        contactSeen = true;
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry, shared);
        EXPECT_EQ(entry->m_Contact, 1);
        EXPECT_EQ(entry->GetEffect()->m_Colour, PackColourBytes(200, 0, 255, 100));
        EXPECT_EQ(shared->m_RefCount, 1) << "the other pad keeps the idle one";
    });
    EXPECT_TRUE(contactSeen);
    Run(2.0f); // thrown off, it leaves the pad
    EXPECT_FALSE(a->GetClientFlags() & ACLUnitModel::CLIENT_SPCMAT_CONTACT);
    EXPECT_EQ(a->GetSpcMatEffect(), shared);
    EXPECT_EQ(shared->m_RefCount, 2);
}

} // namespace
