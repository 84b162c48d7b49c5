// Debug drawing through a debug shader without a view, which queues every
// line and triangle it is given.
#include <gtest/gtest.h>

#include <algorithm>

#include "PhysicsTestSupport.h"
#include "Render/DebugShader.h"

namespace
{

using QuillTest::PhysicsFixture;

// The manager is never handed a shader: it draws through g_pDebugShader, which the member shader
// sets when it is constructed. The counts grow until Clear is called, so each check clears the
// queue first.
class PhysicsDebugDraw : public PhysicsFixture
{
protected:
    float LineLength(int i) const
    {
        const ADebugShader::Line& line = m_Shader.GetLine(i);
        const D3DXVECTOR3 d = line.m_To - line.m_From;
        return D3DXVec3Length(&d);
    }

    ADebugShader m_Shader;
};

TEST_F(PhysicsDebugDraw, ObjectsAreDrawnByShape)
{
    APhysicsObjectCreateData capsuleData;
    capsuleData.m_Position = D3DXVECTOR3(0, 0, 5);
    capsuleData.m_fRadius = 0.5f;
    capsuleData.m_fLength = 2.0f;
    capsuleData.m_bDynamic = true;
    struct Case
    {
        const char* name;
        APhysicsObject* object;
        // A dynamic sphere gives 3 * 16 + 3 = 51 lines, the last three being its axes. The static
        // box has its 12 edges and no axes. A capsule's body is made of triangles, so its axes are
        // its only lines.
        int lines;
        bool triangles;
        float axisLength; // of the last three lines; 0 without axes
    } cases[] = {
        {"sphere", Sphere({0, 0, 0}, 0.25f, true), 3 * 16 + 3, false, 1.0f},
        {"box", Box({3, 0, 0}, {1, 2, 3}, false), 12, false, 0.0f},
        {"capsule", Make(&APhysicsManager::CreateCapsuleObject, capsuleData), 3, true, 2.0f},
        {"no shape", Sphere({0, 0, 0}, -1.0f, true), 0, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        m_Shader.Clear();
        m_Manager.DrawObject(c.object);
        EXPECT_EQ(m_Shader.GetLineCount(), c.lines) << c.name;
        EXPECT_EQ(m_Shader.GetTriangleCount() > 0, c.triangles) << c.name;
        if (c.axisLength > 0.0f)
        {
            // The axes are drawn last, so they are the final three lines, whatever the shape put
            // in front of them.
            for (int i = c.lines - 3; i < c.lines; ++i)
                EXPECT_NEAR(LineLength(i), c.axisLength, 1e-5f) << c.name;
        }
    }
    // The box's own edges: side lengths 2, 4 and 6.
    m_Shader.Clear();
    m_Manager.DrawObject(cases[1].object);
    float longest = 0.0f;
    for (int i = 0; i < m_Shader.GetLineCount(); ++i)
        longest = std::max(longest, LineLength(i));
    EXPECT_NEAR(longest, 6.0f, 1e-5f);
}

TEST_F(PhysicsDebugDraw, ColourComesFromTheAddressAndShowsTouches)
{
    APhysicsObject* object = Box({0, 0, 0}, {1, 1, 1}, true);
    const uintptr_t address = reinterpret_cast<uintptr_t>(object);
    // The remainders keep red below 50, green below 150 and blue below 255. An address of 1000
    // would give 0, 50 and 105, that is 0xFF003269. A touch adds 200 to red, at most 249 in all,
    // so the sum never carries into alpha; the example becomes 0xFFC83269.
    const uint32_t expected = 0xFF000000u | uint32_t(address * 123u % 50u) << 16 |
                              uint32_t(address * 77u % 150u) << 8 | uint32_t(address * 33u % 255u);
    EXPECT_EQ(GetPhysicsDebugColour(object), expected);
    object->SetFlag(PHYSICS_TOUCHED_LAST_STEP, true);
    EXPECT_EQ(GetPhysicsDebugColour(object), expected + (200u << 16));
    m_Manager.DrawObject(object);
    ASSERT_GT(m_Shader.GetLineCount(), 0);
    EXPECT_EQ(m_Shader.GetLine(0).m_FromColour, expected + (200u << 16));
}

TEST_F(PhysicsDebugDraw, JointsShowTheirAnchorsAndAxes)
{
    APhysicsObject* parent = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsJointData data;
    data.m_Anchor = D3DXVECTOR3(0, 0, -1.5f);
    data.m_Axis1 = D3DXVECTOR3(0, 0, 1);
    data.m_Axis2 = D3DXVECTOR3(1, 0, 0);
    struct Case
    {
        int type;
        int spheres;
        int lines;
    } cases[] = {
        {PHYSICS_JOINT_HINGE2, 2, 2}, {PHYSICS_JOINT_BALL, 2, 0},    {PHYSICS_JOINT_HINGE, 2, 1},
        {PHYSICS_JOINT_SLIDER, 0, 1}, {PHYSICS_JOINT_SLIDER2, 2, 1}, {PHYSICS_JOINT_FIXED, 0, 0},
    };
    // One sphere's triangle count, to count spheres by.
    m_Shader.AddSphere(D3DXVECTOR3(0, 0, 0), 0.1f, 0, 8, 0.0f);
    // Spheres reach the shader as plain triangles, so the number of anchors is found by dividing
    // by this count. That works only while the 8 passed above matches the detail DrawJoints uses
    // for its anchors.
    const int perSphere = m_Shader.GetTriangleCount();
    ASSERT_GT(perSphere, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // A fresh child for each case has just the one joint. The parent gathers a joint per pass,
        // but only the child's joints are drawn.
        APhysicsObject* child = Sphere({0, 0, -2}, 0.5f, true);
        m_Manager.CreateJoint(c.type, child, parent, data);
        m_Shader.Clear();
        m_Manager.DrawJoints(child);
        EXPECT_EQ(m_Shader.GetTriangleCount(), c.spheres * perSphere);
        ASSERT_EQ(m_Shader.GetLineCount(), c.lines);
        if (c.lines == 0)
            continue;
        // Axis 1 from anchor 1, or from body 1 without an anchor.
        const ADebugShader::Line& axis1 = m_Shader.GetLine(0);
        // Axis lines are 3 long. With an anchor the first runs from z = -1.5 to 1.5; the plain
        // slider has no anchor and starts at the child's centre, from z = -2 to 1.
        const D3DXVECTOR3 from = c.spheres ? data.m_Anchor : D3DXVECTOR3(0, 0, -2);
        EXPECT_NEAR(axis1.m_From.z, from.z, 1e-5f);
        EXPECT_NEAR(axis1.m_To.z, from.z + 3.0f, 1e-5f);
        EXPECT_EQ(axis1.m_FromColour, 0xFFFFFF00u);
        if (c.lines == 2)
        {
            EXPECT_NEAR(m_Shader.GetLine(1).m_To.x, 3.0f, 1e-5f);
            EXPECT_EQ(m_Shader.GetLine(1).m_FromColour, 0xFF00FFFFu);
        }
    }
    // Anchor 1 green, anchor 2 red.
    APhysicsObject* child = Sphere({0, 0, -2}, 0.5f, true);
    m_Manager.CreateJoint(PHYSICS_JOINT_BALL, child, parent, data);
    m_Shader.Clear();
    m_Manager.DrawJoints(child);
    EXPECT_EQ(m_Shader.GetTriangle(0).m_Colour, 0xFF00FF00u);
    // The first sphere fills the triangles from 0 to perSphere - 1, so this index is the first
    // triangle of the second sphere.
    EXPECT_EQ(m_Shader.GetTriangle(perSphere).m_Colour, 0xFFFF0000u);
}

TEST_F(PhysicsDebugDraw, NothingWithoutTheShader)
{
    APhysicsObject* child = Sphere({0, 0, -2}, 0.5f, true);
    m_Manager.CreateJoint(PHYSICS_JOINT_BALL, child, nullptr, APhysicsJointData());
    {
        // Destroying a second shader leaves the global pointer null although m_Shader is still
        // alive. The draw calls must then return quietly, and m_Shader must stay empty.
        ADebugShader other;
    }
    ASSERT_EQ(g_pDebugShader, nullptr);
    m_Manager.DrawObject(child);
    m_Manager.DrawJoints(child);
    EXPECT_EQ(m_Shader.GetLineCount(), 0);
    EXPECT_EQ(m_Shader.GetTriangleCount(), 0);
}

} // namespace
