// An Ogg Vorbis decoder over a stream that the caller feeds through a read
// function; the stream cannot seek.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform
{

class OggDecoder
{
public:
    // Copies up to size bytes into buffer; returns the count (0 at the end).
    using ReadFunction = std::size_t (*)(void* buffer, std::size_t size, void* user);

    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // False when the stream is not Ogg Vorbis.
    bool Open(ReadFunction read, void* user);
    void Close();
    bool IsOpen() const { return m_bOpen; }

    // Of the stream part being decoded; false when closed.
    bool GetInfo(int* channels, long* rate) const;
    // Decodes 16-bit signed little-endian samples: the byte count, 0 at the
    // end of the stream, negative on a decoder error. link is the stream
    // part the samples belong to.
    long Read(void* buffer, int size, int* link);

private:
    void* m_pState; // the decoder state, opaque here
    bool m_bOpen = false;
};

} // namespace Platform
