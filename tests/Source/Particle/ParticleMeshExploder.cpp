// The mesh exploder (cutting the collision mesh into fragments, their
// flight, the geometry written for the dynamic shader, stealing) and the
// mesh trail that smokes from points of a model.
#include "MeshModelSupport.h"

#include <cmath>

#include "Gimbrel/Helpers.h"
#include "Particle/ParticleMeshExploder.h"
#include "Particle/ParticleMeshTrail.h"
#include "Particle/ParticleSmokeTrail.h"
#include "Physics/CollisionModel.h"

using namespace ParticleTest;

namespace
{

// The 4 s lifetimes are used as numbers below: five updates of 1 s outlast an exploder, and a
// trail aged 0.5 s stands at 0.5 / 4 = 0.125 of its life. The smoke trail type is there to receive
// what the mesh trail emits.
const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="meshexploder" Class="MeshExploder" SystemLifetime="4.0"/>
  <Type Name="meshtrail" Class="MeshTrail" SystemLifetime="4.0"/>
  <Type Name="smoketrail" Class="SmokeTrail" ParticleCount="40"/>
</ParticleTypes>
)";

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// Each test gets a world with three meshes: a strip of 300 triangles that exceeds every fragment
// cap, a square of two triangles, and a short strip of 12 triangles that serves as a second level
// of detail. The world is held by pointer so that a test can rebuild it at another density.
class MeshExploderTest : public ::testing::Test
{
protected:
    MeshExploderTest()
        : m_mesh(std::make_unique<MeshWorld>(
              "ParticleMeshExploder", kTypes,
              std::vector<std::pair<std::string, std::string>>{
                  {"strip.x", StripX(300)}, {"square.x", SquareX()}, {"striplow.x", StripX(12)}}))
    {
    }

    ParticleWorld& World() { return m_mesh->World(); }

    // Fills the create data and starts one exploder. A null instance is passed on as it is, and a
    // refused creation comes back as null, since a cast of a null pointer stays null. Colour 0
    // means that the mesh keeps its own material colour.
    AParticleSystemMeshExploder* Explode(AModelInstance* instance, const D3DXVECTOR3& direction, float scale,
                                         uint32_t colour = 0)
    {
        AParticleSystemCreateData data;
        data.SetModelInstance(instance);
        data.SetDirection(direction);
        data.SetScale(scale);
        data.SetColour(colour);
        return static_cast<AParticleSystemMeshExploder*>(World().Create("meshexploder", data));
    }

    std::unique_ptr<MeshWorld> m_mesh;
};

// The cap depends on the density but stops at 250, so 200 percent gives no more than 100 percent.
// As the strip has 300 triangles, the cap and not the mesh decides how many are used.
TEST_F(MeshExploderTest, TheDensityCapsTheFragmentsAndTrianglesAreTakenInEdgeSharingRunsOfUpToFour)
{
    struct Case
    {
        int density;
        int maximum;
    };
    const Case cases[] = {{25, 100}, {50, 150}, {100, 250}, {200, 250}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.density);
        // The old world is dropped first. Assigning the new one directly would build it while the
        // old one still stood. The density is set in between, so the new world and its pool are
        // made under it.
        m_mesh.reset();
        r_ParticleDensity.SetInt(c.density);
        m_mesh = std::make_unique<MeshWorld>("ParticleMeshExploder", kTypes,
                                             std::vector<std::pair<std::string, std::string>>{{"strip.x", StripX(300)}});
        EXPECT_EQ(AParticleSystemMeshExploder::MaxFragmentsForDensity(), c.maximum);
        World().GetType("meshexploder")->AddToPool(1);
        AParticleSystemMeshExploder* exploder =
            Explode(m_mesh->Place({"strip"}, Translation(0, 0, 0)), D3DXVECTOR3(0, 0, 1), 1.0f);
        ASSERT_NE(exploder, nullptr);
        ASSERT_EQ(exploder->GetCollisionModel()->GetTriangleCount(), 300);
        EXPECT_EQ(exploder->GetMaxFragments(), c.maximum);
        // The limit is counted in triangles, not in finished fragments. At density 100 it is 250
        // triangles, which make 62 runs of four and a last run of two, 63 fragments in all.
        EXPECT_EQ(exploder->GetConsumedTriangles(), c.maximum);
        // Each fragment: a run of triangles in index order, each sharing an
        // edge with the one before.
        const uint16_t* indices = exploder->GetCollisionModel()->GetIndices();
        // This counter runs on across the fragments instead of starting again in each. It
        // therefore also shows that no triangle is skipped or used twice between one fragment and
        // the next.
        int triangle = 0;
        for (int i = 0; i < exploder->GetFragmentCount(); ++i)
        {
            const AMeshFragment& f = exploder->GetFragment(i);
            ASSERT_GE(f.m_TriangleCount, 1);
            ASSERT_LE(f.m_TriangleCount, 4);
            // A fragment has its own small vertex list. m_Triangles holds positions in that list,
            // and m_Vertices turns them into the model's vertex numbers, so two steps are needed
            // to get back to the model's index.
            for (int t = 0; t < f.m_TriangleCount; ++t, ++triangle)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(f.m_Vertices[f.m_Triangles[t][k]], indices[3 * triangle + k]) << i << " " << t;
            // A strip shares an edge every time: full runs of four.
            if (i + 1 < exploder->GetFragmentCount())
            {
                // The last fragment is left out because the cap can cut it short, as with 250 = 62
                // x 4 + 2.
                EXPECT_EQ(f.m_TriangleCount, 4);
            }
            // The first triangle brings three vertices and each further one adds a single new
            // vertex, as the shared edge is stored once. Four triangles need six vertices, not
            // twelve.
            EXPECT_EQ(f.m_VertexCount, f.m_TriangleCount + 2);
        }
        EXPECT_EQ(triangle, c.maximum);
    }
}

