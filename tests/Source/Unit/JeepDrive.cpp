// The shipped "porsche" in the in-process session, headless with real ODE,
// on a ground of model units (the generated concrete ground with its ice
// patch, and a kicker), driven by player 0's control packets: the targets
// of the tuning (not timings), and what the client shows of the wheels.
// The measured values are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "Network/NetworkManager.h"
#include "Network/Packets.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/GameTime.h"
#include "Root/WinMain.h"
#include "Rules/GameRulesManager.h"
#include "Platform/Audio/Audio.h"
#include "Rules/GameRulesState.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundType.h"
#include "State/CameraManager.h"
#include "Platform/Audio/AudioTestSupport.h"
#include "Support/ScriptedJeeps.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitController.h"
#include "Unit/UnitJeep.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "Unit/UnitType.h"
#include "Unit/UnitTypeData.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

namespace
{

constexpr float kDegrees = 57.29578f;
// Where the jeeps start on the ground (its top at z = 0, x -200..200,
// y -600..200, the ice at x 120..200, y -40..40), facing -y.
const D3DXVECTOR3 kLane(0, 150, 0);
// Reversing moves toward +y, so starting at -300 leaves 500 units of ground behind the jeep.
const D3DXVECTOR3 kReverseLane(0, -300, 0);
// In the middle of the ice in x, and near its +y edge, which leaves 70 units of ice ahead along
// -y.
const D3DXVECTOR3 kIce(160, 30, 0);
const D3DXVECTOR3 kOpen(-150, -200, 0);
// The kicker's foot; it rises to 4 at 16 further along -y.
const D3DXVECTOR3 kKicker(-60, 40, 0);
// In line with the kicker and 150 units before its foot, as a run-up.
const D3DXVECTOR3 kKickerLane(-60, 190, 0);
constexpr float kDropHeight = 1.2f;

std::unique_ptr<Platform::AudioDevice> MakeLoopback()
{
    // The rate of 22050 is relied on further down, where each step renders 22050 / 30 = 735
    // frames.
    return Platform::AudioDevice::CreateLoopback(22050);
}

// Sounds play into a loopback device that nothing renders: a sound started
// stays playing until it is stopped.
struct ALoopbackSound
{
    // The factory must be in place before a sound manager asks for a device. The fixture therefore
    // declares this guard ahead of the game, and its destructor resets the factory after the game
    // is gone.
    ALoopbackSound() { ASoundManager::SetDeviceFactory(&MakeLoopback); }
    ~ALoopbackSound() { ASoundManager::SetDeviceFactory(nullptr); }
    // A copy would reset the factory when it dies, while the original is still in use, so copying
    // is ruled out.
    ALoopbackSound(const ALoopbackSound&) = delete;
    ALoopbackSound& operator=(const ALoopbackSound&) = delete;
};

// How often a sound was started: every play moves its buffer's serial on.
int Plays(const ASoundType* sound)
{
    // The upper 16 bits of a serial are the count. They are summed over the buffers, since a play
    // may use any of them, and a null sound counts as 0.
    int plays = 0;
    for (int i = 0; sound && i < sound->GetBufferCount(); ++i)
        plays += int(sound->GetBuffers()[i].m_Serial >> 16);
    return plays;
}

float Heading(const D3DXVECTOR3& forward)
{
    // 0 degrees is facing -y, the way a jeep spawns, and +90 is facing +x. The jump between 180
    // and -180 lies at +y, far from the headings compared here.
    return std::atan2(forward.x, -forward.y) * kDegrees;
}

// Each test spawns a jeep, feeds it packets through Step and reads the result from two sides: the
// server's unit and controller, and the client's ghost found through Client. The ground and the
// kicker are already placed by SetUp, and lengths of time are counted in fixed steps, so the runs
// do not depend on the wall clock.
class JeepDrive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartLocalSession(m_Network));
        ASSERT_TRUE(g_pServerWorldMapManager->CreateEmptyContent());
        // The content made on the server has to reach the client, and the player has to join,
        // before the checks below can hold. Idle works without a jeep, as Step only sends a
        // record.
        Idle(0.1f);
        ASSERT_EQ(m_Network.GetPlayerCount(), 1);
        ASSERT_TRUE(g_pClientWorldMapManager->GetMapArea()->HasContent());
        ASSERT_NE(Place("wp_jeepground", D3DXVECTOR3(0, 0, 0)), nullptr);
        ASSERT_NE(Place("wp_kicker", kKicker), nullptr);
        // The shipped sound sets, as the game loads them.
        g_pSoundManager->LoadSoundSet("frontend");
        g_pSoundManager->LoadSoundSet("game");
    }
    void TearDown() override { TestSupport::EndLocalSession(m_Network); }

    AMapAreaSection* Root() { return g_pServerWorldMapManager->GetMapArea()->GetRootSection(); }
    ASVUnitModel* Place(const char* model, const D3DXVECTOR3& at)
    {
        AUnitCreateData_Model data;
        data.SetModelName(model);
        data.m_Position = at;
        data.m_pStartSection = Root();
        return CreateModelUnit("model", &data);
    }

    // Player 0's jeep dropped at a place of the ground, left to land.
    void Spawn(const D3DXVECTOR3& at, const D3DXQUATERNION& rotation = D3DXQUATERNION(0, 0, 0, 1))
    {
        AUnitCreateData data;
        data.m_Position = at + D3DXVECTOR3(0, 0, kDropHeight);
        data.m_Rotation = rotation;
        data.m_pStartSection = Root();
        data.m_PlayerIndex = 0;
        AUnit* unit = g_pServerUnitManager->CreateUnitByName("porsche", &data);
        ASSERT_NE(unit, nullptr);
        // The kind is checked first because the cast below does not check it.
        ASSERT_TRUE(unit->IsKindOf(ASVUnitControllable::StaticClassInfo()));
        m_pJeep = static_cast<ASVUnitControllable*>(unit);
        m_pController = TestSupport::JeepControllerOf(*m_pJeep);
        ASSERT_NE(m_pController, nullptr);
        ASSERT_NE(m_Players.GetPlayer(0, 0), nullptr);
        // The player's packets drive the unit set here, so this comes before the first Idle.
        m_Players.GetPlayer(0, 0)->SetUnit(m_pJeep);
        // Long enough to fall the 1.2 units and come to rest, so that tests start from a standing
        // jeep.
        Idle(1.5f);
    }

    // One fixed step of the session, the control sent as player 0's packet.
    void Step(float steer, float throttle, uint32_t flags = 0)
    {
        APlayerControl control;
        control.m_AxisX = steer;
        control.m_AxisY = throttle;
        control.m_Flags = flags;
        // The packet goes out and the game clock moves on before the session steps, so that step
        // already sees both.
        APacketPlayerControl::Send(control);
        m_Time.Update(kFixedStep);
        TestSupport::StepLocalSession(m_Network, kFixedStep);
    }
    // Sends a neutral record every step rather than nothing: the controls are released, not left
    // at their last value.
    void Idle(float seconds)
    {
        for (int i = 0; i < Steps(seconds); ++i)
            Step(0, 0);
    }
    // Rounded to the nearest step, so a quotient just under a whole number does not lose one.
    static int Steps(float seconds) { return int(seconds / kFixedStep + 0.5f); }
    // Full throttle (or reverse) until the forward speed passes speed.
    bool SpeedUpTo(float speed, float steer = 0)
    {
        // The 15 s limit ends the loop for a jeep that never gets there; the return value tells
        // the two endings apart.
        for (int i = 0; i < Steps(15) && Speed() < speed; ++i)
            Step(steer, 1);
        return Speed() >= speed;
    }

    // Signed along the jeep's forward direction, so it is negative in reverse.
    float Speed() { return TestSupport::ForwardSpeed(*m_pJeep); }
    float UpZ() { return m_pJeep->GetUpVector().z; }
    float Yaw() { return Heading(m_pJeep->GetForwardVector()); }
    D3DXVECTOR3 Where() { return m_pJeep->GetPosition()->Centre; }
    bool Flag(uint32_t flag) { return m_pController->GetDrive().HasFlag(flag); }
    // Body 0 is the chassis, so wheel k is body k + 1.
    bool WheelTouched(int k) { return m_pJeep->GetPhysicsObject(k + 1)->HasFlag(PHYSICS_TOUCHED_LAST_STEP); }

    // The client's ghost of the jeep and its controller.
    ACLUnitControllable* Ghost() { return TestSupport::ClientGhostOf<ACLUnitControllable>(m_pJeep); }
    // Returns null when the client has no ghost yet or the ghost has no jeep controller, so
    // callers test the result. The controllers are searched by kind, not by a fixed index.
    ACLUnitJeepController* Client()
    {
        ACLUnitControllable* controllable = Ghost();
        if (!controllable)
            return nullptr;
        for (int i = 0; i < controllable->GetControllerCount(); ++i)
        {
            ABaseUnitController* controller = controllable->GetBaseController(i);
            if (controller && controller->IsKindOf(ACLUnitJeepController::StaticClassInfo()))
                return static_cast<ACLUnitJeepController*>(controller);
        }
        return nullptr;
    }

    // The order of these members counts: the sound factory is set before the game is built, and in
    // reverse the network and the players are gone before the game is.
    ALoopbackSound m_Sound;
    TestSupport::HeadlessGame m_Game;
    AGameTime m_Time;
    AServerPlayerManager m_Players;
    ANetworkManager m_Network;
    ASVUnitControllable* m_pJeep = nullptr;
    ASVUnitJeepController* m_pController = nullptr;
};

