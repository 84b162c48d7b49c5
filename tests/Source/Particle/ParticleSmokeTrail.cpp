// The smoke trail (the segment pool, the units it follows, fading and
// drawing) and the sprite kind that feeds it.
#include "ParticleTestSupport.h"

#include <cmath>

#include "Gimbrel/Helpers.h"
#include "Particle/ParticleSmokeTrail.h"
#include "Particle/ParticleSprite.h"

using namespace ParticleTest;

namespace
{

// The small pool of ten segments lets a test fill it with ten calls. The two-second lifetime of
// "burst" makes half a second a quarter of its life, which the colour check relies on.
const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="smoketrail" Class="SmokeTrail" ParticleCount="10" TextureSize="64 64" TextureSection="0 0 64 64"/>
  <Type Name="burst" Class="Sprite" ParticleCount="12" SystemLifetime="2.0"/>
  <Type Name="single" Class="Sprite" ParticleCount="1" SystemLifetime="5.0"/>
</ParticleTypes>
)";

// The top byte is the alpha: 0xB4 is 180, so an unfaded segment starts at 180 / 255, about 0.71.
const uint32_t kGrey = 0xB4808080u;

// Every test starts with a running trail and no segments. Tests feed it directly, through sprites
// or through units, then step the world and read the segment slots back.
class SmokeTrailTest : public ::testing::Test
{
protected:
    SmokeTrailTest() : m_world("ParticleSmokeTrail", kTypes)
    {
        m_world.GetType("smoketrail")->AddToPool(1);
        m_trail = static_cast<AParticleSystemSmokeTrail*>(
            m_world.Particles().CreateSystemDefault(m_world.Type("smoketrail")));
    }

    // The length of the direction is the launch speed, not just its heading. The result is null
    // when the system refuses the data, so callers check it before use.
    AParticleSystemSprite* StartSprites(const char* type, const D3DXVECTOR3& direction)
    {
        m_world.GetType(type)->AddToPool(1);
        AParticleSystemCreateData data;
        data.SetPosition(D3DXVECTOR3(0.0f, 0.0f, 5.0f));
        data.SetDirection(direction);
        return static_cast<AParticleSystemSprite*>(m_world.Create(type, data));
    }

    // A slot counts as live while its life is above zero. GetSegmentCount gives the size of the
    // pool, spent slots included, so it can't be used for this.
    int LiveSegments() const
    {
        int live = 0;
        for (int i = 0; i < m_trail->GetSegmentCount(); ++i)
            live += m_trail->GetSegment(i).m_Life > 0.0f ? 1 : 0;
        return live;
    }

    ParticleWorld m_world;
    // Points at a system created through m_world, and the fixture never deletes it.
    AParticleSystemSmokeTrail* m_trail = nullptr;
};

TEST_F(SmokeTrailTest, ASpriteLeavesASegmentEveryTwoUnitsOfItsPath)
{
    ASSERT_NE(m_trail, nullptr);
    ASSERT_EQ(AParticleSystemSmokeTrail::Find(), m_trail);
    // At speed 10 and 0.03 s a step the sprite moves 0.3. Six steps make 1.8, still short of 2,
    // and the seventh makes 2.1, which is why segments are slightly longer than two units.
    AParticleSystemSprite* sprite = StartSprites("single", D3DXVECTOR3(10.0f, 0.0f, 0.0f));
    ASSERT_NE(sprite, nullptr);
    // 10.8 units in steps of 0.3: segments end at 2.1, 4.2, 6.3, 8.4, 10.5.
    m_world.Run(0.03f, 36);
    ASSERT_EQ(LiveSegments(), 5);
    const AExplosionParticle& p = sprite->GetParticle(0);
    for (int i = 0; i < m_trail->GetSegmentCount(); ++i)
    {
        const ASmokeSegment& s = m_trail->GetSegment(i);
        if (s.m_Life <= 0.0f)
            continue;
        const D3DXVECTOR3 d = s.m_To - s.m_From;
        EXPECT_NEAR(D3DXVec3Length(&d), 2.1f, 1e-3f);
        EXPECT_FLOAT_EQ(s.m_Width, AParticleSystemSprite::SMOKE_WIDTH);
        EXPECT_EQ(s.m_Colour, AParticleSystemSprite::SMOKE_COLOUR);
        EXPECT_LE(s.m_Life, AParticleSystemSprite::SMOKE_LIFE);
        // The oldest segment was made at step 7 of 36, so it has aged 29 x 0.03 = 0.87 s, inside
        // the 1.1 s allowed here.
        EXPECT_GT(s.m_Life, AParticleSystemSprite::SMOKE_LIFE - 1.1f);
    }
    // The last segment ended where the sprite's next one starts.
    const D3DXVECTOR3 left = p.m_Position - p.m_StartPoint;
    // Here 10.8 - 10.5 = 0.3 units are still waiting to become a segment.
    EXPECT_LT(D3DXVec3Length(&left), 2.0f);
}

