#!/usr/bin/env python3
"""Levels of a wave file written by OpenAL's wave writer (PCM or float, plain
or extensible; the sizes may still be unwritten while the writer runs).

    wave_levels.py FILE ready AFTER [LENGTH]
                                         exit 0 once AFTER seconds follow the
                                         first sound; with LENGTH, also once
                                         the file holds LENGTH seconds of
                                         silence
    wave_levels.py FILE levels FROM TO   prints the first sound's time, then
                                         the RMS of each channel from FROM
                                         to TO seconds after it, and of the
                                         first half second (0 when silent)
"""
import math
import struct
import sys

THRESHOLD = 1e-4


def read(path):
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except OSError:
        return None
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        return None
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size] if tag != b'data' else data[at + 8:]
        if tag == b'fmt ':
            kind, channels, rate = struct.unpack('<HHI', body[:8])
            bits = struct.unpack('<H', body[14:16])[0]
            if kind == 0xFFFE:
                kind = struct.unpack('<H', body[24:26])[0]
            fmt = (kind, channels, rate, bits)
        elif tag == b'data':
            if size and size <= len(body):
                body = body[:size]
            samples = body
            break
        at += 8 + size + (size & 1)
    if not fmt or samples is None:
        return None
    kind, channels, rate, bits = fmt
    width = bits // 8
    count = len(samples) // (width * channels) * channels
    if kind == 3 and bits == 32:
        values = struct.unpack('<%df' % count, samples[:count * 4])
    elif kind == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack('<%dh' % count, samples[:count * 2])]
    elif kind == 1 and bits == 8:
        values = [(v - 128) / 128.0 for v in samples[:count]]
    elif kind == 1 and bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack('<%di' % count, samples[:count * 4])]
    else:
        sys.exit('unsupported wave format %r' % (fmt,))
    return channels, rate, values


def first_sound(channels, values):
    for i, v in enumerate(values):
        if abs(v) > THRESHOLD:
            return i // channels
    return None


def rms(channels, values, start, end, channel):
    picked = values[start * channels + channel:end * channels:channels]
    return math.sqrt(sum(v * v for v in picked) / len(picked)) if picked else 0.0


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    wave = read(sys.argv[1])
    if sys.argv[2] == 'ready':
        if not wave:
            sys.exit(1)
        channels, rate, values = wave
        first = first_sound(channels, values)
        frames = len(values) // channels
        if first is None:
            sys.exit(0 if len(sys.argv) > 4 and frames >= float(sys.argv[4]) * rate else 1)
        sys.exit(0 if frames >= first + float(sys.argv[3]) * rate else 1)
    if not wave:
        sys.exit('not a wave file: ' + sys.argv[1])
    channels, rate, values = wave
    first = first_sound(channels, values)
    if first is None:
        print('silent', ' '.join(['0'] * (2 * channels)))
        return
    start, end = first + int(float(sys.argv[3]) * rate), first + int(float(sys.argv[4]) * rate)
    if len(values) // channels < end:
        sys.exit('only %.2f s after the first sound' % ((len(values) // channels - first) / rate))
    levels = [rms(channels, values, start, end, c) for c in range(channels)]
    opening = [rms(channels, values, first, first + rate // 2, c) for c in range(channels)]
    print('%.3f' % (first / rate), ' '.join('%.5f' % v for v in levels + opening))


if __name__ == '__main__':
    main()