TEST_F(JeepDrive, FullThrottleReachesItsTopSpeedStraightAndBrakesToAStop)
{
    Spawn(kLane);
    const float heading = Yaw();
    float at3 = 0, top = 0, leastUp = 1;
    // Counting from 1 makes i the number of steps done, so the reading at Steps(3) comes after
    // exactly 3 s.
    for (int i = 1; i <= Steps(10); ++i)
    {
        Step(0, 1);
        if (i == Steps(3))
            at3 = Speed();
        top = std::max(top, Speed());
        leastUp = std::min(leastUp, UpZ());
    }
    const float held = Speed();
    const float drift = std::fabs(Yaw() - heading);
    std::printf("speed at 3 s %.2f, top %.2f, after 10 s %.2f, least up.z %.3f, heading drift %.3f deg\n", at3, top,
                held, leastUp, drift);
    EXPECT_GE(at3, 20.0f);
    EXPECT_GE(top, 30.0f);
    EXPECT_LE(top, 45.0f);
    // Falling more than 1 below the best speed by the end would mean that the jeep does not hold
    // its top speed.
    EXPECT_GE(held, top - 1.0f);
    EXPECT_GT(leastUp, 0.9f) << "on its wheels throughout";
    EXPECT_LT(drift, 2.0f);

    const D3DXVECTOR3 start = Where();
    const float braking = Yaw();
    int steps = 0;
    // Full reverse works as the brake. The loop ends at 0.5 instead of 0, before the jeep starts
    // to drive backwards.
    for (; steps < Steps(5) && Speed() > 0.5f; ++steps)
        Step(0, -1);
    const D3DXVECTOR3 travel = Where() - start;
    std::printf("stops in %.2f units and %.2f s, heading change %.3f deg\n", D3DXVec3Length(&travel),
                float(steps) * kFixedStep, std::fabs(Yaw() - braking));
    // From 30, even braking over the 3 s allowed covers 30 / 2 * 3 = 45 units.
    EXPECT_LE(D3DXVec3Length(&travel), 45.0f);
    EXPECT_LE(float(steps) * kFixedStep, 3.0f);
    EXPECT_LT(std::fabs(Yaw() - braking), 5.0f);
}

