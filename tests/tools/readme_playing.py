#!/usr/bin/env python3
"""The README's "Playing" section against the game:

    readme_playing.py <source folder>

Every double-quoted text of the section is one the player meets: a text of
the locale table, a text of the launcher's dialog, a file or folder name
(it holds "/" or "."), or the heading of another README section. The
campaign lobby's demo keys (Ctrl and Shift held on Start) are named.
Exit 1 with the texts that are not.
"""
import glob
import os
import re
import sys


def main():
    root = sys.argv[1]
    readme = open(os.path.join(root, 'README.md'), encoding='utf-8').read()
    start = readme.index('\n## Playing\n')
    end = readme.index('\n## ', start + 1)
    section = readme[start:end]
    texts = set()
    for line in open(os.path.join(root, 'tools', 'locale', 'english.tsv'), encoding='utf-8'):
        if '\t' in line and not line.startswith('#'):
            texts.add(line.rstrip('\n').split('\t', 1)[1])
    launcher = ''.join(open(path, encoding='utf-8').read() for path in glob.glob(os.path.join(root, 'Launcher', '*.cpp')))
    headings = set(re.findall(r'^## (.+)$', readme, re.M))
    problems = ['"%s" is no text of the game' % quoted for quoted in re.findall(r'"([^"]+)"', section)
                if quoted not in texts and '"%s"' % quoted not in launcher and quoted not in headings and
                '/' not in quoted and '.' not in quoted]
    for chord in ('Ctrl+Start', 'Shift+Start'):
        if chord not in section:
            problems.append('the campaign lobby\'s %s is not named' % chord)
    for problem in problems:
        print(problem)
    print('FAIL' if problems else 'PASS')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
