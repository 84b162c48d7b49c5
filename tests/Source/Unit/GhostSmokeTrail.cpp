// A ghost joins the smoke trail while its player holds a power-up that the
// power-up table marks for a trail, and leaves it otherwise.
#include "Source/Particle/ParticleTestSupport.h"

#include "Gimbrel/Helpers.h"
#include "Particle/ParticleSmokeTrail.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitActiveGhost.h"

namespace
{

const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="smoketrail" Class="SmokeTrail" ParticleCount="10" TextureSize="64 64" TextureSection="0 0 64 64"/>
</ParticleTypes>
)";

} // namespace

TEST(GhostSmokeTrail, PowerUpsMarkedForATrailAddTheGhost)
{
    ParticleTest::ParticleWorld world("GhostSmokeTrail", kTypes);
    // The pool gets its one system before the trail is created by type.
    world.GetType("smoketrail")->AddToPool(1);
    auto* trail = static_cast<AParticleSystemSmokeTrail*>(
        world.Particles().CreateSystemDefault(world.Type("smoketrail")));
    ASSERT_NE(trail, nullptr);
    AUnitType* type = new AUnitType();
    type->SetName("racer");
    type->m_pGhostClass = ACLUnitActive::StaticClassInfo();
    g_pUnitTypeManager->AddType(type);
    AUnitCreateData data;
    data.m_Position = D3DXVECTOR3(1, 2, 3);
    auto* ghost = static_cast<ACLUnitActive*>(
        g_pClientUnitManager->CreateUnitOfClass(type, ACLUnitActive::StaticClassInfo(), &data));
    ASSERT_NE(ghost, nullptr);

    // The power-up index is passed in directly, so no player or network is needed to drive the
    // ghost in and out of the trail.
    ghost->UpdateSmokeTrail(POWERUP_SUPERSPEED);
    ASSERT_EQ(trail->GetUnitCount(), 1);
    float a = 0, r = 0, g = 0, b = 0;
    const std::uint32_t expected = PowerUpTypeTable[POWERUP_SUPERSPEED].Colour;
    // The trail keeps the red, green and blue of the power-up's table colour but sets its own
    // alpha of 0.3, so the unpacked alpha is not used.
    UnpackColour(expected, &a, &r, &g, &b);
    EXPECT_EQ(trail->GetUnit(0).m_Colour, PackColour(0.3f, r, g, b));
    ghost->UpdateSmokeTrail(POWERUP_SUPERJUMP);
    EXPECT_EQ(trail->GetUnitCount(), 0) << "no trail for a super jump";
    // Having left the trail, the ghost must be able to join it again.
    ghost->UpdateSmokeTrail(POWERUP_SUPERSTRENGTH);
    EXPECT_EQ(trail->GetUnitCount(), 1);
    // An index of -1 means no power-up is held, and must take the ghost out just as an unmarked
    // one does.
    ghost->UpdateSmokeTrail(-1);
    EXPECT_EQ(trail->GetUnitCount(), 0);
    g_pClientUnitManager->DestroyUnit(ghost);
}
