// The debug shader: what its queues take and drop, how long records live,
// the shapes it builds, and the lines, boxes, spheres and frozen-frustum
// outline it draws on the real device.
#include <gtest/gtest.h>

#include <cmath>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/OrientedBox.h"
#include "Render/DebugShader.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "SceneFrameTest.h"

namespace
{

const D3DXVECTOR3 kOrigin(0.0f, 0.0f, 0.0f);

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

D3DXQUATERNION NoRotation()
{
    D3DXQUATERNION q;
    D3DXQuaternionIdentity(&q);
    return q;
}

TEST(DebugShaderQueues, WithoutAViewEveryLineIsQueued)
{
    // Without a render manager there is no view to test a line against, so even one at x = 1e6
    // must be queued.
    ASSERT_EQ(g_pRenderManager, nullptr);
    ADebugShader shader;
    EXPECT_EQ(g_pDebugShader, &shader);
    shader.AddLineSingleColour(D3DXVECTOR3(1e6f, 0, 0), D3DXVECTOR3(1e6f, 1, 0), 0xFFFFFFFF, 0.0f);
    EXPECT_EQ(shader.GetLineCount(), 1);
}

TEST(DebugShaderQueues, ShapesQueueTheirLinesAndTriangles)
{
    ADebugShader shader;
    struct Case
    {
        const char* name;
        // Lambdas that capture nothing convert to this pointer type, so each row can hold its own
        // call.
        void (*add)(ADebugShader&);
        int lines;
        int triangles;
    };
    // Boxes have 12 edges, or 6 faces of two triangles. Sphere circles are three circles, 3 * 6 =
    // 18 lines. A hemisphere of 8 has two rings: a fan of 8 and one band of 16. One of 3 has 3 / 4
    // = 0 rings and so no triangles. A sphere is two hemispheres, 2 * 24 = 48, and a capsule of 4
    // is two domes of 4 plus a side of 8. The last triangle has its corners on one line, so it has
    // no area and is dropped.
    const Case cases[] = {
        {"box", [](ADebugShader& s) { s.AddBox(kOrigin, D3DXVECTOR3(1, 2, 3), NoRotation(), 1, 0); }, 12, 0},
        {"bounding box",
         [](ADebugShader& s) { s.AddBoundingBox(ABoundingBox(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1)), 1, 0); },
         12, 0},
        {"oriented box", [](ADebugShader& s) { s.AddOrientedBox(AOrientedBox(), 1, 0); }, 12, 0},
        {"circle", [](ADebugShader& s) { s.AddCircle(kOrigin, 1, D3DXVECTOR3(1, 0, 0), 1, 7, 0); }, 7, 0},
        {"sphere circles", [](ADebugShader& s) { s.AddSphereCircles(kOrigin, 1, 1, 6, 0); }, 18, 0},
        {"axes", [](ADebugShader& s) { s.AddAxes(kOrigin, NoRotation(), 1, 0); }, 3, 0},
        {"quad", [](ADebugShader& s) { s.AddQuad(kOrigin, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), 1, 0); }, 0, 2},
        {"solid box", [](ADebugShader& s) { s.AddSolidBox(kOrigin, D3DXVECTOR3(1, 1, 1), NoRotation(), 1, 0); }, 0,
         12},
        {"cylinder", [](ADebugShader& s) { s.AddCylinder(kOrigin, 1, 2, NoRotation(), 1, 6, 0); }, 0, 12},
        // Rings = segments / 4: a fan, then two triangles a segment per ring.
        {"hemisphere of 8", [](ADebugShader& s) { s.AddHemisphere(kOrigin, 1, NoRotation(), 1, 8, 0); }, 0, 8 + 16},
        {"hemisphere of 4", [](ADebugShader& s) { s.AddHemisphere(kOrigin, 1, NoRotation(), 1, 4, 0); }, 0, 4},
        {"hemisphere of 3", [](ADebugShader& s) { s.AddHemisphere(kOrigin, 1, NoRotation(), 1, 3, 0); }, 0, 0},
        {"sphere", [](ADebugShader& s) { s.AddSphere(kOrigin, 1, 1, 8, 0); }, 0, 48},
        {"bounding sphere", [](ADebugShader& s) { s.AddBoundingSphere(ABoundingSphere(kOrigin, 1), 1, 4, 0); }, 0, 8},
        {"capsule", [](ADebugShader& s) { s.AddCapsule(kOrigin, 1, 2, NoRotation(), 1, 4, 0); }, 0, 8 + 8},
        {"degenerate triangle",
         [](ADebugShader& s) { s.AddTriangle(kOrigin, D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(2, 2, 2), 1, 0); }, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The counts add up over calls, so each shape starts from empty queues.
        shader.Clear();
        c.add(shader);
        EXPECT_EQ(shader.GetLineCount(), c.lines) << c.name;
        EXPECT_EQ(shader.GetTriangleCount(), c.triangles) << c.name;
    }
}

