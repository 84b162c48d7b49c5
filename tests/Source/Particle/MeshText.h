// Text .x meshes for the exploder and mesh-trail tests and benchmarks: one
// normal and one texture pair per vertex and one material ("Body", diffuse
// 0.5, 0.25, 0.75): a strip of triangles, a square and a toy car of boxes.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace ParticleTest
{

struct MeshVertex
{
    std::array<float, 3> position;
    std::array<float, 3> normal;
    std::array<float, 2> uv;
};

inline std::string MeshX(const std::vector<MeshVertex>& vertices, const std::vector<std::array<int, 3>>& triangles)
{
    auto number = [](float v) { return std::to_string(v); };
    std::string p, n, t, f;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const char* end = i + 1 < vertices.size() ? ",\n" : ";\n";
        const MeshVertex& v = vertices[i];
        p += number(v.position[0]) + ";" + number(v.position[1]) + ";" + number(v.position[2]) + ";" + end;
        n += number(v.normal[0]) + ";" + number(v.normal[1]) + ";" + number(v.normal[2]) + ";" + end;
        t += number(v.uv[0]) + ";" + number(v.uv[1]) + ";" + end;
    }
    for (size_t i = 0; i < triangles.size(); ++i)
        f += "3;" + std::to_string(triangles[i][0]) + "," + std::to_string(triangles[i][1]) + "," +
             std::to_string(triangles[i][2]) + ";" + (i + 1 < triangles.size() ? ",\n" : ";\n");
    const std::string count = std::to_string(vertices.size()), faces = std::to_string(triangles.size());
    std::string materials;
    for (size_t i = 0; i < triangles.size(); ++i)
        materials += std::string("0") + (i + 1 < triangles.size() ? "," : ";");
    return "xof 0303txt 0032\nMesh M {\n" + count + ";\n" + p + faces + ";\n" + f + "MeshNormals {\n" + count +
           ";\n" + n + faces + ";\n" + f + "}\nMeshTextureCoords {\n" + count + ";\n" + t +
           "}\nMeshMaterialList {\n1;\n" + faces + ";\n" + materials +
           "\nMaterial Body { 0.5;0.25;0.75;1;; 4; 0;0;0;; 0;0;0;; TextureFilename { \"body.tga\"; } }\n}\n}\n";
}

// A strip of count triangles along x, two rows of vertices, each vertex
// with its own normal and texture pair.
inline std::string StripX(int count)
{
    std::vector<MeshVertex> vertices;
    for (int i = 0; i < count + 2; ++i)
    {
        const float x = float(i / 2), y = float(i % 2);
        vertices.push_back({{x, y, 0.0f}, {0.0f, 0.6f * (y - 0.5f), 0.8f}, {float(i) / float(count + 2), y}});
    }
    std::vector<std::array<int, 3>> triangles;
    for (int i = 0; i < count; ++i)
        triangles.push_back(i % 2 == 0 ? std::array<int, 3>{i, i + 1, i + 2} : std::array<int, 3>{i + 1, i, i + 2});
    return MeshX(vertices, triangles);
}

// A flat square of two triangles centred at the origin.
inline std::string SquareX()
{
    return MeshX({{{-1, -1, 0}, {0, 0, 1}, {0, 0}},
                  {{1, -1, 0}, {0, 0, 1}, {1, 0}},
                  {{1, 1, 0}, {0, 0, 1}, {1, 1}},
                  {{-1, 1, 0}, {0, 0, 1}, {0, 1}}},
                 {{0, 1, 2}, {0, 2, 3}});
}

// A toy car of boxes (body, cabin, four wheels), about 4 x 2 x 1.6 and
// facing -y; each box face has its own four vertices and two triangles.
inline std::string CarX()
{
    struct Box
    {
        float cx, cy, cz, hx, hy, hz;
    };
    const Box boxes[] = {{0, 0, 0.7f, 1.0f, 2.0f, 0.35f},      {0, 0.3f, 1.3f, 0.8f, 1.0f, 0.3f},
                         {-1.1f, -1.3f, 0.35f, 0.15f, 0.35f, 0.35f}, {1.1f, -1.3f, 0.35f, 0.15f, 0.35f, 0.35f},
                         {-1.1f, 1.3f, 0.35f, 0.15f, 0.35f, 0.35f},  {1.1f, 1.3f, 0.35f, 0.15f, 0.35f, 0.35f}};
    std::vector<MeshVertex> vertices;
    std::vector<std::array<int, 3>> triangles;
    for (const Box& b : boxes)
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-1.0f, 1.0f})
            {
                // The face's two other axes, ordered so the corners wind
                // outward.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                const float centre[3] = {b.cx, b.cy, b.cz}, half[3] = {b.hx, b.hy, b.hz};
                const int first = int(vertices.size());
                const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (const auto& c : corners)
                {
                    MeshVertex vertex{};
                    vertex.position[size_t(axis)] = centre[axis] + side * half[axis];
                    vertex.position[size_t(u)] = centre[u] + c[0] * half[u];
                    vertex.position[size_t(v)] = centre[v] + c[1] * half[v];
                    vertex.normal[size_t(axis)] = side;
                    vertex.uv = {0.5f + 0.5f * c[0], 0.5f + 0.5f * c[1]};
                    vertices.push_back(vertex);
                }
                if (side > 0)
                {
                    triangles.push_back({first, first + 1, first + 2});
                    triangles.push_back({first, first + 2, first + 3});
                }
                else
                {
                    triangles.push_back({first, first + 2, first + 1});
                    triangles.push_back({first, first + 3, first + 2});
                }
            }
    return MeshX(vertices, triangles);
}

} // namespace ParticleTest
