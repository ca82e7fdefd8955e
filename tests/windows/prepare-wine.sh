#!/usr/bin/env bash
# Makes the wine prefix PREFIX (once) and the fixtures in FIXTURES (every run):
# two FAT32 stick images (512- and 4096-byte sectors) holding the same .adf
# files, made with mkfs.fat and mtools, and the files the slot-file and path
# tests use. Maps drive Y: to FIXTURES and the raw drives X: and W: to the
# images. Needs no display.
set -euo pipefail
PREFIX=$1
FIXTURES=$2
export WINEPREFIX=$PREFIX WINEDEBUG=-all MTOOLS_SKIP_CHECK=1
if [ ! -f "$PREFIX/system.reg" ]; then
  rm -rf "$PREFIX"
  mkdir -p "$PREFIX"
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
fi
# The window tests' sticks (below) are removable drives; a crash ends the
# program without the crash dialog.
if ! grep -q '"v:"="floppy"' "$PREFIX/system.reg"; then
  /usr/lib/wine/wine64 reg add 'HKLM\Software\Wine\Drives' /v u: /d floppy /f >/dev/null 2>&1
  /usr/lib/wine/wine64 reg add 'HKLM\Software\Wine\Drives' /v v: /d floppy /f >/dev/null 2>&1
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
fi
# Debian's wine does not find its own fonts: without them captions lose
# letters and the dialog units change.
if [ -d /usr/share/wine/fonts ]; then
  cp -n /usr/share/wine/fonts/* "$PREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi

rm -rf "$FIXTURES"
mkdir -p "$FIXTURES"
head -c 901120 /dev/zero | tr '\0' 'A' >"$FIXTURES/Über Spiel.adf"
printf 'top' >"$FIXTURES/top.adf"
for sector in 512 4096; do
  img="$FIXTURES/stick$sector.img"
  # Enough clusters of one sector each for mtools to take the volume as FAT32.
  truncate -s $((sector / 512 * 40))M "$img"
  mkfs.fat -F 32 -S "$sector" -s 1 -n GOTEK "$img" >/dev/null
  mmd -i "$img" ::GAMES
  mmd -i "$img" ::GAMES/DEEP
  mcopy -i "$img" "$FIXTURES/Über Spiel.adf" "::GAMES/Über Spiel.adf"
  mcopy -i "$img" "$FIXTURES/top.adf" ::TOP.ADF
  mcopy -i "$img" "$FIXTURES/top.adf" "::GAMES/DEEP/Deep One.adf"
  mcopy -i "$img" "$FIXTURES/top.adf" "::GAMES/readme.txt"
  mcopy -i "$img" "$FIXTURES/top.adf" "::GAMES/Second.ADF"
done

devices=$PREFIX/dosdevices
rm -f "$devices/x::" "$devices/w::" "$devices/y:" "$devices/x:" "$devices/w:"
ln -s "$FIXTURES/stick512.img" "$devices/x::"
ln -s "$FIXTURES/stick4096.img" "$devices/w::"
# X: and W: need a root folder too for wine to list them as drives.
mkdir -p "$FIXTURES/root-x" "$FIXTURES/root-w"
ln -s "$FIXTURES/root-x" "$devices/x:"
ln -s "$FIXTURES/root-w" "$devices/w:"
ln -s "$FIXTURES" "$devices/y:"
# The window tests' sticks: V: (the edits) and U: (a stick that arrives), each
# a root folder and the image read raw. Wine takes a drive's type when it
# starts, so the letters are mapped here and the tests fill them.
for letter in u v; do
  mkdir -p "$FIXTURES/window-$letter/root"
  : >"$FIXTURES/window-$letter/stick.img"
  rm -f "$devices/$letter:" "$devices/$letter::"
  ln -s "$FIXTURES/window-$letter/root" "$devices/$letter:"
  ln -s "$FIXTURES/window-$letter/stick.img" "$devices/$letter::"
done
# Drive types are read when wine starts: the next program starts it anew.
/usr/lib/wine/wineserver -k 2>/dev/null || true
