#!/bin/sh
# The Debian package of this build, made by scripts/make-deb into a
# temporary folder: every file in its place and nothing outside them, the
# environment file and the AppArmor profile conffiles, the unit naming
# /usr/bin/vexwatch, the
# libraries the editor links among the dependencies. Skipped without
# dpkg-dev and file (scripts/bootstrap deb installs them).
#
#   deb_test.sh SOURCE_DIR BUILD ARCH
set -eu
source_dir=$1
build=$2
arch=$3
if ! command -v dpkg-shlibdeps >/dev/null || ! command -v file >/dev/null; then
  echo "SKIP: dpkg-shlibdeps or file is missing (scripts/bootstrap deb installs them)"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }
"$source_dir/scripts/make-deb" "$build" "$arch" "$out" >/dev/null
deb=$(ls "$out"/vexlor_*_"$arch".deb)

dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|/$||' | LC_ALL=C sort >"$out/list"
for program in vexlor vexcfg vexwatch vexview mkbbs; do
  for path in ./usr/bin/$program ./usr/share/man/man1/$program.1.gz; do
    grep -qx "$path" "$out/list" || fail "no $path"
  done
done
for path in ./lib/systemd/system/vexwatch.service ./lib/systemd/system/vexlor-node@.service \
            ./etc/vexlor/vexwatch.env ./etc/vexlor/node.env ./etc/apparmor.d/vexwatch \
            ./usr/share/doc/vexlor/copyright ./usr/share/doc/vexlor/changelog.Debian.gz; do
  grep -qx "$path" "$out/list" || fail "no $path"
done
stray=$(grep -vxE '\.(/usr(/bin(/[a-z]+)?|/share(/man(/man1(/[a-z]+\.1\.gz)?)?|/doc(/vexlor(/.*)?)?|/lintian(/overrides(/vexlor)?)?)?)?|/lib(/systemd(/system(/vexwatch\.service|/vexlor-node@\.service)?)?)?|/etc(/vexlor(/vexwatch\.env|/node\.env)?|/apparmor\.d(/vexwatch)?)?)?' \
  "$out/list" || true)
[ -z "$stray" ] || fail "files outside the package's places: $stray"

[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | LC_ALL=C sort | tr '\n' ' ')" = \
  "/etc/apparmor.d/vexwatch /etc/vexlor/node.env /etc/vexlor/vexwatch.env " ] ||
  fail "the settings files and the AppArmor profile are not the conffiles"
dpkg-deb -f "$deb" Depends | grep -q 'libncursesw6' || fail "no ncursesw among: $(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "not an $arch package"
unit=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./lib/systemd/system/vexwatch.service)
echo "$unit" | grep -qx 'ExecStart=/usr/bin/vexwatch $VEXWATCH_VIEWS $VEXWATCH_CONFIGS' || fail "the unit does not run /usr/bin/vexwatch"
echo "$unit" | grep -qx 'Type=notify' || fail "the unit is not a notify service"
node=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./lib/systemd/system/vexlor-node@.service)
echo "$node" | grep -qx 'ExecStart=/usr/bin/vexwatch $VEXWATCH_VIEWS --run ${VEXLOR_NODE_CONFIG} -- $VEXLOR_NODE_EMULATOR' ||
  fail "the node unit does not run /usr/bin/vexwatch --run"
echo "$node" | grep -qx 'EnvironmentFile=/etc/vexlor/node%i.env' || fail "the node unit does not read /etc/vexlor/nodeN.env"
