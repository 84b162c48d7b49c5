// The exploder and mesh-trail fixture: models of text .x files drawn by the
// dynamic shader (on a recording device), with their collision models.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MeshText.h"
#include "ParticleTestSupport.h"
#include "Physics/CollisionModelManager.h"
#include "Render/DynamicShader.h"
#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"

namespace ParticleTest
{

// The particle world plus the dynamic shader on a recording device, the
// collision models, and models of the .x files written into "art".
class MeshWorld
{
public:
    MeshWorld(const char* area, const char* types, const std::vector<std::pair<std::string, std::string>>& files)
    {
        RenderState::Init(&m_device);
        RenderState::Reset();
        m_world = std::make_unique<ParticleWorld>(area, types, [&files](const std::filesystem::path& folder) {
            for (const auto& [name, text] : files)
                std::ofstream(folder / "art" / name, std::ios::binary) << text;
        });
        m_shader = std::make_unique<ADynamicShader>();
        m_shader->OnRenderStart(nullptr);
        m_collision = std::make_unique<ACollisionModelManager>();
    }
    ~MeshWorld()
    {
        // Materials hold textures: everything that has one goes before the
        // texture manager of the world.
        m_instances.clear();
        m_models.clear();
        m_collision.reset();
        m_world.reset();
        m_shader->OnRenderStop(nullptr);
        m_shader.reset();
        RenderState::Reset();
        RenderState::Init(nullptr);
    }

    // A model of those levels of detail drawn by the dynamic shader, placed
    // by the transform.
    AModelInstance* Place(const std::vector<const char*>& lods, const D3DXMATRIX& transform)
    {
        auto model = std::make_unique<AModel>();
        model->SetName(lods[0]);
        for (const char* lod : lods)
            model->AddLod(lod, "ADynamicShader", -1.0f);
        auto instance = std::make_unique<AModelInstance>();
        instance->CreateDefault(model.get(), transform);
        m_models.push_back(std::move(model));
        m_instances.push_back(std::move(instance));
        return m_instances.back().get();
    }

    ParticleWorld& World() { return *m_world; }
    ADynamicShader& Shader() { return *m_shader; }

private:
    Gfx::RecordingDevice m_device;
    std::unique_ptr<ParticleWorld> m_world;
    std::unique_ptr<ADynamicShader> m_shader;
    std::unique_ptr<ACollisionModelManager> m_collision;
    std::vector<std::unique_ptr<AModel>> m_models;
    std::vector<std::unique_ptr<AModelInstance>> m_instances;
};

} // namespace ParticleTest
