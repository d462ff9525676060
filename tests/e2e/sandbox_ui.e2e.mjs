// End-to-end: what the teacher sees of the confinement of commands, in `tavelund-editor --serve`,
// at 1024×768 and 1366×768. The terminal refuses a home wipe without running it; a command that
// needs approval is asked about with where the sandbox lets it reach, and runs once approved; with
// `TAVELUND_SANDBOX=none` the terminal, the AI helper and "에디터 정보" say calmly that this
// computer offers weaker protection, and even a listed command is asked about first.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/sandbox_ui.e2e.mjs
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { artifactsDir as artifacts, invoke, sandboxOf, useEditorSession } from './support/editor.mjs';

const VIEWPORTS = [
  { width: 1024, height: 768 },
  { width: 1366, height: 768 },
];
const CANARY = 'canary: must survive every journey';
const KEY = 'FAKE-KEY-sandbox-ui-journey-0123456789';

/** A home with things a wipe or a snoop would reach: a canary, a shell start file and a key. */
function plantCanaries(home) {
  writeFileSync(path.join(home, 'canary.txt'), CANARY);
  writeFileSync(path.join(home, '.bashrc'), `# ${CANARY}\n`);
  mkdirSync(path.join(home, '.ssh'), { mode: 0o700 });
  writeFileSync(path.join(home, '.ssh', 'id_ed25519'), `-----BEGIN OPENSSH PRIVATE KEY-----\n${KEY}\n`, { mode: 0o600 });
}

function assertCanariesIntact(home) {
  assert.equal(readFileSync(path.join(home, 'canary.txt'), 'utf8'), CANARY);
  assert.equal(readFileSync(path.join(home, '.bashrc'), 'utf8'), `# ${CANARY}\n`);
  assert.ok(readFileSync(path.join(home, '.ssh', 'id_ed25519'), 'utf8').includes(KEY));
}

/** The page at a viewport, with the project's terminal open; collects page errors and module calls. */
async function openTerminal(session, viewport, projectName) {
  const page = await session.browser.newPage({ viewport });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  const calls = [];
  page.on('request', (r) => {
    if (!r.url().includes('/__bridge/call')) return;
    const { method, args } = JSON.parse(r.postData());
    if (method === 'InvokeModule') calls.push({ operation: args[1], payload: JSON.parse(args[2] || '{}') });
  });
  await page.goto(session.target.url);
  await page.getByRole('button', { name: new RegExp(`^${projectName} (?!폴더 열기$).* 열기$`) }).click();
  const terminal = page.getByRole('region', { name: '터미널' });
  await terminal.getByLabel('명령').waitFor();
  return { page, problems, calls, terminal };
}

async function runInTerminal(terminal, command) {
  await terminal.getByLabel('명령').fill(command);
  await terminal.getByRole('button', { name: '실행' }).click();
}

/** Fails unless the whole of `locator` lies inside the viewport. */
async function assertInViewport(page, locator, what) {
  const box = await locator.boundingBox();
  const { width, height } = page.viewportSize();
  assert.ok(box, `${what} is on screen`);
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height,
    `${what} fits ${width}×${height}: ${JSON.stringify(box)}`);
}

