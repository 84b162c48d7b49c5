// Meshes built from text .x files: splitting, fans, frames, materials,
// attribute sorting, adjacency and the files that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Mesh/Mesh.h"

using Mesh::MeshData;

namespace
{
// Text format, version 0302, 32-bit floats. This is a plain pointer, so call sites that append a
// literal wrap it in std::string first; two pointers cannot be added.
const char* const kHeader = "xof 0302txt 0032\n";

// Writes the count, then x;y;z; for each point, with a comma between points and one more semicolon
// after the last. Normals use it too, as their list has the same layout. Each point must hold at
// least three values, because they are indexed without a check. An empty list gives just "0;".
std::string Positions(const std::vector<std::vector<float>>& points)
{
    std::string out = std::to_string(points.size()) + ";\n";
    for (size_t i = 0; i < points.size(); ++i)
        out += std::to_string(points[i][0]) + ";" + std::to_string(points[i][1]) + ";" +
               std::to_string(points[i][2]) + ";" + (i + 1 < points.size() ? ",\n" : ";\n");
    return out;
}

// Writes the face count, then each face as its corner count and indices: {{0, 1, 2}} becomes "1;"
// and "3;0,1,2;;". Indices and corner counts pass through unchecked, which lets the refusal cases
// below build bad faces.
std::string Faces(const std::vector<std::vector<int>>& faces)
{
    std::string out = std::to_string(faces.size()) + ";\n";
    for (size_t i = 0; i < faces.size(); ++i)
    {
        out += std::to_string(faces[i].size()) + ";";
        for (size_t c = 0; c < faces[i].size(); ++c)
            out += std::to_string(faces[i][c]) + (c + 1 < faces[i].size() ? "," : "");
        out += i + 1 < faces.size() ? ";,\n" : ";;\n";
    }
    return out;
}

// Coordinates are all 1 or -1, so a corner dotted with the outward normal of a face it lies on
// gives exactly 1. The normals check relies on this.
const std::vector<std::vector<float>> kCubePositions = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// The faces run -z, +z, -y, +y, -x, +x. The normals in Cube() are listed in the same order, so
// changing one order means changing the other.
const std::vector<std::vector<int>> kCubeFaces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                  {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};

// Eight shared positions, each used by three faces with different normals, so a loader must split
// every position into three vertices.
std::string Cube()
{
    std::string text = kHeader;
    text += "Mesh Cube {\n" + Positions(kCubePositions) + Faces(kCubeFaces);
    text += "MeshNormals {\n" +
            Positions({{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}}) +
            Faces({{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 5, 5}}) + "}\n";
    // One pair per position rather than per face corner, so texture coordinates cause no splits
    // beyond those from the normals.
    text += "MeshTextureCoords { 8; 0;0;, 1;0;, 1;1;, 0;1;, 0;0;, 1;0;, 1;1;, 0;1;; }\n";
    // The list gives one index for six faces; the faces after it reuse that last index. The
    // material's numbers are four diffuse, one power, three specular and three emissive.
    text += "MeshMaterialList { 1; 1; 0;; Material { 0.5;0.25;1;1;; 12; 0.1;0.2;0.3;; 0.4;0.5;0.6;;"
            " TextureFilename { \"Crate.TGA\"; } } }\n";
    return text + "}\n";
}

// Passes the length explicitly, so text with embedded zero bytes, such as the binary header case,
// arrives whole.
bool Load(MeshData& mesh, const std::string& text, std::string* error = nullptr)
{
    return mesh.LoadFromMemory(text.data(), text.size(), error);
}

// Copies the three floats so that a single EXPECT_EQ compares, and on failure prints, the whole
// position.
std::vector<float> Position(const MeshData& mesh, size_t vertex)
{
    const float* p = mesh.GetPosition(vertex);
    return {p[0], p[1], p[2]};
}

} // namespace