// Two common indices join triangles whatever their order, as {0,1,2} and {2,0,5} show. Three
// common ones mean the same triangle and do not count. {1,2,2} has two matching indices as well
// but repeats a vertex, so it has no area and is refused.
TEST_F(MeshExploderTest, SharedEdgesNeedTwoCommonIndicesOfATrueTriangle)
{
    struct Case
    {
        uint16_t a[3], b[3];
        bool shares;
    };
    const Case cases[] = {{{0, 1, 2}, {1, 2, 3}, true},  {{0, 1, 2}, {2, 0, 5}, true},  {{0, 1, 2}, {2, 3, 4}, false},
                          {{0, 1, 2}, {0, 1, 2}, false}, {{0, 1, 2}, {1, 2, 2}, false}, {{0, 1, 2}, {5, 6, 7}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(AParticleSystemMeshExploder::SharesEdge(c.a, c.b), c.shares)
            << c.b[0] << "," << c.b[1] << "," << c.b[2];
}

TEST_F(MeshExploderTest, FragmentsFlyFromTheCentreAndOneAtTheCentreFallsWithThePush)
{
    // Two systems, because the square and the strip explode side by side and are updated together
    // at the end.
    World().GetType("meshexploder")->AddToPool(2);
    // The square: one fragment of two triangles centred on the model's box.
    AModelInstance* square = m_mesh->Place({"square"}, Translation(5, 0, 2));
    // The square's only fragment sits at the centre, so there is no outward direction to fly in.
    // What remains is the push, 20 cut to 1 along y, and the drop of 10 along z.
    AParticleSystemMeshExploder* still = Explode(square, D3DXVECTOR3(0, 20, 0), 1.0f);
    ASSERT_NE(still, nullptr);
    ASSERT_EQ(still->GetFragmentCount(), 1);
    const AMeshFragment& f = still->GetFragment(0);
    EXPECT_EQ(f.m_TriangleCount, 2);
    EXPECT_EQ(f.m_Position, D3DXVECTOR3(5, 0, 2));
    EXPECT_FLOAT_EQ(f.m_Radius, std::sqrt(2.0f));
    // Push: direction x (1 + (0.05 - 1) x 1) = (0, 1, 0).
    EXPECT_NEAR(f.m_Velocity.x, 0.0f, 1e-5f);
    EXPECT_NEAR(f.m_Velocity.y, 1.0f, 1e-5f);
    // The strip below runs at scale 0.5, and its middle fragment has the same -10. The drop is not
    // multiplied by the scale, unlike the outward speed.
    EXPECT_NEAR(f.m_Velocity.z, -10.0f, 1e-5f);

    // The strip at scale 0.5 with no push: outward at 60 s near the centre
    // falling to 10 s at the rim.
    AParticleSystemMeshExploder* strip = Explode(m_mesh->Place({"strip"}, Translation(0, 0, 0)), D3DXVECTOR3(0, 0, 0),
                                                 0.5f);
    ASSERT_NE(strip, nullptr);
    // Its box: x 0 to 150, y 0 to 1.
    const D3DXVECTOR3 centre(75.0f, 0.5f, 0.0f);
    // The squared distance from the centre to a corner of the box, with half sizes 75 and 0.5. It
    // is the reach against which the fragments' distances are measured.
    const float r2 = 75.0f * 75.0f + 0.25f;
    int atCentre = 0;
    for (int i = 0; i < strip->GetFragmentCount(); ++i)
    {
        const AMeshFragment& g = strip->GetFragment(i);
        const D3DXVECTOR3 d = g.m_Position - centre;
        // k is a ratio of squared distances, 0 at the centre and 1 at the rim. Halfway out, at
        // 37.5, it is about 0.25, so the speed is (60 - 12.5) x 0.5 = 23.75.
        const float k = std::min(D3DXVec3LengthSq(&d) / r2, 1.0f);
        // Within 0.01 of the centre the direction outwards cannot be normalised reliably, so such
        // a fragment follows a rule of its own.
        if (D3DXVec3LengthSq(&d) <= 0.0001f)
        {
            // The fragment in the middle of the strip: straight down.
            ++atCentre;
            EXPECT_EQ(g.m_Velocity, D3DXVECTOR3(0.0f, 0.0f, -10.0f));
            continue;
        }
        EXPECT_NEAR(D3DXVec3Length(&g.m_Velocity), (60.0f - 50.0f * k) * 0.5f, 1e-3f) << i;
        EXPECT_GT(D3DXVec3Dot(&g.m_Velocity, &d), 0.0f) << i;
        // A unit quaternion holds the cosine of half its angle in w. The absolute value treats q
        // and -q as the same turn, and the minimum keeps rounding from handing acos a value above
        // 1. The permitted angle falls from 0.5 at the centre to 0.05 at the rim.
        const float angle = 2.0f * std::acos(std::min(std::fabs(g.m_Spin.w), 1.0f));
        EXPECT_LE(angle, 0.5f - 0.45f * k + 1e-4f) << "the spin shrinks towards the rim";
    }
    EXPECT_EQ(atCentre, 1);

    // One update: gravity on the velocity, the spin once on the orientation.
    const D3DXVECTOR3 before = f.m_Velocity;
    D3DXQUATERNION turned;
    D3DXQuaternionMultiply(&turned, &f.m_Orientation, &f.m_Spin);
    World().Run(0.1f);
    EXPECT_NEAR(f.m_Velocity.z, before.z - 0.98f, 1e-5f);
    // Two unit quaternions describe the same rotation when their dot product is 1 or -1, hence the
    // absolute value.
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&f.m_Orientation, &turned)), 1.0f, 1e-5f);
    // The velocity is changed first and the new value moves the fragment: -10 becomes -10.98, and
    // the height goes from 2 to 2 - 1.098 = 0.902. Moving with the old velocity would give 1.0.
    EXPECT_NEAR(f.m_Position.z, 2.0f + 0.1f * (before.z - 0.98f), 1e-5f);
}

