#!/usr/bin/env python3
"""Makes the impact sounds of the game folder's "sound" area.

    make_sounds.py OUTPUT_FOLDER

thump.wav       16-bit mono, 22050 Hz, 0.25 s: a low thud (a falling sine
                with a short noise attack), for bodies hitting the ground.
jeepimpact.wav  8-bit mono, 22050 Hz, 0.3 s: a metallic clank (three
                inharmonic partials over a noise burst), for jeeps hitting
                things.

Plain Python (struct and math only) with a fixed noise seed, so the output
is the same on every run.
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
        body = math.sin(phase) * math.exp(-t * 14.0)
        attack = noise.uniform(-1.0, 1.0) * math.exp(-t * 180.0) * 0.4
        v = max(-1.0, min(1.0, 0.8 * body + attack))
        out += struct.pack('<h', int(round(v * 32767)))
    return riff_wave(1, 16, bytes(out))


def jeep_impact(noise):
    frames = int(RATE * 0.3)
    partials = [(310.0, 0.5, 9.0), (787.0, 0.3, 14.0), (1410.0, 0.2, 22.0)]
    out = bytearray()
    for i in range(frames):
        t = i / RATE
        v = sum(a * math.sin(2.0 * math.pi * hz * t) * math.exp(-t * d) for hz, a, d in partials)
        v += noise.uniform(-1.0, 1.0) * math.exp(-t * 60.0) * 0.5
        v = max(-1.0, min(1.0, 0.9 * v))
        out.append(128 + int(round(v * 127)))
    return riff_wave(1, 8, bytes(out))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    noise = random.Random(20261219)
    for name, make in (('thump.wav', thump), ('jeepimpact.wav', jeep_impact)):
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(make(noise))


if __name__ == '__main__':
    main()
