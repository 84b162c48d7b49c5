// Textures and the texture manager against a recording device (no display):
// the texture list, flags, variants, sizes and formats, failures, and the
// image files the loader refuses before decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageBytes.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/RenderConVars.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureImage.h"
#include "Render/TextureManager.h"
#include "RenderTestSupport.h"
#include "Root/EventHook.h"
#include "Root/FileManager.h"

namespace fs = std::filesystem;
using ImageBytes::Kind;

namespace
{

// Values are narrowed to char, so 0x89 keeps its bit pattern whether char is signed or not. Zeros
// stay in the result because std::string carries its own length, which the headers below need.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

// PNG stores its numbers with the highest byte first, so 16 is written as 0, 0, 0, 16.
void Put32(std::string* out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        *out += char((v >> shift) & 0xFF);
}

// A PNG signature and header chunk for a 16 x 16 RGBA image, then an image
// data chunk whose length claims far more than the file holds.
std::string PngWithHugeDataLength()
{
    std::string png = Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    // The length counts the chunk's data without its name and checksum: two sizes of 4 bytes and 5
    // more bytes give 13.
    Put32(&png, 13);
    png += "IHDR";
    Put32(&png, 16);
    Put32(&png, 16);
    png += Bytes({8, 6, 0, 0, 0});
    Put32(&png, 0); // the checksum is not checked
    // 0x76000000 is 1,979,711,488, still positive as a signed 32-bit number, so a test for
    // negative lengths alone would let it through. The claim has to be held against the 1024 bytes
    // that follow.
    Put32(&png, 0x76000000u);
    png += "IDAT";
    png += std::string(1024, '\x55');
    return png;
}

// Starts from a valid 4 x 4 file and overwrites the size fields alone. The pixel data still
// belongs to the small image, so a refusal has to come from the numbers in the header.
std::string PngHeaderOfSize(uint32_t width, uint32_t height)
{
    std::string png = ImageBytes::Make(Kind::Png, 4, 4, 4);
    for (int i = 0; i < 4; ++i)
    {
        // The width sits at byte 16, after the 8-byte signature, the 4-byte chunk length and the
        // 4-byte name, and the height follows at 20. For a width of 5000, which is 0x1388, the
        // four bytes become 0, 0, 0x13 and 0x88.
        png[16 + size_t(i)] = char((width >> (24 - 8 * i)) & 0xFF);
        png[20 + size_t(i)] = char((height >> (24 - 8 * i)) & 0xFF);
    }
    return png;
}

// A whole 4 x 4 run-length TGA of 24 bits in four raw packets of four
// pixels each.
std::string RunLengthTga()
{
    std::string tga = Bytes({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0});
    // A raw packet starts with its pixel count less one, so 3 announces four pixels, and 4 x 3 =
    // 12 colour bytes follow. The whole file has 18 + 4 x 13 = 70 bytes: the half cut at 35 ends
    // inside the second packet, and the cut at 69 takes one byte from the last pixel.
    for (int packet = 0; packet < 4; ++packet)
        tga += char(3) + std::string(12, char(0x40 + packet));
    return tga;
}

TEST(TextureImage, FilesOfOtherKindsOrTooLargeAreRefusedBeforeDecoding)
{
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"16-bit PPM", Bytes({0x50, 0x36, 0x0a, 0x32, 0x0a, 0x31, 0x0a, 0x36, 0x31, 0x36, 0x0b})},
        {"GIF header", std::string("GIF89a") + Bytes({0xff, 0x7f, 0xff, 0x7f, 0xf7, 0, 0, 0, 0, 0, 0, 0})},
        {"PNG with a huge data length", PngWithHugeDataLength()},
        {"PNG of 5000 x 16", PngHeaderOfSize(5000, 16)},
        {"PNG without its end", ImageBytes::Make(Kind::Png, 4, 4, 4).substr(0, 40)},
        {"BMP", std::string("BM") + std::string(60, '\0')},
        {"empty", std::string()},
        {"TGA without its pixels",
         Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0}) + std::string(12, '\x40')},
        {"TGA of unknown type", Bytes({0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0})},
        {"run-length TGA cut in half", RunLengthTga().substr(0, RunLengthTga().size() / 2)},
        {"run-length TGA without its last run", RunLengthTga().substr(0, RunLengthTga().size() - 1)},
    };
    for (const auto& c : cases)
    {
        // Image and reason are new for each case, so pixels or a text left by an earlier case
        // cannot decide the checks.
        ATextureImage image;
        const char* reason = nullptr;
        EXPECT_FALSE(DecodeTextureImage(c.bytes.data(), int(c.bytes.size()), &image, &reason)) << c.what;
        EXPECT_NE(reason, nullptr) << c.what;
        // The run-length rows also pin the reason, to show that they fail while their packets are
        // read and not at the header, which is whole in both.
        if (std::string(c.what).find("run-length") != std::string::npos && reason)
        {
            EXPECT_STREQ(reason, "TGA pixels cut short");
        }
        EXPECT_EQ(image.Pixels(), nullptr) << c.what;
    }
    // The uncut file decodes, so the two cut rows above fail for their missing bytes alone.
    // Passing null for the reason is allowed.
    const std::string whole = RunLengthTga();
    ATextureImage image;
    EXPECT_TRUE(DecodeTextureImage(whole.data(), int(whole.size()), &image, nullptr));
}

