#!/usr/bin/env python3
"""The shipped item categories, item types and character unit info types.

    items.py list                 the files written, relative to the game folder
    items.py generate FOLDER      writes them below FOLDER (the game folder)
    items.py check                checks the tables; exit status 1 on a fault

The output depends on nothing but this file (and, for the check, the unit
types of tools/units/units.py).
"""
import os
import sys
from xml.sax.saxutils import quoteattr

# The item property table of the game, in its order.
PROPERTIES = ["FirePeriod", "ReloadPeriod", "MinDamage", "MaxDamage"]
MAX_PROPERTIES = 8
MAX_ITEM_SIZE = 15
ITEM_NAME_LENGTH = 16
UNIT_INFO_NAME_LENGTH = 20
MAX_STASH_SIZE = 255
# The levels for which some type has rank distance 0.
LEVELS = range(0, 31)

# (name, parent, size or None to inherit, own properties)
CATEGORIES = [
    ("Item", None, (1, 1), []),
    ("Weapon", "Item", None, ["FirePeriod", "ReloadPeriod", "MinDamage", "MaxDamage"]),
    ("Gun", "Weapon", (2, 1), []),
    ("Cannon", "Weapon", (3, 2), []),
    ("Armour", "Item", (2, 2), []),
    ("Junk", "Item", None, []),
]

# (name, category, (rank min, rank max), size or None, {property: value}).
# Files and packets store an item's type as its index here: new types go at
# the end, and RELEASED_TYPES below lists the order already shipped.
TYPES = [
    ("pistol", "Gun", (0, 6), None,
     {"FirePeriod": 0.5, "ReloadPeriod": 1.5, "MinDamage": 4, "MaxDamage": 7}),
    ("smg", "Gun", (4, 11), None,
     {"FirePeriod": 0.12, "ReloadPeriod": 2.0, "MinDamage": 3, "MaxDamage": 5}),
    ("rifle", "Gun", (9, 17), (3, 1),
     {"FirePeriod": 0.8, "ReloadPeriod": 2.5, "MinDamage": 14, "MaxDamage": 20}),
    ("shotgun", "Gun", (12, 19), None,
     {"FirePeriod": 1.0, "ReloadPeriod": 3.0, "MinDamage": 18, "MaxDamage": 30}),
    ("autocannon", "Cannon", (18, 26), None,
     {"FirePeriod": 0.25, "ReloadPeriod": 4.0, "MinDamage": 20, "MaxDamage": 28}),
    ("railgun", "Cannon", (24, 30), None,
     {"FirePeriod": 2.5, "ReloadPeriod": 5.0, "MinDamage": 60, "MaxDamage": 90}),
    ("plate_light", "Armour", (0, 14), None, {}),
    ("plate_heavy", "Armour", (13, 30), None, {}),
    ("scrap", "Junk", (0, 30), None, {}),
]
RELEASED_TYPES = ["pistol", "smg", "rifle", "shotgun", "autocannon", "railgun", "plate_light", "plate_heavy",
                  "scrap"]

# (name, unit, vehicle, cost, stash, slot categories, health)
UNIT_INFO_TYPES = [
    ("jeep", "porsche", True, 1000, (4, 3), ["Weapon", "Armour"],
     {"Shields": 50, "Armour": 100, "Health": 100, "ArmourProtection": 0.5}),
    ("jeep_heavy", "porsche", True, 2500, (5, 4), ["Weapon", "Weapon", "Armour"],
     {"Shields": 80, "Armour": 200, "Health": 150, "ArmourProtection": 0.6}),
    ("driver", "human", False, 0, (2, 2), ["Gun"],
     {"Health": 100, "ArmourProtection": 0.5}),
]


def number(value):
    return ("%g" % value) if isinstance(value, float) else str(value)


def attributes(pairs):
    return "".join(" %s=%s" % (k, quoteattr(str(v))) for k, v in pairs)


def categories_file():
    lines = ['<?xml version="1.0"?>\n', "<ItemCategories>\n"]
    for name, parent, size, properties in CATEGORIES:
        pairs = [("Name", name)]
        if parent:
            pairs.append(("Parent", parent))
        if size:
            pairs += [("XSize", size[0]), ("YSize", size[1])]
        if properties:
            lines.append("  <ItemCategory%s>\n" % attributes(pairs))
            lines += ["    <Property%s/>\n" % attributes([("Name", p)]) for p in properties]
            lines.append("  </ItemCategory>\n")
        else:
            lines.append("  <ItemCategory%s/>\n" % attributes(pairs))
    lines.append("</ItemCategories>\n")
    return "".join(lines)


def types_file():
    lines = ['<?xml version="1.0"?>\n', "<ItemTypes>\n"]
    for name, category, rank, size, values in TYPES:
        pairs = [("Name", name), ("Category", category), ("Rank", "%d %d" % rank)]
        if size:
            pairs.append(("Size", "%d %d" % size))
        if values:
            lines.append("  <ItemType%s>\n" % attributes(pairs))
            lines += ["    <Property%s/>\n" % attributes([("Name", p), ("Value", number(v))])
                      for p, v in values.items()]
            lines.append("  </ItemType>\n")
        else:
            lines.append("  <ItemType%s/>\n" % attributes(pairs))
    lines.append("</ItemTypes>\n")
    return "".join(lines)


