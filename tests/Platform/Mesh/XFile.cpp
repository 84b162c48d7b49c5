// The text .x reader: objects, names, data, references and the walk.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Platform/Mesh/XFile.h"

using Mesh::XFile;
using Mesh::XObject;

namespace
{
// Hands over pointer and length, so the reader gets the size without needing a terminator.
bool Parse(XFile& file, const std::string& text, std::string* error = nullptr)
{
    return file.Parse(text.data(), text.size(), error);
}
} // namespace

TEST(XFile, ReadsObjectsDataCommentsAndSkipsTemplates)
{
    // The braces inside the two comments do not balance, so reading them as text would upset the
    // nesting.
    const std::string text = "xof 0302txt 0032\n"
                             "template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; [...] }\n"
                             "// a comment { not an object\n"
                             "# another } comment\n"
                             "Frame Root <01234567-0000-0000-0000-000000000000> {\n"
                             "  FrameTransformMatrix { 1.0,0,0,0, 0,1,0,0, 0,0,1,0, 2.5,-3,1e1,1;; }\n"
                             "  Material Shiny__Tag!Neg { 1;0.5;0.25;1;; 8; 0;0;0;; 0;0;0;; TextureFilename { \"a b.tga\"; } }\n"
                             "  { Shared }\n"
                             "}\n";
    XFile file;
    std::string error;
    ASSERT_TRUE(Parse(file, text, &error)) << error;
    // Only the Frame counts; the template leaves no object behind. Objects sit in one flat array,
    // and topLevel and children refer to them by index.
    ASSERT_EQ(file.topLevel.size(), 1u);
    const XObject& root = file.objects[size_t(file.topLevel[0])];
    EXPECT_EQ(root.type, "Frame");
    EXPECT_EQ(root.name, "Root");
    // Nested objects and references share one list in file order: matrix, material, then the
    // reference.
    ASSERT_EQ(root.children.size(), 3u);
    const XObject& matrix = file.objects[size_t(root.children[0].object)];
    ASSERT_EQ(matrix.numbers.size(), 16u);
    // Entries 12 to 14 start the fourth row and cover a fraction, a sign and an exponent, 1e1
    // being 10. Separators add no entries, so the count stays 16.
    EXPECT_EQ(matrix.numbers[12], 2.5);
    EXPECT_EQ(matrix.numbers[13], -3.0);
    EXPECT_EQ(matrix.numbers[14], 10.0);
    const XObject& material = file.objects[size_t(root.children[1].object)];
    EXPECT_EQ(material.name, "Shiny__Tag!Neg");
    // 4 + 1 + 3 + 3 numbers. The nested TextureFilename keeps its string in its own object.
    EXPECT_EQ(material.numbers.size(), 11u);
    const XObject& texture = file.objects[size_t(material.children[0].object)];
    ASSERT_EQ(texture.strings.size(), 1u);
    EXPECT_EQ(texture.strings[0], "a b.tga");
    // A reference has no index, only the name. Parsing accepts one whose target does not exist;
    // Resolve then answers -1.
    EXPECT_EQ(root.children[2].object, -1);
    EXPECT_EQ(root.children[2].reference, "Shared");
    EXPECT_EQ(file.Resolve(root.children[2]), -1);
}

TEST(XFile, RefusesBadHeadersAndBrokenText)
{
    // The 64-bit case differs from the header the walk tests load only in its last field, so the
    // float size alone must cause the refusal.
    const std::pair<const char*, std::string> cases[] = {
        {"binary", "xof 0302bin 0032\x01\x02\x03\x04"},
        {"compressed", "xof 0303tzip0032 ...."},
        {"other version", "xof 0201txt 0032\n"},
        {"64-bit floats", "xof 0303txt 0064\n"},
        {"short", "xof 03"},
        {"not .x", "hello world, this is text"},
        {"unclosed object", "xof 0302txt 0032\nMesh M { 1; 0;0;0;;"},
        {"unclosed string", "xof 0302txt 0032\nTextureFilename { \"abc; }"},
        {"data at top level", "xof 0302txt 0032\n3;"},
        {"bad reference", "xof 0302txt 0032\nFrame F { { 12 } }"},
        {"unclosed template", "xof 0302txt 0032\ntemplate T { <1234> DWORD a;"},
    };
    for (const auto& [what, text] : cases)
    {
        XFile file;
        std::string error;
        EXPECT_FALSE(Parse(file, text, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
        // The unclosed cases fail after an object has been opened, so this also shows that partly
        // read objects are dropped.
        EXPECT_TRUE(file.objects.empty()) << what;
    }
}

TEST(XFile, RefusesNestingAndObjectCountsPastTheLimits)
{
    std::string deep = "xof 0302txt 0032\n";
    // The inclusive bound opens kMaxDepth + 1 frames, one past the limit. The second loop closes
    // them all, so the braces balance and depth is the only thing to refuse.
    for (int i = 0; i <= XFile::kMaxDepth; ++i)
        deep += "Frame {";
    for (int i = 0; i <= XFile::kMaxDepth; ++i)
        deep += "}";
    std::string many = "xof 0302txt 0032\n";
    for (size_t i = 0; i <= XFile::kMaxObjects; ++i)
        many += "A{}";
    // Pointers, because an initializer list of strings would copy both long texts.
    for (const std::string* text : {&deep, &many})
    {
        XFile file;
        std::string error;
        EXPECT_FALSE(Parse(file, *text, &error));
        EXPECT_TRUE(file.objects.empty()) << error;
    }
}

// The walk goes depth first, parent before children, in file order. A referenced object is
// reported under the reference's name, an inline child under its own, and a top-level object under
// an empty name even if it has one, like Red and Box. Red is therefore visited twice, and its
// texture with it.
TEST(XFile, WalkGivesTheNameEachObjectWasReachedUnder)
{
    const std::string text = "xof 0303txt 0032\n"
                             "Material Red { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"red.tga\"; } }\n"
                             "Mesh Box {\n"
                             "  MeshMaterialList { 2; 1; 0;; { Red } Material Blue { 0;0;1;1;; 1; 0;0;0;; 0;0;0;; } }\n"
                             "}\n";
    XFile file;
    ASSERT_TRUE(Parse(file, text));
    std::vector<std::pair<std::string, std::string>> visits;
    file.Walk([&](const XObject& object, const std::string& reached) { visits.emplace_back(object.type, reached); });
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Material", ""},        {"TextureFilename", ""}, {"Mesh", ""},
        {"MeshMaterialList", ""}, {"Material", "Red"},     {"TextureFilename", ""},
        {"Material", "Blue"},
    };
    EXPECT_EQ(visits, expected);
}

TEST(XFile, WalkStopsAtReferenceCycles)
{
    const std::string text = "xof 0303txt 0032\n"
                             "Frame A { { B } { B } }\n"
                             "Frame B { { A } { A } }\n";
    XFile file;
    // Parsing accepts the cycle, and A's reference to the later B, since references are kept as
    // names.
    ASSERT_TRUE(Parse(file, text));
    int visits = 0;
    // An object is skipped only while it is already open on the current path. Each start gives 1 +
    // 2 visits, so two starts give 6; remembering every object ever seen would give 2.
    file.Walk([&](const XObject&, const std::string&) { ++visits; });
    // A, B (from A) twice; B, A (from B) twice.
    EXPECT_EQ(visits, 6);
}
