// Helpers of the sound tests: RIFF WAVE images, sine samples and
// measurements of the mixed output of a loopback device.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Audio/Audio.h"

namespace AudioTest
{

constexpr std::uint32_t kRate = 22050;

inline void Put16(std::string& out, std::uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

inline void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline std::string Chunk(const char* id, const std::string& body, bool pad = true)
{
    std::string out(id, 4);
    Put32(out, std::uint32_t(body.size()));
    out += body;
    if (pad && (body.size() & 1))
        out += '\0';
    return out;
}

inline std::string FormatBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                              std::uint16_t bits)
{
    std::string out;
    const std::uint16_t align = std::uint16_t(channels * bits / 8);
    Put16(out, tag);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * align);
    Put16(out, align);
    Put16(out, bits);
    return out;
}

inline std::string Riff(const std::string& chunks)
{
    return Chunk("RIFF", "WAVE" + chunks);
}

// A PCM wave file.
inline std::string MakeWave(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate,
                            const std::string& samples)
{
    return Riff(Chunk("fmt ", FormatBody(1, channels, rate, bits)) + Chunk("data", samples));
}

// Interleaved 16-bit samples of a sine on every channel.
inline std::string Sine16(double hz, std::uint32_t rate, std::uint32_t frames, int channels = 1,
                          double amplitude = 0.5)
{
    std::string out;
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const double v = amplitude * std::sin(2.0 * M_PI * hz * double(i) / double(rate));
        for (int c = 0; c < channels; ++c)
            Put16(out, std::uint16_t(std::int16_t(std::lround(v * 32767.0))));
    }
    return out;
}

// Interleaved unsigned 8-bit samples of a sine on every channel.
inline std::string Sine8(double hz, std::uint32_t rate, std::uint32_t frames, int channels)
{
    std::string out;
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const double v = 0.5 * std::sin(2.0 * M_PI * hz * double(i) / double(rate));
        for (int c = 0; c < channels; ++c)
            out += char(std::uint8_t(128 + std::lround(v * 127.0)));
    }
    return out;
}

// Stereo frames (left, right) of the mix.
struct Mix
{
    std::vector<float> frames;

    std::size_t Count() const { return frames.size() / 2; }
    double Rms(int channel, std::size_t from = 0) const
    {
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t i = from; i < Count(); ++i, ++n)
            sum += double(frames[2 * i + channel]) * frames[2 * i + channel];
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }
    double Peak() const
    {
        double peak = 0;
        for (float f : frames)
            peak = std::max(peak, double(std::fabs(f)));
        return peak;
    }
    // Frequency from the rising zero crossings of the left channel.
    double Frequency(std::uint32_t rate, std::size_t from = 0) const
    {
        int crossings = 0;
        std::size_t first = 0, last = 0;
        for (std::size_t i = from + 1; i < Count(); ++i)
            if (frames[2 * (i - 1)] < 0.0f && frames[2 * i] >= 0.0f)
            {
                if (crossings++ == 0)
                    first = i;
                last = i;
            }
        return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0.0;
    }
    // The period in frames, from lo to hi: the shortest lag at which the
    // channel is nearly as much like itself as at its best lag (for sounds
    // that are no sine; whole multiples of the period match as well).
    std::size_t Period(int channel, std::size_t lo, std::size_t hi) const
    {
        std::vector<double> scores;
        for (std::size_t lag = lo; lag <= hi && lag < Count(); ++lag)
        {
            double ab = 0, aa = 0, bb = 0;
            for (std::size_t i = 0; i + lag < Count(); ++i)
            {
                const double a = frames[2 * i + channel], b = frames[2 * (i + lag) + channel];
                ab += a * b;
                aa += a * a;
                bb += b * b;
            }
            scores.push_back(aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0);
        }
        double best = 0;
        for (double score : scores)
            best = std::max(best, score);
        for (std::size_t i = 0; i < scores.size(); ++i)
        {
            const bool peak = (i == 0 || scores[i] >= scores[i - 1]) && (i + 1 == scores.size() || scores[i] >= scores[i + 1]);
            if (peak && scores[i] >= 0.9 * best)
                return lo + i;
        }
        return 0;
    }
};

inline Mix Render(Platform::AudioDevice& device, std::size_t frameCount)
{
    Mix mix;
    mix.frames.resize(frameCount * 2);
    device.RenderSamples(mix.frames.data(), std::uint32_t(frameCount));
    return mix;
}

} // namespace AudioTest
