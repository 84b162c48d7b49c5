#!/usr/bin/env python3
"""The shipped models: writes text .x files and the small uncompressed TGA
textures their materials name into the game folder's "art".

  xmodels.py generate OUTPUT_FOLDER
  xmodels.py list
  xmodels.py collisionlist OUTPUT_FILE   (the world pieces' list)

Besides the table below, every room piece of tools/leveldata/pieces.tsv gets
a model of its name, dressed for drawing and coarse enough to collide with
(see "Level pieces"); a piece it has no shape for fails with its name.

Each model of the table is built from its faces, so positions, normals,
texture pairs and face materials stay consistent. Material names carry the
design tags ("Material__<n>_<name>__<tag>__!<tag>"); every material names a
texture that is written too, because material names are recovered through
texture names. Output is deterministic.
"""

import os
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "leveldata"))
import leveldata  # noqa: E402  (the piece table's reader)

HEADER = "xof 0303txt 0032\n"


def tga(width, height, pixel):
    """An uncompressed 24-bit TGA, rows bottom first; pixel(x, y) -> (r, g, b)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)
            body += bytes((b, g, r))
    return header + bytes(body)


def checker(a, b):
    return lambda x, y: a if (x // 2 + y // 2) % 2 == 0 else b


# Texture file -> (width, height, pixel function).
TEXTURES = {
    "crate.tga": (8, 8, checker((150, 110, 60), (120, 85, 40))),
    "tile_floor.tga": (8, 8, checker((90, 90, 100), (70, 70, 80))),
    "tile_ice.tga": (8, 8, checker((200, 230, 255), (170, 210, 240))),
    "ramp.tga": (8, 8, lambda x, y: (120 + 10 * (y % 4), 120, 110)),
    "concrete.tga": (8, 8, checker((128, 128, 124), (112, 112, 108))),
    "metal.tga": (8, 8, lambda x, y: (96 + 8 * (x % 4), 100 + 8 * (x % 4), 110 + 8 * (x % 4))),
}


def number(value):
    text = "%.6f" % value
    return "0.000000" if text == "-0.000000" else text


def vector_list(rows, last=";"):
    lines = ["  " + ";".join(number(v) for v in row) + ";" for row in rows]
    return ",\n".join(lines) + last


def face_list(faces):
    lines = ["  %d;%s;" % (len(f), ",".join(str(i) for i in f)) for f in faces]
    return ",\n".join(lines) + ";"


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def face_normal(positions, face):
    p0, p1, p2 = (positions[i] for i in face[:3])
    u = tuple(p1[k] - p0[k] for k in range(3))
    v = tuple(p2[k] - p0[k] for k in range(3))
    # Faces wind clockwise seen from the front (left-handed coordinates).
    n = cross(u, v)
    length = sum(c * c for c in n) ** 0.5
    return tuple(c / length for c in n)


def material(name, colour, texture, indent="  "):
    r, g, b = colour
    return "\n".join([
        "%sMaterial %s {" % (indent, name),
        "%s  %s;%s;%s;1.000000;;" % (indent, number(r), number(g), number(b)),
        "%s  8.000000;" % indent,
        "%s  0.200000;0.200000;0.200000;;" % indent,
        "%s  0.000000;0.000000;0.000000;;" % indent,
        '%s  TextureFilename { "%s"; }' % (indent, texture),
        "%s}" % indent,
    ])


def mesh(name, positions, faces, uvs, face_materials, material_blocks):
    """A Mesh with one normal per face, texture pairs and a material list;
    material_blocks are inline Material text or "{ Name }" references."""
    normals = []
    normal_faces = []
    for f in faces:
        n = tuple(float(number(c)) for c in face_normal(positions, f))
        if n not in normals:
            normals.append(n)
        normal_faces.append([normals.index(n)] * len(f))
    out = ["Mesh %s {" % name, "  %d;" % len(positions), vector_list(positions),
           "  %d;" % len(faces), face_list(faces), "",
           "  MeshNormals {", "  %d;" % len(normals), vector_list(normals),
           "  %d;" % len(faces), face_list(normal_faces), "  }", "",
           "  MeshTextureCoords {", "  %d;" % len(uvs), vector_list(uvs), "  }", "",
           "  MeshMaterialList {", "  %d;" % len(material_blocks), "  %d;" % len(face_materials),
           "  " + ",\n  ".join(str(m) for m in face_materials) + ";"]
    out += material_blocks
    out += ["  }", "}"]
    return "\n".join(out)


def frame(name, matrix, body):
    rows = ",".join(number(v) for v in matrix)
    return "Frame %s {\n  FrameTransformMatrix {\n  %s;;\n  }\n%s\n}\n" % (name, rows, body)


def translation(x, y, z):
    return (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1)


def cube():
    s = 0.5
    positions = [(-s, -s, -s), (s, -s, -s), (s, s, -s), (-s, s, -s),
                 (-s, -s, s), (s, -s, s), (s, s, s), (-s, s, s)]
    faces = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (3, 7, 6, 2), (0, 4, 7, 3), (1, 2, 6, 5)]
    uvs = [((i & 1) * 1.0, ((i >> 1) & 1) * 1.0) for i in range(8)]
    body = mesh("CubeMesh", positions, faces, uvs, [0],
                [material("Material__1_Crate", (1.0, 1.0, 1.0), "crate.tga", "    ")])
    return HEADER + "// A unit cube, one material.\n" + frame("Cube", translation(0, 0, 0), body)


def tile():
    # A 2 x 2 grid of quads on the ground, the two materials interleaved.
    positions = [(x * 1.0, 0.0, z * 1.0) for z in range(3) for x in range(3)]
    faces = []
    for z in range(2):
        for x in range(2):
            a = z * 3 + x
            faces.append((a, a + 3, a + 4, a + 1))
    uvs = [(p[0] / 2.0, p[2] / 2.0) for p in positions]
    ice = material("Material__3_Floor__Ice__!Grip", (0.9, 0.95, 1.0), "tile_ice.tga", "")
    body = mesh("TileMesh", positions, faces, uvs, [0, 1, 1, 0],
                [material("Material__2_Floor__Grip", (0.8, 0.8, 0.8), "tile_floor.tga", "    "),
                 "    { Material__3_Floor__Ice__!Grip }"])
    return (HEADER + "// A floor tile with two tagged materials; the second is a reference.\n"
            + ice + "\n" + frame("Tile", translation(-1, 0, -1), body))


def ramp():
    # A wedge rising along +z: ground quad, slope quad, back quad, two sides.
    w, l, h = 1.0, 2.0, 0.5
    positions = [(-w, 0, 0), (w, 0, 0), (w, 0, l), (-w, 0, l), (w, h, l), (-w, h, l)]
    faces = [(0, 1, 2, 3), (0, 5, 4, 1), (3, 2, 4, 5), (1, 4, 2), (0, 3, 5)]
    uvs = [(p[0] * 0.5 + 0.5, p[2] / l) for p in positions]
    body = mesh("RampMesh", positions, faces, uvs, [0],
                [material("Material__4_Concrete", (0.7, 0.7, 0.7), "ramp.tga", "    ")])
    return HEADER + "// A ramp, moved up by its frame.\n" + frame("Ramp", translation(0, 0.25, 0), body)


def human():
    # A standing block as tall as the human's capsule (1.8), centred on the
    # body, its front face toward local -y.
    w, h = 0.4, 0.9
    positions = [(-w, -w, -h), (w, -w, -h), (w, w, -h), (-w, w, -h),
                 (-w, -w, h), (w, -w, h), (w, w, h), (-w, w, h)]
    faces = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (3, 7, 6, 2), (0, 4, 7, 3), (1, 2, 6, 5)]
    uvs = [((i & 1) * 1.0, ((i >> 1) & 1) * 1.0) for i in range(8)]
    body = mesh("HumanMesh", positions, faces, uvs, [0],
                [material("Material__1_Human", (0.9, 0.75, 0.6), "crate.tga", "    ")])
    return HEADER + "// A human on foot, one block.\n" + frame("Human", translation(0, 0, 0), body)


# Model file -> text.
MODELS = {
    "cube.x": cube,
    "tile.x": tile,
    "ramp.x": ramp,
    "human.x": human,
}

# --- test-scene models ------------------------------------------------------
# The test vehicle (three bodies of falling detail and a wheel), a dynamic
# model with two materials, a model with 17 materials, and the welded level
# pieces whose border vertices meet at the same spacing on every piece.

def outward(positions, face, centre):
    """The face, reversed when its normal points toward the centre."""
    n = face_normal(positions, face)
    mid = [sum(positions[i][k] for i in face) / len(face) for k in range(3)]
    if sum(n[k] * (mid[k] - centre[k]) for k in range(3)) < 0:
        return tuple(reversed(face))
    return face


class Builder:
    """Faces with their own vertices, texture pairs and materials."""

    def __init__(self):
        self.positions, self.uvs, self.faces, self.materials = [], [], [], []

    def grid(self, origin, u, v, cols, rows, material, centre=None, uv_scale=(1.0, 1.0)):
        """A cols x rows grid of quads spanning origin + s u + t v."""
        base = len(self.positions)
        for j in range(rows + 1):
            for i in range(cols + 1):
                s, t = i / cols, j / rows
                self.positions.append(tuple(origin[k] + s * u[k] + t * v[k] for k in range(3)))
                self.uvs.append((s * uv_scale[0], t * uv_scale[1]))
        for j in range(rows):
            for i in range(cols):
                a = base + j * (cols + 1) + i
                face = (a, a + 1, a + cols + 2, a + cols + 1)
                if centre is not None:
                    face = outward(self.positions, face, centre)
                self.faces.append(face)
                self.materials.append(material)

    def box(self, half, divisions, material_of_side, centre=(0.0, 0.0, 0.0)):
        """A box of half extents half; material_of_side(axis, sign)."""
        w, l, h = half
        cx, cy, cz = centre
        for axis in range(3):
            for sign in (-1, 1):
                a, b = [k for k in range(3) if k != axis]
                origin = [cx - w, cy - l, cz - h]
                origin[axis] = centre[axis] + sign * half[axis]
                u = [0.0, 0.0, 0.0]
                v = [0.0, 0.0, 0.0]
                u[a] = 2 * half[a]
                v[b] = 2 * half[b]
                self.grid(origin, u, v, divisions, divisions, material_of_side(axis, sign), centre)

    def cylinder_x(self, radius, half_width, sides, material):
        """A closed cylinder along x, centred on the origin."""
        import math
        for i in range(sides):
            a0, a1 = 2 * math.pi * i / sides, 2 * math.pi * (i + 1) / sides
            ring = [(x, radius * math.cos(a), radius * math.sin(a)) for a in (a0, a1) for x in (-half_width, half_width)]
            base = len(self.positions)
            self.positions += ring
            self.uvs += [(i / sides, 0.0), (i / sides, 1.0), ((i + 1) / sides, 0.0), ((i + 1) / sides, 1.0)]
            self.faces.append(outward(self.positions, (base, base + 1, base + 3, base + 2), (0.0, 0.0, 0.0)))
            self.materials.append(material)
            for x in (-half_width, half_width):
                centre = len(self.positions)
                self.positions += [(x, 0.0, 0.0), (x, radius * math.cos(a0), radius * math.sin(a0)),
                                   (x, radius * math.cos(a1), radius * math.sin(a1))]
                self.uvs += [(0.5, 0.5), (0.5 + 0.5 * math.cos(a0), 0.5 + 0.5 * math.sin(a0)),
                             (0.5 + 0.5 * math.cos(a1), 0.5 + 0.5 * math.sin(a1))]
                face = (centre, centre + 1, centre + 2)
                n = face_normal(self.positions, face)
                if n[0] * x < 0:
                    face = (centre, centre + 2, centre + 1)
                self.faces.append(face)
                self.materials.append(material)

    def text(self, name, comment, materials):
        """The .x text; materials are (material name, colour, texture)."""
        blocks = [material(m, c, t, "    ") for m, c, t in materials]
        body = mesh(name + "Mesh", self.positions, self.faces, self.uvs, self.materials, blocks)
        return HEADER + "// " + comment + "\n" + frame(name, translation(0, 0, 0), body)


# Test vehicle: z up, facing -y; the roof is glass, the rest paint.
TESTCAR_HALF = (0.8, 1.8, 0.5)
TESTCAR_MATERIALS = [("Material__20_Paint", (1.0, 1.0, 1.0), "testcar_paint.tga"),
                     ("Material__21_Glass", (0.6, 0.7, 0.9), "testcar_glass.tga")]


def testcar_body(divisions):
    def build():
        b = Builder()
        b.box(TESTCAR_HALF, divisions, lambda axis, sign: 1 if (axis == 2 and sign > 0) else 0,
              (0.0, 0.0, 0.7))
        return b.text("TestCar", "Test vehicle body, %d x %d quads a side." % (divisions, divisions),
                      TESTCAR_MATERIALS)
    return build


def testwheel():
    b = Builder()
    b.cylinder_x(0.4, 0.15, 12, 0)
    return b.text("TestWheel", "Test wheel: a cylinder along x.",
                  [("Material__22_Tyre", (0.3, 0.3, 0.3), "testcar_tyre.tga")])


def testdyn():
    b = Builder()
    b.box((0.5, 0.5, 0.5), 1, lambda axis, sign: 0 if sign < 0 else 1)
    return b.text("TestDyn", "Two materials; the dynamic shader draws it with the first.",
                  [("Material__23_DynA", (1.0, 0.2, 0.2), "testdyn_a.tga"),
                   ("Material__24_DynB", (0.2, 0.2, 1.0), "testdyn_b.tga")])


TEST17_COUNT = 17


def test17():
    b = Builder()
    for i in range(TEST17_COUNT):
        b.grid((float(i), 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), 1, 1, i, (i + 0.5, 0.5, -1.0))
    return b.text("Test17", "One quad for each of 17 materials.",
                  [("Material__%d_Many%d" % (30 + i, i), (1.0, 1.0, 1.0), "test17_%02d.tga" % i)
                   for i in range(TEST17_COUNT)])


# Welded level pieces on a 4-unit grid, z up, border vertices 1 unit apart.
WELD_PIECE = 4.0
WELD_MATERIALS = [("Material__40_WeldFloor", (1.0, 1.0, 1.0), "weld_floor.tga"),
                  ("Material__41_WeldWall", (0.9, 0.85, 0.8), "weld_wall.tga")]


def weld_floor():
    b = Builder()
    s = WELD_PIECE / 2
    b.grid((-s, -s, 0.0), (WELD_PIECE, 0.0, 0.0), (0.0, WELD_PIECE, 0.0), 4, 4, 0, (0.0, 0.0, -1.0))
    return b.text("WeldFloor", "Welded floor tile, 4 x 4 units.", WELD_MATERIALS)


def weld_wall():
    b = Builder()
    b.box((2.0, 0.25, 1.0), 4, lambda axis, sign: 1, (0.0, 0.0, 1.0))
    return b.text("WeldWall", "Welded wall, 4 units long.", WELD_MATERIALS)


def weld_ramp():
    b = Builder()
    s = WELD_PIECE / 2
    # The slope rises 1 unit over the piece along +y, sides closed.
    b.grid((-s, -s, 0.0), (WELD_PIECE, 0.0, 0.0), (0.0, WELD_PIECE, 1.0), 4, 4, 0, (0.0, 0.0, -5.0))
    b.grid((-s, s, 0.0), (WELD_PIECE, 0.0, 0.0), (0.0, 0.0, 1.0), 4, 1, 1, (0.0, 0.0, 0.5))
    return b.text("WeldRamp", "Welded ramp, rising 1 unit along +y.", WELD_MATERIALS)


def weld_road():
    b = Builder()
    s = WELD_PIECE / 2
    # 16 units long along +y, cut every unit so a deformer bends it smoothly.
    b.grid((-s, 0.0, 0.0), (WELD_PIECE, 0.0, 0.0), (0.0, 16.0, 0.0), 4, 16, 0, (0.0, 8.0, -1.0), (1.0, 4.0))
    return b.text("WeldRoad", "Welded road strip, 4 wide and 16 long.", WELD_MATERIALS)


TEST_MODELS = {
    "testcar.x": testcar_body(4),
    "testcar_lod1.x": testcar_body(2),
    "testcar_lod2.x": testcar_body(1),
    "testwheel.x": testwheel,
    "testdyn.x": testdyn,
    "test17.x": test17,
    "weld_floor.x": weld_floor,
    "weld_wall.x": weld_wall,
    "weld_ramp.x": weld_ramp,
    "weld_road.x": weld_road,
}

TEST_TEXTURES = {
    "testcar_paint.tga": (8, 8, checker((240, 240, 240), (220, 220, 220))),
    "testcar_glass.tga": (8, 8, lambda x, y: (90, 110, 150)),
    "testcar_tyre.tga": (8, 8, checker((40, 40, 40), (60, 60, 60))),
    "testdyn_a.tga": (4, 4, lambda x, y: (230, 40, 40)),
    "testdyn_b.tga": (4, 4, lambda x, y: (40, 40, 230)),
    "weld_floor.tga": (8, 8, checker((200, 200, 190), (180, 180, 170))),
    "weld_wall.tga": (8, 8, lambda x, y: (170, 150, 130)),
}
TEST_TEXTURES.update({"test17_%02d.tga" % i: (4, 4, (lambda c: lambda x, y: c)((10 * i, 255 - 10 * i, 128)))
                      for i in range(TEST17_COUNT)})


# --- game models --------------------------------------------------------------
# The models the shipped unit types and the attract arena's props name: the
# jeep (three bodies of falling detail, subset 0 the frame and subset 1 the
# paint, and a wheel of two), the power-up, both missiles, the item and cash
# pickups, the crate, the meld platform and the nine props. All z up with
# forward along -y; their pictures are written by texgen (Surfaces.cpp).

import math  # noqa: E402


def shift(builder, start, offset):
    """Moves the vertices added since start by offset."""
    for i in range(start, len(builder.positions)):
        builder.positions[i] = tuple(builder.positions[i][k] + offset[k] for k in range(3))


def turn(builder, start, times=1):
    """Cycles the axes of the vertices added since start, x -> y -> z -> x,
    times times: a rotation, so faces keep facing out."""
    for _ in range(times):
        for i in range(start, len(builder.positions)):
            x, y, z = builder.positions[i]
            builder.positions[i] = (z, x, y)


def add_face(builder, points, uvs, material, centre):
    """One face of its own vertices, turned to face away from centre."""
    base = len(builder.positions)
    builder.positions += [tuple(float(c) for c in p) for p in points]
    builder.uvs += list(uvs)
    builder.faces.append(outward(builder.positions, tuple(range(base, base + len(points))), centre))
    builder.materials.append(material)


def sphere(builder, radius, centre, rings, segments, material):
    def point(ring, segment):
        a, b = math.pi * ring / rings, 2 * math.pi * segment / segments
        return (centre[0] + radius * math.sin(a) * math.cos(b), centre[1] + radius * math.sin(a) * math.sin(b),
                centre[2] + radius * math.cos(a))
    for ring in range(rings):
        for segment in range(segments):
            corners = [(ring, segment), (ring, segment + 1), (ring + 1, segment + 1), (ring + 1, segment)]
            if ring == 0:
                corners = corners[1:]
            elif ring == rings - 1:
                corners = corners[:3]
            add_face(builder, [point(r, s) for r, s in corners], [(s / segments, r / rings) for r, s in corners],
                     material, centre)


def cylinder(builder, radius, length, centre, sides, material, axis):
    """A closed cylinder along axis 0 (x), 1 (y) or 2 (z)."""
    start = len(builder.positions)
    builder.cylinder_x(radius, length / 2, sides, material)
    turn(builder, start, axis)
    shift(builder, start, centre)


def cone(builder, base_radius, height, centre, sides, material, axis_sign=1):
    """A closed cone along y from its base at centre to the tip at
    centre + axis_sign * height."""
    tip = (centre[0], centre[1] + axis_sign * height, centre[2])
    inside = (centre[0], centre[1] + axis_sign * height / 3, centre[2])
    for i in range(sides):
        a0, a1 = 2 * math.pi * i / sides, 2 * math.pi * (i + 1) / sides
        p0 = (centre[0] + base_radius * math.cos(a0), centre[1], centre[2] + base_radius * math.sin(a0))
        p1 = (centre[0] + base_radius * math.cos(a1), centre[1], centre[2] + base_radius * math.sin(a1))
        add_face(builder, [p0, p1, tip], [(i / sides, 0.0), ((i + 1) / sides, 0.0), ((i + 0.5) / sides, 1.0)],
                 material, inside)
        add_face(builder, [p0, p1, centre], [(0.0, 0.0), (1.0, 0.0), (0.5, 0.5)], material, inside)


def pyramid(builder, half, height, sides, material, base_z=0.0, closed=True):
    """A pyramid of sides sides on the ground (base_z), corners at half;
    closed adds the base."""
    apex = (0.0, 0.0, base_z + height)
    inside = (0.0, 0.0, base_z + height / 4)
    corners = [(half * math.cos(2 * math.pi * (i + 0.5) / sides), half * math.sin(2 * math.pi * (i + 0.5) / sides),
                base_z) for i in range(sides)]
    for i in range(sides):
        a, b = corners[i], corners[(i + 1) % sides]
        add_face(builder, [a, b, apex], [(0.0, 0.0), (1.0, 0.0), (0.5, 1.0)], material, inside)
    if closed:
        add_face(builder, corners, [(0.5 + 0.5 * c[0] / half, 0.5 + 0.5 * c[1] / half) for c in corners], material,
                 inside)


def game_material(number, name, texture, colour=(1.0, 1.0, 1.0)):
    return ("Material__%d_%s" % (number, name), colour, texture)


def one_material(build, name, comment, material_entry):
    def text():
        b = Builder()
        build(b)
        return b.text(name, comment, [material_entry])
    return text


# Jeep: the chassis box of the physics (half extents 1, 2, 0.5) holds the
# tub, the bonnet and the frame; the roll bar stands above it.
JEEP_HALF = (1.0, 2.0, 0.5)
JEEP_WHEEL_RADIUS = 0.45
JEEP_WHEEL_HALF_WIDTH = 0.18
JEEP_FRAME, JEEP_PAINT = 0, 1
JEEP_MATERIALS = [game_material(50, "JeepFrame", "jeep_frame.tga"),
                  game_material(51, "JeepPaint", "jeep_paint.tga")]
# Level of detail -> (tub, bonnet and frame divisions, roll-bar sides).
JEEP_DETAIL = [(8, 6, 4, 12), (5, 3, 2, 8), (2, 1, 1, 4)]


def jeep_body(level):
    tub, bonnet, frame_divisions, bar_sides = JEEP_DETAIL[level]

    def build():
        b = Builder()
        paint = lambda axis, sign: JEEP_PAINT  # noqa: E731
        frame_of = lambda axis, sign: JEEP_FRAME  # noqa: E731
        # Tub over the rear two thirds, bonnet lower over the front.
        b.box((0.95, 1.2, 0.3), tub, paint, (0.0, 0.6, 0.1))
        b.box((0.85, 0.55, 0.2), bonnet, paint, (0.0, -1.35, 0.0))
        # Frame rails under everything and the bumpers at both ends.
        b.box((1.0, 1.95, 0.12), frame_divisions, frame_of, (0.0, 0.0, -0.32))
        b.box((0.9, 0.05, 0.12), 1, frame_of, (0.0, -1.95, -0.1))
        b.box((0.9, 0.05, 0.12), 1, frame_of, (0.0, 1.95, -0.1))
        # Roll bar: two posts and the cross bar.
        for x in (-0.8, 0.8):
            cylinder(b, 0.06, 0.7, (x, 0.4, 0.75), bar_sides, JEEP_FRAME, 2)
        cylinder(b, 0.06, 1.6, (0.0, 0.4, 1.1), bar_sides, JEEP_FRAME, 0)
        return b.text("JeepBody", "Jeep body, level of detail %d." % level, JEEP_MATERIALS)
    return build


# Wheel: level of detail -> sides; axle along x, centred on the origin.
JEEP_WHEEL_SIDES = [24, 10]


def jeep_wheel(level):
    def build(b):
        b.cylinder_x(JEEP_WHEEL_RADIUS, JEEP_WHEEL_HALF_WIDTH, JEEP_WHEEL_SIDES[level], 0)
    return one_material(build, "JeepWheel", "Jeep wheel, level of detail %d." % level,
                        game_material(52, "JeepTyre", "jeep_tyre.tga"))


def powerup(b):
    # A gem inside the pickup sphere (radius 1): an eight-sided pyramid and a
    # second one turned upside down (half a turn about x), meeting at their
    # open bases.
    pyramid(b, 0.7, 0.9, 8, 0, closed=False)
    lower = len(b.positions)
    pyramid(b, 0.7, 0.9, 8, 0, closed=False)
    for i in range(lower, len(b.positions)):
        x, y, z = b.positions[i]
        b.positions[i] = (x, -y, -z)


def missile(body_length, nose_length, fin_span):
    def build(b):
        # Body along y, the nose at -y (forward), fins at the back.
        cylinder(b, 0.15, body_length, (0.0, 0.0, 0.0), 10, 0, 1)
        cone(b, 0.15, nose_length, (0.0, -body_length / 2, 0.0), 10, 0, -1)
        back = body_length / 2
        fin = [(0.0, back - 0.3, 0.0), (0.0, back, 0.0), (0.0, back + 0.05, fin_span), (0.0, back - 0.1, fin_span)]
        for index in range(4):
            start = len(b.positions)
            # Both sides of an upright fin, then turned about y to its place.
            for side in (-1.0, 1.0):
                add_face(b, fin, [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)], 0, (side, back, fin_span / 2))
            c, s = math.cos(math.pi / 2 * index), math.sin(math.pi / 2 * index)
            for i in range(start, len(b.positions)):
                x, y, z = b.positions[i]
                b.positions[i] = (x * c + z * s, y, -x * s + z * c)
    return build


def box_model(half, divisions, centre=(0.0, 0.0, 0.0)):
    return lambda b: b.box(half, divisions, lambda axis, sign: 0, centre)


def meld(b):
    # A platform 20 x 20, its top at z = 0.
    b.box((10.0, 10.0, 0.5), 4, lambda axis, sign: 0, (0.0, 0.0, -0.5))


def coin(b):
    cylinder(b, 0.45, 0.16, (0.0, 0.0, 0.0), 16, 0, 0)


# Props of the attract arena, standing on z = 0.
PROP_COLOURS = {"red": 60, "blue": 61, "yellow": 62, "green": 63, "white": 64}


def prop(build, colour):
    def text():
        b = Builder()
        build(b)
        return b.text("Prop", "A prop of the attract arena.",
                      [game_material(PROP_COLOURS[colour], "Prop" + colour.capitalize(), "prop_%s.tga" % colour)])
    return text


def ball(radius):
    return lambda b: sphere(b, radius, (0.0, 0.0, radius), 8, 12, 0)


def post(radius, height):
    return lambda b: cylinder(b, radius, height, (0.0, 0.0, height / 2), 12, 0, 2)


def spire(half, height):
    return lambda b: pyramid(b, half, height, 4, 0)


GAME_MODELS = {
    "jeep_body.x": jeep_body(0),
    "jeep_body_lod1.x": jeep_body(1),
    "jeep_body_lod2.x": jeep_body(2),
    "jeep_wheel.x": jeep_wheel(0),
    "jeep_wheel_lod1.x": jeep_wheel(1),
    "powerup.x": one_material(powerup, "PowerUp", "The power-up pickup.", game_material(53, "PowerUp", "powerup.tga")),
    "hmissile.x": one_material(missile(1.0, 0.35, 0.3), "HMissile", "The homing missile, nose along -y.",
                               game_material(54, "HMissile", "hmissile.tga")),
    "dmissile.x": one_material(missile(0.8, 0.25, 0.25), "DMissile", "The dumb missile, nose along -y.",
                               game_material(55, "DMissile", "dmissile.tga")),
    "item.x": one_material(box_model((0.5, 0.5, 0.5), 1), "Item", "An item pickup.",
                           game_material(56, "Item", "item.tga")),
    "cash.x": one_material(coin, "Cash", "A cash pickup: a coin on its edge, axle along x.",
                           game_material(57, "Cash", "cash.tga")),
    "crate.x": one_material(box_model((1.0, 1.0, 1.0), 2), "Crate", "A wooden crate.",
                            game_material(58, "Crate", "cratewood.tga")),
    "meld.x": one_material(meld, "Meld", "A moving platform.", game_material(59, "Meld", "treadplate.tga")),
    "basicg_ball1.x": prop(ball(0.5), "red"),
    "basicg_ball2.x": prop(ball(1.0), "blue"),
    "basicg_ball3.x": prop(ball(1.5), "yellow"),
    "basicg_block1.x": prop(box_model((1.0, 1.0, 1.0), 1, (0.0, 0.0, 1.0)), "green"),
    "basicg_cyl1.x": prop(post(0.5, 2.0), "white"),
    "basicg_cyl2.x": prop(post(1.0, 1.0), "red"),
    "basicg_pyr1.x": prop(spire(0.7, 1.0), "blue"),
    "basicg_pyr2.x": prop(spire(1.4, 2.0), "yellow"),
    "basicg_pyr3.x": prop(spire(2.1, 3.0), "green"),
}

# --- end of game models ---------------------------------------------------------


# --- Level pieces -----------------------------------------------------------
# One model per row of the piece table, in the piece's own frame (z up, the
# origin at the centre of the footprint on the entry floor), dressed for
# drawing and coarse enough to collide with: floors at the portal heights
# (S to N ramps), asphalt between kerbs on one-module roads, start and
# checkpoint lines across the road, curves for pieces turning from S to W or
# E, concrete slabs with kerbs and a centre ring on wider floors, and a low
# wall along every face without a portal, all inside the obstruction box.
# Every floor's border has a vertex every PIECE_BORDER_STEP units, so joined
# pieces' edges meet vertex for vertex. The meld piece is cut along its
# length so a deformer bends it smoothly.

PIECE_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "leveldata", "pieces.tsv")
PIECE_TABLE_NAME = "pieces.tsv"
PIECE_CELL = 20.0         # floor grid
PIECE_BORDER_STEP = 5.0   # border vertices; also the kerb width and the meld's cuts
PIECE_WALL_HEIGHT = 3.0
# Thicker than the reach of the contacts' thin-wall rule (contacts on
# opposite faces within 1.0 are both dropped), so that a jeep at its fastest
# does not go through or over a wall.
PIECE_WALL_THICKNESS = 2.0
PIECE_LINE_WIDTH = 5.0    # start and checkpoint lines, along the road
PIECE_CURVE_STEPS = 8     # cuts of a quarter turn
# Surface -> material (the name's word is the shipped surface material the
# collision model reads), in the order a piece lists those it uses.
PIECE_MATERIALS = {
    "asphalt": ("Material__1_concrete", (1.0, 1.0, 1.0), "asphalt.tga"),
    "wall": ("Material__2_metal", (0.6, 0.62, 0.68), "metal.tga"),
    "kerb": ("Material__3_concrete", (1.0, 1.0, 1.0), "kerb.tga"),
    "start": ("Material__4_concrete", (1.0, 1.0, 1.0), "startline.tga"),
    "check": ("Material__5_concrete", (1.0, 1.0, 1.0), "checkline.tga"),
    "slab": ("Material__6_concrete", (1.0, 1.0, 1.0), "arenafloor.tga"),
}


class PieceError(Exception):
    pass


class PieceMesh:
    """Faces with their own vertices; each face has a surface and whether
    it is floor."""

    def __init__(self):
        self.positions, self.uvs, self.faces, self.surfaces, self.floor = [], [], [], [], []

    def face(self, points, uvs, surface, facing, floor=False):
        """A convex face, wound so its normal points along facing."""
        base = len(self.positions)
        self.positions += [tuple(float(c) for c in p) for p in points]
        self.uvs += list(uvs)
        face = tuple(range(base, base + len(points)))
        n = cross(*[tuple(self.positions[face[i]][k] - self.positions[face[0]][k] for k in range(3))
                    for i in (1, 2)])
        if sum(n[k] * facing[k] for k in range(3)) < 0:
            face = tuple(reversed(face))
        self.faces.append(face)
        self.surfaces.append(surface)
        self.floor.append(floor)


def piece_floor_height(piece):
    """Floor height at a local (x, y): the S portal's height at the S face
    rising or falling linearly to the N portal's (ramps); other pieces are
    flat at their portals' common height."""
    heights = {portal.face: portal.position[2] for portal in piece.portals}
    hl = piece.length * leveldata.MODULE / 2
    if len(set(heights.values())) == 1:
        flat = next(iter(heights.values()))
        return lambda x, y: flat
    if set(heights) == {"S", "N"}:
        south, north = heights["S"], heights["N"]
        return lambda x, y: south + (north - south) * (y + hl) / (2 * hl)
    raise PieceError("%s: piece '%s': portals at different heights on faces other than S and N"
                     % (PIECE_TABLE_NAME, piece.name))