TEST_F(SmokeTrailTest, SpritesFlyInAConeAtTheDirectionsSpeedAndFadeFromYellowToDarkGrey)
{
    // This direction is about 0.07 long, too short to launch with. The start must fail and leave
    // no active system behind.
    EXPECT_EQ(StartSprites("burst", D3DXVECTOR3(0.05f, 0.0f, 0.05f)), nullptr);
    EXPECT_EQ(m_world.Particles().GetFirstActiveSystem(m_world.Type("burst")), nullptr);
    AParticleSystemSprite* burst = StartSprites("burst", D3DXVECTOR3(0.0f, 0.0f, 4.0f));
    ASSERT_NE(burst, nullptr);
    ASSERT_EQ(burst->GetParticleCount(), 12);
    for (int i = 0; i < burst->GetParticleCount(); ++i)
    {
        const D3DXVECTOR3& v = burst->GetParticle(i).m_Velocity;
        // The random spread changes the heading but the velocity is scaled back to the direction's
        // length, 4. The widest heading still keeps v.z at 4 / sqrt 3, about 2.31.
        EXPECT_NEAR(D3DXVec3Length(&v), 4.0f, 1e-4f);
        // d + a p + b q with |a|, |b| < 1: within atan(sqrt 2) of d.
        EXPECT_GT(v.z / 4.0f, 1.0f / std::sqrt(3.0f) - 1e-4f) << i;
    }
    m_world.Run(0.5f);
    RecordedPass pass(D3DXVECTOR3(0.0f, -40.0f, 5.0f));
    burst->Render(pass.Event());
    // Two triangles for each of the 12 sprites. The loop below also relies on quads being queued
    // in particle order.
    ASSERT_EQ(pass.Shader().GetQueuedTriangles(), 24);
    // A quarter of the lifetime: a quarter of the way to the end colour.
    const uint32_t expected =
        LerpColour(AParticleSystemSprite::START_COLOUR, AParticleSystemSprite::END_COLOUR, 0.25f);
    for (int q = 0; q < 12; ++q)
    {
        EXPECT_EQ(pass.Corner(q, 0).colour, expected);
        const D3DXVECTOR3 d = pass.QuadCentre(q) - burst->GetParticle(q).m_Position;
        EXPECT_LT(D3DXVec3Length(&d), 1e-4f);
        const AParticleVertex &a = pass.Corner(q, 0), &b = pass.Corner(q, 3);
        // Corners 0 and 3 are opposite, so their distance is the diagonal, 6 x sqrt 2 or about
        // 8.49. The view is along y, so the square lies in x and z.
        EXPECT_NEAR(std::hypot(a.x - b.x, a.z - b.z), 6.0f * std::sqrt(2.0f), 1e-3f) << "a 6 x 6 square";
    }
    // Seen from the other way, none passes the sphere test.
    RecordedPass away(D3DXVECTOR3(0.0f, -40.0f, 5.0f), D3DXVECTOR3(0.0f, -1.0f, 0.0f));
    burst->Render(away.Event());
    EXPECT_EQ(away.Shader().GetQueuedTriangles(), 0);
    // Brings the total to 2.5 s, past the 2 s lifetime, so the system must have ended by itself.
    m_world.Run(0.5f, 4);
    EXPECT_EQ(m_world.Particles().GetFirstActiveSystem(m_world.Type("burst")), nullptr);
}

