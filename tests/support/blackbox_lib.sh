# The black-box road of the desktop program, sourced by tests/app/blackbox_gui.sh (the
# Linux program) and tests/windows/blackbox_gui_wine.sh (the Windows one under Wine):
# the demo world with its pack server on a free port, a private Xvfb, and the steps a
# person takes through both windows, each checked on disk and saved as screenshots.
#
# The caller sets art (screenshot folder) and then calls blackbox_begin, which sets tmp,
# world, game and repo; before the road it starts the program, sets pid and packs, and
# defines program_windows (prints the X windows the program may have shown). It may
# define on_cleanup to end what it started itself.
export LANG=zh_CN.UTF-8
unset LC_ALL
pid="" xvfb=""

cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  declare -F on_cleanup >/dev/null && on_cleanup
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  "$repo/scripts/demo-world" stop "$world" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$art/failure-screen.png" 2>/dev/null || true
  [ -f "$tmp/terravane.log" ] && sed 's/^/terravane: /' "$tmp/terravane.log" >&2
  exit 1
}
step() { echo "== [${SECONDS}s] $*"; }

# Runs "$@" until it succeeds, for up to $timeout seconds.
timeout=30
until_ok() {
  local end=$((SECONDS + timeout))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A scratch folder, the demo world served by nginx on a free port handed to the program
# through TERRAVANE_PACK_SERVER and TERRAVANE_SITE, and a game folder with enough map
# files ($tiles in one folder) that backing them up keeps the program busy for some seconds.
tiles=20000
blackbox_begin() {
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  tmp=$(mktemp -d)
  world=$tmp/world
  trap cleanup EXIT
  mkdir -p "$art"
  rm -f "$art"/*.png
  local port
  port=$(free_port)
  export TERRAVANE_PACK_SERVER=127.0.0.1:$port TERRAVANE_SITE=127.0.0.1:$port
  step "demo world and pack server on $TERRAVANE_PACK_SERVER"
  "$repo/scripts/demo-world" prepare "$world" >/dev/null
  "$repo/scripts/demo-world" serve "$world"
  game="$world/wine/drive_c/Program Files/腾讯游戏/英雄联盟/Game"
  cp "$game/Map1.zip" "$tmp/Map1.orig.zip"
  python3 - "$game/LEVELS/Map1/Textures" "$tiles" <<'PY'
import os, sys
os.makedirs(sys.argv[1])
for i in range(int(sys.argv[2])):
    with open(os.path.join(sys.argv[1], f"tile{i:05}.dds"), "w") as f:
        f.write(f"tile {i}\n")
PY
  # The browser the program opens the forum page in: fetches the page, as a browser would.
  mkdir -p "$tmp/path"
  printf '#!/bin/sh\ncurl -fs "$1" > "%s/forum.html"\n' "$tmp" > "$tmp/path/xdg-open"
  chmod +x "$tmp/path/xdg-open"
}

screen=1024x768x24
start_xvfb() {
  step "private X display"
  exec 3> "$tmp/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 2>"$tmp/xvfb.log" &
  xvfb=$!
  exec 3>&-
  until_ok test -s "$tmp/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$tmp/display")"
}

# The first visible window of the program whose title matches the regular expression $1.
# (xdotool's own name search misses titles with Chinese in them.)
window() {
  local w
  for w in $(program_windows 2>/dev/null); do
    [[ "$(xdotool getwindowname "$w" 2>/dev/null)" =~ $1 ]] && { echo "$w"; return; }
  done
  true
}
shown() { [ -n "$(window "$1")" ]; }
hidden() { [ -z "$(window "$1")" ]; }
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}
shot() { import -window "$1" "$art/$2.png"; }
# The colour of pixel ($2,$3) of screenshot $1, as "r,g,b" in 0-255.
pixel() { convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)],%[fx:int(255*p{'"$2"','"$3"'}.g)],%[fx:int(255*p{'"$2"','"$3"'}.b)]' info:; }
# Whether the archive bar of main-window screenshot $1 is drawn part way: both its ends
# look different from the picture they cover in screenshot $2, taken with the bar hidden,
# and different from each other (filled and empty).
bar_part_filled() {
  local left right
  left=$(pixel "$1" 8 174) right=$(pixel "$1" 305 174)
  echo "bar ends in $1: $left / $right"
  [ "$left" != "$right" ] && [ "$left" != "$(pixel "$2" 8 174)" ] &&
    [ "$right" != "$(pixel "$2" 305 174)" ]
}
# Opens the list of interface packs of window $1, saves a screenshot of the screen as $2,
# and presses the keys $3... in the list.
choose_in_list() {
  local w=$1 name=$2; shift 2
  click "$w" 383 319
  import -window root "$art/$name.png"
  xdotool key --delay 80 "$@"
  sleep 0.3
}
same() { cmp -s "$1" "$2"; }

main_title='^Terravane  Yelmora'
download_title='^Yelmora-'
done_title='温馨提示'
box_title_wrong_folder='^哥们儿提示'
chooser_title='^浏览文件夹'

# The main window at start: shown, the pack folder made, the forum page opened, the
# download window hidden. Sets main.
road_start() {
  until_ok shown "$main_title" || fail "the main window did not appear"
  main=$(window "$main_title")
  sleep 0.5
  shot "$main" 01-main-at-start
  [ -d "$packs" ] || fail "the pack folder was not made"
  until_ok grep -q Terravane "$tmp/forum.html" || fail "the forum page was not opened"
  hidden "$download_title" || fail "the download window is visible at start"
}

road_backup() {
  step "back up the default map (action button), watching the archive bar"
  click "$main" 378 272
  # The program is busy archiving: only what it paints from the progress itself shows.
  local painted="" i
  # The map archive is written after LEVELS: once it is there, the LEVELS backup is over.
  for i in $(seq -w 1 100); do
    [ -f "$packs/默认地图备份.zip" ] && break
    shot "$main" "02-main-backing-up-$i"
    bar_part_filled "$art/02-main-backing-up-$i.png" "$art/01-main-at-start.png" && { painted=$i; break; }
    sleep 0.2
  done
  [ -n "$painted" ] || fail "the archive bar was never seen drawn part way during the backup"
  timeout=90 until_ok test -f "$packs/LEVELS.zip" || fail "no LEVELS backup was written"
  until_ok test -f "$packs/默认地图备份.zip" || fail "no default-map backup was written"
  # Listings come through a process substitution: in a pipe under pipefail, grep -q quitting
  # at its first match would fail the check by unzip's broken pipe.
  grep -q ' Map1.zip$' < <(unzip -l "$packs/默认地图备份.zip") || fail "the backup does not hold Map1.zip"
  grep -q 'Map1/Scene/terrain.dds' < <(unzip -l "$packs/LEVELS.zip") || fail "the LEVELS backup misses files"
  sleep 0.3
  shot "$main" 02-main-after-backup
}

# Closes the completion box of a download and waits for the main window.
close_done_box() {
  local box
  box=$(window "$done_title")
  [ -n "${1:-}" ] && shot "$box" "$1"
  hidden "$download_title" || fail "the download window is still visible under the completion box"
  hidden "$main_title" || fail "the main window came back before the box was closed"
  xdotool windowfocus --sync "$box" key Return
  until_ok shown "$main_title" || fail "the main window did not come back"
}

road_download_map() {
  step "choose AREA63 and open the download window"
  click "$main" 221 60
  sleep 0.3
  shot "$main" 03-main-AREA63-chosen
  click "$main" 378 272
  until_ok shown "$download_title" || fail "the download window did not appear"
  until_ok hidden "$main_title" || fail "the main window stayed visible"
  download=$(window "$download_title")
  shot "$download" 04-download-window

  step "download"
  click "$download" 364 21
  until_ok test -f "$packs/AREA63.zip!BT" || fail "the download did not start"
  sleep 1.5
  shot "$download" 05-download-in-progress
  timeout=90 until_ok shown "$done_title" || fail "no completion message"
  close_done_box 06-download-complete-box
  same "$packs/AREA63.zip" "$world/www/terravane/Map8.zip" || fail "the downloaded pack differs from the server's"
  compgen -G "$packs/AREA63.zip!BT*" >/dev/null && fail "partial or task files were left"
  true
}

road_install_map() {
  step "install AREA63"
  click "$main" 221 60
  click "$main" 378 272
  until_ok grep -q 'AREA63 map pack' "$game/LEVELS/Map1/info.txt" || fail "the pack was not installed"
  unzip -p "$packs/AREA63.zip" Map1.zip > "$tmp/Map1.pack.zip"
  same "$game/Map1.zip" "$tmp/Map1.pack.zip" || fail "Map1.zip was not replaced by the pack's"
  [ -f "$game/LEVELS/Map1/AREA63.txt" ] || fail "the pack's new file is missing"
  [ "$(cat "$game/LEVELS/Map3/info.txt")" = "Twisted Treeline, default" ] || fail "a file the pack lacks was touched"
  sleep 0.3
  shot "$main" 07-main-after-install
}

road_restore() {
  step "restore the default map"
  click "$main" 45 20
  click "$main" 378 272
  timeout=120 until_ok same "$game/Map1.zip" "$tmp/Map1.orig.zip" || fail "Map1.zip was not restored"
  until_ok grep -q 'default' "$game/LEVELS/Map1/info.txt" || fail "LEVELS was not restored"
  [ "$(cat "$game/LEVELS/Map1/Scene/terrain.dds")" = "default terrain" ] || fail "terrain.dds was not restored"
  [ -f "$game/LEVELS/Map1/AREA63.txt" ] || fail "the restore removed a file the pack added"
  sleep 0.3
  shot "$main" 08-main-after-restore
}

# Interface packs: the list shows "默认界面" first, then "Vunk界面".
interface_box() { shown '^信息：'; }
road_interface_packs() {
  step "choose Vunk界面 in the list: it is downloaded"
  choose_in_list "$main" 09-list-open-first-choice Home Down Return
  until_ok shown "$download_title" || fail "choosing a pack not yet downloaded opened no download window"
  until_ok hidden "$main_title" || fail "the main window stayed visible"
  download=$(window "$download_title")
  sleep 1.5  # past a tick of the engine's timer, which once refilled the window here
  shot "$download" 09-download-window-second-download
  # The second download starts from a clean display: the bar is empty from end to end.
  [ "$(pixel "$art/09-download-window-second-download.png" 12 22)" = \
    "$(pixel "$art/09-download-window-second-download.png" 300 22)" ] ||
    fail "the download window shows the previous download's bar"
  click "$download" 364 21
  timeout=90 until_ok shown "$done_title" || fail "no completion message for the interface pack"
  close_done_box
  [ -f "$packs/Vunk界面.zip" ] || fail "the interface pack was not downloaded"
  sleep 0.3
  shot "$main" 10-main-interface-pack-downloaded
  # The pack names its entries in GBK, as the real packs do.
  python3 - "$packs/Vunk界面.zip" "$tmp/wzCAFG.Vunk.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], metadata_encoding="gbk") as z, open(sys.argv[2], "wb") as f:
    f.write(z.read("Vunk界面/wzCAFG.ZIP"))
PY
  local round box
  for round in 1 2; do
    step "choose Vunk界面 again, as the list shows it: installed (time $round)"
    printf 'not the pack\n' > "$game/wzCAFG.ZIP"
    choose_in_list "$main" "11-list-open-choice-$round" Return
    until_ok interface_box || fail "choosing the shown pack again did nothing (time $round)"
    box=$(window '^信息：')
    shot "$box" "11-interface-installed-box-$round"
    same "$game/wzCAFG.ZIP" "$tmp/wzCAFG.Vunk.zip" || fail "wzCAFG.ZIP is not the pack's (time $round)"
    xdotool windowfocus --sync "$box" key Return
    until_ok hidden '^信息：' || fail "the box stayed open"
    sleep 0.3
    shot "$main" "12-main-after-interface-install-$round"
  done
}

road_folder_browser() {
  step "the folder browser opens at the game folder, in Chinese"
  click "$main" 234 319
  until_ok shown "$chooser_title" || fail "the folder browser did not open"
  local chooser
  chooser=$(window "$chooser_title")
  sleep 0.5
  shot "$chooser" 13-folder-browser
  xdotool windowfocus --sync "$chooser" key Escape
  until_ok shown "$box_title_wrong_folder" || fail "cancelling the browser gave no message"
  xdotool windowfocus --sync "$(window "$box_title_wrong_folder")" key Return
  until_ok hidden "$box_title_wrong_folder" || fail "the message stayed open"
}

# Sends window $1 the close request a window manager would send (WM_DELETE_WINDOW).
request_close() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
display = x.XOpenDisplay(None)
event = Event()
event.xclient.type = 33
event.xclient.window = int(sys.argv[1])
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, int(sys.argv[1]), 0, 0, ctypes.byref(event))
x.XFlush(display)
PY
}

# Closes the main window; the program must end with status 0.
road_close() {
  step "close the main window"
  request_close "$main"
  until_ok bash -c "! kill -0 $pid" || fail "the program did not end on close"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