def steps(low, high, step):
    """low, the multiples of step between, high."""
    values = [low]
    k = math.floor(low / step) + 1
    while k * step < high - 1e-9:
        values.append(k * step)
        k += 1
    return values + [high]


def piece_half(piece):
    return piece.width * leveldata.MODULE / 2, piece.length * leveldata.MODULE / 2


def open_spans(piece, face):
    """The stretches of a face a portal opens, as (from, to) along it."""
    m = leveldata.MODULE / 2
    spans = []
    for portal in piece.portals:
        if portal.face == face:
            along = portal.position[0] if face in "SN" else portal.position[1]
            spans.append((along - m, along + m))
    return spans


def kerb_face(piece, x, y):
    """The face whose kerb band holds a floor point: the band along a face
    stretch without a portal; None off the bands."""
    hw, hl = piece_half(piece)
    for face, depth, along in (("S", y + hl, x), ("N", hl - y, x), ("W", x + hw, y), ("E", hw - x, y)):
        if depth < PIECE_BORDER_STEP and not any(a <= along <= b for a, b in open_spans(piece, face)):
            return face
    return None


def kerb_uv(piece, face):
    """Texture pairs of a kerb band: u across it, v along it."""
    hw, hl = piece_half(piece)
    k = PIECE_BORDER_STEP
    depth = {"S": lambda x, y: y + hl, "N": lambda x, y: hl - y, "W": lambda x, y: x + hw,
             "E": lambda x, y: hw - x}[face]
    return lambda x, y: (depth(x, y) / k, (x if face in "SN" else y) / (2 * k))


