// The platform simulator (tavelund-platform-sim) for journeys that reach the platform, the
// sign-in service or the market relay: started on free ports for the tests of a describe, its
// services reached over HTTPS with its own CA, its control API over plain HTTP. The helpers play
// what a teacher's browser does on the simulator's sign-in pages, without a browser.
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { devEditorPath, simulatorPath, startSimulator } from './simulator.mjs';

export { devEditorPath };

/** Exits 77 (CTest's skip code) unless the simulator and the development-flavour editor are built. */
export function requireSimulatorBuild() {
  for (const binary of [simulatorPath, devEditorPath]) {
    if (!existsSync(binary)) {
      console.log(`skip: ${binary} is not built (cmake --build build --target tavelund-platform-sim tavelund-editor-dev)`);
      process.exit(77);
    }
  }
}

/**
 * Runs the simulator for the tests of the enclosing describe. The returned object is filled in by
 * the time the tests run: { infoPath, info: {port, controlPort, caPath, …}, ca }.
 */
export function useSimulator() {
  requireSimulatorBuild();
  const sim = {};
  let running;
  let dir;
  before(async () => {
    dir = mkdtempSync(path.join(os.tmpdir(), 'tavelund-e2e-sim-'));
    running = await startSimulator(dir);
    sim.infoPath = running.infoPath;
    sim.info = running.info;
    sim.ca = readFileSync(sim.info.caPath);
  });
  after(async () => {
    await running?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });
  return sim;
}

/** One request to the simulator's services on 127.0.0.1 (it answers every service there), trusting its CA. */
export function simRequest(sim, { method = 'GET', pathname, headers = {}, body }) {
  return new Promise((resolve, reject) => {
    const req = https.request(
      { host: '127.0.0.1', port: sim.info.port, method, path: pathname, headers, ca: sim.ca, servername: 'localhost' },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

/** One control request; resolves to the parsed JSON answer, rejects on a status other than 2xx. */
export function simControl(sim, method, pathname, body) {
  return new Promise((resolve, reject) => {
    const text = body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(
      {
        host: '127.0.0.1',
        port: sim.info.controlPort,
        method,
        path: `/control/${pathname}`,
        headers: { Host: `127.0.0.1:${sim.info.controlPort}`, ...(text ? { 'Content-Type': 'application/json' } : {}) },
      },
      (res) => {
        let answer = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (answer += chunk));
        res.on('end', () => {
          if (res.statusCode < 200 || res.statusCode > 299) reject(new Error(`control ${pathname}: ${res.statusCode} ${answer}`));
          else resolve(answer ? JSON.parse(answer) : null);
        });
      },
    );
    req.on('error', reject);
    req.end(text);
  });
}

function pkce() {
  const verifier = randomBytes(48).toString('base64url');
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
}

const CALLBACK = 'http://127.0.0.1:9/callback';

/** The code a sign-in page hands to the loopback callback (read from its redirect, not followed). */
async function authorize(sim, pathname, params) {
  const query = new URLSearchParams({ redirect_uri: CALLBACK, state: 'e2e', code_challenge_method: 'S256', ...params });
  const answer = await simRequest(sim, { pathname: `${pathname}?${query}` });
  const code = answer.headers.location && new URL(answer.headers.location).searchParams.get('code');
  if (!code) throw new Error(`no code from ${pathname}: ${answer.status} ${answer.headers.location ?? answer.body}`);
  return code;
}

const postJson = (sim, pathname, value, headers = {}) =>
  simRequest(sim, { method: 'POST', pathname, headers: { 'Content-Type': 'application/json', ...headers }, body: JSON.stringify(value) });

/**
 * Signs a teacher in at the sign-in service as the editor's browser sign-in would and gives the
 * session the editor's auth module keeps (its `syncSession` payload).
 */
export async function signInTeacher(sim, accountId = 42) {
  const { verifier, challenge } = pkce();
  const code = await authorize(sim, '/api/auth/native/authorize', {
    code_challenge: challenge,
    client_id: 'velmora-launcher',
    provider: 'google',
    sim_outcome: 'approve',
    sim_account: String(accountId),
  });
  const answer = await postJson(sim, '/api/auth/native/session', {
    code,
    code_verifier: verifier,
    client_id: 'velmora-launcher',
    redirect_uri: CALLBACK,
  });
  if (answer.status !== 200) throw new Error(`session exchange: ${answer.status} ${answer.body}`);
  const { session_token: token, account } = JSON.parse(answer.body);
  return {
    isLoggedIn: true,
    userId: String(account.id),
    email: account.email,
    name: account.name,
    nickname: account.creator_nickname,
    creatorNickname: account.creator_nickname,
    provider: 'google',
    token,
    school: account.school_name,
    grade: '',
    subject: '',
    avatarPreset: account.avatar_preset || 'cat',
  };
}

/** A device token of the platform for `accountId`, as the device link would store it. */
export async function deviceToken(sim, accountId = 42) {
  const { verifier, challenge } = pkce();
  const code = await authorize(sim, '/api/auth/oauth/google', {
    code_challenge: challenge,
    sim_outcome: 'approve',
    sim_account: String(accountId),
  });
  const session = await postJson(sim, '/api/auth/oauth/token', { code, code_verifier: verifier, redirect_uri: CALLBACK });
  if (session.status !== 200) throw new Error(`platform token: ${session.status} ${session.body}`);
  const issued = await postJson(
    sim,
    '/api/devices/tokens',
    { name: 'e2e', scopes: ['deploy'], ttl_days: 1 },
    { Cookie: `tv_session=${JSON.parse(session.body).session_token}` },
  );
  if (issued.status !== 201) throw new Error(`device token: ${issued.status} ${issued.body}`);
  return JSON.parse(issued.body).token;
}