TEST(DebugShaderQueues, ShapesHaveTheirGeometry)
{
    ADebugShader shader;
    D3DXQUATERNION quarter;
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXQuaternionRotationAxis(&quarter, &up, 1.57079632679f);
    // With a length of 2 the turned x axis ends at (1, 2 + 2, 3), the y axis at (1 - 2, 2, 3) and
    // the z axis at (1, 2, 3 + 2).
    shader.AddAxes(D3DXVECTOR3(1, 2, 3), quarter, 2.0f, 0.0f);
    ASSERT_EQ(shader.GetLineCount(), 3);
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // x turns to +y, y to -x, z stays.
    const D3DXVECTOR3 ends[3] = {D3DXVECTOR3(1, 4, 3), D3DXVECTOR3(-1, 2, 3), D3DXVECTOR3(1, 2, 5)};
    for (int i = 0; i < 3; ++i)
    {
        const ADebugShader::Line& line = shader.GetLine(i);
        EXPECT_EQ(line.m_FromColour, colours[i]);
        EXPECT_EQ(line.m_ToColour, colours[i]);
        EXPECT_NEAR(Distance(line.m_To, ends[i]), 0.0f, 1e-5f) << i;
    }

    shader.Clear();
    // The axis is x, so every point keeps x = 5 and lies at distance 2 from the centre in y and z.
    shader.AddCircle(D3DXVECTOR3(5, 0, 0), 2.0f, D3DXVECTOR3(1, 0, 0), 0xFF123456, 12, 0.0f);
    for (int i = 0; i < shader.GetLineCount(); ++i)
    {
        const ADebugShader::Line& line = shader.GetLine(i);
        EXPECT_NEAR(line.m_From.x, 5.0f, 1e-5f);
        EXPECT_NEAR(std::hypot(line.m_From.y, line.m_From.z), 2.0f, 1e-5f);
        if (i > 0)
        {
            // Neighbouring lines must share exactly the same point, so this comparison has no
            // tolerance.
            EXPECT_EQ(line.m_From, shader.GetLine(i - 1).m_To) << "a closed chain";
        }
    }
    // The circle's last point is allowed a small error against its first, unlike the joints in
    // between.
    EXPECT_NEAR(Distance(shader.GetLine(11).m_To, shader.GetLine(0).m_From), 0.0f, 1e-4f);

    shader.Clear();
    shader.AddTriangle(kOrigin, D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(0, 3, 0), 0xFF00FF00, 0.0f);
    ASSERT_EQ(shader.GetTriangleCount(), 1);
    // The normal follows the order of the corners: (2, 0, 0) x (0, 3, 0) is (0, 0, 6), with length
    // 1 it is (0, 0, 1). Swapping two corners would turn it round.
    EXPECT_EQ(shader.GetTriangle(0).m_Normal, D3DXVECTOR3(0, 0, 1));

    // The lower dome of a capsule faces down.
    shader.Clear();
    // The side of length 4 reaches from z = -2 to 2, and each dome of radius 1 adds 1 beyond it,
    // which gives -3 and 3. A lower dome turned upwards would leave the lowest corner at -2.
    shader.AddCapsule(kOrigin, 1.0f, 4.0f, NoRotation(), 1, 4, 0.0f);
    float lowest = 0.0f, highest = 0.0f;
    for (int i = 0; i < shader.GetTriangleCount(); ++i)
        for (const D3DXVECTOR3& corner : shader.GetTriangle(i).m_Corners)
        {
            lowest = std::min(lowest, corner.z);
            highest = std::max(highest, corner.z);
        }
    EXPECT_NEAR(lowest, -3.0f, 1e-5f);
    EXPECT_NEAR(highest, 3.0f, 1e-5f);
}

