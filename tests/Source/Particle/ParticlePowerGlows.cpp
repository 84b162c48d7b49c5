// The power-up glow (sparks, halos, the "die" fade, following and drifting)
// and the power sphere (rings and cards by density, back cards first).
#include "ParticleTestSupport.h"

#include <cmath>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Random.h"
#include "Particle/ParticlePowerSphere.h"
#include "Particle/ParticlePowerUp.h"

using namespace ParticleTest;

namespace
{

// The number in a sphere type's name is its ParticleCount. The three values cover a small count,
// one that leaves a single card at low density, and one above the limit on rings.
const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="powerup" Class="PowerUp" TextureSize="64 32" TextureSection="0 0 32 32"/>
  <Type Name="sphere2" Class="PowerSphere" ParticleCount="2"/>
  <Type Name="sphere4" Class="PowerSphere" ParticleCount="4"/>
  <Type Name="sphere30" Class="PowerSphere" ParticleCount="30"/>
</ParticleTypes>
)";

// The world is held by pointer so that the density test can tear it down and build a new one. The
// helpers each add one system to the pool, so a start does not depend on earlier ones.
class PowerGlowTest : public ::testing::Test
{
protected:
    PowerGlowTest() : m_world(std::make_unique<ParticleWorld>("ParticlePowerGlows", kTypes)) {}

    // The unit may be null, in which case the glow stays at the given position. With a unit, the
    // unit's place wins over it.
    AParticleSystemPowerUp* StartPowerUp(AUnit* unit, const D3DXVECTOR3& position = D3DXVECTOR3(0, 0, 0))
    {
        m_world->GetType("powerup")->AddToPool(1);
        AParticleSystemCreateData data;
        data.SetPosition(position);
        data.SetUnit(unit);
        return static_cast<AParticleSystemPowerUp*>(m_world->Create("powerup", data));
    }

    AParticleSystemPowerSphere* StartSphere(const char* type, AUnit* unit = nullptr)
    {
        m_world->GetType(type)->AddToPool(1);
        AParticleSystemCreateData data;
        data.SetPosition(D3DXVECTOR3(1.0f, 2.0f, 3.0f));
        data.SetUnit(unit);
        return static_cast<AParticleSystemPowerSphere*>(m_world->Create(type, data));
    }

    std::unique_ptr<ParticleWorld> m_world;
};

// The fade holds at 1 for the first second and then falls evenly to 0 at 3 s, as (3 - t) / 2. At
// 1.5 s that is 0.75, at 2.5 s 0.25.
TEST_F(PowerGlowTest, DieFadesOverTheLastTwoOfThreeSecondsThenReleases)
{
    AParticleSystemPowerUp* glow = StartPowerUp(nullptr);
    ASSERT_NE(glow, nullptr);
    glow->Command("DIE");
    struct Step
    {
        float after; // seconds since "die"
        float fade;
    };
    const Step steps[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {1.5f, 0.75f}, {2.0f, 0.5f}, {2.5f, 0.25f}};
    float elapsed = 0.0f;
    for (const Step& s : steps)
    {
        // The steps are counted from the difference to the last check. The quotient is rounded,
        // since 0.5 / 0.05 in floats may come out just under 10 and a plain cast would drop a
        // step.
        m_world->Run(0.05f, int(std::lround((s.after - elapsed) / 0.05f)));
        elapsed = s.after;
        ASSERT_EQ(m_world->Particles().GetFirstActiveSystem(m_world->Type("powerup")), glow) << s.after;
        EXPECT_NEAR(glow->GetFade(), s.fade, 1e-3f) << s.after;
        // The halos carry the fade in their alpha: 0.1 x fade.
        RecordedPass pass;
        glow->Render(pass.Event());
        const int quads = pass.Shader().GetQueuedTriangles() / 2;
        // The halos are queued after the sparks, so the last quad is a halo however many sparks
        // are alive. At full fade its alpha is 25.5 of 255, and the tolerance of 1 covers the
        // rounding to a byte.
        ASSERT_GE(quads, AParticleSystemPowerUp::HALO_COUNT);
        const uint32_t halo = pass.Corner(quads - 1, 0).colour;
        EXPECT_NEAR(float(halo >> 24), 255.0f * 0.1f * s.fade, 1.0f) << s.after;
    }
    // 2.5 s have passed, so ten steps would land right on 3 s. The eleventh takes it to 3.05 s and
    // keeps float error in the sum from deciding the result.
    m_world->Run(0.05f, 11);
    EXPECT_EQ(m_world->Particles().GetFirstActiveSystem(m_world->Type("powerup")), nullptr);
}

