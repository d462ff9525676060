// End-to-end: "업데이트" in serve mode against the platform simulator's release server. The
// development-flavour editor trusts the simulator's release key; the teacher checks, sees the new
// version with its notes and size, meets a tampered download refused with a Korean explanation
// (the original text kept for support), downloads with progress, and is told why this build cannot
// install itself after the confirmation. A second editor that trusts another key sees the
// manifest's signature refused.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/upgrade.e2e.mjs
// Exits 77 (CTest's skip code) when Chromium, playwright-core, the development editor or the
// simulator is missing.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertAccessible } from './support/axe.mjs';
import { artifactsDir as artifacts, editorPath, launchBrowser, makeHome, removeHome, requireChromium } from './support/editor.mjs';

const devEditor = path.join(path.dirname(editorPath), 'tavelund-editor-dev');
const simulatorPath = path.join(path.dirname(editorPath), 'tavelund-platform-sim');
const chromium = requireChromium();
for (const program of [devEditor, simulatorPath]) {
  if (!existsSync(program)) {
    console.log(`skip: ${program} is not built`);
    process.exit(77);
  }
}

/** The simulator on free ports; resolves once it printed "ready". */
function startSimulator() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'tavelund-e2e-sim-'));
  const infoPath = path.join(dir, 'info.json');
  const child = spawn(simulatorPath, ['--info-out', infoPath, '--ca-out', path.join(dir, 'ca.pem')], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const ready = new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`simulator not ready: ${out}`)), 20000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('ready')) {
        clearTimeout(timer);
        resolve(JSON.parse(readFileSync(infoPath, 'utf8')));
      }
    });
    child.on('exit', (code) => reject(new Error(`simulator exited (${code})`)));
  });
  const stop = async () => {
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await exited;
    rmSync(dir, { recursive: true, force: true });
  };
  return { ready, infoPath, stop };
}

/** One control request to the simulator; resolves to { status, body }. */
function control(info, pathname, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: '127.0.0.1', port: info.controlPort, method: 'POST', path: pathname, headers: { 'Content-Type': 'application/json' } },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (c) => (text += c));
        res.on('end', () => resolve({ status: res.statusCode, body: text }));
      },
    );
    req.on('error', reject);
    req.end(JSON.stringify(body));
  });
}

