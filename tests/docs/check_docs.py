#!/usr/bin/env python3
"""Keeps README.md and docs/*.md from drifting away from the tree and the programs.

Fails when
- a relative link leads to no file, or to a heading its target does not have;
- a file or folder of the repository named in backticks or in a code block
  (a path starting with one of the repository's top-level entries, or a bare
  source file name such as `run.cc`) does not exist;
- an option shown after one of our programs, in backticks or in a code block
  (`vexwatch --check`, `mkbbs --names equal DIR`), or on its own in the
  README (`--dos-files`), is not in that program's --help text, read now.

A name meant as an example of a kind of file, not as a file, is listed in
the doc itself in a comment: <!-- check_docs: examples name_test.cc -->.

usage: check_docs.py ROOT PROGRAM=PATH...
"""
import os
import re
import shlex
import subprocess
import sys

PROGRAMS = ("vexlor", "vexcfg", "vexwatch", "vexview", "mkbbs")
# Bare names of these kinds are files of the repository wherever they are.
SOURCE_SUFFIXES = (".cc", ".h", ".py", ".sh", ".asm", ".cmake", ".in", ".1")
# Tokens that separate one shell command from the next, or end its arguments.
SEPARATORS = {"&&", "||", ";", "|", "&"}
REDIRECTIONS = re.compile(r"^\d?[<>]")
SKIPPED_DIRS = {".git", "__pycache__"}


def doc_files(root):
    docs = [os.path.join(root, "README.md")]
    folder = os.path.join(root, "docs")
    if os.path.isdir(folder):
        docs += sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".md"))
    return [d for d in docs if os.path.isfile(d)]


def is_build_folder(name):
    return name.startswith("build")


def top_level_entries(root):
    return {n for n in os.listdir(root)
            if not is_build_folder(n) and n not in SKIPPED_DIRS and (not n.startswith(".") or n == ".ci")}


def file_names(root):
    names = set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS and not (folder == root and is_build_folder(d))]
        names.update(files)
    return names


def slug(heading):
    """The anchor a heading gets: small letters, blanks as hyphens, other
    punctuation dropped."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(text):
    return {slug(m.group(1)) for m in re.finditer(r"^#+\s+(.*)$", strip_code_blocks(text), re.M)}


# A fenced code block, indented too (inside a list item).
CODE_BLOCK = re.compile(r"^[ \t]*```[^\n]*\n(.*?)^[ \t]*```[ \t]*$", re.M | re.S)


def code_blocks(text):
    return CODE_BLOCK.findall(text)


def strip_code_blocks(text):
    return CODE_BLOCK.sub("", text)


def inline_spans(text):
    """Backtick spans outside code blocks, a span broken over lines joined."""
    prose = strip_code_blocks(text)
    return [s.replace("\n", " ") for s in re.findall(r"`([^`]+)`", prose)]


def examples(text):
    named = set()
    for m in re.finditer(r"<!--\s*check_docs:\s*examples\s+(.*?)-->", text, re.S):
        named.update(m.group(1).split())
    return named


def words(command):
    try:
        return shlex.split(command, comments=True)
    except ValueError:
        return command.split()


def check_links(doc, text, problems):
    folder = os.path.dirname(doc)
    for target in re.findall(r"\]\(([^)\s]+)\)", strip_code_blocks(text)):
        if re.match(r"^[a-z]+:", target):
            continue  # a web address or mail
        path, _, anchor = target.partition("#")
        dest = os.path.normpath(os.path.join(folder, path)) if path else doc
        if not os.path.exists(dest):
            problems.append(f"{doc}: link to {target}: no such file")
        elif anchor and dest.endswith(".md") and anchor not in anchors(open(dest, encoding="utf-8").read()):
            problems.append(f"{doc}: link to {target}: no heading #{anchor} there")


def named_paths(text):
    """Every token of a span or a code block that may name a path, and
    whether it stands in a span (a bare file name counts only there: in a
    code block it is as often a file the command makes)."""
    for span in inline_spans(text):
        for word in words(span):
            yield word, True
    for block in code_blocks(text):
        for line in block.splitlines():
            for word in words(line):
                yield word, False


def check_paths(root, doc, text, problems, top, files):
    allowed = examples(text)
    seen = set()
    for token, in_span in named_paths(text):
        token = token.strip("(),;:.'\"")
        if not token or token in allowed or token in seen or re.search(r"[*<>\[\]{}$\\]", token):
            continue
        seen.add(token)
        first = token.split("/")[0]
        if "/" in token and first in top:
            if not os.path.exists(os.path.join(root, token)):
                problems.append(f"{doc}: names {token}, which does not exist")
        elif in_span and "/" not in token and token.endswith(SOURCE_SUFFIXES) and not token.startswith("-"):
            if token not in files:
                problems.append(f"{doc}: names {token}, which is nowhere in the repository")


def commands(text, include_spans):
    """Our programs' command lines: the program and its words."""
    lines = [line for block in code_blocks(text) for line in block.splitlines()]
    if include_spans:
        lines += inline_spans(text)
    for line in lines:
        simple = []
        for word in words(line) + [";"]:
            if word in SEPARATORS:
                yield from program_command(simple)
                simple = []
            else:
                simple.append(word)