// Draws through the scene frame fixture, with the camera at y = -20 looking along +y. On the
// screen x then runs to the right and z upwards.
class DebugShaderTest : public RenderTest::SceneFrameTest
{
protected:
    void SetUp() override
    {
        RenderTest::SceneFrameTest::SetUp();
        // Without a renderer there is no camera or frustum to set up, so the rest is left out.
        if (!m_render)
            return;
        ASSERT_NE(g_pDebugShader, nullptr);
        m_cameras->GetActiveCamera()->LookAt(D3DXVECTOR3(0, -20, 0), kOrigin);
        // Shapes are tested against the frustum when they are added, before a frame has run, so it
        // has to match the new camera already.
        m_render->GetFrustum()->UpdateFromCamera();
    }

    // Renders one frame without letting time pass, so only records whose lifetime has already run
    // out go away.
    void Frame()
    {
        m_render->UpdateShaders(0.0f);
        m_render->RenderFrame();
    }
};

TEST_F(DebugShaderTest, QueuesDropWhatIsOutOfViewOrOverTheirSize)
{
    ADebugShader& shader = *g_pDebugShader;
    // y = -40 is behind the camera at y = -20. The lifetime of 100 rules out age as the reason
    // that the queues stay empty.
    shader.AddLineSingleColour(D3DXVECTOR3(0, -40, 0), D3DXVECTOR3(1, -40, 0), 0xFFFFFFFF, 100.0f);
    shader.AddTriangle(D3DXVECTOR3(0, -40, 0), D3DXVECTOR3(1, -40, 0), D3DXVECTOR3(0, -40, 1), 0xFFFFFFFF, 100.0f);
    EXPECT_EQ(shader.GetLineCount(), 0) << "behind the camera";
    EXPECT_EQ(shader.GetTriangleCount(), 0);

    // Adds one line too many, each with its own colour. The last slot must hold the colour of line
    // MAX_LINES - 1, which shows that a full queue refuses the new line and does not replace an
    // old one.
    for (int i = 0; i < ADebugShader::MAX_LINES + 1; ++i)
        shader.AddLineSingleColour(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, float(i) * 0.001f), 0xFF000000 + uint32_t(i),
                                   0.0f);
    ASSERT_EQ(shader.GetLineCount(), ADebugShader::MAX_LINES);
    EXPECT_EQ(shader.GetLine(ADebugShader::MAX_LINES - 1).m_FromColour, 0xFF000000u + ADebugShader::MAX_LINES - 1);
    for (int i = 0; i < ADebugShader::MAX_TRIANGLES + 1; ++i)
        shader.AddTriangle(kOrigin, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1), 0xFF00FF00, 0.0f);
    EXPECT_EQ(shader.GetTriangleCount(), ADebugShader::MAX_TRIANGLES);
    Frame();
    EXPECT_EQ(shader.GetLineCount(), 0);
    EXPECT_EQ(shader.GetTriangleCount(), 0);
}

TEST_F(DebugShaderTest, RecordsLiveTheirLifetimeAndNotInTheShadowPass)
{
    ADebugShader& shader = *g_pDebugShader;
    shader.AddLineSingleColour(D3DXVECTOR3(-5, 0, 0), D3DXVECTOR3(5, 0, 0), 0xFFFF0000, 0.0f);
    shader.AddLineSingleColour(D3DXVECTOR3(-5, 0, 3), D3DXVECTOR3(5, 0, 3), 0xFF00FF00, 0.25f);

    // The scene-visible bit is set along with the shadow bit, so the shader has to turn away on
    // the shadow bit itself. If it removed records here, a line with lifetime 0 would be gone
    // before the main pass drew it.
    ARenderSceneEvent shadowPass(m_render->GetFrustum(), nullptr, RENDER_PASS_SHADOW | RENDER_PASS_SCENE_VISIBLE,
                                 nullptr);
    shader.Render(&shadowPass);
    EXPECT_EQ(shader.GetLineCount(), 2) << "the shadow pass draws and removes nothing";

    Frame();
    std::vector<uint32_t> first = Front();
    EXPECT_GT(CountNear(first, 0, 0, Width(), Height(), 0xFF0000, 8), 50) << "lifetime 0 is drawn once";
    ASSERT_EQ(shader.GetLineCount(), 1);

    // Takes the green line from 0.25 to 0.05. The update and the render are called directly
    // because Frame lets no time pass.
    m_render->UpdateShaders(0.2f);
    m_render->RenderFrame();
    std::vector<uint32_t> second = Front();
    EXPECT_EQ(CountNear(second, 0, 0, Width(), Height(), 0xFF0000, 8), 0) << "and only once";
    EXPECT_EQ(shader.GetLineCount(), 1) << "0.05 s left";

    // 0.05 - 0.2 is below 0, yet the line is still drawn: records are removed after drawing, so
    // each one appears at least once.
    m_render->UpdateShaders(0.2f);
    m_render->RenderFrame();
    EXPECT_GT(CountNear(Front(), 0, 0, Width(), Height(), 0x00FF00, 8), 50) << "drawn in the frame it ran out";
    EXPECT_EQ(shader.GetLineCount(), 0);
}

