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
# vexwatch's unit, with the installed program in it, and its settings file,
# a sample installed once and never put over the sysop's (systemd: Linux only).
case " $* " in
  *" vexwatch "*)
    [ -n "$suffix" ] && exit 0
    unit="$prefix/lib/systemd/system/vexwatch.service"
    env="$prefix/etc/vexlor/vexwatch.env"
    [ -f "$unit" ] || { echo "missing lib/systemd/system/vexwatch.service" >&2; exit 1; }
    grep -q "^ExecStart=$prefix/bin/vexwatch " "$unit" ||
      { echo "vexwatch.service does not run $prefix/bin/vexwatch" >&2; exit 1; }
    grep -q "^EnvironmentFile=$env\$" "$unit" ||
      { echo "vexwatch.service does not read $env" >&2; exit 1; }
    grep -q "^RestartPreventExitStatus=2\$" "$unit" ||
      { echo "vexwatch.service restarts a service that refused its configuration" >&2; exit 1; }
    [ -f "$env" ] || { echo "missing etc/vexlor/vexwatch.env" >&2; exit 1; }
    if grep -v '^#' "$env" | grep -q .; then
      echo "the sample vexwatch.env sets something: $(grep -v '^#' "$env")" >&2; exit 1
    fi
    echo "VEXWATCH_CONFIGS=/srv/bbs/c/VEXLOR/NODE1.CFG" >> "$env"
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null
    grep -q "^VEXWATCH_CONFIGS=" "$env" || { echo "installing again replaced vexwatch.env" >&2; exit 1; }
    # systemd's own check of the unit, its manual page looked up in the
    # prefix; a key it cannot parse is only a warning to it, and a fault here.
    if command -v systemd-analyze >/dev/null 2>&1; then
      man=--man=no
      command -v man >/dev/null 2>&1 && man=--man=yes
      said=$(MANPATH="$prefix/share/man" systemd-analyze verify $man "$unit" 2>&1) && [ -z "$said" ] ||
        { echo "systemd-analyze verify vexwatch.service: $said" >&2; exit 1; }
    fi ;;
esac
