// Collision-model tests: the game folder (or a scratch one with .x files
// written by the test) behind the file manager, the collision-model manager,
// a physics manager, and the log lines of the test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Gimbrel/Log.h"
#include "Physics/CollisionModelManager.h"
#include "PhysicsTestSupport.h"
#include "Root/FileManager.h"

namespace QuillTest
{

// Swaps its own writer into g_pLogWriter while an instance lives and puts the former one back on
// destruction. The writer is a static function with no object behind it, so the lines sit in a
// static vector shared by all instances: creating a second one empties what the first had
// gathered. Nested instances must end in reverse order of creation, or the wrong writer is
// restored.
class CollisionLog
{
public:
    CollisionLog() : m_previous(g_pLogWriter)
    {
        s_Lines.clear();
        g_pLogWriter = &CollisionLog::Write;
    }
    ~CollisionLog() { g_pLogWriter = m_previous; }
    // Compares whole lines, so a text that is just part of a logged line is not counted.
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : s_Lines)
            n += line == text ? 1 : 0;
        return n;
    }
    const std::vector<std::string>& Lines() const { return s_Lines; }

private:
    static void Write(int, const char* format, va_list args)
    {
        // A formatted line longer than 511 characters is cut to fit, and Count then matches the
        // cut text alone.
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        s_Lines.emplace_back(text);
    }
    TLogWriter m_previous;
    static inline std::vector<std::string> s_Lines;
};

// Text of a .x mesh: positions, triangles (a material index each) and
// material names; texture pairs unless left out, each material textured.
inline std::string MeshText(const std::vector<std::array<float, 3>>& positions,
                            const std::vector<std::array<int, 4>>& triangles,
                            const std::vector<std::string>& materials, bool uvs = true)
{
    // Joins rows with commas and closes the list with a semicolon: rows a and b give "a," and "b;"
    // on separate lines. No rows give an empty string without a semicolon.
    auto list = [](const std::vector<std::string>& rows) {
        std::string out;
        for (size_t i = 0; i < rows.size(); ++i)
            out += rows[i] + (i + 1 < rows.size() ? ",\n" : ";\n");
        return out;
    };
    std::vector<std::string> p, f, n, t, m;
    for (const auto& v : positions)
    {
        // std::to_string writes six decimals, so 0.5 becomes 0.500000 and finer differences
        // between positions are lost.
        p.push_back(std::to_string(v[0]) + ";" + std::to_string(v[1]) + ";" + std::to_string(v[2]) + ";");
        t.push_back("0.5;0.5;");
    }
    for (const auto& tri : triangles)
    {
        f.push_back("3;" + std::to_string(tri[0]) + "," + std::to_string(tri[1]) + "," + std::to_string(tri[2]) + ";");
        // The mesh carries a single normal, (0, 0, 1), to which each corner refers whichever way
        // its triangle faces.
        n.push_back("3;0,0,0;");
        m.push_back(std::to_string(tri[3]));
    }
    std::string text = "xof 0303txt 0032\nMesh M {\n" + std::to_string(p.size()) + ";\n" + list(p) +
                       std::to_string(f.size()) + ";\n" + list(f) + "MeshNormals {\n1;\n0;0;1;;\n" +
                       std::to_string(n.size()) + ";\n" + list(n) + "}\n";
    if (uvs)
        text += "MeshTextureCoords {\n" + std::to_string(t.size()) + ";\n" + list(t) + "}\n";
    text += "MeshMaterialList {\n" + std::to_string(materials.size()) + ";\n" + std::to_string(m.size()) +
            ";\n" + list(m);
    // Textures are numbered by material index (t0.tga, t1.tga). The names go in unquoted, so each
    // has to be a valid .x identifier.
    for (size_t i = 0; i < materials.size(); ++i)
        text += "Material " + materials[i] + " { 1;1;1;1;; 4; 0;0;0;; 0;0;0;; TextureFilename { \"t" +
                std::to_string(i) + ".tga\"; } }\n";
    return text + "}\n}\n";
}

// With shipped set: the game folder; otherwise a scratch folder for the
// running test with "art" and "game".
class CollisionFixture : public PhysicsFixture
{
protected:
    explicit CollisionFixture(bool shipped = true) : m_Previous(std::filesystem::current_path())
    {
        if (shipped)
            m_Folder = QUILL_GAME_DIR;
        else
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            m_Folder = std::filesystem::path(QUILL_TEST_TMP) / "Physics" / info->test_suite_name() / info->name();
            // Files left by an earlier run would otherwise mix with those of this one. The suite
            // and test names in the path keep tests out of each other's folders.
            std::filesystem::remove_all(m_Folder);
            std::filesystem::create_directories(m_Folder / "art");
            std::filesystem::create_directories(m_Folder / "game");
        }
        std::filesystem::current_path(m_Folder);
    }
    ~CollisionFixture() override
    {
        // Teardown runs from user to used: the objects point at instances, the instances were
        // built from models of m_Models, and the file manager goes last. The working directory is
        // process-wide, so it is restored for the next test once the managers are gone.
        for (auto& object : m_Objects)
            m_Manager.DestroyObject(object.get());
        m_Objects.clear();
        m_Instances.clear();
        m_Models.reset();
        m_Files.reset();
        std::filesystem::current_path(m_Previous);
    }

    // Starts the managers (after a scratch test has written its files).
    void Start()
    {
        m_Files = std::make_unique<AFileManager>();
        m_Models = std::make_unique<ACollisionModelManager>();
    }
    void WriteArt(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the file is complete when
        // this returns.
        std::ofstream(m_Folder / "art" / name) << text;
    }

    // Needs Start first, as m_Models is null until then. Each call makes a separate instance, even
    // for the same model name, so tags and overrides can differ. The fixture owns it, and the
    // returned pointer stays valid when the vector grows.
    ACollisionModelInstance* Instance(const char* model)
    {
        m_Instances.push_back(std::make_unique<ACollisionModelInstance>(m_Models->GetModel(model)));
        return m_Instances.back().get();
    }
    // A static mesh object of the model at the position.
    APhysicsObject* Mesh(ACollisionModelInstance* instance, D3DXVECTOR3 position = {0, 0, 0},
                         int material = 0)
    {
        APhysicsObjectCreateData data;
        data.m_Position = position;
        // The model is taken from the instance, so the two pointers cannot disagree.
        data.m_pCollisionModel = instance->GetModel();
        data.m_pCollisionModelInstance = instance;
        data.m_iSurfaceMaterial = material;
        return Make(&APhysicsManager::CreateModelObject, data);
    }
    // The length leaves out the round caps: radius 0.4 and length 1.0 reach 0.4 + 0.5 = 0.9 below
    // the centre.
    APhysicsObject* Capsule(D3DXVECTOR3 position, float radius, float length)
    {
        APhysicsObjectCreateData data;
        data.m_Position = position;
        data.m_fRadius = radius;
        data.m_fLength = length;
        data.m_bDynamic = true;
        return Make(&APhysicsManager::CreateCapsuleObject, data);
    }

    std::filesystem::path m_Folder;
    std::filesystem::path m_Previous;
    std::unique_ptr<AFileManager> m_Files;
    std::unique_ptr<ACollisionModelManager> m_Models;
    std::vector<std::unique_ptr<ACollisionModelInstance>> m_Instances;
};

} // namespace QuillTest