def program_command(simple):
    # Environment settings and sudo or env before the command word.
    while simple and (re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", simple[0]) or simple[0] in ("sudo", "env")):
        simple = simple[1:]
    if not simple:
        return
    name = re.split(r"[/\\]", simple[0])[-1]
    name = name[:-4] if name.lower().endswith(".exe") else name
    if name in PROGRAMS:
        arguments = []
        for word in simple[1:]:
            if REDIRECTIONS.match(word):
                break
            arguments.append(word)
        yield name, arguments


def option_name(word):
    return word.split("=", 1)[0]


def accepts(help_text, option):
    return re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", help_text) is not None


def check_options(doc, text, is_readme, helps, problems):
    for program, arguments in commands(text, include_spans=True):
        for word in arguments:
            if word == "--":
                break
            if not word.startswith("-") or word == "-":
                continue
            if program not in helps:
                problems.append(f"{doc}: shows {program} {word}, but no {program} was given to check it")
            elif not accepts(helps[program], option_name(word)):
                problems.append(f"{doc}: shows {program} {option_name(word)}, which {program} --help does not name")
    if not is_readme:
        return
    # An option on its own in the README is one of our programs'.
    for span in inline_spans(text):
        if re.fullmatch(r"--?[A-Za-z][\w-]*(=\S*)?", span):
            option = option_name(span)
            if not any(accepts(h, option) for h in helps.values()):
                problems.append(f"{doc}: shows {option}, which no program's --help names")


def read_helps(assignments):
    helps = {}
    for assignment in assignments:
        name, _, path = assignment.partition("=")
        result = subprocess.run([path, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, timeout=30)
        if result.returncode != 0:
            sys.exit(f"check_docs: {path} --help ended with status {result.returncode}")
        helps[name] = result.stdout.decode("utf-8", "replace")
    return helps


def check(root, helps):
    problems = []
    top = top_level_entries(root)
    files = file_names(root)
    docs = doc_files(root)
    if not docs:
        problems.append(f"{root}: no README.md")
    for doc in docs:
        text = open(doc, encoding="utf-8").read()
        check_links(doc, text, problems)
        check_paths(root, doc, text, problems, top, files)
        check_options(doc, text, os.path.basename(doc) == "README.md", helps, problems)
    return list(dict.fromkeys(problems))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    root = os.path.abspath(sys.argv[1])
    problems = check(root, read_helps(sys.argv[2:]))
    for p in problems:
        print(os.path.relpath(p.split(":", 1)[0], root) + ":" + p.split(":", 1)[1])
    if problems:
        sys.exit(1)
    print(f"check_docs: {len(doc_files(root))} docs agree with the tree and the programs")


if __name__ == "__main__":
    main()