TEST_F(MeshExploderTest, GeometryShowsBothFacesFromTheSourceVerticesAndStopsWhenTheBuffersAreFull)
{
    World().GetType("meshexploder")->AddToPool(1);
    AParticleSystemMeshExploder* exploder =
        Explode(m_mesh->Place({"strip"}, Translation(0, 0, 3)), D3DXVECTOR3(0, 0, 1), 1.0f);
    ASSERT_NE(exploder, nullptr);
    const ACollisionModel* model = exploder->GetCollisionModel();
    std::vector<ADynamicVertex> vertices(2000);
    std::vector<uint16_t> indices(4000);
    // Starting at 3 and 6 shows that the callback appends. It must leave earlier data alone and
    // number its vertices from the running count instead of from 0.
    uint32_t vertexCount = 3, indexCount = 6; // someone wrote before
    // The last two values are the capacities and have to match the sizes of the two vectors,
    // because the callback gets bare pointers. A full strip needs 250 x 6 = 1500 indices, so
    // nothing is cut off in the first round.
    ADynamicShaderOutput out = {&m_mesh->Shader(), vertices.data(), indices.data(), &vertexCount, &indexCount,
                                nullptr,           0,               0,              2000,         4000};
    exploder->GetCallback()->BuildGeometry(&out);
    uint32_t v = 3, i = 6;
    for (int n = 0; n < exploder->GetFragmentCount(); ++n)
    {
        const AMeshFragment& f = exploder->GetFragment(n);
        for (int k = 0; k < f.m_VertexCount; ++k)
        {
            // At the start the orientation is the instance's (none): the
            // source record moved by the instance's offset.
            float source[8];
            // A source vertex is 32 bytes, eight floats: position in 0 to 2, normal in 3 to 5,
            // texture coordinates in 6 and 7. The bytes are copied out, so the raw buffer needs no
            // particular alignment.
            std::memcpy(source, model->GetSourceVertices().data() + 32 * size_t(f.m_Vertices[k]), sizeof(source));
            const ADynamicVertex& w = vertices[v + uint32_t(k)];
            EXPECT_NEAR(w.x, source[0], 1e-4f);
            // The instance stands at z = 3, which moves the position but not the normal. The
            // texture coordinates are compared exactly because they are passed through without
            // arithmetic.
            EXPECT_NEAR(w.z, source[2] + 3.0f, 1e-4f);
            EXPECT_NEAR(w.ny, source[4], 1e-5f);
            EXPECT_NEAR(w.nz, source[5], 1e-5f);
            EXPECT_EQ(w.u, source[6]);
            EXPECT_EQ(w.v, source[7]);
        }
        for (int t = 0; t < f.m_TriangleCount; ++t, i += 6)
        {
            const uint16_t a = uint16_t(v + f.m_Triangles[t][0]), b = uint16_t(v + f.m_Triangles[t][1]),
                           c = uint16_t(v + f.m_Triangles[t][2]);
            // Every triangle is written twice, the second time with its last two corners swapped.
            // The reversed winding makes the back of a tumbling fragment visible too, and it is
            // why a triangle takes six indices.
            const uint16_t expected[6] = {a, b, c, a, c, b};
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(indices[i + uint32_t(k)], expected[k]) << n << " " << t;
        }
        v += f.m_VertexCount;
    }
    // Both counters must end just behind the last fragment, because whoever writes next into the
    // shared buffers starts there.
    EXPECT_EQ(vertexCount, v);
    EXPECT_EQ(indexCount, i);

    // Room for 30 indices: one fragment of four triangles (24) fits, the
    // next does not, and nothing is half-written.
    vertexCount = 0;
    indexCount = 0;
    // Only the index limit is lowered; there is still plenty of room for vertices. Either buffer
    // running out is enough to stop the writing.
    out.m_IndexCapacity = 30;
    exploder->GetCallback()->BuildGeometry(&out);
    EXPECT_EQ(indexCount, 24u);
    // Six indices of room stay unused although one more triangle would fit, since a fragment goes
    // in whole or not at all. The vertex count stays at six too, so no vertices of the refused
    // fragment are counted.
    EXPECT_EQ(vertexCount, 6u);
}