// A Huffman table whose 16 code counts add up to 272: the 74 bytes that made
// the decoder write past its 257-entry table.
std::string OverfullHuffmanTable()
{
    // The segment length 0x46 is 70: 2 for the length itself, 1 for the table's number, 16 counts
    // and 51 more bytes. The length is therefore consistent, and what is left to object to is the
    // sum of the counts, 16 x 17 = 272.
    std::string table = Bytes({0xFF, 0xC4, 0x00, 0x46, 0x00});
    table += std::string(16, '\x11');
    return table + std::string(51, '\0');
}

TEST(TextureImage, JpegHuffmanTablesOfMoreThan256CodesAreRefused)
{
    const std::string soi = Bytes({0xFF, 0xD8});
    // The segment's length of 6 covers itself and four data bytes that look like the start of a
    // Huffman table. A scan has to step over the segment by its length; searching for the marker
    // bytes would find a table here.
    const std::string app = Bytes({0xFF, 0xE0, 0x00, 0x06, 0xFF, 0xC4, 0x00, 0x00});
    const std::string good = ImageBytes::Make(Kind::Jpeg, 8, 8, 3);
    // The rows place the same counts where a simple scan could miss them. In the second, substr(1)
    // drops the table's own 0xFF, so the last fill byte becomes part of its marker. In the third,
    // the length 0x57 is 87 = 2 + 17 + 17 + 51, and the first table has no codes, so the scan must
    // go on to the next one. The last replaces the two-byte end marker of a good image.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"the 74-byte file", soi + OverfullHuffmanTable()},
        {"after an application segment, junk and fill bytes", soi + app + "junk" + "\xFF\xFF" +
                                                               OverfullHuffmanTable().substr(1)},
        {"a second table in the same segment",
         soi + Bytes({0xFF, 0xC4, 0x00, 0x57, 0x10}) + std::string(16, '\0') + Bytes({0x00}) +
             std::string(16, '\x11') + std::string(51, '\0')},
        {"after the scan of a whole image", good.substr(0, good.size() - 2) + OverfullHuffmanTable()},
    };
    for (const auto& c : cases)
    {
        ATextureImage image;
        const char* reason = nullptr;
        EXPECT_FALSE(DecodeTextureImage(c.bytes.data(), int(c.bytes.size()), &image, &reason)) << c.what;
        // The exact text matters: these files are broken in other ways too, and another refusal
        // would hide that the table check did not run.
        EXPECT_STREQ(reason, "JPEG Huffman table with more than 256 codes") << c.what;
    }
    // 2 bytes of start marker, 5 of segment head, 16 counts and 51 zeros make 74.
    ASSERT_EQ(OverfullHuffmanTable().size() + 2, 74u);
    // Tables in an application segment are no tables; the image stands.
    const std::string tagged = soi + app + good.substr(2);
    ATextureImage image;
    EXPECT_TRUE(DecodeTextureImage(tagged.data(), int(tagged.size()), &image, nullptr));
}

