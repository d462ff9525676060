#!/usr/bin/env python3
"""Serve mode against hostile local clients, over loopback only.

Starts `tavelund-editor --serve --port 0` with a private home and, all at once: 32 slow clients
that send their request head a line every half second (slowloris), 4 clients that flood header
lines (200 MB in all), 64 keep-alive clients that load the page and then sit idle, and 100
clients that connect and say nothing. While they run, real bridge calls must still be answered
within a second; afterwards the process's memory must be back within 50 MiB of where it started.
Also: a chunked body past the limit is refused with 413 without being read to its end, a body
without the token is refused before it is read, and a flood of refused requests writes only a
few log lines.

    serve_attack_test.py path/to/tavelund-editor
"""
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SLOW_CLIENTS = 32
FLOOD_CLIENTS = 4
FLOOD_BYTES = 200 << 20
KEEP_ALIVE_CLIENTS = 64
SILENT_CLIENTS = 100
MEMORY_SLACK_MIB = 50
BODY_LIMIT = 64 << 20

failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail), flush=True)
    if not ok:
        failures.append(name)


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def wait_until(condition, seconds):
    """Polls `condition` until it holds or `seconds` pass; returns whether it held."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


class Editor:
    def __init__(self, editor):
        self.home = tempfile.mkdtemp(prefix="serve-attack-")
        env = dict(os.environ, HOME=self.home, LOCALAPPDATA=self.home, USERPROFILE=self.home)
        self.stderr_path = os.path.join(self.home, "stderr")
        self.stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([editor, "--serve", "--port", "0"], stdout=subprocess.PIPE,
                                     stderr=self.stderr, env=env)
        line = b""
        deadline = time.monotonic() + 20
        while b"#token=" not in line and time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
        match = re.search(rb"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})", line)
        if not match:
            raise SystemExit("the editor printed no URL")
        self.port = int(match.group(1))
        self.token = match.group(2).decode()
        self.host = f"127.0.0.1:{self.port}"

    def call(self, method, args, timeout=5.0, token=None):
        """One bridge call on a fresh connection: (status, reply text, seconds)."""
        start = time.monotonic()
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.request("POST", "/__bridge/call", json.dumps({"method": method, "args": args}),
                         {"X-Tavelund-Token": token or self.token,
                          "Content-Type": "application/json"})
            res = conn.getresponse()
            body = res.read().decode("utf-8", "replace")
            return res.status, body, time.monotonic() - start
        except OSError as error:
            return 0, f"{type(error).__name__}: {error}", time.monotonic() - start
        finally:
            conn.close()

    def refusal_lines(self):
        with open(self.stderr_path, "rb") as f:
            return sum(1 for line in f if "거부 (".encode() in line)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None
        finally:
            self.stderr.close()
            shutil.rmtree(self.home, ignore_errors=True)


class Attack:
    """Runs the hostile clients on threads until stop()."""

    def __init__(self, editor):
        self.editor = editor
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.slow_connected = 0
        self.flood_sent = 0
        self.keep_alive_served = 0
        self.silent_open = 0
        self.sockets = []
        self.threads = []

    def _connect(self):
        sock = socket.create_connection(("127.0.0.1", self.editor.port), timeout=5)
        with self.lock:
            self.sockets.append(sock)
        return sock

    def _slow(self):
        counted = False
        while not self.stopping.is_set():
            try:
                sock = self._connect()
                sock.sendall(f"GET / HTTP/1.1\r\nHost: {self.editor.host}\r\n".encode())
                if not counted:
                    counted = True
                    with self.lock:
                        self.slow_connected += 1
                while not self.stopping.wait(0.5):
                    sock.sendall(b"X-Slow: a\r\n")
            except OSError:
                pass  # closed by the server's deadline or to make room: come back

    def _flood(self, budget):
        line = b"X-Flood: " + b"a" * 1000 + b"\r\n"
        block = line * 64
        while budget > 0 and not self.stopping.is_set():
            try:
                sock = self._connect()
                sock.sendall(f"GET / HTTP/1.1\r\nHost: {self.editor.host}\r\n".encode())
                while budget > 0 and not self.stopping.is_set():
                    sock.sendall(block)
                    budget -= len(block)
                    with self.lock:
                        self.flood_sent += len(block)
            except OSError:
                pass  # refused once the head grew too large: start over

    def _keep_alive(self):
        try:
            conn = http.client.HTTPConnection("127.0.0.1", self.editor.port, timeout=10)
            conn.request("GET", "/", headers={"Host": self.editor.host})
            res = conn.getresponse()
            res.read()
            if res.status == 200:
                with self.lock:
                    self.keep_alive_served += 1
            with self.lock:
                self.sockets.append(conn.sock)
            self.stopping.wait()  # idle, connection open
        except OSError:
            pass

    def _silent(self):
        try:
            self._connect()
            with self.lock:
                self.silent_open += 1
        except OSError:
            pass

    def start(self):
        targets = [self._slow] * SLOW_CLIENTS + [self._keep_alive] * KEEP_ALIVE_CLIENTS
        targets += [lambda: self._flood(FLOOD_BYTES // FLOOD_CLIENTS)] * FLOOD_CLIENTS
        targets += [self._silent] * SILENT_CLIENTS
        for target in targets:
            thread = threading.Thread(target=target, daemon=True)
            thread.start()
            self.threads.append(thread)

    def stop(self):
        self.stopping.set()
        with self.lock:
            for sock in self.sockets:
                try:
                    sock.close()
                except OSError:
                    pass
        for thread in self.threads:
            thread.join(timeout=10)


def chunked_past_the_limit(editor):
    """Sends a chunked bridge body until the server stops it; (status or 0, bytes sent)."""
    sock = socket.create_connection(("127.0.0.1", editor.port), timeout=10)
    sent = 0
    chunk = b"x" * (1 << 20)
    try:
        sock.sendall((f"POST /__bridge/call HTTP/1.1\r\nHost: {editor.host}\r\n"
                      f"X-Tavelund-Token: {editor.token}\r\nTransfer-Encoding: chunked\r\n\r\n").encode())
        while sent < BODY_LIMIT + (32 << 20):
            sock.sendall(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
            sent += len(chunk)
    except OSError:
        pass
    status = 0
    try:
        head = sock.recv(4096)
        match = re.match(rb"HTTP/1\.1 (\d+)", head)
        status = int(match.group(1)) if match else 0
    except OSError:
        pass
    sock.close()
    return status, sent


def main():
    editor = Editor(sys.argv[1])
    try:
        for _ in range(3):
            editor.call("GetAppInfo", [])
        conn = http.client.HTTPConnection("127.0.0.1", editor.port, timeout=5)
        conn.request("GET", "/")
        conn.getresponse().read()
        conn.close()
        baseline = rss_mib(editor.proc.pid)
        print(f"memory at start: {baseline:.1f} MiB", flush=True)

        attack = Attack(editor)
        attack.start()
        ramped = wait_until(lambda: attack.slow_connected >= SLOW_CLIENTS and
                            attack.flood_sent >= (20 << 20) and
                            attack.silent_open >= SILENT_CLIENTS, 30)
        check("attack-running", ramped,
              f"slow {attack.slow_connected}, flood {attack.flood_sent >> 20} MiB, "
              f"silent {attack.silent_open}")

        slowest = 0.0
        answered = 0
        for i in range(10):
            status, body, seconds = editor.call("GetAppInfo", [])
            slowest = max(slowest, seconds)
            if status == 200 and '"version":"0.1.96"' in body and seconds < 1.0:
                answered += 1
            else:
                print(f"  call {i}: status {status} in {seconds:.3f} s: {body[:120]}", flush=True)
        status, body, seconds = editor.call("InvokeModule", ["nosuchmodule", "listProjects", "{}"])
        check("real-calls-answer-within-a-second-under-attack",
              answered == 10 and status == 200 and "미등록 모듈입니다" in body and seconds < 1.0,
              f"{answered}/10 answered in time, slowest {slowest:.3f} s; invoke {status} {seconds:.3f} s")
        print(f"  slowest call under attack: {slowest * 1000:.1f} ms", flush=True)
        check("keep-alive-clients-all-served", wait_until(
            lambda: attack.keep_alive_served == KEEP_ALIVE_CLIENTS, 15),
              f"{attack.keep_alive_served}/{KEEP_ALIVE_CLIENTS} got the page")
        wait_until(lambda: attack.flood_sent >= FLOOD_BYTES, 30)
        peak = rss_mib(editor.proc.pid)
        print(f"memory under attack: {peak:.1f} MiB; flood sent {attack.flood_sent >> 20} MiB",
              flush=True)
        attack.stop()

        status, sent = chunked_past_the_limit(editor)
        check("chunked-body-past-the-limit-refused", status in (413, 0) and sent < BODY_LIMIT + (32 << 20),
              f"status {status}, {sent >> 20} MiB sent")
        print(f"  chunked body: status {status} after {sent >> 20} MiB", flush=True)

        sock = socket.create_connection(("127.0.0.1", editor.port), timeout=10)
        sock.sendall((f"POST /__bridge/call HTTP/1.1\r\nHost: {editor.host}\r\n"
                      f"Content-Length: {100 << 20}\r\n\r\n").encode())
        head = sock.recv(4096)
        sock.close()
        check("body-without-token-refused-before-reading", head.startswith(b"HTTP/1.1 403"),
              head[:40].decode("latin-1"))

        back = wait_until(lambda: rss_mib(editor.proc.pid) <= baseline + MEMORY_SLACK_MIB, 15)
        after = rss_mib(editor.proc.pid)
        print(f"memory after: {after:.1f} MiB", flush=True)
        check("memory-returns-within-50-MiB", back, f"{baseline:.1f} → {after:.1f} MiB")

        before_lines = editor.refusal_lines()
        start = time.monotonic()
        for _ in range(3000):
            editor.call("GetAppInfo", [], token="0" * 64)
        elapsed = time.monotonic() - start
        lines = editor.refusal_lines() - before_lines
        check("refusal-log-is-rate-limited", lines <= 20 + elapsed + 2,
              f"{lines} lines for 3000 refusals in {elapsed:.1f} s")
        print(f"  3000 refusals wrote {lines} log lines", flush=True)

        status, body, seconds = editor.call("GetAppInfo", [])
        check("still-answers-afterwards", status == 200 and seconds < 1.0, f"{status} {body[:80]}")
    finally:
        code = editor.stop()
    check("ends-cleanly", code == 0, f"exit {code}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