TEST_F(JeepDrive, ReleasedAtTwentyItCoastsToRest)
{
    Spawn(kLane);
    ASSERT_TRUE(SpeedUpTo(20));
    int steps = 0;
    // The 8 s limit is longer than the 6 s allowed, so a failing run still prints a useful time.
    for (; steps < Steps(8) && Speed() >= 1.0f; ++steps)
        Step(0, 0);
    std::printf("coasts from 20 to below 1 in %.2f s\n", float(steps) * kFixedStep);
    EXPECT_LE(float(steps) * kFixedStep, 6.0f);
}

TEST_F(JeepDrive, FullLockCirclesOnItsWheels)
{
    Spawn(kLane);
    ASSERT_TRUE(SpeedUpTo(15));
    float radius = 0, leastUp = 1;
    int offGround[4] = {}, longestOff = 0;
    const int measured = Steps(2);
    for (int i = 0; i < Steps(4); ++i)
    {
        // Full lock costs speed, so the throttle switches between 0.6 and 0.15 to hold the jeep
        // near 15.
        Step(1, Speed() < 15.0f ? 0.6f : 0.15f);
        leastUp = std::min(leastUp, UpZ());
        for (int k = 0; k < 4; ++k)
        {
            // Counts the steps in a row that a wheel is off the ground; a touch sets it back to 0.
            // Short hops of different wheels therefore do not add up.
            offGround[k] = WheelTouched(k) ? 0 : offGround[k] + 1;
            longestOff = std::max(longestOff, offGround[k]);
        }
        // Radius is speed over turn rate: 15 at 1 radian per second gives 15. Just the last 2 of
        // the 4 s are averaged, so the entry into the circle does not count.
        if (i >= Steps(4) - measured)
            radius += Speed() / std::fabs(g_pPhysicsManager->GetAngularVelocity(m_pJeep->GetPhysicsObject(0)).z) / float(measured);
    }
    std::printf("circle radius %.2f at %.2f, least up.z %.3f, longest wheel off the ground %.2f s\n", radius, Speed(),
                leastUp, float(longestOff) * kFixedStep);
    EXPECT_GE(radius, 8.0f);
    EXPECT_LE(radius, 20.0f);
    EXPECT_GT(leastUp, 0.85f);
    EXPECT_LE(float(longestOff) * kFixedStep, 0.5f);
}