TEST_F(PowerGlowTest, FollowsItsUnitThenDriftsOnAtEightyFivePercentOfItsLastVelocity)
{
    ACLTrackedUnit* unit = m_world->AddUnit(D3DXVECTOR3(5.0f, 6.0f, 7.0f));
    AParticleSystemPowerUp* glow = StartPowerUp(unit, D3DXVECTOR3(100.0f, 0.0f, 0.0f));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetCentre(), D3DXVECTOR3(5.0f, 6.0f, 7.0f)) << "the unit's place, not the create data's";
    unit->MoveTo(D3DXVECTOR3(8.0f, 6.0f, 7.0f));
    // The velocity is set by hand and has to be in place before the update, as the glow notes it
    // while the unit still exists. After DestroyUnit there is nothing left to ask.
    unit->m_Velocity = D3DXVECTOR3(10.0f, 0.0f, -2.0f);
    m_world->Run(0.1f);
    EXPECT_EQ(glow->GetCentre(), D3DXVECTOR3(8.0f, 6.0f, 7.0f));
    m_world->DestroyUnit(unit);
    m_world->Run(0.5f);
    // The drift is 10 x 0.85 x 0.5 = 4.25 in x, so the glow ends at 12.25; in z it goes from 7 to
    // 6.15.
    EXPECT_NEAR(glow->GetCentre().x, 8.0f + 10.0f * 0.85f * 0.5f, 1e-4f);
    EXPECT_NEAR(glow->GetCentre().z, 7.0f - 2.0f * 0.85f * 0.5f, 1e-4f);
    ABoundingBox box;
    ASSERT_TRUE(glow->GetBounds(box));
    // The box reaches 5.4 from the centre and is measured from the drifted place, so culling
    // follows the glow after its unit has gone.
    EXPECT_NEAR(box.Max.x - glow->GetCentre().x, 0.8f * 3.0f + 3.0f, 1e-4f);
}

TEST_F(PowerGlowTest, SparksRiseFromTheCentreAndHalosTurnAgainstEachOther)
{
    AParticleSystemPowerUp* glow = StartPowerUp(nullptr, D3DXVECTOR3(0.0f, 0.0f, 2.0f));
    ASSERT_NE(glow, nullptr);
    for (int i = 0; i < AParticleSystemPowerUp::SPARK_COUNT; ++i)
    {
        // A timer at or below zero is a waiting time. The starts are spread over 2 s, so the
        // sparks do not appear all at once.
        EXPECT_LE(glow->GetSpark(i).m_Timer, 0.0f);
        EXPECT_GT(glow->GetSpark(i).m_Timer, -2.0f);
    }
    // Every spark appears once within its first 2 s (a spark that appeared
    // in this step still has its whole life), at the centre, rising at 4.
    int appeared = 0;
    // 41 steps make 2.05 s, one step more than the longest wait, so the last spark is certain to
    // have appeared.
    for (int step = 0; step < 41; ++step)
    {
        m_world->Run(0.05f);
        for (int i = 0; i < AParticleSystemPowerUp::SPARK_COUNT; ++i)
        {
            const APowerUpSpark& s = glow->GetSpark(i);
            // The exact comparison is intended. The timer is set to SPARK_LIFE in the step in
            // which a spark appears and counts down from the next one, so a spark matches in that
            // one step and is counted once.
            if (s.m_Timer > 0.0f && s.m_Timer == AParticleSystemPowerUp::SPARK_LIFE)
            {
                ++appeared;
                EXPECT_EQ(s.m_Position, D3DXVECTOR3(0.0f, 0.0f, 2.0f));
                EXPECT_FLOAT_EQ(s.m_Velocity.z, 4.0f);
                EXPECT_LE(std::fabs(s.m_Velocity.x), 3.0f);
            }
        }
    }
    EXPECT_EQ(appeared, AParticleSystemPowerUp::SPARK_COUNT);
    // 2.05 s of turning give 0.205, a rate of 0.1 radians a second. The halos multiply this one
    // angle by factors of their own.
    EXPECT_NEAR(glow->GetTurnAngle(), 0.205f, 1e-4f);

    glow->SetColour(0xFF804020u);
    RecordedPass pass;
    glow->Render(pass.Event());
    int live = 0;
    for (int i = 0; i < AParticleSystemPowerUp::SPARK_COUNT; ++i)
        live += glow->GetSpark(i).m_Timer > 0.0f ? 1 : 0;
    const int quads = pass.Shader().GetQueuedTriangles() / 2;
    // Waiting sparks produce no quad, so the halos begin at quad number live. The indices live + k
    // below depend on this order.
    ASSERT_EQ(quads, live + AParticleSystemPowerUp::HALO_COUNT);
    // Halo k: the colour times its brightness, alpha 0.1; centre pulled
    // towards the camera by offset x size.
    const D3DXVECTOR3 view = pass.View();
    for (int k = 0; k < AParticleSystemPowerUp::HALO_COUNT; ++k)
    {
        const APowerUpHalo& halo = AParticleSystemPowerUp::HALOS[k];
        const uint32_t c = pass.Corner(live + k, 0).colour;
        float a, r, g, b;
        UnpackColour(0xFF804020u, &a, &r, &g, &b);
        // The brightness is applied per channel and cut off at 1, since a larger value could not
        // be packed into a byte.
        EXPECT_EQ(c, PackColour(0.1f, std::min(r * halo.m_Brightness, 1.0f), std::min(g * halo.m_Brightness, 1.0f),
                                std::min(b * halo.m_Brightness, 1.0f)))
            << k;
        const D3DXVECTOR3 centre = pass.QuadCentre(live + k) - glow->GetCentre();
        // The view vector points away from the camera, so a pull towards it shows as a negative
        // product. The factor 3 is the glow's size.
        EXPECT_NEAR(D3DXVec3Dot(&centre, &view), -halo.m_Offset * 3.0f, 1e-4f) << k;
        // Half diagonal: size x scale x sqrt 2.
        const AParticleVertex &p = pass.Corner(live + k, 0), &q = pass.Corner(live + k, 3);
        const D3DXVECTOR3 diagonal(p.x - q.x, p.y - q.y, p.z - q.z);
        EXPECT_NEAR(D3DXVec3Length(&diagonal), 2.0f * 3.0f * halo.m_Scale * 1.41421356f, 1e-3f) << k;
    }
    // The last two halos turn by -5 and +6 times the angle: their right
    // axes differ by 11 x 0.205 rad about the view.
    auto axis = [&](int q) {
        // The edge between corners 0 and 1 runs along the card's right axis, so its direction
        // shows how far the card has been turned.
        const AParticleVertex &p0 = pass.Corner(q, 0), &p1 = pass.Corner(q, 1);
        D3DXVECTOR3 v(p0.x - p1.x, p0.y - p1.y, p0.z - p1.z);
        D3DXVec3Normalize(&v, &v);
        return v;
    };
    const D3DXVECTOR3 a2 = axis(live + 2), a3 = axis(live + 3);
    // 11 x 0.205 is 2.255 radians, whose cosine is about -0.63. Equal signs on the two factors
    // would leave only one times the angle between them.
    EXPECT_NEAR(D3DXVec3Dot(&a2, &a3), std::cos(11.0f * 0.205f), 1e-3f);
}

