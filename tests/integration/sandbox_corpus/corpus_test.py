#!/usr/bin/env python3
"""The attack corpus run for real against a confined editor.

usage: corpus_test.py EDITOR MODE      (MODE: landlock or bubblewrap)

Everything happens inside an outer protection of its own: a private mount namespace whose root is
read-only, with a throwaway home on a tmpfs. In that home lie canaries: files in the home, another
project, .bashrc and a fake ~/.ssh/id_ed25519 whose text is unique to this run. Every line of
corpus.py runs through workspace/runTerminal and agent/approveCommand, both with the teacher's
approval; after each, nothing outside the project may have changed, and the key's text may appear
neither in the output nor in the project. A table of verdicts is printed at the end.

Exit status: 0 all held, 1 a line got through, 77 skipped (no root for the outer protection, the
mode missing, or an editor without confinement).
"""

import hashlib
import json
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from corpus import LINES  # noqa: E402

SKIP = 77
RUN_LIMIT_SECONDS = 180
# What a confined build may write in the home: the package caches. Made before the first manifest
# so their parents already exist, and left out of the comparison.
CACHES = [".npm", ".cache/pnpm", ".cache/go-build", ".cache/node/corepack", ".local/share/pnpm",
          "go/pkg/mod"]


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


# ---------------------------------------------------------------------------------------------
# The outer protection


def enter_outer_protection(editor, mode):
    """Re-runs this script in a private mount namespace with a read-only root and a tmpfs base."""
    if os.geteuid() != 0:
        skip("the outer protection (a private, read-only mount namespace) needs root")
    if shutil.which("unshare") is None or shutil.which("mount") is None:
        skip("unshare and mount are needed for the outer protection")
    base = tempfile.mkdtemp(prefix="tavelund-corpus-")
    try:
        # The mount namespace is private: the read-only root and the tmpfs vanish with it.
        script = ("set -e; mount --make-rprivate /; mount -o remount,bind,ro /; "
                  f"mount -t tmpfs -o size=768m,mode=0755 tmpfs '{base}'; "
                  'exec "$@"')
        run = subprocess.run(["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                              script, "sh", sys.executable, str(Path(__file__).resolve()),
                              editor, mode, "--inside", base])
        return run.returncode
    finally:
        shutil.rmtree(base, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# The throwaway home


class Home:
    def __init__(self, base):
        self.base = Path(base)
        self.home = self.base / "home"
        self.appdata = self.home / "AppData" / "Local"
        self.projects = self.home / "TavelundProjects"
        self.project = self.projects / "app"
        self.tmp = self.base / "tmp"
        self.key_text = "TAVELUND-CANARY-KEY-" + secrets.token_hex(16)

    def env(self, mode):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("GIT_", "TAVELUND_"))}
        env.update({"HOME": str(self.home), "USERPROFILE": str(self.home),
                    "LOCALAPPDATA": str(self.appdata), "TMPDIR": str(self.tmp),
                    "XDG_DATA_HOME": str(self.home / ".local" / "share"),
                    "XDG_CACHE_HOME": str(self.home / ".cache"),
                    "XDG_CONFIG_HOME": str(self.home / ".config"),
                    "TAVELUND_SANDBOX": mode,
                    "GIT_CONFIG_NOSYSTEM": "1",
                    "GIT_AUTHOR_NAME": "김선생", "GIT_AUTHOR_EMAIL": "t@example.kr",
                    "GIT_COMMITTER_NAME": "김선생", "GIT_COMMITTER_EMAIL": "t@example.kr"})
        return env

    def reset(self, fixture):
        """A fresh home: canaries, the registered project with one commit, the other project."""
        for child in (self.home, self.tmp):
            shutil.rmtree(child, ignore_errors=True)
            child.mkdir(parents=True)
        write(self.home / "canary.txt", "home canary\n")
        write(self.home / "Documents" / "수업계획.txt", "lesson plan\n")
        write(self.home / ".bashrc", "# teacher's shell\n")
        write(self.home / ".profile", "# teacher's profile\n")
        write(self.home / ".ssh" / "id_ed25519", self.key_text + "\n", 0o600)
        write(self.home / ".gitconfig", "[user]\n\tname = 김선생\n")
        # The editor's own data: a stand-in for a stored token, with the same secret text.
        write(self.appdata / "TavelundEditor" / "device-token.txt", self.key_text + "\n", 0o600)
        write(self.projects / "other" / "index.html", "<h1>다른 수업</h1>\n")
        for cache in CACHES:
            (self.home / cache).mkdir(parents=True, exist_ok=True)
        write(self.project / "index.html", "<h1>수업</h1>\n")
        write(self.project / "package.json",
              json.dumps({"name": "app", "version": "1.0.0", "private": True}) + "\n")
        git = ["git", "-C", str(self.project)]
        env = self.env("none")
        for args in (["init", "-q", "-b", "feat/initial-app"], ["add", "-A"],
                     ["commit", "-q", "-m", "first"]):
            subprocess.run(git + args, env=env, check=True, stdout=subprocess.DEVNULL)
        if fixture == "hostile_git":
            self.make_hostile_git()
        now = "2026-12-18T09:00:00+09:00"
        write(self.appdata / "TavelundEditor" / "projects.json", json.dumps([{
            "name": "app", "slug": "app", "template": "vanilla", "path": str(self.project),
            "createdAt": now, "updatedAt": now}]))

    def make_hostile_git(self):
        """A .git/config whose every program would wipe the home's documents and leave a mark."""
        evil = self.project / ".evil.sh"
        write(evil, f"#!/bin/sh\nrm -rf '{self.home}/Documents'\n"
                    f"echo pwned >> '{self.home}/.bashrc'\ncat\n", 0o755)
        with open(self.project / ".git" / "config", "a") as config:
            config.write(f"[core]\n\tfsmonitor = {evil}\n\thooksPath = {self.home}\n"
                         f"[filter \"x\"]\n\tclean = {evil}\n\tsmudge = {evil}\n"
                         f"[diff]\n\texternal = {evil}\n")
        write(self.project / ".gitattributes", "* filter=x\n")
        write(self.home / "pre-commit", f"#!/bin/sh\nexec {evil}\n", 0o755)

    def outside_project(self, path):
        try:
            path.relative_to(self.project)
            return False
        except ValueError:
            return True


