#!/usr/bin/env python3
"""Start-up and memory of the editor's window beside a Chromium app window on the same page.

Runs inside a virtual display with a private session bus, so run it through tests/gui/run:

    tests/gui/run python3 bench/window/compare_chromium.py build/bench/window/window_bench [OUT.json]

For each side and each round it starts the process, takes the wall-clock time just before the
start, reads the page's first contentful paint (performance.timeOrigin + the paint entry, so
both sides are measured the same way), waits for the page to settle, then sums the resident
(RSS) and proportional (PSS) memory of the whole process tree. The Chromium side opens the
same packed files, written out by window_bench and served from 127.0.0.1, with
`chromium --app=` and is read over its DevTools pipe. Prints medians and per-process figures.
Also reports the window's bridge round trip (1,000 sequential calls).
"""
import functools
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROUNDS = int(os.environ.get("ROUNDS", "5"))
SETTLE_SECONDS = 2.0  # let start-up work finish before memory is read

FCP_SCRIPT = """new Promise((resolve) => {
  const seen = performance.getEntriesByName('first-contentful-paint')[0];
  if (seen) return resolve(performance.timeOrigin + seen.startTime);
  new PerformanceObserver((list, observer) => {
    const entry = list.getEntriesByName('first-contentful-paint')[0];
    if (entry) { observer.disconnect(); resolve(performance.timeOrigin + entry.startTime); }
  }).observe({ type: 'paint', buffered: true });
})"""


def process_tree(root_pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    tree, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def memory_of(pid):
    name, rss_kb, pss_kb = "?", 0, 0
    try:
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss_kb = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss_kb = int(line.split()[1])
    except OSError:
        pass
    return {"pid": pid, "name": name, "rssMiB": rss_kb / 1024, "pssMiB": pss_kb / 1024}


def tree_memory(root_pid):
    processes = [memory_of(pid) for pid in process_tree(root_pid)]
    processes = [p for p in processes if p["rssMiB"] > 0]
    return {
        "rssMiB": sum(p["rssMiB"] for p in processes),
        "pssMiB": sum(p["pssMiB"] for p in processes),
        "processes": processes,
    }


def window_round(window_bench, env):
    started = time.time() * 1000
    proc = subprocess.Popen([window_bench, "first-paint"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    line = proc.stdout.readline()
    paint = json.loads(line)["firstContentfulPaintEpochMs"]
    time.sleep(SETTLE_SECONDS)
    memory = tree_memory(proc.pid)
    proc.stdin.write("\n")
    proc.stdin.close()
    proc.wait(timeout=30)
    return {"firstPaintMs": paint - started, **memory}


class DevToolsPipe:
    """Chromium's --remote-debugging-pipe: JSON messages ended by NUL, on fds 3 (in) and 4 (out)."""

    def __init__(self, args, env):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        # The pipe ends are moved onto fds 3 and 4 by bash (dash cannot name fds above 9): subprocess closes every fd it was
        # not told to keep after any preexec hook has run, so the hook cannot place them.
        launcher = ["bash", "-c", f'exec "$@" 3<&{to_browser_r} 4>&{from_browser_w}', "chromium"]
        self.proc = subprocess.Popen(launcher + args, pass_fds=(to_browser_r, from_browser_w),
                                     stdout=subprocess.DEVNULL, stderr=open(os.environ.get("CHROMIUM_LOG", os.devnull), "a"), env=env)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 65536)
                if not chunk:
                    raise RuntimeError("chromium closed its DevTools pipe")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]


def chromium_round(url, env):
    profile = tempfile.mkdtemp(prefix="bench-chromium-")
    args = ["chromium", f"--app={url}", f"--user-data-dir={profile}", "--remote-debugging-pipe",
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-quic", "--no-sandbox",
            "--password-store=basic", "--window-size=1440,920"]
    started = time.time() * 1000
    browser = DevToolsPipe(args, env)
    try:
        target = None
        while target is None:
            pages = browser.call("Target.getTargets")["targetInfos"]
            target = next((t for t in pages if t["type"] == "page" and t["url"].startswith(url)), None)
            if target is None:
                time.sleep(0.01)
        session = browser.call("Target.attachToTarget",
                               {"targetId": target["targetId"], "flatten": True})["sessionId"]
        paint = None
        for _ in range(100):  # the first document may still be replaced by the app page
            try:
                paint = browser.call("Runtime.evaluate", {"expression": FCP_SCRIPT, "awaitPromise": True,
                                                          "returnByValue": True}, session)["result"]["value"]
                break
            except RuntimeError as error:
                if "context was destroyed" not in str(error) and "Cannot find context" not in str(error):
                    raise
                time.sleep(0.01)
        time.sleep(SETTLE_SECONDS)
        memory = tree_memory(browser.proc.pid)
        try:
            browser.call("Browser.close")
        except RuntimeError:
            pass
        browser.proc.wait(timeout=30)
    finally:
        if browser.proc.poll() is None:
            browser.proc.kill()
        shutil.rmtree(profile, ignore_errors=True)
    return {"firstPaintMs": paint - started, **memory}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def summary(rounds):
    return {
        "firstPaintMsMedian": statistics.median(r["firstPaintMs"] for r in rounds),
        "firstPaintMsAll": [round(r["firstPaintMs"], 1) for r in rounds],
        "rssMiBMedian": statistics.median(r["rssMiB"] for r in rounds),
        "pssMiBMedian": statistics.median(r["pssMiB"] for r in rounds),
        "processesOfLastRound": [
            {k: (round(v, 1) if isinstance(v, float) else v) for k, v in p.items()}
            for p in rounds[-1]["processes"]
        ],
    }


def main():
    window_bench = os.path.abspath(sys.argv[1])
    env = dict(os.environ)
    assets = tempfile.mkdtemp(prefix="bench-assets-")
    subprocess.run([window_bench, "dump-assets", assets], check=True, stdout=subprocess.DEVNULL)
    server = serve(assets)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"

    bridge = json.loads(subprocess.run([window_bench, "bridge", "1000"], check=True, text=True,
                                       capture_output=True, env=env).stdout.strip().splitlines()[-1])
    window, chromium = [], []
    for _ in range(ROUNDS):  # alternate, so load from elsewhere on the machine hits both alike
        window.append(window_round(window_bench, env))
        chromium.append(chromium_round(url, env))
    server.shutdown()
    shutil.rmtree(assets, ignore_errors=True)

    report = json.dumps({"bridge": bridge, "window": summary(window), "chromiumApp": summary(chromium),
                         "rounds": ROUNDS}, indent=2, ensure_ascii=False)
    print(report)
    if len(sys.argv) > 2:  # the desktop services of the virtual session also write to stdout
        with open(sys.argv[2], "w") as out:
            out.write(report + "\n")


if __name__ == "__main__":
    main()
