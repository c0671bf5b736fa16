#!/usr/bin/env python3
"""A local HTTP server for the update tests.

usage: http_server.py ROOT [--port N] [--log FILE] [--once PATH=TARGET]...

Listens on 127.0.0.1 (port 0: any free one), prints "PORT n" once it listens,
logs every request path to FILE, and ends when its standard input closes, so
it never outlives the test that started it. With --once, the first request
for PATH is answered as TARGET (one of the paths below), later ones as PATH
itself: programs that can only ask for one fixed address get different
answers in turn.

GET paths:
  /NAME                  the file ROOT/NAME, with Content-Length (404 when missing)
  /nolength/NAME         the file without Content-Length; the connection closes at its end
  /slow/NAME             the file in 1024-byte pieces, 20 ms apart
  /stall                 announces 10000 bytes, sends 100, then waits 60 s
  /stall/N               announces N + 10000 bytes, sends N, then waits 60 s
  /drip/N                announces N bytes, sends one every 0.5 s
  /status/CODE           answers with that status and a short page
  /lie/N                 announces N bytes, sends 10, then closes
  /stream/N              N bytes without Content-Length
  /agent                 the request's User-Agent as the body
  /redirect/K/NAME       K redirects, then /NAME
  /loop                  redirects to itself
  /goto?URL              redirects to URL
"""
import argparse
import http.server
import os
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    log_file = None
    once = {}  # PATH -> TARGET, taken out when used
    once_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def _log(self):
        if self.log_file:
            with open(self.log_file, "a") as f:
                f.write(self.path + "\n")

    def _headers(self, code=200, length=None, extra=()):
        self.send_response(code)
        if length is not None:
            self.send_header("Content-Length", str(length))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()

    def _redirect(self, where):
        self._headers(302, 0, [("Location", where)])

    def _file(self, name):
        path = os.path.join(self.root, urllib.parse.unquote(name))
        if not name or ".." in name or not os.path.isfile(path):
            body = b"<html>Not found</html>"
            self._headers(404, len(body))
            self.wfile.write(body)
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        self._log()
        with self.once_lock:
            path = self.once.pop(self.path, self.path)
        url = urllib.parse.urlsplit(path)
        parts = url.path.lstrip("/").split("/")
        head = parts[0]
        try:
            if head == "agent":
                body = self.headers.get("User-Agent", "").encode()
                self._headers(200, len(body))
                self.wfile.write(body)
            elif head == "nolength":
                data = self._file("/".join(parts[1:]))
                if data is not None:
                    self._headers(200, None)
                    self.wfile.write(data)
            elif head == "slow":
                data = self._file("/".join(parts[1:]))
                if data is not None:
                    self._headers(200, len(data))
                    for i in range(0, len(data), 1024):
                        self.wfile.write(data[i:i + 1024])
                        self.wfile.flush()
                        time.sleep(0.02)
            elif head == "stall":
                sent = int(parts[1]) if len(parts) > 1 else 100
                self._headers(200, sent + 10000 if len(parts) > 1 else 10000)
                self.wfile.write(b"s" * sent)
                self.wfile.flush()
                time.sleep(60)
            elif head == "drip":
                self._headers(200, int(parts[1]))
                for _ in range(int(parts[1])):
                    self.wfile.write(b"d")
                    self.wfile.flush()
                    time.sleep(0.5)
            elif head == "status":
                body = f"<html>Status {parts[1]}</html>".encode()
                self._headers(int(parts[1]), len(body))
                self.wfile.write(body)
            elif head == "lie":
                self._headers(200, int(parts[1]))
                self.wfile.write(b"l" * 10)
                self.wfile.flush()
                self.close_connection = True
            elif head == "stream":
                self._headers(200, None)
                left = int(parts[1])
                while left > 0:
                    n = min(left, 65536)
                    self.wfile.write(b"x" * n)
                    left -= n
            elif head == "redirect":
                k = int(parts[1])
                rest = "/".join(parts[2:])
                self._redirect(f"/redirect/{k - 1}/{rest}" if k > 1 else f"/{rest}")
            elif head == "loop":
                self._redirect("/loop")
            elif head == "goto":
                self._redirect(urllib.parse.unquote(url.query))
            else:
                data = self._file(url.path.lstrip("/"))
                if data is not None:
                    self._headers(200, len(data))
                    self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--log")
    ap.add_argument("--once", action="append", default=[], metavar="PATH=TARGET")
    args = ap.parse_args()
    Handler.root = args.root
    Handler.log_file = args.log
    Handler.once = dict(pair.split("=", 1) for pair in args.once)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(f"PORT {server.server_address[1]}", flush=True)

    def watch_stdin():
        while sys.stdin.buffer.read(4096):
            pass
        os._exit(0)
    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
