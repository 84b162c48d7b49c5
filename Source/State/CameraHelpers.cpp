/*
 * Works out where the scene camera stands and looks, either behind a followed unit or along a path
 * of nodes, and hands the result to PlaceCamera. In the chase helper, Zoom, Yaw and Pitch change
 * stored values; Update then turns the heading and pitch if following is on and builds the camera
 * position from them. In the fly-by helper, Start must find a path first; Update then places the
 * camera at the current curve parameter, advances it by speed, and NextSegment moves on to the
 * next pair of nodes. Neither helper holds a camera itself.
 */
#include "State/CameraHelpers.h"

#include <cmath>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "State/CameraManager.h"
#include "State/StateConVars.h"
#include "Unit/Unit.h"
#include "Unit/UnitActiveGhost.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CREATABLE(AThirdPersonCameraHelper, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(AFlybyCameraHelper, Gimbrel::TObject)

namespace
{

using Set = float[AThirdPersonCameraHelper::PARAMETER_COUNT];

// By index: heights at zoom 0 and 1, back distance, heading offset, mouse
// rates, pitch limits, turn speeds and accelerations, followed slope.
const Set kParameterSets[AThirdPersonCameraHelper::kSetCount] = {
    {4.0f, 50.0f, 1.0f, 2.0f, 0.0f, 1.0f / 600.0f, 0.004f, 0.0015f, 0.2f, 0.349066f, -0.2f, 0.7f, 2.1f, 0.174533f,
     1.5f, 1.5f, 1.0f, 0.0f, 0.0f, 0.0f},
    {4.0f, 50.0f, 1.0f, 2.0f, 0.0f, 1.0f / 600.0f, 0.004f, 0.0015f, 0.2f, 0.349066f, -0.2f, 0.2f, 3.0f, 0.25f, 2.5f,
     2.5f, 1.0f, 0.0f, 0.0f, 0.0f},
    {4.0f, 50.0f, 1.0f, 2.0f, 0.0f, 1.0f / 600.0f, 0.004f, 0.0015f, 0.2f, 0.349066f, -0.2f, 0.2f, 3.0f, 0.25f, 2.5f,
     4.0f, 20.0f, -0.25f, 0.3f, 0.01f},
};

constexpr float kInteriorTangent = 0.5f;
constexpr float kEndTangent = 0.6f;
// Shortest travel between two updates that still gives a view direction. Below it the previous
// direction is kept, since dividing by a near-zero distance would make the view jump.
constexpr float kMinMove = 0.001f;

bool Finite(const D3DXVECTOR3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

float MoveToward(float value, float goal, float step)
{
    // A NaN value or goal fails both comparisons and the value comes back unchanged.
    if (value < goal)
        return std::fmin(value + step, goal);
    if (value > goal)
        return std::fmax(value - step, goal);
    return value;
}

bool PlaceCamera(const D3DXVECTOR3& position, const D3DXVECTOR3& direction)
{
    // Without a manager or with a non-finite position the camera is left wholly untouched, unlike
    // the bad direction below, which still moves it.
    if (!g_pCameraManager || !Finite(position))
        return false;
    ACamera* camera = g_pCameraManager->GetActiveCamera();
    const float length = D3DXVec3Length(&direction);
    // The horizontal part is compared with the total length, so the test does not depend on scale:
    // the direction must lean more than about 0.0001 radians from the vertical. SetLookDirection
    // needs that to find a right vector.
    const bool usable = Finite(direction) && length > 1e-6f &&
                        direction.x * direction.x + direction.y * direction.y > 1e-8f * length * length;
    if (!usable)
    {
        // Keep the orientation, take the position.
        D3DXMATRIX m = camera->GetMatrix();
        m._41 = position.x;
        m._42 = position.y;
        m._43 = position.z;
        camera->SetMatrix(m);
        return false;
    }
    camera->SetLookDirection(position, direction / length);
    return true;
}

// ---------------------------------------------------------------------------
// Chase camera

const float* AThirdPersonCameraHelper::GetParameterSet(int version)
{
    // Out-of-range versions take the nearest set: -1 gives set 0, 7 gives set 2.
    return kParameterSets[version < 0 ? 0 : version >= kSetCount ? kSetCount - 1 : version];
}

// The parameter set is chosen once, here. A later change of the console variable reaches only
// helpers created after it.
AThirdPersonCameraHelper::AThirdPersonCameraHelper()
    : m_Heading(0.0f, 1.0f), m_pSet(GetParameterSet(g_CamVersion.GetInt())), m_Zoom(0.5f), m_bFollowHeading(false),
      m_bSnap(false), m_TurnSpeed(0.0f), m_Pitch(0.0f), m_SmoothedSlope(0.0f)
{
}

AThirdPersonCameraHelper::~AThirdPersonCameraHelper() = default;

void AThirdPersonCameraHelper::SetTarget(AUnit* unit)
{
    const AUnitId id = unit ? unit->GetId() : AUnitId();
    // A new target makes TurnHeading jump straight behind it instead of swinging round from the
    // old unit's heading.
    m_bSnap = !(id == m_Target);
    m_Target = id;
}

void AThirdPersonCameraHelper::Zoom(float units)
{
    // At 1/600 per unit, an input of 120 moves the zoom by 0.2 of its range.
    m_Zoom = Clamp(m_Zoom + units * m_pSet[ZOOM_PER_WHEEL], 0.0f, 1.0f);
}

void AThirdPersonCameraHelper::Yaw(float mouseX)
{
    Vec2Rotate(&m_Heading, mouseX * m_pSet[YAW_PER_MOUSE]);
}

void AThirdPersonCameraHelper::Pitch(float mouseY)
{
    // Without inversion a positive mouseY lowers the pitch, and a positive pitch raises the view.
    const float sign = g_InvertLook.GetBool() ? 1.0f : -1.0f;
    m_Pitch = Clamp(m_Pitch + sign * m_pSet[PITCH_PER_MOUSE] * mouseY, m_pSet[PITCH_MIN], m_pSet[PITCH_MAX]);
}

// Swings the heading toward the unit's forward direction on the ground plane. The cross product
// gives the side to turn to, the dot product tells whether the unit faces away from the heading,
// and the turn speed is kept between calls so that it can build up.
void AThirdPersonCameraHelper::TurnHeading(AUnit* unit, float dt)
{
    if (!unit->IsKindOf<ACLUnitActive>())
        return;
    D3DXVECTOR3 forward;
    static_cast<ACLUnitActive*>(unit)->GetForwardVector(&forward);
    D3DXVECTOR2 f(forward.x, forward.y);
    const float length = D3DXVec2Length(&f);
    // A unit pointing almost straight up or down has no usable ground direction. Written as a
    // negated test so that NaN is refused too.
    if (!(length > 0.01f))
        return;
    f /= length;
    Vec2Rotate(&f, m_pSet[HEADING_OFFSET]);
    if (m_bSnap)
    {
        m_Heading = f;
        m_TurnSpeed = 0.0f;
        return;
    }
    // Rounding can push the sine just past 1, where asin would return NaN.
    const float s = Clamp(f.y * m_Heading.x - f.x * m_Heading.y, -1.0f, 1.0f);
    const float c = f.y * m_Heading.y + f.x * m_Heading.x;
    const float angle = std::asin(s);
    // Exactly behind, the angle is 0 with no side to turn to: turn one way
    // rather than stay reversed for ever.
    const float sign = angle != 0.0f ? Sign(angle) : (c < 0.0f ? 1.0f : 0.0f);
    // Full speed when facing away, otherwise blended by angle. With set 0, half of the full-speed
    // angle gives 0.7 + 1.4 * 0.5 = 1.4 radians per second.
    const float wanted = c < 0.0f ? m_pSet[TURN_FULL]
                                  : m_pSet[TURN_ALIGNED] + (m_pSet[TURN_FULL] - m_pSet[TURN_ALIGNED]) *
                                                               Clamp(std::fabs(angle) / m_pSet[TURN_FULL_ANGLE], 0.0f, 1.0f);
    // Speeding up is limited by the acceleration, while slowing down takes effect at once.
    if (wanted > m_TurnSpeed)
    {
        const D3DXVECTOR3 velocity = unit->GetVelocity();
        const float acceleration = MapRangeClamped(0.0f, m_pSet[TURN_ACCEL_SPEED], D3DXVec3Length(&velocity),
                                                   m_pSet[TURN_ACCEL_SLOW], m_pSet[TURN_ACCEL_FAST]);
        m_TurnSpeed = std::fmin(m_TurnSpeed + acceleration * dt, wanted);
    }
    else
        m_TurnSpeed = wanted;
    float step = m_TurnSpeed * dt;
    // Stops the heading from swinging past the unit. When facing away there is no cap, because
    // asin folds the angle: at 170 degrees off it reports 10, which is not the turn that remains.
    if (c >= 0.0f)
        step = std::fmin(step, std::fabs(angle));
    Vec2Rotate(&m_Heading, step * sign);
}

void AThirdPersonCameraHelper::FollowSlope(AUnit* unit, float dt)
{
    if (!unit->IsKindOf<ACLUnitActive>())
        return;
    D3DXVECTOR3 forward;
    static_cast<ACLUnitActive*>(unit)->GetForwardVector(&forward);
    // Keeps asin within its domain. Sets 0 and 1 have both limits at 0, so there the pitch simply
    // returns to level; set 2 follows slopes up to a forward z of 0.3.
    const float z = Clamp(forward.z, m_pSet[SLOPE_MIN], m_pSet[SLOPE_MAX]);
    m_SmoothedSlope += (std::asin(z) - m_SmoothedSlope) * m_pSet[SLOPE_SMOOTHING];
    m_Pitch = MoveToward(m_Pitch, m_SmoothedSlope, m_pSet[PITCH_RETURN_RATE] * dt);
}

void AThirdPersonCameraHelper::Update(float dt)
{
    // The unit is looked up by id on each update and no pointer is kept between frames. An early
    // return leaves a pending snap in place for a later update.
    AUnit* unit = FindUnit(m_Target);
    const ABoundingSphere* sphere = unit ? unit->GetPosition() : nullptr;
    if (!sphere)
        return;
    if (m_bFollowHeading)
    {
        TurnHeading(unit, dt);
        FollowSlope(unit, dt);
    }
    // A heading this short would put the camera almost directly above the target, with no clear
    // side to look from.
    if (m_Heading.x * m_Heading.x + m_Heading.y * m_Heading.y < 0.01f)
        return;
    const D3DXVECTOR3 target = sphere->Centre;
    // With the sets' values, zoom 0.5 gives height 4 + 46 * 0.5 = 27 and back -(27 * 2 + 1) = -55.
    const float height = m_pSet[HEIGHT_NEAR] + (m_pSet[HEIGHT_FAR] - m_pSet[HEIGHT_NEAR]) * m_Zoom;
    const float back = -(height * m_pSet[BACK_PER_HEIGHT] + m_pSet[BACK_CONSTANT]);
    D3DXVECTOR3 position(target.x + back * m_Heading.x, target.y + back * m_Heading.y, target.z + height);
    D3DXVECTOR3 direction = target - position;
    D3DXVec3Normalize(&direction, &direction);
    // Horizontal axis to the right of the view, so turning about it changes the pitch without
    // adding roll.
    D3DXVECTOR3 axis(direction.y, -direction.x, 0.0f);
    D3DXVec3Normalize(&axis, &axis);
    D3DXMATRIX rotation;
    D3DXMatrixRotationAxis(&rotation, &axis, m_Pitch);
    D3DXVec3TransformNormal(&direction, &direction, &rotation);
    // Looking down also swings the camera up around the target, which therefore stays in the
    // centre of the view. Looking up turns the view alone and leaves the position as it is.
    if (m_Pitch < 0.0f)
    {
        D3DXVECTOR3 offset = position - target;
        D3DXVec3TransformNormal(&offset, &offset, &rotation);
        position = target + offset;
    }
    PlaceCamera(position, direction);
    m_bSnap = false;
}

// ---------------------------------------------------------------------------
// Fly-by

AFlybyCameraHelper::AFlybyCameraHelper()
    : m_Position(0.0f, 0.0f, 0.0f), m_Direction(0.0f, 0.0f, 0.0f), m_bActive(false), m_bFinished(false),
      m_Segment(0), m_T(0.0f), m_SegmentLength(0.0f), m_pGraph(nullptr), m_bWarned(false)
{
}

AFlybyCameraHelper::~AFlybyCameraHelper() = default;

bool AFlybyCameraHelper::Start()
{
    const AMapArea* area = g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
    return Start(area ? area->GetRoomGraph() : nullptr);
}

bool AFlybyCameraHelper::Start(const AMapRoomGraph* graph)
{
    if (!graph || graph->GetCameraNodeCount() <= 0)
        return false;
    m_pGraph = graph;
    m_bActive = true;
    m_bFinished = false;
    // Segment -1 with t at 1 lets NextSegment do the first step too: it advances to segment 0 and
    // carries over a t of 0.
    m_Segment = -1;
    m_T = 1.0f;
    NextSegment();
    return true;
}

void AFlybyCameraHelper::Stop()
{
    m_bActive = false;
    m_bFinished = false;
}

int AFlybyCameraHelper::NodeCount() const
{
    return m_pGraph ? m_pGraph->GetCameraNodeCount() : 0;
}

D3DXVECTOR3 AFlybyCameraHelper::NodePosition(int i) const
{
    const D3DXVECTOR4 p = m_pGraph->GetCameraNodePosition(i);
    return D3DXVECTOR3(p.x, p.y, p.z);
}

// Gives the curve's slope at a node. Inner nodes take half the vector between their neighbours:
// nodes at x 0, 40 and 100 give 50 in the middle. End nodes use their own look vector, scaled by
// 0.6 of the adjoining leg's length.
D3DXVECTOR3 AFlybyCameraHelper::Tangent(int i) const
{
    const int n = NodeCount();
    D3DXVECTOR4 position, look;
    m_pGraph->GetCameraNode(i, &position, &look);
    const D3DXVECTOR3 direction(look.x, look.y, look.z);
    if (n < 2)
        return direction;
    if (i > 0 && i < n - 1)
        return (NodePosition(i + 1) - NodePosition(i - 1)) * kInteriorTangent;
    const D3DXVECTOR3 leg = i == 0 ? NodePosition(1) - NodePosition(0) : NodePosition(n - 1) - NodePosition(n - 2);
    return direction * (D3DXVec3Length(&leg) * kEndTangent);
}

// Cubic Hermite curve through nodes segment and segment + 1, both of which must exist.
// Neighbouring segments share the tangent at their common node, so the path has no kink there.
void AFlybyCameraHelper::SegmentPoint(int segment, float t, D3DXVECTOR3* point) const
{
    const D3DXVECTOR3 p0 = NodePosition(segment), p1 = NodePosition(segment + 1);
    const D3DXVECTOR3 m0 = Tangent(segment), m1 = Tangent(segment + 1);
    const float t2 = t * t, t3 = t2 * t;
    *point = p0 * (2 * t3 - 3 * t2 + 1) + p1 * (-2 * t3 + 3 * t2) + m0 * (t3 - 2 * t2 + t) + m1 * (t3 - t2);
}

// Sums the chords between 50 evenly spaced values of t, which comes out slightly short of the true
// arc on a bend.
float AFlybyCameraHelper::SegmentLength(int segment) const
{
    float length = 0.0f;
    D3DXVECTOR3 previous;
    SegmentPoint(segment, 0.0f, &previous);
    for (int i = 1; i <= kArcSamples; ++i)
    {
        D3DXVECTOR3 point;
        SegmentPoint(segment, float(i) / kArcSamples, &point);
        const D3DXVECTOR3 step = point - previous;
        length += D3DXVec3Length(&step);
        previous = point;
    }
    return length;
}

void AFlybyCameraHelper::NextSegment()
{
    // n nodes make n - 1 segments, so with 4 nodes segment 2 is the last. t is then held at 1 and
    // the camera rests on the final node until Stop.
    if (m_Segment + 2 >= NodeCount())
    {
        m_T = 1.0f;
        m_bFinished = true;
        return;
    }
    ++m_Segment;
    // Carries the overshoot into the new segment: 1.04 becomes 0.04.
    m_T = Clamp(m_T - 1.0f, 0.0f, 1.0f);
    SegmentPoint(m_Segment, 0.0f, &m_Position);
    m_Direction = Tangent(m_Segment);
    if (D3DXVec3LengthSq(&m_Direction) > 0.0f)
        D3DXVec3Normalize(&m_Direction, &m_Direction);
    m_SegmentLength = SegmentLength(m_Segment);
}

void AFlybyCameraHelper::Update(float dt)
{
    if (!m_bActive)
        return;
    if (NodeCount() == 0 || m_Segment + 1 >= NodeCount())
    {
        m_bFinished = true;
        return;
    }
    D3DXVECTOR3 point;
    SegmentPoint(m_Segment, m_T, &point);
    D3DXVECTOR3 direction = m_Direction;
    const D3DXVECTOR3 moved = point - m_Position;
    const float distance = D3DXVec3Length(&moved);
    if (distance > kMinMove)
        direction = moved / distance;
    // A missing manager also makes PlaceCamera fail, but says nothing about the node, so it must
    // not use up the one warning.
    if (!PlaceCamera(point, direction) && !m_bWarned && g_pCameraManager)
    {
        m_bWarned = true;
        LogWarning("Fly-by camera node %i gives no usable view direction\n", m_Segment);
    }
    m_Position = point;
    m_Direction = direction;
    // Dividing by the length keeps the average speed equal on long and short segments: at length
    // 200 and dt 0.02, t grows by 0.005.
    m_T += m_SegmentLength > 0.0f ? kSpeed * dt / m_SegmentLength : kSpeed * dt;
    if (m_T >= 1.0f)
        NextSegment();
}