TEST_F(DebugShaderTest, LinesBoxesAndSpheresAppearInTheirColours)
{
    ADebugShader& shader = *g_pDebugShader;
    // Each shape has its own colour and its own part of the screen. Checking that a colour is
    // missing from the opposite half catches a mirrored or shifted picture, which a count of the
    // whole frame would not.
    shader.AddLineSingleColour(D3DXVECTOR3(-6, 0, 4), D3DXVECTOR3(6, 0, 4), 0xFFFF0000, 0.0f);
    shader.AddSolidBox(D3DXVECTOR3(-3, 0, 0), D3DXVECTOR3(1, 1, 1), NoRotation(), 0xFF00FF00, 0.0f);
    shader.AddSphere(D3DXVECTOR3(3, 0, 0), 1.2f, 0xFF0000FF, 8, 0.0f);
    shader.AddBox(D3DXVECTOR3(0, 0, -4), D3DXVECTOR3(2, 1, 1), NoRotation(), 0xFFFFFF00, 0.0f);
    Frame();
    const std::vector<uint32_t> frame = Front();
    const int w = Width(), h = Height();
    EXPECT_GT(CountNear(frame, 0, 0, w, h / 2, 0xFF0000, 8), 200) << "the line above the middle";
    EXPECT_GT(CountNear(frame, 0, 0, w / 2, h, 0x00FF00, 8), 2000) << "the box on the left";
    // The numbers are the left, top, right and bottom edges of the area, not its size: w / 2 to w
    // is the right half.
    EXPECT_EQ(CountNear(frame, w / 2, 0, w, h, 0x00FF00, 8), 0);
    EXPECT_GT(CountNear(frame, w / 2, 0, w, h, 0x0000FF, 8), 2000) << "the sphere on the right";
    EXPECT_EQ(CountNear(frame, 0, 0, w / 2, h, 0x0000FF, 8), 0);
    EXPECT_GT(CountNear(frame, 0, h / 2, w, h, 0xFFFF00, 8), 100) << "the outline box below the middle";
    EXPECT_EQ(CountNear(frame, 0, 0, w, h / 2, 0xFFFF00, 8), 0);
}

TEST_F(DebugShaderTest, FrozenFrustumShowsItsOutline)
{
    // The frustum still follows the camera, so the next frame gives it these planes. The far plane
    // at 30 is short enough to be seen whole from the side later.
    m_cameras->GetActiveCamera()->SetPlanes(1.0f, 30.0f);
    Frame();
    EXPECT_EQ(CountNear(Front(), 0, 0, Width(), Height(), 0x00FF00, 8), 0) << "no outline while it follows";

    // Frozen before the camera moves, so the frustum keeps the old view from y = -20. The camera
    // then steps aside, and its far plane of 200 takes in the whole old volume.
    m_render->GetFrustum()->SetFrozen(true);
    m_cameras->GetActiveCamera()->LookAt(D3DXVECTOR3(40, -40, 30), D3DXVECTOR3(0, -5, 0));
    m_cameras->GetActiveCamera()->SetPlanes(1.0f, 200.0f);
    Frame();
    const std::vector<uint32_t> frame = Front();
    // Near edges, far edges and cross-sections have different colours, so each part of the outline
    // is checked by itself.
    EXPECT_GT(CountNear(frame, 0, 0, Width(), Height(), 0x00FFFF, 8), 50) << "near edges";
    EXPECT_GT(CountNear(frame, 0, 0, Width(), Height(), 0x00FF64, 8), 50) << "far edges";
    EXPECT_GT(CountNear(frame, 0, 0, Width(), Height(), 0x00FF00, 8), 100) << "cross-sections";
    m_render->GetFrustum()->SetFrozen(false);
}

} // namespace