TEST_F(JeepDrive, ReverseIsSlowerThanForward)
{
    Spawn(kReverseLane);
    for (int i = 0; i < Steps(10); ++i)
        Step(0, -1);
    // Speed is negative here, so the sign is turned. At the upper bound of 20, ten seconds cover
    // 200 units, well inside the ground.
    std::printf("reverse %.2f\n", -Speed());
    EXPECT_GE(-Speed(), 8.0f);
    EXPECT_LE(-Speed(), 20.0f);
}

TEST_F(JeepDrive, HeldJumpHopsAtMostEveryHalfSecondAndLandsUpright)
{
    Spawn(kOpen);
    const float rest = Where().z;
    // Times are step numbers, and -1 means not yet.
    struct AHop
    {
        int takeoff = 0;
        float peak = 0;
        int landed = -1;
        bool onWheels = false;
        int upright = -1;
    };
    std::vector<AHop> hops;
    float cooldown = 0;
    for (int i = 0; i < Steps(4); ++i)
    {
        Step(0, 0, PLAYER_CONTROL_JUMP);
        // The cooldown runs down between jumps, so a value above the last one marks the step in
        // which a jump started.
        const bool jumped = m_pController->GetJumpCooldown() > cooldown;
        cooldown = m_pController->GetJumpCooldown();
        if (jumped)
            hops.push_back(AHop{i, rest});
        if (hops.empty())
            continue;
        // Taken after the push_back above, which may move the elements, and used in this pass
        // only.
        AHop& hop = hops.back();
        hop.peak = std::max(hop.peak, Where().z);
        // The first two steps after takeoff are left out, as the ground flag may still be set from
        // the push-off.
        if (hop.landed < 0 && i > hop.takeoff + 2 && Flag(JEEP_TOUCHING_GROUND))
        {
            hop.landed = i;
            hop.onWheels = Flag(JEEP_ON_WHEELS);
        }
        // May be the step of the landing itself, which gives a time of 0 s.
        if (hop.landed >= 0 && hop.upright < 0 && UpZ() > 0.9f)
            hop.upright = i;
    }
    ASSERT_GE(hops.size(), 2u) << "the held jump repeats";
    for (std::size_t h = 0; h < hops.size(); ++h)
    {
        const AHop& hop = hops[h];
        std::printf("hop %zu at %.2f s: %.2f high", h, float(hop.takeoff) * kFixedStep, hop.peak - rest);
        if (hop.landed >= 0)
            std::printf(", landed after %.2f s%s, upright %.2f s after landing", float(hop.landed - hop.takeoff) * kFixedStep,
                        hop.onWheels ? " on its wheels" : "", float(hop.upright - hop.landed) * kFixedStep);
        std::printf("\n");
        if (h > 0)
        {
            // Takeoffs are compared with each other, not with landings; 0.001 s is left for
            // rounding.
            EXPECT_GE(float(hop.takeoff - hops[h - 1].takeoff) * kFixedStep, 0.5f - 1e-3f) << h;
        }
        if (hop.landed < 0)
            continue; // the last may still be in the air
        EXPECT_GE(hop.peak - rest, 1.0f) << h;
        EXPECT_TRUE(hop.onWheels) << h;
        ASSERT_GE(hop.upright, 0) << h;
        EXPECT_LE(float(hop.upright - hop.landed) * kFixedStep, 0.5f) << h;
    }
}

TEST_F(JeepDrive, KickerAtTwentyFiveThrowsItOverTheGround)
{
    Spawn(kKickerLane);
    ASSERT_TRUE(SpeedUpTo(25));
    // Held near 25 up the ramp, released once it leaves the top.
    for (int i = 0; i < Steps(10) && Where().y > kKicker.y - 16; ++i)
        Step(0, Speed() < 25 ? 1.0f : 0.2f);
    // The foot is at y = 40 and the ramp runs 16 units along -y, so its top is at y = 24. The
    // assert tells arriving there from running out of the 10 s.
    ASSERT_LE(Where().y, kKicker.y - 16) << "reached the kicker's top";
    const float takeoffSpeed = Speed();
    // The rear wheels leave the edge last.
    for (int i = 0; i < Steps(0.5f) && Flag(JEEP_TOUCHING_GROUND); ++i)
        Step(0, 0);
    // The time in the air is counted from here. Without this check a jeep still touching would
    // give 0 s and look like a bad flight.
    ASSERT_FALSE(Flag(JEEP_TOUCHING_GROUND)) << "took off";
    int air = 0;
    // The controls are neutral in the air, so the flight comes from the ramp and the takeoff speed
    // alone. The limit of 3 s is above the 2 s allowed.
    for (; air < Steps(3) && !Flag(JEEP_TOUCHING_GROUND); ++air)
        Step(0, 0);
    int upright = 0;
    for (; upright < Steps(1) && UpZ() <= 0.9f; ++upright)
        Step(0, 0);
    const float landingSpeed = Speed();
    std::printf("kicker: off at %.2f, %.2f s in the air, upright %.2f s after landing at %.2f\n", takeoffSpeed,
                float(air) * kFixedStep, float(upright) * kFixedStep, landingSpeed);
    EXPECT_GE(float(air) * kFixedStep, 0.4f);
    EXPECT_LE(float(air) * kFixedStep, 2.0f);
    EXPECT_GT(UpZ(), 0.9f);
    // Off at 25, it must still do 15 once it is upright again.
    EXPECT_GE(landingSpeed, 0.6f * takeoffSpeed);
}

