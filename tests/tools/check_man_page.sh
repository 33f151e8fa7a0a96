#!/bin/sh
# Formats a man page with every groff warning on; any warning fails the
# test, and so does a header naming another version than the project's.
# Exits 77 (skipped) where groff is not installed.
#
#   check_man_page.sh PAGE VERSION
set -u
page=$1
version=$2
command -v groff >/dev/null 2>&1 || { echo "groff not installed"; exit 77; }
[ -f "$page" ] || { echo "no such page: $page"; exit 1; }
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
# The page must carry its title and the sections a reader looks for.
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
  grep -q "^\.SH \"*$section\"*\$" "$page" || { echo "$page: no $section section"; exit 1; }
done
grep -q '^\.TH [A-Z]* 1 ' "$page" || { echo "$page: no .TH line for section 1"; exit 1; }
grep -q "^\.TH [A-Z]* 1 \"[^\"]*\" \"Vexlor $version\" " "$page" ||
  { echo "$page: its .TH line does not name Vexlor $version, the project's version"; exit 1; }
