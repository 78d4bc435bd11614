#!/usr/bin/env bash
# dl_check.sh TERRAVANE-DL.EXE: the Windows downloader under Wine against servers on the
# Linux side of the loopback: nginx with files of awkward sizes (each must arrive
# byte-identical), a server that ignores Range (no corrupted file may be reported
# complete), and a download paused with Ctrl-C and resumed (identical in the end).
set -euo pipefail
exe=$(realpath "$1")
wine=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all LANG=zh_CN.UTF-8
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/terravane-wine}
mkdir -p "$WINEPREFIX"

work=$(mktemp -d /tmp/terravane-dl-check-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 200); do
    (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no server on port $1"
}

# nginx serving www/, with a throttled twin for the pause test; sets $server_port.
start_nginx() {  # NAME LIMIT
  local dir=$work/$1 port
  port=$(free_port)
  mkdir -p "$dir"
  {
    echo "daemon off; worker_processes 1; pid $dir/nginx.pid; error_log $dir/error.log;"
    [ "$(id -u)" -eq 0 ] && echo "user root root;"
    echo "events { worker_connections 256; }"
    echo "http { access_log off; sendfile on; default_type application/octet-stream;"
    for t in client_body proxy fastcgi uwsgi scgi; do echo "${t}_temp_path $dir/$t;"; done
    echo "server { listen 127.0.0.1:$port; root $work/www; ${2:+limit_rate $2;} } }"
  } >"$dir/nginx.conf"
  nginx -p "$dir/" -c "$dir/nginx.conf" -e "$dir/error.log" >/dev/null 2>&1 &
  pids+=($!)
  wait_port "$port"
  server_port=$port
}

download() {  # URL FILE [extra options]: runs the downloader in $work/out, prints its status
  local url=$1 file=$2
  shift 2
  (cd "$work/out" && "$wine" "$exe" -q --retries 1 "$@" -o "$file" "$url" >"$work/log" 2>&1) && echo 0 || echo $?
}

mkdir -p "$work/www" "$work/out"
sizes=(1 2 103424 1000003 20971520)
for size in "${sizes[@]}"; do head -c "$size" /dev/urandom >"$work/www/f$size.bin"; done

# Wine's first start in a new prefix takes a while; do it before any time-outs run.
"$wine" cmd /c exit >/dev/null 2>&1 || true

start_nginx plain ""
port=$server_port
for size in "${sizes[@]}"; do
  status=$(download "http://127.0.0.1:$port/f$size.bin" "f$size.bin")
  [ "$status" = 0 ] || { cat "$work/log" >&2; fail "$size bytes: exit status $status"; }
  cmp -s "$work/www/f$size.bin" "$work/out/f$size.bin" || fail "$size bytes: the file differs"
  [ ! -e "$work/out/f$size.bin!BT" ] || fail "$size bytes: the partial file was left behind"
  echo "ok: $size bytes identical"
done

# A server that answers every request with the whole file, Range or not.
norange_port=$(free_port)
(cd "$work/www" && exec python3 -m http.server --bind 127.0.0.1 "$norange_port") >/dev/null 2>&1 &
pids+=($!)
wait_port "$norange_port"
status=$(download "http://127.0.0.1:$norange_port/f1000003.bin" norange.bin)
if [ "$status" = 0 ]; then
  cmp -s "$work/www/f1000003.bin" "$work/out/norange.bin" || fail "range ignored: a corrupted file was reported complete"
  echo "ok: server ignoring Range: identical file"
else
  [ ! -e "$work/out/norange.bin" ] || ! cmp -s "$work/www/f1000003.bin" "$work/out/norange.bin" ||
    fail "range ignored: failure reported for a complete file"
  echo "ok: server ignoring Range: refused with status $status, nothing reported complete:"
  sed "s/^/    /" "$work/log"
fi

# Pause with Ctrl-C half-way through a throttled download, then resume to the end.
start_nginx slow 200k
slow_port=$server_port
url="http://127.0.0.1:$slow_port/f20971520.bin"
(cd "$work/out" && exec "$wine" "$exe" -q -o paused.bin "$url") >"$work/pause.log" 2>&1 &
dl=$!
for _ in $(seq 100); do
  [ -e "$work/out/paused.bin!BT" ] && break
  sleep 0.1
done
sleep 4
# Wine turns SIGINT into the console's Ctrl-C event; deliver it to the program itself.
pkill -INT -f "terravane-dl.exe -q -o paused.bin" || fail "pause: the download was not running"
status=0
wait "$dl" || status=$?
[ "$status" = 130 ] || { cat "$work/pause.log" >&2; fail "pause: exit status $status, expected 130"; }
[ -e "$work/out/paused.bin!BT" ] && [ -e "$work/out/paused.bin!BT.Config" ] || fail "pause: the task was not saved"
echo "ok: paused with the task saved"
status=$(download "$url" paused.bin)
[ "$status" = 0 ] || { cat "$work/log" >&2; fail "resume: exit status $status"; }
cmp -s "$work/www/f20971520.bin" "$work/out/paused.bin" || fail "resume: the file differs"
echo "ok: resumed to an identical file"
