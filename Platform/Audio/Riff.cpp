/*
 * Walks nested chunks in a memory block with one shared cursor, m_Position. Descend fills a
 * RiffChunk and leaves the cursor in its data, Read copies from there, and Ascend moves past the
 * chunk to its next sibling. The block is not copied, so it must outlive the reader.
 */
#include "Platform/Audio/Riff.h"

#include <algorithm>
#include <cstring>

namespace Platform
{

namespace
{

std::uint32_t ReadLE32(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

} // namespace

RiffReader::RiffReader(const void* data, std::uint32_t size)
    : m_pData(static_cast<const std::uint8_t*>(data)), m_Size(data ? size : 0)
{
}

bool RiffReader::Descend(RiffChunk& chunk, const RiffChunk* parent, std::uint32_t id)
{
    // Sums are 64-bit so offsets near the 32-bit limit can't wrap past the bounds checks.
    const std::uint64_t end = parent ? std::uint64_t(parent->dataOffset) + parent->size : m_Size;
    for (;;)
    {
        const std::uint64_t at = m_Position;
        if (at + 8 > end)
            return false;
        chunk.id = ReadLE32(m_pData + at);
        chunk.dataOffset = std::uint32_t(at + 8);
        // With end at 100, a header at 12 claiming 1000 bytes is cut to 80.
        chunk.size = std::uint32_t(std::min<std::uint64_t>(ReadLE32(m_pData + at + 4), end - (at + 8)));
        chunk.formType = 0;
        if (id == 0 || chunk.id == id)
            break;
        // Skip the sibling, padded to even.
        const std::uint64_t next = std::uint64_t(chunk.dataOffset) + chunk.size + (chunk.size & 1);
        // A failed search leaves the cursor moved, so Seek back before looking for another id.
        m_Position = std::uint32_t(std::min(next, end));
        if (next >= end)
            return false;
    }
    m_Position = chunk.dataOffset;
    if (chunk.id == kFourCCRiff || chunk.id == kFourCCList)
    {
        if (chunk.size < 4)
            return false;
        chunk.formType = ReadLE32(m_pData + chunk.dataOffset);
        // Size still counts these four bytes, which keeps the end computed from dataOffset
        // correct.
        m_Position += 4;
    }
    return true;
}

bool RiffReader::Ascend(const RiffChunk& chunk)
{
    // Uses the chunk's fields, not the cursor, so partly read data doesn't matter.
    const std::uint64_t next = std::uint64_t(chunk.dataOffset) + chunk.size + (chunk.size & 1);
    m_Position = std::uint32_t(std::min<std::uint64_t>(next, m_Size));
    return chunk.dataOffset <= m_Size;
}

std::uint32_t RiffReader::Read(void* buffer, std::uint32_t size)
{
    // The cursor is kept within m_Size, so this subtraction can't wrap.
    const std::uint32_t count = std::min(size, m_Size - m_Position);
    if (count > 0)
        std::memcpy(buffer, m_pData + m_Position, count);
    m_Position += count;
    return count;
}

bool RiffReader::Seek(std::uint32_t offset)
{
    if (offset > m_Size)
        return false;
    m_Position = offset;
    return true;
}

} // namespace Platform
