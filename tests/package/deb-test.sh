#!/usr/bin/env bash
# deb-test.sh BUILD: the Debian package of the configured build folder BUILD
# as a user gets it. Builds it with cpack, runs lintian over it (errors fail
# the test, every other finding is printed), installs it with apt-get, checks
# the installed programs and desktop data, then removes it and checks that
# nothing of it is left.
#
# Installing changes the machine, so this runs only as root (CI) and only when
# no flopdex package is installed already; otherwise it says why it skipped.
# FLOPDEX_PACKAGE_TEST=skip skips it as well.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
PACKAGE=flopdex
APP_ID=io.github.flopdex.Flopdex

skip() {
  echo "Package test SKIPPED: $*"
  exit 0
}
fail() {
  echo "Package test FAILED: $*" >&2
  exit 1
}

[ "${FLOPDEX_PACKAGE_TEST:-}" != skip ] || skip "FLOPDEX_PACKAGE_TEST=skip"
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root (CI runs as root); run ./scripts/test as root to include it"
if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'install ok installed'; then
  skip "a $PACKAGE package is installed on this machine already; remove it first (apt-get remove $PACKAGE)"
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $BUILD/CMakeCache.txt"
changelog_version=$(dpkg-parsechangelog -l "$BUILD/changelog" -S Version)
[ "$changelog_version" = "$version" ] || fail "cmake/changelog.in names $changelog_version, the build is $version"

# Build the package from scratch.
rm -f "$BUILD"/${PACKAGE}_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null) || fail "cpack -G DEB"
debs=("$BUILD"/${PACKAGE}_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one ${PACKAGE}_*.deb in $BUILD"
deb=${debs[0]}
echo "== Package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends

# lintian: errors fail; warnings and notes are reported (docs/PACKAGING.md says
# why the ones that stay are kept). The placeholder maintainer address of a
# build without FLOPDEX_MAINTAINER is no error of the package.
echo "== lintian"
suppress=()
if grep -q '^FLOPDEX_MAINTAINER:STRING=The Flopdex developers <flopdex@invalid>$' "$BUILD/CMakeCache.txt"; then
  echo "(placeholder maintainer address: bogus-mail-host tags not shown; set FLOPDEX_MAINTAINER for a release)"
  suppress=(--suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog)
fi
lintian_status=0
findings=$(lintian --fail-on error --display-info "${suppress[@]}" "$deb" 2>&1) || lintian_status=$?
grep -v '^running with root privileges' <<<"$findings" || true
[ $lintian_status -eq 0 ] || fail "lintian reports errors"

# Install. From here on the package is removed again whatever happens.
removed=0
cleanup() {
  if [ $removed -eq 0 ]; then
    apt-get remove --purge -y -q "$PACKAGE" >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"; }
echo "== apt-get install ./$(basename "$deb")"
(cd "$BUILD" && apt_get install "./$(basename "$deb")") >/dev/null || fail "apt-get install"

depends=$(dpkg-query -W -f='${Depends}' "$PACKAGE")
for lib in libc6 libstdc++6 libqt6widgets6 libqt6dbus6; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib (from shlibdeps): $depends"
done

# The programs from the installed path, without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/flopdex-cli --version) || fail "flopdex-cli --version"
[ "$out" = "flopdex-cli $version" ] || fail "flopdex-cli --version printed '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/flopdex --version) || fail "flopdex --version"
[ "$out" = "flopdex $version" ] || fail "flopdex --version printed '$out'"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/flopdex --help | grep -q -- '--version' || fail "flopdex --help"

# The installed flopdex-cli reads a FAT32 volume (its libraries are all there).
work=$(mktemp -d)
trap 'cleanup; rm -rf "$work"' EXIT
truncate -s 40M "$work/stick.img"
mkfs.fat -F 32 -s 1 "$work/stick.img" >/dev/null
truncate -s 901120 "$work/Disk.adf"
MTOOLS_SKIP_CHECK=1 mcopy -i "$work/stick.img" "$work/Disk.adf" ::Disk.adf
out=$(/usr/bin/flopdex-cli scan "$work/stick.img" 2>/dev/null) || fail "flopdex-cli scan"
[[ $out == *$'\tDisk.adf\tROOT\\\t'* ]] || fail "flopdex-cli scan printed '$out'"

# Desktop data where desktops look for it, valid as installed.
desktop-file-validate "/usr/share/applications/$APP_ID.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "/usr/share/metainfo/$APP_ID.metainfo.xml" >/dev/null || fail "appstreamcli validate"
for f in /usr/share/icons/hicolor/scalable/apps/flopdex.svg \
         /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/flopdex.png \
         /usr/share/doc/$PACKAGE/copyright; do
  [ -f "$f" ] || fail "$f is missing"
done
# The manual pages are in the package (minimal systems may keep dpkg from
# unpacking /usr/share/man, so they are looked for in its file list).
for page in flopdex flopdex-cli; do
  dpkg-query -L "$PACKAGE" | grep -qx "/usr/share/man/man1/$page.1.gz" || fail "no manual page $page(1) in the package"
done

# Remove: every file the package brought goes.
mapfile -t files < <(dpkg-query -L "$PACKAGE" | while read -r p; do [ -d "$p" ] || echo "$p"; done)
echo "== apt-get remove --purge $PACKAGE (${#files[@]} files)"
apt_get remove --purge "$PACKAGE" >/dev/null || fail "apt-get remove"
removed=1
if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'ok installed'; then
  fail "$PACKAGE is still installed"
fi
for f in "${files[@]}"; do
  [ ! -e "$f" ] || fail "$f is left after removal"
done
echo "Package test passed: built, linted, installed, checked and removed $(basename "$deb")"
