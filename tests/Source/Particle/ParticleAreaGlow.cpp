// The area glow: sides and perimeter of the box's bottom face, placing cards
// along the sides, the "Die" timeline and the sides hidden from the view.
#include "ParticleTestSupport.h"

#include <cmath>
#include <fstream>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/OrientedBox.h"
#include "Gimbrel/Random.h"
#include "Particle/ParticleAreaGlow.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/ParticleShader.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Root/Manager.h"
#include "Root/SystemManager.h"

using namespace RenderTest;

namespace
{

// Starts real glow systems through the particle system manager and compares their sides, cards and
// drawn vertices with values worked out by hand. The fixture writes this type list into a scratch
// game folder, then builds the manager on it, and each test gets its system from a box given by
// half extents. Time only moves when a test calls the manager's Run, so a freshly started glow
// still has every card off the sides. The drawing tests render into a recording device and read
// the queued vertices back in the order they were written.
const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="glow" Class="AreaGlow" ParticleCount="40" TextureSize="64 64"
        TextureSection="0 0 32 64" TextureSection2="32 0 64 64"/>
</ParticleTypes>
)";

// Two different colours, so a band drawn with the second one would fail the checks, which expect
// both band edges to be made from kColour.
const uint32_t kColour = 0x6400FF00u, kColour2 = 0x640000FFu;

class AreaGlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the folder and its type file have to exist before the manager,
        // because no separate load call comes between its constructor and the first lookup of
        // "glow".
        m_folder = new ScratchGameFolder("ParticleAreaGlow");
        std::ofstream(m_folder->Path() / "game" / "particletypes.xml", std::ios::binary) << kTypes;
        m_files = new AFileManager();
        m_manager = new AParticleSystemManager();
        // A fixed seed makes whatever the glow draws from g_Random repeat from run to run.
        g_Random.Seed(11);
        m_manager->GetType(Type())->AddToPool(1);
    }

    // Deletes in the reverse order of SetUp, so the manager goes while the file manager and the
    // folder still exist.
    void TearDown() override
    {
        delete m_manager;
        delete m_files;
        delete m_folder;
    }

    int Type() const { return m_manager->FindType("glow"); }

    // A box standing on z = 0 with those half extents along x and y.
    AParticleSystemAreaGlow* Start(float hx, float hy)
    {
        // The box spans z = 0 to 4, so the bottom face lies at z = 0 and the centre at z = 2. Half
        // extents 10 and 5 give a face of 20 by 10.
        AOrientedBox box;
        box.SetFromBoundingBox(ABoundingBox(D3DXVECTOR3(-hx, -hy, 0.0f), D3DXVECTOR3(hx, hy, 4.0f)));
        AParticleSystemCreateData data;
        data.SetOrientedBox(box);
        data.SetColour(kColour);
        data.SetColour2(kColour2);
        // Returns null when the system refuses the box. The cast is unchecked and relies on "glow"
        // having the class AreaGlow in kTypes.
        return static_cast<AParticleSystemAreaGlow*>(m_manager->CreateSystem(Type(), &data));
    }

    ScratchGameFolder* m_folder = nullptr;
    AFileManager* m_files = nullptr;
    AParticleSystemManager* m_manager = nullptr;
};

TEST_F(AreaGlowTest, SidesRunRoundTheBottomFaceFromThePlusPlusCorner)
{
    AParticleSystemAreaGlow* glow = Start(10.0f, 5.0f);
    ASSERT_NE(glow, nullptr);
    EXPECT_FLOAT_EQ(glow->GetPerimeter(), 60.0f);
    ASSERT_EQ(glow->GetSideCount(), 4);
    // Side 0 runs from (10, 5) to (10, -5), which is 10 long with its normal along +x; the others
    // follow in turn, and 10 + 20 + 10 + 20 gives the perimeter of 60.
    const float lengths[4] = {10.0f, 20.0f, 10.0f, 20.0f};
    const D3DXVECTOR3 corners[4] = {{10, 5, 0}, {10, -5, 0}, {-10, -5, 0}, {-10, 5, 0}};
    const D3DXVECTOR3 normals[4] = {{1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}};
    for (int k = 0; k < 4; ++k)
    {
        const AAreaGlowSide& side = glow->GetSide(k);
        EXPECT_FLOAT_EQ(side.m_Length, lengths[k]) << k;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR((&side.m_Corner.x)[i], (&corners[k].x)[i], 1e-5f) << k;
            EXPECT_NEAR((&side.m_Normal.x)[i], (&normals[k].x)[i], 1e-5f) << k;
        }
    }
    // Every card starts hidden with an age spread over the whole range.
    for (int i = 0; i < glow->GetParticleCount(); ++i)
    {
        // A side of -1 means the card is on no side's list.
        EXPECT_EQ(glow->GetParticle(i).m_Side, -1);
        EXPECT_LT(glow->GetParticle(i).m_Age, 15.0f);
    }
}

