// The RIFF chunk reader keeps every chunk inside its parent and the block.
#include <gtest/gtest.h>

#include "Platform/Audio/AudioTestSupport.h"
#include "Platform/Audio/Riff.h"

using namespace Platform;
using namespace AudioTest;

namespace
{

// Chunk ids are four characters; a shorter name such as "fmt " is filled up with a space.
constexpr std::uint32_t kData = MakeFourCC('d', 'a', 't', 'a');
constexpr std::uint32_t kFormat = MakeFourCC('f', 'm', 't', ' ');

TEST(Riff, FindsChunksPastOddAndListSiblings)
{
    const std::string file =
        Riff(Chunk("LIST", "INFOab") + Chunk("odd ", "xyz") + Chunk("data", "12345678"));
    RiffReader reader(file.data(), std::uint32_t(file.size()));
    RiffChunk riff, data;
    ASSERT_TRUE(reader.Descend(riff, nullptr));
    EXPECT_EQ(riff.id, kFourCCRiff);
    EXPECT_EQ(riff.formType, MakeFourCC('W', 'A', 'V', 'E'));
    // The stored size leaves out the 8 bytes of id and size: here the file has 54 bytes and the
    // chunk 46.
    EXPECT_EQ(riff.size, file.size() - 8);
    // Searching by id has to step over the LIST chunk and over the 3-byte chunk with its pad byte.
    ASSERT_TRUE(reader.Descend(data, &riff, kData));
    EXPECT_EQ(data.size, 8u);
    char bytes[9] = {};
    EXPECT_EQ(reader.Read(bytes, 8), 8u);
    EXPECT_STREQ(bytes, "12345678");

    // Not there: false, and the reader stays inside the block.
    ASSERT_TRUE(reader.Seek(riff.dataOffset + 4));
    RiffChunk missing;
    EXPECT_FALSE(reader.Descend(missing, &riff, kFormat));
    EXPECT_LE(reader.Tell(), file.size());

    // Ascending from the odd chunk lands on the padded next one.
    ASSERT_TRUE(reader.Seek(riff.dataOffset + 4));
    RiffChunk odd, next;
    ASSERT_TRUE(reader.Descend(odd, &riff, MakeFourCC('o', 'd', 'd', ' ')));
    EXPECT_EQ(odd.size, 3u);
    // The odd chunk's data starts at 34 and ends at 37; the pad byte moves the next header to 38.
    ASSERT_TRUE(reader.Ascend(odd));
    ASSERT_TRUE(reader.Descend(next, &riff));
    EXPECT_EQ(next.id, kData);
}

TEST(Riff, SizesAreClampedToTheParentAndTheBlock)
{
    std::string file = Riff(Chunk("data", "1234"));
    // The data chunk claims far more than there is, the RIFF chunk too.
    file[4] = file[5] = file[6] = char(0xFF);
    file[7] = char(0x7F);
    // Bytes 16 to 19 are the size of the data chunk, whose content starts at 20. Adding 0xFFFFFFFF
    // to that in 32 bits would wrap to 19, so an end computed that way would look valid.
    file[16] = file[17] = file[18] = file[19] = char(0xFF);
    RiffReader reader(file.data(), std::uint32_t(file.size()));
    RiffChunk riff, data;
    ASSERT_TRUE(reader.Descend(riff, nullptr));
    EXPECT_EQ(riff.size, file.size() - 8);
    ASSERT_TRUE(reader.Descend(data, &riff, kData));
    EXPECT_EQ(data.size, 4u);
    char bytes[16];
    EXPECT_EQ(reader.Read(bytes, sizeof bytes), 4u);
    ASSERT_TRUE(reader.Ascend(data));
    EXPECT_EQ(reader.Tell(), file.size());

    // None has a complete RIFF header with form type. The last one needs its explicit length to
    // keep the zero bytes; it has only 2 of the 4 form type bytes.
    const struct
    {
        std::string bytes;
    } truncated[] = {{""}, {"RIFF"}, {"RIFF\x04\x00\x00\x00WA"}, {std::string("RIFF\x02\x00\x00\x00WA", 10)}};
    for (const auto& c : truncated)
    {
        RiffReader shortReader(c.bytes.data(), std::uint32_t(c.bytes.size()));
        RiffChunk chunk;
        EXPECT_FALSE(shortReader.Descend(chunk, nullptr)) << c.bytes.size();
    }
    // The end itself, 24, can be reached, as Ascend just did; one byte further is refused.
    EXPECT_FALSE(reader.Seek(std::uint32_t(file.size()) + 1));
}

} // namespace
