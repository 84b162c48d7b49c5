#!/usr/bin/env python3
"""The starter level data: writes the definition files of the folder
"levels" (entity, volume and room types, palette groups, layouts) from the
piece table, and the list of levels the level tool bakes.

  leveldata.py generate PIECES OUTPUT_FOLDER [BAKE_LIST]
  leveldata.py check PIECES
  leveldata.py baked                 the file names of the baked levels, one a line

Every piece of the table becomes a room type whose obstruction box, portals
and contents follow from its footprint, height and portals, so names and
geometry stay consistent. The fixed tracks are checked to close on the
module grid before anything is written.
"""

import math
import os
import sys
import tempfile
from xml.sax.saxutils import quoteattr

MODULE = 40.0
# The obstruction box reaches this far below the lowest floor.
FLOOR_DEPTH = 2.0
FACES = {
    "S": ((0.0, -1.0), (0.0, -1.0, 0.0)),
    "N": ((0.0, 1.0), (0.0, 1.0, 0.0)),
    "E": ((1.0, 0.0), (1.0, 0.0, 0.0)),
    "W": ((-1.0, 0.0), (-1.0, 0.0, 0.0)),
}
POWERUP_KINDS = ("random", "mystery", "superspeed", "superjump", "homingmissile", "dumbmissile",
                 "superstrength", "freezeclock")
SPAWN_FIELDS = ("SpawnCount", "SpawnDelay", "InitialDelay", "RandomRange")
MODEL_FIELDS = ("Model", "UnitName", "SpcMatType", "SpcMatData", "SpcMatSurface")

# Entity types: name -> (declared user data, type user data).
ENTITY_TYPES = [
    ("model", MODEL_FIELDS, ()),
    ("spawn_obstruction", SPAWN_FIELDS, ()),
    ("spawn_sphere", SPAWN_FIELDS, ()),
    ("trackai", ("Jump", "Radius", "Stage"), ()),
    ("cameranode", ("Order",), ()),
]
# Level mechanics: the commands they take, as user values (passed on in
# lower case, so trigger texts name units in lower case).
CYCLE_FIELDS = ("Period", "Speed", "SpeedType", "EndDelay", "Enabled", "LockUp", "LockDown", "TriggerUp",
                "TriggerDown")
ENTITY_TYPES += [
    ("button", ("Model", "UnitName", "PushAxis", "PushSpeed", "PushDistance", "PopDelay", "PushTrigger",
                "PopTrigger"), ()),
    ("lift", ("Model", "UnitName", "Height") + CYCLE_FIELDS, ()),
    ("pendulum", ("Model", "UnitName", "Axis", "ArcStart", "ArcEnd") + CYCLE_FIELDS, ()),
    ("multitrigger", ("UnitName", "Mode") + tuple("Set%d" % i for i in range(1, 9)), ()),
]
# Disposal objects: the unit type of each, as the piece extras name them.
DISPOSAL_TYPES = {"crates": "crate", "spheres": "sphere"}
ENTITY_TYPES += [(unit_type, (), ()) for unit_type in DISPOSAL_TYPES.values()]
# The spheres the builder's puzzle growth puts over a room's region (their
# units are the unit types of those names).
PUZZLE_SPHERES = ("spheremed", "spherebig", "sphereheavy")
ENTITY_TYPES += [(name, (), ()) for name in PUZZLE_SPHERES]
ENTITY_TYPES += [("powerup_" + kind, (), ()) for kind in POWERUP_KINDS]
ENTITY_TYPES += [("spawn_powerup_" + kind, SPAWN_FIELDS, ()) for kind in POWERUP_KINDS]
VOLUME_TYPES = ["tracktrigger"]

