#!/usr/bin/env bash
# package_check.sh BUILD_DIR: makes the Windows zip from the build folder and checks what
# a user gets: exactly the programs, the read-me and the licence texts, texts that Notepad
# shows right, and a downloader that answers --version once unpacked into a fresh folder
# whose name is Chinese and has a space in it.
set -euo pipefail
build=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
wine=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all LANG=zh_CN.UTF-8
export WINEPREFIX=${WINEPREFIX:-$build/wine}
mkdir -p "$WINEPREFIX"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

zip=$("$repo/scripts/package-windows" "$build" "$work")
version=$(sed -n 's/^#define TERRAVANE_VERSION "\(.*\)"$/\1/p' "$build/generated/terravane_version.h")
[ "$(basename "$zip")" = "terravane-$version-windows-x86_64.zip" ] || fail "zip named $(basename "$zip")"

python3 - "$zip" "$version" <<'PY'
import sys, zipfile
zip_path, version = sys.argv[1:]
want = ["Terravane/terravane.exe", "Terravane/terravane-dl.exe", "Terravane/README.txt"] + [
    f"Terravane/licenses/{n}.txt"
    for n in ("PCRE2", "minizip", "zlib", "MinGW-w64", "GCC", "OpenCC", "Apache-2.0", "GPL-3")]
with zipfile.ZipFile(zip_path) as z:
    names = z.namelist()
    if sorted(names) != sorted(want):
        sys.exit(f"FAIL: the zip holds {sorted(names)}, expected {sorted(want)}")
    if z.testzip() is not None:
        sys.exit("FAIL: a damaged entry in the zip")
    for name in names:
        data = z.read(name)
        if name.endswith(".exe"):
            if data[:2] != b"MZ":
                sys.exit(f"FAIL: {name} is not a Windows program")
            continue
        # Notepad on every Windows: a UTF-8 byte-order mark and CRLF line ends only.
        if not data.startswith(b"\xef\xbb\xbf") or data.count(b"\n") != data.count(b"\r\n"):
            sys.exit(f"FAIL: {name} lacks the byte-order mark or has bare line feeds")
        if len(data) < 500:
            sys.exit(f"FAIL: {name} is nearly empty")
    readme = z.read("Terravane/README.txt").decode("utf-8-sig")
    if f"Terravane {version}" not in readme or "@" in readme or "地图包" not in readme:
        sys.exit("FAIL: the read-me lacks the version or the pack folder, or keeps a placeholder")
PY

# Each program needs only DLLs that every Windows has: Wine brings more (zlib1.dll among
# them), so a program that starts under Wine may still not start on Windows.
known_dlls=(advapi32 bcrypt comctl32 comdlg32 crypt32 gdi32 kernel32 msvcrt ole32 oleaut32 shell32
  shlwapi user32 windowscodecs wininet ws2_32)
system_dlls=" ${known_dlls[*]/%/.dll} "
unzip -q "$zip" -d "$work/programs"
for exe in "$work"/programs/Terravane/*.exe; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z'); do
    [[ "$system_dlls" == *" $dll "* ]] || fail "$(basename "$exe") needs $dll, which Windows does not ship"
  done
done

dest="$work/解压 测试"
mkdir -p "$dest"
unzip -q "$zip" -d "$dest"
answer=$(cd "$dest/Terravane" && "$wine" ./terravane-dl.exe --version 2>&1 | tr -d '\r')
[ "$answer" = "terravane-dl $version" ] || fail "terravane-dl.exe --version said '$answer'"
echo "ok: $(basename "$zip") holds the expected files; terravane-dl.exe runs from it"