TEST_F(MeshExploderTest, TheMaterialOfPartZeroIsTintedOnlyByANonZeroColour)
{
    World().GetType("meshexploder")->AddToPool(2);
    AModelInstance* instance = m_mesh->Place({"square"}, Translation(0, 0, 0));
    AParticleSystemMeshExploder* plain = Explode(instance, D3DXVECTOR3(0, 0, 1), 1.0f, 0);
    // The same instance is exploded twice, so any difference between the two materials comes from
    // the colour. This one is opaque green.
    AParticleSystemMeshExploder* tinted = Explode(instance, D3DXVECTOR3(0, 0, 1), 1.0f, 0xFF00FF00u);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(tinted, nullptr);
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    // Render does not draw here. It queues one group per exploder in call order, so group 0 is the
    // plain one and group 1 the tinted one.
    plain->Render(&event);
    tinted->Render(&event);
    ASSERT_EQ(m_mesh->Shader().GetGroupCount(), 2);
    const Gfx::ColourValue own = m_mesh->Shader().GetGroup(0).m_Item.m_Material.m_D3DMaterial.diffuse;
    EXPECT_FLOAT_EQ(own.r, 0.5f);
    EXPECT_FLOAT_EQ(own.g, 0.25f);
    EXPECT_FLOAT_EQ(own.b, 0.75f);
    const Gfx::ColourValue tint = m_mesh->Shader().GetGroup(1).m_Item.m_Material.m_D3DMaterial.diffuse;
    EXPECT_FLOAT_EQ(tint.r, 0.0f);
    EXPECT_FLOAT_EQ(tint.g, 1.0f);
    // The tint replaces the diffuse colour and leaves the texture of the material in place.
    EXPECT_EQ(m_mesh->Shader().GetGroup(1).m_Item.m_Material.GetTexture(0),
              m_mesh->Shader().GetGroup(0).m_Item.m_Material.GetTexture(0));
    // Drawing builds both meshes once.
    m_mesh->Shader().Render(&event);
    // Drawing uses up the queue, so an exploder has to queue itself again for the next frame.
    EXPECT_EQ(m_mesh->Shader().GetGroupCount(), 0);
}