SECTION_USER_DATA = ("Tutorial",)
# Fixed layouts: name, game types, sections. A section is a piece name, or
# (piece, {attribute: value}) for Parent, OurPortal, ParentPortal and the
# like, and for the section user data named in SECTION_USER_DATA ("Tutorial":
# the room's tutorial hint number in campaign games, texts
# "<campaign>_lvl<level>_tut<n>"). Sections without a parent hang on the
# previous section's exit.
FIXED_LAYOUTS = [
    ("race01", "race*", True, [
        "race_start", "race_straight", "race_rampup", "race_rampdown", "race_right", "race_check",
        "race_right", "race_straight", "race_meld", "race_straight", "race_check", "race_right",
        "race_straight", "race_right"]),
    ("race02", "race*", True, [
        "race_start", "race_rampup", "race_left", "race_check", "race_left", "race_rampdown",
        "race_check", "race_left", "race_straight", "race_left"]),
    ("arena01", "arena*", False, [
        "arena_floor",
        ("race_straight", {"Parent": 0, "ParentPortal": 0}), "race_end",
        ("race_straight", {"Parent": 0, "ParentPortal": 1}), "race_end",
        ("race_straight", {"Parent": 0, "ParentPortal": 2}), "end_drop",
        ("race_straight", {"Parent": 0, "ParentPortal": 3}), "end_drop"]),
    ("puzzle01", "puzzle*", False, [
        ("puzzle_floor", {"Tutorial": 1}),
        ("race_rampup", {"Parent": 0, "ParentPortal": 1, "Tutorial": 2}), "race_straight",
        ("race_end", {"Tutorial": 3}),
        ("race_straight", {"Parent": 0, "ParentPortal": 2}), "end_drop",
        ("race_straight", {"Parent": 0, "ParentPortal": 3}), "race_end"]),
    ("puzzle02", "puzzle*", False, [
        "puzzle_floormixed",
        ("puzzle_mechanics", {"Parent": 0, "ParentPortal": 1}),
        ("race_straight", {"Parent": 0, "ParentPortal": 2}), "end_drop",
        ("race_straight", {"Parent": 0, "ParentPortal": 3}), "race_end"]),
]
OTHER_LAYOUTS = [
    ("race_random", "RMRandomRaceLayout", {
        "GameTypes": "race*", "MinRooms": "4", "MaxRooms": "24",
        "RoomTypes": "race_straight;race_left;race_right;race_ramp*;race_meld"}),
    ("basick_simple", "RMSimpleLayout", {
        "GameTypes": "arena*", "MinRooms": "2", "MaxRooms": "12", "RoomTypes": "basick_*"}),
]
# Baked levels: file stem, layout, seed, game types, default game type.
BAKED_LEVELS = [
    ("map_race01", "race01", 1, "race*", "race_lap3"),
    ("map_race02", "race02", 1, "race*", "race_lap1"),
    ("map_arena01", "arena01", 1, "arena*", "arena_lastman_3lives"),
    ("map_puzzle01", "puzzle01", 1, "puzzle*", "puzzle_disposal_5min"),
    ("map_puzzle02", "puzzle02", 1, "puzzle*", "puzzle_disposal_5min"),
]
# Fly-by camera paths of baked levels: (position, point looked at) per
# "cameranode", in "Order". map_race01 sweeps in from beyond the start
# straight and ends low behind the start line, looking down the track.
CAMERA_PATHS = {
    "map_race01": [
        ((45.0, 110.0, 40.0), (0.0, 40.0, 0.0)),
        ((35.0, 60.0, 26.0), (0.0, 10.0, 0.0)),
        ((22.0, 20.0, 16.0), (0.0, 0.0, 0.0)),
        ((8.0, -22.0, 11.0), (0.0, 10.0, 0.0)),
        ((0.0, -32.0, 8.0), (0.0, 20.0, 0.0)),
    ],
}

