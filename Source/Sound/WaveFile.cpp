/*
 * Reads a RIFF wave file that is held completely in memory and serves its sample data in pieces.
 * Open loads the file, parses the format and moves to the data chunk; Read then consumes that
 * chunk, and ResetPosition goes back to its start so the samples can be read again. The object
 * owns both the file copy and the format block until Close, which Open also calls first, so one
 * object can be used for several files in turn.
 */
#include <cstring>
#include <new>

#include "Gimbrel/Log.h"
#include "Root/FileManager.h"
#include "Sound/SoundFile.h"

GIMBREL_REGISTER_CLASS(ASoundFile, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(AWaveFile, ASoundFile)

namespace
{

constexpr std::uint32_t kFourCCWave = Platform::MakeFourCC('W', 'A', 'V', 'E');
constexpr std::uint32_t kFourCCFormat = Platform::MakeFourCC('f', 'm', 't', ' ');
constexpr std::uint32_t kFourCCData = Platform::MakeFourCC('d', 'a', 't', 'a');

void Fail(const char* step)
{
    LogError("Failed to load wave file (%s)\n", step);
}

} // namespace

AWaveFile::~AWaveFile()
{
    Close();
}

bool AWaveFile::Open(const char* name)
{
    Close();
    if (!g_pFileManager ||
        !g_pFileManager->ReadFileWithExtension("sound", name, "wav", &m_pFileCopy, &m_FileSize, false))
        return false;
    if (!m_pFileCopy || m_FileSize <= 0)
    {
        Fail("mmioOpen");
        Close();
        return false;
    }
    m_Reader = Platform::RiffReader(m_pFileCopy, std::uint32_t(m_FileSize));
    // Must be set before ResetPosition below, which refuses to work without it.
    m_bHandle = true;
    ReadHeader();
    if (!ResetPosition())
    {
        Fail("ResetPosition");
        Close();
        return false;
    }
    m_DataSize = m_DataChunk.size;
    m_bOpen = true;
    return true;
}

bool AWaveFile::ReadHeader()
{
    if (!m_Reader.Descend(m_RiffChunk, nullptr))
    {
        Fail("mmioDescend");
        return false;
    }
    if (m_RiffChunk.id != Platform::kFourCCRiff || m_RiffChunk.formType != kFourCCWave)
    {
        Fail("mmioFOURCC");
        return false;
    }
    Platform::RiffChunk format;
    if (!m_Reader.Descend(format, &m_RiffChunk, kFourCCFormat))
    {
        Fail("mmioDescend");
        return false;
    }
    if (format.size < Platform::kPcmWaveFormatSize)
    {
        Fail("sizeof(PCMWAVEFORMAT)");
        return false;
    }
    if (!ReadFormat(format))
        return false;
    if (!m_Reader.Ascend(format))
    {
        Fail("mmioAscend");
        DropFormat();
        return false;
    }
    return true;
}

bool AWaveFile::ReadFormat(const Platform::RiffChunk& chunk)
{
    unsigned char pcm[Platform::kPcmWaveFormatSize];
    // Reads only the part common to all formats. Its first two bytes are the format tag, which
    // decides whether a size field for extra data follows.
    if (!ReadInChunk(chunk, pcm, sizeof pcm))
    {
        Fail("mmioRead");
        return false;
    }
    std::uint16_t tag;
    std::memcpy(&tag, pcm, sizeof tag);
    std::uint16_t extra = 0;
    if (tag != Platform::kWaveFormatPcm && !ReadInChunk(chunk, &extra, sizeof extra))
    {
        Fail("mmioRead");
        return false;
    }
    // One block holds the format and its extra bytes directly behind it. It is allocated as bytes,
    // so DropFormat must delete it as bytes.
    auto* block = new (std::nothrow) unsigned char[sizeof(Platform::WaveFormat) + extra];
    if (!block)
    {
        Fail(tag == Platform::kWaveFormatPcm ? "m_pwfx" : "new");
        return false;
    }
    std::memcpy(block, pcm, sizeof pcm);
    m_pFormat = reinterpret_cast<Platform::WaveFormat*>(block);
    m_pFormat->extraSize = extra;
    if (extra > 0 && !ReadInChunk(chunk, block + sizeof(Platform::WaveFormat), extra))
    {
        Fail("mmioRead");
        DropFormat();
        return false;
    }
    return true;
}

// Refuses a read that would run past the chunk into the next one. The sums use 64 bits, so a huge
// size from the file cannot wrap around and pass the test.
bool AWaveFile::ReadInChunk(const Platform::RiffChunk& chunk, void* buffer, std::uint32_t size)
{
    const std::uint64_t end = std::uint64_t(chunk.dataOffset) + chunk.size;
    if (m_Reader.Tell() + std::uint64_t(size) > end)
        return false;
    return m_Reader.Read(buffer, size) == size;
}

void AWaveFile::DropFormat()
{
    delete[] reinterpret_cast<unsigned char*>(m_pFormat);
    m_pFormat = nullptr;
}

bool AWaveFile::ResetPosition()
{
    if (!m_bHandle)
    {
        Fail("CO_E_NOTINITIALIZED");
        return false;
    }
    // The content of the RIFF chunk starts with the four-byte form type, and the inner chunks
    // follow it. With the content at offset 8 the search starts at 12. It always starts from
    // there, so it works after any earlier read.
    if (!m_Reader.Seek(m_RiffChunk.dataOffset + 4))
    {
        Fail("mmioSeek");
        return false;
    }
    if (!m_Reader.Descend(m_DataChunk, &m_RiffChunk, kFourCCData))
    {
        Fail("mmioDescend");
        return false;
    }
    m_DataLeft = m_DataChunk.size;
    return true;
}

bool AWaveFile::Read(void* buffer, int size, int* bytesRead)
{
    if (!m_bHandle)
    {
        Fail("CO_E_NOTINITIALIZED");
        return false;
    }
    if (!buffer || size < 0)
    {
        Fail("E_INVALIDARG");
        return false;
    }
    if (bytesRead)
        *bytesRead = 0;
    // Cut to what is left of the data: with 100 bytes left, two reads of 64 return 64 and 36. At
    // the end a read succeeds with 0 bytes, so callers must look at bytesRead.
    const std::uint32_t count = std::min(std::uint32_t(size), m_DataLeft);
    m_DataLeft -= count;
    if (m_Reader.Read(buffer, count) != count)
    {
        Fail("mmioAdvance");
        return false;
    }
    if (bytesRead)
        *bytesRead = int(count);
    return true;
}

void AWaveFile::Close()
{
    m_bHandle = false;
    // The reader is detached before the file copy it points into is deleted.
    m_Reader = Platform::RiffReader(nullptr, 0);
    delete[] m_pFileCopy;
    m_pFileCopy = nullptr;
    m_FileSize = 0;
    DropFormat();
    m_DataChunk = {};
    m_RiffChunk = {};
    m_DataSize = 0;
    m_DataLeft = 0;
    m_bOpen = false;
}
