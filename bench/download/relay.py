"""A loopback TCP relay that throttles like a link: each client connection's server-to-client
bytes are paced by a token bucket whose rate holds across every request on that connection,
unlike a per-request server limit that hands every new request a fresh second's allowance.

The rate of a connection comes from `rate_for(head)`, called with the head of each request the
client sends on it (keep-alive included); None leaves the connection unthrottled.
"""
import asyncio
import re
import socket
import threading
import time

BURST = 64 * 1024  # the most a connection can send at once after being idle
PIECE = 16 * 1024  # pacing step when throttled: small enough to keep the flow even
OPEN_READ = 256 * 1024  # read size when unthrottled
HEAD_LIMIT = 64 * 1024  # a request head longer than this is not HTTP we pace by

_CONTENT_LENGTH = re.compile(rb"^content-length:\s*(\d+)\s*$", re.I | re.M)
_RANGE = re.compile(rb"^range:\s*bytes\s*=\s*(\d*)\s*-", re.I | re.M)


def range_start(head):
    """Start of the first range a request head asks for: 0 without a Range header (the whole
    body), None for a suffix range ("bytes=-N") or one that cannot be read."""
    if not re.search(rb"^range:", head, re.I | re.M):
        return 0
    m = _RANGE.search(head)
    return int(m.group(1)) if m and m.group(1) else None


class Bucket:
    """Token bucket in bytes; rate None means unthrottled."""

    def __init__(self, rate):
        self.rate = rate
        self.tokens = float(BURST)
        self.stamp = time.monotonic()

    async def take(self, n):
        now = time.monotonic()
        if self.rate is None:
            self.tokens, self.stamp = float(BURST), now
            return
        self.tokens = min(float(BURST), self.tokens + (now - self.stamp) * self.rate)
        self.stamp = now
        self.tokens -= n
        # Sleeping off the debt; the refill on the next call counts the real time slept, so
        # the event loop oversleeping does not lower the rate.
        if self.tokens < 0:
            await asyncio.sleep(-self.tokens / self.rate)


class RequestWatcher:
    """Finds the request heads in the client's byte stream, skipping any request bodies."""

    def __init__(self, on_head):
        self.on_head = on_head
        self.pending = bytearray()
        self.body_left = 0

    def feed(self, data):
        if self.body_left:
            skip = min(self.body_left, len(data))
            data, self.body_left = data[skip:], self.body_left - skip
        self.pending += data
        while True:
            end = self.pending.find(b"\r\n\r\n")
            if end < 0:
                if len(self.pending) > HEAD_LIMIT:
                    self.pending.clear()
                return
            head = bytes(self.pending[:end])
            del self.pending[: end + 4]
            self.on_head(head)
            m = _CONTENT_LENGTH.search(head)
            body = int(m.group(1)) if m else 0
            skip = min(body, len(self.pending))
            del self.pending[:skip]
            self.body_left = body - skip


class Relay:
    """Listens on a free loopback port and relays each connection to 127.0.0.1:upstream.
    Runs its own event loop on a thread; `port` is set once start() returns."""

    def __init__(self, upstream, rate_for):
        self.upstream = upstream
        self.rate_for = rate_for
        self.port = None
        self._ready = threading.Event()
        self._thread = None
        self._loop = None
        self._server = None
        self._tasks = set()
        self._error = None

    def start(self):
        self._thread = threading.Thread(target=self._run, name="relay", daemon=True)
        self._thread.start()
        self._ready.wait()
        if self._error:
            raise self._error
        return self

    def stop(self):
        if self._loop:
            self._loop.call_soon_threadsafe(self._shutdown)
            self._thread.join()

    def _run(self):
        self._loop = asyncio.new_event_loop()
        try:
            self._server = self._loop.run_until_complete(
                asyncio.start_server(self._serve, "127.0.0.1", 0, reuse_address=True))
            self.port = self._server.sockets[0].getsockname()[1]
        except OSError as e:
            self._error = e
        self._ready.set()
        if not self._error:
            self._loop.run_forever()
        self._loop.close()

    def _shutdown(self):
        self._server.close()
        for task in self._tasks:
            task.cancel()
        self._loop.call_later(0.05, self._loop.stop)

    async def _serve(self, creader, cwriter):
        task = asyncio.current_task()
        self._tasks.add(task)
        uwriter = None
        try:
            ureader, uwriter = await asyncio.open_connection("127.0.0.1", self.upstream)
            for w in (cwriter, uwriter):
                w.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            bucket = Bucket(self.rate_for(b""))
            watcher = RequestWatcher(lambda head: setattr(bucket, "rate", self.rate_for(head)))
            await asyncio.gather(self._to_server(creader, uwriter, watcher),
                                 self._to_client(ureader, cwriter, bucket), return_exceptions=True)
        except (OSError, asyncio.CancelledError):
            pass
        finally:
            for w in (cwriter, uwriter):
                if w:
                    w.close()
            self._tasks.discard(task)

    @staticmethod
    async def _to_server(creader, uwriter, watcher):
        while data := await creader.read(OPEN_READ):
            watcher.feed(data)  # before forwarding, so the rate is set before any answer
            uwriter.write(data)
            await uwriter.drain()
        if uwriter.can_write_eof():
            uwriter.write_eof()

    @staticmethod
    async def _to_client(ureader, cwriter, bucket):
        try:
            while data := await ureader.read(OPEN_READ if bucket.rate is None else PIECE):
                await bucket.take(len(data))
                cwriter.write(data)
                await cwriter.drain()
        finally:
            # The server is done (or the client went away): end the client's side too.
            cwriter.close()
