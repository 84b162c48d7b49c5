// Debug drawing of physics objects and joints through the debug shader.
#include "Gimbrel/Geometry.h"
#include "Physics/PhysicsManager.h"
#include "Physics/Slider2.h"
#include "Render/DebugShader.h"

namespace
{

// Circles are lines; solid shapes are triangles, of which the shader holds
// fewer.
constexpr int kCircleSegments = 16;
constexpr int kSolidSegments = 8;
// Scales the axes with the shape: a sphere of radius 0.5 passes 4 * 0.5 = 2 to AddAxes, so the
// axes are not hidden inside it.
constexpr float kAxisRadii = 4.0f;
constexpr float kJointAxisLength = 3.0f;
// The second anchor's ball is the smaller one, so while a joint holds exactly it lies wholly
// inside the first. It breaks the surface once the anchors are more than 0.1 - 0.07 = 0.03 apart,
// which makes joint error visible.
constexpr float kAnchor1Radius = 0.1f;
constexpr float kAnchor2Radius = 0.07f;
constexpr uint32_t kAnchor1Colour = 0xFF00FF00;
constexpr uint32_t kAnchor2Colour = 0xFFFF0000;
constexpr uint32_t kAxis1Colour = 0xFFFFFF00;
constexpr uint32_t kAxis2Colour = 0xFF00FFFF;

// What a joint shows; each part only where its kind has it.
struct AJointView
{
    // A vector means something only when its flag is set. The zero defaults matter all the same,
    // because DrawJoint converts m_Anchor1 before it tests the flag.
    bool m_bAnchor1 = false, m_bAnchor2 = false, m_bAxis1 = false, m_bAxis2 = false;
    dVector3 m_Anchor1 = {0, 0, 0, 0}, m_Anchor2 = {0, 0, 0, 0};
    dVector3 m_Axis1 = {0, 0, 0, 0}, m_Axis2 = {0, 0, 0, 0};
};

// Reads the anchors and axes out of a joint with the getters of its own kind, since ODE has no
// getter that serves all kinds. A kind without a case comes back with every flag false, so
// DrawJoint draws nothing for it. The joint must not be null.
AJointView ViewJoint(dJointID joint)
{
    AJointView view;
    // The anchor getters share one signature, so each kind passes its own pair here. Both flags
    // are set together: a kind has either two anchors or none.
    auto anchors = [&view](void (*get1)(dJointID, dVector3), void (*get2)(dJointID, dVector3), dJointID j) {
        get1(j, view.m_Anchor1);
        get2(j, view.m_Anchor2);
        view.m_bAnchor1 = view.m_bAnchor2 = true;
    };
    // Slider2 is told apart by its own test before the switch, which has no case for it.
    if (dJointIsSlider2(joint))
    {
        anchors(&dJointGetSlider2Anchor, &dJointGetSlider2Anchor2, joint);
        dJointGetSlider2Axis(joint, view.m_Axis1);
        view.m_bAxis1 = true;
        return view;
    }
    switch (dJointGetType(joint))
    {
    case dJointTypeBall: anchors(&dJointGetBallAnchor, &dJointGetBallAnchor2, joint); break;
    case dJointTypeHinge:
        anchors(&dJointGetHingeAnchor, &dJointGetHingeAnchor2, joint);
        dJointGetHingeAxis(joint, view.m_Axis1);
        view.m_bAxis1 = true;
        break;
    case dJointTypeSlider:
        dJointGetSliderAxis(joint, view.m_Axis1);
        view.m_bAxis1 = true;
        break;
    case dJointTypeUniversal:
        anchors(&dJointGetUniversalAnchor, &dJointGetUniversalAnchor2, joint);
        dJointGetUniversalAxis1(joint, view.m_Axis1);
        dJointGetUniversalAxis2(joint, view.m_Axis2);
        view.m_bAxis1 = view.m_bAxis2 = true;
        break;
    case dJointTypeHinge2:
        anchors(&dJointGetHinge2Anchor, &dJointGetHinge2Anchor2, joint);
        dJointGetHinge2Axis1(joint, view.m_Axis1);
        dJointGetHinge2Axis2(joint, view.m_Axis2);
        view.m_bAxis1 = view.m_bAxis2 = true;
        break;
    case dJointTypeAMotor:
        // Both axes are shown or neither: a motor with one axis leaves the view empty.
        if (dJointGetAMotorNumAxes(joint) >= 2)
        {
            dJointGetAMotorAxis(joint, 0, view.m_Axis1);
            dJointGetAMotorAxis(joint, 1, view.m_Axis2);
            view.m_bAxis1 = view.m_bAxis2 = true;
        }
        break;
    default: break;
    }
    return view;
}

} // namespace