def floor_surface(piece, x, y):
    """Surface and texture pairs of the floor cell centred at a local point."""
    hw, hl = piece_half(piece)
    kerb = kerb_face(piece, x, y)
    if kerb:
        return "kerb", kerb_uv(piece, kerb)
    line = piece_line(piece)
    if piece.width == 1:
        if line and abs(y) < PIECE_LINE_WIDTH / 2:
            return line, lambda px, py: ((px + hw) / 10.0, (py + PIECE_LINE_WIDTH / 2) / 10.0)
        road = hw - PIECE_BORDER_STEP
        return "asphalt", lambda px, py: ((px + road) / (2 * road), py / PIECE_CELL)
    ring = leveldata.MODULE / 2
    if ring - PIECE_BORDER_STEP < max(abs(x), abs(y)) < ring:
        return "check", lambda px, py: (px / 10.0, py / 10.0)
    return "slab", lambda px, py: (px / PIECE_CELL, py / PIECE_CELL)


def piece_line(piece):
    """The line across a checkpoint piece: "start" for the first checkpoint."""
    for name, value in piece.user_data:
        if name == "CheckPoint":
            return "start" if value == "1" else "check"
    return None


def border_points(a, b, on_border):
    """The points of an edge from a to b (2D): its ends, and every border
    step between when the edge lies on the footprint's border."""
    if not on_border:
        return [a]
    length = math.hypot(b[0] - a[0], b[1] - a[1])
    count = int(round(length / PIECE_BORDER_STEP))
    if count < 1 or abs(count * PIECE_BORDER_STEP - length) > 1e-6:
        return [a]
    return [(a[0] + (b[0] - a[0]) * i / count, a[1] + (b[1] - a[1]) * i / count) for i in range(count)]


