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
# vexwatch's units, the service and the template of a node's emulator,
# with the installed program in them, and their settings files, samples
# installed once and never put over the sysop's (systemd: Linux only).
case " $* " in
  *" vexwatch "*)
    [ -n "$suffix" ] && exit 0
    units="$prefix/lib/systemd/system"
    unit="$units/vexwatch.service"
    node="$units/vexlor-node@.service"
    etc="$prefix/etc/vexlor"
    for file in "$unit" "$node" "$etc/vexwatch.env" "$etc/node.env"; do
      [ -f "$file" ] || { echo "missing ${file#"$prefix"/}" >&2; exit 1; }
    done
    grep -q "^ExecStart=$prefix/bin/vexwatch " "$unit" ||
      { echo "vexwatch.service does not run $prefix/bin/vexwatch" >&2; exit 1; }
    grep -q "^ExecStart=$prefix/bin/vexwatch \\\$VEXWATCH_VIEWS --run " "$node" ||
      { echo "vexlor-node@.service does not run $prefix/bin/vexwatch --run" >&2; exit 1; }
    for file in "$unit" "$node"; do
      grep -q "^EnvironmentFile=$etc/vexwatch.env\$" "$file" ||
        { echo "$(basename "$file") does not read $etc/vexwatch.env" >&2; exit 1; }
    done
    grep -q "^EnvironmentFile=$etc/node%i.env\$" "$node" ||
      { echo "vexlor-node@.service does not read $etc/nodeN.env" >&2; exit 1; }
    grep -q "^RestartPreventExitStatus=2\$" "$unit" ||
      { echo "vexwatch.service restarts a service that refused its configuration" >&2; exit 1; }
    for env in "$etc/vexwatch.env" "$etc/node.env"; do
      if grep -v '^#' "$env" | grep -q .; then
        echo "the sample $(basename "$env") sets something: $(grep -v '^#' "$env")" >&2; exit 1
      fi
    done
    echo "VEXWATCH_CONFIGS=/srv/bbs/c/VEXLOR/NODE1.CFG" >> "$etc/vexwatch.env"
    echo "VEXLOR_NODE_CONFIG=/srv/bbs/c/VEXLOR/NODE1.CFG" >> "$etc/node.env"
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null
    grep -q "^VEXWATCH_CONFIGS=" "$etc/vexwatch.env" || { echo "installing again replaced vexwatch.env" >&2; exit 1; }
    grep -q "^VEXLOR_NODE_CONFIG=" "$etc/node.env" || { echo "installing again replaced node.env" >&2; exit 1; }
    # systemd's own check of the units (the template through an instance),
    # their manual page looked up in the prefix; a key it cannot parse is
    # only a warning to it, and a fault here.
    if command -v systemd-analyze >/dev/null 2>&1; then
      man=--man=no
      command -v man >/dev/null 2>&1 && man=--man=yes
      said=$(MANPATH="$prefix/share/man" systemd-analyze verify $man "$unit" "$units/vexlor-node@1.service" 2>&1) &&
        [ -z "$said" ] || { echo "systemd-analyze verify: $said" >&2; exit 1; }
    fi ;;
esac