/** The development editor in serve mode, reaching the simulator; resolves to { url, stop }. */
async function startDevEditor(home, env) {
  const child = spawn(devEditor, ['--serve', '--port', '0'], {
    env: {
      ...process.env,
      HOME: home,
      LOCALAPPDATA: home,
      USERPROFILE: home,
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
      DISPLAY: '',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no URL: ${out} ${stderr}`)), 15000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = out.match(/http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{64}/);
      if (match) {
        clearTimeout(timer);
        resolve(match[0]);
      }
    });
    child.on('exit', (code) => reject(new Error(`editor exited (${code}): ${stderr}`)));
  });
  const stop = () => {
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    child.kill('SIGTERM');
    return exited;
  };
  return { url, stop, stderr: () => stderr };
}

async function openUpgrade(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 820 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(url);
  await page.getByRole('navigation', { name: '영역' }).getByRole('button', { name: '업데이트' }).click();
  await page.getByRole('heading', { name: '업데이트', level: 1 }).waitFor();
  return { page, problems };
}

describe('the update screen against the release server', () => {
  const s = {};
  before(async () => {
    s.sim = startSimulator();
    s.info = await s.sim.ready;
    s.home = makeHome();
    s.editor = await startDevEditor(s.home, {
      TAVELUND_PLATFORM_SIM: s.sim.infoPath,
      VELMORA_EDITOR_SIGNING_PUBLIC_KEY: s.info.releasePublicKey,
    });
    s.browser = await launchBrowser(chromium, s.home);
  });
  after(async () => {
    await s.browser?.close();
    if (s.editor) assert.equal(await s.editor.stop(), 0, 'the editor ends cleanly on SIGTERM');
    await s.sim?.stop();
    removeHome(s.home);
  });

  it('checks, refuses a tampered download, downloads with progress and explains the install', async () => {
    const { page, problems } = await openUpgrade(s.browser, s.editor.url);
    await page.getByTestId('upgrade-current-version').filter({ hasText: 'v0.1.96' }).waitFor();
    await page.screenshot({ path: path.join(artifacts, 'upgrade-start.png') });
    await assertAccessible(page, 'update, start');

    // The check finds the simulator's release: version, notes and size.
    await page.getByRole('button', { name: '업데이트 확인' }).click();
    const candidate = page.getByTestId('upgrade-candidate');
    await candidate.waitFor();
    await candidate.getByRole('heading', { name: '새 버전 v0.1.97' }).waitFor();
    assert.match(await page.getByTestId('upgrade-release-notes').textContent(), /시험용 릴리스/);
    assert.match(await page.getByTestId('upgrade-size').textContent(), /^\d+ B$/);
    assert.equal(await page.getByRole('button', { name: '설치하고 다시 시작' }).isDisabled(), true);
    await page.screenshot({ path: path.join(artifacts, 'upgrade-candidate.png') });
    await assertAccessible(page, 'update, candidate');

    // The release server hands out other bytes than the signed manifest names: refused, explained.
    const tampered = await control(s.info, '/control/fault', {
      service: 'installer',
      status: 200,
      body: '#!/bin/sh\necho tampered\n',
      contentType: 'application/octet-stream',
      times: 1,
    });
    assert.equal(tampered.status, 200, tampered.body);
    await candidate.getByRole('button', { name: '내려받기' }).click();
    const failure = page.getByTestId('upgrade-failure');
    await failure.waitFor();
    assert.match(await failure.textContent(), /체크섬 불일치/);
    assert.match(await failure.textContent(), /서명과 체크섬이 맞는 업데이트만 설치합니다/);
    assert.match(await page.getByTestId('upgrade-failure-original').textContent(), /^payload sha256 checksum mismatch/);
    assert.equal(await page.getByTestId('upgrade-staged').count(), 0);
    await page.screenshot({ path: path.join(artifacts, 'upgrade-tampered.png') });
    await assertAccessible(page, 'update, tampered download');

    // A slow but honest download: the progress shows while it runs, then the file is ready.
    const slow = await control(s.info, '/control/fault', { service: 'installer', status: 0, delayMs: 2000, times: 1 });
    assert.equal(slow.status, 200, slow.body);
    await candidate.getByRole('button', { name: '내려받기' }).click();
    const progress = page.getByTestId('upgrade-progress');
    await progress.waitFor();
    assert.equal(await page.getByTestId('upgrade-failure').count(), 0, 'a new attempt clears the old failure');
    assert.equal(await progress.getByRole('progressbar', { name: '내려받기 진행률' }).count(), 1);
    await page.screenshot({ path: path.join(artifacts, 'upgrade-downloading.png') });
    await assertAccessible(page, 'update, downloading');
    await page.getByTestId('upgrade-staged').waitFor({ timeout: 20000 });
    assert.match(await page.getByTestId('upgrade-status').textContent(), /설치할 준비가 되었습니다/);

    // Installing asks first; this build is not a per-user install, so the hand-off is refused.
    await candidate.getByRole('button', { name: '설치하고 다시 시작' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('설치하고 다시 시작할까요?').waitFor();
    await page.screenshot({ path: path.join(artifacts, 'upgrade-confirm.png') });
    await assertAccessible(page, 'update, confirmation');
    await dialog.getByRole('button', { name: '설치하고 다시 시작' }).click();
    await failure.waitFor();
    assert.match(await failure.textContent(), /개발용으로 빌드한 에디터는 자동으로 업데이트할 수 없습니다/);
    await page.screenshot({ path: path.join(artifacts, 'upgrade-install-refused.png') });
    await assertAccessible(page, 'update, install refused');

    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('a release signed with a key this editor does not trust', () => {
  const s = {};
  before(async () => {
    s.sim = startSimulator();
    s.info = await s.sim.ready;
    s.home = makeHome();
    s.editor = await startDevEditor(s.home, {
      TAVELUND_PLATFORM_SIM: s.sim.infoPath,
      VELMORA_EDITOR_SIGNING_PUBLIC_KEY: randomBytes(32).toString('base64'),
    });
    s.browser = await launchBrowser(chromium, s.home);
  });
  after(async () => {
    await s.browser?.close();
    if (s.editor) assert.equal(await s.editor.stop(), 0, 'the editor ends cleanly on SIGTERM');
    await s.sim?.stop();
    removeHome(s.home);
  });

  it('refuses the check and says the signature does not match, without offering anything', async () => {
    const { page, problems } = await openUpgrade(s.browser, s.editor.url);
    await page.getByRole('button', { name: '업데이트 확인' }).click();
    const failure = page.getByTestId('upgrade-failure');
    await failure.waitFor();
    assert.match(await failure.textContent(), /전자서명이 맞지 않습니다/);
    assert.match(await page.getByTestId('upgrade-failure-original').textContent(), /invalid Ed25519 signature/);
    assert.equal(await page.getByTestId('upgrade-candidate').count(), 0);
    await page.screenshot({ path: path.join(artifacts, 'upgrade-bad-signature.png') });
    await assertAccessible(page, 'update, bad signature');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
