#!/usr/bin/env python3
"""Finds circles of includes between the units of the folders given.

A unit is a header and its source of the same name in one folder
(mainAllg.h and mainAllg.cpp). Unit A depends on unit B when A's header or
source includes B's header by its area path ("frame/childfrmAllg.h"). Among
the folders given, the dependencies of their units must run one way, within
a folder and across folders (finish/readout and finish/cards): every circle
(mainAllg -> childfrmAllg -> mainAllg) is named with the includes that make
it, and the exit status is 1 when there is one.

    check-include-cycles.py --root SRC FOLDER...

FOLDER is a folder below SRC (frame, devices/cards); includes name headers
from SRC on. Without FOLDER every folder below SRC that holds sources is
checked, all of them together.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def unit_name(folder, stem):
    """The unit's path below the root without its ending (frame/mainAllg)."""
    folder = folder.replace(os.sep, '/').strip('/')
    return stem if folder in ('', '.') else folder + '/' + stem


def units_of(root, folders):
    """{unit: [(file, [included paths])]} of the files directly in the folders."""
    units = {}
    for folder in folders:
        path = os.path.join(root, folder)
        for name in sorted(os.listdir(path)):
            stem, ext = os.path.splitext(name)
            if ext not in SUFFIXES or not os.path.isfile(os.path.join(path, name)):
                continue
            with open(os.path.join(path, name), encoding='utf-8', errors='replace') as f:
                includes = INCLUDE.findall(f.read())
            units.setdefault(unit_name(folder, stem), []).append((name, includes))
    return units


def folder_of(unit):
    return unit.rpartition('/')[0] or '.'


def edges_of(units):
    """{unit: {other unit: (file, 'file includes "path"')}} among the units."""
    edges = {}
    for unit, files in units.items():
        for name, includes in files:
            for included in includes:
                other = os.path.splitext(included)[0]
                if other == unit or other not in units:
                    continue
                step = '%s/%s includes "%s"' % (folder_of(unit), name, included)
                known = edges.setdefault(unit, {}).get(other)
                # a header's include is the one that counts
                if known is None or (not is_header(known[0]) and is_header(name)):
                    edges[unit][other] = (name, step)
    return edges


def is_header(name):
    return name.endswith(('.h', '.hpp'))


def path_back(edges, start, goal):
    """The shortest chain of units from start to goal, None when there is none."""
    paths = {start: [start]}
    queue = [start]
    while queue:
        v = queue.pop(0)
        if v == goal:
            return paths[v]
        for w in sorted(edges.get(v, {})):
            if w not in paths:
                paths[w] = paths[v] + [w]
                queue.append(w)
    return None


def circles(edges):
    """Each circle that a header's include closes: the header's unit A
    includes B in its interface, so B lies below A, and B (or a unit below
    it) includes A again. Each circle once, by its set of units."""
    found, seen = [], set()
    for a in sorted(edges):
        for b, (name, _step) in sorted(edges[a].items()):
            if not is_header(name):
                continue
            back = path_back(edges, b, a)
            if back is None:
                continue
            circle = [a] + back
            key = frozenset(circle)
            if key not in seen:
                seen.add(key)
                found.append(circle)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('folders', nargs='*')
    args = parser.parse_args()
    folders = args.folders
    if not folders:
        folders = []
        for dirpath, _dirs, files in os.walk(args.root):
            if any(f.endswith(SUFFIXES) for f in files):
                folders.append(os.path.relpath(dirpath, args.root))
        folders.sort()
    units = units_of(args.root, folders)
    edges = edges_of(units)
    problems = 0
    for circle in circles(edges):
        problems += 1
        steps = '; '.join(edges[a][b][1] for a, b in zip(circle, circle[1:]))
        where = {folder_of(unit) for unit in circle}
        if len(where) == 1:
            folder = where.pop()
            names = [unit.rpartition('/')[2] for unit in circle]
            print('%s: circle of includes %s (%s)' % (folder, ' -> '.join(names), steps))
        else:
            print('circle of includes across folders %s (%s)' % (' -> '.join(circle), steps))
    if problems:
        print('%d circle(s): let one of the units reach the other through an interface it already includes' % problems)
        return 1
    print('no circle of includes in %d folder(s)' % len(folders))
    return 0


if __name__ == '__main__':
    sys.exit(main())
