// The particle shader against a recording device: what the builders write,
// how runs form, the capacity limits, the segment's fallback side, the
// builders without buffers, and what Render sets and draws.
#include "SceneFrameTest.h"

#include <cmath>

#include "Platform/Graphics/RecordingDevice.h"
#include "Render/ParticleShader.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/SkyShader.h"
#include "Root/EventHook.h"
#include "Render/Texture.h"
#include "Render/TextureManager.h"

namespace
{

// Checks what the quad and segment builders write into the locked buffers, how queued triangles
// form runs, and which device calls and states come out of Render. The fixture starts one shader
// with two textures on a recording device, and Draw empties the call log first, so its count
// covers a single Render. A test sets a texture or batch before building, since quads without a
// run are dropped. A main pass draws the runs and empties the list, so run data has to be read
// before it. The last test instead draws one card through a real scene and reads the pixels back.
class ParticleShaderTest : public ::testing::Test
{
protected:
    // The device goes behind the render-state cache before textures or buffers are made. The log
    // is cleared last, so calls made during set-up never show up in a test's counts.
    void SetUp() override
    {
        RenderState::Init(&m_device);
        RenderState::Reset();
        m_textures = new ATextureManager();
        for (int i = 0; i < 2; ++i)
        {
            Gfx::Texture* t = nullptr;
            // A fatal assertion here makes the test framework skip the test body, while TearDown
            // still runs.
            ASSERT_EQ(m_device.CreateTexture(4, 4, 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &t), Gfx::Ok);
            m_texture[i] = g_pTextureManager->GetTexture(i == 0 ? "first.tga" : "second.tga");
            m_texture[i]->SetD3DTexture(t);
            // Gives up the reference from CreateTexture, and has to come after the hand-over:
            // released earlier, the pointer would have no reference behind it.
            t->Release();
        }
        m_shader.OnRenderStart(nullptr);
        ASSERT_TRUE(m_shader.HasDeviceResources());
        // The builders write through these pointers, so a missing lock would make the later vertex
        // checks read through null.
        ASSERT_NE(m_shader.GetLockedVertices(), nullptr);
        m_device.ClearCalls();
    }

    // Takes things down in the reverse order of SetUp: the shader's buffers go while the device is
    // still bound to the cache, and the cache is detached last.
    void TearDown() override
    {
        m_shader.OnRenderStop(nullptr);
        delete m_textures;
        RenderState::Reset();
        RenderState::Init(nullptr);
    }

    // Corners lie one unit from the centre along x and z, so a quad spans 2 by 2. It queues two
    // triangles, four vertices and six indices in the current run.
    void Quad(const D3DXVECTOR3& c = D3DXVECTOR3(0.0f, 0.0f, 0.0f))
    {
        m_shader.AddQuadSimple(c, D3DXVECTOR3(1.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f), 0xFF808080u);
    }

    // Fixes the view direction at (0, 1, 0), the fallback side at (0, 0, 1) and the width at 2.
    // White belongs to the from end and black to the to end, which lets a test tell the ends apart
    // by colour.
    void Segment(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& eye)
    {
        const float uvMin[2] = {0.0f, 0.0f}, uvMax[2] = {1.0f, 1.0f};
        m_shader.AddSegment(from, to, eye, D3DXVECTOR3(0.0f, 1.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f), 2.0f, uvMin,
                            uvMax, 0xFFFFFFFFu, 0xFF000000u);
    }

    // Answers the number of indexed draws made by this one Render. The log is left filled, so a
    // caller can look through the same calls afterwards.
    size_t Draw(int flags)
    {
        m_device.ClearCalls();
        ARenderSceneEvent event(nullptr, nullptr, flags, nullptr);
        m_shader.Render(&event);
        return m_device.CountCalls(Gfx::DeviceCall::DrawIndexedPrimitive);
    }

