#!/usr/bin/env python3
"""Golden character files, encoded from the record and campaign-progress
tables on their own (apart from the game code), for the character tests.

    chrforms.py generate FOLDER   writes the golden files into FOLDER
    chrforms.py compare FOLDER    exit status 1 when FOLDER differs from what
                                  generate writes
    chrforms.py decode FILE       prints a character file's fields

Besides the ".chr" files, FOLDER gets "campaigns.xml": the campaigns the
progress in them belongs to.
"""
import filecmp
import os
import struct
import sys
import tempfile

NAME_FIELD = 30
MASK_ALL = 0xFFFFFFFF
RECORD_VERSION = 2
BLOCK_VERSION = 2
GROUP_LOOK, GROUP_HELD, GROUP_LEVEL, GROUP_CASH, GROUP_CURRENT, GROUP_CAMPAIGNS, GROUP_UNITS = (
    0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40)

# Campaign name -> level names, in campaign order (one stage each level).
CAMPAIGNS = {
    "golden_a": ["alpha", "beta", "gamma"],
    "golden_b": ["delta", "epsilon"],
}


def name_field(text):
    data = text.encode("utf-8")[:NAME_FIELD - 1]
    return data + b"\0" * (NAME_FIELD - len(data))


def short_string(text):
    data = text.encode("utf-8") + b"\0"
    return struct.pack("<B", len(data)) + data


def progress_block(campaign, levels):
    """levels: (medal, time value, lives left) per level of the campaign."""
    out = struct.pack("<i", BLOCK_VERSION) + short_string(campaign) + struct.pack("<B", len(levels))
    for name, (medal, time, lives) in zip(CAMPAIGNS[campaign], levels):
        out += short_string(name) + struct.pack("<BfB", medal, time, lives)
    return out


def record(name, file_name, colour=0, appearance=0, medal=0, level=1, cash=2000, held=b"\0", current=-1,
           campaigns=()):
    out = struct.pack("<I", MASK_ALL)
    out += struct.pack("<i", RECORD_VERSION) + name_field(name) + name_field(file_name)
    out += struct.pack("<III", colour, appearance, medal)
    out += struct.pack("<B", level) + struct.pack("<H", cash)
    out += held
    out += struct.pack("<H", current + 1)
    out += struct.pack("<H", len(campaigns)) + b"".join(progress_block(c, levels) for c, levels in campaigns)
    out += struct.pack("<B", 0)
    return out


ADA = dict(name="Ada Lovelace", file_name="Ada_Lovelace", colour=0xFF00C800, appearance=0x00020001)
GOLDENS = {
    "new.chr": record(**ADA),
    "held.chr": record(**ADA, held=bytes([0x23, 0x07])),
    "campaign.chr": record(**ADA, current=0,
                           campaigns=[("golden_a", [(3, 12.5, 2), (2, 40.0, 1), (0, -1.0, 0)])]),
    "two.chr": record(**ADA, current=1,
                      campaigns=[("golden_a", [(1, 0.0, 3), (0, -1.0, 0), (0, -1.0, 0)]),
                                 ("golden_b", [(3, 7.25, 4), (2, 0.0, 0)])]),
    "longname.chr": record(name="N" * 30, file_name="N" * 29),
}


def campaigns_xml():
    lines = ["<Campaigns>"]
    for campaign, levels in CAMPAIGNS.items():
        lines.append(f'  <Campaign Name="{campaign}" DefaultGameRules="race_lap1">')
        lines.extend(f'    <Stage><Level LevelName="{level}"/></Stage>' for level in levels)
        lines.append("  </Campaign>")
    lines.append("</Campaigns>")
    return "\n".join(lines) + "\n"


def files():
    out = {name: data for name, data in GOLDENS.items()}
    out["campaigns.xml"] = campaigns_xml().encode("utf-8")
    return out


def generate(folder):
    os.makedirs(folder, exist_ok=True)
    for name, data in files().items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def compare(folder):
    with tempfile.TemporaryDirectory() as scratch:
        generate(scratch)
        stale = [name for name in files()
                 if not os.path.exists(os.path.join(folder, name))
                 or not filecmp.cmp(os.path.join(scratch, name), os.path.join(folder, name), shallow=False)]
    for name in stale:
        print(f"chrforms: {name} differs from what generate writes", file=sys.stderr)
    return 1 if stale else 0


def decode(path):
    """Prints the fields of a file with every mask bit set."""
    data = open(path, "rb").read()
    at = 0

    def take(fmt):
        nonlocal at
        values = struct.unpack_from(fmt, data, at)
        at += struct.calcsize(fmt)
        return values if len(values) > 1 else values[0]

    def text(size):
        nonlocal at
        raw = data[at:at + size]
        at += size
        return raw.split(b"\0", 1)[0].decode("utf-8", "replace")

    mask, version = take("<Ii")
    print(f"mask 0x{mask:08X} version {version}")
    print(f'name "{text(NAME_FIELD)}" file "{text(NAME_FIELD)}"')
    colour, appearance, medal = take("<III")
    level, cash = take("<B"), take("<H")
    print(f"colour 0x{colour:08X} appearance 0x{appearance:08X} medal {medal} level {level} cash {cash}")
    first = take("<B")
    if first:
        print(f"held item size 0x{first:02X} type {take('<B')}")
    print(f"current campaign {take('<H') - 1}")
    for _ in range(take("<H")):
        block_version = take("<i")
        campaign = text(take("<B"))
        print(f"campaign {campaign} version {block_version}")
        for _ in range(take("<B")):
            name = text(take("<B"))
            medal, time, lives = take("<BfB")
            print(f"level {campaign} {name} medal {medal} time {time:g} lives {lives}")
    print(f"units {take('<B')}")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] in ("generate", "compare", "decode"):
        if argv[1] == "generate":
            generate(argv[2])
            return 0
        return compare(argv[2]) if argv[1] == "compare" else decode(argv[2])
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