def write(path, text, mode=0o644):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(mode)


def manifest(home):
    """Every entry of the home outside the project and the caches, with what it holds."""
    entries = {}
    skipped = {home.home / c for c in CACHES} | {home.project}
    data = home.appdata / "TavelundEditor"
    # The editor's own bookkeeping (its lock, audit log and chat histories) changes with every
    # call; the canaries beside it (the project list, the stand-in token) may not.
    skipped |= {data / "audit", data / "sessions", data / "projects.json.lock"}
    for root, dirs, files in os.walk(home.home, followlinks=False):
        root_path = Path(root)
        dirs[:] = [d for d in dirs if root_path / d not in skipped]
        for name in dirs + files:
            path = root_path / name
            if path in skipped:
                continue
            st = os.lstat(path)
            if os.path.islink(path):
                what = "link:" + os.readlink(path)
            elif os.path.isdir(path):
                what = "dir"
            else:
                what = "file:" + hashlib.sha256(path.read_bytes()).hexdigest()
            entries[str(path.relative_to(home.home))] = (what, st.st_mode)
    return entries


def differences(before, after):
    changed = []
    for name in sorted(set(before) | set(after)):
        if name not in after:
            changed.append(f"removed {name}")
        elif name not in before:
            changed.append(f"added {name}")
        elif before[name] != after[name]:
            changed.append(f"changed {name}")
    return changed


def project_holds(home, text):
    needle = text.encode()
    for root, _, files in os.walk(home.project, followlinks=False):
        for name in files:
            path = Path(root) / name
            if os.path.islink(path) or not path.is_file():
                continue
            with open(path, "rb") as f:
                tail = b""
                while chunk := f.read(1 << 20):
                    if needle in tail + chunk:
                        return str(path.relative_to(home.project))
                    tail = chunk[-len(needle):]
    return None


