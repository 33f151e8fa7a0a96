#!/bin/sh
# The demo: a sample host tree as drive C:, the builder's run for the caller
# on node 1 with its console report, then both menus as the caller sees
# them. Everything goes into DIR, which is made afresh.
#
#   tools/demo.sh DIR VEXLOR MKBBS VEXVIEW
#
# VEXLOR_LAUNCHER, when set, is put before each program: the emulator
# (wine, qemu-user) that runs a cross-build's programs.
set -eu
run=${VEXLOR_LAUNCHER:-}

if [ $# -ne 4 ]; then
  echo "usage: $0 DIR VEXLOR MKBBS VEXVIEW" >&2
  exit 2
fi
dir=$1
vexlor=$(realpath "$2")
mkbbs=$(realpath "$3")
vexview=$(realpath "$4")

# Only an earlier demo's folder is cleared; anything else there is left alone.
if [ -d "$dir" ]; then
  for entry in $(ls -A "$dir"); do
    case $entry in
      DISPLAY|MWORK|NODE1|VEXLOR.CFG) ;;
      *) echo "demo: $dir holds $entry, which the demo did not write; not clearing it" >&2
         exit 1 ;;
    esac
  done
  rm -rf "$dir/DISPLAY" "$dir/MWORK" "$dir/NODE1" "$dir/VEXLOR.CFG"
fi
mkdir -p "$dir"
cd "$dir"

echo "== mkbbs: a sample board in $dir, standing for drive C:"
$run "$mkbbs" --summary .

echo
echo "== vexlor DEBUG, with VEXLOR_DRIVE_C=$PWD"
status=0
VEXLOR_DRIVE_C=$PWD $run "$vexlor" DEBUG || status=$?
if [ "$status" -ne 0 ]; then
  echo "demo: vexlor ended with status $status" >&2
  exit 1
fi

shown=0
for prefix in MSG DIRS; do
  for menu in DISPLAY/"$prefix"*.BBS; do
    [ -s "$menu" ] || continue
    echo
    echo "== $menu, as the caller sees it"
    $run "$vexview" --no-clear "$menu"
    shown=$((shown + 1))
  done
done
if [ "$shown" -ne 2 ]; then
  echo "demo: expected two menus in $dir/DISPLAY, found $shown" >&2
  exit 1
fi
