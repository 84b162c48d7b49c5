// Sound data files from the "sound" folder: RIFF WAVE and Ogg Vorbis, read
// whole through the file manager (loose or from a package) and handed to a
// sound through one interface.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Object.h"
#include "Platform/Audio/OggDecoder.h"
#include "Platform/Audio/Riff.h"
#include "Platform/Audio/WaveFormat.h"

// Memory group of sound data and sound bookkeeping.
constexpr int kSoundMemoryGroup = 20;

class ASoundFile : public Gimbrel::TObject
{
    GIMBREL_CLASS(ASoundFile)
public:
    ~ASoundFile() override = default;

    // False without a message when the file is missing.
    virtual bool Open(const char* name) = 0;
    virtual bool IsOpen() = 0;
    virtual void Close() = 0;
    // Sample data size in bytes.
    virtual int GetSize() = 0;
    // Null when the file gave none.
    virtual Platform::WaveFormat* GetFormat() = 0;
    virtual bool ResetPosition() = 0;
    virtual bool Read(void* buffer, int size, int* bytesRead) = 0;
};

class AWaveFile : public ASoundFile
{
    GIMBREL_CLASS(AWaveFile)
public:
    AWaveFile() = default;
    ~AWaveFile() override;
    AWaveFile(const AWaveFile&) = delete;
    AWaveFile& operator=(const AWaveFile&) = delete;

    bool Open(const char* name) override;
    bool IsOpen() override { return m_bOpen; }
    void Close() override;
    int GetSize() override { return int(m_DataSize); }
    Platform::WaveFormat* GetFormat() override { return m_pFormat; }
    bool ResetPosition() override;
    // Reads at most what remains of the data chunk; bytesRead tells how
    // much came.
    bool Read(void* buffer, int size, int* bytesRead) override;

private:
    bool ReadHeader();
    bool ReadFormat(const Platform::RiffChunk& chunk);
    void DropFormat();
    // Reads exactly size bytes that lie inside the chunk.
    bool ReadInChunk(const Platform::RiffChunk& chunk, void* buffer, std::uint32_t size);

    Platform::WaveFormat* m_pFormat = nullptr; // 18 bytes plus the extra bytes
    Platform::RiffReader m_Reader{nullptr, 0};
    bool m_bHandle = false; // the reader is over the file copy
    Platform::RiffChunk m_DataChunk;
    Platform::RiffChunk m_RiffChunk;
    std::uint32_t m_DataSize = 0;
    std::uint32_t m_DataLeft = 0;
    char* m_pFileCopy = nullptr;
    std::int32_t m_FileSize = 0;
    bool m_bOpen = false;
};

class AOggFile : public ASoundFile
{
    GIMBREL_CLASS(AOggFile)
public:
    // Decoded samples are held in piles of this size.
    static constexpr std::uint32_t kPileSize = 4194304;
    // A new pile is started when less room than this is left.
    static constexpr std::uint32_t kMinimumRoom = 4096;
    // Decoder errors in a row that end a damaged stream.
    static constexpr int kMaxErrorsInRow = 64;

    AOggFile();
    ~AOggFile() override;

    bool Open(const char* name) override;
    bool IsOpen() override { return m_bOpen; }
    void Close() override;
    int GetSize() override { return int(m_TotalSize); }
    Platform::WaveFormat* GetFormat() override { return &m_Format; }
    bool ResetPosition() override { return true; }
    // Only a read of the whole decoded size is accepted.
    bool Read(void* buffer, int size, int* bytesRead) override;

    int GetPileCount() const { return m_PileCount; }

protected:
    // One decoder step: bytes decoded, 0 at the end, negative on an error.
    virtual long DecodeStep(void* buffer, int size, int* link)
    {
        return m_Decoder.Read(buffer, size, link);
    }

private:
    struct TBlock
    {
        unsigned char* m_pData;
        std::uint32_t m_Size;
    };

    static std::size_t ReadMemory(void* buffer, std::size_t size, void* file);
    bool Decode(const char* name);

    Platform::OggDecoder m_Decoder;
    Platform::WaveFormat m_Format{};
    Gimbrel::TMultiPileAllocator m_Piles;
    std::vector<TBlock, Gimbrel::TStdAllocator<TBlock>> m_Blocks;
    char* m_pFileCopy = nullptr;
    std::int32_t m_FileSize = 0;
    std::uint32_t m_ReadPosition = 0;
    std::uint32_t m_TotalSize = 0;
    int m_PileCount = 0;
    bool m_bOpen = false;
};