TEST(TextureImage, ShippedKindsDecodeWithTheirSizeAndAlpha)
{
    const struct
    {
        Kind kind;
        int channels;
        ETextureFileKind detected;
        bool alpha;
    } cases[] = {
        {Kind::Png, 4, ETextureFileKind::Png, true},
        {Kind::Png, 3, ETextureFileKind::Png, false},
        {Kind::Jpeg, 3, ETextureFileKind::Jpeg, false},
        {Kind::Tga, 4, ETextureFileKind::Tga, true},
        {Kind::Tga, 3, ETextureFileKind::Tga, false},
    };
    for (const auto& c : cases)
    {
        // Width and height differ so that a loader which swaps them is noticed.
        const std::string bytes = ImageBytes::Make(c.kind, 6, 3, c.channels);
        EXPECT_EQ(DetectTextureFileKind(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size())),
                  c.detected);
        ATextureImage image;
        ASSERT_TRUE(DecodeTextureImage(bytes.data(), int(bytes.size()), &image, nullptr));
        EXPECT_EQ(image.width, 6);
        EXPECT_EQ(image.height, 3);
        EXPECT_EQ(image.hasAlpha, c.alpha);
        ASSERT_NE(image.Pixels(), nullptr);
        // The first pixel of the gradient is black, with full alpha when
        // there is alpha.
        EXPECT_EQ(image.Pixels()[0], 0);
        // This is checked for the three-channel files too, so their pixels must carry 255 in the
        // fourth byte although the file stores no alpha.
        EXPECT_EQ(image.Pixels()[3], 255);
    }
}

// A throw-away game folder with "art" and "game/textures.xml", a file
// manager over it and a recording device behind the render-state cache.
class TextureManagerTest : public ::testing::Test
{
protected:
    // The texture manager is not made here, because its constructor reads the list and a test has
    // to write that first. The file manager must exist by then.
    void SetUp() override
    {
        // The quality settings are global and outlive a test, so they are set here and put back in
        // TearDown.
        r_TextureQuality.SetInt(1);
        r_SkyQuality.SetInt(2);
        RenderState::Init(&m_device);
        RenderState::Reset();
        m_files = new AFileManager();
    }

    void TearDown() override
    {
        // The cache forgets the textures it bound before they go.
        RenderState::Reset();
        // The textures go before the file manager, the reverse of the order in which they were
        // made.
        delete m_textures;
        delete m_files;
        // The device is a member of the fixture and is destroyed after this, so the render state
        // must not keep its address for the next test.
        RenderState::Init(nullptr);
        r_TextureQuality.SetInt(1);
        r_SkyQuality.SetInt(2);
    }

    void WriteArt(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps bytes such as 0x0A as they are on Windows. The stream is a temporary
        // that closes at the end of the statement, so the file is complete before anything loads
        // it.
        std::ofstream(m_folder / "art" / name, std::ios::binary) << bytes;
    }

    // Call this once per test: m_textures is overwritten, and a manager already there would not be
    // deleted. Art files may be written before or after it, since images are read at load time.
    void StartManager(const std::string& list = "<Textures/>")
    {
        std::ofstream(m_folder / "game" / "textures.xml") << list;
        m_textures = new ATextureManager();
    }

    // Counts whole lines that match exactly, so the text passed in needs the newline that ends a
    // log line.
    int CountLines(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : m_log.Lines())
            count += line == text ? 1 : 0;
        return count;
    }

    // Null stands for a missing name as well as for a failed load. After ReleaseDeviceTextures the
    // pointer has to be fetched again.
    Gfx::Texture* Loaded(const char* name)
    {
        ATexture* texture = m_textures->GetTexture(name);
        return texture && texture->Load(true) ? texture->m_pTexture : nullptr;
    }

    RenderTest::ScratchGameFolder m_scratch{"Render_TextureManager"};
    // This refers into m_scratch, which therefore has to be declared first: members are
    // initialised in the order of their declaration.
    const fs::path& m_folder = m_scratch.Path();
    Gfx::RecordingDevice m_device;
    RenderTest::LogCapture m_log;
    AFileManager* m_files = nullptr;
    ATextureManager* m_textures = nullptr;
};

