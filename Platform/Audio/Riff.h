// A bounds-checked reader of RIFF chunks over a block of memory. Every chunk
// is clamped to its parent and to the block, so sizes taken from the data
// never lead past its end.
#pragma once

#include <cstdint>

namespace Platform
{

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

constexpr std::uint32_t kFourCCRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr std::uint32_t kFourCCList = MakeFourCC('L', 'I', 'S', 'T');

struct RiffChunk
{
    std::uint32_t id = 0;
    std::uint32_t size = 0;       // data bytes after the 8-byte header, clamped
    std::uint32_t dataOffset = 0; // offset of the first data byte
    std::uint32_t formType = 0;   // RIFF and LIST chunks only
};

class RiffReader
{
public:
    RiffReader(const void* data, std::uint32_t size);

    // Reads the chunk header at the current position and moves into its
    // data (past the form type for RIFF and LIST chunks). With an id, skips
    // sibling chunks until one of that id is found. The parent bounds the
    // search; without one the whole block does. False at the end.
    bool Descend(RiffChunk& chunk, const RiffChunk* parent, std::uint32_t id = 0);
    // Moves to the end of the chunk, padded to an even size (clamped).
    bool Ascend(const RiffChunk& chunk);
    // Copies up to size bytes; returns how many were copied.
    std::uint32_t Read(void* buffer, std::uint32_t size);
    bool Seek(std::uint32_t offset);
    std::uint32_t Tell() const { return m_Position; }
    std::uint32_t GetSize() const { return m_Size; }

private:
    const std::uint8_t* m_pData;
    std::uint32_t m_Size;
    std::uint32_t m_Position = 0;
};

} // namespace Platform
