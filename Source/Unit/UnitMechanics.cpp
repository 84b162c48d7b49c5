/*
 * Moves level pieces along paths computed afresh each step from a stored rest pose, so rounding
 * errors do not pile up. Create records that pose, commands change the parameters, and Update
 * works out a travel share and hands the target to the kinematic move. The button gets its share
 * from a state machine of its own, the lift and the pendulum from a cycle helper whose travel
 * distance has to follow the height or the arc. The client button receives the state and turns it
 * into a tint.
 */
#include "Unit/UnitMechanics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsObject.h"
#include "Render/RenderItem.h"

GIMBREL_REGISTER_CREATABLE(ASVUnitButton, ASVUnitModel)
GIMBREL_REGISTER_CREATABLE(ASVUnitLift, ASVUnitModel)
GIMBREL_REGISTER_CREATABLE(ASVUnitPendulum, ASVUnitModel)
GIMBREL_REGISTER_CREATABLE(ACLUnitButton, ACLUnitModel)

namespace
{

D3DXVECTOR3 Rotate(const D3DXQUATERNION& q, const D3DXVECTOR3& v)
{
    D3DXVECTOR4 out;
    QuatRotateVector(&out, q, v);
    return D3DXVECTOR3(out.x, out.y, out.z);
}

// The share of a travel of time T done after timer seconds.
float TravelShare(float timer, float T)
{
    // A distance of 2 at speed 4 gives T 0.5, so 0.25 seconds are half the way; a T of zero counts
    // as arrived, which avoids dividing by it.
    return T > 0.0f ? std::clamp(timer / T, 0.0f, 1.0f) : 1.0f;
}

bool IsCommand(const char* command, const char* name)
{
    return std::strcmp(command, name) == 0;
}

} // namespace

// --- button -------------------------------------------------------------------

bool ASVUnitButton::Create(AUnitCreateData* data)
{
    if (!ASVUnitModel::Create(data))
        return false;
    m_RestPosition = data->m_Position;
    m_RestRotation = data->m_Rotation;
    return true;
}

// Only notes the press: Advance acts on it in the next step, so no trigger fires inside the
// collision or hit that called this. While coming out, the timer runs on because Advance needs it
// to turn the motion round.
void ASVUnitButton::Press()
{
    if (m_State == BUTTON_OUT)
    {
        m_State = BUTTON_PRESSED;
        m_StateTimer = 0.0f;
    }
    else if (m_State == BUTTON_COMING_OUT)
        m_State = BUTTON_PRESSED_RETURNING;
}

void ASVUnitButton::ChangeState(int state)
{
    m_State = state;
    m_StateTimer = 0.0f;
    // Clients learn the state only from a full ghost update, so a change has to ask for one.
    RequestFullUpdate();
}

void ASVUnitButton::Update(float dt)
{
    Advance(dt);
    const D3DXVECTOR3 position =
        m_RestPosition + Rotate(m_RestRotation, m_PushAxis) * (m_Fraction * m_PushDistance);
    MoveToPosition(position, dt, true);
    ASVUnitModel::Update(dt);
}

void ASVUnitButton::Advance(float dt)
{
    m_StateTimer += dt;
    const float T = m_PushDistance / m_PushSpeed;
    float f = 0.0f;
    switch (m_State)
    {
    case BUTTON_PRESSED:
        ChangeState(BUTTON_GOING_IN);
        m_PushTrigger.Fire();
        break;
    case BUTTON_PRESSED_RETURNING:
        m_State = BUTTON_GOING_IN;
        // Mirrors the time so that the button turns round where it is: with T 0.5 and 0.15 seconds
        // on the way out, the timer becomes 0.35 and the share 0.7, the same as 1 - 0.3 coming
        // out. The push trigger does not fire on this path.
        m_StateTimer = T - m_StateTimer;
        f = TravelShare(m_StateTimer, T);
        RequestFullUpdate();
        break;
    case BUTTON_GOING_IN:
        f = TravelShare(m_StateTimer, T);
        if (m_StateTimer >= T)
            ChangeState(BUTTON_IN);
        break;
    case BUTTON_IN:
        f = 1.0f;
        // A negative delay keeps the button in, as Press has no effect in this state.
        if (m_PopDelay >= 0.0f && m_StateTimer >= m_PopDelay)
            ChangeState(BUTTON_COMING_OUT);
        break;
    case BUTTON_COMING_OUT:
        f = 1.0f - TravelShare(m_StateTimer, T);
        if (m_StateTimer >= T)
        {
            // The state changes before the trigger fires, so a press that comes back from the
            // trigger's target starts a new push instead of being overwritten.
            ChangeState(BUTTON_OUT);
            m_PopTrigger.Fire();
        }
        break;
    default:
        break;
    }
    m_Fraction = f;
}

