#!/usr/bin/env bash
# Black-box run of the built program against the demo world, driven as a person would:
# clicks at the laid-out places and keys for the lists and message boxes, on a private
# Xvfb, under a Chinese UTF-8 locale. It backs up the default map of a game folder large
# enough to watch the archive bar move, chooses a map, downloads it from the demo's nginx,
# installs it and restores the default; then downloads an interface pack and installs it
# twice by choosing it again in the list. It checks the game folder on disk after each
# step and saves a screenshot of each window along the way. The pack server listens on a
# free port handed to the program through TERRAVANE_PACK_SERVER and TERRAVANE_SITE.
#   blackbox_gui.sh TERRAVANE_BINARY ARTIFACT_DIR
set -euo pipefail

binary=$1
art=$2
source "$(dirname "$0")/../support/blackbox_lib.sh"
blackbox_begin

# The program runs from a folder of its own so that its pack folder is private.
mkdir -p "$tmp/bin"
cp "$binary" "$tmp/bin/terravane"
packs="$tmp/bin/地图包"
program_windows() { xdotool search --onlyvisible --pid "$pid"; }

start_xvfb
step "start"
PATH="$tmp/path:$PATH" WINEPREFIX="$world/wine" "$tmp/bin/terravane" >"$tmp/terravane.log" 2>&1 &
pid=$!
road_start
# The titles reach the window manager in the locale's encoding too (WM_NAME).
grep -q 'WM_NAME(COMPOUND_TEXT) = "Terravane  Yelmora-荣誉出品"' < <(xprop -id "$main" WM_NAME) ||
  fail "the main window has no WM_NAME in the locale's encoding: $(xprop -id "$main" WM_NAME)"
road_backup
road_download_map
road_install_map
road_restore
road_interface_packs
road_folder_browser
road_close
echo "PASS: screenshots in $art"
