// The shipped content of the game folder: every model the unit types, the
// room types, the attract arena's props and the model list name loads as
// position, normal and texture pair within the material and tag limits and
// without a warning; every texture those or the lists name is a sound
// picture; the texture list's rules; the particle types and their pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Gimbrel/Xml.h"
#include "Particle/ParticleSystem.h"
#include "Particle/ParticleSystemManager.h"
#include "Render/ModelLoader.h"
#include "Render/SkyShader.h"
#include "Render/TextureImage.h"
#include "Render/TextureManager.h"
#include "Root/FileManager.h"
#include "Source/Render/RenderTestSupport.h"
#include "State/FrontEndDemoState.h"

namespace fs = std::filesystem;

namespace
{

// Must be an absolute path: SetUp makes this the current folder, and the helpers go on joining it
// to file names afterwards, so a relative path would then resolve from inside itself.
const fs::path kGame = QUILL_GAME_DIR;

// Position, normal and one texture pair.
const uint32_t kModelFvf = 0x112;
// The most materials a model may have, so exactly 16 still passes. The names in
// kOverTheLimitFixtures skip this one check in CheckModel and go through all its others.
const int kMaxMaterials = 16;


// The shader tests' fixture of too many materials, listed on purpose.
const char* const kOverTheLimitFixtures[] = {"test17"};

// Pictures the 2D-image shader draws at their own size, never mapped.
const char* const kScreenPictures[] = {"splashtitle.png"};

// Level pieces the room types name, made by the level-piece generator: a
// missing one is reported apart from the rest.
const char* const kLevelPieces[] = {"arena_floor", "basick_endc", "basick_fch",     "basick_fln",    "basick_intc",
                                    "basick_s",    "race_check",  "race_end",       "race_left",     "race_meld",
                                    "race_rampdown", "race_rampup", "race_right", "race_start", "race_straight",
                                    "puzzle_mechanics", "puzzle_floor", "puzzle_floormixed", "end_drop"};

// A file that cannot be opened gives an empty string, not an error, so callers that care test for
// empty. Binary mode keeps the bytes of pictures unchanged.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Calls visit on every element of that name in the file, in document order.
void ForEachElement(const fs::path& path, const char* element,
                    const std::function<void(Gimbrel::TXmlReader&)>& visit)
{
    const std::string text = ReadWhole(path);
    Gimbrel::TXmlReader reader;
    // A failed ASSERT returns only from the function it stands in, and that function must return
    // void; hence the visitor instead of a returned list. After a bad file the test is marked
    // failed, but the caller carries on with whatever it has collected.
    ASSERT_TRUE(reader.Parse(text.data(), int32_t(text.size()))) << path;
    while (reader.NextNode())
        if (reader.IsElementNamed(element))
            visit(reader);
}

// An absent attribute and an empty one both come back as "". Code that must tell them apart, such
// as TextureList, asks the reader itself.
std::string Attribute(const Gimbrel::TXmlReader& reader, const char* name)
{
    const char* value = reader.GetAttribute(name);
    return value ? value : "";
}

// Model name -> where it is named.
using Named = std::map<std::string, std::string>;

// Goes two files deep: each Unit in the unit list names a type, and the type's own file names the
// models. The inner walk has its own reader, so the outer one keeps its place. emplace keeps the
// first entry, so a model shared by several types is reported under the first of them.
Named ModelsOfUnitTypes()
{
    Named models;
    ForEachElement(kGame / "units" / "unitlist.xml", "Unit", [&](Gimbrel::TXmlReader& unit) {
        const std::string type = Attribute(unit, "Name");
        ForEachElement(kGame / "units" / (type + ".xml"), "Model", [&](Gimbrel::TXmlReader& model) {
            // The first key is plain "Name", then come "Name2" to "Name8"; "Name1" is never looked
            // at. An empty key is skipped without ending the loop, so a gap such as Name and Name3
            // without Name2 still yields both models.
            for (int i = 1; i <= 8; ++i)
            {
                const std::string key = i == 1 ? "Name" : "Name" + std::to_string(i);
                const std::string name = Attribute(model, key.c_str());
                if (!name.empty())
                    models.emplace(name, "unit type " + type);
            }
        });
    });
    return models;
}

Named ModelsOfRoomTypes()
{
    Named models;
    // Folder order is unspecified, so when two room types name the same model, the file given as
    // its source may vary. The set of names does not.
    for (const auto& entry : fs::directory_iterator(kGame / "levels"))
        if (entry.path().extension() == ".rdef")
            ForEachElement(entry.path(), "Content", [&](Gimbrel::TXmlReader& content) {
                // Content of another type may carry a Model attribute too; it counts only when the
                // type is exactly "model".
                const std::string model = Attribute(content, "Model");
                if (Attribute(content, "Type") == "model" && !model.empty())
                    models.emplace(model, entry.path().filename().string());
            });
    return models;
}

Named ModelsOfModelList()
{
    Named models;
    // Levels of detail count as listed models in their own right, so each Lod name is loaded and
    // checked just like a Model name.
    for (const char* element : {"Model", "Lod"})
        ForEachElement(kGame / "game" / "models.xml", element, [&](Gimbrel::TXmlReader& model) {
            models.emplace(Attribute(model, "Name"), "models.xml");
        });
    return models;
}

// merge moves over only the names not yet present, so a model named in several places is reported
// under the first source in this order: unit types, room types, model list, props.
Named AllNamedModels()
{
    Named models = ModelsOfUnitTypes();
    models.merge(ModelsOfRoomTypes());
    models.merge(ModelsOfModelList());
    // The props the attract arena places.
    for (const char* prop : AFrontEndDemoState::kPropModels)
        models.emplace(prop, "attract props");
    return models;
}

bool IsLevelPiece(const std::string& name)
{
    return std::find(std::begin(kLevelPieces), std::end(kLevelPieces), name) != std::end(kLevelPieces);
}

bool IsPowerOfTwo(int value)
{
    // A power of two has a single bit set, and subtracting one clears it: 256 & 255 is 0, while 96
    // & 95 is 64. The test for a positive value is needed because 0 & -1 is 0 as well.
    return value > 0 && (value & (value - 1)) == 0;
}

// The texture list's attributes by texture name.
std::map<std::string, std::map<std::string, std::string>> TextureList()
{
    std::map<std::string, std::map<std::string, std::string>> list;
    ForEachElement(kGame / "game" / "textures.xml", "Texture", [&](Gimbrel::TXmlReader& texture) {
        // Indexing creates the entry even when none of the four attributes follows, so a texture
        // listed without flags still counts as listed. A missing attribute stays out of the inner
        // map, which lets the tests use count() to ask whether it was given.
        auto& attributes = list[Attribute(texture, "Name")];
        for (const char* name : {"Specular", "EnvSpecular", "FullAlpha", "SolidAlpha"})
            if (texture.GetAttribute(name))
                attributes[name] = texture.GetAttribute(name);
    });
    return list;
}

class ContentTest : public ::testing::Test
{
protected:
    // The folder change comes before the managers are made and affects the whole process; TearDown
    // does not undo it.
    void SetUp() override
    {
        fs::current_path(kGame);
        m_files = new AFileManager();
        m_textures = new ATextureManager();
    }
    // Deletes in the reverse order of creation, so the file manager outlives the texture manager.
    void TearDown() override
    {
        delete m_textures;
        delete m_files;
    }

