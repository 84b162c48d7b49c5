#!/usr/bin/env python3
"""Makes the loading-screen pictures of the game folder's "art" area.

    make_splash.py OUTPUT_FOLDER

splashtitle.png  384 x 95: the game's name in block capitals with a quill
                 stroke underneath, dark brown on a transparent ground.
white.tga        8 x 8 opaque white.
black.tga        8 x 8 opaque black.

Plain Python (zlib and struct only), so the build needs nothing else.
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 384, 95
SUPERSAMPLE = 4
INK = (0x45, 0x3E, 0x38)

# 5 x 7 capitals, one string per row, '#' set.
GLYPHS = {
    'Q': [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    'U': ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'I': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"],
    'L': ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    'M': ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    'O': [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'R': ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
}
TITLE = "QUILLMOOR"


def coverage_image():
    """Coverage 0..1 per pixel, from a supersampled mask."""
    sw, sh = WIDTH * SUPERSAMPLE, HEIGHT * SUPERSAMPLE
    mask = bytearray(sw * sh)
    cell = 6 * SUPERSAMPLE           # one glyph dot
    gap = cell                       # space between letters
    letter_w = 5 * cell
    total_w = len(TITLE) * letter_w + (len(TITLE) - 1) * gap
    x0 = (sw - total_w) // 2
    y0 = 8 * SUPERSAMPLE
    for i, ch in enumerate(TITLE):
        lx = x0 + i * (letter_w + gap)
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit != '#':
                    continue
                for yy in range(cell):
                    for xx in range(cell):
                        mask[(y0 + row * cell + yy) * sw + lx + col * cell + xx] = 1
    # The quill stroke: a tapering curve under the name.
    base = y0 + 7 * cell + 10 * SUPERSAMPLE
    left, right = x0, x0 + total_w
    for x in range(left, right):
        t = (x - left) / float(right - left)
        centre = base + int((t - 0.5) ** 2 * 40 * SUPERSAMPLE) - 10 * SUPERSAMPLE
        half = (0.4 + 2.6 * t * (1 - t) * 4 * (1 - t)) * SUPERSAMPLE
        for y in range(int(centre - half), int(centre + half) + 1):
            if 0 <= y < sh:
                mask[y * sw + x] = 1
    # The nib at the right end.
    nib_x, nib_y = right, base + int(0.25 * 40 * SUPERSAMPLE) - 10 * SUPERSAMPLE
    for y in range(-6 * SUPERSAMPLE, 6 * SUPERSAMPLE):
        for x in range(0, 14 * SUPERSAMPLE):
            if abs(y) * 14 <= (14 * SUPERSAMPLE - x) * 6 * 0.5 and 0 <= nib_y + y < sh and nib_x + x < sw:
                mask[(nib_y + y) * sw + nib_x + x] = 1
    out = []
    area = SUPERSAMPLE * SUPERSAMPLE
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            s = 0
            for yy in range(SUPERSAMPLE):
                start = (y * SUPERSAMPLE + yy) * sw + x * SUPERSAMPLE
                s += sum(mask[start:start + SUPERSAMPLE])
            row.append(s / area)
        out.append(row)
    return out


def png_bytes(width, height, rgba_rows):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def tga_bytes(size, rgb):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 24, 0x20)
    pixel = bytes((rgb[2], rgb[1], rgb[0]))
    return header + pixel * (size * size)


def write(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rows = []
    for cov_row in coverage_image():
        row = bytearray()
        for c in cov_row:
            row += bytes((INK[0], INK[1], INK[2], int(round(c * 255))))
        rows.append(row)
    write(os.path.join(folder, "splashtitle.png"), png_bytes(WIDTH, HEIGHT, rows))
    write(os.path.join(folder, "white.tga"), tga_bytes(8, (255, 255, 255)))
    write(os.path.join(folder, "black.tga"), tga_bytes(8, (0, 0, 0)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
