#include "State/CameraManager.h"

#include <cmath>

ACameraManager* g_pCameraManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ACameraManager, ACommonManager, GIMBREL_FACTORY(ACameraManager), 1, 0,
                          &g_pCameraManager, nullptr)

ACameraManager::ACameraManager() : m_pActiveCamera(&m_DefaultCamera)
{
    g_pCameraManager = this;
}

ACameraManager::~ACameraManager()
{
    g_pCameraManager = nullptr;
}

// Forward is the viewing direction on the ground plane (z is up).
void ACamera::MoveForward(float distance)
{
    m_Position[0] += std::cos(m_Yaw) * distance;
    m_Position[1] += std::sin(m_Yaw) * distance;
}

void ACamera::MoveRight(float distance)
{
    m_Position[0] += std::sin(m_Yaw) * distance;
    m_Position[1] -= std::cos(m_Yaw) * distance;
}

void ACamera::MoveUp(float distance)
{
    m_Position[2] += distance;
}

void ACamera::Yaw(float angle)
{
    m_Yaw += angle;
}

void ACamera::Pitch(float angle)
{
    // The old orientation stays when the view would come too close to
    // straight up or down.
    const float limit = 1.55f;
    const float pitch = m_Pitch + angle;
    if (pitch < limit && pitch > -limit)
        m_Pitch = pitch;
}