// Six quads with four corners each make 24 vertices, and two triangles per quad make 12 faces.
// Triangles of neighbouring quads share no vertex index after the split, so the adjacency check at
// the end passes only if edges are matched by position.
TEST(MeshData, FaceNormalsSplitTheCubeInto24Vertices)
{
    MeshData mesh;
    std::string error;
    ASSERT_TRUE(Load(mesh, Cube(), &error)) << error;
    EXPECT_EQ(mesh.GetFVF(), 274u);
    // Three floats of position, three of normal and two of texture coordinates: 12 + 12 + 8 bytes.
    EXPECT_EQ(mesh.GetVertexSize(), 32u);
    EXPECT_EQ(mesh.GetVertexCount(), 24u);
    EXPECT_EQ(mesh.GetFaceCount(), 12u);
    // Every corner of a face carries the face's normal.
    const std::vector<uint32_t>& indices = mesh.GetIndices();
    for (size_t f = 0; f < 12; ++f)
        for (int c = 0; c < 3; ++c)
        {
            const float* v = mesh.GetPosition(indices[f * 3 + size_t(c)]);
            // The normal follows the position directly inside the vertex, three floats on.
            const float* n = v + 3;
            // Corner (1, 1, -1) with normal (0, 0, -1) gives 0 + 0 + 1 = 1. A normal from a face
            // the corner does not touch would give -1.
            const float along = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
            EXPECT_FLOAT_EQ(along, 1.0f) << "face " << f;
        }
    // The first eight vertices are the positions in file order.
    for (size_t p = 0; p < 8; ++p)
        EXPECT_EQ(Position(mesh, p), std::vector<float>(kCubePositions[p].begin(), kCubePositions[p].end()));

    ASSERT_EQ(mesh.GetMaterials().size(), 1u);
    const Gfx::Material& m = mesh.GetMaterials()[0].material;
    EXPECT_EQ(m.diffuse.r, 0.5f);
    EXPECT_EQ(m.diffuse.g, 0.25f);
    // The file's material has no ambient colour, so it stays at zero instead of copying the
    // diffuse one.
    EXPECT_EQ(m.ambient.r, 0.0f);
    EXPECT_EQ(m.power, 12.0f);
    // 0.3 and 0.4 have no exact binary form, hence the tolerant comparison; 0.5, 0.25 and 12 are
    // exact.
    EXPECT_FLOAT_EQ(m.specular.b, 0.3f);
    EXPECT_FLOAT_EQ(m.emissive.r, 0.4f);
    EXPECT_EQ(mesh.GetMaterials()[0].textureFilename, "Crate.TGA");
    // A closed cube: every edge has a face across it.
    for (uint32_t across : mesh.GetAdjacency())
        EXPECT_NE(across, MeshData::kNoFace);
}