TEST_F(JeepDrive, OnItsSideTurnOverRightsIt)
{
    D3DXQUATERNION side;
    const D3DXVECTOR3 forward(0, 1, 0);
    // A quarter turn about the jeep's long axis: it rolls onto its side and its up vector becomes
    // level.
    D3DXQuaternionRotationAxis(&side, &forward, 1.5707964f);
    Spawn(kOpen, side);
    // The jeep has had 1.5 s to settle by now, so this shows that it stays on its side without
    // help.
    ASSERT_LT(UpZ(), 0.3f) << "lies on its side";
    ASSERT_NE(Client(), nullptr);
    EXPECT_TRUE(Client()->IsOverturned()) << "the client sees it on its side";
    int steps = 0;
    // The limit of 4 s is above the 3 s allowed, so a slow turn is still measured.
    for (; steps < Steps(4) && UpZ() <= 0.9f; ++steps)
        Step(0, 0, PLAYER_CONTROL_TURN_OVER);
    std::printf("turned over in %.2f s\n", float(steps) * kFixedStep);
    EXPECT_LE(float(steps) * kFixedStep, 3.0f);
    // With the key released the jeep has to stay up, and the client gets time to see it.
    Idle(1.0f);
    EXPECT_FALSE(Client()->IsOverturned()) << "back on its wheels";
}

TEST_F(JeepDrive, IceTakesHalfTheFirstSecondAndTheClientSeesTheSkid)
{
    // Measures one surface with a jeep of its own. The skid is the highest value the client shows
    // within the second, and steps in which it has no controller yet are skipped.
    auto firstSecond = [this](const D3DXVECTOR3& at, float* skid) {
        Spawn(at);
        for (int i = 0; i < Steps(1); ++i)
        {
            Step(0, 1);
            if (ACLUnitJeepController* client = Client())
                *skid = std::max(*skid, client->GetSkidAmount());
        }
        const float speed = Speed();
        // The jeep is taken away before the next one is spawned. m_pJeep must not be used again
        // until then, and Idle does not need it.
        m_pJeep->Remove();
        Idle(0.1f);
        return speed;
    };
    float concreteSkid = 0, iceSkid = 0;
    const float concrete = firstSecond(kLane, &concreteSkid);
    const float ice = firstSecond(kIce, &iceSkid);
    std::printf("first second: %.2f on concrete (skid %.2f), %.2f on ice (skid %.2f)\n", concrete, concreteSkid, ice,
                iceSkid);
    EXPECT_GT(concrete, 0.0f);
    EXPECT_LE(ice, 0.5f * concrete);
    // The skid measure on ice at full throttle is at least 0.9; the small margin is for rounding.
    EXPECT_GE(iceSkid, 0.9f - 1e-5f);
}

TEST_F(JeepDrive, RulesPhaseOneHoldsItOnTheGround)
{
    AServerGameRulesManager rules;
    Spawn(kLane);
    // Set after Spawn, so the jeep has already landed when it is held.
    rules.GetState()->SetPhase(1);
    float fastest = 0;
    for (int i = 0; i < Steps(2); ++i)
    {
        Step(0, 1);
        // The whole velocity is measured, not the forward speed, so that sliding sideways or
        // hopping would count too.
        const D3DXVECTOR3 velocity = m_pJeep->GetVelocity();
        fastest = std::max(fastest, D3DXVec3Length(&velocity));
    }
    std::printf("frozen: fastest %.3f\n", fastest);
    EXPECT_LT(fastest, 0.5f);
    EXPECT_TRUE(Flag(JEEP_FROZEN));
    rules.GetState()->SetPhase(0);
}

