/*
 * Decodes Ogg Vorbis through vorbisfile, pulling compressed bytes from a caller's read function.
 * Open stores that function in the Stream, which vorbisfile hands back to the callbacks as their
 * source. Seek and tell report failure, so decoding only runs forward. GetInfo and Read need a
 * successful Open, and Close allows another one.
 */
#include "Platform/Audio/OggDecoder.h"

#include <vorbis/vorbisfile.h>

namespace Platform
{

namespace
{

struct Stream
{
    OggVorbis_File file;
    OggDecoder::ReadFunction read;
    void* user;
};

std::size_t ReadCallback(void* buffer, std::size_t size, std::size_t count, void* source)
{
    auto* stream = static_cast<Stream*>(source);
    if (size == 0)
        return 0;
    // Like fread, the result counts whole items, not bytes: 10 bytes read with size 4 give 2.
    return stream->read(buffer, size * count, stream->user) / size;
}

int SeekCallback(void*, ogg_int64_t, int)
{
    return -1;
}

long TellCallback(void*)
{
    return -1;
}

int CloseCallback(void*)
{
    return 0;
}

} // namespace

OggDecoder::OggDecoder() : m_pState(new Stream{}) {}

OggDecoder::~OggDecoder()
{
    // Must come before the delete, since ov_clear works on the file inside the Stream.
    Close();
    delete static_cast<Stream*>(m_pState);
}

bool OggDecoder::Open(ReadFunction read, void* user)
{
    Close();
    if (!read)
        return false;
    auto* stream = static_cast<Stream*>(m_pState);
    stream->read = read;
    stream->user = user;
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
    // On failure m_bOpen stays false, so Close won't clear a file that never opened.
    if (ov_open_callbacks(stream, &stream->file, nullptr, 0, callbacks) != 0)
        return false;
    m_bOpen = true;
    return true;
}

void OggDecoder::Close()
{
    if (!m_bOpen)
        return;
    ov_clear(&static_cast<Stream*>(m_pState)->file);
    m_bOpen = false;
}

bool OggDecoder::GetInfo(int* channels, long* rate) const
{
    if (!m_bOpen)
        return false;
    vorbis_info* info = ov_info(&static_cast<Stream*>(m_pState)->file, -1);
    if (!info)
        return false;
    *channels = info->channels;
    *rate = info->rate;
    return true;
}

long OggDecoder::Read(void* buffer, int size, int* link)
{
    if (!m_bOpen)
        return OV_EINVAL;
    int section = 0;
    // The arguments 0, 2, 1 select little-endian, 16-bit, signed output. One call may return fewer
    // bytes than size, so callers loop.
    const long result = ov_read(&static_cast<Stream*>(m_pState)->file, static_cast<char*>(buffer),
                                size, 0, 2, 1, &section);
    if (link)
        *link = section;
    return result;
}

} // namespace Platform
