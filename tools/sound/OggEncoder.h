// Writes Ogg Vorbis images with libvorbisenc: the music generator, tests and
// benchmarks. The same samples, quality and serial give the same bytes.
#pragma once

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace SoundTools
{

// An Ogg Vorbis image of frames frames; sample(frame, channel) in -1..1;
// quality -0.1..1 (variable bit rate); serial: the stream's serial number.
inline std::string EncodeOgg(int channels, std::uint32_t rate, std::uint32_t frames,
                             const std::function<float(std::uint32_t, int)>& sample,
                             float quality = 0.1f, int serial = 1)
{
    // The calls follow libvorbis's fixed order: info, then analysis state, then block, each set up
    // from the one before. The teardown at the end runs the other way round.
    vorbis_info info;
    vorbis_info_init(&info);
    // A refused mix of channels, rate and quality gives an empty string. A finished encode is
    // never empty, since it holds at least the header pages, so callers can test for failure with
    // empty().
    if (vorbis_encode_init_vbr(&info, channels, long(rate), quality) != 0)
        return {};
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    std::string out;
    auto append = [&](const ogg_page& page) {
        out.append(reinterpret_cast<const char*>(page.header), std::size_t(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), std::size_t(page.body_len));
    };
    ogg_packet header, headerComment, headerCode;
    // A Vorbis stream opens with three packets in this order: identification, comments, codebooks.
    // A decoder cannot read audio before it has them.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing closes a page even when it is not full, so the first audio packet starts on a fresh
    // page, as the Ogg mapping of Vorbis demands.
    while (ogg_stream_flush(&stream, &page))
        append(page);
    const std::uint32_t chunk = 4096;
    for (std::uint32_t at = 0;; at += chunk)
    {
        // The loop makes one extra round with a count of 0: 10000 frames go in as 4096, 4096, 1808
        // and 0.
        const std::uint32_t count = at < frames ? std::min(chunk, frames - at) : 0;
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (int c = 0; c < channels; ++c)
                for (std::uint32_t i = 0; i < count; ++i)
                    buffer[c][i] = sample(at + i, c);
        }
        // A count of 0 tells the encoder that the input has ended, so it drains what it holds and
        // marks the last packet as the end of the stream. That is why this call also runs when no
        // samples were filled in.
        vorbis_analysis_wrote(&dsp, int(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is taken here; the block goes through the bitrate manager, which hands out
            // the finished packets below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                // Only pages that are full enough come out here; the rest waits for the flush
                // after the loop.
                while (ogg_stream_pageout(&stream, &page))
                    append(page);
            }
        }
        if (count == 0)
            break;
    }
    while (ogg_stream_flush(&stream, &page))
        append(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    // The info goes last because the analysis state refers to it until it is cleared.
    vorbis_info_clear(&info);
    return out;
}

} // namespace SoundTools