void ASVUnitButton::SetTravel(const char* command, const char* argument, float* field)
{
    float value = *field;
    if (!argument || !Gimbrel::ParseFloat(argument, value))
        return;
    // Tests the pair as it would be after the change, the new value beside the other field's
    // present one. The negated comparison below also turns away a speed that is not a number.
    const float speed = field == &m_PushSpeed ? value : m_PushSpeed;
    const float distance = field == &m_PushDistance ? value : m_PushDistance;
    if (!std::isfinite(value) || !(speed > 0.0f) || !std::isfinite(distance / speed))
    {
        LogWarning("Button: ignoring %s '%s', the travel time would not be finite\n", command, argument);
        return;
    }
    *field = value;
}

bool ASVUnitButton::HandleCommand(const char* command, const char* argument)
{
    if (!command)
        return ASVUnitModel::HandleCommand(command, argument);
    const char* text = argument ? argument : "";
    if (IsCommand(command, "trigger"))
        Press();
    else if (IsCommand(command, "pushaxis"))
        Gimbrel::ParseVector3(text, m_PushAxis);
    else if (IsCommand(command, "pushspeed"))
        SetTravel(command, text, &m_PushSpeed);
    else if (IsCommand(command, "pushdistance"))
        SetTravel(command, text, &m_PushDistance);
    else if (IsCommand(command, "popdelay"))
        Gimbrel::ParseFloat(text, m_PopDelay);
    else if (IsCommand(command, "pushtrigger"))
        m_PushTrigger.SetTarget(text);
    else if (IsCommand(command, "poptrigger"))
        m_PopTrigger.SetTarget(text);
    else
        return ASVUnitModel::HandleCommand(command, argument);
    return true;
}

bool ASVUnitButton::OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact)
{
    const bool keep = ASVUnitModel::OnCollide(own, other, contact);
    // Light-weight objects touch the button without pressing it, and so does a contact the base
    // class turns down.
    if (keep && other && !other->HasFlag(PHYSICS_LIGHT_WEIGHT))
        Press();
    return keep;
}

void ASVUnitButton::ApplyForce(const AHitRecord&)
{
    // The strength of the hit does not matter, so even the outer part of an explosion presses the
    // button.
    Press();
}

void ASVUnitButton::WriteGhost(ANetworkBitStream& stream, int player, bool full)
{
    // The state byte goes before the base data; ACLUnitButton::ReadGhost has to read in the same
    // order.
    if (full)
        stream.WriteUInt8(std::uint32_t(m_State));
    ASVUnitModel::WriteGhost(stream, player, full);
}

// --- lift ---------------------------------------------------------------------

ASVUnitLift::ASVUnitLift()
{
    m_Cycle.SetTravelDistance(kDefaultHeight);
}

