// The scene camera and its manager. z is up; the world up vector is
// (0, 0, 1). The renderer builds its view and projection from the camera.
#pragma once

#include "Platform/Math/D3DXMath.h"
#include "Root/Manager.h"

// Field of view of a new camera (radians), pi/4.
extern float g_DefaultFieldOfView;

// identity, then rows right, up, minus direction, position (w = 1).
void BuildCameraMatrix(D3DXMATRIX* out, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                       const D3DXVECTOR3& right, const D3DXVECTOR3& up);

class ACamera : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACamera)
public:
    ACamera();
    ~ACamera() override;

    // The viewing direction (minus row 3), row 1 and row 2.
    void GetForward(D3DXVECTOR3* out) const;
    void GetRight(D3DXVECTOR3* out) const;
    void GetUp(D3DXVECTOR3* out) const;
    void GetPosition(D3DXVECTOR3* out) const;

    void SetMatrix(const D3DXMATRIX& matrix);
    const D3DXMATRIX& GetMatrix() const { return m_World; }

    // direction: unit length, not parallel to world up.
    void SetLookDirection(const D3DXVECTOR3& position, const D3DXVECTOR3& direction);
    void LookAt(const D3DXVECTOR3& position, const D3DXVECTOR3& target);

    // Along the viewing direction (or the right vector) projected onto the
    // ground plane; MoveUp along world up.
    void MoveForward(float distance);
    void MoveRight(float distance);
    void MoveUp(float distance);
    // About world up.
    void Yaw(float angle);
    // About the right vector; refused when the view would point straight up
    // or down.
    void Pitch(float angle);

    float GetFieldOfView() const { return m_FieldOfView; }
    float GetNearPlane() const { return m_NearPlane; }
    float GetFarPlane() const { return m_FarPlane; }
    void SetFieldOfView(float fov) { m_FieldOfView = fov; }
    void SetPlanes(float nearPlane, float farPlane)
    {
        m_NearPlane = nearPlane;
        m_FarPlane = farPlane;
    }

    D3DXMATRIX m_World;
    float m_FieldOfView;
    float m_NearPlane;
    float m_FarPlane;

private:
    void MoveHorizontal(const D3DXVECTOR3& along, float distance);
};

// Holds the one scene camera (client side).
class ACameraManager : public AClientManager
{
    GIMBREL_CLASS(ACameraManager)
public:
    ACameraManager();
    ~ACameraManager() override;

    ACamera* GetActiveCamera() { return &m_Camera; }
    const ACamera* GetActiveCamera() const { return &m_Camera; }

    ACamera m_Camera;
};

extern ACameraManager* g_pCameraManager;

// The manager's camera, or a default camera (identity, default field of
// view and planes) while there is no manager.
const ACamera* GetCurrentCamera();
