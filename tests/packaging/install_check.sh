#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a user and the desktop
# see there: the files in their places, a desktop entry and metadata that the validators
# accept, readable manual pages, and both programs answering --version without a display.
# Usage: install_check.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expect() {
  if [ ! -e "$prefix/$1" ]; then
    echo "missing after install: $1"
    fail=1
  fi
}
id=org.terravane.Terravane
expect bin/terravane-dl
expect share/man/man1/terravane-dl.1.gz
expect share/applications/$id.desktop
expect share/metainfo/$id.metainfo.xml
expect share/icons/hicolor/scalable/apps/$id.svg
for size in 16 32 48 64 128 256; do
  png=share/icons/hicolor/${size}x$size/apps/$id.png
  expect "$png"
  # Each size must really be that size, or the icon theme scales it again.
  if [ -e "$prefix/$png" ] && ! file "$prefix/$png" | grep -q "$size x $size"; then
    echo "not ${size}x$size: $png"
    fail=1
  fi
done
expect share/terravane/opencc/t2s_chars.json
expect share/doc/terravane/copyright
if command -v msgfmt >/dev/null; then
  expect share/locale/zh_CN/LC_MESSAGES/terravane-dl.mo
  expect share/locale/zh/LC_MESSAGES/terravane-dl.mo
fi
[ "$fail" -eq 0 ] || exit 1

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml"

# The manual pages render without complaints from groff.
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$(basename "$page"): $warnings"
    exit 1
  fi
done

answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/terravane-dl" --version)
[ "$answer" = "terravane-dl $version" ] || { echo "terravane-dl --version: '$answer'"; exit 1; }
if [ -e "$build/app/terravane" ]; then
  expect bin/terravane
  expect share/man/man1/terravane.1.gz
  [ "$fail" -eq 0 ] || exit 1
  answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/terravane" --version)
  [ "$answer" = "terravane $version" ] || { echo "terravane --version: '$answer'"; exit 1; }
fi
echo "install layout ok"