def add_floor_cell(out, piece, height, x0, x1, y0, y1):
    """One floor cell; with border edges cut, a fan from a corner off the
    border (from the centre when every corner is on it)."""
    hw, hl = piece_half(piece)
    surface, uv = floor_surface(piece, (x0 + x1) / 2, (y0 + y1) / 2)
    corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    ring, border = [], []
    for i in range(4):
        a, b = corners[i], corners[(i + 1) % 4]
        border.append((a[0] == b[0] and abs(abs(a[0]) - hw) < 1e-9) or (a[1] == b[1] and abs(abs(a[1]) - hl) < 1e-9))
        ring += border_points(a, b, border[-1])

    def face(points):
        out.face([(p[0], p[1], height(p[0], p[1])) for p in points], [uv(*p) for p in points], surface, (0, 0, 1),
                 True)
    if len(ring) == 4:
        face(ring)
        return
    inner = [i for i in range(4) if not border[i] and not border[i - 1]]
    if inner:
        start = ring.index(corners[inner[0]])
        ring = ring[start:] + ring[:start]
        for i in range(1, len(ring) - 1):
            face([ring[0], ring[i], ring[i + 1]])
        return
    centre = ((x0 + x1) / 2, (y0 + y1) / 2)
    for i in range(len(ring)):
        face([centre, ring[i], ring[(i + 1) % len(ring)]])