    // Declared before the shader and therefore destroyed after it.
    Gfx::RecordingDevice m_device;
    ATextureManager* m_textures = nullptr;
    ATexture* m_texture[2] = {};
    AParticleShader m_shader;
};

// Each corner is c plus or minus a and b, and its texel is the centre texel plus or minus the two
// texture axes with the same signs. For c + a + b that gives u = 0.5 + 0.25 = 0.75 and v = 0.5 +
// 0.125 = 0.625.
TEST_F(ParticleShaderTest, QuadCornersTakeTheirTexelsColoursAndIndices)
{
    m_shader.SetTexture(m_texture[0]);
    const D3DXVECTOR3 c(10.0f, 20.0f, 30.0f), a(1.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 2.0f);
    m_shader.AddQuad(c, a, b, D3DXVECTOR2(0.5f, 0.5f), D3DXVECTOR2(0.25f, 0.0f), D3DXVECTOR2(0.0f, 0.125f), 0xA0,
                     0xA1, 0xA2, 0xA3);
    ASSERT_EQ(m_shader.GetVerticesWritten(), 4);
    // The colours do not follow the vertex order: the first argument lands on the second vertex,
    // the second on the fourth, the third on the first and the fourth on the third. Four different
    // values make a swap visible.
    const struct
    {
        D3DXVECTOR3 position;
        float u, v;
        uint32_t colour;
    } expected[] = {
        {c + a + b, 0.75f, 0.625f, 0xA2},
        {c + a - b, 0.75f, 0.375f, 0xA0},
        {c - a + b, 0.25f, 0.625f, 0xA3},
        {c - a - b, 0.25f, 0.375f, 0xA1},
    };
    // Kept for the later quads too. They follow in the same buffer, four vertices apiece, so the
    // second quad is v[4] to v[7] and the third v[8] to v[11].
    const AParticleVertex* v = m_shader.GetLockedVertices();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, expected[i].position.x) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i].position.y) << i;
        EXPECT_FLOAT_EQ(v[i].z, expected[i].position.z) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i].v) << i;
        EXPECT_EQ(v[i].colour, expected[i].colour) << i;
    }
    // The two triangles share the diagonal from vertex 1 to vertex 2 and wind the same way round,
    // so culling treats both alike.
    const uint16_t order[6] = {0, 2, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m_shader.GetLockedIndices()[i], order[i]);

    // The simple quad shows texel (0, 0) at c - a + b and (1, 1) at c + a - b.
    m_shader.AddQuadSimple(c, a, b, 0xFFFFFFFFu);
    // The second quad starts at vertex 4, so v[6] is its third corner, c - a + b, and v[5] its
    // second, c + a - b.
    EXPECT_FLOAT_EQ(v[6].u, 0.0f);
    EXPECT_FLOAT_EQ(v[6].v, 0.0f);
    EXPECT_FLOAT_EQ(v[5].u, 1.0f);
    EXPECT_FLOAT_EQ(v[5].v, 1.0f);
    // Indices count from the run's base vertex.
    EXPECT_EQ(m_shader.GetLockedIndices()[6], 4);
    // A texture rectangle: min at c - a + b, max at c + a - b.
    const float uvMin[2] = {0.25f, 0.5f}, uvMax[2] = {0.75f, 1.0f};
    m_shader.AddQuadRect(c, a, b, uvMin, uvMax, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(v[10].u, 0.25f);
    EXPECT_FLOAT_EQ(v[10].v, 0.5f);
    EXPECT_FLOAT_EQ(v[9].u, 0.75f);
    EXPECT_FLOAT_EQ(v[9].v, 1.0f);
}

