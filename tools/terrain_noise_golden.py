#!/usr/bin/env python3
"""Independent reference for the terrain's noise layers.

Builds a layer's noise table from its seed (gradients drawn in the unit
circle and normalised, then the permutation shuffle) and evaluates the layer
in single precision, rounding after every operation as the game does. Prints
the heights pinned by tests/Source/Layout/TerrainSpace.cpp:

    tools/terrain_noise_golden.py
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ranrot_golden import Ranrot  # noqa: E402


def f32(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def signed_float(random):
    value = f32(2.0 * random.double() - 1.0)
    return value if value < 1.0 else f32(1.0 - 2.0 ** -24)


def noise_table(seed):
    random = Ranrot(seed & 0xFFFFFFFF)
    gradients = []
    for _ in range(256):
        while True:
            x = signed_float(random)
            y = signed_float(random)
            total = f32(f32(x * x) + f32(y * y))
            if 0.0 < total <= 1.0:
                break
        length = f32(math.sqrt(total))
        gradients.append((f32(x / length), f32(y / length)))
    permutation = list(range(256))
    for i in range(256):
        j = random.integer(0, 255) & 255
        permutation[i], permutation[j] = permutation[j], permutation[i]
    return permutation, gradients


def evaluate(table, layer, x, y):
    permutation, gradients = table
    height, scalex, scaley, offsetx, offsety = (f32(v) for v in layer)
    u = f32(f32(f32(x) + offsetx) * scalex)
    v = f32(f32(f32(y) + offsety) * scaley)
    iu, iv = math.floor(u), math.floor(v)
    fx, fy = f32(u - iu), f32(v - iv)

    def smooth(f):
        return f32(f32(f * f) * f32(3.0 - f32(2.0 * f)))

    sx, sy = smooth(fx), smooth(fy)
    ix, iy = iu & 255, iv & 255
    a = (permutation[ix] + iy) & 255
    b = (permutation[(ix + 1) & 255] + iy) & 255
    g00, g10 = gradients[a], gradients[b]
    g01, g11 = gradients[(a + 1) & 255], gradients[(b + 1) & 255]

    def dot(g, px, py):
        return f32(f32(g[0] * px) + f32(g[1] * py))

    d00 = dot(g00, fx, fy)
    d10 = dot(g10, f32(1.0 - fx), fy)
    d01 = dot(g01, fx, f32(1.0 - fy))
    d11 = dot(g11, f32(1.0 - fx), f32(1.0 - fy))
    bottom = f32(d00 + f32(f32(d10 - d00) * sx))
    top = f32(d01 + f32(f32(d11 - d01) * sx))
    return f32(f32(bottom + f32(f32(top - bottom) * sy)) * height)


# Seed, then height, scalex, scaley, offsetx, offsety.
SEED = 20061
LAYER = (12.5, 0.0625, 0.09375, 3.5, -7.25)
POINTS = [(0.0, 0.0), (1.0, 2.0), (17.25, -3.5), (-40.0, 12.75), (100.5, 250.25), (-1234.0, -987.5)]


def main():
    table = noise_table(SEED)
    for x, y in POINTS:
        value = evaluate(table, LAYER, x, y)
        mantissa, exponent = float.hex(value).split('p')
        print('{%rf, %rf, %sp%sf}, // %r' % (x, y, mantissa.rstrip('0').rstrip('.'), exponent, value))


if __name__ == '__main__':
    main()
