// The beam, falling-star and test kinds, and a frame under the test display
// with the front end's falling stars and two beams.
#include "Source/Render/SceneFrameTest.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/OrientedBox.h"
#include "Particle/ParticleKinds.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/ParticleShader.h"
#include "Render/RenderConVars.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/SkyShader.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "Root/SystemManager.h"
#include "State/CameraManager.h"

using namespace RenderTest;

namespace
{

// The counts and times are picked for the arithmetic below. Ten stars make a density in percent
// easy to follow (60 gives 6), a beam life of 0.1 s falls between two short updates, and the
// "huge" count is the largest 32-bit signed integer, so no scaled copy of it fits in an int.
const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="beam" Class="Beam" SystemLifetime="0.1"/>
  <Type Name="stars" Class="FallingStars" ParticleCount="10"/>
  <Type Name="walk" Class="Test"/>
  <Type Name="huge" Class="FallingStars" ParticleCount="2147483647"/>
</ParticleTypes>
)";

// A volume centred at the origin with the given half extents.
AParticleSystemCreateData Volume(const D3DXVECTOR3& half)
{
    // The bounds are symmetric, so the volume's top is at +half.z and its bottom at -half.z. The
    // star tests rely on this when they write 20, -20 or c.halfHeight as plain numbers.
    AOrientedBox box;
    ABoundingBox bounds(-half, half);
    box.SetFromBoundingBox(bounds);
    AParticleSystemCreateData data;
    data.SetOrientedBox(box);
    return data;
}

// Gives each test a scratch game folder with its own type list, a file manager and a particle
// manager. Pools start without systems the tests can count on, so a test calls AddToPool before it
// creates anything.
class ParticleKindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The type list has to be on disk before the particle manager is made, because no test
        // asks for it to be loaded later. The stream is a temporary, so it is flushed and closed
        // at the end of its own statement.
        m_folder = new ScratchGameFolder("ParticleKinds");
        std::ofstream(m_folder->Path() / "game" / "particletypes.xml", std::ios::binary) << kTypes;
        m_files = new AFileManager();
        m_manager = new AParticleSystemManager();
        // There are two random sources, the manager's own and the global g_Random. Both get a
        // fixed seed, so star places and speeds repeat from run to run.
        m_manager->SeedRandom(99);
        g_Random.Seed(5);
    }

    void TearDown() override
    {
        // The density is a global setting that outlives the fixture. Without this reset, a test
        // that left it at 200 would change the star counts of the next one. The objects then go in
        // the reverse order of their creation.
        r_ParticleDensity.SetInt(100);
        delete m_manager;
        delete m_files;
        delete m_folder;
    }

    // Looks the name up to an index and the index up to a type. Callers use the result without a
    // null check, so the name has to be one from kTypes.
    AParticleSystemType* Type(const char* name) { return m_manager->GetType(m_manager->FindType(name)); }

    ScratchGameFolder* m_folder = nullptr;
    AFileManager* m_files = nullptr;
    AParticleSystemManager* m_manager = nullptr;
};

