"""A running tavelund-platform-sim and a small HTTPS client for it, for the simulator's tests.

The client connects every request to 127.0.0.1:PORT while sending the real host name (SNI, Host
header, certificate check), as the editor's development build does.
"""
import base64
import hashlib
import http.client
import json
import os
import select
import signal
import socket
import ssl
import subprocess
import tempfile
import urllib.parse


class Simulator:
    def __init__(self, binary, *extra_args):
        self.dir = tempfile.TemporaryDirectory(prefix="sim-test-")
        self.info_path = os.path.join(self.dir.name, "info.json")
        self.ca_path = os.path.join(self.dir.name, "ca.pem")
        # Standard error goes to a file: a pipe nobody reads could fill and stall the simulator.
        self.stderr_path = os.path.join(self.dir.name, "stderr.txt")
        with open(self.stderr_path, "w") as err:
            self.proc = subprocess.Popen(
                [binary, "--info-out", self.info_path, "--ca-out", self.ca_path, *extra_args],
                stdout=subprocess.PIPE, stderr=err, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], 30)
        line = self.proc.stdout.readline() if ready else ""
        if not line.startswith("ready"):
            with open(self.stderr_path) as f:
                err = f.read()
            self.stop()
            raise RuntimeError("simulator did not start: " + line + err)
        with open(self.info_path) as f:
            self.info = json.load(f)
        self.port = self.info["port"]
        self.control_port = self.info["controlPort"]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=10)
        self.proc.stdout.close()
        self.dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def tls_context(self, trust_ca=True):
        ctx = ssl.create_default_context(cafile=self.ca_path if trust_ca else None)
        return ctx

    def request(self, host, method, path, body=None, headers=None, trust_ca=True):
        """One HTTPS request to `host` (connected to the simulator). Gives (status, headers, body)."""
        ctx = self.tls_context(trust_ca)
        raw = socket.create_connection(("127.0.0.1", self.port), timeout=30)
        conn = http.client.HTTPSConnection(host, self.port, context=ctx, timeout=30)
        conn.sock = ctx.wrap_socket(raw, server_hostname=host)
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
            headers = {"Content-Type": "application/json", **(headers or {})}
        conn.request(method, path, body=body, headers=headers or {})
        res = conn.getresponse()
        data = res.read()
        conn.close()
        return res.status, dict((k.lower(), v) for k, v in res.getheaders()), data

    def json(self, host, method, path, body=None, headers=None):
        status, _, data = self.request(host, method, path, body, headers)
        return status, (json.loads(data) if data else None)

    def control(self, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.control_port, timeout=30)
        payload = json.dumps(body).encode() if body is not None else None
        conn.request(method, path, body=payload, headers=headers or {})
        res = conn.getresponse()
        data = res.read()
        conn.close()
        return res.status, (json.loads(data) if data and data[:1] in b"{[" else data)


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def pkce():
    verifier = b64url(os.urandom(32))
    challenge = b64url(hashlib.sha256(verifier.encode()).digest())
    return verifier, challenge


def query_of(location):
    return dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(location).query))


REDIRECT = "http://127.0.0.1:5555/callback"
AUTH = "auth.velmora.test"
PLATFORM = "platform.tavelund.test"
RELEASES = "releases.velmora.test"
CLASSROOM = "classroom.oskaro.test"


def native_sign_in(sim, extra=""):
    """The editor's sign-in against the sign-in service; gives the session reply."""
    verifier, challenge = pkce()
    q = urllib.parse.urlencode({
        "client_id": "velmora-launcher", "code_challenge": challenge,
        "code_challenge_method": "S256", "prompt": "select_account", "provider": "google",
        "redirect_uri": REDIRECT, "state": "s1"})
    status, headers, _ = sim.request(AUTH, "GET", "/api/auth/native/authorize?" + q + extra)
    assert status == 302, status
    code = query_of(headers["location"])["code"]
    status, reply = sim.json(AUTH, "POST", "/api/auth/native/session", {
        "client_id": "velmora-launcher", "code": code, "code_verifier": verifier,
        "redirect_uri": REDIRECT})
    assert status == 200, (status, reply)
    return reply


def device_token(sim):
    """Device linking against the platform; gives a tvt_ token."""
    verifier, challenge = pkce()
    q = urllib.parse.urlencode({"code_challenge": challenge, "code_challenge_method": "S256",
                                "redirect_uri": REDIRECT, "state": "d1"})
    status, headers, _ = sim.request(PLATFORM, "GET", "/api/auth/oauth/google?" + q)
    assert status == 302, status
    code = query_of(headers["location"])["code"]
    status, reply = sim.json(PLATFORM, "POST", "/api/auth/oauth/token",
                             {"code": code, "code_verifier": verifier})
    assert status == 200, (status, reply)
    status, reply = sim.json(PLATFORM, "POST", "/api/devices/tokens",
                             {"name": "타벨룬드 에디터 test", "scopes": ["deploy"], "ttl_days": 120},
                             {"Cookie": "tv_session=" + reply["session_token"]})
    assert status == 201, (status, reply)
    return reply["token"]