// Queues two quads per case. Equal texture and mode share a run; a change of either one starts a
// new run.
TEST_F(ParticleShaderTest, RunsFollowTextureAndBlendMode)
{
    const struct
    {
        ATexture* first;
        int firstMode;
        ATexture* second;
        int secondMode;
        int runs;
    } cases[] = {
        {m_texture[0], 0, m_texture[0], 0, 1},
        {m_texture[0], 0, m_texture[1], 0, 2},
        {m_texture[0], 0, m_texture[0], 1, 2},
    };
    for (const auto& c : cases)
    {
        m_shader.Update(0.0f);
        m_shader.SetBatch(c.first, c.firstMode);
        Quad();
        // In the first case this repeats the current batch, which must not open a second run.
        m_shader.SetBatch(c.second, c.secondMode);
        Quad();
        ASSERT_EQ(m_shader.GetRunCount(), c.runs);
        EXPECT_EQ(m_shader.GetQueuedTriangles(), 4);
        if (c.runs == 1)
            EXPECT_EQ(m_shader.GetRun(0).m_TriangleCount, 4);
        else
        {
            // The first quad used six indices and four vertices, so the second run starts at index
            // 6 with base vertex 4. Its own indices start from 0 again.
            EXPECT_EQ(m_shader.GetRun(1).m_FirstIndex, 6);
            EXPECT_EQ(m_shader.GetRun(1).m_BaseVertex, 4);
            EXPECT_EQ(m_shader.GetRun(1).m_TriangleCount, 2);
        }
        // One draw call per run, after which the main pass leaves the run list empty.
        EXPECT_EQ(Draw(RENDER_PASS_MAIN), size_t(c.runs));
        EXPECT_EQ(m_shader.GetRunCount(), 0);
    }
}

