#!/usr/bin/env python3
"""Checks of the level piece models: joined pieces' floor borders meet
vertex for vertex on every join of the fixed layouts, every piece stays in
its obstruction box and covers its footprint once, and pieces the generator
has no shape for are refused by name."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xmodels  # noqa: E402
from xmodels import leveldata  # noqa: E402

PIECES = leveldata.read_pieces(xmodels.PIECE_TABLE)
BY_NAME = {piece.name: piece for piece in PIECES}
EPS = 1e-4


def floor_border(room, portal_index):
    """World points of the room's floor vertices on the stretch of the face
    the portal opens, rounded."""
    piece = room.piece
    mesh = xmodels.piece_mesh(piece)
    hw, hl = xmodels.piece_half(piece)
    portal = piece.portals[portal_index]
    fx, fy = portal.direction[0], portal.direction[1]
    points = set()
    for face, floor in zip(mesh.faces, mesh.floor):
        if not floor:
            continue
        for index in face:
            x, y, z = mesh.positions[index]
            on_face = abs(x - fx * hw) < EPS if fx else abs(y - fy * hl) < EPS
            along = y - portal.position[1] if fx else x - portal.position[0]
            if on_face and abs(along) <= leveldata.MODULE / 2 + EPS:
                points.add(tuple(round(c, 3) + 0.0 for c in room.point((x, y, z))))
    return points


def joins(placed):
    """(room, portal, room, portal) of every two portals that meet."""
    found = []
    for a in range(len(placed)):
        for b in range(a + 1, len(placed)):
            for pa in range(len(placed[a].piece.portals)):
                for pb in range(len(placed[b].piece.portals)):
                    at_a, dir_a = placed[a].portal(pa)
                    at_b, dir_b = placed[b].portal(pb)
                    if leveldata.close(at_a, at_b, EPS) and leveldata.close(dir_a, tuple(-c for c in dir_b), EPS):
                        found.append((a, pa, b, pb))
    return found


def triangles(mesh, face):
    p = [mesh.positions[i] for i in face]
    return [(p[0], p[i], p[i + 1]) for i in range(1, len(p) - 1)]


def signed_area(tri):
    a, b, c = tri
    return ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2


class PieceModels(unittest.TestCase):
    def test_joined_floors_share_their_border_vertices(self):
        for name, _, loop, sections in leveldata.FIXED_LAYOUTS:
            placed = leveldata.check_track(name, sections, BY_NAME, loop)
            found = joins(placed)
            self.assertGreaterEqual(len(found), len(placed) - 1, name)
            for a, pa, b, pb in found:
                with self.subTest(layout=name, rooms=(placed[a].piece.name, placed[b].piece.name)):
                    border_a, border_b = floor_border(placed[a], pa), floor_border(placed[b], pb)
                    steps = int(leveldata.MODULE / xmodels.PIECE_BORDER_STEP)
                    self.assertEqual(len(border_a), steps + 1)
                    self.assertEqual(border_a, border_b)

    def test_pieces_stay_in_their_box_and_cover_their_footprint_once(self):
        for piece in PIECES:
            with self.subTest(piece=piece.name):
                mesh = xmodels.piece_mesh(piece)
                lo, hi = piece.box()
                for p in mesh.positions:
                    self.assertTrue(all(lo[k] - EPS <= p[k] <= hi[k] + EPS for k in range(3)), p)
                area = 0.0
                for face, floor in zip(mesh.faces, mesh.floor):
                    n = xmodels.face_normal(mesh.positions, face)
                    if floor:
                        self.assertGreater(n[2], 0.5)
                        for tri in triangles(mesh, face):
                            self.assertGreater(signed_area(tri), 1e-6)
                            area += signed_area(tri)
                hw, hl = xmodels.piece_half(piece)
                self.assertAlmostEqual(area, 4 * hw * hl, places=3)
                self.assertLessEqual(sum(len(f) - 2 for f in mesh.faces), 300)

    def test_materials_name_shipped_surfaces(self):
        with open(os.path.join(HERE, "..", "..", "Source", "Physics", "PhysicsNames.cpp")) as source:
            text = source.read()
        table = text[text.index("kSurfaceMaterials[]"):]
        table = table[:table.index("};")]
        surfaces = set(re.findall(r'\{"(\w+)",', table))
        self.assertIn("concrete", surfaces)
        for name, _, texture in xmodels.PIECE_MATERIALS.values():
            match = re.fullmatch(r"Material__\d+_(\w+)", name)
            self.assertTrue(match, name)
            self.assertIn(match.group(1), surfaces, name)

    def test_the_meld_piece_is_cut_along_its_length(self):
        meld = [piece for piece in PIECES if "meld" in piece.flags]
        self.assertTrue(meld)
        for piece in meld:
            mesh = xmodels.piece_mesh(piece)
            hl = xmodels.piece_half(piece)[1]
            ys = {round(p[1], 3) for p in mesh.positions}
            rows = int(round(2 * hl / xmodels.PIECE_BORDER_STEP))
            self.assertTrue(all(round(-hl + i * xmodels.PIECE_BORDER_STEP, 3) in ys for i in range(rows + 1)))

    def test_pieces_without_a_shape_are_refused_by_name(self):
        cases = [
            ("tilted", "1\t1\t14\tS N E@5", "different heights"),
            ("bent_wide", "2\t1\t14\tS W", "square footprint"),
        ]
        for name, shape, message in cases:
            with self.subTest(case=name):
                width, length, top, portals = shape.split("\t")
                piece = leveldata.Piece([name, "-", width, length, top, portals, "road", "1", "-"], "row")
                with self.assertRaises(xmodels.PieceError) as caught:
                    xmodels.piece_model(piece)
                self.assertIn("'%s'" % name, str(caught.exception))
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