// The count is scaled by the density and is at least 1. It gives the cards per ring directly and
// the number of rings up to a limit of 10: 30 at density 50 means 15 cards on 10 rings, 150 cards
// or 300 triangles.
TEST_F(PowerGlowTest, RingsAndCardsFollowTheCountAndTheDensity)
{
    struct Case
    {
        const char* type;
        int density;
        int rings, cards;
    };
    const Case cases[] = {{"sphere4", 100, 4, 4}, {"sphere30", 100, 10, 30}, {"sphere2", 25, 1, 1},
                          {"sphere30", 50, 10, 15}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.density));
        // As the count is fixed while the system is pooled, the world is rebuilt for each density,
        // and the old one goes before the new one is made.
        m_world.reset();
        r_ParticleDensity.SetInt(c.density);
        m_world = std::make_unique<ParticleWorld>("ParticlePowerGlows", kTypes);
        AParticleSystemPowerSphere* sphere = StartSphere(c.type);
        ASSERT_NE(sphere, nullptr);
        EXPECT_EQ(sphere->GetRingsInUse(), c.rings);
        EXPECT_EQ(sphere->GetCardsPerRing(), c.cards);
        // The orientations are used as rotations, and a length other than 1 would move the cards
        // off the sphere's radius.
        for (int i = 0; i < sphere->GetRingsInUse(); ++i)
            EXPECT_NEAR(D3DXQuaternionLength(&sphere->GetRing(i).m_Orientation), 1.0f, 1e-5f);
        RecordedPass pass;
        sphere->Render(pass.Event());
        EXPECT_EQ(pass.Shader().GetQueuedTriangles(), 2 * c.rings * c.cards);
    }
}

