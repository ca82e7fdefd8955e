#!/usr/bin/env bash
# Installs the Debian packages Flopdex needs, per purpose:
#
#   scripts/install-deps.sh run    building and running the editor (scripts/run):
#                                  the compiler and CMake, Qt, Qt's translation
#                                  tools (lupdate, lrelease and their CMake
#                                  package) and Qt's own translations (the
#                                  window in German), and the tools of the
#                                  demo drive
#   scripts/install-deps.sh test   the above, and what the tests need on top
#                                  (scripts/test): GoogleTest, clang and libFuzzer,
#                                  the D-Bus mock, Xvfb, the desktop-data validators
#                                  the Debian packaging tools, and mingw-w64,
#                                  wine, wine's fonts, xdotool, ImageMagick (the
#                                  window's pictures) and GoogleTest's sources
#                                  for the Windows build and its window tests
#
# Only missing packages are installed; with everything present this does nothing.
set -euo pipefail

purpose=${1:-test}

RUN_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  dosfstools mtools fusefat fuse3 python3
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev exfatprogs
  dbus python3-dbusmock python3-dbus
  xvfb xauth fonts-dejavu-core fontconfig
  weston qt6-wayland
  clang libclang-rt-14-dev
  appstream desktop-file-utils man-db
  dpkg-dev file lintian
  g++-mingw-w64-x86-64-posix wine64 googletest
  fonts-wine xdotool imagemagick
)

case "$purpose" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
