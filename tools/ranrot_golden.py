#!/usr/bin/env python3
"""Independent reference for Gimbrel::TRandom (RANROT-W).

Prints the first words, doubles and integers after seeding, for the golden
values of tests/Gimbrel/Random.cpp:

    tools/ranrot_golden.py [seed] [count]

and the sky numbers of level names (tests/Source/Render/SkyShader.cpp):

    tools/ranrot_golden.py sky NAME...
"""
import os
import struct
import sys

MASK = 0xFFFFFFFF
SLOTS = 17


def rotl(value, count):
    return ((value << count) | (value >> (32 - count))) & MASK


class Ranrot:
    def __init__(self, seed):
        s = seed & MASK
        self.slots = []
        for _ in range(SLOTS):
            pair = []
            for _ in range(2):
                # s := 1 - s * 1403630843, the same as s * 2891336453 + 1
                s = (1 - s * 1403630843) & MASK
                pair.append(s)
            self.slots.append(pair)
        self.p1, self.p2 = 0, 10
        for _ in range(31):
            self.bits()

    def bits(self):
        a = (rotl(self.slots[self.p1][0], 19) + self.slots[self.p2][0]) & MASK
        b = (rotl(self.slots[self.p1][1], 27) + self.slots[self.p2][1]) & MASK
        self.slots[self.p1] = [b, a]
        self.p1 = (self.p1 - 1) % SLOTS
        self.p2 = (self.p2 - 1) % SLOTS
        return b

    def double(self):
        b = self.bits()
        # low word b, high word 0x3FF00000 | low 20 bits of b, minus 1
        packed = struct.pack('<II', b, 0x3FF00000 | (b & 0xFFFFF))
        value = struct.unpack('<d', packed)[0] - 1.0
        # the closed form must agree
        assert value == ((b & 0xFFFFF) * 2**32 + b) / 2**52
        return value

    def integer(self, low, high):
        return low + int(self.double() * (high - low) + 0.5)


def sky_number(name):
    """The sky of a level name: seed from the name's signed bytes, one draw
    plus as many as the last byte's value, a second generator seeded by the
    next draw, four draws from it, then an integer from 0 to 10."""
    codes = [b - 256 if b > 127 else b for b in os.fsencode(name)]
    seed = 4660 + sum(3 * i + 7 * (i + 1) * c for i, c in enumerate(codes))
    first = Ranrot(seed)
    first.bits()
    for _ in range(max(codes[-1], 0)):
        first.bits()
    second = Ranrot(first.bits())
    for _ in range(4):
        second.bits()
    return second.integer(0, 10)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == 'sky':
        for name in sys.argv[2:]:
            print('%r %d' % (os.fsencode(name), sky_number(name)))
        return
    seed = int(sys.argv[1], 0) if len(sys.argv) > 1 else 1
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    r = Ranrot(seed)
    print('seed %d: indices after seeding %d %d' % (seed, r.p1, r.p2))
    print('words:', ', '.join('0x%08Xu' % r.bits() for _ in range(count)))
    r = Ranrot(seed)
    print('doubles:', ', '.join(repr(r.double()) for _ in range(count)))
    r = Ranrot(seed)
    print('GetInt(0, 99):', ', '.join(str(r.integer(0, 99)) for _ in range(count)))


if __name__ == '__main__':
    main()
