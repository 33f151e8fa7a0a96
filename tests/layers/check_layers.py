#!/usr/bin/env python3
"""Keeps the code's includes to the layer table of docs/architecture.md.

The first table under "## Layers and folders" has one row per module: its
folder in backticks (`src/dos`, `tools/mkbbs`) and, in backticks too, the
modules it may call ("nothing of ours" for none). A module's headers are
included by the last part of its folder ("dos/error.h"). Fails when
- a file of a module includes a header of another module that its row does
  not list;
- a folder under src/ has no row, or a row names a folder that is not there.

usage: check_layers.py ROOT
"""
import os
import re
import sys

DOC = os.path.join("docs", "architecture.md")
HEADING = "## Layers and folders"
SOURCE_SUFFIXES = (".cc", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^/">]+)/([^">]+)[">]')
NAMED = re.compile(r"`([a-z]+/[a-z_]+)`")


def read_table(root):
    """The rows of the layer table: {module folder: [folders it may call]}."""
    with open(os.path.join(root, DOC), encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index(HEADING)
    except ValueError:
        raise SystemExit(f"{DOC}: no heading {HEADING!r}")
    rows = {}
    in_table = False
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or set(cells[0]) <= set("-: "):
            continue
        module = NAMED.findall(cells[0])
        if len(module) != 1:
            continue  # the header row
        rows[module[0]] = NAMED.findall(cells[1])
    if not rows:
        raise SystemExit(f"{DOC}: no layer table under {HEADING!r}")
    return rows


def source_files(folder):
    for here, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(here, name)


def check(root):
    rows = read_table(root)
    problems = []
    by_name = {}
    for module in rows:
        by_name[module.rsplit("/", 1)[1]] = module
        if not os.path.isdir(os.path.join(root, module)):
            problems.append(f"{DOC}: the layer table names {module}, which is not there")
    src = os.path.join(root, "src")
    for name in sorted(os.listdir(src)) if os.path.isdir(src) else []:
        if os.path.isdir(os.path.join(src, name)) and f"src/{name}" not in rows:
            problems.append(f"{DOC}: src/{name} has no row in the layer table")
    for module, calls in rows.items():
        allowed = set(calls) | {module}
        for path in source_files(os.path.join(root, module)):
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or m.group(1) not in by_name:
                        continue
                    called = by_name[m.group(1)]
                    if called not in allowed:
                        where = os.path.relpath(path, root)
                        may = ", ".join(calls) if calls else "nothing of ours"
                        problems.append(f"{where}:{number}: includes {m.group(1)}/{m.group(2)}, but the layer table "
                                        f"of {DOC} lets {module} call {may}")
    return problems


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: check_layers.py ROOT")
    problems = check(sys.argv[1])
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
