// The model loader without a device: the shipped models (loose and
// packaged), material names and tags, textures, geometry copies and the
// files it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Mesh/Mesh.h"
#include "Platform/Mesh/Strip.h"
#include "Render/Material.h"
#include "Render/ModelLoader.h"
#include "Render/Texture.h"
#include "Render/TextureManager.h"
#include "RenderTestSupport.h"
#include "Root/FileManager.h"
#include "Source/Root/FileManagerFixture.h"

namespace fs = std::filesystem;

namespace
{

// Reads the bytes untouched, since binary mode does no newline translation and the result goes
// into a package as it stands. A file that cannot be opened gives an empty string, not an error.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts name and tags on one line so that a test can compare them as a string. A tag whose
// m_Positive is false gets a leading "!", so the name Floor with Ice and a negated Grip reads
// "Floor [Ice !Grip]". An empty name without tags reads " []".
std::string InfoText(const AModelMaterialInfo& info)
{
    std::string text = std::string(info.m_Name) + " [";
    for (int t = 0; t < info.m_TagCount; ++t)
        text += std::string(t ? " " : "") + (info.m_Tags[t].m_Positive ? "" : "!") + info.m_Tags[t].m_Name;
    return text + "]";
}

// What the shader and collision models read of a model.
std::string Summary(AModelLoader& loader)
{
    std::ostringstream out;
    // Optimize has to come first: the attribute table has no ranges until it has run. These checks
    // are EXPECT and not ASSERT because ASSERT returns without a value, which a function returning
    // a string cannot do.
    EXPECT_TRUE(loader.Optimize());
    EXPECT_TRUE(loader.ReadAttributeTable());
    for (int i = 0; i < loader.GetAttributeRangeCount(); ++i)
    {
        const Mesh::AttributeRange& r = loader.GetAttributeRange(i);
        out << "range " << r.attribId << ": faces " << r.faceStart << "+" << r.faceCount << ", vertices "
            << r.vertexStart << "+" << r.vertexCount << "\n";
    }
    for (int i = 0; i < loader.GetMaterialInfoCount(); ++i)
    {
        const AModelMaterialInfo& info = loader.GetMaterialInfo(i);
        out << "material " << i << ": " << InfoText(info) << " " << info.m_TextureName << " found "
            << int(info.m_Found) << " base " << info.m_BaseMaterial << "\n";
    }
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    // Format 274 with a stride of 32 bytes is eight floats per vertex: position, normal and
    // texture coordinates. The loader allocates both arrays and this function has to free them.
    EXPECT_TRUE(loader.CopyGeometry(274, 32, &vertices, &vertexCount, &indices, &indexCount));
    // The limits start inverted, so the first vertex replaces both. A copy without vertices would
    // print these start values and fail the comparison.
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    for (int v = 0; v < vertexCount; ++v)
        for (int k = 0; k < 3; ++k)
        {
            float value;
            // The position is the first twelve bytes of a vertex, so component k of vertex v lies
            // at v * 32 + k * 4. Copying it out avoids reading the byte array through a float
            // pointer.
            std::memcpy(&value, vertices + v * 32 + k * 4, 4);
            low[k] = std::min(low[k], value);
            high[k] = std::max(high[k], value);
        }
    // The highest index is printed beside the vertex count so that an index out of range shows.
    // The cube has 24 vertices and reaches index 23.
    int highestIndex = 0;
    for (int i = 0; i < indexCount; ++i)
        highestIndex = std::max(highestIndex, int(indices[i]));
    char box[160];
    // The %g format drops trailing zeros, so a half prints as 0.5 and a whole number without a
    // point. The expected texts rely on that.
    std::snprintf(box, sizeof box, "box %g %g %g .. %g %g %g\n", low[0], low[1], low[2], high[0], high[1], high[2]);
    out << "geometry: " << vertexCount << " vertices, " << indexCount << " indices, highest " << highestIndex << "\n"
        << box;
    delete[] vertices;
    delete[] indices;
    return out.str();
}

// Each row holds a model name and the exact text Summary must give for it. The numbers tie
// together: tile has two ranges of 4 faces, so 8 * 3 = 24 indices, and 7 + 7 = 14 vertices, the
// second range starting at face 4 and vertex 7. The strip test walks the same list for its names,
// so a new row is tested there too.
const char* const kShippedSummaries[][2] = {
    {"cube", "range 0: faces 0+12, vertices 0+24\n"
             "material 0: Crate [] crate.tga found 1 base -1\n"
             "geometry: 24 vertices, 36 indices, highest 23\n"
             "box -0.5 -0.5 -0.5 .. 0.5 0.5 0.5\n"},
    {"tile", "range 0: faces 0+4, vertices 0+7\n"
             "range 1: faces 4+4, vertices 7+7\n"
             "material 0: Floor [Grip] tile_floor.tga found 1 base -1\n"
             "material 1: Floor [Ice !Grip] tile_ice.tga found 1 base -1\n"
             "geometry: 14 vertices, 24 indices, highest 13\n"
             "box -1 0 -1 .. 1 0 1\n"},
    {"ramp", "range 0: faces 0+8, vertices 0+18\n"
             "material 0: Concrete [] ramp.tga found 1 base -1\n"
             "geometry: 18 vertices, 24 indices, highest 17\n"
             "box -1 0.25 0 .. 1 0.75 2\n"},
};

// A folder of its own for each test, the log captured.
class ModelLoaderTest : public ::testing::Test
{
protected:
    // Deletes in the reverse order of Start. In a test that never calls Start both pointers are
    // still null, and deleting null does nothing.
    void TearDown() override
    {
        delete m_textures;
        delete m_files;
    }