TEST_F(ParticleKindTest, ABeamIsRaisedAndReleasedByTheFirstUpdatePastItsLifetime)
{
    // With one system in the pool, the beam that is created and the one that returns to the free
    // list must be the same object, which the last line compares by pointer.
    Type("beam")->AddToPool(1);
    AParticleSystemCreateData data;
    data.SetPosition(D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    data.SetTarget(D3DXVECTOR3(4.0f, -5.0f, 6.0f));
    auto* beam = static_cast<AParticleSystemBeam*>(m_manager->CreateSystem(m_manager->FindType("beam"), &data));
    ASSERT_NE(beam, nullptr);
    // Both ends are lifted by 1 in z: the start goes from 3 to 4 and the end from 6 to 7. The lift
    // is part of the stored points, so the bounds below include it.
    EXPECT_FLOAT_EQ(beam->GetStart().z, 4.0f);
    EXPECT_FLOAT_EQ(beam->GetEnd().z, 7.0f);
    ABoundingBox box;
    ASSERT_TRUE(beam->GetBounds(box));
    EXPECT_FLOAT_EQ(box.Min.y, -5.0f);
    EXPECT_FLOAT_EQ(box.Max.z, 7.0f);
    EXPECT_FLOAT_EQ(beam->GetReuseWeight(), 0.0f);

    // The two updates straddle the lifetime of 0.1 s. After 0.06 s the beam is still active; after
    // 0.06 + 0.05 = 0.11 s it is gone from the active list.
    m_manager->Run(0.06f);
    EXPECT_EQ(m_manager->GetFirstActiveSystem(m_manager->FindType("beam")), beam);
    m_manager->Run(0.05f);
    EXPECT_EQ(m_manager->GetFirstActiveSystem(m_manager->FindType("beam")), nullptr);
    EXPECT_EQ(Type("beam")->GetFreeList().GetFirst(), beam);
}

// The count is ParticleCount x density / 100, rounded half up and then raised to at least 5. With
// ten stars, density 115 gives 11.5 and so 12, 60 gives 6, and 25 gives 2.5, which ends at the
// minimum of 5.
TEST_F(ParticleKindTest, StarCountFollowsTheDensityRoundedHalfUpWithAMinimumOfFive)
{
    const struct
    {
        int density;
        int stars;
    } cases[] = {{100, 10}, {25, 5}, {50, 5}, {60, 6}, {115, 12}, {200, 20}};
    for (const auto& c : cases)
    {
        r_ParticleDensity.SetInt(c.density);
        AParticleSystemType* stars = Type("stars");
        // Systems pooled in an earlier round were sized for that round's density, so they are
        // cleared out and GetFirst below can return only the new one. The unlinking comes before
        // the delete because the loop asks the list for its first entry again.
        while (AParticleSystem* s = stars->GetFreeList().GetFirst())
        {
            AParticleSystemList::Remove(s);
            delete s;
        }
        stars->AddToPool(1);
        // The system is read straight from the free list without being started: its star count is
        // settled when it is pooled, so a later change of density does not reach systems already
        // there.
        auto* system = static_cast<AParticleSystemFallingStars*>(stars->GetFreeList().GetFirst());
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetStarCount(), c.stars) << "density " << c.density;
    }
}

// At density 200 the count would double to a value beyond a 32-bit int. The type has to refuse it
// before any storage is made, leaving the pool empty although two systems were asked for.
TEST_F(ParticleKindTest, AStarCountBeyondTheStorageLimitLeavesThePoolEmpty)
{
    r_ParticleDensity.SetInt(200);
    LogCapture log;
    Type("huge")->AddToPool(2);
    EXPECT_TRUE(Type("huge")->GetFreeList().IsEmpty());
    // The message quotes the count as written in the type list, not the count after the density
    // was applied.
    EXPECT_EQ(log.Find("Particle type 'huge': 2147483647 stars are too many"), 0);
    // Creation draws on the pool. With nothing in it and no running system to take over, the
    // result is null.
    EXPECT_EQ(m_manager->CreateSystemDefault(m_manager->FindType("huge")), nullptr);
}

TEST_F(ParticleKindTest, StarsLeavingTheBottomRestartOnThePlaneAboveTheTopInsideTheSpawnBox)
{
    Type("stars")->AddToPool(1);
    const AParticleSystemCreateData data = Volume(D3DXVECTOR3(20.0f, 1.0f, 20.0f));
    auto* stars = static_cast<AParticleSystemFallingStars*>(m_manager->CreateSystem(m_manager->FindType("stars"), &data));
    ASSERT_NE(stars, nullptr);
    const ABoundingBox& spawn = stars->GetSpawnBox();
    // The spawn box is flat: both z limits lie one unit above the volume's top of 20. A star
    // therefore falls 41 units from this plane to the bottom at -20.
    EXPECT_FLOAT_EQ(spawn.Min.z, 21.0f);
    EXPECT_FLOAT_EQ(spawn.Max.z, 21.0f);
    // The slowest star reaches the far bottom corner from 8.2 units up-wind.
    // The fastest star reaches the bottom corner from 41 / 15 x 2 up-wind,
    // the slowest the top corner from 1 / 5 x 0.5.
    EXPECT_FLOAT_EQ(spawn.Min.x, -20.0f - 41.0f / 15.0f * 2.0f);
    // In numbers: 41 / 15 is about 2.73 s of falling, and at a sideways speed of 2 that is a drift
    // of about 5.47, so the box begins near x = -25.47. From the plane to the top is 1 / 5 = 0.2
    // s, and at 0.5 sideways that is 0.1, so it ends at 19.9.
    EXPECT_FLOAT_EQ(spawn.Max.x, 20.0f - 0.1f);
    ABoundingBox bounds;
    ASSERT_TRUE(stars->GetBounds(bounds));
    EXPECT_FLOAT_EQ(bounds.Min.z, -20.0f);

    // 200 steps of 0.05 s make 10 s. A star falling at 5 units a second needs 41 / 5 = 8.2 s for
    // the whole drop, so even the slowest has time to restart.
    for (int step = 0; step < 200; ++step)
    {
        // Holds the heights from before the update, since a restart shows only as a jump between
        // two steps. The pool was filled at density 100, so ten entries are in use.
        float before[64];
        for (int i = 0; i < stars->GetStarCount(); ++i)
            before[i] = stars->GetStar(i).m_Position.z;
        m_manager->Run(0.05f);
        for (int i = 0; i < stars->GetStarCount(); ++i)
        {
            const D3DXVECTOR3& p = stars->GetStar(i).m_Position;
            const AFallingStar& star = stars->GetStar(i);
            // A star counts as still falling when one more step keeps it above the bottom and it
            // did not rise. The second half is needed because the velocity read here may be the
            // new one: from -19.5 an old speed of 15 leaves the volume, while a new speed of 5
            // gives -19.75 and looks like staying. The jump up to 21 gives the restart away.
            if (before[i] + star.m_Velocity.z * 0.05f >= -20.0f && p.z <= before[i])
                continue;
            // Respawned: on the spawn plane, inside the box.
            EXPECT_FLOAT_EQ(p.z, 21.0f);
            EXPECT_GE(p.x, spawn.Min.x);
            EXPECT_LE(p.x, spawn.Max.x);
            EXPECT_GE(p.y, spawn.Min.y);
            EXPECT_LE(p.y, spawn.Max.y);
            // A restarted star has a fall speed between 5 and 15, the same two limits that the
            // width of the spawn box was worked out from.
            EXPECT_LE(star.m_Velocity.z, -5.0f);
            EXPECT_GE(star.m_Velocity.z, -15.0f);
        }
    }
}

