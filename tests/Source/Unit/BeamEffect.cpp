// The client's beam effects: each beam kind starts the particle type of its
// own name; a kind without a type, or no such kind, starts nothing.
#include "Unit/BeamEffect.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Root/FileManager.h"
#include "Source/Render/RenderTestSupport.h"

namespace
{

// The machine gun's beam type only.
const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="beam_mgun" Class="Beam" SystemLifetime="0.1"/>
</ParticleTypes>
)";

} // namespace

TEST(BeamEffect, AKindWithoutItsTypeStartsNothingWhileTheOtherKindWorks)
{
    RenderTest::ScratchGameFolder folder("BeamEffect");
    std::ofstream(folder.Path() / "game" / "particletypes.xml", std::ios::binary) << kTypes;
    AFileManager files;
    AParticleSystemManager particles;
    particles.GetType(particles.FindType("beam_mgun"))->AddToPool(2);
    ResetBeamEffectTypes();
    const D3DXVECTOR3 start(0, 0, 1), end(0, 30, 1);
    struct Case
    {
        int kind;
        bool started;
    };
    for (const Case& c : {Case{BEAM_LASER, false}, Case{2, false}, Case{BEAM_MACHINE_GUN, true}})
        EXPECT_EQ(CreateBeamEffect(c.kind, nullptr, start, end) != nullptr, c.started) << c.kind;
    ResetBeamEffectTypes();
}