TEST(MeshData, PolygonsBecomeFansAndFormatsFollowTheData)
{
    const std::string pentagon = std::string(kHeader) + "Mesh {\n" +
                                 Positions({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}) +
                                 Faces({{0, 1, 2, 3, 4}}) + "}\n";
    MeshData mesh;
    ASSERT_TRUE(Load(mesh, pentagon));
    EXPECT_EQ(mesh.GetFVF(), uint32_t(Gfx::FVF::XYZ));
    EXPECT_EQ(mesh.GetVertexSize(), 12u);
    // The fan turns around the face's first corner, so n corners give n - 2 triangles, here three.
    // In the adjacency below, entry f * 3 + e is the face across the edge from corner e to the
    // next: triangle 0 meets triangle 1 only over its last edge, 2 to 0.
    EXPECT_EQ(mesh.GetIndices(), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    EXPECT_EQ(mesh.GetAttributes(), (std::vector<uint32_t>{0, 0, 0}));
    // Inner edges join the fan; the rim has no neighbours.
    EXPECT_EQ(mesh.GetAdjacency(), (std::vector<uint32_t>{MeshData::kNoFace, MeshData::kNoFace, 1, 0,
                                                          MeshData::kNoFace, 2, 1, MeshData::kNoFace,
                                                          MeshData::kNoFace}));
    // A mesh without a material list still draws with one material.
    EXPECT_EQ(mesh.GetMaterials().size(), 1u);

    const std::string withNormals = std::string(kHeader) + "Mesh {\n" + Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                    Faces({{0, 1, 2}}) + "MeshNormals { 1; 0;0;-1;; 1; 3;0,0,0;; }\n}\n";
    // Loads into the mesh that already holds the pentagon; the new format and vertex size must
    // replace the old ones.
    ASSERT_TRUE(Load(mesh, withNormals));
    EXPECT_EQ(mesh.GetFVF(), uint32_t(Gfx::FVF::XYZ | Gfx::FVF::Normal));
    EXPECT_EQ(mesh.GetVertexSize(), 24u);
}

TEST(MeshData, MeshesOfNestedFramesMergeWithTheirTransforms)
{
    const std::string triangle = Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + Faces({{0, 1, 2}});
    // Matrices are stored by rows for row vectors: the last four numbers hold the translation, and
    // the first row is where the x axis goes.
    const std::string text = std::string(kHeader) +
                             "Frame Outer {\n"
                             "  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }\n"
                             "  Mesh A {\n" + triangle + "  }\n"
                             "  Frame Inner {\n"
                             // A quarter turn about z (x -> y), then up by 5.
                             "    FrameTransformMatrix { 0,1,0,0, -1,0,0,0, 0,0,1,0, 0,5,0,1;; }\n"
                             "    Mesh B {\n" + triangle + "    }\n"
                             "  }\n"
                             "}\n"
                             "Mesh C {\n" + triangle + "}\n";
    MeshData mesh;
    ASSERT_TRUE(Load(mesh, text));
    ASSERT_EQ(mesh.GetVertexCount(), 9u);
    EXPECT_EQ(Position(mesh, 1), (std::vector<float>{11, 0, 0}));
    // Inner's own transform first, then Outer's.
    EXPECT_EQ(Position(mesh, 3), (std::vector<float>{10, 5, 0}));
    // (1, 0, 0) turns to (0, 1, 0), rises to (0, 6, 0) and moves to (10, 6, 0). With Outer applied
    // first, the x offset of 10 would be turned into y as well.
    EXPECT_EQ(Position(mesh, 4), (std::vector<float>{10, 6, 0}));
    EXPECT_EQ(Position(mesh, 5), (std::vector<float>{9, 5, 0}));
    // Mesh C lies outside both frames, so its second vertex keeps its file position.
    EXPECT_EQ(Position(mesh, 7), (std::vector<float>{1, 0, 0}));
    // Every mesh's own indices start at 0 and are shifted by the vertices merged before it, by 3
    // for B and 6 for C.
    EXPECT_EQ(mesh.GetIndices(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Each mesh brought its own (default) material.
    EXPECT_EQ(mesh.GetAttributes(), (std::vector<uint32_t>{0, 1, 2}));
}

TEST(MeshData, AttributeSortGroupsFacesAndVertices)
{
    // Four quads in a row; materials 1, 0, 1, 0 given as 1, 0, 1 with the
    // last one repeated; the materials are a reference and an inline one.
    const std::string text =
        std::string(kHeader) + "Material Red { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }\n" + "Mesh Strip {\n" +
        Positions({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {2, 0, 1}, {3, 0, 0}, {3, 0, 1},
                   {4, 0, 0}, {4, 0, 1}}) +
        Faces({{0, 1, 3, 2}, {2, 3, 5, 4}, {4, 5, 7, 6}, {6, 7, 9, 8}}) +
        "MeshMaterialList { 2; 3; 1, 0, 1;; { Red } Material Green { 0;1;0;1;; 1; 0;0;0;; 0;0;0;; } }\n}\n";
    MeshData mesh;
    ASSERT_TRUE(Load(mesh, text));
    // One entry per triangle, so each quad's index appears twice. The fourth quad has no index of
    // its own and takes the last one given, 1.
    EXPECT_EQ(mesh.GetAttributes(), (std::vector<uint32_t>{1, 1, 0, 0, 1, 1, 1, 1}));
    ASSERT_EQ(mesh.GetMaterials().size(), 2u);
    // Numbers follow the order inside the list, whether an entry is a reference or inline: Red is
    // 0, Green is 1.
    EXPECT_EQ(mesh.GetMaterials()[0].material.diffuse.r, 1.0f);
    EXPECT_EQ(mesh.GetMaterials()[1].material.diffuse.g, 1.0f);
    // Loading leaves the table empty; the ranges exist only once OptimizeInPlace has sorted the
    // faces.
    EXPECT_TRUE(mesh.GetAttributeTable().empty());

    ASSERT_TRUE(mesh.OptimizeInPlace());
    EXPECT_EQ(mesh.GetAttributes(), (std::vector<uint32_t>{0, 0, 1, 1, 1, 1, 1, 1}));
    const std::vector<Mesh::AttributeRange>& table = mesh.GetAttributeTable();
    ASSERT_EQ(table.size(), 2u);
    // Columns are attribId, faceStart, faceCount, vertexStart and vertexCount. Material 0 has quad
    // 1 with vertices 2 to 5, so 4. Material 1 has quad 0 with vertices 0 to 3 and quads 2 and 3
    // with 4 to 9, so 10. Vertices 2 to 5 occur in both, which turns 10 vertices into 14.
    const uint32_t expected[2][5] = {{0, 0, 2, 0, 4}, {1, 2, 6, 4, 10}};
    for (size_t r = 0; r < 2; ++r)
    {
        EXPECT_EQ(table[r].attribId, expected[r][0]);
        EXPECT_EQ(table[r].faceStart, expected[r][1]);
        EXPECT_EQ(table[r].faceCount, expected[r][2]);
        EXPECT_EQ(table[r].vertexStart, expected[r][3]);
        EXPECT_EQ(table[r].vertexCount, expected[r][4]);
    }
    // The vertices shared by both materials were duplicated.
    EXPECT_EQ(mesh.GetVertexCount(), 14u);
    // Each range uses only its own vertices; the faces kept their shape.
    const std::vector<uint32_t>& indices = mesh.GetIndices();
    for (const Mesh::AttributeRange& range : table)
        for (uint32_t f = range.faceStart; f < range.faceStart + range.faceCount; ++f)
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_GE(indices[f * 3 + uint32_t(c)], range.vertexStart);
                EXPECT_LT(indices[f * 3 + uint32_t(c)], range.vertexStart + range.vertexCount);
            }
    // Quad 1 now comes first, and its first corner was vertex 2 at (1, 0, 0).
    EXPECT_EQ(Position(mesh, indices[0]), (std::vector<float>{1, 0, 0}));
    // Adjacency follows the moved faces: quad 1's halves still meet.
    EXPECT_EQ(mesh.GetAdjacency()[2], 1u);
}

TEST(MeshData, MalformedFilesAreRefusedAndLeaveNothing)
{
    auto mesh = [](const std::string& body) { return std::string(kHeader) + "Mesh {\n" + body + "}\n"; };
    const std::string triangle = Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    std::string many = std::string(kHeader) + "Mesh {\n70000;\n";
    for (int i = 0; i < 70000; ++i)
        many += "0;0;0;,";
    many += "0;0;0;;\n1;3;0,1,2;;\n}\n";
    // Frames that reach one mesh 2^30 times, and a frame that holds itself.
    std::string doubling = std::string(kHeader) + "Mesh F0 {\n" + triangle + Faces({{0, 1, 2}}) + "}\n";
    // Every frame names the previous one twice, so F1 reaches the mesh 2 times, F2 4 times and F30
    // 2^30 times, from only a few lines of text. Loading has to give up long before it has
    // followed every path.
    for (int i = 1; i <= 30; ++i)
        doubling += "Frame F" + std::to_string(i) + " { { F" + std::to_string(i - 1) + " } { F" +
                    std::to_string(i - 1) + " } }\n";
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"a mesh reached too often", doubling},
        {"a frame in itself", std::string(kHeader) + "Frame Loop { { Loop } { Loop } }\n"},
        {"truncated", Cube().substr(0, Cube().size() / 2)},
        {"index out of range", mesh(triangle + Faces({{0, 1, 3}}))},
        {"face of 2", mesh(triangle + Faces({{0, 1}}))},
        {"material index past the list",
         mesh(triangle + Faces({{0, 1, 2}}) + "MeshMaterialList { 1; 1; 1;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } }")},
        {"material list short of materials", mesh(triangle + Faces({{0, 1, 2}}) + "MeshMaterialList { 2; 1; 1;; }")},
        {"unknown material reference",
         mesh(triangle + Faces({{0, 1, 2}}) + "MeshMaterialList { 1; 1; 0;; { Nowhere } }")},
        {"count larger than the tokens", mesh("4000000000;\n0;0;0;;\n1;3;0,0,0;;")},
        {"face count larger than the tokens", mesh(triangle + "1000;\n3;0,1,2;;")},
        {"negative count", mesh("-3;\n0;0;0;;")},
        {"fractional index", mesh(triangle + "1;3;0,1.5,2;;")},
        {"normal index out of range", mesh(triangle + Faces({{0, 1, 2}}) + "MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; }")},
        {"normal faces differ", mesh(triangle + Faces({{0, 1, 2}}) + "MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; }")},
        {"texture pairs differ", mesh(triangle + Faces({{0, 1, 2}}) + "MeshTextureCoords { 2; 0;0;, 1;1;; }")},
        {"70000 vertices", many},
        {"binary header", "xof 0302bin 0032" + std::string(64, '\0')},
        {"no faces", mesh(triangle + "0;;")},
    };
    for (const auto& c : cases)
    {
        MeshData data;
        // Starts from a good cube so that the zero counts below prove the failed load cleared the
        // earlier contents, not merely that nothing was added.
        ASSERT_TRUE(Load(data, Cube()));
        std::string error;
        EXPECT_FALSE(Load(data, c.text, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(data.GetVertexCount(), 0u) << c.what;
        EXPECT_EQ(data.GetFaceCount(), 0u) << c.what;
        EXPECT_TRUE(data.GetMaterials().empty()) << c.what;
    }
}