// The reuse weight grows with age and is negative during the first second: -0.5 at 0.5 s. A new
// request may take over a running system once that weight has become positive.
TEST_F(MeshExploderTest, APoolOfOneIsStolenOnlyAfterASecondAndNeverLeftQueued)
{
    World().GetType("meshexploder")->AddToPool(1);
    AModelInstance* first = m_mesh->Place({"strip"}, Translation(0, 0, 0));
    AModelInstance* second = m_mesh->Place({"square"}, Translation(0, 0, 0));
    AParticleSystemMeshExploder* running = Explode(first, D3DXVECTOR3(0, 0, 1), 1.0f);
    ASSERT_NE(running, nullptr);
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    World().Run(0.5f);
    EXPECT_EQ(Explode(second, D3DXVECTOR3(0, 0, 1), 1.0f), nullptr) << "weight -0.5: not stealable";
    // The refused request has not touched the running explosion: it still has the strip's 63
    // fragments, 62 of four triangles and one of two.
    EXPECT_EQ(running->GetFragmentCount(), 63);
    World().Run(0.6f);
    // The exploder is 1.1 s old by now. It is queued on purpose before it is taken over, so that
    // there is a group which the takeover has to remove.
    running->Render(&event);
    ASSERT_NE(running->GetCallback()->m_pGroup, nullptr);
    EXPECT_EQ(Explode(second, D3DXVECTOR3(0, 0, 1), 1.0f), running) << "older than a second: taken over";
    // A group left behind would make the shader build geometry for an explosion that has already
    // been replaced.
    EXPECT_EQ(running->GetCallback()->m_pGroup, nullptr) << "stopped: off the queue";
    // The same object now carries the square, whose two triangles make a single fragment.
    EXPECT_EQ(running->GetFragmentCount(), 1);
    // Past its lifetime it ends, off the queue too.
    running->Render(&event);
    // Five updates of 1 s go past the lifetime of 4 s. The system had just been queued again, so
    // its end has to clear the group as well.
    World().Run(1.0f, 5);
    EXPECT_EQ(World().Particles().GetFirstActiveSystem(World().Type("meshexploder")), nullptr);
    EXPECT_EQ(running->GetCallback()->m_pGroup, nullptr);
}

TEST_F(MeshExploderTest, RefusedWithoutAModelInstanceOrALoadableMesh)
{
    // One system per pool is the point here. If a refused creation kept its system, the two
    // successful creations at the end would find the pools empty.
    World().GetType("meshexploder")->AddToPool(1);
    World().GetType("meshtrail")->AddToPool(1);
    EXPECT_EQ(Explode(nullptr, D3DXVECTOR3(0, 0, 1), 1.0f), nullptr);
    EXPECT_EQ(Explode(m_mesh->Place({"missing"}, Translation(0, 0, 0)), D3DXVECTOR3(0, 0, 1), 1.0f), nullptr);
    AParticleSystemCreateData data;
    // The create data names no model instance, so the trail has no mesh to take its points from.
    EXPECT_EQ(World().Create("meshtrail", data), nullptr);
    // The square has four vertices: too few for five points.
    data.SetModelInstance(m_mesh->Place({"square"}, Translation(0, 0, 0)));
    EXPECT_EQ(World().Create("meshtrail", data), nullptr);
    // Every refused system is still free.
    EXPECT_NE(Explode(m_mesh->Place({"strip"}, Translation(0, 0, 0)), D3DXVECTOR3(0, 0, 1), 1.0f), nullptr);
    // The strip has more than enough vertices, so the same create data now succeeds with nothing
    // but the instance changed.
    data.SetModelInstance(m_mesh->Place({"strip"}, Translation(0, 0, 0)));
    EXPECT_NE(World().Create("meshtrail", data), nullptr);
}

