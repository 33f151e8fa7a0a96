#!/usr/bin/env python3
"""The documentation check finds each kind of drift, and only drift: a small
tree with a README that is right, then the same README with one fault at a
time."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_docs  # noqa: E402

HELPS = {"vexwatch": "Usage: vexwatch CONFIG...\n  --check   say what\n  --dos-files DIR   write\n"}

GOOD = """# Title

## Set-up steps

See [the notes](docs/notes.md#the-part), [a folder](src/) and [above](#set-up-steps).
The service is in `src/watch/service.cc` and `served_node.cc`; a test is `name_test.cc`.
Run `vexwatch --check CONFIG` or `--dos-files`; a board under `build/demo` is made
by the build, `/srv/bbs/c` is the sysop's.

```sh
VEXLOR_DRIVE_C=/srv/bbs/c vexwatch --dos-files 'C:\\VEXLOR' NODE1.CFG
tests/load_test.py build/src/watch/vexwatch --seconds 60
vexwatch --check A.CFG > out.txt && cat --number out.txt
```

1. In a list:

   ```sh
   vexwatch --check B.CFG
   ```
<!-- check_docs: examples name_test.cc -->
"""

# (what is wrong, the README's text, words the problem must hold)
CASES = [
    ("a link to a file that is gone", GOOD.replace("docs/notes.md#", "docs/gone.md#"), "docs/gone.md"),
    ("a link to a heading that is gone", GOOD.replace("#the-part", "#other-part"), "#other-part"),
    ("a link to a heading of this file that is gone", GOOD.replace("(#set-up-steps)", "(#set-up)"), "#set-up"),
    ("a path that is gone", GOOD.replace("src/watch/service.cc", "src/watch/services.cc"), "services.cc"),
    ("a source file that is gone", GOOD.replace("served_node.cc", "serve_node.cc"), "serve_node.cc"),
    ("an option renamed in a code block", GOOD.replace("vexwatch --dos-files", "vexwatch --dos-file"),
     "--dos-file"),
    ("an option renamed in an indented code block", GOOD.replace("vexwatch --check B.CFG", "vexwatch --chek B.CFG"),
     "--chek"),
    ("an option renamed in a span", GOOD.replace("`vexwatch --check CONFIG`", "`vexwatch --verify CONFIG`"),
     "--verify"),
    ("an option of its own renamed", GOOD.replace("`--dos-files`", "`--dosfiles`"), "--dosfiles"),
    ("an example not marked as one", GOOD.replace("<!-- check_docs: examples name_test.cc -->", ""),
     "name_test.cc"),
]


def make_tree(root, readme):
    for folder in ("docs", "src/watch", "tests"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for name in ("src/watch/service.cc", "src/watch/served_node.cc", "tests/load_test.py"):
        open(os.path.join(root, name), "w").close()
    with open(os.path.join(root, "docs", "notes.md"), "w") as f:
        f.write("# Notes\n\n## The part\n\nBack to the [README](../README.md).\n")
    with open(os.path.join(root, "README.md"), "w") as f:
        f.write(readme)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, GOOD)
        problems = check_docs.check(root, HELPS)
        if problems:
            failures.append("the right README was faulted: " + "; ".join(problems))
        for what, readme, expected in CASES:
            make_tree(root, readme)
            problems = check_docs.check(root, HELPS)
            if len(problems) != 1 or expected not in problems[0]:
                failures.append(f"{what}: expected one problem naming {expected}, got {problems}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(CASES) + 1 - len(failures)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