def grid_floor(out, piece, height):
    """The floor on a grid of the floor cells and every line a surface
    changes at; border edges cut every border step."""
    hw, hl = piece_half(piece)
    k = PIECE_BORDER_STEP
    # Wider floors on the module grid, to stay a few hundred triangles.
    cell = PIECE_CELL if piece.width == 1 else leveldata.MODULE
    xs = set(steps(-hw, hw, cell)) | {-hw + k, hw - k}
    ys = set(steps(-hl, hl, k if "meld" in piece.flags else cell)) | {-hl + k, hl - k}
    if piece.width > 1:
        ring = leveldata.MODULE / 2
        xs |= {-ring, -ring + k, ring - k, ring}
        ys |= {-ring, -ring + k, ring - k, ring}
    if piece_line(piece):
        ys |= {-PIECE_LINE_WIDTH / 2, PIECE_LINE_WIDTH / 2}
    xs, ys = sorted(x for x in xs if -hw <= x <= hw), sorted(y for y in ys if -hl <= y <= hl)
    for j in range(len(ys) - 1):
        for i in range(len(xs) - 1):
            add_floor_cell(out, piece, height, xs[i], xs[i + 1], ys[j], ys[j + 1])
    return xs, ys


def curve_floor(out, piece, side):
    """A quarter turn from the S face to the W face (side -1) or the E face
    (side 1) around the corner between them: kerbs inside and outside,
    asphalt between, slabs beyond the outer kerb."""
    hw, hl = piece_half(piece)
    if hw != hl:
        raise PieceError("%s: piece '%s': a curve needs a square footprint" % (PIECE_TABLE_NAME, piece.name))
    z = piece.portals[0].position[2]
    radius, k, n = 2 * hw, PIECE_BORDER_STEP, PIECE_CURVE_STEPS

    def at(x, y):
        # Built for the left turn (centre at the S-W corner); mirrored for the right.
        return (side * -x, y, z)

    def arc(r, i):
        if i == 0:
            return (-hw + r, -hl)
        if i == n:
            return (-hw, -hl + r)
        a = math.pi / 2 * i / n
        return (-hw + r * math.cos(a), -hl + r * math.sin(a))

    rings = steps(0.0, radius, k)
    road = radius - 2 * k
    for j in range(len(rings) - 1):
        r0, r1 = rings[j], rings[j + 1]
        surface = "asphalt" if k <= (r0 + r1) / 2 <= radius - k else "kerb"
        for i in range(n):
            points = [(r0, i), (r1, i), (r1, i + 1), (r0, i + 1)]
            if r0 == 0:
                points = points[1:]
            if surface == "asphalt":
                uvs = [((r - k) / road, 2.0 * a / n) for r, a in points]
            else:
                uvs = [((r - r0) / k, 4.0 * a / n) for r, a in points]
            out.face([at(*arc(r, a)) for r, a in points], uvs, surface, (0, 0, 1), True)
    # Beyond the outer kerb: the outer arc zipped to the E and N edges by
    # the angle about the centre.
    outer = [arc(radius, i) for i in range(n + 1)]
    edge = [(hw, y) for y in steps(-hl, hl, k)] + [(x, hl) for x in reversed(steps(-hw, hw, k)[:-1])]

    def angle(p):
        return math.atan2(p[1] + hl, p[0] + hw)

    i, j = 0, 0
    while i < n or j < len(edge) - 1:
        if j == len(edge) - 1 or (i < n and angle(outer[i + 1]) <= angle(edge[j + 1])):
            tri, i = [outer[i], outer[i + 1], edge[j]], i + 1
        else:
            tri, j = [outer[i], edge[j + 1], edge[j]], j + 1
        area = (tri[1][0] - tri[0][0]) * (tri[2][1] - tri[0][1]) - (tri[2][0] - tri[0][0]) * (tri[1][1] - tri[0][1])
        if abs(area) > 1e-6:
            out.face([at(*p) for p in tri], [(p[0] / PIECE_CELL, p[1] / PIECE_CELL) for p in tri], "slab",
                     (0, 0, 1), True)
    return steps(-hw, hw, PIECE_CELL), steps(-hl, hl, PIECE_CELL)


