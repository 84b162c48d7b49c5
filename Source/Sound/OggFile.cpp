/*
 * Decodes a whole Ogg Vorbis file to 16-bit samples while opening it. Open loads the file, checks
 * its format and runs Decode, which fills large piles and lists the filled stretches as blocks.
 * Read then just joins the blocks in order, so the decoder is closed before Open returns. Every
 * failure after loading goes through Close, which leaves the object ready for another Open.
 */
#include <algorithm>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Platform/Audio/Audio.h"
#include "Root/FileManager.h"
#include "Sound/SoundFile.h"

GIMBREL_REGISTER_CREATABLE(AOggFile, ASoundFile)

AOggFile::AOggFile()
    : m_Piles(Gimbrel::GetAllocator(kSoundMemoryGroup), kPileSize),
      m_Blocks(Gimbrel::TStdAllocator<TBlock>(Gimbrel::GetAllocator(kSoundMemoryGroup)))
{
}

AOggFile::~AOggFile()
{
    Close();
}

// The decoder's read callback, with the object itself as the file. A request beyond the end is cut
// to what is left, so at the end it returns 0.
std::size_t AOggFile::ReadMemory(void* buffer, std::size_t size, void* file)
{
    auto* self = static_cast<AOggFile*>(file);
    const std::size_t left = std::size_t(self->m_FileSize) - self->m_ReadPosition;
    const std::size_t count = std::min(size, left);
    std::memcpy(buffer, self->m_pFileCopy + self->m_ReadPosition, count);
    self->m_ReadPosition += std::uint32_t(count);
    return count;
}

bool AOggFile::Open(const char* name)
{
    Close();
    if (!g_pFileManager ||
        !g_pFileManager->ReadFileWithExtension("sound", name, "ogg", &m_pFileCopy, &m_FileSize, false))
        return false;
    m_ReadPosition = 0;
    if (!m_pFileCopy || m_FileSize <= 0 || !m_Decoder.Open(&ReadMemory, this))
    {
        LogError("Ogg file '%s' is not an Ogg Vorbis stream\n", name);
        Close();
        return false;
    }
    int channels = 0;
    long rate = 0;
    if (!m_Decoder.GetInfo(&channels, &rate) || (channels != 1 && channels != 2) || rate <= 0 ||
        rate > 1000000)
    {
        LogError("Ogg file '%s' has an unsupported format (%i channels, %li Hz)\n", name, channels,
                 rate);
        Close();
        return false;
    }
    m_Format.formatTag = Platform::kWaveFormatPcm;
    m_Format.channels = std::uint16_t(channels);
    m_Format.samplesPerSec = std::uint32_t(rate);
    m_Format.bitsPerSample = 16;
    // Two bytes for each channel's sample: stereo at 44100 Hz gives a block of 4 bytes and 176400
    // bytes per second.
    m_Format.blockAlign = std::uint16_t(2 * channels);
    m_Format.avgBytesPerSec = m_Format.samplesPerSec * m_Format.blockAlign;
    m_Format.extraSize = 0;
    const bool decoded = Decode(name);
    m_Decoder.Close();
    if (!decoded)
    {
        Close();
        return false;
    }
    m_bOpen = true;
    return true;
}

bool AOggFile::Decode(const char* name)
{
    unsigned char* position = nullptr;
    std::uint32_t room = 0;
    int errorsInRow = 0;
    int firstLink = -1;
    for (;;)
    {
        // The first pass has no room and so allocates the first pile. Later a pile's tail of under
        // kMinimumRoom bytes is left unused, which is why the samples are not contiguous and need
        // the block list.
        if (room < kMinimumRoom)
        {
            position = static_cast<unsigned char*>(m_Piles.TryAllocate(kPileSize));
            if (!position)
            {
                LogError("Ogg file '%s': out of memory for the decoded samples\n", name);
                return false;
            }
            ++m_PileCount;
            room = kPileSize;
        }
        int link = 0;
        const long result = DecodeStep(position, int(room), &link);
        if (result == 0)
            return true;
        if (result < 0)
        {
            // A damaged stream can keep failing; give up after a while.
            if (++errorsInRow >= kMaxErrorsInRow)
            {
                LogError("Ogg file '%s' is damaged: decoding stopped after %i errors\n", name,
                         errorsInRow);
                return false;
            }
            continue;
        }
        errorsInRow = 0;
        // Samples of a chained part with another layout would not fit the
        // format given for the whole file.
        int channels = 0;
        long rate = 0;
        if (firstLink < 0)
            firstLink = link;
        else if (link != firstLink && m_Decoder.GetInfo(&channels, &rate) &&
                 (channels != m_Format.channels || std::uint32_t(rate) != m_Format.samplesPerSec))
        {
            LogWarning("Ogg file '%s' changes its format; the rest is left out\n", name);
            // Counts as success: what was decoded before the change is kept and playable.
            return true;
        }
        const std::uint32_t count = std::uint32_t(std::min<long>(result, long(room)));
        // Added in 64 bits, so the sum cannot wrap around before it is compared with the limit.
        if (std::uint64_t(m_TotalSize) + count > Platform::kAudioMaxBufferBytes)
        {
            LogError("Ogg file '%s' decodes to more than %u bytes\n", name,
                     unsigned(Platform::kAudioMaxBufferBytes));
            return false;
        }
        m_Blocks.push_back({position, count});
        m_TotalSize += count;
        position += count;
        room -= count;
    }
}

bool AOggFile::Read(void* buffer, int size, int* bytesRead)
{
    // A size other than the one from GetSize is refused, so the copy below cannot run past the
    // size the caller stated.
    if (!m_bOpen || !buffer || size < 0 || std::uint32_t(size) != m_TotalSize)
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    for (const TBlock& block : m_Blocks)
    {
        std::memcpy(out, block.m_pData, block.m_Size);
        out += block.m_Size;
    }
    if (bytesRead)
        *bytesRead = int(m_TotalSize);
    return true;
}

// Also run at the start of Open and on objects that never opened, so it must work on an empty
// state. The decoder goes first because it reads from the file copy, and the blocks are dropped
// along with the piles they point into.
void AOggFile::Close()
{
    m_Decoder.Close();
    delete[] m_pFileCopy;
    m_pFileCopy = nullptr;
    m_FileSize = 0;
    m_ReadPosition = 0;
    m_TotalSize = 0;
    m_PileCount = 0;
    m_bOpen = false;
    m_Piles.ReleaseAll();
    m_Blocks.clear();
    m_Blocks.shrink_to_fit();
}