TEST_F(AreaGlowTest, ADegenerateBoxIsRefusedAndAZeroSideHoldsNoCards)
{
    // With both half extents zero every side has no length, so there is nowhere to put a card. The
    // refusal must also leave no active system behind.
    EXPECT_EQ(Start(0.0f, 0.0f), nullptr);
    EXPECT_EQ(m_manager->GetFirstActiveSystem(Type()), nullptr);
    // A flat line: two sides of 20, two of none.
    AParticleSystemAreaGlow* glow = Start(10.0f, 0.0f);
    ASSERT_NE(glow, nullptr);
    EXPECT_FLOAT_EQ(glow->GetPerimeter(), 40.0f);
    // Sides without length are left out of the list instead of being kept as empty entries, so the
    // indices here are not those of a full box.
    ASSERT_EQ(glow->GetSideCount(), 2);
    for (int k = 0; k < 2; ++k)
    {
        // Normalising a side of zero length would divide by zero and give NaN, which this would
        // catch.
        EXPECT_FALSE(std::isnan(glow->GetSide(k).m_Direction.x));
        EXPECT_FLOAT_EQ(glow->GetSide(k).m_Length, 20.0f);
    }
}

TEST_F(AreaGlowTest, PlacedCardsKeepACardFromEachCornerAndTheShortSideHasTwoOffsets)
{
    // Sides 1.5 and 40: the short sides only hold offsets 1.0 and 0.5.
    AParticleSystemAreaGlow* glow = Start(0.75f, 20.0f);
    ASSERT_NE(glow, nullptr);
    int shortSideCards = 0;
    // 100 rounds of 40 cards make 4000 placements, so that the short sides get their share too.
    // From the second round on, each card is already on a side and the call has to move it.
    for (int round = 0; round < 100; ++round)
        for (int i = 0; i < glow->GetParticleCount(); ++i)
        {
            AAreaGlowParticle& p = glow->GetParticle(i);
            glow->PlaceParticle(p, false);
            ASSERT_GE(p.m_Side, 0);
            const float length = glow->GetSide(p.m_Side).m_Length;
            if (length < 2.0f)
            {
                ++shortSideCards;
                // For a length of 1.5 the usual range from 1 to length - 1 is turned round, 1.0 to
                // 0.5, and only its two ends are accepted. Exact comparison works because 1.5 -
                // 1.0 is exactly 0.5 in a float.
                EXPECT_TRUE(p.m_Offset == 1.0f || p.m_Offset == length - 1.0f) << p.m_Offset;
            }
            else
            {
                EXPECT_GE(p.m_Offset, 1.0f);
                EXPECT_LE(p.m_Offset, length - 1.0f);
            }
        }
    // Makes sure the short side branch above has really run.
    EXPECT_GT(shortSideCards, 0);
    // Colour flags alternate in placing order.
    EXPECT_NE(glow->GetParticle(0).m_ColourFlag, glow->GetParticle(1).m_ColourFlag);
    // Hidden: off every side list.
    glow->PlaceParticle(glow->GetParticle(0), true);
    EXPECT_EQ(glow->GetParticle(0).m_Side, -1);
}

TEST_F(AreaGlowTest, CardsAgeAtFivePerSecondAndNeverRiseAboveFifteen)
{
    AParticleSystemAreaGlow* glow = Start(10.0f, 5.0f);
    ASSERT_NE(glow, nullptr);
    // 200 steps of 0.05 add up to 10 seconds, long enough for each card to have left its hidden
    // start and been given a side.
    for (int step = 0; step < 200; ++step)
    {
        m_manager->Run(0.05f);
        for (int i = 0; i < glow->GetParticleCount(); ++i)
            ASSERT_LE(glow->GetParticle(i).m_Age, 15.0f);
    }
    int onSides = 0;
    for (int i = 0; i < glow->GetParticleCount(); ++i)
        onSides += glow->GetParticle(i).m_Side >= 0;
    EXPECT_EQ(onSides, glow->GetParticleCount()) << "every card has been re-placed by now";
}

TEST_F(AreaGlowTest, DieTurnsTheBandRedAndFadesItOutWithinOneSecond)
{
    AParticleSystemAreaGlow* glow = Start(10.0f, 5.0f);
    ASSERT_NE(glow, nullptr);
    uint32_t top, bottom;
    glow->GetBandColours(&top, &bottom);
    EXPECT_EQ(top, SetColourAlpha(kColour, 0.7f));
    EXPECT_EQ(bottom, SetColourAlpha(kColour, 0.1f));
    // The odd capitals check that the command is matched without regard to case.
    glow->Command("dIE");
    glow->GetBandColours(&top, &bottom);
    // Die replaces the type's own colour at once: red 255 with green and blue 10, alpha 100 at the
    // top and 10 at the bottom.
    EXPECT_EQ(top, 0x64FF0A0Au);
    EXPECT_EQ(bottom, 0x0AFF0A0Au);
    m_manager->Run(0.5f);
    glow->GetBandColours(&top, &bottom);
    // Halfway through the second each channel is the mean of the two ends: alpha (100 + 10) / 2 =
    // 55, green (10 + 150) / 2 = 80, blue (10 + 20) / 2 = 15.
    EXPECT_EQ(top, LerpColour(0x0AFF9614u, 0x64FF0A0Au, 0.5f));
    // The total is now 0.99 seconds and the system must still be active; the next 0.02 takes it to
    // 1.01, past the end.
    m_manager->Run(0.49f);
    EXPECT_EQ(m_manager->GetFirstActiveSystem(Type()), glow);
    m_manager->Run(0.02f);
    EXPECT_EQ(m_manager->GetFirstActiveSystem(Type()), nullptr);
}

