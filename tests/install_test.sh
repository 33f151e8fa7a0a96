#!/bin/sh
# Installs the build into a temporary prefix and checks that every program
# and its manual page are there.
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for program in vexlor vexcfg vexview mkbbs; do
  [ -x "$prefix/bin/$program" ] || { echo "missing bin/$program" >&2; exit 1; }
  [ -f "$prefix/share/man/man1/$program.1" ] || { echo "missing man1/$program.1" >&2; exit 1; }
done