# --- mechanics room ------------------------------------------------------------
# The contents of a piece with the "mechanics" extra, in the piece's frame: a
# button whose push raises a lift through a multi-trigger and whose pop lowers
# it again, a ceiling over the lift, a pendulum across the floor, two equal
# bounce pads and a thrust pad turned by a quarter. Each is
# (entity type, name, position, quaternion or None, user values).
QUARTER_TURN = (0.0, 0.0, math.sqrt(0.5), math.sqrt(0.5))
MECHANICS_ROOM = [
    ("button", "button", (-20, 30, 0), None,
     [("Model", "button"), ("UnitName", "mechbutton"), ("PushTrigger", "mechrelay"), ("PopTrigger", "mechrelay")]),
    ("multitrigger", "relay", (0, 36, 2), None,
     [("UnitName", "mechrelay"), ("Mode", "sequence"), ("Set1", "mechlift#unlocknext#1"),
      ("Set2", "mechlift#unlocknext#1")]),
    ("lift", "lift", (20, 25, 0.5), None,
     [("Model", "lift"), ("UnitName", "mechlift"), ("Height", "6"), ("Period", "2"), ("LockUp", "1"),
      ("LockDown", "1")]),
    ("model", "ceiling", (20, 25, 10), None, [("Model", "ceiling"), ("UnitName", "mechceiling")]),
    # Its heavy end, 7 to 9 below the pivot, sweeps 0.25 over the floor: it
    # meets a crate full face rather than above its middle, tipping it.
    ("pendulum", "pendulum", (5, -5, 9.25), None,
     [("Model", "pendulum"), ("UnitName", "mechpendulum"), ("Period", "3")]),
    ("model", "bounce1", (-32, -28, 0), None,
     [("Model", "bouncepad"), ("UnitName", "bouncepad1"), ("SpcMatType", "bounce"), ("SpcMatData", "4")]),
    ("model", "bounce2", (-32, -16, 0), None,
     [("Model", "bouncepad"), ("UnitName", "bouncepad2"), ("SpcMatType", "bounce"), ("SpcMatData", "4")]),
    ("model", "thrust", (26, -24, 0), QUARTER_TURN,
     [("Model", "thrustpad"), ("UnitName", "thrustpad1"), ("SpcMatType", "thruste"), ("SpcMatData", "4")]),
]


def mechanics_contents():
    contents = []
    for entity_type, name, position, quaternion, values in MECHANICS_ROOM:
        attributes = [("Type", entity_type), ("Name", name), ("Pos", vec(position))]
        if quaternion:
            attributes.append(("Quat", vec(quaternion)))
        contents.append(element("Content", attributes, user_data(values, 4), indent=3))
    return contents

# --- end of mechanics room -------------------------------------------------------


class TableError(Exception):
    pass


class Portal:
    def __init__(self, face, z, piece):
        (fx, fy), direction = FACES[face]
        self.face = face
        self.position = (fx * piece.width * MODULE / 2, fy * piece.length * MODULE / 2, z)
        self.direction = direction


class Piece:
    def __init__(self, fields, where):
        if len(fields) != 9:
            raise TableError(f"{where}: expected 9 columns, found {len(fields)}")
        (self.name, self.palette, width, length, top, portals, self.portal_type, chance,
         extras) = fields
        if not self.name or len(self.name) > 29:
            raise TableError(f"{where}: a name needs 1 to 29 characters")
        try:
            self.width, self.length = int(width), int(length)
            self.top, self.chance = float(top), float(chance)
        except ValueError as error:
            raise TableError(f"{where}: {error}") from None
        if self.width < 1 or self.length < 1 or self.top < 10:
            raise TableError(f"{where}: footprint under one module or top below 10")
        self.portals = []
        for text in portals.split():
            face, _, z = text.partition("@")
            if face not in FACES:
                raise TableError(f"{where}: unknown portal face '{face}'")
            try:
                self.portals.append(Portal(face, float(z) if z else 0.0, self))
            except ValueError:
                raise TableError(f"{where}: bad portal height in '{text}'") from None
        if not self.portals:
            raise TableError(f"{where}: a piece needs a portal")
        self.user_data = []
        self.flags = set()
        # Faces without a portal that still get no wall: open drops.
        self.open_faces = set()
        # Disposal objects in a ring over the floor: (entity type, count).
        self.ring = []
        for extra in extras.split():
            if extra == "-":
                continue
            name, equals, value = extra.partition("=")
            if equals and name == "open":
                if not value or any(face not in FACES for face in value):
                    raise TableError(f"{where}: 'open' takes faces of {''.join(FACES)}, not '{value}'")
                self.open_faces |= set(value)
            elif equals and name in DISPOSAL_TYPES:
                if not value.isdigit() or not 0 < int(value) <= 32:
                    raise TableError(f"{where}: '{name}' takes a count of 1 to 32, not '{value}'")
                self.ring.append((name, int(value)))
            elif equals:
                self.user_data.append((name, value))
            elif name in ("meld", "trigger", "region", "ai", "powerups", "mechanics"):
                self.flags.add(name)
            else:
                raise TableError(f"{where}: unknown extra '{extra}'")
        if "meld" in self.flags and len(self.portals) < 2:
            raise TableError(f"{where}: a meld piece needs two portals")

    def floors(self):
        return [portal.position[2] for portal in self.portals]

    def box(self):
        hw, hl = self.width * MODULE / 2, self.length * MODULE / 2
        floors = self.floors()
        return ((-hw, -hl, min(floors + [0.0]) - FLOOR_DEPTH), (hw, hl, max(floors + [0.0]) + self.top))

    def mid_floor(self):
        floors = self.floors()
        return (min(floors) + max(floors)) / 2

    def exit_portal(self):
        return len(self.portals) - 1


