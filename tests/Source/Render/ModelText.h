// Shader tests: text .x models of one triangle per material (all sharing
// three vertices, with normals and texture pairs; material i names the
// texture "m<i>.tga"), and a fixture with a game folder of its own, the file
// and texture managers, the effect pool and a recording device behind the
// render-state cache.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Platform/Graphics/RecordingDevice.h"
#include "Render/Effect.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/Shader.h"
#include "Render/TextureEffect.h"
#include "Render/TextureManager.h"
#include "RenderTestSupport.h"
#include "Root/FileManager.h"

namespace ModelText
{

inline std::string TrianglePerMaterial(int materials)
{
    const std::string n = std::to_string(materials);
    std::string text = "xof 0303txt 0032\nMesh M {\n3; 0;0;0;, 1;0;0;, 0;1;0;;\n" + n + ";\n";
    for (int i = 0; i < materials; ++i)
        text += std::string("3;0,1,2;") + (i + 1 < materials ? "," : ";") + "\n";
    text += "MeshNormals { 1; 0;0;1;; " + n + ";";
    for (int i = 0; i < materials; ++i)
        text += std::string(" 3;0,0,0;") + (i + 1 < materials ? "," : ";");
    text += " }\nMeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }\nMeshMaterialList { " + n + "; " + n + ";";
    for (int i = 0; i < materials; ++i)
        text += " " + std::to_string(i) + (i + 1 < materials ? "," : ";;");
    for (int i = 0; i < materials; ++i)
        text += "\nMaterial Material__" + std::to_string(i + 1) +
                "_M { 1;1;1;1;; 4; 0;0;0;; 0;0;0;; TextureFilename { \"m" + std::to_string(i) + ".tga\"; } }";
    return text + "\n}\n}\n";
}

// Each entry: a file name in "art" and its material count.
class RecordingShaderTest : public ::testing::Test
{
protected:
    RecordingShaderTest(const char* area, std::initializer_list<std::pair<const char*, int>> models)
        : m_folder(area)
    {
        for (const auto& [name, materials] : models)
            std::ofstream(m_folder.Path() / "art" / name) << TrianglePerMaterial(materials);
    }

    void SetUp() override
    {
        RenderState::Init(&m_device);
        RenderState::SetEffect(nullptr);
        RenderState::Reset();
        m_files = new AFileManager();
        m_textures = new ATextureManager();
    }
    void TearDown() override
    {
        RenderState::Reset();
        delete m_textures;
        delete m_files;
        RenderState::Init(nullptr);
    }

    // Renders the shader in a main pass: per indexed draw in drawing order,
    // its first index, or its primitive count.
    std::vector<uint32_t> RenderIndexedDraws(AShader* shader, bool firstIndex)
    {
        m_device.ClearCalls();
        ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
        shader->Render(&event);
        std::vector<uint32_t> draws;
        for (const Gfx::RecordedCall& call : m_device.GetCalls())
            if (call.call == Gfx::DeviceCall::DrawIndexedPrimitive)
                draws.push_back(firstIndex ? call.b : call.c);
        return draws;
    }

    RenderTest::ScratchGameFolder m_folder;
    Gfx::RecordingDevice m_device;
    RenderTest::LogCapture m_log;
    AModelTextureEffectPool m_pool;
    AFileManager* m_files = nullptr;
    ATextureManager* m_textures = nullptr;
};

} // namespace ModelText
