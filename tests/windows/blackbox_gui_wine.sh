#!/usr/bin/env bash
# Black-box run of the Windows package under Wine, on a private Xvfb, under a Chinese
# UTF-8 locale (Wine's ANSI code page is then GBK). The zip that scripts/package-windows
# makes is unpacked into a fresh folder and terravane.exe started from it, in a fresh Wine
# prefix whose registry value "QQlogin" (HKCU\Software\Tencent\LOL) points at the demo
# world's game folder inside the prefix's drive C. The road is the Linux program's (see
# tests/support/blackbox_lib.sh): back up the default map, choose a map, download it from
# the demo's nginx, install it, restore the default, download an interface pack and
# install it twice by choosing it again in the list; the game folder is checked on disk
# after each step and each window saved as a screenshot in ARTIFACT_DIR.
#   blackbox_gui_wine.sh BUILD_DIR ARTIFACT_DIR
set -euo pipefail

build=$(realpath "$1")
art=$(realpath -m "$2")
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}
source "$(dirname "$0")/../support/blackbox_lib.sh"
# Wine looks through the whole folder for another spelling of each name it creates (the
# extractor's temporary files), so restoring a folder of 20000 files would take minutes
# there; a few thousand keep the backup busy long enough to watch its bar.
tiles=2500
blackbox_begin

step "package, unpacked into a fresh folder"
zip=$("$repo/scripts/package-windows" "$build" "$tmp")
mkdir -p "$tmp/bin"
unzip -q "$zip" -d "$tmp/bin"
exe=$tmp/bin/Terravane/terravane.exe
packs=$tmp/bin/Terravane/地图包

# Wine's desktop process takes the display it first starts with, so the display comes first.
# The dropped list of 组合框1 (40 packs) is taller than the space below it on a 768-pixel
# screen, so Windows would drop it over the combo box, under the pointer that opened it,
# and the list follows the pointer: the screen is made tall enough for it to drop down.
screen=1280x1024x24
start_xvfb
step "fresh Wine prefix whose registry points at the game"
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all
# Everything this run starts in its own prefix ends with it.
on_cleanup() { "$wineserver" -k >/dev/null 2>&1 || true; }
"$wine" cmd /c exit >/dev/null 2>&1 || true
[ -d "$WINEPREFIX/drive_c/Program Files" ] || fail "Wine made no prefix in $WINEPREFIX"
mv "$world/wine/drive_c/Program Files/腾讯游戏" "$WINEPREFIX/drive_c/Program Files/"
game="$WINEPREFIX/drive_c/Program Files/腾讯游戏/英雄联盟/Game"
launcher='C:\Program Files\腾讯游戏\英雄联盟\TCLS\Client.exe'
"$wine" reg add 'HKCU\Software\Tencent\LOL' /v QQlogin /t REG_SZ /d "$launcher" /f >/dev/null 2>&1 ||
  fail "reg add failed"
# reg writes in the console's code page, GBK here.
grep -qF "QQlogin    REG_SZ    $launcher" < <("$wine" reg query 'HKCU\Software\Tencent\LOL' /v QQlogin 2>&1 |
  iconv -f GBK -t UTF-8) || fail "the registry value does not read back as $launcher"

# Wine's folder browser has a title of its own (Windows says 浏览文件夹).
chooser_title='^选择文件夹'
# Wine names each X window's class after the program's file.
program_windows() { xdotool search --onlyvisible --classname '^terravane\.exe$'; }

step "start"
(cd "$tmp/bin/Terravane" && PATH="$tmp/path:$PATH" exec "$wine" ./terravane.exe) >"$tmp/terravane.log" 2>&1 &
pid=$!
timeout=60 road_start
road_backup
road_download_map
road_install_map
road_restore
road_interface_packs
road_folder_browser
road_close
echo "PASS: screenshots in $art"
