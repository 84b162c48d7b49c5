// musicgen OUTPUT: writes the game's music track, "quillmoor.ogg".
//
// 32 s, 16 bars at 120 beats per minute in A minor (Am F C G, four times):
// a pad of detuned voices spread over both channels, a plucked bass, an
// arpeggio that moves between left and right, and light drums (kick, snare,
// hats) from the second bar. The last bar holds the chord and releases it to
// silence over its two seconds. 22050 Hz stereo, scaled to an RMS of 0.15 of
// full scale, Ogg Vorbis at quality 0.2 with a fixed stream serial; the
// noise has a fixed seed, so every run writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/sound/OggEncoder.h"

namespace
{

constexpr int kRate = 22050;
constexpr double kBeat = 0.5;
constexpr double kBar = 4 * kBeat;
constexpr int kBars = 16;
constexpr double kLength = kBars * kBar;
constexpr double kRelease = kBar;
constexpr double kTargetRms = 0.15;
constexpr float kQuality = 0.2f;
constexpr int kSerial = 0x51554D31;
constexpr double kTwoPi = 6.283185307179586;

struct Chord
{
    int bass;
    int tones[3];
};
// MIDI notes.
constexpr Chord kChords[4] = {{45, {57, 60, 64}}, {41, {53, 57, 60}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}};

double Hz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

class Noise
{
public:
    double Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 7;
        m_State ^= m_State << 17;
        return double(m_State >> 11) / double(1ULL << 53) * 2.0 - 1.0;
    }

private:
    std::uint64_t m_State = 0x9E3779B97F4A7C15ULL;
};

class Track
{
public:
    Track() : m_Left(std::size_t(kLength * kRate)), m_Right(m_Left.size()) {}

    std::size_t Frames() const { return m_Left.size(); }

    // A note from start for length seconds (plus its decay tail), through
    // voice(t since start) -> sample, at pan 0 (left) .. 1 (right).
    template <class Voice>
    void Add(double start, double length, double pan, Voice voice)
    {
        const std::size_t first = std::size_t(start * kRate);
        const std::size_t last = std::min(Frames(), std::size_t((start + length) * kRate));
        const double left = std::cos(pan * kTwoPi / 4), right = std::sin(pan * kTwoPi / 4);
        for (std::size_t i = first; i < last; ++i)
        {
            const double v = voice(double(i) / kRate - start);
            m_Left[i] += v * left;
            m_Right[i] += v * right;
        }
    }

    void Finish()
    {
        // The release: a smooth fade over the last bar, silent for its last
        // quarter second.
        const double fadeStart = kLength - kRelease, fadeEnd = kLength - 0.25;
        double sum = 0;
        for (std::size_t i = 0; i < Frames(); ++i)
        {
            const double t = double(i) / kRate;
            double gain = 1.0;
            if (t >= fadeEnd)
                gain = 0.0;
            else if (t > fadeStart)
            {
                const double x = (t - fadeStart) / (fadeEnd - fadeStart);
                gain = 0.5 + 0.5 * std::cos(x * kTwoPi / 2);
            }
            m_Left[i] *= gain;
            m_Right[i] *= gain;
            sum += m_Left[i] * m_Left[i] + m_Right[i] * m_Right[i];
        }
        const double scale = kTargetRms / std::sqrt(sum / double(2 * Frames()));
        for (std::size_t i = 0; i < Frames(); ++i)
        {
            m_Left[i] = Limit(m_Left[i] * scale);
            m_Right[i] = Limit(m_Right[i] * scale);
        }
    }

    float Sample(std::uint32_t frame, int channel) const
    {
        return float(channel == 0 ? m_Left[frame] : m_Right[frame]);
    }

private:
    // Soft above 0.8 so that nothing clips.
    static double Limit(double v)
    {
        const double a = std::fabs(v);
        if (a <= 0.8)
            return v;
        return std::copysign(0.8 + 0.19 * std::tanh((a - 0.8) / 0.19), v);
    }

    std::vector<double> m_Left, m_Right;
};

// A saw of a few harmonics.
double SoftSaw(double phase)
{
    return std::sin(phase) + std::sin(2 * phase) / 2 + std::sin(3 * phase) / 3 + std::sin(4 * phase) / 5;
}

void AddPad(Track& track, double start, double length, const Chord& chord)
{
    const double attack = 0.35, release = 0.4;
    for (int k = 0; k < 3; ++k)
        for (int side = 0; side < 2; ++side)
        {
            // Each tone twice, detuned apart, one voice on each side.
            const double hz = Hz(chord.tones[k] + (side ? 0.06 : -0.06));
            const double pan = side ? 0.8 - 0.1 * k : 0.2 + 0.1 * k;
            track.Add(start, length + release, pan, [=](double t) {
                double env = std::min(1.0, t / attack);
                if (t > length)
                    env *= std::max(0.0, 1.0 - (t - length) / release);
                return 0.05 * env * SoftSaw(kTwoPi * hz * t) * (0.85 + 0.15 * std::sin(kTwoPi * 0.25 * t + k));
            });
        }
}