def piece_walls(out, piece, height, xs, ys):
    """A wall along every face without a portal or an open edge, cut at the
    modules (where the floor is on the meld piece, so it bends with it)."""
    hw, hl = piece_half(piece)
    if "meld" not in piece.flags:
        xs, ys = steps(-hw, hw, leveldata.MODULE), steps(-hl, hl, leveldata.MODULE)
    t, h = PIECE_WALL_THICKNESS, PIECE_WALL_HEIGHT
    open_faces = {portal.face for portal in piece.portals} | piece.open_faces
    # A face: its line's points, the inward direction.
    walls = {"S": ([(x, -hl) for x in xs], (0, 1)), "N": ([(x, hl) for x in xs], (0, -1)),
             "W": ([(-hw, y) for y in ys], (1, 0)), "E": ([(hw, y) for y in ys], (-1, 0))}
    for face in "SNWE":
        if face in open_faces:
            continue
        line, (ix, iy) = walls[face]
        for (ax, ay), (bx, by) in zip(line, line[1:]):
            za, zb = height(ax, ay), height(bx, by)
            outer = [(ax, ay, za), (bx, by, zb), (bx, by, zb + h), (ax, ay, za + h)]
            inner = [(x + ix * t, y + iy * t, z) for x, y, z in outer]
            along = math.hypot(bx - ax, by - ay) / leveldata.MODULE
            uv = [(0.0, 0.0), (along, 0.0), (along, h / leveldata.MODULE), (0.0, h / leveldata.MODULE)]
            out.face(inner, uv, "wall", (ix, iy, 0))
            out.face(outer, uv, "wall", (-ix, -iy, 0))
            out.face([outer[3], outer[2], inner[2], inner[3]], [(0, 0), (along, 0), (along, t / 40), (0, t / 40)],
                     "wall", (0, 0, 1))


def curve_side(piece):
    faces = sorted(portal.face for portal in piece.portals)
    if faces == ["S", "W"]:
        return -1
    if faces == ["E", "S"]:
        return 1
    return 0


def piece_mesh(piece):
    """The piece's dressed faces; PieceError when it has no shape for it."""
    height = piece_floor_height(piece)
    out = PieceMesh()
    side = curve_side(piece)
    if side:
        xs, ys = curve_floor(out, piece, side)
    else:
        xs, ys = grid_floor(out, piece, height)
    piece_walls(out, piece, height, xs, ys)
    return out


def piece_model(piece):
    out = piece_mesh(piece)
    used = [s for s in PIECE_MATERIALS if s in out.surfaces]
    face_materials = [used.index(s) for s in out.surfaces]
    blocks = ["    { %s }" % PIECE_MATERIALS[s][0] for s in used]
    body = mesh("PieceMesh", out.positions, out.faces, out.uvs, face_materials, blocks)
    materials = "\n".join(material(*PIECE_MATERIALS[s], "") for s in used)
    return (HEADER + "// The level piece '%s'. Generated from the piece table.\n" % piece.name
            + materials + "\n" + frame("Piece", translation(0, 0, 0), body))


def piece_models():
    """Model file -> text function, one per piece of the table."""
    return {piece.name + ".x": (lambda p=piece: piece_model(p)) for piece in leveldata.read_pieces(PIECE_TABLE)}


# --- World pieces -------------------------------------------------------------
# Level geometry that units collide with as triangle meshes, z up, listed in
# the game folder's "game/collisionmodels.xml". Kept coarse: contact passes
# over a mover's mesh contacts are quadratic. The surface material comes from
# the material's name, tags from its "__" parts.

WORLD_TEXTURES = {
    "wp_concrete.tga": (8, 8, checker((140, 140, 135), (120, 120, 115))),
    "wp_ice.tga": (8, 8, checker((210, 235, 255), (180, 215, 245))),
    "wp_rubber.tga": (8, 8, checker((60, 60, 60), (40, 40, 45))),
    "wp_wall.tga": (8, 8, lambda x, y: (150, 100 + 8 * (y % 4), 80)),
    "wp_pad.tga": (8, 8, checker((230, 90, 40), (200, 70, 30))),
    "wp_tag1.tga": (8, 8, checker((90, 160, 90), (70, 130, 70))),
    "wp_tag2.tga": (8, 8, checker((90, 90, 170), (70, 70, 140))),
}

