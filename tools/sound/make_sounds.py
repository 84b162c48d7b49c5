#!/usr/bin/env python3
"""Makes the sounds of the game folder's "sound" area.

    make_sounds.py OUTPUT_FOLDER

thump.wav       16-bit mono, 22050 Hz, 0.25 s: a low thud (a falling sine
                with a short noise attack), for bodies hitting the ground
                and jeeps landing.
jeepimpact.wav  8-bit mono, 22050 Hz, 0.3 s: a metallic clank (three
                inharmonic partials over a noise burst), for jeeps hitting
                things.
jeepengine.wav  16-bit mono, 22050 Hz, 0.5 s: an engine hum (a 90 Hz buzz
                of six harmonics pulsing at 30 Hz), whole cycles only, so
                it loops without a click; the engine sound bends its pitch.
skid.wav        16-bit mono, 22050 Hz, 0.6 s: a tyre squeal (noise through
                a resonance near 1.1 kHz, faded in and out).
jeepsuperbounce.wav  16-bit mono, 22050 Hz, 0.5 s: a spring boing (a sine
                rising from 180 to 520 Hz with a 14 Hz wobble, dying away),
                for a jeep thrown up by a bounce pad.
slide.wav       16-bit mono, 22050 Hz, 0.4 s: a rushing hiss (noise through
                a resonance near 700 Hz, swelling twice), played again and
                again while a body rides a thrust pad; fades at both ends.
suck.wav        16-bit mono, 22050 Hz, 0.35 s: a slurp (noise through a
                resonance falling from 1.4 kHz to 250 Hz), for a body caught
                by a sticky pad.
bingbing.wav    16-bit mono, 22050 Hz, 0.6 s: two bell strikes a fifth apart,
                for the menus.
checkpoint.wav  16-bit mono, 22050 Hz, 0.45 s: a bright two-note chime, for
                a checkpoint passed.
applause.wav    16-bit stereo, 22050 Hz, 1.6 s: a crowd clapping (short
                filtered noise bursts, placed apart on the two channels),
                fading out.
pupickup.wav    16-bit mono, 22050 Hz, 0.35 s: a rising three-note blip, for
                a power-up picked up.
worldwind.wav   16-bit mono, 22050 Hz, 2 s: a soft wind (noise through a
                slowly swaying low resonance); its end runs into its start,
                so it loops without a seam.
jeepimpact2.wav 8-bit mono, 22050 Hz, 0.3 s: a second, duller clank, played
                in turn with jeepimpact.wav.
missile.wav     16-bit mono, 22050 Hz, 0.5 s: a rocket's roar (low noise and a
                rough 70 Hz buzz), looping without a seam.
explosion.wav   16-bit mono, 22050 Hz, 1.1 s: a blast (a noise burst whose
                brightness dies away over a falling boom).
guiclick.wav    16-bit mono, 22050 Hz, 0.06 s: a short tick (a 2.2 kHz sine
                under a fast decay), for every push button of the GUI.

Plain Python (struct and math only) with fixed noise seeds, so the output
is the same on every run. The sounds after suck.wav each draw their noise
from a seed of their own name.
"""
import math
import os
import random
import struct
import sys

RATE = 22050


