"""The simulator's services over real TLS: each service's main path, its refusals, and the
control API's failures, review states and reset. Usage: sim_test.py PATH-TO-tavelund-platform-sim
"""
import base64
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

from simclient import (AUTH, CLASSROOM, PLATFORM, REDIRECT, RELEASES, Simulator, b64url, device_token,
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


class WebhookReceiverTest(SimTestCase):
    def test_keeps_what_it_was_sent_and_answers_as_chosen(self):
        self.sim.control("POST", "/control/webhook", {"path": "/hooks/a", "status": 404})
        self.sim.control("POST", "/control/webhook", {"location": "https://classroom.oskaro.test/hooks/a"})
        status, headers, _ = self.sim.request(CLASSROOM, "POST", "/hooks/a", {"project": "bunsu"})
        self.assertEqual(status, 404)
        status, headers, _ = self.sim.request(CLASSROOM, "PUT", "/hooks/b", b"x")
        self.assertEqual((status, headers["location"]), (302, "https://classroom.oskaro.test/hooks/a"))
        _, reply = self.sim.control("GET", "/control/webhooks")
        self.assertEqual([(d["method"], d["path"], d["body"]) for d in reply["deliveries"]],
                         [("POST", "/hooks/a", '{"project": "bunsu"}'), ("PUT", "/hooks/b", "x")])
        self.assertEqual(reply["deliveries"][0]["contentType"], "application/json")
        self.sim.control("POST", "/control/reset")
        self.assertEqual(self.sim.control("GET", "/control/webhooks")[1], {"deliveries": []})
        self.assertEqual(self.sim.request(CLASSROOM, "POST", "/hooks/a", b"")[0], 200)

    def test_bad_answers_are_refused(self):
        for body in ({"status": 100}, {"status": 600}, {"path": "/api/x", "status": 200}):
            with self.subTest(body=body):
                self.assertEqual(self.sim.control("POST", "/control/webhook", body)[0], 400)

    def test_control_issues_device_tokens_for_tests(self):
        status, reply = self.sim.control("POST", "/control/device-tokens", {"accountId": 43})
        self.assertEqual(status, 200)
        status, apps = self.sim.json(PLATFORM, "GET", "/api/launcher/apps",
                                     headers={"Authorization": "Bearer " + reply["token"]})
        self.assertEqual((status, [a["id"] for a in apps["apps"]]), (200, [201]))
        self.assertEqual(self.sim.control("POST", "/control/device-tokens", {"accountId": 7})[0], 400)


ZIP = b"PK\x05\x06" + b"\x00" * 18  # an empty zip archive


def claims_of(token):
    middle = token.split(".")[1]
    return json.loads(base64.urlsafe_b64decode(middle + "=" * (-len(middle) % 4)))


def ed25519_verifies(public_key_b64, message, signature):
    """Verifies with the openssl command (Python's standard library has no Ed25519)."""
    spki = bytes.fromhex("302a300506032b6570032100") + base64.b64decode(public_key_b64)
    with tempfile.TemporaryDirectory() as d:
        paths = {name: os.path.join(d, name) for name in ("key.der", "msg", "sig")}
        for name, data in (("key.der", spki), ("msg", message), ("sig", signature)):
            with open(paths[name], "wb") as f:
                f.write(data)
        return subprocess.run(
            ["openssl", "pkeyutl", "-verify", "-pubin", "-keyform", "DER", "-inkey",
             paths["key.der"], "-rawin", "-in", paths["msg"], "-sigfile", paths["sig"]],
            capture_output=True).returncode == 0


class PlatformTest(SimTestCase):
    def setUp(self):
        super().setUp()
        self.token = device_token(self.sim)
        self.auth = {"Authorization": "Bearer " + self.token}

    def deploy(self, app_id, body=ZIP, headers=None):
        return self.sim.json(PLATFORM, "POST", f"/api/launcher/apps/{app_id}/deploy?workspace=my+quiz",
                             body, {**self.auth, "Content-Type": "application/zip", **(headers or {})})

    def attest(self, app_id, nonce="n" * 24, token=None):
        return self.sim.json(PLATFORM, "POST", f"/api/launcher/apps/{app_id}/attestation",
                             {"nonce": nonce}, {"Authorization": "Bearer " + (token or self.token)})

    def test_device_token_needs_a_platform_session_and_deploy_scope(self):
        self.assertTrue(self.token.startswith("tvt_"))
        body = {"name": "x", "scopes": ["deploy"], "ttl_days": 120}
        self.assertEqual(self.sim.json(PLATFORM, "POST", "/api/devices/tokens", body)[0], 401)
        self.assertEqual(self.sim.json(PLATFORM, "POST", "/api/devices/tokens", body,
                                       {"Cookie": "tv_session=forged"})[0], 401)

    def test_platform_codes_are_not_sign_in_service_codes(self):
        verifier, challenge = pkce()
        q = urllib.parse.urlencode({"code_challenge": challenge, "code_challenge_method": "S256",
                                    "redirect_uri": REDIRECT, "state": "d1"})
        _, headers, _ = self.sim.request(PLATFORM, "GET", "/api/auth/oauth/google?" + q)
        code = query_of(headers["location"])["code"]
        status, _ = self.sim.json(AUTH, "POST", "/api/auth/native/session", {
            "client_id": "velmora-launcher", "code": code, "code_verifier": verifier,
            "redirect_uri": REDIRECT})
        self.assertEqual(status, 400)

    def test_app_list_is_the_token_owners(self):
        status, reply = self.sim.json(PLATFORM, "GET", "/api/launcher/apps", None, self.auth)
        self.assertEqual(status, 200)
        self.assertEqual([a["id"] for a in reply["apps"]], [101, 102])
        self.assertEqual(reply["apps"][0]["title"], "우리 반 퀴즈")
        self.assertEqual(self.sim.json(PLATFORM, "GET", "/api/launcher/apps")[0], 401)

    def test_deploys_make_numbered_revisions(self):
        status, first = self.deploy(101)
        self.assertEqual(status, 200)
        self.assertTrue(first["published"])
        self.assertEqual(first["revision"]["seq"], 1)
        self.assertTrue(first["url"].startswith("https://platform.tavelund.test/"))
        _, second = self.deploy(101)
        self.assertEqual(second["revision"]["seq"], 2)
        _, listed = self.sim.control("GET", "/control/deployments")
        self.assertEqual([(d["appId"], d["seq"], d["workspace"]) for d in listed["deployments"]],
                         [(101, 1, "my quiz"), (101, 2, "my quiz")])
        self.assertEqual(listed["deployments"][0]["artifactSha256"], hashlib.sha256(ZIP).hexdigest())

    def test_deploy_refusals(self):
        cases = [  # (app, body, headers, status, reason_code)
            (201, ZIP, None, 403, "forbidden"),
            (999, ZIP, None, 404, "app_not_found"),
            (101, b"not a zip", None, 400, "invalid_archive"),
            (101, ZIP, {"Content-Type": "text/plain"}, 415, "unsupported_media_type"),
            (101, ZIP, {"Authorization": "Bearer tvt_forged"}, 401, "unauthorized"),
        ]
        for app, body, headers, status, code in cases:
            with self.subTest(app=app, status=status):
                got_status, reply = self.deploy(app, body, headers)
                self.assertEqual((got_status, reply["published"], reply["reason_code"]),
                                 (status, False, code))
        self.assertEqual(self.sim.control("GET", "/control/deployments")[1]["deployments"], [])

    def test_unpublished_reply_through_a_fault(self):
        self.sim.control("POST", "/control/fault", {
            "service": "deploy", "status": 200, "times": 1,
            "body": '{"published":false,"reason_code":"review_pending"}'})
        status, reply = self.deploy(101)
        self.assertEqual((status, reply["published"], reply["reason_code"]), (200, False, "review_pending"))

    def test_attestation_signs_the_live_revision_and_nonce(self):
        self.assertEqual(self.attest(101)[0], 409)  # nothing published yet
        _, deployed = self.deploy(101)
        nonce = "abcdefghijklmnop_-1234"
        status, reply = self.attest(101, nonce)
        self.assertEqual(status, 200)
        token = reply["attestation"]
        self.assertEqual(token.count("."), 2)
        claims = claims_of(token)
        self.assertEqual((claims["app_id"], claims["seq"], claims["digest"], claims["url"], claims["nonce"]),
                         (101, 1, deployed["revision"]["digest"], deployed["url"], nonce))
        if shutil.which("openssl"):
            head, body, sig = token.split(".")
            self.assertTrue(ed25519_verifies(self.sim.info["attestationPublicKey"],
                                             f"{head}.{body}".encode(),
                                             base64.urlsafe_b64decode(sig + "=" * (-len(sig) % 4))))

    def test_attestation_refusals(self):
        self.deploy(101)
        self.assertEqual(self.attest(101, "short")[0], 400)
        self.assertEqual(self.attest(101, "a.b" * 8)[0], 400)
        self.assertEqual(self.attest(201)[0], 403)
        self.assertEqual(self.attest(999)[0], 404)
        self.assertEqual(self.attest(101, token="tvt_forged")[0], 401)
        self.sim.control("POST", "/control/fault", {"service": "attestation", "status": 503, "times": 1})
        self.assertEqual(self.attest(101)[0], 503)


class MarketTest(SimTestCase):
    def setUp(self):
        super().setUp()
        self.bearer = {"Authorization": "Bearer " + native_sign_in(self.sim)["session_token"]}

    def upload(self, data=ZIP, name="quiz%20game.zip", bearer=None):
        return self.sim.json(AUTH, "POST", "/api/classroom/relay/market-artifacts", data,
                             {**(bearer or self.bearer), "Content-Type": "application/octet-stream",
                              "X-File-Name": name})

    def record(self, artifact_id, **extra):
        return {"id": extra.pop("id", "sub-1"), "submissionRequestId": "req-1", "title": "우리 반 퀴즈",
                "description": "", "category": "수업자료", "audience": "student_distributable",
                "distributionType": "file_upload", "pricing": "free", "priceAmount": 0,
                "status": "pending", "artifactId": artifact_id, "fileName": "quiz game.zip",
                "fileSize": len(ZIP), "fileFormats": ["zip"], **extra}

    def post(self, record, bearer=None):
        return self.sim.json(AUTH, "POST", "/api/classroom/relay/market-submissions", record,
                             bearer or self.bearer)

    def fetch(self, sid, bearer=None):
        return self.sim.json(AUTH, "GET", "/api/classroom/relay/market-submissions?scope=mine&id="
                             + urllib.parse.quote_plus(sid), None, bearer or self.bearer)

    def linked_deployment(self):
        """Deploys ZIP to app 101 and gives a link object proven by a fresh relay nonce."""
        token = device_token(self.sim)
        _, deployed = self.sim.json(PLATFORM, "POST", "/api/launcher/apps/101/deploy", ZIP,
                                    {"Authorization": "Bearer " + token, "Content-Type": "application/zip"})
        status, nonce = self.sim.json(AUTH, "POST", "/api/classroom/relay/deployment-nonce", {}, self.bearer)
        self.assertEqual(status, 200)
        _, attested = self.sim.json(PLATFORM, "POST", "/api/launcher/apps/101/attestation",
                                    {"nonce": nonce["nonce"]}, {"Authorization": "Bearer " + token})
        claims = claims_of(attested["attestation"])
        return {"service": "tavelund", "appId": claims["app_id"], "seq": claims["seq"],
                "digest": claims["digest"], "url": claims["url"],
                "attestation": attested["attestation"]}, token

    def test_artifact_upload_echoes_what_it_received(self):
        status, reply = self.upload()
        self.assertEqual(status, 201)
        art = reply["artifact"]
        self.assertEqual((art["sha256"], art["size"], art["fileName"]),
                         (hashlib.sha256(ZIP).hexdigest(), len(ZIP), "quiz game.zip"))
        self.assertTrue(art["id"])
        for data, name, status in [(b"text", "a.zip", 400), (b"", "a.zip", 400), (ZIP, "..%2Fx", 400)]:
            with self.subTest(name=name):
                self.assertEqual(self.upload(data, name)[0], status)
        status, reply = self.upload(bearer={"Authorization": "Bearer forged"})
        self.assertEqual((status, reply["code"]), (401, "authentication_required"))

    def test_submission_is_stored_and_read_back_by_its_owner_only(self):
        art = self.upload()[1]["artifact"]
        status, reply = self.post(self.record(art["id"]))
        self.assertEqual(status, 201)
        sub = reply["submission"]
        self.assertEqual((sub["id"], sub["submissionRequestId"], sub["artifactId"], sub["authorUserId"],
                          sub["status"]), ("sub-1", "req-1", art["id"], 42, "pending"))
        self.assertTrue(sub["submittedAt"])
        self.assertEqual(sub["serverVerification"]["boundSha256"], art["sha256"])
        status, mine = self.fetch("sub-1")
        self.assertEqual((status, mine["submission"]["title"]), (200, "우리 반 퀴즈"))
        other = {"Authorization": "Bearer " + native_sign_in(self.sim, "&sim_account=43")["session_token"]}
        self.assertEqual(self.fetch("sub-1", other)[0], 404)
        self.assertEqual(self.fetch("unknown")[0], 404)
        self.assertEqual(self.post(self.record(art["id"]), other)[1]["code"], "not_submission_owner")

    def test_submission_refusals(self):
        art = self.upload()[1]["artifact"]
        other = {"Authorization": "Bearer " + native_sign_in(self.sim, "&sim_account=43")["session_token"]}
        foreign = self.upload(bearer=other)[1]["artifact"]
        cases = [  # (record, status, code)
            (self.record(art["id"], pricing="paid"), 400, "paid_pilot_unavailable"),
            (self.record(art["id"], priceAmount=1), 400, "paid_pilot_unavailable"),
            (self.record(""), 400, "artifact_required"),
            (self.record(foreign["id"]), 400, "artifact_not_owned"),
            (self.record(art["id"], copyright="mine"), 400, "copyright_invalid"),
        ]
        for record, status, code in cases:
            with self.subTest(code=code):
                got = self.post(record)
                self.assertEqual((got[0], got[1]["code"]), (status, code))
        self.assertEqual(self.post(self.record(art["id"]))[0], 201)
        got = self.post(self.record(art["id"]))
        self.assertEqual((got[0], got[1]["code"]), (409, "idempotency_conflict"))

    def test_deployment_link_is_verified_once(self):
        art = self.upload()[1]["artifact"]
        link, _ = self.linked_deployment()
        status, reply = self.post(self.record(art["id"], sourceDeployment=link))
        self.assertEqual(status, 201, reply)
        self.assertEqual(reply["submission"]["serverVerification"]["deployment"]["appId"], 101)
        self.assertEqual(reply["submission"]["serverVerification"]["deployment"]["seq"], 1)
        # The nonce was spent: the same attestation cannot link a second entry.
        status, reply = self.post(self.record(art["id"], id="sub-2", sourceDeployment=link))
        self.assertEqual((status, reply["code"]), (400, "attestation_nonce_unknown"))

    def test_stale_or_foreign_links_are_refused(self):
        art = self.upload()[1]["artifact"]
        link, token = self.linked_deployment()
        self.sim.json(PLATFORM, "POST", "/api/launcher/apps/101/deploy", ZIP,
                      {"Authorization": "Bearer " + token, "Content-Type": "application/zip"})
        status, reply = self.post(self.record(art["id"], sourceDeployment=link))
        self.assertEqual((status, reply["code"]), (400, "attestation_stale"))
        link, _ = self.linked_deployment()
        link["attestation"] = link["attestation"][:-4] + "AAAA"
        status, reply = self.post(self.record(art["id"], sourceDeployment=link))
        self.assertEqual((status, reply["code"]), (400, "attestation_invalid"))

    def test_review_states_updates_and_withdrawal(self):
        art = self.upload()[1]["artifact"]
        self.post(self.record(art["id"]))
        status, _ = self.sim.control("POST", "/control/review",
                                     {"id": "sub-1", "status": "rejected", "comment": "저작권 확인"})
        self.assertEqual(status, 200)
        sub = self.fetch("sub-1")[1]["submission"]
        self.assertEqual((sub["status"], sub["reviewComment"]), ("rejected", "저작권 확인"))
        update = {**self.record(art["id"]), "isUpdate": True, "title": "고친 퀴즈"}
        got = self.post({**update, "expected": {"status": "pending"}})
        self.assertEqual((got[0], got[1]["code"]), (409, "precondition_failed"))
        got = self.post({**update, "expected": {"status": "rejected", "artifactSha256": art["sha256"].upper()}})
        self.assertEqual((got[0], got[1]["submission"]["status"], got[1]["submission"]["title"]),
                         (200, "pending", "고친 퀴즈"))
        self.sim.control("POST", "/control/withdraw", {"id": "sub-1"})
        got = self.post({**update, "expected": {"status": "withdrawn"}})
        self.assertEqual((got[0], got[1]["code"]), (409, "submission_withdrawn"))
        got = self.post(self.record(art["id"]))
        self.assertEqual((got[0], got[1]["code"]), (409, "submission_withdrawn"))
        listed = self.sim.control("GET", "/control/submissions")[1]["submissions"]
        self.assertEqual([(s["id"], s["status"]) for s in listed], [("sub-1", "withdrawn")])

    def test_update_sends_an_earlier_link_back_unchanged(self):
        art = self.upload()[1]["artifact"]
        link, _ = self.linked_deployment()
        self.post(self.record(art["id"], sourceDeployment=link))
        self.sim.control("POST", "/control/review", {"id": "sub-1", "status": "revision_requested"})
        got = self.post({**self.record(art["id"], sourceDeployment=link), "isUpdate": True,
                         "expected": {"status": "revision_requested"}})
        self.assertEqual(got[0], 200, got)
        self.assertEqual(got[1]["submission"]["serverVerification"]["deployment"]["seq"], 1)

    def test_relay_needs_a_sign_in_session(self):
        for method, path in [("POST", "/api/classroom/relay/deployment-nonce"),
                             ("POST", "/api/classroom/relay/market-submissions"),
                             ("GET", "/api/classroom/relay/market-submissions?scope=mine&id=x")]:
            with self.subTest(path=path):
                status, reply = self.sim.json(AUTH, method, path, {} if method == "POST" else None)
                self.assertEqual((status, reply["code"]), (401, "authentication_required"))


class ReleaseTest(SimTestCase):
    def manifest(self):
        status, manifest = self.sim.json(RELEASES, "GET", "/api/releases/buildtest/manifest?app=editor-test")
        self.assertEqual(status, 200)
        return manifest

    def test_manifest_is_signed_and_names_the_installer(self):
        m = self.manifest()
        self.assertEqual((m["version"], m["channel"], m["keyId"]), ("0.1.97", "buildtest", "p1-2026"))
        package = urllib.parse.urlsplit(m["packageUrl"])
        self.assertEqual(package.hostname, RELEASES)
        status, _, installer = self.sim.request(RELEASES, "GET", package.path)
        self.assertEqual(status, 200)
        self.assertEqual(m["sha256"], "sha256:" + hashlib.sha256(installer).hexdigest())
        self.assertEqual(m["size"], len(installer))
        name = package.path.rsplit("/", 1)[1]
        self.assertEqual(self.sim.request(RELEASES, "GET", "/api/update/editor-test/files/" + name)[2], installer)
        self.assertEqual(self.sim.json(RELEASES, "GET", "/velmora-editor-releases/editor-test/manifest.json")[1], m)
        if shutil.which("openssl"):
            signed = {k: m[k] for k in ("schemaVersion", "version", "minSecureVersion", "channel",
                                        "platform", "sha256", "keyId", "publishedAt")}
            canonical = json.dumps(signed, separators=(",", ":"), ensure_ascii=False).encode()
            self.assertTrue(ed25519_verifies(self.sim.info["releasePublicKey"], canonical,
                                             base64.b64decode(m["signature"])))
            self.assertFalse(ed25519_verifies(self.sim.info["releasePublicKey"],
                                              canonical.replace(b"0.1.97", b"0.1.98"),
                                              base64.b64decode(m["signature"])))

    def test_primary_download_can_fail_while_the_fallback_serves(self):
        name = urllib.parse.urlsplit(self.manifest()["packageUrl"]).path.rsplit("/", 1)[1]
        self.sim.control("POST", "/control/fault", {"service": "installer", "status": 404})
        self.assertEqual(self.sim.request(RELEASES, "GET", "/downloads/" + name)[0], 404)
        self.assertEqual(self.sim.request(RELEASES, "GET", "/api/update/editor-test/files/" + name)[0], 200)
        self.assertEqual(self.sim.request(RELEASES, "GET", "/downloads/other.sh")[0], 404)

    def test_control_offers_another_release(self):
        status, _ = self.sim.control("POST", "/control/release", {"version": "0.2.0", "platform": "windows/amd64"})
        self.assertEqual(status, 200)
        m = self.manifest()
        self.assertEqual((m["version"], m["platform"]), ("0.2.0", "windows/amd64"))
        self.assertTrue(m["packageUrl"].endswith("0.2.0-installer.sh"))


class KeyOptionTest(unittest.TestCase):
    def test_release_key_file_must_be_private_and_is_used(self):
        with tempfile.TemporaryDirectory() as d:
            key = os.path.join(d, "release.key")
            with open(key, "w") as f:
                f.write(base64.b64encode(bytes(range(32))).decode() + "\n")
            os.chmod(key, 0o644)
            refused = subprocess.run([BINARY, "--release-key", key, "--info-out", os.path.join(d, "i"),
                                      "--ca-out", os.path.join(d, "c")], capture_output=True, text=True,
                                     timeout=30)
            self.assertNotEqual(refused.returncode, 0)
            self.assertIn("chmod 600", refused.stderr)
            os.chmod(key, 0o600)
            keys = []
            for _ in range(2):
                with Simulator(BINARY, "--release-key", key) as sim:
                    keys.append(sim.info["releasePublicKey"])
            self.assertEqual(keys[0], keys[1])

    def test_usage_errors(self):
        for args in [["--port"], ["--port", "70000"], ["--release-version", "1.2"], ["--bogus", "x"]]:
            with self.subTest(args=args):
                self.assertEqual(subprocess.run([BINARY, *args], capture_output=True).returncode, 2)
        self.assertIn("--info-out", subprocess.run([BINARY, "--help"], capture_output=True, text=True).stdout)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
