/*
 * Keeps a camera as one world matrix and derives its directions from the rows. Moves change the
 * position row directly, while Yaw, Pitch and LookAt compute a new direction and rebuild the
 * matrix through SetLookDirection, which levels the horizon again. The manager publishes itself in
 * a global pointer for as long as it lives, and GetCurrentCamera falls back to a fixed default
 * camera without it.
 */
#include "State/CameraManager.h"

#include <cmath>

float g_DefaultFieldOfView = D3DX_PI / 4.0f;

ACameraManager* g_pCameraManager = nullptr;

GIMBREL_REGISTER_CLASS(ACamera, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(ACameraManager, AClientManager, GIMBREL_FACTORY(ACameraManager), 1, 0,
                          &g_pCameraManager, nullptr)

namespace
{
const D3DXVECTOR3 kWorldUp(0.0f, 0.0f, 1.0f);
// Allowed distance of the vertical part from 1. At 0.0001 the view must stay about 0.8 degrees
// away from straight up or down.
const float kPitchLimit = 0.0001f;
} // namespace

// Copies the vectors as given, so the caller must pass unit vectors at right angles. Storing minus
// direction keeps the axes right-handed: the camera looks along its own negative z.
void BuildCameraMatrix(D3DXMATRIX* out, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                       const D3DXVECTOR3& right, const D3DXVECTOR3& up)
{
    D3DXMatrixIdentity(out);
    out->_11 = right.x;
    out->_12 = right.y;
    out->_13 = right.z;
    out->_21 = up.x;
    out->_22 = up.y;
    out->_23 = up.z;
    out->_31 = -direction.x;
    out->_32 = -direction.y;
    out->_33 = -direction.z;
    out->_41 = position.x;
    out->_42 = position.y;
    out->_43 = position.z;
    out->_44 = 1.0f;
}

// The identity matrix puts a new camera at the origin looking along negative z, which is straight
// down in this world.
ACamera::ACamera()
    : m_FieldOfView(g_DefaultFieldOfView), m_NearPlane(1.0f), m_FarPlane(1000.0f)
{
    D3DXMatrixIdentity(&m_World);
}

ACamera::~ACamera() = default;

void ACamera::GetForward(D3DXVECTOR3* out) const
{
    *out = D3DXVECTOR3(-m_World._31, -m_World._32, -m_World._33);
}

void ACamera::GetRight(D3DXVECTOR3* out) const
{
    *out = D3DXVECTOR3(m_World._11, m_World._12, m_World._13);
}

void ACamera::GetUp(D3DXVECTOR3* out) const
{
    *out = D3DXVECTOR3(m_World._21, m_World._22, m_World._23);
}

void ACamera::GetPosition(D3DXVECTOR3* out) const
{
    *out = D3DXVECTOR3(m_World._41, m_World._42, m_World._43);
}

void ACamera::SetMatrix(const D3DXMATRIX& matrix)
{
    m_World = matrix;
}

void ACamera::SetLookDirection(const D3DXVECTOR3& position, const D3DXVECTOR3& direction)
{
    D3DXVECTOR3 right;
    // The order of the cross products fixes the handedness: direction (0, 1, 0) gives right (1, 0,
    // 0) and up (0, 0, 1).
    D3DXVec3Cross(&right, &direction, &kWorldUp);
    // Straight up or down: keep the old right vector rather than divide by
    // zero.
    if (D3DXVec3LengthSq(&right) < 1e-12f)
    {
        GetRight(&right);
        // Removes the part of the old right vector that lies along the new direction, so that the
        // axes stay perpendicular.
        right -= direction * D3DXVec3Dot(&right, &direction);
        if (D3DXVec3LengthSq(&right) < 1e-12f)
            right = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    }
    D3DXVec3Normalize(&right, &right);
    D3DXVECTOR3 up;
    D3DXVec3Cross(&up, &right, &direction);
    BuildCameraMatrix(&m_World, position, direction, right, up);
}

void ACamera::LookAt(const D3DXVECTOR3& position, const D3DXVECTOR3& target)
{
    D3DXVECTOR3 direction = target - position;
    D3DXVec3Normalize(&direction, &direction);
    SetLookDirection(position, direction);
}

// Flattens and normalises the vector first, so a steeply pitched camera covers the same ground
// distance as a level one. A vertical vector has no ground direction and moves nothing.
void ACamera::MoveHorizontal(const D3DXVECTOR3& along, float distance)
{
    D3DXVECTOR3 flat(along.x, along.y, 0.0f);
    if (D3DXVec3LengthSq(&flat) <= 0.0f)
        return;
    D3DXVec3Normalize(&flat, &flat);
    m_World._41 += flat.x * distance;
    m_World._42 += flat.y * distance;
}

void ACamera::MoveForward(float distance)
{
    D3DXVECTOR3 forward;
    GetForward(&forward);
    MoveHorizontal(forward, distance);
}

void ACamera::MoveRight(float distance)
{
    D3DXVECTOR3 right;
    GetRight(&right);
    MoveHorizontal(right, distance);
}

void ACamera::MoveUp(float distance)
{
    m_World._43 += distance;
}

// A positive angle turns the view to the left, counterclockwise seen from above.
void ACamera::Yaw(float angle)
{
    D3DXVECTOR3 forward, position;
    GetForward(&forward);
    GetPosition(&position);
    D3DXMATRIX rotation;
    D3DXMatrixRotationAxis(&rotation, &kWorldUp, angle);
    D3DXVec3TransformNormal(&forward, &forward, &rotation);
    SetLookDirection(position, forward);
}

void ACamera::Pitch(float angle)
{
    D3DXVECTOR3 forward, right, position;
    GetForward(&forward);
    GetRight(&right);
    GetPosition(&position);
    D3DXMATRIX rotation;
    D3DXMatrixRotationAxis(&rotation, &right, angle);
    D3DXVec3TransformNormal(&forward, &forward, &rotation);
    const float upness = D3DXVec3Dot(&forward, &kWorldUp);
    // The inner fabs treats up and down alike. A refused turn leaves the matrix as it was, rather
    // than stopping at the limit.
    if (std::fabs(std::fabs(upness) - 1.0f) <= kPitchLimit)
        return;
    SetLookDirection(position, forward);
}

ACameraManager::ACameraManager()
{
    g_pCameraManager = this;
}

ACameraManager::~ACameraManager()
{
    g_pCameraManager = nullptr;
}

const ACamera* GetCurrentCamera()
{
    // Built on the first call, so it keeps the default field of view that was set at that moment.
    static const ACamera s_defaultCamera;
    if (g_pCameraManager)
        return g_pCameraManager->GetActiveCamera();
    return &s_defaultCamera;
}