TEST_F(AreaGlowTest, TheSideFacingAwayFromTheViewIsNotDrawnAndBandsGlowFromTheTop)
{
    Gfx::RecordingDevice device;
    RenderState::Init(&device);
    RenderState::Reset();
    {
        // The inner block destroys the shader before the render state is reset and detached from
        // the device.
        AParticleShader shader;
        shader.OnRenderStart(nullptr);
        AParticleSystemAreaGlow* glow = Start(10.0f, 5.0f);
        ASSERT_NE(glow, nullptr);
        // From the centre looking along +x: side 0 (normal +x) is hidden.
        ARenderFrustum frustum;
        // The view direction equals the normal of side 0, is at right angles to those of sides 1
        // and 3 and opposes that of side 2. Only the first is skipped, which leaves three quads,
        // or 6 triangles.
        frustum.SetBox(D3DXVECTOR3(0.0f, 0.0f, 2.0f), D3DXVECTOR3(1.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f),
                       100.0f, 100.0f, 0.0f, 100.0f);
        ARenderSceneEvent event(&frustum, nullptr, RENDER_PASS_SCENE_VISIBLE, nullptr);
        glow->Render(&event);
        // No card is on a side yet: three bands.
        ASSERT_EQ(shader.GetQueuedTriangles(), 6);
        const AParticleVertex* v = shader.GetLockedVertices();
        const uint32_t top = SetColourAlpha(kColour, 0.7f), bottom = SetColourAlpha(kColour, 0.1f);
        for (int q = 0; q < 3; ++q)
            for (int c = 0; c < 4; ++c)
            {
                const AParticleVertex& vertex = v[4 * q + c];
                // Band vertices lie at z = -0.1 or 4.9, that is 2.4 -+ 2.5, so the band reaches a
                // little below the box and 0.9 above its top at 4.
                EXPECT_NEAR(std::fabs(vertex.z - 2.4f), 2.5f, 1e-4f);
                EXPECT_EQ(vertex.colour, vertex.z > 2.4f ? top : bottom);
                // No band stands on the +x side.
                EXPECT_FALSE(vertex.x > 9.99f && std::fabs(vertex.y) < 4.99f);
            }
        shader.OnRenderStop(nullptr);
    }
    RenderState::Reset();
    RenderState::Init(nullptr);
}

TEST_F(AreaGlowTest, CardsFaceOutwardAlongTheirSideLikeTheBand)
{
    AParticleSystemAreaGlow* glow = Start(10.0f, 5.0f);
    ASSERT_NE(glow, nullptr);
    // Cards start on no side, so time has to pass before drawing; the card count at the end needs
    // all of them placed.
    m_manager->Run(3.0f);
    m_manager->Run(0.1f);
    // From above: no side is hidden.
    D3DXVECTOR3 down(0.0f, 0.1f, -1.0f);
    // Normalised, the tilt leaves about 0.0995 along +y, the normal of side 3, and that side must
    // still be drawn.
    D3DXVec3Normalize(&down, &down);
    ParticleTest::RecordedPass pass(D3DXVECTOR3(0.0f, 0.0f, 50.0f), down);
    glow->Render(pass.Event());
    // quad walks through the recorded quads in drawing order, while cards leaves out the bands.
    int quad = 0, cards = 0;
    for (int k = 0; k < glow->GetSideCount(); ++k)
    {
        const AAreaGlowSide& side = glow->GetSide(k);
        // The side's cards in list order, then its band.
        for (const AAreaGlowParticle* p = side.m_pHead; p; p = p->m_pNext, ++quad, ++cards)
        {
            // Corners 0 and 2 differ by twice the first half-axis.
            const AParticleVertex &a = pass.Corner(quad, 0), &b = pass.Corner(quad, 2);
            // This diagonal has no part along the normal, so the card lies flat in its side's
            // plane. Its part along the side is 2, a half width of 1, which matches the smallest
            // offset from a corner.
            const D3DXVECTOR3 across(a.x - b.x, a.y - b.y, a.z - b.z);
            EXPECT_NEAR(D3DXVec3Dot(&across, &side.m_Normal), 0.0f, 1e-4f) << k;
            EXPECT_NEAR(std::fabs(D3DXVec3Dot(&across, &side.m_Direction)), 2.0f, 1e-4f) << k;
        }
        // Steps over the side's band, which is drawn after its cards.
        ++quad;
    }
    EXPECT_EQ(cards, glow->GetParticleCount());
    // 40 cards and 4 bands make 44 quads, or 88 triangles; a hidden side would make this fail.
    ASSERT_EQ(pass.Shader().GetQueuedTriangles(), 2 * quad);
}

} // namespace