def unit_info_file():
    lines = ['<?xml version="1.0"?>\n', "<CharacterUnitInfoTypes>\n"]
    for name, unit, vehicle, cost, stash, slots, health in UNIT_INFO_TYPES:
        pairs = [("Name", name), ("Unit", unit), ("IsVehicle", "true" if vehicle else "false"), ("Cost", cost)]
        lines.append("  <CharacterUnitInfoType%s>\n" % attributes(pairs))
        lines.append("    <Stash%s/>\n" % attributes([("XSize", stash[0]), ("YSize", stash[1])]))
        lines.append("    <Equip>\n")
        lines += ["      <Slot%s/>\n" % attributes([("Name", s)]) for s in slots]
        lines.append("    </Equip>\n")
        lines.append("    <Health%s/>\n" % attributes([(k, number(v)) for k, v in health.items()]))
        lines.append("  </CharacterUnitInfoType>\n")
    lines.append("</CharacterUnitInfoTypes>\n")
    return "".join(lines)


def files():
    yield "item/itemcategories.xml", categories_file()
    yield "item/itemtypes.xml", types_file()
    yield "game/characterunitinfotypes.xml", unit_info_file()


def unit_type_names():
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "units"))
    import units  # noqa: E402
    return {name[:-4] for name, _ in units.files() if name != "unitlist.xml"}


def check():
    faults = []
    sizes = {}
    properties = {}
    for name, parent, size, own in CATEGORIES:
        if len(name) > ITEM_NAME_LENGTH:
            faults.append("category %s: name longer than %d" % (name, ITEM_NAME_LENGTH))
        if name in sizes:
            faults.append("category %s: listed twice" % name)
        if parent is not None and parent not in sizes:
            faults.append("category %s: parent %s does not come before it" % (name, parent))
        inherited = sizes.get(parent, (1, 1))
        sizes[name] = size or inherited
        properties[name] = properties.get(parent, []) + own
        if not all(1 <= s <= MAX_ITEM_SIZE for s in sizes[name]):
            faults.append("category %s: size %r outside 1..%d" % (name, sizes[name], MAX_ITEM_SIZE))
        if len(properties[name]) > MAX_PROPERTIES:
            faults.append("category %s: more than %d properties" % (name, MAX_PROPERTIES))
        faults += ["category %s: unknown property %s" % (name, p) for p in own if p not in PROPERTIES]
    names = [t[0] for t in TYPES]
    if names[:len(RELEASED_TYPES)] != RELEASED_TYPES:
        faults.append("item types: the released order %r is not kept at the start" % RELEASED_TYPES)
    if len(set(names)) != len(names):
        faults.append("item types: a name is listed twice")
    for name, category, rank, size, values in TYPES:
        if len(name) > ITEM_NAME_LENGTH:
            faults.append("type %s: name longer than %d" % (name, ITEM_NAME_LENGTH))
        if category not in sizes:
            faults.append("type %s: unknown category %s" % (name, category))
            continue
        if rank[0] > rank[1]:
            faults.append("type %s: rank %r runs backwards" % (name, rank))
        if not all(1 <= s <= MAX_ITEM_SIZE for s in size or sizes[category]):
            faults.append("type %s: size outside 1..%d" % (name, MAX_ITEM_SIZE))
        faults += ["type %s: property %s not relevant for %s" % (name, p, category)
                   for p in values if p not in properties[category]]
    faults += ["level %d: no item type of rank distance 0" % level for level in LEVELS
               if not any(r[0] <= level <= r[1] for _, _, r, _, _ in TYPES)]
    units = unit_type_names()
    seen = set()
    for name, unit, _, cost, stash, slots, _ in UNIT_INFO_TYPES:
        if len(name) > UNIT_INFO_NAME_LENGTH or len(unit) > UNIT_INFO_NAME_LENGTH:
            faults.append("unit info type %s: name or unit longer than %d" % (name, UNIT_INFO_NAME_LENGTH))
        if name in seen:
            faults.append("unit info type %s: listed twice (its equip type would exist already)" % name)
        seen.add(name)
        if unit not in units:
            faults.append("unit info type %s: unit %s is no unit type of units.py" % (name, unit))
        if not all(0 <= s <= MAX_STASH_SIZE for s in stash):
            faults.append("unit info type %s: stash outside 0..%d" % (name, MAX_STASH_SIZE))
        faults += ["unit info type %s: slot %s is no category" % (name, s) for s in slots if s not in sizes]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(temporary, path)


def main(argv):
    if len(argv) == 2 and argv[1] == "list":
        for name, _ in files():
            print(name)
        return 0
    if len(argv) == 3 and argv[1] == "generate":
        for name, text in files():
            write(os.path.join(argv[2], name), text)
        return 0
    if len(argv) == 2 and argv[1] == "check":
        return check()
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