TEST_F(JeepDrive, TheClientShowsTheWheelsCompressedTurnedAndSpinning)
{
    Spawn(kLane);
    ACLUnitJeepController* client = Client();
    ASSERT_NE(client, nullptr);
    const AUnitModelTypeData* models = m_pJeep->GetType()->GetTypeData<AUnitModelTypeData>();
    ASSERT_NE(models, nullptr);
    // At rest the springs carry the chassis: every wheel model sits higher
    // on the chassis than its place in the model data.
    for (int k = 0; k < 4; ++k)
    {
        // Model 0 is the chassis, so wheel k is model k + 1. The offset goes in as the place from
        // the model data and comes back moved by the compression.
        D3DXVECTOR3 offset = models->m_Models[k + 1].m_Offset;
        D3DXQUATERNION rotation(0, 0, 0, 1);
        ASSERT_TRUE(client->AdjustModelRotation(k + 1, &offset, &rotation));
        EXPECT_GT(offset.z, models->m_Models[k + 1].m_Offset.z + 0.01f) << "wheel " << k;
    }

    // The front wheels turn by -25 degrees at full steer, the rear ones not.
    for (float steer : {1.0f, -0.5f})
    {
        // The steer has to pass through the packet, the server's drive and the ghost before the
        // client shows it; the assert after the loop makes sure that it arrived.
        for (int i = 0; i < 5; ++i)
            Step(steer, 0);
        ASSERT_NEAR(client->GetSteer(), steer, 0.02f);
        for (int k = 0; k < 4; ++k)
        {
            D3DXVECTOR3 offset(0, 0, 0);
            D3DXQUATERNION rotation(0, 0, 0, 1);
            // With the spin at 0, what remains of the rotation is the steering and the tilt of the
            // jeep.
            client->SetSpinAngle(0);
            ASSERT_TRUE(client->AdjustModelRotation(k + 1, &offset, &rotation));
            D3DXQUATERNION turn;
            const D3DXVECTOR3 up = m_pJeep->GetUpVector();
            // Steer 1 gives -25 degrees and -0.5 gives 12.5; dividing by kDegrees turns them into
            // radians. The axis is the jeep's own up vector, as it may lean a little.
            D3DXQuaternionRotationAxis(&turn, &up, (k < 2 ? kJeepWheelTurnDegrees * steer : 0.0f) / kDegrees);
            const D3DXVECTOR3 axle = RotatedBy(rotation, D3DXVECTOR3(1, 0, 0));
            const D3DXVECTOR3 want = RotatedBy(turn, D3DXVECTOR3(1, 0, 0));
            EXPECT_NEAR(axle.x, want.x, 0.02f) << "wheel " << k << " steer " << steer;
            EXPECT_NEAR(axle.y, want.y, 0.02f) << "wheel " << k << " steer " << steer;
        }
    }

    // Driving, the spin advances by the forward speed over the radius.
    ASSERT_TRUE(SpeedUpTo(10));
    const float before = client->GetSpinAngle();
    Step(0, 1);
    const float radius = m_pController->GetDrive().Param(JEEP_WHEEL_RADIUS);
    // Both angles lie between -2 pi and 2 pi, so their difference plus 4 pi is positive, and fmod
    // gives the advance even when the angle wrapped in this step.
    const float advance = std::fmod(client->GetSpinAngle() - before + 4 * D3DX_PI, 2 * D3DX_PI);
    // At speed 10 and radius 0.5, for example, the wheel turns 20 radians per second. The client's
    // own speed is used because its spin is built from that.
    const float want = std::fmod(client->GetForwardSpeed() / radius * kFixedStep, 2 * D3DX_PI);
    std::printf("spin advance %.3f at %.2f (radius %.2f)\n", advance, client->GetForwardSpeed(), radius);
    // Guards the comparison: with a client speed of 0 both sides would be 0 and agree.
    EXPECT_GT(client->GetForwardSpeed(), 9.0f);
    EXPECT_NEAR(advance, want, 0.05f);
}

