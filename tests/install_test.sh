#!/bin/sh
# Installs the build into a temporary prefix and checks that every program
# and its manual page are there.
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for program in vexlor vexcfg vexview mkbbs vexwatch; do
  [ -x "$prefix/bin/$program" ] || { echo "missing bin/$program" >&2; exit 1; }
  [ -f "$prefix/share/man/man1/$program.1" ] || { echo "missing man1/$program.1" >&2; exit 1; }
done
# vexwatch's unit, with the installed program in it.
unit="$prefix/lib/systemd/system/vexwatch.service"
[ -f "$unit" ] || { echo "missing lib/systemd/system/vexwatch.service" >&2; exit 1; }
grep -q "^ExecStart=$prefix/bin/vexwatch " "$unit" || { echo "vexwatch.service does not run $prefix/bin/vexwatch" >&2; exit 1; }
