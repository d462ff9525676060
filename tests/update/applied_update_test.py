#!/usr/bin/env python3
"""An update applied end to end leaves a runnable editor of the new version.

The current editor (the development flavour, which trusts the platform simulator) is installed for
one user with packaging/install.sh into a temporary home. A per-user archive of a newer version is
served by the simulator's release server, signed with the simulator's release key. The installed
editor, in serve mode, checks, downloads and applies the update through the upgrade module; then
the installed program must answer --version with the new version, and the old one is kept as
"<install>.previous".

The newer program is the development editor linked with a version one patch higher (the
tavelund-editor-dev-next target): the same sources, a different version throughout.

    applied_update_test.py EDITOR_DEV EDITOR_NEXT SIMULATOR INSTALL_SH SIMCLIENT_DIR

Exits 77 (CTest's skip code) when strip is missing.
"""
import base64
import http.client
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time

EDITOR, EDITOR_NEXT, SIMULATOR, INSTALL_SH, SIMCLIENT_DIR = sys.argv[1:6]
sys.path.insert(0, SIMCLIENT_DIR)
from simclient import Simulator  # noqa: E402


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def version_of(program, env):
    run = subprocess.run([program, "--version"], capture_output=True, text=True, env=env, timeout=30)
    if run.returncode != 0:
        fail(f"{program} --version failed: {run.stderr}")
    return run.stdout.strip()


def program_bytes(program):
    """The program as a release ships it: stripped of its debugging data."""
    with tempfile.NamedTemporaryFile(delete=False) as out:
        stripped = out.name
    subprocess.run(["strip", "--strip-unneeded", "-o", stripped, program], check=True)
    with open(stripped, "rb") as f:
        data = f.read()
    os.unlink(stripped)
    return data


# Window mode needs a display and is not what this test is about; install.sh only asks that the
# window program exists and runs.
WINDOW_STAND_IN = b"#!/bin/sh\necho 'the window program is not part of this test' >&2\nexit 1\n"


def per_user_archive(version, program, arch="amd64"):
    """The per-user archive as scripts/package lays it out: one top folder, lib/, share/, install.sh."""
    top = f"tavelund-editor-{version}-linux-{arch}"
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as tar:
        def add(name, data, mode):
            info = tarfile.TarInfo(f"{top}/{name}")
            info.size = len(data)
            info.mode = mode
            info.mtime = 0
            tar.addfile(info, io.BytesIO(data))

        def add_dir(name):
            info = tarfile.TarInfo(f"{top}/{name}" if name else top)
            info.type = tarfile.DIRTYPE
            info.mode = 0o755
            tar.addfile(info)

        for folder in ("", "lib", "share", "share/metainfo"):
            add_dir(folder)
        add("lib/tavelund-editor", program, 0o755)
        add("lib/tavelund-editor-window", WINDOW_STAND_IN, 0o755)
        with open(INSTALL_SH, "rb") as f:
            add("install.sh", f.read(), 0o755)
        add("share/metainfo/kr.tavelund.Editor.metainfo.xml",
            f"<component><id>kr.tavelund.Editor</id><release version=\"{version}\"/></component>\n".encode(),
            0o644)
    return buffer.getvalue()


