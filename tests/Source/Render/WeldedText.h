// Welded-shader fixtures: text .x meshes built from faces (one normal per
// face, texture pairs from x and y), each material naming its own texture.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace WeldedText
{

// Indices in faces point into positions, and faceMaterials holds an index into materials for each
// face, in face order. MeshText writes faces.size() as the material list's face count but takes
// the entries from faceMaterials, so the two must have the same length.
struct TextMesh
{
    std::vector<std::array<float, 3>> positions;
    std::vector<std::vector<int>> faces;
    std::vector<int> faceMaterials;
    std::vector<std::string> materials; // names after "Material__<n>_"
};

inline std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.6f", double(v));
    return text;
}

inline std::string MeshText(const TextMesh& m)
{
    std::string t = "xof 0303txt 0032\nMesh M {\n" + std::to_string(m.positions.size()) + ";\n";
    for (size_t i = 0; i < m.positions.size(); ++i)
        t += Number(m.positions[i][0]) + ";" + Number(m.positions[i][1]) + ";" + Number(m.positions[i][2]) + ";" +
             (i + 1 < m.positions.size() ? ",\n" : ";\n");
    // faceList reads this by reference, so it stays empty for the vertex index list and must be
    // filled before the call that lists normals.
    std::vector<int> faceNormal;
    auto faceList = [&](bool normals) {
        std::string f = std::to_string(m.faces.size()) + ";\n";
        for (size_t i = 0; i < m.faces.size(); ++i)
        {
            f += std::to_string(m.faces[i].size()) + ";";
            for (size_t k = 0; k < m.faces[i].size(); ++k)
                f += std::to_string(normals ? faceNormal[i] : m.faces[i][k]) + (k + 1 < m.faces[i].size() ? "," : "");
            f += i + 1 < m.faces.size() ? ";,\n" : ";;\n";
        }
        return f;
    };
    t += faceList(false);
    // One normal per distinct face normal, so faces of one plane share
    // their vertices.
    std::vector<std::array<float, 3>> normals;
    for (const std::vector<int>& face : m.faces)
    {
        const auto& a = m.positions[size_t(face[0])];
        const auto& b = m.positions[size_t(face[1])];
        const auto& c = m.positions[size_t(face[2])];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of two edges from the first corner gives the side the face looks to:
        // edges (1,0,0) and (0,1,0) give (0,0,1). The first three corners must not lie on one
        // line, or the length divided by below is zero.
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const std::array<float, 3> unit = {n[0] / l, n[1] / l, n[2] / l};
        // The match is exact, so normals that differ in the last bit get entries of their own.
        // When nothing matches, found - begin equals the current size, which is the index
        // push_back is about to give; the index has to be taken first, as push_back invalidates
        // the iterator.
        auto found = std::find(normals.begin(), normals.end(), unit);
        faceNormal.push_back(int(found - normals.begin()));
        if (found == normals.end())
            normals.push_back(unit);
    }
    t += "MeshNormals {\n" + std::to_string(normals.size()) + ";\n";
    for (size_t i = 0; i < normals.size(); ++i)
        t += Number(normals[i][0]) + ";" + Number(normals[i][1]) + ";" + Number(normals[i][2]) + ";" +
             (i + 1 < normals.size() ? ",\n" : ";\n");
    t += faceList(true) + "}\nMeshTextureCoords {\n" + std::to_string(m.positions.size()) + ";\n";
    // One texture repeat spans four units: a vertex at (2, 1) gets (0.5, 0.25).
    for (size_t i = 0; i < m.positions.size(); ++i)
        t += Number(m.positions[i][0] * 0.25f) + ";" + Number(m.positions[i][1] * 0.25f) + ";" +
             (i + 1 < m.positions.size() ? ",\n" : ";\n");
    t += "}\nMeshMaterialList {\n" + std::to_string(m.materials.size()) + ";\n" + std::to_string(m.faces.size()) + ";\n";
    for (size_t i = 0; i < m.faceMaterials.size(); ++i)
        t += std::to_string(m.faceMaterials[i]) + (i + 1 < m.faceMaterials.size() ? ",\n" : ";;\n");
    // The texture name stops at the first double underscore, or takes the whole name when there is
    // none: "stone__wet" as the first material is written as Material__1_stone__wet with texture
    // t_stone.tga.
    for (size_t i = 0; i < m.materials.size(); ++i)
        t += "Material Material__" + std::to_string(i + 1) + "_" + m.materials[i] +
             " { 1;1;1;1;; 4; 0;0;0;; 0;0;0;; TextureFilename { \"t_" + m.materials[i].substr(0, m.materials[i].find("__")) +
             ".tga\"; } }\n";
    return t + "}\n}\n";
}

// A flat plate on z = 0 from (x0, y0) over width x length in cols x rows
// quads facing +z; quad q (row-major) takes materialOf(q).
inline TextMesh Plate(float x0, float y0, float width, float length, int cols, int rows,
                      std::vector<std::string> materials, std::function<int(int)> materialOf = nullptr)
{
    TextMesh m;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i)
            m.positions.push_back({x0 + width * float(i) / float(cols), y0 + length * float(j) / float(rows), 0.0f});
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
        {
            // A row has cols + 1 vertices, so with two columns the first quad of the second row
            // has a = 3 and corners 3, 4, 7, 6, counter-clockwise seen from +z for a positive
            // width and length.
            const int a = j * (cols + 1) + i;
            m.faces.push_back({a, a + 1, a + cols + 2, a + cols + 1});
            m.faceMaterials.push_back(materialOf ? materialOf(int(m.faces.size()) - 1) : 0);
        }
    m.materials = std::move(materials);
    return m;
}

// One triangle facing +z.
inline TextMesh Triangle(std::vector<std::string> materials)
{
    TextMesh m;
    m.positions = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    m.faces = {{0, 1, 2}};
    m.faceMaterials = {0};
    m.materials = std::move(materials);
    return m;
}

} // namespace WeldedText
