#!/usr/bin/env python3
"""The locale table: generates a locale file from it, and checks that every
locale key the game code looks up is in it.

  locale_table.py generate TABLE OUTPUT
  locale_table.py check TABLE SOURCE_FOLDER...

The table holds one text per line: the key, a tab, the text. Lines that are
empty or start with '#' are skipped; "\\n" in a text is a line break.
"""

import os
import re
import sys
import tempfile
from xml.sax.saxutils import quoteattr

KEY_PATTERN = re.compile(r"^[a-z0-9_]+$")

# Lookups whose first argument is a literal key.
LOOKUP_PATTERN = re.compile(
    r'\b(?:GetLocalisedText|FindLocalisedText|LocaleManager\s*->\s*(?:GetText|FindText))'
    r'\s*\(\s*"((?:[^"\\]|\\.)*)"')

SOURCE_SUFFIXES = (".cpp", ".h")


def read_table(path):
    """Returns [(key, text)] in table order; raises ValueError on a bad line."""
    rows = []
    seen = {}
    errors = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            key, tab, text = line.partition("\t")
            if not tab:
                errors.append(f"{path}:{number}: no tab between key and text")
                continue
            if not KEY_PATTERN.match(key):
                errors.append(f"{path}:{number}: key '{key}' is not lower case with underscores")
                continue
            if key in seen:
                errors.append(f"{path}:{number}: key '{key}' already on line {seen[key]}")
                continue
            seen[key] = number
            rows.append((key, text.replace("\\n", "\n")))
    if errors:
        raise ValueError("\n".join(errors))
    return rows


def generate(table_path, output_path):
    rows = read_table(table_path)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<Texts>"]
    for key, text in rows:
        value = quoteattr(text, {"\n": "&#xA;", "\r": "&#xD;", "\t": "&#x9;"})
        lines.append(f"  <Locale Name={quoteattr(key)} Value={value}/>")
    lines.append("</Texts>")
    data = ("\n".join(lines) + "\n").encode("utf-8")

    folder = os.path.dirname(os.path.abspath(output_path))
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".locale-")
    try:
        # mkstemp makes the file private; the game folder is read by every user.
        os.fchmod(handle, 0o644)
        with os.fdopen(handle, "wb") as out:
            out.write(data)
        # mkstemp makes the file private; game folder files are 0644.
        os.chmod(temporary, 0o644)
        os.replace(temporary, output_path)
    except BaseException:
        os.unlink(temporary)
        raise


def used_keys(folders):
    """Yields (path, line, key) for every literal key looked up below the folders."""
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for match in LOOKUP_PATTERN.finditer(text):
                    line = text.count("\n", 0, match.start()) + 1
                    yield path, line, match.group(1)


def check(table_path, folders):
    keys = {key for key, _ in read_table(table_path)}
    missing = [(path, line, key) for path, line, key in used_keys(folders) if key not in keys]
    for path, line, key in missing:
        print(f"{path}:{line}: locale key '{key}' is not in {table_path}")
    return not missing


def main(argv):
    try:
        if len(argv) == 3 and argv[0] == "generate":
            generate(argv[1], argv[2])
            return 0
        if len(argv) >= 3 and argv[0] == "check":
            return 0 if check(argv[1], argv[2:]) else 1
    except (OSError, ValueError) as error:
        print(error, file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
