"""The simulator's services over real TLS: each service's main path, its refusals, and the
control API's failures, review states and reset. Usage: sim_test.py PATH-TO-tavelund-platform-sim
"""
import json
import shutil
import subprocess
import sys
import unittest
import urllib.parse

from simclient import (AUTH, PLATFORM, REDIRECT, RELEASES, Simulator, b64url, device_token,
                       native_sign_in, pkce, query_of)

BINARY = None


class SimTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator(BINARY)

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        status, _ = self.sim.control("POST", "/control/reset")
        self.assertEqual(status, 200)


class TlsTest(SimTestCase):
    def test_trusted_only_with_the_simulator_ca(self):
        import ssl
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.sim.request(PLATFORM, "GET", "/", trust_ca=False)
        status, _, body = self.sim.request(PLATFORM, "GET", "/")
        self.assertEqual(status, 200)
        self.assertIn(b"platform.tavelund.test", body)

    @unittest.skipUnless(shutil.which("curl"), "curl is not installed")
    def test_curl_refuses_without_ca_with_error_60(self):
        base = ["curl", "-sS", "-o", "/dev/null", "--connect-to",
                f"{RELEASES}:443:127.0.0.1:{self.sim.port}",
                f"https://{RELEASES}/api/releases/buildtest/manifest?app=editor-test"]
        self.assertEqual(subprocess.run(base, capture_output=True).returncode, 60)
        self.assertEqual(
            subprocess.run(base + ["--cacert", self.sim.ca_path], capture_output=True).returncode, 0)

    def test_unknown_host_is_refused(self):
        status, _, _ = self.sim.request("localhost", "GET", "/", headers={"Host": "evil.example"})
        self.assertEqual(status, 421)


class SignInTest(SimTestCase):
    def authorize(self, extra=None, path="/api/auth/native/authorize", host=AUTH):
        _, challenge = pkce()
        params = {"client_id": "velmora-launcher", "code_challenge": challenge,
                  "code_challenge_method": "S256", "prompt": "select_account",
                  "provider": "google", "redirect_uri": REDIRECT, "state": "s1"}
        params.update(extra or {})
        return self.sim.request(host, "GET", path + "?" + urllib.parse.urlencode(params))

    def test_sign_in_gives_session_and_account(self):
        reply = native_sign_in(self.sim)
        self.assertTrue(reply["session_token"].startswith("vls_"))
        self.assertEqual(reply["account"]["id"], 42)
        self.assertEqual(reply["account"]["display_name"], "김하늘")
        self.assertIn("school_name", reply["account"])
        other = native_sign_in(self.sim, "&sim_account=43")
        self.assertEqual(other["account"]["id"], 43)

    def test_outcomes_chosen_by_query_or_control(self):
        cases = [  # (query outcome, control outcome, expected callback keys)
            ("deny", None, {"error": "access_denied", "state": "s1"}),
            ("error", None, {"error": "server_error", "state": "s1"}),
            (None, "deny", {"error": "access_denied", "state": "s1"}),
        ]
        for query, control, expected in cases:
            with self.subTest(query=query, control=control):
                self.sim.control("POST", "/control/reset")
                if control:
                    self.sim.control("POST", "/control/sign-in", {"outcome": control})
                status, headers, _ = self.authorize({"sim_outcome": query} if query else None)
                self.assertEqual(status, 302)
                got = query_of(headers["location"])
                got.pop("error_description", None)
                self.assertEqual(got, expected)
                self.assertTrue(headers["location"].startswith(REDIRECT + "?"))

    def test_page_outcome_offers_approve_and_deny(self):
        self.sim.control("POST", "/control/sign-in", {"outcome": "page"})
        status, _, body = self.authorize()
        self.assertEqual(status, 200)
        page = body.decode()
        self.assertIn("sim_outcome=approve", page)
        self.assertIn("sim_outcome=deny", page)

    def test_only_loopback_callbacks_receive_codes(self):
        for uri in ["https://evil.example/callback", "http://127.0.0.1:5555/other",
                    "http://127.0.0.1.evil.example:80/callback", "http://127.0.0.1:0/callback"]:
            with self.subTest(uri=uri):
                status, headers, _ = self.authorize({"redirect_uri": uri})
                self.assertEqual(status, 400)
                self.assertNotIn("location", headers)

    def test_bad_pkce_or_client_is_reported_to_the_callback(self):
        for extra in [{"code_challenge_method": "plain"}, {"client_id": "someone"},
                      {"code_challenge": "short"}]:
            with self.subTest(extra=extra):
                status, headers, _ = self.authorize(extra)
                self.assertEqual(status, 302)
                self.assertIn("error", query_of(headers["location"]))

    def test_code_is_single_use_and_bound_to_verifier_and_redirect(self):
        verifier, challenge = pkce()
        def fresh_code():
            status, headers, _ = self.authorize({"code_challenge": challenge})
            return query_of(headers["location"])["code"]
        body = {"client_id": "velmora-launcher", "code_verifier": verifier, "redirect_uri": REDIRECT}
        code = fresh_code()
        self.assertEqual(self.sim.json(AUTH, "POST", "/api/auth/native/session", {**body, "code": code})[0], 200)
        status, reply = self.sim.json(AUTH, "POST", "/api/auth/native/session", {**body, "code": code})
        self.assertEqual(status, 400)
        self.assertEqual(reply["error"]["code"], "invalid_grant")
        self.assertTrue(reply["error"]["message"])
        for change in [{"code_verifier": pkce()[0]}, {"redirect_uri": "http://127.0.0.1:5556/callback"}]:
            with self.subTest(change=change):
                status, _ = self.sim.json(AUTH, "POST", "/api/auth/native/session",
                                          {**body, "code": fresh_code(), **change})
                self.assertEqual(status, 400)