// Derives a colour from the object's address, so an object keeps its colour from frame to frame.
// Address 4096 gives red 8, green 92 and blue 18, or 0xFF085C12; a touch in the last step lifts
// red to 208, or 0xFFD05C12. Red stays below 250, green below 150 and blue below 255, so no
// channel spills into the next one. The object must not be null.
uint32_t GetPhysicsDebugColour(const APhysicsObject* object)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(object);
    uint32_t red = uint32_t(address * 123u % 50u);
    const uint32_t green = uint32_t(address * 77u % 150u);
    const uint32_t blue = uint32_t(address * 33u % 255u);
    if (object->HasFlag(PHYSICS_TOUCHED_LAST_STEP))
        red += 200;
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

void APhysicsManager::DrawObject(const APhysicsObject* object) const
{
    ADebugShader* shader = g_pDebugShader;
    dGeomID geom = object ? object->GetGeom() : nullptr;
    if (!shader || !geom)
        return;
    const uint32_t colour = GetPhysicsDebugColour(object);
    const D3DXVECTOR3 position = VectorFromOde(dGeomGetPosition(geom));
    const D3DXQUATERNION rotation = object->GetOrientation();
    switch (dGeomGetClass(geom))
    {
    case dSphereClass:
    {
        const float radius = float(dGeomSphereGetRadius(geom));
        shader->AddSphereCircles(position, radius, colour, kCircleSegments, 0.0f);
        shader->AddAxes(position, rotation, kAxisRadii * radius, 0.0f);
        break;
    }
    case dBoxClass:
    {
        AOrientedBox box;
        GetOrientedBox(object, &box);
        shader->AddOrientedBox(box, colour, 0.0f);
        break;
    }
    case dCapsuleClass:
    {
        dReal radius, length;
        dGeomCapsuleGetParams(geom, &radius, &length);
        shader->AddCapsule(position, float(radius), float(length), rotation, colour, kSolidSegments, 0.0f);
        shader->AddAxes(position, rotation, kAxisRadii * float(radius), 0.0f);
        break;
    }
    default:
    {
        // ODE orders the box as min x, max x, min y, max y, min z, max z, so the even entries form
        // the low corner and the odd ones the high corner. The sphere drawn with it uses the
        // object's own radius, the one CollideObjects tests first.
        dReal aabb[6];
        dGeomGetAABB(geom, aabb);
        const ABoundingBox box{D3DXVECTOR3(float(aabb[0]), float(aabb[2]), float(aabb[4])),
                               D3DXVECTOR3(float(aabb[1]), float(aabb[3]), float(aabb[5]))};
        shader->AddBoundingBox(box, colour, 0.0f);
        shader->AddBoundingSphere(ABoundingSphere(position, object->GetRadius()), colour, kSolidSegments, 0.0f);
        break;
    }
    }
}

void APhysicsManager::DrawJoint(dJointID joint) const
{
    ADebugShader* shader = g_pDebugShader;
    if (!shader || !joint)
        return;
    const AJointView view = ViewJoint(joint);
    const D3DXVECTOR3 anchor1 = VectorFromOde(view.m_Anchor1);
    if (view.m_bAnchor1)
        shader->AddSphere(anchor1, kAnchor1Radius, kAnchor1Colour, kSolidSegments, 0.0f);
    if (view.m_bAnchor2)
        shader->AddSphere(VectorFromOde(view.m_Anchor2), kAnchor2Radius, kAnchor2Colour, kSolidSegments, 0.0f);
    // Kinds without an anchor show their axes from body 1.
    D3DXVECTOR3 origin = anchor1;
    // A joint with neither an anchor nor a first body keeps the zero vector, so its axes start at
    // the world origin.
    if (!view.m_bAnchor1)
        if (dBodyID body = dJointGetBody(joint, 0))
            origin = VectorFromOde(dBodyGetPosition(body));
    if (view.m_bAxis1)
        shader->AddLineSingleColour(origin, origin + VectorFromOde(view.m_Axis1) * kJointAxisLength, kAxis1Colour,
                                    0.0f);
    if (view.m_bAxis2)
        shader->AddLineSingleColour(origin, origin + VectorFromOde(view.m_Axis2) * kJointAxisLength, kAxis2Colour,
                                    0.0f);
}

// Draws the joints attached to the object's body; an object without a body has none. A joint
// between two bodies is drawn twice if this is called for both.
void APhysicsManager::DrawJoints(const APhysicsObject* object) const
{
    dBodyID body = object ? object->GetBody() : nullptr;
    if (!body)
        return;
    for (int i = 0, count = dBodyGetNumJoints(body); i < count; ++i)
        DrawJoint(dBodyGetJoint(body, i));
}
