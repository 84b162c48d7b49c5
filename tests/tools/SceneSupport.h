// The test scene over a recording device: the game folder's models and
// textures, the model manager, the mesh and dynamic shaders, a camera and
// the pass frustum following it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Platform/Graphics/RecordingDevice.h"
#include "Render/DynamicShader.h"
#include "Render/Effect.h"
#include "Render/MeshShader.h"
#include "Render/ModelManager.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/TextureEffect.h"
#include "Render/TextureManager.h"
#include "Render/WeldedShader.h"
#include "Root/FileManager.h"
#include "Source/Render/RenderTestSupport.h"
#include "State/CameraManager.h"
#include "tools/scene/SceneUnit.h"

namespace SceneTest
{

// Twenty test cars along +y, alternately left and right of x = 0, so that
// car i lies about 12.5 + 5 i from a camera at the origin looking along +y.
constexpr int kCarCount = 20;
inline D3DXVECTOR3 CarPosition(int i)
{
    return D3DXVECTOR3((i % 2) ? 2.5f : -2.5f, 12.5f + 5.0f * float(i), 0.0f);
}

// The LOD car i shows with the camera that far behind the origin (testcar
// switches at 30 and 60; the positions keep 2.5 units from either).
inline int ExpectedCarLod(int i, float back)
{
    const float distance = CarPosition(i).y + back;
    return distance < 30.0f ? 0 : distance < 60.0f ? 1 : 2;
}

// Scene frames on a real device without the sky dome (the frame shows its
// clear colour wherever nothing is drawn).
inline void SwitchSkyOff(AShaderList& shaders)
{
    for (AShader* shader = shaders.GetFirst(); shader; shader = shaders.GetNext(shader))
        if (std::strcmp(shader->GetClassInfo()->GetName(), "ASkyShader") == 0)
            shader->SetEnabled(false);
}

class RecordingScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::current_path(QUILL_GAME_DIR);
        RenderState::Init(&m_device);
        RenderState::SetEffect(nullptr);
        RenderState::Reset();
        m_files = new AFileManager();
        m_textures = new ATextureManager();
        m_effects = new AEffectManager();
        m_models = new AModelManager();
        m_cameras = new ACameraManager();
        m_cameras->GetActiveCamera()->SetPlanes(1.0f, 2000.0f);
    }
    void TearDown() override
    {
        m_units.clear();
        delete m_models;
        delete m_cameras;
        delete m_effects;
        delete m_textures;
        delete m_files;
        RenderState::Reset();
        RenderState::Init(nullptr);
    }

    ASceneVehicle* AddCar(const D3DXVECTOR3& position)
    {
        auto car = std::make_unique<ASceneVehicle>(m_models->GetModel("testcar", 0),
                                                   m_models->GetModel("testwheel", 0), ASceneVehicle::kTestCarWheels);
        car->SetPlacement(ScenePlacement(position));
        m_units.push_back(std::move(car));
        return static_cast<ASceneVehicle*>(m_units.back().get());
    }

    void Look(const D3DXVECTOR3& eye, const D3DXVECTOR3& direction)
    {
        m_cameras->GetActiveCamera()->SetLookDirection(eye, direction);
        m_frustum.UpdateFromCamera();
    }

    // One scene pass of the flags through the hooks; the shaders queue.
    void Pass(int flags, ABaseSceneRenderer* renderer)
    {
        ARenderSceneEvent event(&m_frustum, nullptr, flags, renderer);
        SendRenderSceneEvent(&event);
        m_lastCounts[0] = event.m_DrawnCounts[0];
        m_lastCounts[2] = event.m_DrawnCounts[2];
    }

    Gfx::RecordingDevice m_device;
    RenderTest::LogCapture m_log;
    AModelTextureEffectPool m_pool;
    AMeshShader m_mesh;
    ADynamicShader m_dynamic;
    AWeldedShader m_welded;
    ARenderFrustum m_frustum;
    ABaseSceneRenderer m_renderer;
    AFileManager* m_files = nullptr;
    ATextureManager* m_textures = nullptr;
    AEffectManager* m_effects = nullptr;
    AModelManager* m_models = nullptr;
    ACameraManager* m_cameras = nullptr;
    std::vector<std::unique_ptr<ASceneUnit>> m_units;
    int m_lastCounts[3] = {};
};

} // namespace SceneTest