def read_pieces(path):
    pieces = {}
    order = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            piece = Piece(line.split("\t"), f"{path}:{number}")
            if piece.name in pieces:
                raise TableError(f"{path}:{number}: duplicate piece '{piece.name}'")
            pieces[piece.name] = piece
            order.append(piece)
    return order


# --- track geometry -------------------------------------------------------

def rotation_between(a, b):
    """The quarter-turn rotation (2x2, rows) taking the axis direction a to b."""
    for r in (((1, 0), (0, 1)), ((0, -1), (1, 0)), ((-1, 0), (0, -1)), ((0, 1), (-1, 0))):
        if (r[0][0] * a[0] + r[0][1] * a[1], r[1][0] * a[0] + r[1][1] * a[1]) == (b[0], b[1]):
            return r
    raise TableError(f"no quarter turn takes {a} to {b}")


class Placed:
    """A piece placed on the grid: world = rotation x local + translation."""

    def __init__(self, piece, rotation, translation):
        self.piece, self.rotation, self.translation = piece, rotation, translation

    def point(self, p):
        r, t = self.rotation, self.translation
        return (r[0][0] * p[0] + r[0][1] * p[1] + t[0], r[1][0] * p[0] + r[1][1] * p[1] + t[1], p[2] + t[2])

    def direction(self, d):
        r = self.rotation
        return (r[0][0] * d[0] + r[0][1] * d[1], r[1][0] * d[0] + r[1][1] * d[1], d[2])

    def portal(self, index):
        portal = self.piece.portals[index]
        return self.point(portal.position), self.direction(portal.direction)


def hang(piece, own_portal, parent, parent_portal):
    position, direction = parent.portal(parent_portal)
    local = piece.portals[own_portal]
    rotation = rotation_between(local.direction[:2], (-direction[0], -direction[1]))
    placed = Placed(piece, rotation, (0.0, 0.0, 0.0))
    at = placed.point(local.position)
    placed.translation = (position[0] - at[0], position[1] - at[1], position[2] - at[2])
    return placed


def section_fields(section):
    return (section, {}) if isinstance(section, str) else section


def place_track(name, sections, pieces):
    """The sections placed as the fixed race layout places them (portals
    always free here), with the joins made; raises TableError on a bad
    section."""
    placed = []
    free = []
    for i, section in enumerate(sections):
        piece_name, fields = section_fields(section)
        piece = pieces.get(piece_name)
        if not piece:
            raise TableError(f"layout {name}: section {i} names no piece '{piece_name}'")
        if i == 0:
            placed.append(Placed(piece, ((1, 0), (0, 1)), (0.0, 0.0, 0.0)))
            free.append(set(range(len(piece.portals))))
            continue
        parent = fields.get("Parent", i - 1)
        if not 0 <= parent < i:
            parent = i - 1
        own = fields.get("OurPortal", 0)
        parent_portal = fields.get("ParentPortal", max(free[parent]) if free[parent] else 0)
        if parent_portal not in free[parent]:
            raise TableError(f"layout {name}: section {i} hangs on a joined portal")
        free[parent].discard(parent_portal)
        placed.append(hang(piece, own, placed[parent], parent_portal))
        free.append(set(range(len(piece.portals))) - {own})
    return placed, free


