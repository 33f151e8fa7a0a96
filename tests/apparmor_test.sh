#!/bin/sh
# The package's AppArmor profile for vexwatch, read by this machine's
# AppArmor parser without loading it. Skipped (77) where there is no parser,
# or where the parser does not know user namespace rules (`userns,`, from
# AppArmor 4.0 on; Debian 12's 3.0 does not), which the profile needs.
#
#   apparmor_test.sh SOURCE_DIR
set -eu
profile=$1/packaging/debian/apparmor/vexwatch
parser=$(command -v apparmor_parser || true)
[ -n "$parser" ] || [ ! -x /sbin/apparmor_parser ] || parser=/sbin/apparmor_parser
if [ -z "$parser" ]; then
  echo "SKIP: no apparmor_parser here (the apparmor package) to read $profile"
  exit 77
fi
version=$("$parser" --version 2>/dev/null | head -n 1)
probe=$(mktemp)
trap 'rm -f "$probe"' EXIT
printf 'abi <abi/4.0>,\nprofile probe flags=(unconfined) {\n  userns,\n}\n' >"$probe"
if ! "$parser" -Q -K "$probe" >/dev/null 2>&1; then
  echo "SKIP: $version does not read user namespace rules (userns, from AppArmor 4.0), which $profile needs"
  exit 77
fi
"$parser" -Q -K "$profile" || { echo "apparmor_test: $version cannot read $profile" >&2; exit 1; }
echo "apparmor_test: $version reads $profile"
