// A power-up ghost's glow: started with the ghost in the shown kind's
// colour, recoloured as the mystery cycles, started again when it runs out,
// and faded out ("die") when the ghost goes.
#include "Source/Particle/ParticleTestSupport.h"

#include "Network/NetworkBitStream.h"
#include "Particle/ParticlePowerUp.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitPowerUp.h"

namespace
{

const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="powerup" Class="PowerUp" TextureSize="64 32" TextureSection="0 0 32 32"/>
</ParticleTypes>
)";

// A full update of a power-up of that kind at the origin.
void ReadFull(ACLUnitPowerUp* ghost, int kind)
{
    std::vector<std::uint8_t> bytes(64);
    ANetworkBitStream out;
    out.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
    out.WriteUInt8(std::uint32_t(kind + 1));
    Gimbrel::WriteNetVector(out, D3DXVECTOR3(0, 0, 0));
    out.WriteUInt16(0);
    out.WriteUInt8(0);
    const std::int32_t size = out.GetWriteBytePosition();
    out.DetachBuffer();
    ANetworkBitStream in;
    in.SetBuffer(bytes.data(), size, 0);
    ghost->ReadGhost(in, true, 0);
    EXPECT_FALSE(in.HasOverflowed());
    in.DetachBuffer();
}

} // namespace

TEST(PowerUpGlow, FollowsTheShownKindAndFadesWhenTheGhostGoes)
{
    ParticleTest::ParticleWorld world("PowerUpGlow", kTypes);
    world.GetType("powerup")->AddToPool(2);
    AUnitType* type = new AUnitType();
    type->SetName("powerup_generic");
    type->m_pGhostClass = ACLUnitPowerUp::StaticClassInfo();
    g_pUnitTypeManager->AddType(type);
    AUnitCreateData data;
    data.m_pStartSection = nullptr;
    auto* ghost = static_cast<ACLUnitPowerUp*>(
        g_pClientUnitManager->CreateUnitOfClass(type, ACLUnitPowerUp::StaticClassInfo(), &data));
    ASSERT_NE(ghost, nullptr);
    ReadFull(ghost, POWERUP_MYSTERY);
    auto* glow = static_cast<AParticleSystemPowerUp*>(ghost->GetGlow());
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetUnitId(), ghost->GetId()) << "it follows the ghost";
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(glow->GetColour(), PowerUpTypeTable[ghost->GetShownType()].Colour) << i;
        ghost->Update(ACLUnitPowerUp::kMysteryPeriod);
    }

    // A glow that ran out starts again with the ghost.
    ghost->GetGlow()->Command("die");
    world.Run(0.5f, 8);
    ASSERT_EQ(ghost->GetGlow(), nullptr);
    ghost->Update(0.01f);
    ASSERT_NE(ghost->GetGlow(), nullptr);
    glow = static_cast<AParticleSystemPowerUp*>(ghost->GetGlow());
    EXPECT_EQ(glow->GetColour(), PowerUpTypeTable[ghost->GetShownType()].Colour);

    g_pClientUnitManager->DestroyUnit(ghost);
    EXPECT_GE(glow->GetFadeTimer(), 0.0f) << "told to die";
}