def close(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def check_track(name, sections, pieces, loop):
    placed, free = place_track(name, sections, pieces)
    cells = {}
    for i, room in enumerate(placed):
        lo, hi = room.piece.box()
        corners = [room.point((x, y, 0.0)) for x in (lo[0], hi[0]) for y in (lo[1], hi[1])]
        xs = sorted(c[0] for c in corners)
        ys = sorted(c[1] for c in corners)
        for gx in range(int(round(xs[0] / MODULE)), int(round(xs[-1] / MODULE))):
            for gy in range(int(round(ys[0] / MODULE)), int(round(ys[-1] / MODULE))):
                if (gx, gy) in cells:
                    raise TableError(f"layout {name}: sections {cells[(gx, gy)]} and {i} overlap")
                cells[(gx, gy)] = i
    if loop:
        last = placed[-1]
        exit_at, exit_dir = last.portal(max(free[-1]))
        start_at, start_dir = placed[0].portal(0)
        if not close(exit_at, start_at, 0.1) or not close(exit_dir, tuple(-c for c in start_dir), 1e-6):
            raise TableError(f"layout {name}: the track does not close ({exit_at} against {start_at})")
    return placed


def level_shot(placed):
    """A view from beyond the track's first corner over its middle."""
    xs, ys, zs = [], [], []
    for room in placed:
        lo, hi = room.piece.box()
        for corner in ((lo[0], lo[1], lo[2]), (hi[0], hi[1], hi[2])):
            x, y, z = room.point(corner)
            xs.append(x)
            ys.append(y)
            zs.append(z)
    position = (min(xs) - MODULE, min(ys) - MODULE, max(zs) + 2 * MODULE)
    centre = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2, (min(zs) + max(zs)) / 2)
    d = tuple(c - p for c, p in zip(centre, position))
    length = math.sqrt(sum(c * c for c in d))
    return position, tuple(c / length for c in d)


# --- writing --------------------------------------------------------------

def num(value):
    text = f"{value:.4f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def vec(values):
    return " ".join(num(v) for v in values)


def element(name, attributes, children=None, indent=1):
    pad = "  " * indent
    attrs = "".join(f" {key}={quoteattr(str(value))}" for key, value in attributes)
    if not children:
        return f"{pad}<{name}{attrs}/>\n"
    return f"{pad}<{name}{attrs}>\n" + "".join(children) + f"{pad}</{name}>\n"


def user_data(entries, indent):
    return [element("UserData", [("Type", name), ("Value", value)], indent=indent) for name, value in entries]


def document(root, comment, body):
    return f'<?xml version="1.0" ?>\n<!-- {comment} -->\n<{root}>\n' + "".join(body) + f"</{root}>\n"


def entity_types():
    body = []
    for name, fields, data in ENTITY_TYPES:
        children = [element("UserDataInfo", [("Name", field)],
                            [element("Info", [("Type", "Default"), ("Value", "")], indent=3)], indent=2)
                    for field in fields]
        body.append(element("EntityType", [("Name", name), ("UserType", name)],
                            children + user_data(data, 2)))
    for name in VOLUME_TYPES:
        body.append(element("VolumeType", [("Name", name), ("UserType", name)]))
    return document("Definitions", "Entity and volume types. Generated by tools/leveldata.", body)


# The ring of disposal objects: radius as a share of the floor's half width,
# height above the middle floor.
RING_RADIUS_SHARE = 0.5
RING_HEIGHT = 2.0


def ring_contents(piece):
    """The piece's disposal objects spread evenly round a ring, each kind
    after the other."""
    kinds = [DISPOSAL_TYPES[name] for name, count in piece.ring for _ in range(count)]
    radius = RING_RADIUS_SHARE * min(piece.width, piece.length) * MODULE / 2
    z = piece.mid_floor() + RING_HEIGHT
    contents = []
    for i, unit_type in enumerate(kinds):
        angle = 2 * math.pi * i / len(kinds)
        contents.append(element("Content", [("Type", unit_type), ("Name", unit_type),
                                            ("Pos", vec((radius * math.cos(angle), radius * math.sin(angle), z)))],
                                indent=3))
    return contents


# The computer drivers' node at a piece's centre: on a one-module road it is
# reached anywhere across the road (the spawn points lie up to 14 off the
# middle; a node they must steer to first sends them into the wall); wider
# floors keep a small one.
AI_NODE_RADIUS_ROAD = MODULE / 2
AI_NODE_RADIUS_FLOOR = 8.0


def ai_node_radius(piece):
    return AI_NODE_RADIUS_ROAD if piece.width == 1 and piece.length == 1 else AI_NODE_RADIUS_FLOOR