class ServeMode:
    """The installed editor in serve mode; bridge calls over its loopback HTTP."""

    def __init__(self, program, env, home):
        self.stderr_path = os.path.join(home, "serve-stderr.txt")
        self.stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([program, "--serve", "--port", "0"], stdout=subprocess.PIPE,
                                     stderr=self.stderr, env=env)
        line = b""
        deadline = time.monotonic() + 30
        while b"#token=" not in line and time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
        match = re.search(rb"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})", line)
        if not match:
            self.stop()
            fail("the installed editor printed no address: " + self.errors())
        self.port = int(match.group(1))
        self.token = match.group(2).decode()

    def invoke(self, module, operation, payload="{}", timeout=120):
        """(value, error): the decoded result, or the error message."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.request("POST", "/__bridge/call",
                         json.dumps({"method": "InvokeModule", "args": [module, operation, payload]}),
                         {"X-Tavelund-Token": self.token, "Content-Type": "application/json"})
            reply = json.loads(conn.getresponse().read())
        finally:
            conn.close()
        if not reply.get("ok"):
            return None, reply.get("message", "")
        value = reply.get("value")
        return (json.loads(value) if isinstance(value, str) and value else value), None

    def errors(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.stderr.close()


def main():
    for tool in ("strip",):
        if shutil.which(tool) is None:
            print(f"skip: {tool} is missing")
            sys.exit(77)
    with tempfile.TemporaryDirectory(prefix="applied-update-") as tmp:
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "VELMORA_", "TAVELUND_"))}
        env.update(HOME=home, LOCALAPPDATA=home, USERPROFILE=home, XDG_RUNTIME_DIR=os.path.join(tmp, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)

        version = version_of(EDITOR, env)
        new_version = version_of(EDITOR_NEXT, env)
        if new_version == version:
            fail(f"the newer program reports the same version {version}")

        # The current version, installed for this user only.
        unpacked = os.path.join(tmp, "current")
        os.makedirs(unpacked)
        with tarfile.open(fileobj=io.BytesIO(per_user_archive(version, program_bytes(EDITOR)))) as tar:
            tar.extractall(unpacked)
        top = os.path.join(unpacked, f"tavelund-editor-{version}-linux-amd64")
        run = subprocess.run(["sh", os.path.join(top, "install.sh")], cwd=top, env=env,
                             capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            fail("install.sh failed: " + run.stdout + run.stderr)
        install_dir = os.path.join(home, ".local/share/tavelund-editor")
        installed = os.path.join(install_dir, "tavelund-editor")
        if version_of(installed, env) != version:
            fail("the installed editor does not report the current version")

        # The newer version, offered by the simulator's release server.
        archive = per_user_archive(new_version, program_bytes(EDITOR_NEXT))
        with Simulator(SIMULATOR) as sim:
            status, manifest = sim.control("POST", "/control/release", {
                "version": new_version,
                "releaseNotes": "업데이트 끝까지 시험: 새 버전입니다.",
                "installerBase64Url": base64.urlsafe_b64encode(archive).rstrip(b"=").decode(),
            })
            if status != 200:
                fail(f"the simulator refused the release: {status} {manifest}")
            env.update(TAVELUND_PLATFORM_SIM=sim.info_path,
                       VELMORA_EDITOR_SIGNING_PUBLIC_KEY=sim.info["releasePublicKey"],
                       # The restart and the exit after the hand-off are the runner's own tests';
                       # here the editor must stay to be stopped by this test.
                       TAVELUND_UPDATE_STAY_RUNNING="1")

            # A one-shot command sees the offer too.
            run = subprocess.run([installed, "invoke", "upgrade", "checkForUpdates"], env=env,
                                 capture_output=True, text=True, timeout=60)
            if run.returncode != 0 or json.loads(run.stdout).get("available") is not True:
                fail("invoke upgrade checkForUpdates: " + run.stdout + run.stderr)

            editor = ServeMode(installed, env, tmp)
            try:
                check, error = editor.invoke("upgrade", "checkForUpdates")
                if error or not check["available"] or check["manifest"]["version"] != new_version:
                    fail(f"checkForUpdates: {check} {error}")
                downloaded, error = editor.invoke("upgrade", "downloadUpdate")
                if error:
                    fail("downloadUpdate: " + error)
                state, _ = editor.invoke("upgrade", "getState")
                if state["status"] != "downloaded" or state["stagedInstallerPath"] != downloaded["installerPath"]:
                    fail(f"getState after the download: {state}")
                applied, error = editor.invoke("upgrade", "applyUpdate")
                if error or applied != {"applied": True}:
                    fail(f"applyUpdate: {applied} {error}\n{editor.errors()}")
            finally:
                editor.stop()

        # The installed editor is now the new version and runs; the old one is kept beside it.
        if version_of(installed, env) != new_version:
            fail("the installed editor does not report the new version")
        previous = install_dir + ".previous"
        if version_of(os.path.join(previous, "tavelund-editor"), env) != version:
            fail("the previous install is not kept as " + previous)
        run = subprocess.run([installed, "invoke", "upgrade", "getState"], env=env,
                             capture_output=True, text=True, timeout=60)
        if run.returncode != 0 or json.loads(run.stdout)["currentVersion"] != new_version:
            fail("the new editor does not answer getState with its version: " + run.stdout + run.stderr)
        print(f"ok: {version} -> {new_version}, previous kept in {previous}")


if __name__ == "__main__":
    main()