TEST_F(JeepDrive, TheClientPlaysTheEngineSkidAndJumpSounds)
{
    const AUnitSoundTypeData* sounds = g_pUnitTypeManager->FindType("porsche")->GetTypeData<AUnitSoundTypeData>();
    ASSERT_NE(sounds, nullptr);
    Spawn(kIce);
    ACLUnitJeepController* client = Client();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(Ghost()->GetMainSound().IsPlaying()) << "the engine runs";
    // Kept as a copy, to compare with the values at speed later.
    const ASoundModulation idle = client->GetEngineModulation();

    // Spinning on ice the skid starts (a chance each update) and follows
    // the skid measure.
    for (int i = 0; i < Steps(1) && !client->GetSkidSound().IsPlaying(); ++i)
        Step(0, 1);
    EXPECT_TRUE(client->GetSkidSound().IsPlaying()) << "skids on ice";

    // The engine's pitch rises with the speed.
    for (int i = 0; i < Steps(4); ++i)
        Step(0, 1);
    const ASoundModulation driving = client->GetEngineModulation();
    std::printf("engine: idle pitch %.3f volume %.3f, at %.1f pitch %.3f volume %.3f\n", idle.m_FrequencyScale,
                idle.m_Volume, Speed(), driving.m_FrequencyScale, driving.m_Volume);
    EXPECT_GT(driving.m_FrequencyScale, idle.m_FrequencyScale);

    // Rolling straight on without throttle nothing skids: it stops.
    for (int i = 0; i < Steps(0.5f); ++i)
        Step(0, 0);
    // The measure must be below the stop level before the silent skid sound can be put down to it.
    EXPECT_LT(client->GetSkidAmount(), ACLUnitJeepController::kSkidStopAmount);
    EXPECT_FALSE(client->GetSkidSound().IsPlaying()) << "stops rolling";

    // A jump plays the bounce at once; in the air the engine turns to its
    // air table, and back on the ground away from it.
    const ASoundType* bounce = sounds->m_Sounds[AUnitSoundTypeData::SOUND_BOUNCE];
    for (int i = 0; i < Steps(1); ++i)
        Step(0, 0);
    // The count is taken before the jump, and the difference is what matters: landings may have
    // played the same sound earlier.
    const int before = Plays(bounce);
    float cooldown = m_pController->GetJumpCooldown();
    int takeoff = -1;
    for (int i = 0; i < Steps(1) && takeoff < 0; ++i)
    {
        Step(0, 0, PLAYER_CONTROL_JUMP);
        // As in the hop test, a rising cooldown marks the jump. The loop stops at once, so that
        // the key is not held into a second one.
        if (m_pController->GetJumpCooldown() > cooldown)
            takeoff = i;
        cooldown = m_pController->GetJumpCooldown();
    }
    ASSERT_GE(takeoff, 0);
    // One more step for the jump to reach the client, which plays the sound. Exactly one play is
    // expected, as the client clears the jump bit after using it.
    Step(0, 0);
    EXPECT_EQ(Plays(bounce), before + 1) << "the bounce of the jump";
    float inAir = 0;
    for (int i = 0; i < Steps(0.5f); ++i)
    {
        Step(0, 0);
        // The highest blend is kept, because the jeep may be down again before the half second is
        // over.
        inAir = std::max(inAir, client->GetAirBlend());
    }
    Idle(2.0f);
    std::printf("air blend %.2f in the air, %.2f after landing\n", inAir, client->GetAirBlend());
    EXPECT_GT(inAir, 0.5f);
    EXPECT_LT(client->GetAirBlend(), 0.5f * inAir);
}

TEST_F(JeepDrive, TheEngineIsHeardToFollowTheThrottle)
{
    // The camera rides 10 units beside the jeep; each step's mix is kept,
    // the last one's pitch as the engine's 90 Hz buzz heard (its period).
    ACameraManager cameras;
    Platform::AudioDevice& device = *g_pSoundManager->GetDevice();
    double pitch = 0;
    // Drives for the given time and returns the loudness of all of it in dB. The pitch is left in
    // the variable outside and comes from the last step alone, since it changes while the jeep
    // speeds up.
    auto level = [&](float throttle, float seconds) {
        AudioTest::Mix mix;
        AudioTest::Mix step;
        for (int i = 0; i < Steps(seconds); ++i)
        {
            Step(0, throttle);
            const D3DXVECTOR3 ear = Where() + D3DXVECTOR3(-10, 0, 1);
            // The camera is moved before the sound manager runs, so the mix of this step is heard
            // from the new place.
            cameras.GetActiveCamera()->LookAt(ear, ear + D3DXVECTOR3(0, 10, 0));
            g_pSoundManager->Run(kFixedStep);
            step = AudioTest::Render(device, 22050 / 30);
            mix.frames.insert(mix.frames.end(), step.frames.begin(), step.frames.end());
        }
        // A 90 Hz buzz has a period of 22050 / 90 = 245 samples. A measured period of 245
        // therefore gives pitch 1, and half of it gives 2.
        pitch = 22050.0 / 90.0 / double(step.Period(1, 100, 400));
        // The floor of 1e-9 keeps the logarithm finite for silence, at -180 dB. Both channels are
        // joined, so the side the jeep is on does not matter.
        return 20 * std::log10(std::max(1e-9, std::hypot(mix.Rms(0), mix.Rms(1))));
    };
    Spawn(kLane);
    // The result is dropped: this run lets the sound settle before the one that is measured. The
    // short runs after each change of throttle do the same.
    level(0, 0.5f);
    const double idle = level(0, 0.5f);
    const double idlePitch = pitch;
    // Pressed at rest: louder within a fraction of a second, still slow.
    level(1, 0.2f);
    const double pressed = level(1, 0.3f);
    const double pressedPitch = pitch;
    // Checked below to be under 8, so that the gain in loudness comes from the throttle and not
    // from the speed.
    const float pressedSpeed = Speed();
    // The pitch climbs with the speed through the first gear.
    ASSERT_TRUE(SpeedUpTo(10));
    // Run for the pitch it leaves behind; the loudness is not used.
    level(1, 0.1f);
    const double tenPitch = pitch;
    // At speed: the throttle let go, the same engine speed is quieter.
    ASSERT_TRUE(SpeedUpTo(20));
    const double held = level(1, 0.3f);
    const float heldSpeed = Speed();
    level(0, 0.2f);
    const double released = level(0, 0.3f);
    std::printf("engine: idle %.1f dB, pressed %.1f dB at %.1f, held %.1f dB at %.1f, released %.1f dB at %.1f\n",
                idle, pressed, pressedSpeed, held, heldSpeed, released, Speed());
    std::printf("engine pitch: idle %.2f, at %.1f %.2f, near 10 %.2f\n", idlePitch, pressedSpeed, pressedPitch,
                tenPitch);
    EXPECT_LT(pressedSpeed, 8.0f);
    // 3 dB is about 1.4 times the amplitude.
    EXPECT_GT(pressed - idle, 3.0) << "pressing the throttle";
    EXPECT_GT(held - released, 3.0) << "letting it go";
    EXPECT_GT(pressedPitch, 1.1 * idlePitch);
    EXPECT_GT(tenPitch, 1.1 * pressedPitch);
}

