// RIFF files and ".wav" sounds: every chunk of any file is walked inside its
// parent, and a wave file opens or is refused; one that opens (its format
// may be missing: the sound refuses it) reads its whole data chunk, and
// again after a reset.
#include <cstdint>
#include <vector>

#include "FuzzFiles.h"
#include "Platform/Audio/Riff.h"
#include "Sound/SoundFile.h"

namespace
{

void Walk(Platform::RiffReader& reader, const Platform::RiffChunk* parent, int depth, int& chunks)
{
    Platform::RiffChunk chunk;
    while (chunks < 4096 && reader.Descend(chunk, parent))
    {
        ++chunks;
        if (std::uint64_t(chunk.dataOffset) + chunk.size > reader.GetSize() ||
            (parent && std::uint64_t(chunk.dataOffset) + chunk.size >
                           std::uint64_t(parent->dataOffset) + parent->size))
            Fuzz::Fail("a chunk passes its parent or the block");
        if ((chunk.id == Platform::kFourCCRiff || chunk.id == Platform::kFourCCList) && depth < 16)
            Walk(reader, &chunk, depth + 1, chunks);
        else
        {
            std::uint8_t bytes[64];
            reader.Read(bytes, sizeof bytes);
        }
        if (!reader.Ascend(chunk))
            break;
    }
}

void ReadAll(AWaveFile& wave)
{
    std::vector<std::uint8_t> buffer(4096);
    int total = 0, got = 0;
    while (wave.Read(buffer.data(), int(buffer.size()), &got) && got > 0)
        total += got;
    if (total != wave.GetSize())
        Fuzz::Fail("the data read is not the data size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Platform::RiffReader reader(data, std::uint32_t(size));
    int chunks = 0;
    Walk(reader, nullptr, 0, chunks);

    if (!Fuzz::WriteFile("sound/fuzz.wav", data, size))
        return 0;
    AWaveFile wave;
    if (!wave.Open("fuzz"))
        return 0;
    ReadAll(wave);
    if (!wave.ResetPosition())
        Fuzz::Fail("an open wave file does not reset");
    ReadAll(wave);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::StartFileManager("sound");
    return 0;
}