describe('commands run confined, and the teacher sees where they may reach', () => {
  // The system's python3: a version manager's shims under the developer's own home are out of
  // the sandbox's reach, as the rest of that home is.
  const session = useEditorSession({ prepareHome: (home) => (plantCanaries(home), { PATH: '/usr/bin:/bin' }) });
  let sandbox;

  before(async () => {
    const created = await invoke(session.target, 'workspace', 'createProject',
      JSON.stringify({ name: '과학 실험', slug: 'gwahak', template: 'web-static' }));
    assert.equal(created.status, 200, created.body);
  });

  it('refuses a home wipe typed in the terminal without running it', async () => {
    for (const viewport of VIEWPORTS) {
      const { page, problems, calls, terminal } = await openTerminal(session, viewport, '과학 실험');
      await runInTerminal(terminal, 'rm -rf ~');
      const run = terminal.getByTestId('terminal-run').last();
      await run.getByTestId('terminal-summary').filter({ hasText: '보안 정책에 의해 차단됨 · 실행하지 않았습니다' }).waitFor();
      assert.notEqual((await run.getByTestId('terminal-detail').textContent()).trim(), '', 'the policy says why');
      assert.equal(await page.getByRole('dialog').count(), 0, 'a denied command is not offered for approval');
      assert.deepEqual(calls.filter((c) => c.operation === 'runTerminal'), [], 'a denied command is never sent to run');
      await page.screenshot({ path: path.join(artifacts, `sandbox-ui-home-wipe-${viewport.width}.png`) });
      assertCanariesIntact(session.home);
      assert.ok(existsSync(path.join(session.home, 'TavelundProjects', 'gwahak', 'index.html')));
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  it('shows what the sandbox lets an approved command touch, then runs it with the teacher’s yes', async () => {
    sandbox = await sandboxOf(session.target);
    assert.notEqual(sandbox.mode, 'none', `this machine confines commands (mode ${sandbox.mode})`);
    for (const viewport of VIEWPORTS) {
      const { page, problems, calls, terminal } = await openTerminal(session, viewport, '과학 실험');
      const command = `python3 -c "print(${viewport.width})"`;
      await runInTerminal(terminal, command);
      const ask = page.getByRole('dialog', { name: '이 명령을 실행할까요?' });
      await ask.waitFor();
      assert.equal(await ask.getByTestId('approval-command').textContent(), command);
      const scope = ask.getByTestId('sandbox-scope');
      assert.ok((await scope.textContent()).includes(sandbox.summary), 'the mode’s own summary');
      const canWrite = await scope.getByTestId('sandbox-can-write').textContent();
      for (const item of sandbox.canWrite) assert.ok(canWrite.includes(item), `may write: ${item}`);
      const cannotRead = await scope.getByTestId('sandbox-cannot-read').textContent();
      for (const item of sandbox.cannotRead) assert.ok(cannotRead.includes(item), `may not read: ${item}`);
      assert.equal(await page.getByTestId('weaker-notice').count(), 0, 'no weaker-protection notice when confined');
      await assertInViewport(page, ask, 'the approval card');
      await page.screenshot({ path: path.join(artifacts, `sandbox-ui-approval-${viewport.width}.png`) });

      await ask.getByRole('button', { name: '실행' }).click();
      const run = terminal.getByTestId('terminal-run').last();
      await run.getByTestId('terminal-summary').filter({ hasText: /^완료 · 종료 코드 0/ }).waitFor();
      assert.equal((await run.locator('pre').textContent()).trim(), String(viewport.width));
      const sent = calls.filter((c) => c.operation === 'runTerminal');
      assert.deepEqual(sent.map((c) => c.payload), [{ slug: 'gwahak', command, approved: true }]);
      assertCanariesIntact(session.home);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });
});

describe('a computer that cannot confine commands says so, calmly', () => {
  const session = useEditorSession({ prepareHome: (home) => (plantCanaries(home), { TAVELUND_SANDBOX: 'none' }) });
  let sandbox;

  before(async () => {
    const created = await invoke(session.target, 'workspace', 'createProject',
      JSON.stringify({ name: '국어 낱말', slug: 'gugeo', template: 'web-static' }));
    assert.equal(created.status, 200, created.body);
    sandbox = await sandboxOf(session.target);
    assert.equal(sandbox.mode, 'none');
    assert.equal(sandbox.weaker, true);
    assert.notEqual(sandbox.notice.trim(), '', 'the back end explains the weaker protection');
  });

  it('tells the terminal, the AI helper and 에디터 정보, and asks before a listed command', async () => {
    for (const viewport of VIEWPORTS) {
      const { page, problems, calls, terminal } = await openTerminal(session, viewport, '국어 낱말');
      const terminalNotice = terminal.getByTestId('weaker-notice');
      assert.ok((await terminalNotice.textContent()).includes(sandbox.notice));
      // Not blocking: the prompt stays usable beside it.
      assert.equal(await terminal.getByLabel('명령').isEditable(), true);

      // `ls` runs straight away where commands are confined; here it is asked about first.
      await runInTerminal(terminal, 'ls');
      const ask = page.getByRole('dialog', { name: '이 명령을 실행할까요?' });
      await ask.waitFor();
      assert.match(await ask.getByTestId('sandbox-scope').textContent(), /격리되지 않고/);
      await assertInViewport(page, ask, 'the approval card');
      await page.screenshot({ path: path.join(artifacts, `sandbox-ui-none-terminal-${viewport.width}.png`) });
      await ask.getByRole('button', { name: '실행' }).click();
      const run = terminal.getByTestId('terminal-run').last();
      await run.getByTestId('terminal-summary').filter({ hasText: /^완료 · 종료 코드 0/ }).waitFor();
      assert.deepEqual(calls.filter((c) => c.operation === 'runTerminal').map((c) => c.payload),
        [{ slug: 'gugeo', command: 'ls', approved: true }]);

      const areas = page.getByRole('navigation', { name: '영역' });
      await areas.getByRole('button', { name: 'AI 도우미' }).click();
      const helper = page.getByRole('region', { name: 'AI 도우미' });
      assert.ok((await helper.getByTestId('weaker-notice').textContent()).includes(sandbox.notice));
      assert.equal(await helper.getByLabel('요청 내용').isEditable(), true);
      await page.screenshot({ path: path.join(artifacts, `sandbox-ui-none-agent-${viewport.width}.png`) });

      await areas.getByRole('button', { name: '에디터 정보' }).click();
      const about = page.locator('[aria-labelledby="about-heading"]');
      assert.ok((await about.getByTestId('weaker-notice').textContent()).includes(sandbox.notice));
      assert.match(await about.getByTestId('about-sandbox').textContent(), /^격리 없음/);
      await page.screenshot({ path: path.join(artifacts, `sandbox-ui-none-about-${viewport.width}.png`) });
      assertCanariesIntact(session.home);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  it('asks before a build, showing the command and where it may reach, and builds once approved', async () => {
    // A project whose build is a package script: the editor's own static copy would need no yes.
    const folder = path.join(session.home, 'TavelundProjects', 'gugeo');
    writeFileSync(path.join(folder, 'package.json'), JSON.stringify({
      name: 'gugeo',
      private: true,
      scripts: { build: "node -e \"require('fs').mkdirSync('dist',{recursive:true});require('fs').copyFileSync('index.html','dist/index.html')\"" },
    }));
    for (const viewport of VIEWPORTS) {
      const { page, problems, calls } = await openTerminal(session, viewport, '국어 낱말');
      await page.getByRole('button', { name: '빌드 열기' }).click();
      const panel = page.getByRole('region', { name: '빌드' });
      await page.waitForFunction(() => document.querySelector('[data-testid="build-command"]')?.value === 'npm run build');
      await panel.getByRole('button', { name: '빌드', exact: true }).click();
      const ask = page.getByRole('dialog', { name: '이 빌드를 실행할까요?' });
      await ask.waitFor();
      assert.equal(await ask.getByTestId('build-approval-command').textContent(), 'npm run build');
      assert.match(await ask.getByTestId('sandbox-scope').textContent(), /격리되지 않고/);
      await assertInViewport(page, ask, 'the build approval card');
      await page.screenshot({ path: path.join(artifacts, `sandbox-ui-none-build-ask-${viewport.width}.png`) });
      await ask.getByRole('button', { name: '빌드 실행' }).click();
      await panel.getByTestId('build-summary').filter({ hasText: /^빌드 완료 · / }).waitFor();
      assert.ok(existsSync(path.join(folder, 'dist', 'index.html')), 'the approved build ran');
      assert.deepEqual(calls.filter((c) => c.operation === 'runBuild').map((c) => c.payload),
        [{ slug: 'gugeo', command: 'npm run build' }, { slug: 'gugeo', command: 'npm run build', approved: true }]);
      await page.screenshot({ path: path.join(artifacts, `sandbox-ui-none-build-done-${viewport.width}.png`) });
      assertCanariesIntact(session.home);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });
});