# Material name -> (colour, texture).
WORLD_MATERIALS = {
    "Material__1_concrete": ((0.7, 0.7, 0.7), "wp_concrete.tga"),
    "Material__2_ice": ((0.85, 0.92, 1.0), "wp_ice.tga"),
    "Material__3_rubber": ((0.25, 0.25, 0.25), "wp_rubber.tga"),
    "Material__4_wall": ((0.6, 0.45, 0.35), "wp_wall.tga"),
    "Material__5_rubber_pad": ((0.9, 0.35, 0.15), "wp_pad.tga"),
    "Material__2_ice__pa1": ((0.4, 0.65, 0.4), "wp_tag1.tga"),
    "Material__3_wall__!pa2": ((0.4, 0.4, 0.7), "wp_tag2.tga"),
}


class Piece:
    """Quads (four corners, counter-clockwise seen from their front) with one
    material each, welded into one mesh."""

    def __init__(self):
        self.positions = []
        self.faces = []
        self.face_materials = []
        self.materials = []

    def quad(self, corners, material_name):
        if material_name not in self.materials:
            self.materials.append(material_name)
        face = []
        for corner in corners:
            corner = tuple(float(c) for c in corner)
            if corner not in self.positions:
                self.positions.append(corner)
            face.append(self.positions.index(corner))
        self.faces.append(tuple(face))
        self.face_materials.append(self.materials.index(material_name))

    def floor(self, x0, y0, x1, y1, z, material_name, cells=1):
        """A level rectangle facing up, split into cells x cells quads."""
        for j in range(cells):
            for i in range(cells):
                ax = x0 + (x1 - x0) * i / cells
                bx = x0 + (x1 - x0) * (i + 1) / cells
                ay = y0 + (y1 - y0) * j / cells
                by = y0 + (y1 - y0) * (j + 1) / cells
                self.quad([(ax, ay, z), (bx, ay, z), (bx, by, z), (ax, by, z)], material_name)

    def text(self, name, comment):
        uvs = [(p[0] / 4.0 + p[2] / 8.0, p[1] / 4.0) for p in self.positions]
        blocks = []
        for material_name in self.materials:
            colour, texture = WORLD_MATERIALS[material_name]
            blocks.append(material(material_name, colour, texture, "    "))
        body = mesh(name + "Mesh", self.positions, self.faces, uvs, self.face_materials, blocks)
        return HEADER + "// " + comment + "\n" + frame(name, translation(0, 0, 0), body)


def wp_floor():
    piece = Piece()
    piece.floor(-8, -8, 8, 8, 0, "Material__1_concrete", cells=2)
    return piece.text("FloorTile", "A 16 x 16 concrete floor tile.")


def wp_ramp():
    # Level from x = -8 to 0, then down to z = -2 at x = 8.
    piece = Piece()
    piece.floor(-8, -4, 0, 4, 0, "Material__1_concrete")
    piece.quad([(0, -4, 0), (8, -4, -2), (8, 4, -2), (0, 4, 0)], "Material__1_concrete")
    return piece.text("RampDown", "A level approach and a ramp descending along +x.")


def wp_thin_wall():
    # 8 long along x, 0.1 thick, 3 high, standing on z = 0.
    piece = Piece()
    h, t = 3.0, 0.05
    piece.quad([(-4, -t, 0), (4, -t, 0), (4, -t, h), (-4, -t, h)], "Material__4_wall")
    piece.quad([(4, t, 0), (-4, t, 0), (-4, t, h), (4, t, h)], "Material__4_wall")
    piece.quad([(-4, -t, h), (4, -t, h), (4, t, h), (-4, t, h)], "Material__4_wall")
    return piece.text("ThinWall", "A wall 0.1 thick with both faces.")


def wp_corner():
    # A floor and two walls meeting at the origin, faces turned inwards.
    piece = Piece()
    piece.floor(0, 0, 8, 8, 0, "Material__1_concrete")
    piece.quad([(0, 0, 0), (0, 8, 0), (0, 8, 3), (0, 0, 3)], "Material__4_wall")
    piece.quad([(8, 0, 0), (0, 0, 0), (0, 0, 3), (8, 0, 3)], "Material__4_wall")
    return piece.text("Corner", "A floor corner with two walls.")


def wp_bounce_pad():
    piece = Piece()
    piece.floor(-2, -2, 2, 2, 0, "Material__5_rubber_pad")
    return piece.text("BouncePad", "A 4 x 4 rubber pad.")


def wp_ice_floor():
    # Three strips along x: concrete, ice, rubber.
    piece = Piece()
    piece.floor(-12, -12, 12, -4, 0, "Material__1_concrete")
    piece.floor(-12, -4, 12, 4, 0, "Material__2_ice")
    piece.floor(-12, 4, 12, 12, 0, "Material__3_rubber")
    return piece.text("IceFloor", "A floor of concrete, ice and rubber strips.")


def wp_tagged():
    # Three tiles along x: always, only with pa1, only without pa2.
    piece = Piece()
    piece.floor(-6, -2, -2, 2, 0, "Material__1_concrete")
    piece.floor(-2, -2, 2, 2, 0, "Material__2_ice__pa1")
    piece.floor(2, -2, 6, 2, 0, "Material__3_wall__!pa2")
    return piece.text("TaggedTiles", "Tiles whose parts are switched by the tags pa1 and pa2.")


# The driving ground: 400 x 800 of concrete in 40 x 40 cells, the cells of
# x 120..200, y -40..40 ice.
JEEP_GROUND_CELL = 40
JEEP_GROUND_X = (-200, 200)
JEEP_GROUND_Y = (-600, 200)
JEEP_GROUND_ICE = ((120, 200), (-40, 40))


def wp_jeep_ground():
    piece = Piece()
    (ix0, ix1), (iy0, iy1) = JEEP_GROUND_ICE
    for y in range(JEEP_GROUND_Y[0], JEEP_GROUND_Y[1], JEEP_GROUND_CELL):
        for x in range(JEEP_GROUND_X[0], JEEP_GROUND_X[1], JEEP_GROUND_CELL):
            ice = ix0 <= x < ix1 and iy0 <= y < iy1
            piece.floor(x, y, x + JEEP_GROUND_CELL, y + JEEP_GROUND_CELL, 0,
                        "Material__2_ice" if ice else "Material__1_concrete")
    return piece.text("JeepGround", "A 400 x 800 concrete ground with an 80 x 80 ice patch.")


def wp_kicker():
    # 12 wide, rising from z = 0 at y = 0 to z = 4 at y = -16, where it ends
    # in a wall: a jeep driving along -y takes off from its top edge.
    piece = Piece()
    w, length, h = 6.0, 16.0, 4.0
    piece.quad([(-w, 0, 0), (-w, -length, h), (w, -length, h), (w, 0, 0)], "Material__1_concrete")
    piece.quad([(-w, -length, 0), (w, -length, 0), (w, -length, h), (-w, -length, h)], "Material__4_wall")
    piece.quad([(w, 0, 0), (w, -length, h), (w, -length, 0)], "Material__4_wall")
    piece.quad([(-w, 0, 0), (-w, -length, 0), (-w, -length, h)], "Material__4_wall")
    return piece.text("Kicker", "A kicker ramp 4 high and 16 long, rising along -y.")


# Model file -> text; each is listed in collisionmodels.xml.
WORLD_PIECES = {
    "wp_floor.x": wp_floor,
    "wp_ramp.x": wp_ramp,
    "wp_thinwall.x": wp_thin_wall,
    "wp_corner.x": wp_corner,
    "wp_bouncepad.x": wp_bounce_pad,
    "wp_icefloor.x": wp_ice_floor,
    "wp_tagged.x": wp_tagged,
    "wp_jeepground.x": wp_jeep_ground,
    "wp_kicker.x": wp_kicker,
}