TEST_F(SmokeTrailTest, AFullPoolRecyclesTheFirstSegmentWithTheLeastLifeLeft)
{
    ASSERT_EQ(m_trail->GetSegmentCount(), 10);
    // With no step in between, these lives don't age, and the ten calls fill slots 0 to 9 in
    // order. The value 2.0 appears twice to pin down how a tie is settled.
    const float lives[10] = {5.0f, 2.0f, 7.0f, 2.0f, 9.0f, 8.0f, 6.0f, 4.0f, 3.0f, 10.0f};
    for (float life : lives)
        m_trail->AddSegment(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), life, 0.5f, kGrey);
    struct Step
    {
        float life;
        int replaced;
    };
    // 2.0 twice: the first, then the second; then 3.0 at index 8.
    const Step steps[] = {{11.0f, 1}, {12.0f, 3}, {13.0f, 8}};
    for (const Step& s : steps)
    {
        m_trail->AddSegment(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 0, 0), s.life, 0.5f, kGrey);
        EXPECT_FLOAT_EQ(m_trail->GetSegment(s.replaced).m_Life, s.life);
    }
    EXPECT_EQ(LiveSegments(), 10);
}

TEST_F(SmokeTrailTest, UnitsHaveOneEntryEachAndTheHundredAndFirstIsRefused)
{
    ACLTrackedUnit* first = m_world.AddUnit(D3DXVECTOR3(1, 2, 3), 1.5f);
    EXPECT_TRUE(m_trail->AddUnit(first, kGrey));
    // Adding a known unit again succeeds and updates its entry in place, so the count stays at 1
    // and the new colour wins.
    EXPECT_TRUE(m_trail->AddUnit(first, 0xFF0000FFu));
    ASSERT_EQ(m_trail->GetUnitCount(), 1);
    EXPECT_EQ(m_trail->GetUnit(0).m_Colour, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(m_trail->GetUnit(0).m_Width, 1.5f);
    EXPECT_FLOAT_EQ(m_trail->GetUnit(0).m_Life, AParticleSystemSmokeTrail::UNIT_LIFE);
    // Starts at 1 because the first unit already holds an entry; 99 more fill the list.
    for (int i = 1; i < AParticleSystemSmokeTrail::MAX_UNITS; ++i)
        EXPECT_TRUE(m_trail->AddUnit(m_world.AddServerUnit(D3DXVECTOR3(float(i), 0, 0)), kGrey));
    EXPECT_FALSE(m_trail->AddUnit(m_world.AddServerUnit(D3DXVECTOR3(0, 0, 0)), kGrey));
    EXPECT_EQ(m_trail->GetUnitCount(), 100);
    // Room again once one is removed; a unit without a position never has room.
    m_trail->RemoveUnit(first);
    EXPECT_EQ(m_trail->GetUnitCount(), 99);
    ACLTrackedUnit* nowhere = m_world.AddUnit(D3DXVECTOR3(0, 0, 0));
    // There is a free entry at this point, so the refusal can come from the missing position
    // alone.
    nowhere->m_bHasPosition = false;
    EXPECT_FALSE(m_trail->AddUnit(nowhere, kGrey));
    EXPECT_TRUE(m_trail->AddUnit(first, kGrey));
    EXPECT_EQ(m_trail->GetUnit(99).m_UnitId, first->GetId()) << "appended at the end";
}

TEST_F(SmokeTrailTest, AUnitEmitsOnceItHasMovedMoreThanTwiceItsRadiusAndStopsWhenItIsGone)
{
    ACLTrackedUnit* unit = m_world.AddUnit(D3DXVECTOR3(0, 0, 0), 1.0f);
    ASSERT_TRUE(m_trail->AddUnit(unit, kGrey));
    // Standing still, then within twice the radius: nothing.
    m_world.Run(0.1f, 3);
    unit->MoveTo(D3DXVECTOR3(1.9f, 0, 0));
    m_world.Run(0.1f);
    EXPECT_EQ(LiveSegments(), 0);
    unit->MoveTo(D3DXVECTOR3(2.5f, 0, 0));
    m_world.Run(0.1f);
    ASSERT_EQ(LiveSegments(), 1);
    const ASmokeSegment* made = nullptr;
    for (int i = 0; i < m_trail->GetSegmentCount(); ++i)
        if (m_trail->GetSegment(i).m_Life > 0.0f)
            made = &m_trail->GetSegment(i);
    // The segment starts at the origin, not at 1.9: a move too short to emit leaves the start
    // point where it was, so slow movement adds up.
    EXPECT_EQ(made->m_From, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(made->m_To, D3DXVECTOR3(2.5f, 0, 0));
    // A new segment keeps its full life through the step that makes it; ageing begins with the
    // next one.
    EXPECT_FLOAT_EQ(made->m_Life, 6.0f);
    EXPECT_FLOAT_EQ(made->m_Width, 1.0f);
    // One segment per step however far it went.
    unit->MoveTo(D3DXVECTOR3(40.0f, 0, 0));
    m_world.Run(0.1f);
    EXPECT_EQ(LiveSegments(), 2);
    ABoundingBox box;
    ASSERT_TRUE(m_trail->GetBounds(box));
    // The bounds reach past the segment's end by its width: 40 + 1 = 41.
    EXPECT_FLOAT_EQ(box.Max.x, 41.0f);

    // Gone: its entry is dropped at the next update, its smoke fades out
    // (alpha x life / 3 over the last 3 s), then the trail is empty.
    m_world.DestroyUnit(unit);
    m_world.Run(0.1f);
    EXPECT_EQ(m_trail->GetUnitCount(), 0);
    // After these 4.2 s the two segments have about 1.6 and 1.7 s left, so both are alive but well
    // into the fade. At 1.6 s the alpha is 0.71 x 1.6 / 3, about 0.38.
    m_world.Run(0.1f, 42);
    ASSERT_EQ(LiveSegments(), 2);
    {
        RecordedPass pass;
        m_trail->Render(pass.Event());
        // Four triangles for each of the two live segments.
        ASSERT_EQ(pass.Shader().GetQueuedTriangles(), 8);
        const float life = m_trail->GetSegment(0).m_Life;
        ASSERT_LT(life, 3.0f);
        EXPECT_EQ(pass.Shader().GetLockedVertices()[0].colour,
                  SetColourAlpha(kGrey, float(kGrey >> 24) / 255.0f * life / 3.0f));
    }
    m_world.Run(0.1f, 30);
    EXPECT_EQ(LiveSegments(), 0);
    EXPECT_FALSE(m_trail->GetBounds(box));
    RecordedPass pass;
    m_trail->Render(pass.Event());
    EXPECT_EQ(pass.Shader().GetQueuedTriangles(), 0);
}

TEST_F(SmokeTrailTest, UnitsTakeTheSegmentsClosestToDyingAndSegmentsDrawFarToNear)
{
    // Lives 1..10, the pool full.
    for (int i = 0; i < 10; ++i)
        m_trail->AddSegment(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), float(i + 1), 0.5f, kGrey);
    ACLTrackedUnit* units[3];
    for (int j = 0; j < 3; ++j)
    {
        // The units stand 100 apart in z, and the move of 10 along x is well over twice the radius
        // of 0.5, so all three emit in the same step.
        units[j] = m_world.AddUnit(D3DXVECTOR3(0, 0, 100.0f * float(j + 1)), 0.5f);
        ASSERT_TRUE(m_trail->AddUnit(units[j], kGrey));
        units[j]->MoveTo(D3DXVECTOR3(10, 0, 100.0f * float(j + 1)));
    }
    m_world.Run(0.5f);
    // Lives 1, 2 and 3 went to the units; 4..10 lost half a second.
    std::vector<float> lives;
    int fromUnits = 0;
    for (int i = 0; i < 10; ++i)
    {
        const ASmokeSegment& s = m_trail->GetSegment(i);
        if (s.m_To.x == 10.0f)
        {
            ++fromUnits;
            EXPECT_FLOAT_EQ(s.m_Life, 6.0f);
        }
        else
            lives.push_back(s.m_Life);
    }
    EXPECT_EQ(fromUnits, 3);
    // The update may reorder the slots, so the lives are compared as a sorted set and not by
    // index.
    std::sort(lives.begin(), lives.end());
    ASSERT_EQ(lives.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(lives[size_t(i)], float(i + 4) - 0.5f);

    // One bubble pass per update: the far one moves one place forward only.
    AParticleSystemSmokeTrail& trail = *m_trail;
    for (int j = 0; j < 3; ++j)
        trail.RemoveUnit(units[j]);
    // Starting the running trail again empties it, so the next three segments land in slots 0 to
    // 2.
    trail.Start(AParticleSystemCreateData());
    const float far[3] = {20.0f, 10.0f, 30.0f};
    for (float x : far)
        trail.AddSegment(D3DXVECTOR3(x, 0, 0), D3DXVECTOR3(x, 0, 0), 5.0f, 0.5f, kGrey);
    m_world.Run(0.1f);
    // The pass runs from the front: 20 and 10 are in order, then 10 and 30 swap, giving 20, 30,
    // 10. A full sort would give 30, 20, 10, which takes a further update to reach.
    const float after[3] = {20.0f, 30.0f, 10.0f};
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(trail.GetSegment(i).m_To.x, after[i]) << i;
}

} // namespace
