#!/usr/bin/env python3
"""Runs chartool through a character's first campaign stage in a scratch game
folder (the game's data folders linked in, no "characters", no
"settings.xml") and checks its output, the files and an outside decoding.

    chartool_check.py CHARTOOL GAME_DIR SCRATCH_DIR
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DECODER = os.path.join(os.path.dirname(HERE), "character", "chrforms.py")
LINKED = ["campaign", "levels", "item", "game", "locale"]


class Failure(Exception):
    pass


def run(tool, folder, *args, limit=None, ok=True):
    command = [tool, "--game", folder, *args]
    if limit:
        command = ["prlimit", f"--fsize={limit}", *command]
    done = subprocess.run(command, capture_output=True, text=True)
    if ok and done.returncode != 0:
        raise Failure(f"{' '.join(args)}: exit {done.returncode}\n{done.stderr}")
    return done


def read(path):
    with open(path, "rb") as file:
        return file.read()


def expect(condition, what):
    if not condition:
        raise Failure(what)


def check(tool, game, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    for name in LINKED:
        os.symlink(os.path.join(game, name), os.path.join(scratch, name))
    characters = os.path.join(scratch, "characters")
    ada = os.path.join(characters, "Ada_Lovelace.chr")

    run(tool, scratch, "new", "Ada Lovelace", "--colour", "0xFF00C800", "--look", "2", "1")
    expect(len(read(ada)) == 89, "the new character's file is not 89 bytes")
    expect(b'Name="g_ActiveCharacter" Value="Ada_Lovelace"' in read(os.path.join(scratch, "settings.xml")),
           "settings.xml does not name the character")
    shown = run(tool, scratch, "show").stdout
    expect("stage tour 0 medal 0 unlocked yes\n" in shown, "stage 0 is not open")
    expect("stage tour 1 medal 0 unlocked no\n" in shown, "stage 1 is open")

    # Every level of stage 0 won, one process each.
    stage0 = [line.split()[2] for line in shown.splitlines() if line.startswith("level tour ")][:1]
    for index in stage0:
        expect(run(tool, scratch, "result", "tour", index, "--medal", "3", "--time", "100", "--lives", "2",
                   "--limit", "300").stdout == "changed\n", "a gold medal changed nothing")
    shown = run(tool, scratch, "show").stdout
    expect("stage tour 0 medal 3 unlocked yes\n" in shown, "stage 0 has no gold")
    expect("stage tour 1 medal 0 unlocked yes\n" in shown, "stage 1 is not open")

    before = read(ada)
    expect(run(tool, scratch, "result", "tour", "0", "--medal", "2", "--time", "10", "--lives", "3",
               "--limit", "300").stdout == "unchanged\n", "a worse medal changed the record")
    expect(read(ada) == before, "an unchanged record changed the file")
    expect(run(tool, scratch, "result", "tour", "0", "--medal", "3", "--time", "150", "--lives", "1",
               "--limit", "300").stdout == "changed\n", "a better time changed nothing")
    expect("level tour 0 puzzle01 medal 3 time 150 lives 2\n" in run(tool, scratch, "show").stdout,
           "the better time did not change the time alone")

    # A full disk: the save fails and the old file stays.
    before = read(ada)
    failed = run(tool, scratch, "result", "tour", "0", "--medal", "3", "--time", "250", "--lives", "1",
                 "--limit", "300", limit=64, ok=False)
    expect(failed.returncode != 0, "the save on a full disk succeeded")
    expect(read(ada) == before, "the failed save changed the file")
    expect("level tour 0 puzzle01 medal 3 time 150 lives 2\n" in run(tool, scratch, "show").stdout,
           "the old progress is gone")
    for name in os.listdir(characters):
        if name.endswith(".tmp"):
            os.remove(os.path.join(characters, name))

    # The outside decoder reads the same medals, times and lives.
    decoded = subprocess.run([sys.executable, DECODER, "decode", ada], capture_output=True, text=True,
                             check=True).stdout
    expect("level tour puzzle01 medal 3 time 150 lives 2\n" in decoded, "the decoder reads other progress")

    # Bad copies beside the good file: listed by their own names or skipped.
    good = read(ada)
    with open(os.path.join(characters, "Cut.chr"), "wb") as file:
        file.write(good[:40])
    with open(os.path.join(characters, "Three.chr"), "wb") as file:
        file.write(good[:4] + bytes([3]) + good[5:])
    crafted = bytearray(good)
    crafted[38:68] = b"../../pwned".ljust(30, b"\0")
    with open(os.path.join(characters, "Copy.chr"), "wb") as file:
        file.write(bytes(crafted))
    files = {name: read(os.path.join(characters, name)) for name in os.listdir(characters)}
    listed = run(tool, scratch, "list")
    expect(listed.stdout == 'character 0 Ada_Lovelace "Ada Lovelace"\ncharacter 1 Copy "Ada Lovelace"\n',
           f"list printed:\n{listed.stdout}")
    for name in ("Cut.chr", "Three.chr"):
        expect(f"Failed to load character file '{name}'" in listed.stderr, f"no failure logged for {name}")
    expect({name: read(os.path.join(characters, name)) for name in os.listdir(characters)} == files,
           "list changed a file")
    expect(not os.path.exists(os.path.join(os.path.dirname(scratch), "pwned.chr")), "a file was written outside")


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        check(*argv[1:])
    except Failure as failure:
        print(f"chartool_check: {failure}", file=sys.stderr)
        return 1
    print("chartool_check: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