TEST_F(MeshExploderTest, AMeshTrailSmokesFromFivePointsOfTheSecondLevelWhileItsUnitLives)
{
    World().GetType("smoketrail")->AddToPool(1);
    // The smoke trail is started first and is not passed to the mesh trail. Its segments are where
    // the emitted smoke turns up, so it has to be running beforehand.
    auto* smoke = static_cast<AParticleSystemSmokeTrail*>(
        World().Particles().CreateSystemDefault(World().Type("smoketrail")));
    World().GetType("meshtrail")->AddToPool(1);
    ACLTrackedUnit* unit = World().AddUnit(D3DXVECTOR3(0, 0, 0));
    AModelInstance* instance = m_mesh->Place({"strip", "striplow"}, Translation(0, 0, 0));
    AParticleSystemCreateData data;
    data.SetModelInstance(instance);
    data.SetUnit(unit);
    data.SetColour(0xFF404040u);
    auto* trail = static_cast<AParticleSystemMeshTrail*>(World().Create("meshtrail", data));
    ASSERT_NE(trail, nullptr);
    // The instance has two levels of detail, and the trail picks its points from the second,
    // coarser one. That strip has 12 triangles and so 14 vertices, the upper limit for the vertex
    // numbers below.
    EXPECT_STREQ(trail->GetCollisionModel()->GetName(), "striplow");
    ASSERT_EQ(trail->GetPointCount(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_GE(trail->GetPoint(i).m_Vertex, 0);
        EXPECT_LT(trail->GetPoint(i).m_Vertex, 14);
    }
    ABoundingBox box;
    EXPECT_FALSE(trail->GetBounds(box)) << "never drawn";
    // The segments sit in a fixed array, and one with no life left is a free slot. Counting those
    // with life gives the smoke that exists at the moment.
    auto live = [&] {
        int n = 0;
        for (int i = 0; i < smoke->GetSegmentCount(); ++i)
            n += smoke->GetSegment(i).m_Life > 0.0f ? 1 : 0;
        return n;
    };
    // The model moves up by 3; nothing before half a second.
    instance->m_Transform = Translation(0, 0, 3);
    // The first emission comes at 0.5 s. The first quarter second brings nothing, the second
    // brings one segment for each of the five points.
    World().Run(0.25f);
    EXPECT_EQ(live(), 0);
    World().Run(0.25f);
    ASSERT_EQ(live(), 5);
    for (int i = 0; i < smoke->GetSegmentCount(); ++i)
    {
        const ASmokeSegment& s = smoke->GetSegment(i);
        if (s.m_Life <= 0.0f)
            continue;
        EXPECT_FLOAT_EQ(s.m_To.z - s.m_From.z, 3.0f) << "from the start place to the current one";
        EXPECT_FLOAT_EQ(s.m_Width, 0.5f);
        // Age 0.5 of 4: alpha 0.75 + (0.2 - 0.75) x 0.125.
        EXPECT_EQ(s.m_Colour, SetColourAlpha(0xFF404040u, 0.75f - 0.55f * 0.125f));
    }
    EXPECT_FLOAT_EQ(trail->GetReuseWeight(), -0.5f);
    // The next emission 0.4 to 0.5 s later.
    World().Run(0.35f);
    // 0.35 s is below the shortest gap of 0.4 s, so the count stays at five. Another 0.15 s
    // reaches the longest gap of 0.5 s, so the second batch is certain whatever gap was drawn.
    EXPECT_EQ(live(), 5);
    World().Run(0.15f);
    EXPECT_EQ(live(), 10);
    // The unit gone: released at its next emission.
    World().DestroyUnit(unit);
    // Half a second is again the longest gap, so the emission that finds the unit gone falls
    // within it. No third batch appears, and the ten segments live on because they belong to the
    // smoke trail system.
    World().Run(0.5f);
    EXPECT_EQ(World().Particles().GetFirstActiveSystem(World().Type("meshtrail")), nullptr);
    EXPECT_EQ(live(), 10);
}

} // namespace