    // Kept apart from the fixture's setup so that a test can change the current folder first, as
    // the subset strip test does, or make its own file manager, as the shipped model test does.
    void Start()
    {
        m_files = new AFileManager();
        m_textures = new ATextureManager();
    }

    // The stream is a temporary, so the file is flushed and closed when the statement ends and a
    // Load on the next line reads it whole. The name comes without ".x", as Load takes it.
    void WriteModel(const std::string& name, const std::string& text)
    {
        std::ofstream(m_folder / "art" / (name + ".x"), std::ios::binary) << text;
    }

    RenderTest::ScratchGameFolder m_scratch{"Render_ModelLoader"};
    // This refers into m_scratch, so it has to be declared after it: members are initialised in
    // the order of their declaration.
    const fs::path& m_folder = m_scratch.Path();
    RenderTest::LogCapture m_log;
    AFileManager* m_files = nullptr;
    ATextureManager* m_textures = nullptr;
};

// In the order of the X file Material template: face colour, power, specular colour, emissive
// colour. The power is 4 while the specular colour is black, which the texture matching test
// relies on when it expects a power of 0.
const std::string kMaterialFields = "1;1;1;1;; 4; 0;0;0;; 0;0;0;;";

// A mesh of one triangle per material, with the given material blocks,
// after the top-level objects given.
std::string ModelWithMaterials(int count, const std::string& blocks, const std::string& before = "")
{
    // All faces use the same three vertices, so the mesh keeps 3 vertices whatever the count,
    // while the indices grow to 3 * count. The vertices have positions and nothing else, which
    // fixes the format the geometry tests ask for.
    std::string text = "xof 0303txt 0032\n" + before + "Mesh M {\n3; 0;0;0;, 1;0;0;, 0;1;0;;\n" + std::to_string(count) + ";\n";
    for (int i = 0; i < count; ++i)
        text += std::string("3;0,1,2;") + (i + 1 < count ? "," : ";") + "\n";
    // The list gives the number of materials, the number of faces and then one material index per
    // face, so face i uses material i. For a count of 2 it reads "2; 2; 0, 1;;".
    text += "MeshMaterialList { " + std::to_string(count) + "; " + std::to_string(count) + ";";
    for (int i = 0; i < count; ++i)
        text += " " + std::to_string(i) + (i + 1 < count ? "," : ";;");
    // The two braces close the material list and the mesh, so the blocks land inside the list,
    // where a "{ Name }" reference is also allowed.
    return text + "\n" + blocks + "\n}\n}\n";
}

std::string Material(const std::string& name, const std::string& texture)
{
    std::string block = "Material " + name + " { " + kMaterialFields;
    // An empty texture leaves the whole TextureFilename block out. This is how the tests make a
    // material without a texture, as opposed to one whose texture has an empty name.
    if (!texture.empty())
        block += " TextureFilename { \"" + texture + "\"; }";
    return block + " }\n";
}

TEST_F(ModelLoaderTest, ShippedModelsLoadLooseAndFromAPackage)
{
    const fs::path art = fs::path(QUILL_GAME_DIR) / "art";
    fixture::Files files;
    // The package holds the same bytes as the loose files, under paths relative to the game folder
    // such as "art/cube.x". One expected summary therefore serves both passes.
    for (const auto& model : kShippedSummaries)
        files.push_back({std::string("art/") + model[0] + ".x", ReadWhole(art / (std::string(model[0]) + ".x"))});
    for (bool packaged : {false, true})
    {
        SCOPED_TRACE(packaged ? "packaged" : "loose");
        if (packaged)
            fixture::WritePackage("models.pak", files);
        else
            fs::current_path(QUILL_GAME_DIR);
        // Made anew in each pass, after the folder or the package is in place, so the packaged
        // pass cannot be served by what the loose pass had set up.
        AFileManager manager;
        AModelLoader loader;
        for (const auto& model : kShippedSummaries)
        {
            ASSERT_TRUE(loader.Load(model[0], AModelLoader::FLAG_MATERIAL_NAMES)) << model[0];
            EXPECT_EQ(Summary(loader), model[1]) << model[0];
            loader.Release();
        }
        // Leaves the game folder before the next pass. Otherwise the packaged pass would run
        // beside the loose models and could succeed without its package.
        fs::current_path(m_folder);
    }
    // Every texture a shipped material names is shipped too.
    for (const char* texture : {"crate.tga", "tile_floor.tga", "tile_ice.tga", "ramp.tga"})
        EXPECT_TRUE(fs::exists(art / texture)) << texture;
}

// The cases cover the "Material__number_" prefix, which is dropped even without a number, tags
// split at "__" and negated by "!", and "Sub2", which cuts off the rest: "Rock__WetSub2__Dry"
// keeps Wet and loses Dry. A trailing "__" adds no empty tag.
TEST(ModelMaterialInfo, NamesAndTagsComeOutOfExportedMaterialNames)
{
    const std::string seventy(70, 'n');
    // Eleven tags, t0 to t10, are one more than an info keeps. The expected text ends at t9, so
    // the surplus tag is dropped and does not replace an earlier one. The long names show the
    // other limits: 59 characters for a name and 19 for a tag.
    std::string elevenTags = "Material__1_Base";
    for (int i = 0; i < 11; ++i)
        elevenTags += "__t" + std::to_string(i);
    const struct
    {
        std::string name;
        std::string expected;
    } cases[] = {
        {"Material__12_Wall", "Wall []"},
        {"Material__3_Door__Open__!Lit", "Door [Open !Lit]"},
        {"Glass", "Glass []"},
        {"Material__7_RockSub2", "Rock []"},
        {"Material__7_Rock__WetSub2__Dry", "Rock [Wet]"},
        {"Material___Plain", "Plain []"},
        {"Stone__Rough__", "Stone [Rough]"},
        {seventy, std::string(59, 'n') + " []"},
        {"Gate__" + std::string(25, 't'), "Gate [" + std::string(19, 't') + "]"},
        {elevenTags, "Base [t0 t1 t2 t3 t4 t5 t6 t7 t8 t9]"},
    };
    for (const auto& c : cases)
    {
        AModelMaterialInfo info;
        info.ParseName(c.name.c_str());
        EXPECT_EQ(InfoText(info), c.expected) << c.name;
    }
}

TEST(ModelNameTable, HoldsTwentyNamesFoundWithoutCase)
{
    ModelNameTable table;
    // A failed Find adds nothing: the next name added still gets index 0.
    EXPECT_EQ(table.Find("open"), -1);
    EXPECT_EQ(table.FindOrAdd("Open"), 0);
    EXPECT_EQ(table.FindOrAdd("OPEN"), 0);
    EXPECT_EQ(table.Find("open"), 0);
    EXPECT_EQ(table.FindOrAdd("AVeryLongTagNameOfManyLetters"), 1);
    // Names are cut to 19 characters, the same length ParseName leaves of a tag.
    EXPECT_EQ(std::string(table.GetName(1)), "AVeryLongTagNameOfM");
    // Indices 0 and 1 are taken, so the loop starts at 2 and fills the table to its last place. A
    // full table then refuses a new name with -1 and keeps its count, but still finds the names it
    // holds.
    for (int i = 2; i < ModelNameTable::MAX_NAMES; ++i)
        EXPECT_EQ(table.FindOrAdd(("tag" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(table.FindOrAdd("one too many"), -1);
    EXPECT_EQ(table.GetCount(), ModelNameTable::MAX_NAMES);
    EXPECT_EQ(table.FindOrAdd("tag7"), 7);
}

TEST_F(ModelLoaderTest, MaterialsAreMatchedThroughTheirTexturesInFileOrder)
{
    // Two materials share one texture; the third is referenced, the fourth
    // has no texture at all and so is never matched.
    WriteModel("shared", ModelWithMaterials(4,
                                            Material("Material__1_Wall", "wall.tga") +
                                                Material("Material__2_Wall__Damaged", "wall.tga") +
                                                "{ Material__9_Shared__Far }\n" + Material("Material__4_Bare", ""),
                                            Material("Material__9_Shared__Far", "Rock.TGA")));
    // The same material as the shared one above, but written inside the list instead of referenced
    // by name. Both spellings must give equal infos, which is compared further down.
    WriteModel("inline", ModelWithMaterials(1, Material("Material__9_Shared__Far", "Rock.TGA")));
    Start();
    AModelLoader loader;
    ASSERT_TRUE(loader.Load("shared", AModelLoader::FLAG_MATERIAL_NAMES));
    ASSERT_EQ(loader.GetMaterialInfoCount(), 4);
    const char* expected[] = {"Wall []", "Wall [Damaged]", "Shared [Far]", " []"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(InfoText(loader.GetMaterialInfo(i)), expected[i]) << i;
    // Material 1 uses the texture of material 0 and so names it as its base. A material that is
    // the first with its texture has -1.
    EXPECT_EQ(loader.GetMaterialInfo(1).m_BaseMaterial, 0);
    EXPECT_EQ(loader.GetMaterialInfo(2).m_BaseMaterial, -1);
    EXPECT_EQ(loader.GetMaterialInfo(3).m_Found, 0);
    EXPECT_GE(m_log.Find("Model 'shared': 1 of 4 materials have no name"), 0);
    // A copy, not a reference, because the next Load on this loader replaces its infos.
    const AModelMaterialInfo referenced = loader.GetMaterialInfo(2);

    // Textures: lower case; only material 0 falls back to white.tga.
    EXPECT_EQ(std::string(loader.GetTexture(2)->GetName()), "rock.tga");
    EXPECT_EQ(loader.GetTexture(3), nullptr);
    AMaterial material;
    // The loader fills in a material owned by the caller. Its texture must be the very object the
    // texture manager hands out for that name, not a second one.
    loader.GetMaterial(0, &material);
    EXPECT_EQ(material.GetTexture(0), m_textures->GetTexture("wall.tga"));
    // The texture's properties apply: no specular colour, so power 0, and
    // ambient follows diffuse.
    EXPECT_EQ(material.m_D3DMaterial.power, 0.0f);
    EXPECT_EQ(material.m_D3DMaterial.ambient.r, 1.0f);

    ASSERT_TRUE(loader.Load("inline", AModelLoader::FLAG_MATERIAL_NAMES));
    EXPECT_EQ(InfoText(loader.GetMaterialInfo(0)), InfoText(referenced));
    EXPECT_EQ(std::string(loader.GetMaterialInfo(0).m_TextureName), referenced.m_TextureName);
    EXPECT_EQ(loader.GetMaterialInfo(0).m_Found, 1);

    // Without FLAG_MATERIAL_NAMES no infos are built at all, yet the textures are still resolved:
    // material 0 gets white.tga and material 1 stays null.
    WriteModel("untextured", ModelWithMaterials(2, Material("A", "") + Material("B", "")));
    ASSERT_TRUE(loader.Load("untextured", 0));
    EXPECT_EQ(loader.GetMaterialInfoCount(), 0);
    EXPECT_EQ(std::string(loader.GetTexture(0)->GetName()), "white.tga");
    EXPECT_EQ(loader.GetTexture(1), nullptr);
}

TEST_F(ModelLoaderTest, GeometryIsCopiedOnlyInTheMeshFormat)
{
    WriteModel("plain", ModelWithMaterials(2, Material("A", "a.tga") + Material("B", "b.tga")));
    Start();
    AModelLoader loader;
    ASSERT_TRUE(loader.Load("plain", 0));
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    // The counts start at -1, a value no copy can give, so a refused call that writes even a zero
    // is noticed.
    int vertexCount = -1, indexCount = -1;
    // This mesh has positions only: format 2 with 12 bytes per vertex. The first pair asks for
    // another format, the other two for the right format with a wrong stride. The first element
    // has to spell out std::pair, since bare braces give the loop no type to deduce.
    for (auto [fvf, stride] : {std::pair{274u, 32u}, {2u, 32u}, {2u, 24u}})
    {
        EXPECT_FALSE(loader.CopyGeometry(fvf, stride, &vertices, &vertexCount, &indices, &indexCount)) << fvf;
        EXPECT_EQ(vertices, nullptr);
        EXPECT_EQ(vertexCount, -1);
    }
    ASSERT_TRUE(loader.CopyGeometry(2, 12, &vertices, &vertexCount, &indices, &indexCount));
    EXPECT_EQ(vertexCount, 3);
    ASSERT_EQ(indexCount, 6);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 0, 1, 2}));
    delete[] vertices;
    delete[] indices;
    // Without Optimize there is no attribute table yet.
    ASSERT_TRUE(loader.ReadAttributeTable());
    EXPECT_EQ(loader.GetAttributeRangeCount(), 0);
}

TEST_F(ModelLoaderTest, MissingAndMalformedFilesFailAndLeaveNothing)
{
    WriteModel("good", ModelWithMaterials(1, Material("A", "a.tga")));
    // The single triangle uses index 7 although the mesh has vertices 0 to 2. The binary file
    // below has a header that announces the binary form, followed by bytes that are no model.
    WriteModel("bad", "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n");
    WriteModel("binary", "xof 0303bin 0032" + std::string(40, '\x01'));
    Start();
    AModelLoader loader;
    EXPECT_FALSE(loader.Load("nothere", 0));
    EXPECT_GE(m_log.Find("Failed to load model 'nothere.x', no file exists"), 0);
    for (const char* name : {"bad", "binary"})
    {
        // A good model is loaded before each bad one, so the null and zero checks below prove that
        // the failed Load cleared the earlier mesh, materials and infos. On a fresh loader they
        // would pass without any clearing.
        ASSERT_TRUE(loader.Load("good", AModelLoader::FLAG_MATERIAL_NAMES));
        EXPECT_FALSE(loader.Load(name, AModelLoader::FLAG_MATERIAL_NAMES)) << name;
        EXPECT_GE(m_log.Find((std::string("LoadModel '") + name + "' failed").c_str()), 0) << name;
        EXPECT_EQ(loader.GetMesh(), nullptr);
        EXPECT_EQ(loader.GetMaterialCount(), 0);
        EXPECT_EQ(loader.GetMaterialInfoCount(), 0);
        EXPECT_EQ(loader.GetTexture(0), nullptr);
        EXPECT_FALSE(loader.Optimize());
    }
}

} // namespace

namespace
{

// Triangles rotated to their lowest index, winding kept, sorted.
std::vector<std::vector<uint32_t>> SortedTriangles(const std::vector<uint32_t>& t)
{
    std::vector<std::vector<uint32_t>> out;
    // Writing the test as i + 2 < size leaves out an incomplete last triangle and also holds for
    // an empty list, where size - 2 would wrap around.
    for (size_t i = 0; i + 2 < t.size(); i += 3)
    {
        std::vector<uint32_t> tri = {t[i], t[i + 1], t[i + 2]};
        // Rotation keeps the cyclic order and with it the winding: (5,2,9) becomes (2,9,5), while
        // the mirrored (5,9,2) becomes (2,5,9). Sorting the three indices would make the two equal
        // and hide a flipped face.
        std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
        out.push_back(tri);
    }
    // A strip visits the faces in its own order, so the lists are sorted before comparing.
    // Duplicates stay in, so a face drawn twice is a difference.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_F(ModelLoaderTest, SubsetStripsHoldEachFaceOnceWithItsWindingAndItsVertices)
{
    fs::current_path(QUILL_GAME_DIR);
    Start();
    AModelLoader loader;
    for (const auto& model : kShippedSummaries)
    {
        ASSERT_TRUE(loader.Load(model[0], 0)) << model[0];
        ASSERT_TRUE(loader.Optimize());
        ASSERT_TRUE(loader.ReadAttributeTable());
        const Mesh::MeshData& mesh = *loader.GetMesh();
        for (int r = 0; r < loader.GetAttributeRangeCount(); ++r)
        {
            const Mesh::AttributeRange& range = loader.GetAttributeRange(r);
            uint8_t* vertices = nullptr;
            uint16_t* indices = nullptr;
            int vertexCount = 0, indexCount = 0;
            ASSERT_TRUE(loader.GetSubsetStrip(int(range.attribId), 274, 32, &vertices, &vertexCount, &indices,
                                              &indexCount));
            // Ranges count faces, so the positions in the index list are three times as large.
            // Range 1 of tile, faces 4+4, covers indices 12 up to 24.
            std::vector<uint32_t> faces(mesh.GetIndices().begin() + range.faceStart * 3,
                                        mesh.GetIndices().begin() + (range.faceStart + range.faceCount) * 3);
            // Back to mesh vertices: the strip uses every vertex of the faces.
            const uint32_t lowest = *std::min_element(faces.begin(), faces.end());
            std::vector<uint32_t> strip(indices, indices + indexCount);
            // Strip indices count from the subset's lowest vertex. With a lowest vertex of 7,
            // strip index 3 stands for mesh vertex 10.
            for (uint32_t& i : strip)
                i += lowest;
            EXPECT_EQ(SortedTriangles(Mesh::StripTriangles(strip.data(), strip.size())), SortedTriangles(faces))
                << model[0] << " range " << r;
            // The strip has already been shifted to mesh vertices here, so both ends of the span
            // are in the same numbering and the count is highest - lowest + 1.
            const uint32_t highest = *std::max_element(strip.begin(), strip.end());
            EXPECT_EQ(uint32_t(vertexCount), highest - lowest + 1);
            EXPECT_EQ(std::memcmp(vertices, mesh.GetVertices().data() + lowest * 32, size_t(vertexCount) * 32), 0);
            delete[] vertices;
            delete[] indices;
        }
        loader.Release();
    }
    fs::current_path(m_folder);
}

TEST_F(ModelLoaderTest, SubsetStripsConvertTheVertexFormatOrFail)
{
    WriteModel("bare", ModelWithMaterials(2, Material("A", "a.tga") + Material("B", "b.tga")));
    Start();
    AModelLoader loader;
    ASSERT_TRUE(loader.Load("bare", 0));
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    // Unlike CopyGeometry, which refuses this mesh in format 274, the subset strip converts the
    // vertices. It also works without Optimize having been called.
    ASSERT_TRUE(loader.GetSubsetStrip(1, 274, 32, &vertices, &vertexCount, &indices, &indexCount));
    ASSERT_EQ(vertexCount, 3);
    // Eight floats make a vertex, so the second one is at v + 8 up to v + 16. The file has no
    // normals: (0, 0, 1) is the direction the triangle faces, and the missing coordinates become
    // zero.
    const float* v = reinterpret_cast<const float*>(vertices);
    // The second vertex: position (1, 0, 0), normal (0, 0, 1), coordinates (0, 0).
    EXPECT_EQ(std::vector<float>(v + 8, v + 16), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(indexCount, 3);
    delete[] vertices;
    delete[] indices;
    // In turn: a subset past the last material, a stride too small for the format, a format that
    // is not offered, and a negative subset.
    for (auto [subset, fvf, stride] : {std::tuple{2, 274u, 32u}, {0, 274u, 24u}, {0, 0x42u, 32u}, {-1, 274u, 32u}})
    {
        // The pointer still holds the array freed above, so it is cleared before the call.
        // Otherwise the null check would see the old address.
        vertices = nullptr;
        EXPECT_FALSE(loader.GetSubsetStrip(subset, fvf, stride, &vertices, &vertexCount, &indices, &indexCount))
            << subset << " " << fvf << " " << stride;
        EXPECT_EQ(vertices, nullptr);
    }
    EXPECT_GE(m_log.Find("Model subset strip failed: subset 2 has no faces"), 0);
}
