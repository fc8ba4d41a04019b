#!/usr/bin/env bash
# Checks the Debian package built by `make package`: lintian finds no error or warning, and dpkg
# keeps an operator's edit of the calibration table. dpkg works on a scratch root of its own
# (--root, --admindir), so the host's package database and /etc are never touched.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
deb=$(ls -t "$build"/kestrin-decoder_*.deb | head -n 1)
echo "package: $deb"

# Lintian warns about being run as root whatever it checks; that line says nothing here.
status=0
findings=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$findings" || true
((status == 0)) || { echo "package: lintian found errors or warnings" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
as_root=()
[[ $(id -u) == 0 ]] || as_root=(fakeroot)
# The package's dependencies are not in the scratch root's database.
dpkg_() {
    "${as_root[@]}" dpkg --root="$root" --admindir="$admin" --log="$scratch/dpkg.log" \
        --force-not-root --force-depends "$@" >"$scratch/dpkg.out" 2>&1 ||
        { cat "$scratch/dpkg.out"; echo "package: dpkg $* failed" >&2; exit 1; }
}
fail() { echo "package: $*" >&2; exit 1; }

table=etc/kestrin-decoder/kestrin_conv.csv
settings=etc/kestrin-decoder/conf.ini
dpkg_ -i "$deb"
conffiles=$(dpkg-query --admindir="$admin" -W -f='${Conffiles}' kestrin-decoder)
for file in $table $settings; do
    grep -q "^ /$file " <<<"$conffiles" || fail "/$file is no conffile"
    link=$root/usr/lib/kestrin-decoder/$(basename "$file")
    [[ $(readlink "$link") == "/$file" ]] || fail "$link does not lead to /$file"
done

# The operator puts in their own table; a reinstall keeps it.
printf 'own table\r\nown;0;1;2;3;4\r\n' >"$root/$table"
own=$(cat "$root/$table")
dpkg_ -i "$deb"
[[ $(cat "$root/$table") == "$own" ]] || fail "a reinstall replaced the operator's table"

# An upgrade that ships a new table keeps the operator's and leaves ours beside it (dpkg asks;
# --force-confold gives its default answer), while the untouched conf.ini is simply replaced.
unpacked=$scratch/unpacked
dpkg-deb -R "$deb" "$unpacked"
echo "new;0;9;9;9;9" >>"$unpacked/$table"
echo "# new" >>"$unpacked/$settings"
sed -i 's/^Version: .*/&+1/' "$unpacked/DEBIAN/control"
(cd "$unpacked" && find etc usr -type f -exec md5sum {} + >DEBIAN/md5sums)
dpkg-deb --root-owner-group -b "$unpacked" "$scratch/upgrade.deb" >/dev/null
dpkg_ --force-confold -i "$scratch/upgrade.deb"
[[ $(cat "$root/$table") == "$own" ]] || fail "an upgrade replaced the operator's table"
cmp -s "$root/$table.dpkg-dist" "$unpacked/$table" || fail "the new table is not beside it"
cmp -s "$root/$settings" "$unpacked/$settings" || fail "the untouched conf.ini was not upgraded"
echo "package: lintian clean; dpkg kept the operator's table on reinstall and upgrade"