class ControlTest(SimTestCase):
    def test_fault_fails_the_chosen_number_of_times(self):
        self.sim.control("POST", "/control/fault", {"service": "native-session", "status": 503, "times": 1})
        status, _ = self.sim.json(AUTH, "POST", "/api/auth/native/session", {})
        self.assertEqual(status, 503)
        status, reply = self.sim.json(AUTH, "POST", "/api/auth/native/session", {})
        self.assertEqual(status, 400)  # the real answer again
        self.assertEqual(reply["error"]["code"], "invalid_grant")

    def test_fault_with_body_and_until_cleared(self):
        self.sim.control("POST", "/control/fault", {"service": "native-session", "status": 401,
                                                    "body": '{"error":{"code":"x","message":"거절"}}'})
        for _ in range(2):
            status, reply = self.sim.json(AUTH, "POST", "/api/auth/native/session", {})
            self.assertEqual((status, reply["error"]["message"]), (401, "거절"))
        self.sim.control("POST", "/control/faults/clear")
        self.assertEqual(self.sim.json(AUTH, "POST", "/api/auth/native/session", {})[0], 400)

    def test_delay_only_still_answers(self):
        self.sim.control("POST", "/control/fault", {"service": "native-session", "delayMs": 50})
        self.assertEqual(self.sim.json(AUTH, "POST", "/api/auth/native/session", {})[0], 400)

    def test_bad_control_requests(self):
        for path, body in [("/control/fault", {"service": "nope", "status": 500}),
                           ("/control/fault", {"service": "deploy", "status": 42}),
                           ("/control/sign-in", {"outcome": "maybe"})]:
            with self.subTest(path=path, body=body):
                self.assertEqual(self.sim.control("POST", path, body)[0], 400)

    def test_refuses_browser_pages_and_foreign_hosts(self):
        self.assertEqual(self.sim.control("POST", "/control/reset", None,
                                          {"Origin": "http://evil.example"})[0], 403)
        self.assertEqual(self.sim.control("GET", "/control/state", None,
                                          {"Host": "evil.example"})[0], 403)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