TEST_F(JeepDrive, EngineAndLandingAreHeardWhereTheJeepIs)
{
    // The camera 10 units on the jeep's -x side, facing +y: the jeep is on
    // its right.
    ACameraManager cameras;
    const D3DXVECTOR3 ear = kLane + D3DXVECTOR3(-10, 0, 1);
    cameras.GetActiveCamera()->LookAt(ear, ear + D3DXVECTOR3(0, 10, 0));
    Platform::AudioDevice& device = *g_pSoundManager->GetDevice();
    // Steps and renders even when the mix is not wanted, so the device keeps pace with the session
    // and a later mix holds no older sound.
    auto heard = [&](AudioTest::Mix* into = nullptr) {
        Step(0, 0);
        g_pSoundManager->Run(kFixedStep);
        const AudioTest::Mix mix = AudioTest::Render(device, 22050 / 30);
        if (into)
            into->frames.insert(into->frames.end(), mix.frames.begin(), mix.frames.end());
    };
    // Settled, its ghost faded in: the engine idles.
    Spawn(kLane);
    for (int i = 0; i < Steps(0.5f); ++i)
        heard();
    AudioTest::Mix idle;
    for (int i = 0; i < Steps(0.5f); ++i)
        heard(&idle);
    ASSERT_NE(Ghost(), nullptr);
    EXPECT_TRUE(Ghost()->GetMainSound().IsPlaying()) << "the engine runs";

    // Dropped 1.5 units: the 0.3 s after the first wheel touches.
    m_pJeep->Translate(D3DXVECTOR3(0, 0, 1.5f));
    // Every body is stopped, the wheels as well as the chassis, so the fall starts from rest as
    // one piece.
    for (int k = 0; k < m_pJeep->GetPhysicsObjectCount(); ++k)
        g_pPhysicsManager->SetLinearVelocity(m_pJeep->GetPhysicsObject(k), D3DXVECTOR3(0, 0, 0));
    int touchdown = -1;
    for (int i = 0; i < Steps(2) && touchdown < 0; ++i)
    {
        heard();
        // The first step is left out, as a wheel may still carry the touch flag from before it was
        // lifted.
        for (int k = 0; k < 4; ++k)
            if (WheelTouched(k) && i > 0)
                touchdown = i;
    }
    ASSERT_GE(touchdown, 0) << "lands";
    AudioTest::Mix landing;
    // Starts after the step of the touch and lasts as long as the bump is expected to be heard.
    for (int i = 0; i < Steps(0.3f); ++i)
        heard(&landing);
    const double idleRms = std::hypot(idle.Rms(0), idle.Rms(1));
    const double landingRms = std::hypot(landing.Rms(0), landing.Rms(1));
    std::printf("idle: left %.4f right %.4f; landing after %d steps RMS %.4f, idle %.4f\n", idle.Rms(0),
                idle.Rms(1), touchdown, landingRms, idleRms);
    EXPECT_GT(idle.Rms(1), 2 * idle.Rms(0)) << "from the right";
    // Without a lowest level the ratio above could be met by two channels that are almost silent.
    EXPECT_GT(idle.Rms(1), 0.001);
    EXPECT_GE(landingRms, 1.5 * idleRms) << "the landing is heard";
}

} // namespace