void AddBass(Track& track, double start, int note, double length)
{
    const double hz = Hz(note);
    track.Add(start, length, 0.5, [=](double t) {
        const double env = std::exp(-t * 5.0) * std::min(1.0, t / 0.004) * std::min(1.0, (length - t) / 0.02);
        return 0.35 * env * (std::sin(kTwoPi * hz * t) + 0.3 * std::sin(2 * kTwoPi * hz * t));
    });
}

void AddArpeggioNote(Track& track, double start, int note, double pan)
{
    const double hz = Hz(note);
    track.Add(start, 0.4, pan, [=](double t) {
        const double env = std::exp(-t * 9.0) * std::min(1.0, t / 0.003) * std::min(1.0, (0.4 - t) / 0.03);
        return 0.16 * env * (std::sin(kTwoPi * hz * t) + std::sin(3 * kTwoPi * hz * t) / 9);
    });
}

void AddKick(Track& track, double start)
{
    track.Add(start, 0.3, 0.5, [](double t) {
        const double phase = kTwoPi * (45.0 * t + (120.0 - 45.0) / 25.0 * (1.0 - std::exp(-t * 25.0)));
        return 0.5 * std::exp(-t * 12.0) * std::sin(phase) * std::min(1.0, (0.3 - t) / 0.02);
    });
}

// Differenced white noise (brighter than white) of seconds.
std::vector<double> NoiseBurst(Noise& noise, double seconds)
{
    std::vector<double> burst(std::size_t(seconds * kRate));
    double previous = 0;
    for (double& v : burst)
    {
        const double n = noise.Next();
        v = n - previous;
        previous = n;
    }
    return burst;
}

void AddSnare(Track& track, double start, Noise& noise)
{
    const std::vector<double> burst = NoiseBurst(noise, 0.2);
    track.Add(start, 0.2, 0.45, [&burst](double t) {
        const std::size_t i = std::min(burst.size() - 1, std::size_t(t * kRate));
        return std::exp(-t * 22.0) * (0.08 * burst[i] + 0.12 * std::sin(kTwoPi * 185.0 * t));
    });
}

void AddHat(Track& track, double start, Noise& noise, double pan)
{
    const std::vector<double> burst = NoiseBurst(noise, 0.06);
    track.Add(start, 0.06, pan, [&burst](double t) {
        const std::size_t i = std::min(burst.size() - 1, std::size_t(t * kRate));
        return 0.05 * std::exp(-t * 70.0) * burst[i];
    });
}

void Compose(Track& track)
{
    Noise noise;
    // Bass rhythm in eighths: on 1, the "and" of 1, 3 and the "and" of 4.
    const double bassAt[] = {0.0, 0.5, 2.0, 3.5};
    const int arpeggio[] = {0, 1, 2, 3, 2, 1, 0, 1};
    for (int bar = 0; bar < kBars; ++bar)
    {
        const Chord& chord = kChords[bar % 4];
        const double start = bar * kBar;
        const bool last = bar == kBars - 1;
        AddPad(track, start, last ? kRelease : kBar, chord);
        if (last)
        {
            AddBass(track, start, chord.bass, kRelease);
            continue;
        }
        for (double beat : bassAt)
            AddBass(track, start + beat * kBeat, chord.bass, beat == 3.5 ? kBeat / 2 : kBeat);
        for (int step = 0; step < 16; ++step)
        {
            const int index = arpeggio[step % 8];
            const int note = (index == 3 ? chord.tones[0] + 12 : chord.tones[index]) + 12;
            // Sways between the channels, one step left, the next right.
            const double pan = 0.5 + (step % 2 ? 0.3 : -0.3) * std::cos(kTwoPi * (bar * 16 + step) / 64.0);
            AddArpeggioNote(track, start + step * kBeat / 4, note, pan);
        }
        if (bar == 0)
            continue;
        for (int beat = 0; beat < 4; ++beat)
        {
            if (beat % 2 == 0)
                AddKick(track, start + beat * kBeat);
            else
                AddSnare(track, start + beat * kBeat, noise);
        }
        for (int eighth = 0; eighth < 8; ++eighth)
            AddHat(track, start + eighth * kBeat / 2, noise, eighth % 2 ? 0.7 : 0.6);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: musicgen OUTPUT.ogg\n");
        return 2;
    }
    Track track;
    Compose(track);
    track.Finish();
    const std::string ogg = SoundTools::EncodeOgg(
        2, kRate, std::uint32_t(track.Frames()),
        [&track](std::uint32_t frame, int channel) { return track.Sample(frame, channel); }, kQuality, kSerial);
    if (ogg.empty())
    {
        std::fprintf(stderr, "musicgen: the encoder refused the format\n");
        return 1;
    }
    const std::filesystem::path target = argv[1];
    const std::filesystem::path temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(ogg.data(), std::streamsize(ogg.size()));
        if (!out)
        {
            std::fprintf(stderr, "musicgen: cannot write '%s'\n", temporary.c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error)
    {
        std::fprintf(stderr, "musicgen: cannot write '%s'\n", target.c_str());
        return 1;
    }
    return 0;
}