def riff_wave(channels, bits, samples):
    align = channels * bits // 8
    fmt = struct.pack('<HHIIHH', 1, channels, RATE, RATE * align, align, bits)
    data = samples + (b'\0' if len(samples) & 1 else b'')
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    body += b'data' + struct.pack('<I', len(samples)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def thump(noise):
    frames = int(RATE * 0.25)
    out = bytearray()
    phase = 0.0
    for i in range(frames):
        t = i / RATE
        hz = 55.0 + 90.0 * math.exp(-t * 30.0)
        phase += 2.0 * math.pi * hz / RATE
        body = math.sin(phase) * math.exp(-t * 8.0)
        attack = noise.uniform(-1.0, 1.0) * math.exp(-t * 180.0) * 0.4
        v = max(-1.0, min(1.0, 0.8 * body + attack))
        out += struct.pack('<h', int(round(v * 32767)))
    return riff_wave(1, 16, bytes(out))


def clank(noise, partials, noise_decay, noise_gain):
    """8-bit, 0.3 s: decaying inharmonic partials (hz, amplitude, decay) over a noise burst."""
    frames = int(RATE * 0.3)
    out = bytearray()
    for i in range(frames):
        t = i / RATE
        v = sum(a * math.sin(2.0 * math.pi * hz * t) * math.exp(-t * d) for hz, a, d in partials)
        v += noise.uniform(-1.0, 1.0) * math.exp(-t * noise_decay) * noise_gain
        v = max(-1.0, min(1.0, 0.9 * v))
        out.append(128 + int(round(v * 127)))
    return riff_wave(1, 8, bytes(out))


def jeep_impact(noise):
    return clank(noise, [(310.0, 0.5, 9.0), (787.0, 0.3, 14.0), (1410.0, 0.2, 22.0)], 60.0, 0.5)


def pcm16(values):
    return b''.join(struct.pack('<h', int(round(max(-1.0, min(1.0, v)) * 32767))) for v in values)


def jeep_engine(noise):
    frames = int(RATE * 0.5)
    out = []
    for i in range(frames):
        t = i / RATE
        buzz = sum(math.sin(2.0 * math.pi * 90.0 * n * t) / n for n in range(1, 7))
        pulse = 0.75 + 0.25 * math.sin(2.0 * math.pi * 30.0 * t)
        out.append(0.45 * buzz * pulse)
    return riff_wave(1, 16, pcm16(out))


def skid(noise):
    frames = int(RATE * 0.6)
    # A two-pole resonator driven by white noise.
    r, hz = 0.985, 1100.0
    a1, a2 = 2.0 * r * math.cos(2.0 * math.pi * hz / RATE), -r * r
    y1 = y2 = 0.0
    out = []
    for i in range(frames):
        t = i / RATE
        y = noise.uniform(-1.0, 1.0) * 0.02 + a1 * y1 + a2 * y2
        y2, y1 = y1, y
        envelope = min(1.0, t / 0.05, (0.6 - t) / 0.1)
        out.append(y * envelope)
    return riff_wave(1, 16, pcm16(out))


def resonant_noise(noise, seconds, hz_at, r, gain, envelope):
    """White noise through a two-pole resonator whose centre hz_at(t) may move."""
    frames = int(RATE * seconds)
    y1 = y2 = 0.0
    out = []
    for i in range(frames):
        t = i / RATE
        w = 2.0 * math.pi * hz_at(t) / RATE
        y = noise.uniform(-1.0, 1.0) * gain + 2.0 * r * math.cos(w) * y1 - r * r * y2
        y2, y1 = y1, y
        out.append(y * envelope(t))
    return riff_wave(1, 16, pcm16(out))


def jeep_super_bounce(noise):
    frames = int(RATE * 0.5)
    out = []
    phase = 0.0
    for i in range(frames):
        t = i / RATE
        hz = (180.0 + 340.0 * (1.0 - math.exp(-t * 9.0))) * (1.0 + 0.06 * math.sin(2.0 * math.pi * 14.0 * t))
        phase += 2.0 * math.pi * hz / RATE
        envelope = min(1.0, t / 0.005) * math.exp(-t * 5.0) * min(1.0, (0.5 - t) / 0.05)
        out.append(0.8 * (math.sin(phase) + 0.25 * math.sin(2.0 * phase)) * envelope)
    return riff_wave(1, 16, pcm16(out))


def slide(noise):
    def swell(t):
        return min(1.0, t / 0.02, (0.4 - t) / 0.02) * (0.7 + 0.3 * math.sin(2.0 * math.pi * 5.0 * t))
    return resonant_noise(noise, 0.4, lambda t: 700.0, 0.97, 0.03, swell)


def suck(noise):
    return resonant_noise(noise, 0.35, lambda t: 250.0 + 1150.0 * math.exp(-t * 9.0), 0.98, 0.012,
                          lambda t: min(1.0, t / 0.01, (0.35 - t) / 0.06))


def seamless(values, overlap):
    """The last overlap values faded into the first ones: the rest loops."""
    body = values[:len(values) - overlap]
    tail = values[len(values) - overlap:]
    for i in range(overlap):
        w = i / overlap
        body[i] = body[i] * w + tail[i] * (1.0 - w)
    return body


def bell(t, hz, decay):
    return sum(a * math.sin(2.0 * math.pi * hz * k * t) * math.exp(-t * decay * k)
               for k, a in ((1.0, 0.6), (2.0, 0.25), (3.01, 0.1)))


def bing_bing(noise):
    frames = int(RATE * 0.6)
    out = []
    for i in range(frames):
        t = i / RATE
        v = 0.8 * bell(t, 880.0, 7.0)
        if t >= 0.15:
            v += 0.8 * bell(t - 0.15, 1320.0, 7.0)
        out.append(0.6 * v * min(1.0, t / 0.003, (0.6 - t) / 0.05))
    return riff_wave(1, 16, pcm16(out))


def checkpoint(noise):
    frames = int(RATE * 0.45)
    out = []
    for i in range(frames):
        t = i / RATE
        hz = 1046.5 if t < 0.1 else 1568.0
        start = 0.0 if t < 0.1 else 0.1
        v = bell(t - start, hz, 9.0) * min(1.0, (t - start) / 0.003)
        out.append(0.9 * v * min(1.0, (0.45 - t) / 0.05))
    return riff_wave(1, 16, pcm16(out))


def applause(noise):
    frames = int(RATE * 1.6)
    channels = [[0.0] * frames, [0.0] * frames]
    clap = int(RATE * 0.03)
    for _ in range(140):
        at = noise.randrange(0, frames - clap)
        side = noise.random()
        loudness = noise.uniform(0.2, 0.45)
        hz = noise.uniform(900.0, 1800.0)
        r = 0.9
        a1, a2 = 2.0 * r * math.cos(2.0 * math.pi * hz / RATE), -r * r
        y1 = y2 = 0.0
        for i in range(clap):
            y = noise.uniform(-1.0, 1.0) * 0.25 + a1 * y1 + a2 * y2
            y2, y1 = y1, y
            v = y * loudness * math.exp(-i / RATE * 120.0)
            channels[0][at + i] += v * (1.0 - side)
            channels[1][at + i] += v * side
    out = bytearray()
    for i in range(frames):
        fade = min(1.0, i / (RATE * 0.05), (frames - i) / (RATE * 0.5))
        for c in channels:
            out += struct.pack('<h', int(round(max(-1.0, min(1.0, c[i] * fade)) * 32767)))
    return riff_wave(2, 16, bytes(out))


def power_up_pickup(noise):
    frames = int(RATE * 0.35)
    out = []
    phase = 0.0
    for i in range(frames):
        t = i / RATE
        hz = (523.3, 659.3, 784.0)[min(2, int(t / 0.08))] * (1.0 + 0.5 * t)
        phase += 2.0 * math.pi * hz / RATE
        square = math.copysign(1.0, math.sin(phase)) * 0.3 + math.sin(phase) * 0.4
        out.append(0.8 * square * min(1.0, t / 0.003) * math.exp(-t * 4.0) * min(1.0, (0.35 - t) / 0.04))
    return riff_wave(1, 16, pcm16(out))


def world_wind(noise):
    frames, overlap = int(RATE * 2.0), int(RATE * 0.25)
    y1 = y2 = 0.0
    out = []
    for i in range(frames + overlap):
        t = i / RATE
        hz = 380.0 + 160.0 * math.sin(2.0 * math.pi * 0.5 * t)
        r = 0.992
        w = 2.0 * math.pi * hz / RATE
        y = noise.uniform(-1.0, 1.0) * 0.0045 + 2.0 * r * math.cos(w) * y1 - r * r * y2
        y2, y1 = y1, y
        out.append(y * (0.75 + 0.25 * math.sin(2.0 * math.pi * 0.5 * t + 1.0)))
    return riff_wave(1, 16, pcm16(seamless(out, overlap)))


def jeep_impact2(noise):
    return clank(noise, [(196.0, 0.6, 12.0), (523.0, 0.3, 18.0), (1130.0, 0.15, 30.0)], 80.0, 0.6)


def missile(noise):
    frames, overlap = int(RATE * 0.5), int(RATE * 0.1)
    low = 0.0
    out = []
    for i in range(frames + overlap):
        t = i / RATE
        low += (noise.uniform(-1.0, 1.0) - low) * 0.08
        buzz = sum(math.sin(2.0 * math.pi * 70.0 * n * t) / n for n in range(1, 5))
        out.append(1.6 * low + 0.25 * buzz)
    return riff_wave(1, 16, pcm16(seamless(out, overlap)))


def explosion(noise):
    frames = int(RATE * 1.1)
    low = 0.0
    out = []
    phase = 0.0
    for i in range(frames):
        t = i / RATE
        # The noise darkens as the blast dies.
        k = 0.02 + 0.5 * math.exp(-t * 6.0)
        low += (noise.uniform(-1.0, 1.0) - low) * k
        hz = 40.0 + 60.0 * math.exp(-t * 8.0)
        phase += 2.0 * math.pi * hz / RATE
        boom = math.sin(phase) * math.exp(-t * 4.0)
        v = (1.0 * low * math.exp(-t * 3.0) + 0.5 * boom) * min(1.0, t / 0.002, (1.1 - t) / 0.1)
        out.append(v)
    return riff_wave(1, 16, pcm16(out))


def gui_click(noise):
    frames = int(RATE * 0.06)
    out = [0.6 * math.sin(2.0 * math.pi * 2200.0 * i / RATE) * math.exp(-i / RATE * 90.0) for i in range(frames)]
    return riff_wave(1, 16, pcm16(out))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    noise = random.Random(20261219)
    for name, make in (('thump.wav', thump), ('jeepimpact.wav', jeep_impact), ('jeepengine.wav', jeep_engine),
                       ('skid.wav', skid), ('jeepsuperbounce.wav', jeep_super_bounce), ('slide.wav', slide),
                       ('suck.wav', suck)):
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(make(noise))
    for name, make in (('bingbing.wav', bing_bing), ('checkpoint.wav', checkpoint), ('applause.wav', applause),
                       ('pupickup.wav', power_up_pickup), ('worldwind.wav', world_wind),
                       ('jeepimpact2.wav', jeep_impact2), ('missile.wav', missile), ('explosion.wav', explosion),
                       ('guiclick.wav', gui_click)):
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(make(random.Random(name)))


if __name__ == '__main__':
    main()
