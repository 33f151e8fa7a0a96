#!/bin/sh
# Installs the build into a temporary prefix and checks that every program
# and its manual page are there.
#
#   install_test.sh CMAKE BUILD SUFFIX PROGRAM...   (SUFFIX: .exe on Windows)
set -eu
cmake=$1
build=$2
suffix=$3
shift 3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for program in "$@"; do
  [ -x "$prefix/bin/$program$suffix" ] || { echo "missing bin/$program$suffix" >&2; exit 1; }
  [ -f "$prefix/share/man/man1/$program.1" ] || { echo "missing man1/$program.1" >&2; exit 1; }
done
# vexwatch's unit, with the installed program in it (systemd: Linux only).
case " $* " in
  *" vexwatch "*)
    [ -n "$suffix" ] && exit 0
    unit="$prefix/lib/systemd/system/vexwatch.service"
    [ -f "$unit" ] || { echo "missing lib/systemd/system/vexwatch.service" >&2; exit 1; }
    grep -q "^ExecStart=$prefix/bin/vexwatch " "$unit" ||
      { echo "vexwatch.service does not run $prefix/bin/vexwatch" >&2; exit 1; } ;;
esac
