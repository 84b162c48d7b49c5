// Cameras (placeholder: the camera keeps a position and two angles).
#pragma once

#include "Root/Manager.h"

class ACamera
{
public:
    // Along the viewing direction projected onto the horizontal plane.
    void MoveForward(float distance);
    // Along the right vector projected onto the horizontal plane.
    void MoveRight(float distance);
    // Along the world up axis.
    void MoveUp(float distance);
    // About the world up axis.
    void Yaw(float angle);
    // About the camera's right vector.
    void Pitch(float angle);

    float m_Position[3] = {0.0f, 0.0f, 0.0f};
    float m_Yaw = 0.0f;
    float m_Pitch = 0.0f;
};

class ACameraManager : public ACommonManager
{
    GIMBREL_CLASS(ACameraManager)
public:
    ACameraManager();
    ~ACameraManager() override;

    ACamera* GetActiveCamera() { return m_pActiveCamera; }

    ACamera m_DefaultCamera;
    ACamera* m_pActiveCamera;
};

extern ACameraManager* g_pCameraManager;
