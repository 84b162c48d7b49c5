// The baseline of the Ogg decoders: an Ogg Vorbis image in memory decoded
// with a bare ov_read loop into one buffer.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace SoundBench
{

struct Memory
{
    const std::string* data;
    std::size_t at;
};

inline std::size_t ReadMemory(void* out, std::size_t size, std::size_t count, void* source)
{
    auto* memory = static_cast<Memory*>(source);
    const std::size_t n = std::min(size * count, memory->data->size() - memory->at);
    std::memcpy(out, memory->data->data() + memory->at, n);
    memory->at += n;
    return size ? n / size : 0;
}

// 16-bit samples of the whole image into out (as much as fits); the bytes
// written.
inline std::size_t BareOvRead(const std::string& ogg, std::vector<char>& out)
{
    Memory memory{&ogg, 0};
    OggVorbis_File file;
    const ov_callbacks callbacks = {ReadMemory, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0)
        return 0;
    std::size_t at = 0;
    int section = 0;
    for (long n; (n = ov_read(&file, out.data() + at, int(std::min<std::size_t>(4096, out.size() - at)), 0, 2, 1,
                              &section)) != 0;)
        if (n > 0)
            at += std::size_t(n);
    ov_clear(&file);
    return at;
}

} // namespace SoundBench