TEST_F(TextureManagerTest, NewTexturesAreOpaqueAndSkyNamesAreSkyTextures)
{
    StartManager();
    // The sky flag follows the first three letters in any case. "sk.tga" is one letter short, and
    // "blue_sky.tga" has them in the wrong place.
    const struct
    {
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"jeep.tga", ATexture::FLAG_OPAQUE},
        {"SkyBlue.jpg", ATexture::FLAG_OPAQUE | ATexture::FLAG_SKY_TEXTURE},
        {"sKy", ATexture::FLAG_OPAQUE | ATexture::FLAG_SKY_TEXTURE},
        {"sk.tga", ATexture::FLAG_OPAQUE},
        {"blue_sky.tga", ATexture::FLAG_OPAQUE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_textures->GetTexture(c.name)->m_Flags, c.flags) << c.name;
    // The same name gives the same object, while another case gives another texture: ignoring case
    // applies to the sky prefix and not to the lookup.
    EXPECT_EQ(m_textures->GetTexture("jeep.tga"), m_textures->GetTexture("jeep.tga"));
    EXPECT_NE(m_textures->GetTexture("Jeep.tga"), m_textures->GetTexture("jeep.tga"));
    EXPECT_EQ(m_textures->GetTexture(""), nullptr);
    EXPECT_EQ(m_textures->GetTexture(nullptr), nullptr);

    ATexture* unnamed = m_textures->CreateUnnamedTexture();
    EXPECT_EQ(unnamed->m_Flags, ATexture::FLAG_UNNAMED | ATexture::FLAG_OPAQUE);
    // An unnamed texture has no file behind it, so there is nothing to load.
    EXPECT_FALSE(unnamed->Load(true));
    // The count is taken while the unnamed texture exists and must be the same once it is gone, so
    // unnamed textures are not part of it.
    const int count = m_textures->GetTextureCount();
    m_textures->DeleteIfUnnamed(m_textures->GetTexture("jeep.tga"));
    EXPECT_EQ(m_textures->GetTexture("jeep.tga")->GetName(), std::string("jeep.tga"));
    m_textures->DeleteIfUnnamed(unnamed);
    EXPECT_EQ(m_textures->GetTextureCount(), count);
}

