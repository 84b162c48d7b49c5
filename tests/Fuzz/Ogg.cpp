// ".ogg" sounds: any file decodes whole or is refused, and one that opens
// has a format it plays and reads its decoded size at once.
#include <cstdint>
#include <vector>

#include "FuzzFiles.h"
#include "Sound/SoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!Fuzz::WriteFile("sound/fuzz.ogg", data, size))
        return 0;
    AOggFile ogg;
    if (!ogg.Open("fuzz"))
        return 0;
    const Platform::WaveFormat* format = ogg.GetFormat();
    if (!format || (format->channels != 1 && format->channels != 2) || format->bitsPerSample != 16)
        Fuzz::Fail("an open Ogg file has a format that does not play");
    std::vector<std::uint8_t> samples(std::size_t(ogg.GetSize()) + 1);
    int got = -1;
    if (!ogg.Read(samples.data(), ogg.GetSize(), &got) || got != ogg.GetSize())
        Fuzz::Fail("an open Ogg file does not read its decoded size");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::StartFileManager("sound");
    return 0;
}
