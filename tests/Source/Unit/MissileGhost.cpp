// The missile's ghost: it joins the smoke trail on its first update, and
// its removal starts the burst and the cloud at its shown place, thrown back
// against its flight (up when it stood still).
#include "Source/Particle/ParticleTestSupport.h"

#include "Gimbrel/Helpers.h"
#include "Particle/ParticleExplosion.h"
#include "Particle/ParticleSmokeTrail.h"
#include "Particle/ParticleSprite.h"
#include "Unit/UnitMissile.h"

namespace
{

// The 24 particles of explosion_cloud are the full count that the removal test expects back at
// strength 2, so the two numbers must change together.
const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="smoketrail" Class="SmokeTrail" ParticleCount="10" TextureSize="64 64" TextureSection="0 0 64 64"/>
  <Type Name="explosion_cloud" Class="Explosion" ParticleCount="24" SystemLifetime="1.2"/>
  <Type Name="explosion_burst" Class="Sprite" ParticleCount="8" SystemLifetime="1.5"/>
</ParticleTypes>
)";

class MissileGhost : public ::testing::Test
{
protected:
    MissileGhost() : m_World("MissileGhost", kTypes)
    {
        for (const char* name : {"smoketrail", "explosion_cloud", "explosion_burst"})
            m_World.GetType(name)->AddToPool(2);
        // The trail has to be running before a ghost updates. The tests never hand it to the
        // ghost, which must find it by itself.
        m_pTrail = static_cast<AParticleSystemSmokeTrail*>(
            m_World.Particles().CreateSystemDefault(m_World.Type("smoketrail")));
        m_pType = new AUnitType();
        m_pType->SetName("hmissile");
        m_pType->m_pGhostClass = ACLUnitMissile::StaticClassInfo();
        m_pMissileData = new AUnitMissileTypeData;
        // This strength decides how much of the cloud is filled; the removal test counts on 2
        // giving all 24 particles.
        m_pMissileData->m_Explosion.m_AestheticStrength = 2.0f;
        m_pType->AddTypeData(m_pMissileData);
        g_pUnitTypeManager->AddType(m_pType);
    }

    // Creates the ghost in the client manager and pushes one state, which gives it the place and
    // velocity that its trail and explosion are judged by.
    ACLUnitMissile* MakeGhost(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity)
    {
        AUnitCreateData data;
        data.m_Position = position;
        auto* ghost = static_cast<ACLUnitMissile*>(
            g_pClientUnitManager->CreateUnitOfClass(m_pType, ACLUnitMissile::StaticClassInfo(), &data));
        AGhostState state;
        state.m_Position = position;
        state.m_Velocity = D3DXVECTOR4(velocity.x, velocity.y, velocity.z, 0.0f);
        ghost->PushState(state);
        return ghost;
    }

    ParticleTest::ParticleWorld m_World;
    AParticleSystemSmokeTrail* m_pTrail = nullptr;
    AUnitType* m_pType = nullptr;
    AUnitMissileTypeData* m_pMissileData = nullptr;
};

TEST_F(MissileGhost, JoinsTheSmokeTrailOnItsFirstUpdate)
{
    ASSERT_NE(m_pTrail, nullptr);
    ACLUnitMissile* ghost = MakeGhost(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, -40, 0));
    ASSERT_NE(ghost, nullptr);
    // Still 0 here, so neither creating the ghost nor pushing a state joins the trail; the update
    // does.
    EXPECT_EQ(m_pTrail->GetUnitCount(), 0);
    ghost->Update(1.0f / 30);
    ASSERT_EQ(m_pTrail->GetUnitCount(), 1);
    EXPECT_EQ(m_pTrail->GetUnit(0).m_UnitId, ghost->GetId());
    EXPECT_EQ(m_pTrail->GetUnit(0).m_Colour, PackColourBytes(180, 128, 128, 128));
    EXPECT_TRUE(ghost->HasStartedTrail());
    // Taking the ghost out by hand empties the trail, so a second join would show up as a count of
    // 1.
    m_pTrail->RemoveUnit(ghost);
    ghost->Update(1.0f / 30);
    EXPECT_EQ(m_pTrail->GetUnitCount(), 0) << "only the first update joins";
    g_pClientUnitManager->DestroyUnit(ghost);
}

TEST_F(MissileGhost, RemovalStartsTheBurstAndTheCloudAgainstTheFlight)
{
    struct ACase
    {
        D3DXVECTOR3 velocity;
        // Unit vector the burst should follow: (30, 0, -30) reversed and divided by its length
        // 42.43 gives (-0.7071, 0, 0.7071). In the last case a plain reversal would point down, so
        // expecting up proves that a speed of 0.005 counts as standing still.
        D3DXVECTOR3 thrown;
    } cases[] = {
        {{0, -40, 0}, {0, 1, 0}},
        {{30, 0, -30}, {-0.7071f, 0, 0.7071f}},
        {{0, 0, 0.005f}, {0, 0, 1}}, // at rest: up
    };
    for (const ACase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.velocity.x << " " << c.velocity.y << " " << c.velocity.z);
        const D3DXVECTOR3 at(5, -6, 7);
        ACLUnitMissile* ghost = MakeGhost(at, c.velocity);
        ASSERT_NE(ghost, nullptr);
        // Destroyed without a single update, so the effects must come from the pushed state alone.
        g_pClientUnitManager->DestroyUnit(ghost);
        auto* burst = static_cast<AParticleSystemSprite*>(
            m_World.Particles().GetFirstActiveSystem(m_World.Type("explosion_burst")));
        auto* cloud = static_cast<AParticleSystemExplosion*>(
            m_World.Particles().GetFirstActiveSystem(m_World.Type("explosion_cloud")));
        ASSERT_NE(burst, nullptr);
        ASSERT_NE(cloud, nullptr);
        ASSERT_GT(burst->GetParticleCount(), 0);
        D3DXVECTOR3 mean(0, 0, 0);
        for (int i = 0; i < burst->GetParticleCount(); ++i)
        {
            EXPECT_TRUE(burst->GetParticle(i).m_StartPoint == at);
            mean += burst->GetParticle(i).m_Velocity;
        }
        // The sum is normalised without dividing by the count, since just its direction matters. A
        // dot product above 0.8 lets the average stray about 37 degrees from the expected
        // direction.
        D3DXVec3Normalize(&mean, &mean);
        EXPECT_GT(D3DXVec3Dot(&mean, &c.thrown), 0.8f);
        ASSERT_EQ(cloud->GetParticleCount(), 24) << "the type's strength 2 fills the whole cloud";
        EXPECT_TRUE(cloud->GetParticle(0).m_StartPoint == at);
        // Both systems are let go before the next case, which looks them up by type and must find
        // its own, not these.
        burst->Release();
        cloud->Release();
    }
}

} // namespace
