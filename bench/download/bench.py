#!/usr/bin/env python3
"""Download benchmark: terravane-dl against aria2c and curl, all fetching from nginx on a
loopback port. Runs are interleaved, every result is checked by SHA-256, and the medians,
their ratios and each tool's peak RSS are printed.

  (a) every connection throttled to 2 MiB/s, 64 MiB: terravane-dl -j5,
      aria2c -x5 -s5 -k1M --file-allocation=falloc, curl (one connection)
  (b) unthrottled server, 512 MiB: the same three, with CPU seconds per GiB
  (c) peak RSS of every tool in every scenario
  (s) one slow range, 64 MiB: a request whose range starts at byte 0, or that asks for the
      whole body, gets 256 KiB/s, every other one 4 MiB/s; terravane-dl and aria2c
  (l) two connections per client (limit_conn, 503 beyond), 2 MiB/s each (nginx limit_rate),
      64 MiB; terravane-dl and aria2c; terravane-dl must print no failure message

How (a) and (s) throttle (--throttle):
  relay  (default) a link: a relay (relay.py) in front of the unthrottled nginx paces each
         client connection with a token bucket (64 KiB burst) whose rate holds across all the
         requests on that connection; in (s) the rate follows the Range of the request the
         connection carries. This measures how well a tool fills the links it opens.
  nginx  nginx's per-request limit_rate. nginx lets every new request send about a second's
         worth at once, so this also measures how often a tool starts a new request: many
         short requests on kept-alive connections beat the nominal rate.
  Before (a) and (s) through the relay, curl fetches the file through an unthrottled relay,
  to show that the relay is not what limits the tools.

Latency and loss are left out: this kernel has no netem, and a user-space relay between
network namespaces would measure the relay as much as the tools.

Usage: bench/download/bench.py [--dl PATH] [--runs N] [--small MiB] [--large MiB]
                               [--only a|b|s|l] [--throttle relay|nginx]
"""
import argparse
import hashlib
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from relay import Relay, range_start