    // Loads the model and checks it; the texture names of its materials go
    // into textures.
    void CheckModel(const std::string& name, const std::string& namedBy, Named* textures)
    {
        SCOPED_TRACE(name + " (named by " + namedBy + ")");
        // Must exist before the load, so that warnings logged while loading are caught; the check
        // near the end demands that there were none.
        RenderTest::LogCapture log;
        AModelLoader loader;
        // A model that fails to load ends only this call, so the calling test goes on to the next
        // model.
        ASSERT_TRUE(loader.Load(name.c_str(), AModelLoader::FLAG_MATERIAL_NAMES));
        EXPECT_EQ(loader.GetMesh()->GetFVF(), kModelFvf);
        EXPECT_GE(loader.GetMaterialCount(), 1);
        if (std::find(std::begin(kOverTheLimitFixtures), std::end(kOverTheLimitFixtures), name) ==
            std::end(kOverTheLimitFixtures))
        {
            EXPECT_LE(loader.GetMaterialCount(), kMaxMaterials);
        }
        // One table for the whole model: tags of all its materials share it, and a name used by
        // two materials takes one entry. FindOrAdd giving a negative index means that the tag
        // found no place.
        ModelNameTable tags;
        for (int i = 0; i < loader.GetMaterialInfoCount(); ++i)
        {
            const AModelMaterialInfo& info = loader.GetMaterialInfo(i);
            EXPECT_TRUE(info.m_Found) << "material " << i;
            for (int t = 0; t < info.m_TagCount; ++t)
                EXPECT_GE(tags.FindOrAdd(info.m_Tags[t].m_Name), 0) << "tag " << info.m_Tags[t].m_Name;
            // Materials without a texture have an empty name and add nothing. emplace keeps the
            // first model that used a texture as its source.
            if (info.m_TextureName[0])
                textures->emplace(info.m_TextureName, "model " + name);
        }
        // File names must be lower case. The cast is needed because isupper is undefined for
        // negative char values.
        EXPECT_EQ(std::count_if(name.begin(), name.end(), [](char c) { return std::isupper(uint8_t(c)); }), 0);
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
        loader.Release();
    }