// A builder is refused when the count after it would reach 4000. A quad adds 2: 3997 becomes 3999
// and is taken, 3998 would become 4000 and is not. A segment adds 4, so its last accepted start is
// 3995.
TEST_F(ParticleShaderTest, CapacityRefusesQuadsAndSegmentsThatWouldReachIt)
{
    const struct
    {
        int queued;
        bool segment;
        bool taken;
    } cases[] = {
        {3997, false, true}, {3998, false, false}, {3999, false, false},
        {3995, true, true},  {3996, true, false},  {3998, true, false},
    };
    for (const auto& c : cases)
    {
        m_shader.Update(0.0f);
        m_shader.SetTexture(m_texture[0]);
        // Sets the counter directly, which spares building nearly two thousand quads to get close
        // to the limit.
        m_shader.SetQueuedTrianglesForTest(c.queued);
        if (c.segment)
            Segment(D3DXVECTOR3(0.0f, 10.0f, 0.0f), D3DXVECTOR3(5.0f, 10.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        else
            Quad();
        // Compares for growth instead of an exact count, so the same check serves quads and
        // segments. A refused builder must leave the counter as it was.
        EXPECT_EQ(m_shader.GetQueuedTriangles() > c.queued, c.taken) << c.queued << " segment " << c.segment;
    }
}

// A segment is six vertices: a tip beyond the to end, two side corners at each end, and a tip
// beyond the from end. That makes a quad with a triangle at either side, four triangles in all.
// The first segment has a usable side direction, the second does not.
TEST_F(ParticleShaderTest, SegmentGeometryAndTheFallbackSideTowardsTheEye)
{
    m_shader.SetTexture(m_texture[0]);
    // Across the view: the side is perpendicular to the beam and the eye ray.
    Segment(D3DXVECTOR3(0.0f, 10.0f, 0.0f), D3DXVECTOR3(4.0f, 10.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    // Straight at the eye: the cross product vanishes, the fallback (0, 0, 1) is used.
    Segment(D3DXVECTOR3(0.0f, 10.0f, 0.0f), D3DXVECTOR3(0.0f, 20.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(m_shader.GetVerticesWritten(), 12);
    ASSERT_EQ(m_shader.GetQueuedTriangles(), 8);
    const AParticleVertex* v = m_shader.GetLockedVertices();
    // First: d = (4, 0, 0), from - eye = (0, 10, 0): n = (0, 0, 1) x 2;
    // m = view (0, 1, 0) x n = (1, 0, 0) x 2.
    EXPECT_FLOAT_EQ(v[0].x, 6.0f);
    // v[1] and v[2] are the side corners at the to end, at plus and minus the side vector of
    // length 2.
    EXPECT_FLOAT_EQ(v[1].z, 2.0f);
    EXPECT_FLOAT_EQ(v[2].z, -2.0f);
    EXPECT_FLOAT_EQ(v[5].x, -2.0f);
    // The tip takes the middle of the texture's width at its far edge, v = 1. The side corners
    // next to it sit at v = 0.5, so the cap covers half of the texture's height.
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(v[0].v, 1.0f);
    EXPECT_FLOAT_EQ(v[1].v, 0.5f);
    EXPECT_EQ(v[0].colour, 0xFF000000u);
    EXPECT_EQ(v[5].colour, 0xFFFFFFFFu);
    // Second: fallback side (0, 0, 1) scaled by the width.
    EXPECT_FLOAT_EQ(v[7].x, 0.0f);
    // Beam and eye ray both run along (0, 10, 0), so their cross product is zero and normalising
    // it would give no direction. The corner is the to end (0, 20, 0) plus the fallback times 2,
    // which is (0, 20, 2).
    EXPECT_FLOAT_EQ(v[7].y, 20.0f);
    EXPECT_FLOAT_EQ(v[7].z, 2.0f);
    EXPECT_FLOAT_EQ(v[10].z, -2.0f);
    // The cap at the to end, the two triangles of the body, then the cap at the from end. The
    // second segment stays in the same run, so its indices are the same plus 6.
    const uint16_t order[12] = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(m_shader.GetLockedIndices()[i], order[i]);
        EXPECT_EQ(m_shader.GetLockedIndices()[12 + i], order[i] + 6);
    }
}

// Goes through three states in which a builder has to return early: started but no texture set,
// stopped with a texture set, and never started.
TEST_F(ParticleShaderTest, BuildersDoNothingWithoutBuffersOrRun)
{
    // No run set yet this frame.
    Quad();
    EXPECT_EQ(m_shader.GetQueuedTriangles(), 0);
    // TearDown stops the shader once more, so OnRenderStop has to accept a shader that is already
    // stopped.
    m_shader.OnRenderStop(nullptr);
    EXPECT_FALSE(m_shader.HasDeviceResources());
    m_shader.SetTexture(m_texture[0]);
    Quad();
    Segment(D3DXVECTOR3(0.0f, 10.0f, 0.0f), D3DXVECTOR3(4.0f, 10.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    m_shader.AddBillboard(D3DXVECTOR3(0.0f, 0.0f, 0.0f), 1.0f, 1.0f, 0xFFFFFFFFu);
    // The per-frame update also has to cope with missing buffers.
    m_shader.Update(0.016f);
    EXPECT_EQ(m_shader.GetQueuedTriangles(), 0);
    EXPECT_EQ(m_shader.GetRunCount(), 0);
    EXPECT_EQ(Draw(RENDER_PASS_MAIN), 0u);

    AParticleShader unstarted;
    unstarted.SetTexture(m_texture[0]);
    unstarted.AddQuadSimple(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(1.0f, 0.0f, 0.0f),
                            D3DXVECTOR3(0.0f, 1.0f, 0.0f), 0xFFFFFFFFu);
    EXPECT_EQ(unstarted.GetQueuedTriangles(), 0);
}

// Stops the shader that SetUp started, so that the next start creates its buffers anew. The log is
// cleared between the two, leaving the calls of that start.
TEST_F(ParticleShaderTest, BuffersAreDynamicInTheDefaultPool)
{
    m_shader.OnRenderStop(nullptr);
    m_device.ClearCalls();
    m_shader.OnRenderStart(nullptr);
    for (const Gfx::RecordedCall& call : m_device.GetCalls())
        if (call.call == Gfx::DeviceCall::CreateVertexBuffer || call.call == Gfx::DeviceCall::CreateIndexBuffer)
        {
            EXPECT_EQ(call.c, uint32_t(Gfx::Pool::Default));
            // For buffer creation the record holds the size in bytes in a. The 24000 bytes are
            // 12000 indices of 16 bits, three for each of 4000 triangles, the limit that the
            // capacity test approaches.
            EXPECT_EQ(call.a, call.call == Gfx::DeviceCall::CreateVertexBuffer ? 288000u : 24000u);
        }
    // The loop above would pass with no creation call in the log, so the counts are needed as
    // well.
    EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::CreateVertexBuffer), 1u);
    EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::CreateIndexBuffer), 1u);
}

// The shadow pass comes first and draws nothing. Had it emptied the runs, the main pass would have
// no particles left to draw.
TEST_F(ParticleShaderTest, ShadowPassKeepsTheRunsAndTheMainPassDrawsThemWithItsStates)
{
    m_shader.SetBatch(m_texture[0], AParticleShader::BLEND_ADDITIVE);
    Quad();
    EXPECT_EQ(Draw(RENDER_PASS_SHADOW | RENDER_PASS_SCENE_VISIBLE), 0u);
    EXPECT_EQ(m_shader.GetRunCount(), 1);
    ASSERT_EQ(Draw(RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE), 1u);
    bool additiveSeen = false;
    for (const Gfx::RecordedCall& call : m_device.GetCalls())
    {
        // Additive blending is recognised by its destination factor One, which adds the particle
        // to what is already on the target.
        if (call.call == Gfx::DeviceCall::SetRenderState && call.a == Gfx::RS::DestBlend && call.b == Gfx::Blend::One)
            additiveSeen = true;
        if (call.call == Gfx::DeviceCall::DrawIndexedPrimitive)
        {
            EXPECT_EQ(call.a, uint32_t(Gfx::Prim::TriangleList));
            EXPECT_EQ(call.c, 2u); // triangles
        }
    }
    EXPECT_TRUE(additiveSeen);
    const struct
    {
        Gfx::RS::Type state;
        uint32_t value;
    } after[] = {{Gfx::RS::AlphaBlendEnable, 0}, {Gfx::RS::ZWriteEnable, 1}, {Gfx::RS::Lighting, 0}};
    // Reads the states as they stand after Render. Blending left on or depth writing left off
    // would spoil whatever is drawn next.
    for (const auto& s : after)
    {
        // 99 is none of the expected values, so a query that writes nothing fails the check.
        uint32_t value = 99;
        m_device.GetRenderState(s.state, &value);
        EXPECT_EQ(value, s.value) << "render state " << s.state;
    }
    // Alpha mode: texture x diffuse in colour and alpha.
    m_shader.Update(0.0f);
    m_shader.SetTexture(m_texture[1]);
    Quad();
    ASSERT_EQ(Draw(RENDER_PASS_MAIN), 1u);
    // Read after Render has returned, so these are states that Render leaves set on the device.
    uint32_t value = 0;
    m_device.GetTextureStageState(0, Gfx::TSS::AlphaArg2, &value);
    EXPECT_EQ(value, uint32_t(Gfx::TA::Diffuse));
    m_device.GetRenderState(Gfx::RS::SrcBlend, &value);
    EXPECT_EQ(value, uint32_t(Gfx::Blend::SrcAlpha));
}

// Starts with 1 in _41 and adds (2, 3, 4), giving a row of (3, 3, 4). The 1 tells adding from
// overwriting, and _44 must stay 1 for the matrix to remain affine.
TEST(MatrixAddTranslation, AddsToTheTranslationRowAndAnswersIt)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._41 = 1.0f;
    D3DXVECTOR3* row = MatrixAddTranslation(&m, D3DXVECTOR3(2.0f, 3.0f, 4.0f));
    EXPECT_FLOAT_EQ(row->x, 3.0f);
    EXPECT_FLOAT_EQ(m._42, 3.0f);
    EXPECT_FLOAT_EQ(m._43, 4.0f);
    EXPECT_FLOAT_EQ(m._44, 1.0f);
    // The answer points into the matrix itself, so it is valid only as long as the matrix is, and
    // writing through it moves the matrix.
    EXPECT_EQ(static_cast<void*>(row), static_cast<void*>(&m._41));
}

// --- on a real device ------------------------------------------------------------

class ParticleShaderFrameTest : public RenderTest::SceneFrameTest
{
protected:
    // A 64 x 64 picture of four quadrants: red at texel (0, 0), green to its
    // right, blue below, white at (1, 1).
    ATexture* QuadrantTexture()
    {
        // A failed creation is answered with null, which the test asserts against before it
        // attaches the texture to a hook.
        Gfx::Texture* t = nullptr;
        if (Device()->CreateTexture(64, 64, 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &t) != Gfx::Ok)
            return nullptr;
        Gfx::LockedRect locked;
        if (t->LockRect(0, &locked, nullptr, 0) == Gfx::Ok)
        {
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                {
                    // Picked by 2 for the lower half plus 1 for the right half: x = 40, y = 10
                    // gives entry 1, green.
                    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
                    // The pitch is in bytes and may exceed 64 x 4, so the row is found with a byte
                    // pointer before casting to pixels.
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
                        colours[(y >= 32 ? 2 : 0) + (x >= 32 ? 1 : 0)];
                }
            t->UnlockRect(0);
        }
        ATexture* texture = g_pTextureManager->GetTexture("quadrants.tga");
        texture->SetD3DTexture(t);
        t->Release();
        return texture;
    }

    // Static, as the hook takes a plain function. The owner given when attaching arrives as the
    // first argument; here that is the texture.
    static void AddCard(void* owner, void*)
    {
        // c - a + b is the top left: a points right, b up.
        g_pParticleShader->SetTexture(static_cast<ATexture*>(owner));
        g_pParticleShader->AddQuadSimple(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(2.0f, 0.0f, 0.0f),
                                         D3DXVECTOR3(0.0f, 0.0f, 2.0f), 0xFFFFFFFFu);
    }
};

TEST_F(ParticleShaderFrameTest, TheSimpleQuadShowsTexelZeroAtItsCornerMinusAPlusB)
{
    ASSERT_NE(g_pParticleShader, nullptr);
    ATexture* texture = QuadrantTexture();
    ASSERT_NE(texture, nullptr);
    AEventHook hook;
    // The texture doubles as the hook's owner, which is how AddCard receives it without a global.
    hook.AttachRenderScene(texture, &ParticleShaderFrameTest::AddCard, 0);
    // The card's axes run along x and z, so it faces along y, and the camera has to look down that
    // axis to see it square on.
    m_cameras->GetActiveCamera()->SetLookDirection(D3DXVECTOR3(0.0f, -10.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    m_render->UpdateShaders(0.02f);
    // The sky would fill the background, and the search for the card below depends on the clear
    // colour there.
    g_pSkyShader->SetEnabled(false);
    m_render->RenderFrame();
    // Detached before the pixel checks, as a failed assertion there leaves the function early.
    hook.DetachRenderScene();
    const std::vector<uint32_t> p = Front();
    ASSERT_FALSE(p.empty());

    // The card's extent on screen: everything not the clear colour.
    int x0 = Width(), y0 = Height(), x1 = -1, y1 = -1;
    // The box starts inside out, with its minimum at the screen size and its maximum at -1, so the
    // first card pixel sets all four sides. If no pixel is found the extents stay negative and the
    // size assertions fail.
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
            if (!RenderTest::Near(At(p, x, y), 0x282828, 2))
            {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // With more than 40 pixels a side, the quarter points lie at least ten pixels from the card's
    // edges, clear of filtered borders.
    ASSERT_GT(x1 - x0, 40);
    ASSERT_GT(y1 - y0, 40);
    const struct
    {
        float fx, fy;
        uint32_t colour;
    } quarters[] = {{0.25f, 0.25f, 0xFF0000}, {0.75f, 0.25f, 0x00FF00}, {0.25f, 0.75f, 0x0000FF}, {0.75f, 0.75f, 0xFFFFFF}};
    for (const auto& q : quarters)
    {
        // Places the sample relative to the measured box, not the screen: with x0 = 100 and x1 =
        // 200, a fraction of 0.25 reads column 125.
        const int x = x0 + int(float(x1 - x0) * q.fx), y = y0 + int(float(y1 - y0) * q.fy);
        EXPECT_TRUE(RenderTest::Near(At(p, x, y), q.colour, 8)) << std::hex << At(p, x, y) << " at " << std::dec << x
                                                                << "," << y;
    }
}

} // namespace