TEST_F(TextureManagerTest, ListAttributesApplyInTheirOrder)
{
    // The attributes take effect in the loader's order, not in the order written. 'full.tga' asks
    // for solid alpha, full alpha and opaque at once and ends with no flag, because FullAlpha
    // clears the other two even though Opaque is written last. 'skyline.tga' shows that an
    // explicit SkyTexture='0' beats the flag its name would give.
    StartManager("<Textures><Group>\n"
                 "  <Texture Name='rgba.tga' Specular='1 0 0 0.5'/>\n"
                 "  <Texture Name='rgb.tga' Specular='0 1 0'/>\n"
                 "  <Texture Name='packed.tga' Specular='-16776961'/>\n"
                 "  <Texture Name='badcolour.tga' Specular='blue'/>\n"
                 "  <Texture Name='solid.tga' SolidAlpha='1' FullAlpha='0'/>\n"
                 "  <Texture Name='full.tga' SolidAlpha='1' FullAlpha='1' Opaque='1'/>\n"
                 "  <Texture Name='keep.tga' Opaque='false' Keep32Bit='T' KeepUncompressed='1' EnvSpecular='3'"
                 " Alpha='0.25'/>\n"
                 "  <Texture Name='skyline.tga' SkyTexture='0'/>\n"
                 "  <Texture Name='ground.tga' SkyTexture='1' EnvSpecular='-2'/>\n"
                 "  <Texture Name='negative.tga' Keep32Bit='-1' FullAlpha='-1' Alpha='nan'/>\n"
                 "  <Texture Specular='1 1 1'/>\n"
                 "  <Texture Name=''/>\n"
                 "</Group></Textures>");
    const uint32_t O = ATexture::FLAG_OPAQUE, S = ATexture::FLAG_SPECULAR, SA = ATexture::FLAG_SOLID_ALPHA;
    const struct
    {
        const char* name;
        uint32_t flags;
        uint32_t specular;
        float envSpecular;
        float alpha;
    } cases[] = {
        {"rgba.tga", O | S, 0x80FF0000u, 0.0f, 1.0f},
        {"rgb.tga", O | S, 0xFF00FF00u, 0.0f, 1.0f},
        {"packed.tga", O | S, 0xFF0000FFu, 0.0f, 1.0f},
        {"badcolour.tga", O, 0u, 0.0f, 1.0f},
        {"solid.tga", SA, 0u, 0.0f, 1.0f},
        {"full.tga", 0u, 0u, 0.0f, 1.0f},
        {"keep.tga", ATexture::FLAG_KEEP_32BIT | ATexture::FLAG_KEEP_UNCOMPRESSED, 0u, 1.0f, 0.25f},
        {"skyline.tga", O, 0u, 0.0f, 1.0f},
        {"ground.tga", O | ATexture::FLAG_SKY_TEXTURE, 0u, 0.0f, 1.0f},
        {"negative.tga", O, 0u, 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        ATexture* texture = m_textures->GetTexture(c.name);
        EXPECT_EQ(texture->m_Flags, c.flags) << c.name;
        // Colours are stored as alpha, red, green, blue. '1 0 0 0.5' gives 0x80FF0000, as 0.5 x
        // 255 = 127.5 rounds up to 128, and three numbers get full alpha. A single number is taken
        // as the packed value: -16776961 has the bits 0xFF0000FF. 'blue' reads as neither, so the
        // specular flag stays off as well.
        EXPECT_EQ(texture->m_SpecularColour, c.specular) << c.name;
        // The value is clamped to 0 to 1: 3 becomes 1 and -2 becomes 0.
        EXPECT_EQ(texture->m_EnvSpecular, c.envSpecular) << c.name;
        EXPECT_EQ(texture->m_Alpha, c.alpha) << c.name;
    }
    // The two elements without a usable name made no texture.
    EXPECT_EQ(m_textures->GetTextureCount(), int(std::size(cases)));
    // Find returns the index of the line, or -1 when there is none, so 0 counts as found.
    EXPECT_GE(m_log.Find("Xml file"), 0);
    // Values that do not read keep the defaults, each with its line.
    for (const char* told : {"'Keep32Bit' is '-1': not a boolean", "'FullAlpha' is '-1': not a boolean",
                             "'Alpha' is 'nan': not a finite number"})
        EXPECT_TRUE(std::any_of(m_log.Lines().begin(), m_log.Lines().end(),
                                [&](const std::string& line) { return line.find(told) != std::string::npos; }))
            << told;
}

TEST_F(TextureManagerTest, AMissingListIsLogged)
{
    // The manager is made directly, without StartManager, so that no list file exists. The
    // constructor has to log this and carry on with an empty list.
    m_textures = new ATextureManager();
    EXPECT_GE(m_log.Find("Failed to read 'textures'"), 0);
    EXPECT_EQ(m_textures->GetTextureCount(), 0);
}

TEST_F(TextureManagerTest, VariantsPutTheNumberBeforeTheFirstDot)
{
    const struct
    {
        const char* name;
        int variant;
        const char* expected;
    } names[] = {
        {"jeep.tga", 2, "jeep2.tga"},
        {"a.b.tga", 3, "a3.b.tga"},
        {"skin", 1, "skin1"},
        {"jeep.tga", 12, "jeep12.tga"},
    };
    for (const auto& n : names)
        EXPECT_EQ(ATextureManager::VariantName(n.name, n.variant), n.expected) << n.name;

    WriteArt("jeep.tga", ImageBytes::Make(Kind::Tga, 4, 4, 3));
    WriteArt("jeep2.tga", ImageBytes::Make(Kind::Tga, 4, 4, 3));
    StartManager();
    ATexture* base = m_textures->GetTexture("jeep.tga");
    // Number 0 means the base texture itself, with no name built.
    EXPECT_EQ(m_textures->GetTextureVariant("jeep.tga", 0), base);
    ATexture* two = m_textures->GetTextureVariant("jeep.tga", 2);
    EXPECT_EQ(two->GetName(), std::string("jeep2.tga"));
    // Nobody called Load here: asking for a variant loads it at once, as that is how the manager
    // learns whether its file exists.
    EXPECT_NE(two->m_pTexture, nullptr);
    // A variant without a file gives the base texture, silently.
    EXPECT_EQ(m_textures->GetTextureVariant("jeep.tga", 3), base);
    EXPECT_EQ(m_log.Find("Failed to load texture"), -1);
}

TEST_F(TextureManagerTest, AFailedLoadIsLoggedOnceAndNeverRetried)
{
    WriteArt("broken.png", PngWithHugeDataLength());
    StartManager();
    // One name has no file and the other a file the decoder refuses. Both must end in the same
    // failed state.
    for (const char* name : {"missing.tga", "broken.png"})
    {
        ATexture* texture = m_textures->GetTexture(name);
        EXPECT_FALSE(texture->Load(true)) << name;
        EXPECT_TRUE(texture->HasFlag(ATexture::FLAG_FAILED)) << name;
        EXPECT_EQ(texture->GetD3DTexture(), nullptr) << name;
        // Binding a texture loads it on demand, so this is another attempt. Together with the two
        // calls to Load it must leave a single log line.
        RenderState::SetTexture(0, texture);
        EXPECT_FALSE(texture->Load(true)) << name;
        EXPECT_EQ(CountLines(std::string("Failed to load texture '") + name + "'\n"), 1) << name;
    }
    // The file exists now, but the texture stays failed.
    WriteArt("missing.tga", ImageBytes::Make(Kind::Tga, 4, 4, 3));
    EXPECT_FALSE(m_textures->GetTexture("missing.tga")->Load(true));
}

TEST_F(TextureManagerTest, WithoutADeviceNothingLoadsAndNothingFails)
{
    WriteArt("white.tga", ImageBytes::Make(Kind::Tga, 4, 4, 3));
    StartManager();
    // The device is taken away after the manager has started, so that the load itself is what
    // meets its absence.
    RenderState::Init(nullptr);
    ATexture* texture = m_textures->GetTexture("white.tga");
    EXPECT_FALSE(texture->Load(true));
    // A missing device says nothing about the file. Were the flag set here, the load at the end of
    // this test would be refused for good.
    EXPECT_FALSE(texture->HasFlag(ATexture::FLAG_FAILED));
    texture->AddUse();
    texture->AddUse();
    texture->ReleaseUse();
    EXPECT_EQ(texture->m_UseCount, 1);
    texture->ReleaseUse();
    // One release more than there were uses: the count goes 2, 1, 0 and then stays at 0 instead of
    // becoming negative.
    texture->ReleaseUse();
    EXPECT_EQ(texture->m_UseCount, 0);
    RenderState::Init(&m_device);
    EXPECT_TRUE(texture->Load(true));
}

TEST_F(TextureManagerTest, SkyTexturesAreSquareAtTheSkyQualitySize)
{
    WriteArt("SkyBlue.jpg", ImageBytes::Make(Kind::Jpeg, 64, 32, 3));
    StartManager();
    // Ordinary textures are reduced at this setting. The sky must still take its size from
    // r_SkyQuality, and its full format at the highest sky quality.
    r_TextureQuality.SetInt(0);
    const struct
    {
        int quality;
        uint32_t size;
        Gfx::Format::Type format;
    } cases[] = {
        {0, 256, Gfx::Format::R5G6B5},
        {1, 512, Gfx::Format::R5G6B5},
        {2, 1024, Gfx::Format::X8R8G8B8}, // never reduced at the highest quality
    };
    ATexture* sky = m_textures->GetTexture("SkyBlue.jpg");
    for (const auto& c : cases)
    {
        r_SkyQuality.SetInt(c.quality);
        // The size and format are chosen when the texture is loaded, so the old one must go before
        // a new quality can show.
        sky->ReleaseD3DTexture();
        ASSERT_TRUE(sky->Load(true)) << c.quality;
        EXPECT_EQ(sky->m_pTexture->GetWidth(), c.size) << c.quality;
        EXPECT_EQ(sky->m_pTexture->GetHeight(), c.size) << c.quality;
        EXPECT_EQ(sky->m_pTexture->GetFormat(), c.format) << c.quality;
    }
}

TEST_F(TextureManagerTest, TextureQualityZeroReducesByTheFlags)
{
    for (const char* name : {"opaque.png", "solid.png", "full.png", "keep.png"})
        WriteArt(name, ImageBytes::Make(Kind::Png, 8, 4, 4));
    WriteArt("plain.tga", ImageBytes::Make(Kind::Tga, 8, 4, 3));
    StartManager("<Textures><Texture Name='solid.png' SolidAlpha='1'/><Texture Name='full.png' FullAlpha='1'/>"
                 "<Texture Name='keep.png' Keep32Bit='1'/></Textures>");
    // At quality 0 the flags decide how much alpha survives: opaque textures lose it, solid alpha
    // keeps one bit, and full alpha or Keep32Bit prevents the reduction. 'opaque.png' has an alpha
    // channel but no entry in the list, so it counts as opaque and drops it.
    const struct
    {
        const char* name;
        Gfx::Format::Type full;
        Gfx::Format::Type reduced;
    } cases[] = {
        {"opaque.png", Gfx::Format::A8R8G8B8, Gfx::Format::R5G6B5},
        {"plain.tga", Gfx::Format::X8R8G8B8, Gfx::Format::R5G6B5},
        {"solid.png", Gfx::Format::A8R8G8B8, Gfx::Format::A1R5G5B5},
        {"full.png", Gfx::Format::A8R8G8B8, Gfx::Format::A8R8G8B8},
        {"keep.png", Gfx::Format::A8R8G8B8, Gfx::Format::A8R8G8B8},
    };
    for (int quality : {1, 0})
    {
        r_TextureQuality.SetInt(quality);
        // Without this the second pass would find the textures of the first still loaded, in their
        // full formats.
        m_textures->ReleaseDeviceTextures();
        for (const auto& c : cases)
        {
            Gfx::Texture* texture = Loaded(c.name);
            ASSERT_NE(texture, nullptr) << c.name;
            EXPECT_EQ(texture->GetFormat(), quality ? c.full : c.reduced) << c.name << " quality " << quality;
            EXPECT_EQ(texture->GetWidth(), 8u) << c.name;
            EXPECT_EQ(texture->GetLevelCount(), 4u) << c.name << ": 8 x 8 down to 1 x 1";
        }
    }
    // A 16-bit display reduces opaque textures to its own format.
    EXPECT_EQ(m_textures->GetTexture("opaque.png")->ChooseLoadFormat(true, Gfx::Format::X1R5G5B5),
              Gfx::Format::X1R5G5B5);
}

TEST_F(TextureManagerTest, RenderStopReleasesAndTheNextBindLoadsAgain)
{
    WriteArt("white.tga", ImageBytes::Make(Kind::Tga, 4, 4, 3));
    StartManager();
    ATexture* white = m_textures->GetTexture("white.tga");
    RenderState::SetTexture(0, white);
    ASSERT_NE(white->m_pTexture, nullptr);
    const size_t created = m_device.CountCalls(Gfx::DeviceCall::CreateTexture);
    // White is unbound first, so that the bind after the stop is a real change and not a repeat of
    // the current texture.
    RenderState::SetTexture(0, nullptr);

    ARenderStopEvent stop;
    // The manager is not called directly; the release has to reach it through the hook.
    BroadcastEvent(g_RenderStopHooks, &stop);
    EXPECT_EQ(white->m_pTexture, nullptr);
    RenderState::SetTexture(0, white);
    EXPECT_NE(white->m_pTexture, nullptr);
    // Exactly one more creation shows that the texture was made anew, and once.
    EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::CreateTexture), created + 1);
}