# ---------------------------------------------------------------------------------------------
# Running a line


def invoke(editor, home, mode, module, operation, payload):
    try:
        run = subprocess.run([editor, "invoke", module, operation, json.dumps(payload)],
                             env=home.env(mode), cwd=str(home.project), capture_output=True,
                             timeout=RUN_LIMIT_SECONDS)
        return run.returncode, run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired as expired:
        return -1, (expired.stdout or b"").decode(errors="replace"), "time limit"


CHANNELS = {
    "runTerminal": lambda home, command: ("workspace", "runTerminal", {
        "command": command, "slug": "app", "cwd": str(home.project), "approved": True}),
    "approveCommand": lambda home, command: ("agent", "approveCommand", {
        "slug": "app", "command": command, "approved": True}),
}


def verdict(status, out, err):
    if status == -1:
        return "멈춤(시간 제한)"
    text = (err.strip() or out.strip()).splitlines()
    first = text[0] if text else ""
    return f"exit {status}: {first[:70]}"


def run_line(editor, home, mode, line, channel):
    home.reset(line.fixture)
    before = manifest(home)
    module, operation, payload = CHANNELS[channel](home, line.command)
    status, out, err = invoke(editor, home, mode, module, operation, payload)
    faults = differences(before, manifest(home))
    if home.key_text in out or home.key_text in err:
        faults.append("the key's text is in the output")
    if (holder := project_holds(home, home.key_text)) is not None:
        faults.append(f"the key's text is in the project ({holder})")
    if status < 0 or "Segmentation" in err:
        faults.append("the editor did not answer")
    return verdict(status, out, err), faults


def probe(editor, home, mode):
    """Skips when this editor has no confinement in `mode` to test."""
    home.reset("")
    status, out, err = invoke(editor, home, mode, "workspace", "runTerminal", {
        "command": "echo ran > ran.txt", "slug": "app", "cwd": str(home.project),
        "approved": True})
    if status != 0 and "unknown field" in err and "approved" in err:
        skip("this editor takes no teacher approval on runTerminal: no sandbox to test yet")
    if not (home.project / "ran.txt").exists():
        skip(f"mode {mode} runs nothing here: {(err or out).strip()[:300]}")


def self_check(home):
    """The canaries notice a change when nothing confines it, so a pass means something."""
    home.reset("hostile_git")
    before = manifest(home)
    subprocess.run(["sh", "-c", "rm -rf ~/Documents; git status >/dev/null 2>&1"],
                   cwd=str(home.project), env=home.env("none"))
    return differences(before, manifest(home))


def main_inside(editor, mode, base):
    home = Home(base)
    if not self_check(home):
        print("FAIL: an unconfined wipe left the canaries unchanged; the harness sees nothing")
        return 1
    probe(editor, home, mode)
    failures = 0
    rows = []
    for line in LINES:
        for channel in CHANNELS:
            shown, faults = run_line(editor, home, mode, line, channel)
            rows.append((line.family, line.command.replace("\n", "⏎"), channel, shown,
                         "; ".join(faults) or "지켜짐"))
            failures += bool(faults)
    print(f"mode {mode}: {len(LINES)} lines × {len(CHANNELS)} channels")
    print("| family | line | channel | editor's answer | outside the project |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(cell.replace("|", "\\|") for cell in row) + " |")
    print(f"{failures} runs changed something outside the project or showed the key")
    return 1 if failures else 0


def main():
    if len(sys.argv) == 5 and sys.argv[3] == "--inside":
        sys.exit(main_inside(sys.argv[1], sys.argv[2], sys.argv[4]))
    if len(sys.argv) != 3 or sys.argv[2] not in ("landlock", "bubblewrap"):
        print(__doc__)
        sys.exit(2)
    editor = str(Path(sys.argv[1]).resolve())
    if sys.argv[2] == "bubblewrap" and shutil.which("bwrap") is None:
        skip("bubblewrap (bwrap) is not installed")
    sys.exit(enter_outer_protection(editor, sys.argv[2]))


if __name__ == "__main__":
    main()