MIB = 1 << 20
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def make_file(path, mib):
    # Random bytes, so that no layer can compress or deduplicate them.
    with open(path, "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))


class Nginx:
    def __init__(self, work, root):
        self.dir = os.path.join(work, "nginx")
        os.makedirs(self.dir)
        self.throttled, self.open = free_port(), free_port()
        self.slow_range, self.two_conns = free_port(), free_port()
        temps = "".join(f"  {t}_temp_path {self.dir}/{t};\n" for t in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        user = "user root root;\n" if os.geteuid() == 0 else ""
        conf = (f"daemon off;\nworker_processes 2;\npid {self.dir}/nginx.pid;\nerror_log {self.dir}/error.log;\n{user}"
                f"events {{ worker_connections 512; }}\nhttp {{\n  access_log off;\n  sendfile on;\n{temps}"
                f"  server {{ listen 127.0.0.1:{self.throttled}; root {root}; limit_rate 2m; }}\n"
                f"  server {{ listen 127.0.0.1:{self.open}; root {root}; }}\n"
                # The range from byte 0 is slow, every other one fast. A request without a
                # Range header also fetches from byte 0: it is slow too, so that a tool whose
                # first request asks for the whole body meets the same slow start.
                f"  map $http_range $range_rate {{ ~^bytes=0- 256k; \"\" 256k; default 4m; }}\n"
                f"  server {{ listen 127.0.0.1:{self.slow_range}; root {root}; limit_rate $range_rate; }}\n"
                f"  limit_conn_zone $binary_remote_addr zone=perclient:1m;\n"
                f"  server {{ listen 127.0.0.1:{self.two_conns}; root {root}; limit_rate 2m;\n"
                f"    limit_conn perclient 2; limit_conn_status 503; }}\n}}\n")
        with open(os.path.join(self.dir, "nginx.conf"), "w") as f:
            f.write(conf)
        self.proc = subprocess.Popen(["nginx", "-p", self.dir + "/", "-c", os.path.join(self.dir, "nginx.conf"),
                                      "-e", os.path.join(self.dir, "error.log")])
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", self.open), timeout=0.2).close()
                for port in (self.throttled, self.slow_range, self.two_conns):
                    socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise SystemExit("nginx did not start: " + open(os.path.join(self.dir, "error.log")).read())

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()


def slow_range_rate(head):
    """(s) through the relay: the same rule as the nginx map below."""
    return 256 * 1024 if range_start(head) == 0 else 4 * MIB


def relay_speed(port, path, expected, out_dir, size_mib):
    """MiB/s of one curl connection through an unthrottled relay: the relay's own ceiling."""
    print("\n== relay check: one connection through the relay, unthrottled ==", flush=True)
    speeds = []
    for i in range(3):
        argv, out = tools("", f"http://127.0.0.1:{port}/{path}", out_dir, "relay-check.bin")["curl"]
        seconds = run_tool(argv, out)[0]
        if sha256(out) != expected:
            raise SystemExit("relay check: SHA-256 mismatch")
        os.remove(out)
        speeds.append(size_mib / seconds)
        print(f"  run {i + 1}  curl via relay {seconds:7.3f} s  {speeds[-1]:8.1f} MiB/s", flush=True)
    return statistics.median(speeds)


def run_tool(argv, out_path):
    """Runs one download; returns (seconds, peak RSS in KiB, CPU seconds, stderr text)."""
    if os.path.exists(out_path):
        os.remove(out_path)
    # GNU time reports the tool's own peak RSS: a child forked straight from this Python process
    # would count the parent's pages it held before exec (about 25 MiB, even for /bin/true).
    with tempfile.NamedTemporaryFile("r", prefix="terravane-bench-time-") as report:
        start = time.monotonic()
        proc = subprocess.run(["time", "-f", "%M %U %S", "-o", report.name, *argv], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        seconds = time.monotonic() - start
        lines = report.read().split("\n")
    err = proc.stderr.decode(errors="replace")
    if proc.returncode != 0:
        raise SystemExit(f"{argv[0]} exited {proc.returncode}: {lines[0]} {err[-2000:]}")
    peak, user, system = lines[-2].split()  # the last line is empty; a note on a signal comes first
    return seconds, int(peak), float(user) + float(system), err


def tools(dl, url, out_dir, name):
    out = os.path.join(out_dir, name)
    return {
        "terravane-dl": ([dl, "-q", "-j", "5", "-o", out, url], out),
        "aria2c": (["aria2c", "-x5", "-s5", "-k1M", "--file-allocation=falloc", "--allow-overwrite=true",
                    "--auto-file-renaming=false", "--console-log-level=error", "--summary-interval=0",
                    "--download-result=hide", "-q", "-d", out_dir, "-o", name, url], out),
        "curl": (["curl", "-s", "-f", "-o", out, url], out),
    }


def scenario(title, dl, url, expected, out_dir, runs, size_mib, only=None):
    print(f"\n== {title} ==", flush=True)
    cases = {t: c for t, c in tools(dl, url, out_dir, "download.bin").items() if not only or t in only}
    times = {t: [] for t in cases}
    cpu = {t: [] for t in cases}
    rss = {t: 0 for t in cases}
    messages = {t: "" for t in cases}
    for i in range(runs):
        for tool, (argv, out) in cases.items():  # interleaved: one run of each tool per round
            seconds, peak, cpu_s, err = run_tool(argv, out)
            cpu[tool].append(cpu_s)
            messages[tool] += err
            digest = sha256(out)
            if digest != expected:
                raise SystemExit(f"{tool}: SHA-256 mismatch on run {i + 1}")
            times[tool].append(seconds)
            rss[tool] = max(rss[tool], peak)
            os.remove(out)
            print(f"  run {i + 1}  {tool:13s} {seconds:7.3f} s  {size_mib / seconds:8.1f} MiB/s  "
                  f"peak RSS {peak / 1024:6.1f} MiB  sha256 ok", flush=True)
    med = {t: statistics.median(v) for t, v in times.items()}
    for tool in cases:
        cpu_per_gib = statistics.median(cpu[tool]) * 1024 / size_mib
        print(f"  median {tool:13s} {med[tool]:7.3f} s  {size_mib / med[tool]:8.1f} MiB/s  "
              f"peak RSS {rss[tool] / 1024:6.1f} MiB  CPU {cpu_per_gib:5.2f} s/GiB")
    return med, rss, {t: statistics.median(v) * 1024 / size_mib for t, v in cpu.items()}, messages


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dl", default=os.path.join(ROOT, "build", "cli", "terravane-dl"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--small", type=int, default=64)
    ap.add_argument("--large", type=int, default=512)
    ap.add_argument("--only", choices=["a", "b", "s", "l"])
    ap.add_argument("--throttle", choices=["relay", "nginx"], default="relay",
                    help="how (a) and (s) throttle: a per-connection relay, or nginx limit_rate per request")
    ap.add_argument("--work", default=None, help="folder for the files (default: a temporary one)")
    args = ap.parse_args()
    if not os.access(args.dl, os.X_OK):
        raise SystemExit(f"no terravane-dl at {args.dl}; build it or pass --dl")
    for peer in ("aria2c", "curl", "nginx", "time"):
        if not shutil.which(peer):
            raise SystemExit(f"{peer} is missing: run scripts/install-deps")
    work = tempfile.mkdtemp(prefix="terravane-bench-", dir=args.work)
    try:
        www, out = os.path.join(work, "www"), os.path.join(work, "out")
        os.makedirs(www)
        os.makedirs(out)
        server = None
        relays = []
        try:
            results = {}
            relay_mibs = None
            if args.only in (None, "a", "s", "l"):
                make_file(os.path.join(www, "small.bin"), args.small)
            if args.only in (None, "b"):
                make_file(os.path.join(www, "large.bin"), args.large)
            server = Nginx(work, www)
            small_sha = sha256(os.path.join(www, "small.bin")) if args.only != "b" else None
            a_port, s_port, how = server.throttled, server.slow_range, "nginx limit_rate per request"
            if args.throttle == "relay" and args.only in (None, "a", "s"):
                relays = [Relay(server.open, rate).start() for rate in (lambda head: None, lambda head: 2 * MIB,
                                                                        slow_range_rate)]
                a_port, s_port, how = relays[1].port, relays[2].port, "relay per connection"
                relay_mibs = relay_speed(relays[0].port, "small.bin", small_sha, out, args.small)
            if args.only in (None, "a"):
                results["a"] = scenario(f"(a) throttled 2 MiB/s per connection ({how}), {args.small} MiB",
                                        args.dl, f"http://127.0.0.1:{a_port}/small.bin",
                                        small_sha, out, args.runs, args.small)
            if args.only in (None, "b"):
                results["b"] = scenario(f"(b) unthrottled, {args.large} MiB", args.dl,
                                        f"http://127.0.0.1:{server.open}/large.bin",
                                        sha256(os.path.join(www, "large.bin")), out, args.runs, args.large)
            pair = ("terravane-dl", "aria2c")
            if args.only in (None, "s"):
                results["s"] = scenario(f"(s) range from byte 0 at 256 KiB/s, others 4 MiB/s ({how}), "
                                        f"{args.small} MiB", args.dl, f"http://127.0.0.1:{s_port}/small.bin",
                                        small_sha, out, args.runs, args.small, pair)
            if args.only in (None, "l"):
                results["l"] = scenario(f"(l) two connections per client, 2 MiB/s each, {args.small} MiB",
                                        args.dl, f"http://127.0.0.1:{server.two_conns}/small.bin",
                                        small_sha, out, args.runs, args.small, pair)
        finally:
            for relay in relays:
                relay.stop()
            if server:
                server.stop()
        print("\n== summary ==")
        ok = True
        if relay_mibs is not None:
            print(f"relay unthrottled, one connection: {relay_mibs:.1f} MiB/s  (should be well above 20)")
        if "a" in results:
            med = results["a"][0]
            r_aria = med["terravane-dl"] / med["aria2c"]
            r_curl = med["curl"] / med["terravane-dl"]
            print(f"(a) wall time terravane-dl / aria2c = {r_aria:.3f}  (goal <= 1.05; physical limit "
                  f"{args.small / 10:.2f} s at 5 x 2 MiB/s)")
            print(f"(a) curl / terravane-dl wall time   = {r_curl:.2f}x faster  (goal >= 4)")
            ok = ok and r_aria <= 1.05 and r_curl >= 4
        if "b" in results:
            med, _, cpu, _ = results["b"]
            r = med["aria2c"] / med["terravane-dl"]
            print(f"(b) throughput terravane-dl / aria2c = {r:.3f}  (goal >= 0.8)")
            print(f"(b) throughput terravane-dl / curl   = {med['curl'] / med['terravane-dl']:.3f}")
            print(f"(b) CPU s/GiB terravane-dl {cpu['terravane-dl']:.2f}, aria2c {cpu['aria2c']:.2f}  "
                  f"(goal: no more than aria2c)")
            ok = ok and r >= 0.8 and cpu["terravane-dl"] <= cpu["aria2c"]
        # Physical limits at 64 MiB. (s): 3.94 s when the range from byte 0 stays one slow request
        # beside four at 4 MiB/s; 3.2 s (5 x 4 MiB/s) is the floor if that request is cut short.
        limits = {"s": (1.1, 3.94), "l": (1.05, 16.0)}
        for key in ("s", "l"):
            if key in results:
                med = results[key][0]
                r = med["terravane-dl"] / med["aria2c"]
                goal, limit = limits[key]
                print(f"({key}) wall time terravane-dl / aria2c = {r:.3f}  (goal <= {goal}; physical limit "
                      f"about {limit * args.small / 64:.2f} s)")
                ok = ok and r <= goal
        if "l" in results:
            said = results["l"][3]["terravane-dl"].strip()
            print("(l) terravane-dl failure messages: " + ("none" if not said else said[-300:]))
            ok = ok and not said
        peak = max(results[k][1]["terravane-dl"] for k in results)
        for k in results:
            rss = results[k][1]
            print(f"({k}) peak RSS MiB: " + ", ".join(f"{t} {v / 1024:.1f}" for t, v in rss.items()))
        print(f"(c) terravane-dl peak RSS {peak / 1024:.1f} MiB  (goal < 32)")
        ok = ok and peak < 32 * 1024
        print("all goals met" if ok else "some goals missed")
        return 0 if ok else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
