// Frames of the 3D scene on a real device: a game state that shows the
// scene, a camera manager, and the render objects made.
#pragma once

#include "RenderTestSupport.h"

#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"

namespace RenderTest
{

class SceneState : public AGameState
{
public:
    bool IsSceneVisible() override { return true; }
};

class SceneFrameTest : public RenderManagerTest
{
protected:
    void SetUp() override
    {
        RenderManagerTest::SetUp();
        if (!m_render)
            return;
        g_NetworkedCreationMode = 2;
        m_states = new AGameStateManager();
        g_NetworkedCreationMode = 0;
        m_states->PushState(new SceneState());
        m_cameras = new ACameraManager();
        m_cameras->GetActiveCamera()->SetPlanes(1.0f, 2000.0f);
        m_render->CreateRenderObjects();
    }

    void TearDown() override
    {
        delete m_states;
        delete m_cameras;
        m_states = nullptr;
        m_cameras = nullptr;
        RenderManagerTest::TearDown();
    }

    AGameStateManager* m_states = nullptr;
    ACameraManager* m_cameras = nullptr;
};

} // namespace RenderTest