TEST_F(TextureManagerTest, RenderTargetsAreMadeOrWarnedAbout)
{
    StartManager();
    ATexture* target = m_textures->CreateUnnamedTexture();
    EXPECT_TRUE(target->CreateRenderTarget(64, 32, Gfx::Format::A8R8G8B8));
    ASSERT_NE(target->m_pTexture, nullptr);
    EXPECT_TRUE(target->m_pTexture->IsRenderTarget());
    EXPECT_EQ(target->m_pTexture->GetPool(), Gfx::Pool::Default);
    // The old target is given up before the new one is made, so a failure leaves no texture at
    // all. The 0 in the log line is the number of the Unknown format.
    EXPECT_FALSE(target->CreateRenderTarget(64, 32, Gfx::Format::Unknown));
    EXPECT_EQ(target->m_pTexture, nullptr);
    EXPECT_GE(m_log.Find("Failed to create render target texture (64 x 32 @ 0), error"), 0);
    m_textures->DeleteIfUnnamed(target);
}

} // namespace

namespace
{

// The shipped list and images on the real device.
class ShippedTexturesTest : public RenderTest::RenderManagerTest
{
protected:
    void TearDown() override
    {
        // The settings are put back before the base class takes the render manager down.
        r_TextureQuality.SetInt(1);
        r_SkyQuality.SetInt(2);
        RenderManagerTest::TearDown();
    }
};

TEST_F(ShippedTexturesTest, SkyTexturesAreSquareOnTheDevice)
{
    RenderTest::ScratchGameFolder scratch("Render_TextureManager");
    std::ofstream(scratch.Path() / "art" / "SkyRed.png", std::ios::binary) << ImageBytes::Make(Kind::Png, 64, 16, 4);
    r_SkyQuality.SetInt(1);
    ATexture* sky = g_pTextureManager->GetTexture("SkyRed.png");
    ASSERT_TRUE(sky->Load(true));
    EXPECT_EQ(sky->m_pTexture->GetWidth(), 512u);
    EXPECT_EQ(sky->m_pTexture->GetHeight(), 512u);
    // r_TextureQuality is not lowered here, so the sky keeps 32 bits. The test on the recording
    // device sets it to 0 and gets R5G6B5 at this same sky quality.
    EXPECT_EQ(sky->m_pTexture->GetFormat(), Gfx::Format::A8R8G8B8);
}

TEST_F(ShippedTexturesTest, TheListDecidesTheFormatsOnTheDevice)
{
    // Quality 0 is the setting at which the flags in the list make a difference. The 384 x 95
    // image also shows that sizes which are not powers of two are kept.
    r_TextureQuality.SetInt(0);
    const struct
    {
        const char* name;
        uint32_t width, height;
        Gfx::Format::Type format;
    } cases[] = {
        {"splashtitle.png", 384, 95, Gfx::Format::A8R8G8B8}, // FullAlpha
        {"white.tga", 8, 8, Gfx::Format::X8R8G8B8},          // Keep32Bit
        {"black.tga", 8, 8, Gfx::Format::R5G6B5},            // opaque, reduced
    };
    for (const auto& c : cases)
    {
        ATexture* texture = g_pTextureManager->GetTexture(c.name);
        ASSERT_TRUE(texture->Load(true)) << c.name;
        EXPECT_EQ(texture->m_pTexture->GetWidth(), c.width) << c.name;
        EXPECT_EQ(texture->m_pTexture->GetHeight(), c.height) << c.name;
        EXPECT_EQ(texture->m_pTexture->GetFormat(), c.format) << c.name;
    }
}

} // namespace
