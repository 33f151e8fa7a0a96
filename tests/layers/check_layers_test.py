#!/usr/bin/env python3
"""The layer check finds each kind of fault, and only faults: a small tree
whose includes keep to its table, then the same tree with one fault at a
time."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

DOC = """# Architecture

## Layers and folders

| module | calls |
|---|---|
| `src/dos` | nothing of ours |
| `src/builder` | `src/dos` |
| `src/forms` | `src/dos` (code page 850 only) |
| `tools/mkbbs` | `src/dos`, `tools/hostfiles` |
| `tools/hostfiles` | nothing of ours |

- [src/dos/](../src/dos/): `src/builder` is named here, outside the table.

## Next
"""

FILES = {
    "src/dos/error.h": '#include <string>\n#include "dos/text.h"\n',
    "src/builder/run.cc": '#include "builder/run.h"\n#include "dos/error.h"\n#include "gtest/gtest.h"\n',
    "src/forms/form.cc": '#include "dos/cp850.h"\n// #include "builder/run.h" is no include\n',
    "tools/mkbbs/mkbbs.cc": '#include "hostfiles/hostfiles.h"\n#include "dos/error.h"\n',
    "tools/hostfiles/hostfiles.cc": '#include "hostfiles/hostfiles.h"\n',
}

# (what is wrong, file and text added or a change to the table, words the problem must hold)
CASES = [
    ("a lower layer including a higher one", ("src/dos/path.cc", '#include "builder/run.h"\n'),
     "src/dos/path.cc:1: includes builder/run.h"),
    ("a module including one its row leaves out", ("src/forms/draw.h", '#pragma once\n  #  include "builder/x.h"\n'),
     "src/forms/draw.h:2"),
    ("a tool including a module it does not call", ("tools/hostfiles/hostfiles.h", '#include <dos/error.h>\n'),
     "lets tools/hostfiles call nothing of ours"),
    ("a module of src without a row", ("src/watch/service.cc", '#include "dos/error.h"\n'), "src/watch has no row"),
    ("a row whose folder is gone", ("doc", DOC.replace("| `tools/hostfiles` | nothing of ours |\n",
                                                       "| `tools/hostfiles` | nothing of ours |\n"
                                                       "| `src/config` | `src/dos` |\n")),
     "names src/config, which is not there"),
]


def make_tree(root, extra=None):
    shutil.rmtree(root, ignore_errors=True)
    files = dict(FILES)
    files["docs/architecture.md"] = DOC
    if extra:
        name, text = extra
        files["docs/architecture.md" if name == "doc" else name] = text
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as parent:
        root = os.path.join(parent, "tree")
        make_tree(root)
        problems = check_layers.check(root)
        if problems:
            failures.append("the right tree was faulted: " + "; ".join(problems))
        for what, extra, expected in CASES:
            make_tree(root, extra)
            problems = check_layers.check(root)
            if len(problems) != 1 or expected not in problems[0]:
                failures.append(f"{what}: expected one problem naming {expected!r}, got {problems}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(CASES) + 1 - len(failures)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
