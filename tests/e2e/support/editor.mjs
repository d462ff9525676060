// Shared pieces of the end-to-end tests: the editor in serve mode with a private home, Debian's
// Chromium through playwright-core, and raw HTTP requests.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const editorPath = process.env.TAVELUND_EDITOR ?? path.join(repoRoot, 'build/tavelund-editor');
export const artifactsDir = process.env.TAVELUND_E2E_ARTIFACTS ?? path.join(os.tmpdir(), 'tavelund-e2e');
const chromiumPath = process.env.TAVELUND_CHROMIUM ?? '/usr/bin/chromium';

/** playwright-core's chromium, or exits 77 (CTest's skip code) when the browser pieces are missing. */
export function requireChromium() {
  let chromium;
  try {
    ({ chromium } = createRequire(path.join(repoRoot, 'frontend/package.json'))('playwright-core'));
  } catch {
    console.log('skip: playwright-core is not installed in frontend/ (run scripts/setup)');
    process.exit(77);
  }
  if (!existsSync(chromiumPath)) {
    console.log(`skip: no Chromium at ${chromiumPath}`);
    process.exit(77);
  }
  return chromium;
}

/** Headless Chromium with the flags this machine's closed network needs, its caches in `home`. */
export function launchBrowser(chromium, home) {
  mkdirSync(artifactsDir, { recursive: true });
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    env: {
      ...process.env,
      HOME: home,
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
    },
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-dev-shm-usage',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/** A fresh folder to serve as HOME, LOCALAPPDATA and USERPROFILE. */
export function makeHome() {
  return mkdtempSync(path.join(os.tmpdir(), 'tavelund-e2e-home-'));
}

export function removeHome(home) {
  if (home) rmSync(home, { recursive: true, force: true });
}

/**
 * Starts `tavelund-editor --serve --port 0` (or `binary`) with `home` as every per-user folder
 * (and extra environment entries such as PATH); `url` resolves to { url, port, token } once it
 * printed its address.
 */
export function startEditor(home, extraEnv = {}, binary = editorPath) {
  const env = {
    ...process.env,
    HOME: home,
    LOCALAPPDATA: home,
    USERPROFILE: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    ...extraEnv,
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(binary, ['--serve', '--port', '0'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const { url, stderr } = watchServe(child, 15000);
  /** Ends the editor; resolves to its exit code. */
  const stop = () => {
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    child.kill('SIGTERM');
    return exited;
  };
  return { child, url, stop, stderr };
}

/** One raw HTTP request (node:http lets the test set Host and Origin freely). */
export function request(port, { method = 'GET', pathname = '/', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: pathname, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => (text += chunk));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
    });
    req.on('error', reject);
    if (body !== undefined) req.end(body);
    else req.end();
  });
}

/** Makes a bridge call as the page would; resolves to { status, body }. */
function bridgeCall(target, method, args) {
  return request(target.port, {
    method: 'POST',
    pathname: '/__bridge/call',
    headers: {
      'Content-Type': 'application/json',
      'X-Tavelund-Token': target.token,
      Host: `127.0.0.1:${target.port}`,
    },
    body: JSON.stringify({ method, args }),
  });
}

/** Calls a module through the bridge as the page would; resolves to { status, body }. */
export function invoke(target, moduleId, operation, payload = '{}') {
  return bridgeCall(target, 'InvokeModule', [moduleId, operation, payload]);
}

/** GetAppInfo's `sandbox` member, as the page reads it: what confines commands here. */
export async function sandboxOf(target) {
  const reply = await bridgeCall(target, 'GetAppInfo', []);
  assert.equal(reply.status, 200, reply.body);
  const { ok, value } = JSON.parse(reply.body);
  assert.equal(ok, true, reply.body);
  assert.ok(value.sandbox && typeof value.sandbox === 'object', `GetAppInfo names what confines commands: ${reply.body}`);
  return value.sandbox;
}

/**
 * Runs the editor in serve mode and a browser for the tests of the enclosing describe: started
 * before them, ended after them (the editor must exit cleanly). `prepareHome(home)` may set the
 * home up first and return extra environment entries; `editor` runs another build of the editor
 * (the development flavour). The returned object is filled in by the time the tests run:
 * { home, server, target, browser }.
 */
export function useEditorSession({ prepareHome, editor } = {}) {
  const chromium = requireChromium();
  const session = {};
  before(async () => {
    session.home = makeHome();
    const extraEnv = (prepareHome && prepareHome(session.home)) || {};
    session.server = startEditor(session.home, extraEnv, editor);
    session.target = await session.server.url;
    session.browser = await launchBrowser(chromium, session.home);
  });
  after(async () => {
    await session.browser?.close();
    if (session.server) assert.equal(await session.server.stop(), 0, 'the editor ends cleanly on SIGTERM');
    removeHome(session.home);
  });
  return session;
}

/**
 * Watches a serve-mode editor: `url` resolves to the address it prints (`{url, port, token}`) and
 * rejects when it exits first or prints nothing within `timeoutMs`; `stderr()` is what it wrote
 * there so far.
 */
export function watchServe(child, timeoutMs) {
  let stdout = '';
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const url = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no URL printed: ${stdout} ${stderr}`)), timeoutMs);
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const match = stdout.match(/http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]{64})/);
      if (match) {
        clearTimeout(timer);
        resolve({ url: match[0], port: Number(match[1]), token: match[2] });
      }
    });
    child.on('exit', (code) => reject(new Error(`editor exited (${code}): ${stderr}`)));
  });
  return { url, stderr: () => stderr };
}