// Progress is the depth below the top times the volume's full height, clamped to 0 and 1. Half
// height 1 and depth 0.25 give 0.25 x 2 = 0.5. Depth 2 gives 4 and is cut to 1, and a star one
// unit above the top gives 0.
TEST_F(ParticleKindTest, ColourProgressIsTheDepthTimesTheHeight)
{
    Type("stars")->AddToPool(2);
    const struct
    {
        float halfHeight;
        float depth;
        float progress;
    } cases[] = {{1.0f, 0.5f, 1.0f}, {1.0f, 0.25f, 0.5f}, {1.0f, 2.0f, 1.0f},
                 {0.25f, 0.5f, 0.25f}, {0.25f, 0.25f, 0.125f}, {0.25f, -1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        const AParticleSystemCreateData data = Volume(D3DXVECTOR3(5.0f, 5.0f, c.halfHeight));
        auto* system = static_cast<AParticleSystemFallingStars*>(
            m_manager->CreateSystem(m_manager->FindType("stars"), &data));
        ASSERT_NE(system, nullptr);
        // ColourProgress takes a world height, not a depth, so the depth is subtracted from the
        // top, which lies at c.halfHeight.
        EXPECT_FLOAT_EQ(system->ColourProgress(c.halfHeight - c.depth), c.progress)
            << "height " << 2.0f * c.halfHeight << " depth " << c.depth;
        // There are six cases and two pooled systems, so each one is handed back before the next
        // volume is tried.
        system->Release();
    }
}

TEST_F(ParticleKindTest, StarCardsAreDrawnAsQuadsInTheirLerpedColour)
{
    Gfx::RecordingDevice device;
    // The recording device has to be in place before the shader is made. The inner block ends the
    // shader's life first, while the device is still set.
    RenderState::Init(&device);
    RenderState::Reset();
    {
        AParticleShader shader;
        shader.OnRenderStart(nullptr);
        Type("stars")->AddToPool(1);
        const AParticleSystemCreateData data = Volume(D3DXVECTOR3(20.0f, 1.0f, 20.0f));
        auto* stars = static_cast<AParticleSystemFallingStars*>(
            m_manager->CreateSystem(m_manager->FindType("stars"), &data));
        ASSERT_NE(stars, nullptr);
        ARenderFrustum frustum;
        // The view box stands at y = -20, looks along +y with z up, and is 100 wide, high and
        // deep. The whole volume with its spawn plane lies inside, so no star is culled and the
        // triangle count can be exact.
        frustum.SetBox(D3DXVECTOR3(0.0f, -20.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f),
                       100.0f, 100.0f, 0.0f, 100.0f);
        ARenderSceneEvent event(&frustum, nullptr, RENDER_PASS_SCENE_VISIBLE, nullptr);
        // The star system is not called directly. It answers the broadcast scene event and puts
        // its cards into the shader's queue.
        SendRenderSceneEvent(&event);
        // A card is two triangles over four vertices, so star i owns vertices 4i to 4i + 3. All
        // cards share one run, which means the stars are batched.
        ASSERT_EQ(shader.GetQueuedTriangles(), 2 * stars->GetStarCount());
        EXPECT_EQ(shader.GetRunCount(), 1);
        // The vertices are read between OnRenderStart and OnRenderStop, while they are still
        // locked for writing.
        const AParticleVertex* v = shader.GetLockedVertices();
        for (int i = 0; i < stars->GetStarCount(); ++i)
        {
            const AFallingStar& star = stars->GetStar(i);
            const uint32_t colour =
                LerpColour(star.m_StartColour, star.m_EndColour, stars->ColourProgress(star.m_Position.z));
            EXPECT_EQ(v[4 * i].colour, colour);
            // Centre of the card at the star; a 2 x 2 card facing the eye.
            const float cx = (v[4 * i].x + v[4 * i + 3].x) / 2.0f, cz = (v[4 * i].z + v[4 * i + 3].z) / 2.0f;
            EXPECT_NEAR(cx, star.m_Position.x, 1e-4f);
            EXPECT_NEAR(cz, star.m_Position.z, 1e-4f);
            // Corners 1 and 2 are the neighbours of corner 0, and corner 3 lies opposite it. That
            // is why the centre above is the mean of corners 0 and 3, and why both edges from
            // corner 0 measure 2.
            const D3DXVECTOR3 p0(v[4 * i].x, v[4 * i].y, v[4 * i].z), p1(v[4 * i + 1].x, v[4 * i + 1].y, v[4 * i + 1].z),
                p2(v[4 * i + 2].x, v[4 * i + 2].y, v[4 * i + 2].z);
            D3DXVECTOR3 e1 = p1 - p0, e2 = p2 - p0, n;
            D3DXVec3Cross(&n, &e1, &e2);
            EXPECT_NEAR(D3DXVec3Length(&e1), 2.0f, 1e-3f);
            EXPECT_NEAR(D3DXVec3Length(&e2), 2.0f, 1e-3f);
            // e1 x e2 = -4 (U x V): U x V never points along the view.
            const D3DXVECTOR3 forward(0.0f, 1.0f, 0.0f);
            // A card seen exactly edge-on gives 0 here, and rounding can push that slightly below,
            // hence the small tolerance.
            EXPECT_GE(D3DXVec3Dot(&n, &forward), -1e-3f);
        }
        for (int i = 0; i < stars->GetStarCount(); ++i)
        {
            const uint32_t c = stars->GetStar(i).m_StartColour;
            // Colours are packed with alpha in the top byte. The start alpha lies between 100 and
            // 150 of 255, and green stays at or below 100, which keeps the tint away from green.
            EXPECT_GE((c >> 24) & 0xFF, 0x64u);
            EXPECT_LE((c >> 24) & 0xFF, 0x96u);
            EXPECT_LE((c >> 8) & 0xFF, 0x64u);
        }
        shader.OnRenderStop(nullptr);
    }
    // The device is a local of this test, so RenderState has to drop its pointer before the
    // function returns and the device is destroyed.
    RenderState::Reset();
    RenderState::Init(nullptr);
}

TEST_F(ParticleKindTest, TheTestKindWalksItsPointsAndIsNeverDrawn)
{
    Type("walk")->AddToPool(1);
    auto* walk = static_cast<AParticleSystemTest*>(m_manager->CreateSystemDefault(m_manager->FindType("walk")));
    ASSERT_NE(walk, nullptr);
    // 15 s of updates is enough to fill the point list up to MAX_POINTS. The walk type sets no
    // lifetime, and the system is still there to be read afterwards.
    for (int step = 0; step < 150; ++step)
        m_manager->Run(0.1f);
    EXPECT_EQ(walk->GetPointCount(), AParticleSystemTest::MAX_POINTS);
    ABoundingBox box;
    // Without bounds the system gives a scene pass nothing to place or draw.
    EXPECT_FALSE(walk->GetBounds(box));
    const D3DXVECTOR3 first = walk->GetPoint(0);
    m_manager->Run(0.1f);
    const D3DXVECTOR3 moved = walk->GetPoint(0) - first;
    // One step of 0.1 s moves a point by at most 0.1 in x and 0.025 in z, that is 1 and 0.25 units
    // a second. The first point has to move as well, so a full list is still walking.
    EXPECT_LE(std::fabs(moved.x), 0.1f);
    EXPECT_LE(std::fabs(moved.z), 0.025f);
    EXPECT_GT(D3DXVec3Length(&moved), 0.0f);
}

// --- a frame under the test display ----------------------------------------------

class ParticleFrameTest : public SceneFrameTest
{
protected:
    // A failed ASSERT here makes the test body be skipped, but TearDown still runs. m_particles is
    // then null, and deleting null does nothing.
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        ASSERT_NE(g_pParticleShader, nullptr);
        // The capture starts before the manager is made, so complaints raised while types and sets
        // are read end up in it and are turned into failures below.
        LogCapture log;
        m_particles = new AParticleSystemManager();
        m_particles->LoadLevelParticles("frontend");
        m_particles->LoadLevelParticles("general");
        // The shipped types and sets read without a complaint.
        for (const std::string& line : log.Lines())
            ADD_FAILURE() << line;
        // Every Type element of the shipped list makes a type.
        std::ifstream list("game/particletypes.xml");
        // Counts the elements by plain text search. The space after "<Type" matters: it keeps the
        // search to elements that carry attributes.
        const std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
        int shipped = 0;
        for (size_t at = text.find("<Type "); at != std::string::npos; at = text.find("<Type ", at + 1))
            ++shipped;
        // If the list could not be opened the text is empty and the count 0. Without this guard a
        // manager that read nothing either would pass the comparison.
        ASSERT_GT(shipped, 0);
        ASSERT_EQ(m_particles->GetTypeCount(), shipped);
    }

    void TearDown() override
    {
        // The particle manager goes before the scene that its systems are drawn into, the reverse
        // of SetUp.
        delete m_particles;
        SceneFrameTest::TearDown();
    }

    AParticleSystemManager* m_particles = nullptr;
};