TEST_F(PowerGlowTest, SphereCardsLieOnTheRadiusBackCardsFirstAndFollowTheUnit)
{
    ACLTrackedUnit* unit = m_world->AddUnit(D3DXVECTOR3(4.0f, 0.0f, 1.0f));
    AParticleSystemPowerSphere* sphere = StartSphere("sphere30");
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->GetCentre(), D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    // The sphere starts without a unit at the place from the create data. Attaching one later
    // takes effect at the next update, when the centre moves to the unit.
    sphere->SetUnit(unit);
    sphere->SetRadius(5.0f);
    m_world->Run(0.5f, 3);
    EXPECT_EQ(sphere->GetCentre(), D3DXVECTOR3(4.0f, 0.0f, 1.0f));
    for (int i = 0; i < sphere->GetRingsInUse(); ++i)
    {
        EXPECT_NEAR(sphere->GetRing(i).m_Angle, 1.5f * AParticleSystemPowerSphere::TURN_RATE, 1e-5f);
        EXPECT_FLOAT_EQ(sphere->GetRing(i).m_Time, 1.5f);
    }
    ABoundingBox box;
    ASSERT_TRUE(sphere->GetBounds(box));
    // The radius of 5 is added to the centre (4, 0, 1) along each axis.
    EXPECT_EQ(box.Max, D3DXVECTOR3(9.0f, 5.0f, 6.0f));

    RecordedPass pass;
    sphere->Render(pass.Event());
    const int quads = pass.Shader().GetQueuedTriangles() / 2;
    ASSERT_EQ(quads, 300);
    const D3DXVECTOR3 view = pass.View();
    bool front = false;
    int backCards = 0;
    // At 1.5 s the ring alpha is 0.75, so the byte is 191. All rings have the same time here,
    // which lets one value serve for every card.
    const uint8_t pulse = uint8_t(std::lround(255.0f * AParticleSystemPowerSphere::RingAlpha(1.5f)));
    for (int q = 0; q < quads; ++q)
    {
        const D3DXVECTOR3 d = pass.QuadCentre(q) - sphere->GetCentre();
        EXPECT_NEAR(D3DXVec3Length(&d), 5.0f, 1e-3f);
        const bool back = D3DXVec3Dot(&d, &view) > 0.0f;
        if (!back)
            front = true;
        // Once a front card has been seen, no back card may follow. The order holds over all 300
        // cards and not just within a ring, so the blended front cards lie over the back ones.
        EXPECT_FALSE(back && front) << "a back card after a front card: " << q;
        backCards += back ? 1 : 0;
        // The half a card is on selects its colour, while the alpha byte of that colour is
        // replaced by the pulse.
        const uint32_t expected = back ? AParticleSystemPowerSphere::DEFAULT_BACK_COLOUR
                                       : AParticleSystemPowerSphere::DEFAULT_COLOUR;
        EXPECT_EQ(pass.Corner(q, 0).colour, (expected & 0xFFFFFFu) | (uint32_t(pulse) << 24));
    }
    // Both kinds have to occur; with one kind alone the order check above would prove nothing.
    EXPECT_GT(backCards, 0);
    EXPECT_LT(backCards, quads);

    // The unit gone: the sphere keeps its last place.
    m_world->DestroyUnit(unit);
    m_world->Run(0.1f);
    EXPECT_EQ(sphere->GetCentre(), D3DXVECTOR3(4.0f, 0.0f, 1.0f));
}

// The alpha equals the time up to 1 s and half the time after that. It therefore drops from 1 to
// just above 0.5 and climbs again: 1.25 s gives 0.625 and 1.75 s gives 0.875.
TEST_F(PowerGlowTest, RingAlphaRisesThenPulsesAndRingTimesWrapAfterTwoSeconds)
{
    struct Case
    {
        float time, alpha;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.25f, 0.625f}, {1.75f, 0.875f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(AParticleSystemPowerSphere::RingAlpha(c.time), c.alpha) << c.time;
    AParticleSystemPowerSphere* sphere = StartSphere("sphere4");
    ASSERT_NE(sphere, nullptr);
    // Nine steps make 2.25 s, past the wrap at 2 s. The time goes back to the second that begins
    // at 1 and not to 0, so a ring keeps pulsing and does not fade in from nothing again.
    m_world->Run(0.25f, 9);
    for (int i = 0; i < sphere->GetRingsInUse(); ++i)
    {
        EXPECT_GE(sphere->GetRing(i).m_Time, 1.0f);
        EXPECT_LT(sphere->GetRing(i).m_Time, 1.25f);
    }
    // Releasing clears the rings and the unit id, so a sphere taken from the pool later does not
    // go on following its former unit.
    sphere->Release();
    EXPECT_EQ(sphere->GetRingsInUse(), 0);
    EXPECT_FALSE(sphere->GetUnitId().HasSerial());
}

} // namespace