def room_type(piece):
    lo, hi = piece.box()
    children = [element("Chance", [("Value", num(piece.chance))], indent=2),
                element("Obstruction", [("Type", "AABox"), ("Min", vec(lo)), ("Max", vec(hi))], indent=2)]
    if "region" in piece.flags:
        floor = min(piece.floors())
        children.append(element("Region", [("Type", "AABox"),
                                           ("Min", vec((lo[0] + 4, lo[1] + 4, floor))),
                                           ("Max", vec((hi[0] - 4, hi[1] - 4, floor + 2)))], indent=2))
    for portal in piece.portals:
        children.append(element("Portal", [("Pos", vec(portal.position)), ("Dir", vec(portal.direction)),
                                           ("Up", "0 0 1"), ("Type", piece.portal_type)], indent=2))
    if "meld" in piece.flags:
        first, last = piece.portals[0].position, piece.portals[-1].position
        length = math.sqrt(sum((a - b) ** 2 for a, b in zip(first, last)))
        children.append(element("Meld", [("Axis", "0 1 0"), ("Dist", num(length))], indent=2))
    children += user_data(piece.user_data, 2)
    contents = [element("Content", [("Type", "model"), ("Name", "model"), ("Model", piece.name)], indent=3)]
    mid = piece.mid_floor()
    if "trigger" in piece.flags:
        contents.append(element("Content", [("Type", "tracktrigger"), ("Name", "trigger"),
                                            ("Pos", vec((0, 0, 5))), ("Extents", vec((hi[0], 2, 5)))], indent=3))
    if "ai" in piece.flags:
        contents.append(element("Content", [("Type", "trackai"), ("Name", "ai"), ("Pos", vec((0, 0, mid + 1)))],
                                user_data([("Radius", num(ai_node_radius(piece))), ("Stage", "0")], 4), indent=3))
    if "powerups" in piece.flags:
        contents.append(element("Content", [("Type", "spawn_powerup_mystery"), ("Name", "powerups"),
                                            ("Pos", vec((0, 0, mid + 10))),
                                            ("Extents", vec((hi[0] - 10, hi[1] - 10, 1)))],
                                user_data([("SpawnCount", "4"), ("SpawnDelay", "5"), ("InitialDelay", "2"),
                                           ("RandomRange", "20")], 4), indent=3))
    if "mechanics" in piece.flags:
        contents += mechanics_contents()
    contents += ring_contents(piece)
    children.append(element("Contents", [], contents, indent=2))
    attributes = [("Name", piece.name), ("UserType", piece.name)]
    if "meld" in piece.flags:
        attributes.append(("Meld", "true"))
    return element("RoomType", attributes, children)


def room_types(pieces, prefix):
    body = [room_type(piece) for piece in pieces if piece.name.split("_")[0] == prefix]
    return document("Definitions", f"Room types '{prefix}_*'. Generated by tools/leveldata.", body)


# Palette groups' user data: the builder's model menu offers the props of
# "ExtraModelList" first (one group names them, so each is listed once).
PALETTE_USER_DATA = {
    "basick": [("ExtraModelList", "basicg_ball1 basicg_block1 basicg_cyl1 basicg_pyr1 ramp bouncepad thrustpad crate")],
}


def palettes(pieces):
    groups = []
    for piece in pieces:
        if piece.palette != "-" and piece.palette not in groups:
            groups.append(piece.palette)
    body = []
    for group in groups:
        # The builder shows "LevelBuilder/piece_<Image>" labelled with the
        # locale text "lvlbld_piece_<name>"; the group's name is a key too.
        children = [element("Piece", [("Type", p.name), ("Image", p.name), ("Text", "lvlbld_piece_" + p.name)],
                            indent=2)
                    for p in pieces if p.palette == group]
        children += user_data(PALETTE_USER_DATA.get(group, ()), 2)
        body.append(element("EditorHelper", [("Name", group + "_palette")], children))
    return document("Definitions", "Level-builder palette groups. Generated by tools/leveldata.", body)


