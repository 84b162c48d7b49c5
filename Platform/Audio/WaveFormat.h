// The format of PCM sample data as sound files store it: the 16 bytes of a
// RIFF "fmt " chunk, an extra-size field, then that many extra bytes.
#pragma once

#include <cstdint>

namespace Platform
{

constexpr std::uint16_t kWaveFormatPcm = 1;

#pragma pack(push, 1)
struct WaveFormat
{
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t samplesPerSec;
    std::uint32_t avgBytesPerSec;
    std::uint16_t blockAlign;
    std::uint16_t bitsPerSample;
    std::uint16_t extraSize; // bytes that follow the structure
};
#pragma pack(pop)

static_assert(sizeof(WaveFormat) == 18);

// The 16 bytes that precede the extra-size field.
constexpr std::uint32_t kPcmWaveFormatSize = 16;

} // namespace Platform
