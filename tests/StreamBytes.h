// Records written into and read from network streams of test bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Network/NetworkBitStream.h"

namespace QuillTest
{

using Bytes = std::vector<std::uint8_t>;

// The bytes that write (stream) -> bool leaves in a fresh stream of 256.
template <typename Write>
Bytes WrittenBytes(Write write)
{
    Bytes bytes(256);
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
    EXPECT_TRUE(write(stream));
    bytes.resize(std::size_t(stream.GetWriteBytePosition()));
    return bytes;
}

// The result of read (stream) over the bytes; failed tells whether the
// stream's failure flag was set.
template <typename Read>
bool ReadBytes(Bytes bytes, Read read, bool* failed = nullptr)
{
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    const bool ok = read(stream);
    if (failed)
        *failed = stream.HasOverflowed();
    return ok;
}

} // namespace QuillTest