    // The tests never use these two pointers directly; they are kept so that TearDown can delete
    // the managers.
    AFileManager* m_files = nullptr;
    ATextureManager* m_textures = nullptr;
};

TEST_F(ContentTest, EveryNamedModelLoadsWithinTheLimits)
{
    Named textures;
    std::vector<std::string> missingPieces;
    for (const auto& [name, namedBy] : AllNamedModels())
    {
        // A missing level piece is only counted and printed, since those are generated separately;
        // any other missing model fails the test. Either way the loop goes on, so one run reports
        // them all.
        if (!fs::exists(kGame / "art" / (name + ".x")))
        {
            if (IsLevelPiece(name))
                missingPieces.push_back(name);
            else
                ADD_FAILURE() << "no model file for '" << name << "', named by " << namedBy;
            continue;
        }
        CheckModel(name, namedBy, &textures);
    }
    // Done after all models are loaded, so a texture shared by many models is looked for once.
    for (const auto& [texture, namedBy] : textures)
        EXPECT_TRUE(fs::exists(kGame / "art" / texture)) << texture << ", named by " << namedBy;
    if (!missingPieces.empty())
        std::printf("level pieces not generated yet: %zu\n", missingPieces.size());
}

TEST_F(ContentTest, TheLevelPieceListMatchesTheRoomTypes)
{
    std::set<std::string> named;
    for (const auto& [name, where] : ModelsOfRoomTypes())
        named.insert(name);
    // Compares in both directions. A new room model must be added to kLevelPieces, and a piece no
    // room type names any more must be taken out, or its missing file would go on being excused.
    EXPECT_EQ(named, std::set<std::string>(std::begin(kLevelPieces), std::end(kLevelPieces)));
}

// The model viewer lists the model list: every model the game draws is in it.
TEST_F(ContentTest, EveryModelTheGameNamesIsInTheModelList)
{
    // Gathers the sources one by one instead of calling AllNamedModels, which includes the model
    // list itself and would add names that pass by definition.
    Named named = ModelsOfUnitTypes();
    named.merge(ModelsOfRoomTypes());
    for (const char* prop : AFrontEndDemoState::kPropModels)
        named.emplace(prop, "attract props");
    const Named listed = ModelsOfModelList();
    for (const auto& [name, namedBy] : named)
        EXPECT_TRUE(listed.count(name)) << "'" << name << "', named by " << namedBy << ", is not in models.xml";
}

TEST_F(ContentTest, TheJeepHasItsLevelsOfDetailAndSubsets)
{
    // Body: three levels of detail, the coarsest still enough triangles
    // for a mesh explosion; subset 0 the frame, subset 1 the paint.
    const struct
    {
        const char* name;
        int minTriangles, maxTriangles, subsets;
    } cases[] = {
        {"jeep_body", 1200, 1800, 2},     {"jeep_body_lod1", 250, 700, 2}, {"jeep_body_lod2", 100, 250, 2},
        {"jeep_wheel", 40, 400, 1},       {"jeep_wheel_lod1", 12, 100, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AModelLoader loader;
        ASSERT_TRUE(loader.Load(c.name, AModelLoader::FLAG_MATERIAL_NAMES));
        // The ranges counted below are those of the optimised mesh, one for each subset, so both
        // calls have to come first.
        ASSERT_TRUE(loader.Optimize());
        ASSERT_TRUE(loader.ReadAttributeTable());
        EXPECT_EQ(loader.GetAttributeRangeCount(), c.subsets);
        const int triangles = int(loader.GetMesh()->GetFaceCount());
        EXPECT_GE(triangles, c.minTriangles);
        EXPECT_LE(triangles, c.maxTriangles);
        // The subset count doubles as the mark of a body: two means body, one means wheel, here
        // and in the size checks below. A new case that breaks this pairing would be held to the
        // wrong limits.
        if (c.subsets == 2)
        {
            EXPECT_STREQ(loader.GetMaterialInfo(0).m_TextureName, "jeep_frame.tga");
            EXPECT_STREQ(loader.GetMaterialInfo(1).m_TextureName, "jeep_paint.tga");
        }
        // Within the chassis box (half extents 1, 2, 0.5) but for the roll
        // bar above it; the wheel within its radius 0.45.
        const Mesh::MeshData& mesh = *loader.GetMesh();
        // For a body, z has only a lower bound, which leaves room for the roll bar. For a wheel,
        // the distance is taken in the y-z plane, so its axle runs along x, and its width is not
        // checked. The 1e-4 allows for rounding.
        for (size_t v = 0; v < mesh.GetVertexCount(); ++v)
        {
            const float* p = mesh.GetPosition(v);
            if (c.subsets == 2)
            {
                EXPECT_LE(std::abs(p[0]), 1.0f + 1e-4f);
                EXPECT_LE(std::abs(p[1]), 2.0f + 1e-4f);
                EXPECT_GE(p[2], -0.5f - 1e-4f);
            }
            else
                EXPECT_LE(std::hypot(p[1], p[2]), 0.45f + 1e-4f);
        }
        loader.Release();
    }
}

// Triangle t's corners.
void Corners(const Mesh::MeshData& mesh, size_t t, const float* p[3])
{
    // Each pointer leads to the start of a whole vertex in the mesh, not to a copy, so the caller
    // can also read the normal three floats on. They hold only while the mesh is loaded.
    for (int k = 0; k < 3; ++k)
        p[k] = mesh.GetPosition(mesh.GetIndices()[t * 3 + size_t(k)]);
}

// The cross product of b - a and c - a, not normalised. It points to the side from which a, b, c
// run counter-clockwise: (0,0,0), (1,0,0), (0,1,0) give (0,0,1). A triangle without area gives
// zero.
void Cross(const float* a, const float* b, const float* c, float out[3])
{
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

TEST_F(ContentTest, FacesWindOutwardAndTheirNormalsAgree)
{
    // Convex models: every face's winding (counter-clockwise seen from
    // outside) turns it away from the centre of the model's box. Every
    // game model: the stored normals agree with the winding.
    const struct
    {
        const char* name;
        bool convex;
    } cases[] = {
        {"basicg_ball1", true}, {"basicg_ball3", true},  {"basicg_block1", true}, {"basicg_cyl1", true},
        {"basicg_cyl2", true},  {"basicg_pyr1", true},   {"basicg_pyr3", true},   {"powerup", true},
        {"item", true},         {"cash", true},          {"crate", true},         {"meld", true},
        {"jeep_wheel", true},   {"jeep_wheel_lod1", true}, {"jeep_body", false},  {"jeep_body_lod2", false},
        {"hmissile", false},    {"dmissile", false},       {"sphere", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AModelLoader loader;
        ASSERT_TRUE(loader.Load(c.name, AModelLoader::FLAG_MATERIAL_NAMES));
        const Mesh::MeshData& mesh = *loader.GetMesh();
        // Starts inside out, so the first vertex sets both ends on every axis. The centre used
        // below is the middle of this box, not the average of the vertices, so uneven vertex
        // density does not shift it.
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (size_t v = 0; v < mesh.GetVertexCount(); ++v)
            for (int k = 0; k < 3; ++k)
            {
                low[k] = std::min(low[k], mesh.GetPosition(v)[k]);
                high[k] = std::max(high[k], mesh.GetPosition(v)[k]);
            }
        int inward = 0, disagreeing = 0;
        for (size_t t = 0; t < mesh.GetFaceCount(); ++t)
        {
            const float* p[3];
            Corners(mesh, t, p);
            float n[3];
            Cross(p[0], p[1], p[2], n);
            float out = 0.0f, agree = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                // Dot product of the face normal with the line from the box centre to the middle
                // of the face. With a box from -1 to 1, a face at x = 1 whose normal points along
                // +x gives a positive sum; wound the other way, a negative one. This holds only if
                // the centre lies inside the shape, hence the convex flag.
                out += n[k] * ((p[0][k] + p[1][k] + p[2][k]) / 3.0f - (low[k] + high[k]) / 2.0f);
                // Only the first corner's stored normal is compared, and only the sign of the
                // result matters.
                agree += n[k] * p[0][3 + k]; // the normal follows the position
            }
            // Zero counts as wrong in both tallies, so a triangle without area fails too.
            inward += out <= 0.0f ? 1 : 0;
            disagreeing += agree <= 0.0f ? 1 : 0;
        }
        if (c.convex)
        {
            EXPECT_EQ(inward, 0);
        }
        EXPECT_EQ(disagreeing, 0);
        loader.Release();
    }
}

// Every texture the lists and the models name, with what names it.
Named AllNamedTextures()
{
    // The texture list goes in first, so a texture that is both listed and used by a model is
    // reported under "textures.xml".
    Named textures;
    for (const auto& [name, attributes] : TextureList())
        textures.emplace(name, "textures.xml");
    ForEachElement(kGame / "game" / "particletypes.xml", "Type", [&](Gimbrel::TXmlReader& type) {
        if (type.GetAttribute("Texture"))
            textures.emplace(Attribute(type, "Texture"), "particle type " + Attribute(type, "Name"));
    });
    for (const char* sky : ASkyShader::SKY_PICTURES)
        textures.emplace(sky, "the sky list");
    for (const auto& [model, namedBy] : AllNamedModels())
    {
        AModelLoader loader;
        // Models that are missing or do not load are passed over quietly, because
        // EveryNamedModelLoadsWithinTheLimits already reports them. The file is looked for first,
        // so no load is tried without one.
        if (!fs::exists(kGame / "art" / (model + ".x")) || !loader.Load(model.c_str(), AModelLoader::FLAG_MATERIAL_NAMES))
            continue;
        for (int i = 0; i < loader.GetMaterialInfoCount(); ++i)
            if (loader.GetMaterialInfo(i).m_TextureName[0])
                textures.emplace(loader.GetMaterialInfo(i).m_TextureName, "model " + model);
        loader.Release();
    }
    // The jeep's appearance variants.
    for (const char* base : {"jeep_paint", "jeep_tyre"})
        for (int variant = 1; variant <= 3; ++variant)
            textures.emplace(base + std::to_string(variant) + ".tga", "jeep appearance");
    return textures;
}

bool HasTransparency(const ATextureImage& image)
{
    const uint8_t* pixels = image.Pixels();
    // Four bytes a pixel with alpha last; one value below 255 is enough.
    for (int i = 0; i < image.width * image.height; ++i)
        if (pixels[i * 4 + 3] != 255)
            return true;
    return false;
}

TEST_F(ContentTest, EveryNamedTextureIsASoundPicture)
{
    const auto list = TextureList();
    for (const auto& [name, namedBy] : AllNamedTextures())
    {
        SCOPED_TRACE(name + " (named by " + namedBy + ")");
        EXPECT_EQ(std::count_if(name.begin(), name.end(), [](char c) { return std::isupper(uint8_t(c)); }), 0);
        const std::string bytes = ReadWhole(kGame / "art" / name);
        // Unlike the checks in CheckModel, this ASSERT stands in the test body itself: the first
        // missing or undecodable picture ends the test, and later textures are not looked at.
        ASSERT_FALSE(bytes.empty()) << "missing";
        ATextureImage image;
        const char* reason = "";
        ASSERT_TRUE(DecodeTextureImage(bytes.data(), int(bytes.size()), &image, &reason)) << reason;
        if (std::find(std::begin(kScreenPictures), std::end(kScreenPictures), name) == std::end(kScreenPictures))
        {
            EXPECT_TRUE(IsPowerOfTwo(image.width) && IsPowerOfTwo(image.height))
                << image.width << " x " << image.height;
        }
        // Pictures with see-through pixels are listed with full alpha.
        if (image.hasAlpha && HasTransparency(image))
        {
            // An alpha channel that is 255 throughout needs no entry. Otherwise the texture must
            // be listed with FullAlpha exactly "1"; the order of the conditions keeps find's end
            // and a missing key from being read.
            const auto entry = list.find(name);
            EXPECT_TRUE(entry != list.end() && entry->second.count("FullAlpha") && entry->second.at("FullAlpha") == "1");
        }
    }
}

TEST_F(ContentTest, TheTextureListKeepsItsRules)
{
    // Paint takes the sky's sheen, in every appearance.
    const auto list = TextureList();
    for (const char* paint : {"jeep_paint.tga", "jeep_paint1.tga", "jeep_paint2.tga", "jeep_paint3.tga"})
    {
        SCOPED_TRACE(paint);
        // Has to be an ASSERT, because at() below throws for a name that is not in the list.
        ASSERT_TRUE(list.count(paint));
        EXPECT_TRUE(list.at(paint).count("Specular"));
        ASSERT_TRUE(list.at(paint).count("EnvSpecular"));
        // An exact comparison works here because 0.5 has an exact float value.
        EXPECT_EQ(std::stof(list.at(paint).at("EnvSpecular")), 0.5f);
    }
    // Names beginning "sky" load as skies: only the sky pictures have them.
    const std::set<std::string> skies(std::begin(ASkyShader::SKY_PICTURES), std::end(ASkyShader::SKY_PICTURES));
    for (const auto& entry : fs::directory_iterator(kGame / "art"))
    {
        std::string name = entry.path().filename().string();
        // Lower-cased first, so a file called "Sky..." is caught as well. rfind with position 0
        // matches only at the start of the name.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (name.rfind("sky", 0) == 0)
        {
            EXPECT_TRUE(skies.count(name)) << name;
        }
    }
}

TEST_F(ContentTest, ParticleTypesHaveTheirKindsAndPoolsNameTypes)
{
    Gimbrel::TClassInfo* systems = AParticleSystem::StaticClassInfo();
    std::set<std::string> types;
    ForEachElement(kGame / "game" / "particletypes.xml", "Type", [&](Gimbrel::TXmlReader& type) {
        const std::string name = Attribute(type, "Name"), kind = Attribute(type, "Class");
        // A type may give its class in full or only the ending: "Foo" is tried as "Foo", then as
        // "AParticleSystemFoo". A class that is found but has no factory still fails, since no
        // system could be created from it.
        Gimbrel::TClassInfo* info = systems->FindByName(kind.c_str());
        if (!info)
            info = systems->FindByName(("AParticleSystem" + kind).c_str());
        EXPECT_TRUE(info && info->GetFactory()) << name << ": no system kind '" << kind << "'";
        // insert reports false for a name already in the set, which is how duplicates show.
        EXPECT_TRUE(types.insert(name).second) << name << " twice";
    });
    // Relies on the walk above having filled types.
    for (const char* set : {"particle_frontend.xml", "particle_general.xml"})
        ForEachElement(kGame / "game" / set, "System", [&](Gimbrel::TXmlReader& system) {
            const std::string name = Attribute(system, "Name");
            EXPECT_TRUE(types.count(name)) << set << " names '" << name << "'";
            // atoi gives 0 for a missing or non-numeric count, which the next check then rejects.
            const int count = std::atoi(Attribute(system, "Count").c_str());
            EXPECT_GT(count, 0) << name;
            EXPECT_LE(count, AParticleSystemManager::MAX_SET_COUNT) << name;
        });
}

} // namespace