# --- level mechanics ----------------------------------------------------------
# The moving pieces that triggers drive (a button pushed in along +y, a lift
# platform, a pendulum bar hanging from its pivot at the origin), the pads
# that carry special materials and a ceiling slab that crushes what a lift
# brings up to it. Collision models like the world pieces.

def solid_box(piece, lo, hi, material_name):
    """Six outward quads of the box from corner lo to corner hi."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    piece.quad([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], material_name)
    piece.quad([(x0, y1, z0), (x1, y1, z0), (x1, y0, z0), (x0, y0, z0)], material_name)
    piece.quad([(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], material_name)
    piece.quad([(x1, y1, z0), (x0, y1, z0), (x0, y1, z1), (x1, y1, z1)], material_name)
    piece.quad([(x0, y1, z0), (x0, y0, z0), (x0, y0, z1), (x0, y1, z1)], material_name)
    piece.quad([(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)], material_name)


def mechanics_piece(name, comment, boxes):
    def build():
        piece = Piece()
        for lo, hi, material_name in boxes:
            solid_box(piece, lo, hi, material_name)
        return piece.text(name, comment)
    return build


MECHANICS_PIECES = {
    "button.x": mechanics_piece("Button", "A 3 x 1 x 2 button; its face looks along -y.",
                                [((-1.5, -0.5, 0.0), (1.5, 0.5, 2.0), "Material__5_rubber_pad")]),
    "lift.x": mechanics_piece("Lift", "An 8 x 8 lift platform, its top at z = 0.",
                              [((-4.0, -4.0, -1.0), (4.0, 4.0, 0.0), "Material__1_concrete")]),
    "pendulum.x": mechanics_piece("Pendulum", "A bar hanging 8 down from its pivot, with a heavy end 3 wide "
                                  "across its swing.",
                                  [((-0.25, -0.25, -7.0), (0.25, 0.25, 0.0), "Material__4_wall"),
                                   ((-1.0, -1.5, -9.0), (1.0, 1.5, -7.0), "Material__4_wall")]),
    "bouncepad.x": mechanics_piece("BouncePad", "A 6 x 6 pad, 0.2 high.",
                                   [((-3.0, -3.0, 0.0), (3.0, 3.0, 0.2), "Material__5_rubber_pad")]),
    "thrustpad.x": mechanics_piece("ThrustPad", "An 8 x 8 pad, 0.2 high.",
                                   [((-4.0, -4.0, 0.0), (4.0, 4.0, 0.2), "Material__1_concrete")]),
    "ceiling.x": mechanics_piece("Ceiling", "A 12 x 12 slab, its underside at z = 0.",
                                 [((-6.0, -6.0, 0.0), (6.0, 6.0, 1.0), "Material__4_wall")]),
}

# --- end of level mechanics -----------------------------------------------------

# The pedestal the character creation shows its vehicle on: its top at
# z = 0.6, where the preview jeep's wheels rest (body at z = 1.5, wheel
# centres 0.45 below the body, radius 0.45), so that the preview's teleport
# each update finds it resting and it does not bounce.
POD_TOP = 0.6
POD_RADIUS = 3.0
POD_SIDES = 16


def basick_pod():
    piece = Piece()
    ring = [(POD_RADIUS * math.cos(2 * math.pi * i / POD_SIDES), POD_RADIUS * math.sin(2 * math.pi * i / POD_SIDES))
            for i in range(POD_SIDES)]
    for i in range(POD_SIDES):
        (x0, y0), (x1, y1) = ring[i], ring[(i + 1) % POD_SIDES]
        piece.quad([(0.0, 0.0, POD_TOP), (x0, y0, POD_TOP), (x1, y1, POD_TOP)], "Material__1_concrete")
        piece.quad([(x0, y0, 0.0), (x1, y1, 0.0), (x1, y1, POD_TOP), (x0, y0, POD_TOP)], "Material__4_wall")
    return piece.text("BasickPod", "A round pedestal of radius 3, its top at z = 0.6.")


MECHANICS_PIECES["basick_pod.x"] = basick_pod


def collision_model_list():
    lines = ['<?xml version="1.0"?>', "<CollisionModels>"]
    for name in list(WORLD_PIECES) + list(MECHANICS_PIECES) + list(piece_models()):
        lines.append('  <Model Name="%s"/>' % name[:-2])
    lines.append("</CollisionModels>")
    return "\n".join(lines) + "\n"

# --- end of world pieces ------------------------------------------------------


# --- spawned units --------------------------------------------------------------
# Units that level spawners keep alive.

SPAWNED_MODELS = {
    "sphere.x": one_material(lambda b: sphere(b, 1.0, (0.0, 0.0, 0.0), 8, 12, 0), "Sphere",
                             "A rolling sphere of radius 1, centred on the origin.",
                             game_material(65, "Sphere", "prop_yellow.tga")),
}

# The celebration's spheres (and the level builder's puzzle growth): radius
# 1, 2 and 1.5, centred on the origin, each in a colour of its own.
for _name, _radius, _colour, _what in (("spheremed", 1.0, (1.0, 0.55, 0.2), "medium"),
                                       ("spherebig", 2.0, (0.35, 0.6, 1.0), "big"),
                                       ("sphereheavy", 1.5, (0.75, 0.3, 0.9), "heavy")):
    SPAWNED_MODELS[_name + ".x"] = one_material(
        (lambda radius: lambda b: sphere(b, radius, (0.0, 0.0, 0.0), 8, 12, 0))(_radius), "Sphere",
        "A %s sphere of radius %g, centred on the origin." % (_what, _radius),
        game_material(65, "Sphere", "prop_yellow.tga", _colour))

# --- end of spawned units -------------------------------------------------------


# Every table of models and of textures this script writes, each section's
# own; a new section adds its table here (a dict, or a function making one).
MODEL_TABLES = [MODELS, WORLD_PIECES, piece_models, TEST_MODELS, GAME_MODELS, MECHANICS_PIECES,
                SPAWNED_MODELS]
TEXTURE_TABLES = [TEXTURES, WORLD_TEXTURES, TEST_TEXTURES]


def all_models():
    return [item for table in MODEL_TABLES for item in (table() if callable(table) else table).items()]


def all_textures():
    return [item for table in TEXTURE_TABLES for item in table.items()]


def write_file(path, data):
    temporary = path + ".tmp%d" % os.getpid()
    with open(temporary, "wb") as out:
        out.write(data)
    os.chmod(temporary, 0o644)
    os.replace(temporary, path)


def generate(folder):
    # Every model is built before any is written: a piece that cannot be
    # built leaves the folder as it was.
    texts = [(name, build().encode("ascii")) for name, build in all_models()]
    os.makedirs(folder, exist_ok=True)
    for name, data in texts:
        write_file(os.path.join(folder, name), data)
    for name, (width, height, pixel) in all_textures():
        write_file(os.path.join(folder, name), tga(width, height, pixel))


def main(argv):
    if len(argv) == 3 and argv[1] == "generate":
        try:
            generate(argv[2])
        except (PieceError, leveldata.TableError) as error:
            sys.stderr.write("xmodels.py: %s\n" % error)
            return 1
        return 0
    if len(argv) == 2 and argv[1] == "list":
        print("\n".join([name for name, _ in all_models()] + [name for name, _ in all_textures()]))
        return 0
    if len(argv) == 3 and argv[1] == "collisionlist":
        os.makedirs(os.path.dirname(os.path.abspath(argv[2])), exist_ok=True)
        write_file(argv[2], collision_model_list().encode("ascii"))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