TEST_F(ParticleFrameTest, FallingStarsAndTwoBeamsShowInTheFrame)
{
    const AParticleSystemCreateData volume = Volume(D3DXVECTOR3(20.0f, 1.0f, 20.0f));
    ASSERT_NE(m_particles->CreateSystem(m_particles->FindType("fallingstars"), &volume), nullptr);
    // As the beam packet handler starts them: start and end point.
    const struct
    {
        const char* type;
        float z;
    } beams[] = {{"beam_mgun", -6.0f}, {"beam_laser", -14.0f}};
    // Both beams run 24 units along x at y = -2, on the near side of the stars' volume, and at
    // different heights so that their pixels do not mix.
    for (const auto& b : beams)
    {
        AParticleSystemCreateData data;
        data.SetPosition(D3DXVECTOR3(-12.0f, -2.0f, b.z));
        data.SetTarget(D3DXVECTOR3(12.0f, -2.0f, b.z));
        ASSERT_NE(m_particles->CreateSystem(m_particles->FindType(b.type), &data), nullptr) << b.type;
    }
    const D3DXVECTOR3 eye(0.0f, -20.0f, 10.0f);
    // The eye looks slightly down at a point between the star volume's centre and the lower beams.
    // D3DXVec3Normalize may write to the vector it reads.
    D3DXVECTOR3 direction = D3DXVECTOR3(0.0f, 0.0f, -4.0f) - eye;
    D3DXVec3Normalize(&direction, &direction);
    m_cameras->GetActiveCamera()->SetLookDirection(eye, direction);
    // The particles move first, then the shaders, then the frame is drawn, so the picture shows
    // the state after this step.
    m_particles->Run(0.02f);
    m_render->UpdateShaders(0.02f);
    // The plain clear colour behind the particles.
    g_pSkyShader->SetEnabled(false);
    m_render->RenderFrame();
    const std::vector<uint32_t> p = Front();
    ASSERT_FALSE(p.empty());
    // The picture is saved for a person to look at; nothing below reads it back.
    m_render->SaveScreenshot((std::string(QUILL_TEST_TMP) + "/particle_frame").c_str(), 0, -1, -1);

    int yellow = 0, red = 0, purple = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            const uint32_t c = At(p, x, y);
            const int r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
            // A yellow pixel needs strong red and green and also a red that exceeds blue by more
            // than 80, which keeps grey and white pixels out of the count. The red test below asks
            // for both other channels to stay under 90.
            yellow += (r > 200 && g > 150 && b < 130 && r - b > 80) ? 1 : 0;
            red += (r > 150 && g < 90 && b < 90) ? 1 : 0;
            // Above the beams: the stars' purple tint over the clear grey
            // (most have faded to their dim end colour).
            if (y < Height() * 2 / 5)
                purple += (g + 4 < r && g + 4 < b) ? 1 : 0;
        }
    // The limits are low on purpose of shape: a count above 300 pixels shows that something was
    // drawn in that colour, without fixing an exact area.
    EXPECT_GT(yellow, 300);
    EXPECT_GT(red, 300);
    EXPECT_GT(purple, 300);
    // Three systems are running, the stars and two beams of different types, and they take three
    // draws.
    EXPECT_EQ(g_pParticleShader->GetLastDrawCount(), 3);
}

} // namespace