bool ASVUnitLift::Create(AUnitCreateData* data)
{
    if (!ASVUnitModel::Create(data))
        return false;
    m_BasePosition = data->m_Position;
    m_LiftAxis = Rotate(data->m_Rotation, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    return true;
}

void ASVUnitLift::Update(float dt)
{
    m_Cycle.Update(dt);
    const float t = m_Cycle.GetPosition();
    // Height 50 at cycle position 0.5 puts the lift 25 from its base along the axis.
    MoveToPosition(m_BasePosition + m_LiftAxis * (t * m_Height), dt, true);
    ASVUnitModel::Update(dt);
}

bool ASVUnitLift::HandleCommand(const char* command, const char* argument)
{
    if (!command)
        return ASVUnitModel::HandleCommand(command, argument);
    if (Gimbrel::CompareNoCase(command, "height") == 0)
    {
        float height = m_Height;
        if (argument && Gimbrel::ParseFloat(argument, height) && std::isfinite(height))
        {
            // A negative height becomes 0, and the cycle gets the same clamped value.
            m_Height = std::max(height, 0.0f);
            m_Cycle.SetTravelDistance(m_Height);
        }
        return true;
    }
    if (m_Cycle.HandleCommand(command, argument ? argument : ""))
        return true;
    return ASVUnitModel::HandleCommand(command, argument);
}

// --- pendulum -----------------------------------------------------------------

ASVUnitPendulum::ASVUnitPendulum() : m_ArcStart(-D3DX_PI / 2), m_ArcEnd(D3DX_PI / 2)
{
    // For the pendulum the cycle's distance is the arc in radians, here pi.
    m_Cycle.SetTravelDistance(m_ArcEnd - m_ArcStart);
}

bool ASVUnitPendulum::Create(AUnitCreateData* data)
{
    if (!ASVUnitModel::Create(data))
        return false;
    m_BasePosition = data->m_Position;
    m_BaseRotation = data->m_Rotation;
    return true;
}

D3DXQUATERNION ASVUnitPendulum::RotationAt(float t) const
{
    D3DXQUATERNION q, rotation;
    D3DXQuaternionRotationAxis(&q, &m_SwingAxis, AngleAt(t));
    // D3DX applies the left factor first, so the swing happens about the unit's own axis before
    // the base rotation places it.
    D3DXQuaternionMultiply(&rotation, &q, &m_BaseRotation);
    return rotation;
}

void ASVUnitPendulum::Update(float dt)
{
    m_Cycle.Update(dt);
    const float t = m_Cycle.GetPosition();
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &m_SwingAxis, AngleAt(t));
    const D3DXVECTOR3 position = m_BasePosition + m_PivotOffset - Rotate(q, m_PivotOffset);
    MoveTo(position, RotationAt(t), dt, true);
    ASVUnitModel::Update(dt);
}

bool ASVUnitPendulum::HandleCommand(const char* command, const char* argument)
{
    if (!command)
        return ASVUnitModel::HandleCommand(command, argument);
    const char* text = argument ? argument : "";
    if (Gimbrel::CompareNoCase(command, "axis") == 0)
    {
        D3DXVECTOR3 axis = m_SwingAxis;
        // A zero axis gives no rotation at all: kept out like text that does not parse.
        if (Gimbrel::ParseVector3(text, axis) && D3DXVec3LengthSq(&axis) > 0.0f && std::isfinite(axis.x + axis.y + axis.z))
            m_SwingAxis = axis;
        return true;
    }
    const bool start = Gimbrel::CompareNoCase(command, "arcstart") == 0;
    if (start || Gimbrel::CompareNoCase(command, "arcend") == 0)
    {
        float degrees = 0.0f;
        if (Gimbrel::ParseFloat(text, degrees) && std::isfinite(degrees))
        {
            (start ? m_ArcStart : m_ArcEnd) = degrees * kDegreesToRadians;
            // An arcstart of -45 with the default end gives -0.785 and a distance of 2.356; the
            // distance is refreshed when either end changes.
            m_Cycle.SetTravelDistance(m_ArcEnd - m_ArcStart);
        }
        return true;
    }
    if (m_Cycle.HandleCommand(command, text))
        return true;
    return ASVUnitModel::HandleCommand(command, argument);
}

// --- client button ------------------------------------------------------------

std::uint32_t ACLUnitButton::GetStateColour(int state)
{
    switch (state)
    {
    case BUTTON_OUT:
        return PackColourOpaque(0.0f, 1.0f, 0.5f);
    case BUTTON_GOING_IN:
    case BUTTON_COMING_OUT:
        return PackColourOpaque(1.0f, 1.0f, 0.5f);
    // Takes the pushed-in and pressed states and also an unknown number, as ReadGhost stores
    // whatever byte arrives.
    default:
        return PackColourOpaque(1.0f, 0.0f, 0.25f);
    }
}

void ACLUnitButton::PrepareRenderItem(ARenderItem& item)
{
    float a, r, g, b;
    // Unpacking gives alpha first, while the tint call takes it last.
    UnpackColour(GetStateColour(m_State), &a, &r, &g, &b);
    item.SetTintColour(r, g, b, a);
}

void ACLUnitButton::ReadGhost(ANetworkBitStream& stream, bool full, int extra)
{
    if (full)
    {
        std::uint8_t state = 0;
        if (stream.ReadUInt8(state))
            m_State = state;
    }
    ACLUnitModel::ReadGhost(stream, full, extra);
}