def layouts():
    body = []
    for name, game_types, _, sections in FIXED_LAYOUTS:
        children = []
        for i, section in enumerate(sections):
            piece_name, fields = section_fields(section)
            attributes = [("Name", piece_name)] + [(key, value) for key, value in fields.items()
                                                   if key not in SECTION_USER_DATA]
            data = [("CheckPointOrder", str(i))] + [(key, str(fields[key])) for key in SECTION_USER_DATA
                                                    if key in fields]
            children.append(element("Section", attributes, user_data(data, 3), indent=2))
        body.append(element("Layout", [("Name", name), ("Class", "RMFixedRaceLayout"), ("GameTypes", game_types)],
                            children))
    for name, layout_class, attributes in OTHER_LAYOUTS:
        body.append(element("Layout", [("Name", name), ("Class", layout_class)] + list(attributes.items())))
    return document("Definitions", "Layouts. Generated by tools/leveldata.", body)


def camera_nodes(stem):
    """The level's camera nodes as "x y z dx dy dz" joined by ";", "-" for none."""
    nodes = []
    for position, target in CAMERA_PATHS.get(stem, []):
        d = tuple(t - p for t, p in zip(target, position))
        length = math.sqrt(sum(c * c for c in d))
        if length == 0 or math.hypot(d[0], d[1]) == 0:
            raise TableError(f"{stem}: a camera node looks nowhere or straight down")
        nodes.append(vec(position + tuple(c / length for c in d)))
    return ";".join(nodes) if nodes else "-"


def bake_list(tracks):
    lines = ["# stem\tlayout\tseed\tgame types\tdefault game type\tlevel-shot position\tlevel-shot direction"
             "\tcamera nodes\n"]
    for stem, layout, seed, game_types, default in BAKED_LEVELS:
        position, direction = level_shot(tracks[layout])
        lines.append(f"{stem}\t{layout}\t{seed}\t{game_types}\t{default}\t{vec(position)}\t{vec(direction)}"
                     f"\t{camera_nodes(stem)}\n")
    return "".join(lines)


def check_legs(name, sections, pieces):
    """On a closed track a driver takes the shorter way round: every leg
    between successive checkpoints must be shorter forward than back."""
    marks = [i for i, section in enumerate(sections)
             if any(key == "CheckPoint" for key, _ in pieces[section_fields(section)[0]].user_data)]
    for a, b in zip(marks, marks[1:] + marks[:1]):
        forward = (b - a) % len(sections)
        if forward * 2 >= len(sections):
            raise TableError(f"layout {name}: the leg from section {a} to {b} is not shorter forward")


def check(pieces):
    by_name = {piece.name: piece for piece in pieces}
    tracks = {}
    for name, _, loop, sections in FIXED_LAYOUTS:
        tracks[name] = check_track(name, sections, by_name, loop)
        if loop:
            check_legs(name, sections, by_name)
    for stem, layout, *_ in BAKED_LEVELS:
        if layout not in tracks:
            raise TableError(f"baked level {stem} names no fixed layout '{layout}'")
        camera_nodes(stem)
    return tracks


def write_atomic(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".leveldata-")
    try:
        # mkstemp makes the file private; the game folder is read by every user.
        os.fchmod(handle, 0o644)
        with os.fdopen(handle, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
        # mkstemp makes the file private; game folder files are 0644.
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def generate(pieces, folder, bake_path):
    tracks = check(pieces)
    files = {"entities.rdef": entity_types(), "palette.rcfg": palettes(pieces), "layouts.rmap": layouts()}
    for prefix in sorted({piece.name.split("_")[0] for piece in pieces}):
        files[f"rooms_{prefix}.rdef"] = room_types(pieces, prefix)
    for name, text in files.items():
        write_atomic(os.path.join(folder, name), text)
    if bake_path:
        write_atomic(bake_path, bake_list(tracks))


def main(argv):
    if len(argv) == 2 and argv[1] == "baked":
        for stem, *_ in BAKED_LEVELS:
            print(f"{stem}.rlvl")
        return 0
    if len(argv) >= 4 and argv[1] == "generate":
        command = "generate"
    elif len(argv) == 3 and argv[1] == "check":
        command = "check"
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        pieces = read_pieces(argv[2])
        if command == "check":
            check(pieces)
        else:
            generate(pieces, argv[3], argv[4] if len(argv) > 4 else None)
    except (OSError, TableError) as error:
        print(f"leveldata: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
