// End-to-end: the projects area in `tavelund-editor --serve`, driven by Playwright in Debian's
// Chromium: create a project from a template, edit and save a file, build it in the terminal
// panel, and see a refused command explained.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/workspace.e2e.mjs
// Exits 77 (CTest's skip code) when Chromium or playwright-core is missing.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import {
  artifactsDir as artifacts,
  invoke,
  useEditorSession,
} from './support/editor.mjs';
import { assertAccessible } from './support/axe.mjs';

/** A page of the editor that records script errors and CSP violations. */
async function openEditor(browser, target) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (msg) => msg.type() === 'error' && problems.push(msg.text()));
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(target.url);
  return { page, problems };
}

async function readOverBridge(target, slug, file) {
  const res = await invoke(target, 'workspace', 'readFile', JSON.stringify({ slug, path: file }));
  assert.equal(res.status, 200, res.body);
  const reply = JSON.parse(res.body);
  assert.equal(reply.ok, true, res.body);
  return JSON.parse(reply.value).content;
}

/** Composes Hangul the way an input method does, syllable by syllable. */
async function composeHangul(page, steps) {
  const cdp = await page.context().newCDPSession(page);
  for (const [partials, syllable] of steps) {
    for (const text of partials) {
      await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
    }
    await cdp.send('Input.insertText', { text: syllable });
  }
  await cdp.detach();
}

describe('projects area in serve mode', () => {
  const session = useEditorSession();

  it('creates a web-static project, edits and saves index.html, and builds it in the terminal', async () => {
    const { page, problems } = await openEditor(session.browser, session.target);

    await page.getByRole('button', { name: '새 프로젝트' }).click();
    const dialog = page.getByRole('dialog', { name: '새 프로젝트 만들기' });
    await dialog.getByRole('radio').nth(5).waitFor();
    assert.equal(await dialog.getByRole('radio').count(), 6, 'all six templates are offered');
    await dialog.getByRole('radio', { name: /정적 웹 \(Vanilla Web\)/ }).check();
    await dialog.getByLabel('프로젝트 이름').fill('수업 홈페이지');
    assert.equal(await dialog.getByLabel('프로젝트 식별자 (slug)').inputValue(), 'sueop-hompeiji');
    await dialog.getByRole('button', { name: '만들기' }).click();

    await page.getByRole('heading', { name: '수업 홈페이지' }).waitFor();
    const tree = page.getByRole('tree', { name: '파일' });
    await tree.getByRole('treeitem', { name: 'index.html' }).click();
    const editor = page.getByRole('textbox', { name: '코드 편집기: index.html' });
    await editor.waitFor();
    assert.match(await editor.textContent(), /action-btn/);

    // Type at the very end: an ASCII comment, then Hangul through the input method.
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('<!-- memo: ');
    await composeHangul(page, [
      [['ㅅ', '수'], '수'],
      [['ㅇ', '어', '업'], '업'],
    ]);
    await page.keyboard.type(' -->');
    await page.getByTestId('unsaved-marker').waitFor();

    // Opening another file asks first; cancelling keeps the edits.
    await tree.getByRole('treeitem', { name: 'main.js' }).click();
    const leave = page.getByRole('dialog', { name: '저장하지 않은 변경 사항' });
    await leave.getByRole('button', { name: '취소' }).click();
    await leave.waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('open-file').textContent(), 'index.html');
    await page.getByTestId('unsaved-marker').waitFor();

    await editor.click();
    await page.keyboard.press('Control+S');
    await page.getByTestId('unsaved-marker').waitFor({ state: 'detached' });
    const saved = await readOverBridge(session.target, 'sueop-hompeiji', 'index.html');
    assert.ok(saved.endsWith('\n<!-- memo: 수업 -->'), `saved text ends with the edit: ${JSON.stringify(saved.slice(-60))}`);

    const terminal = page.getByRole('region', { name: '터미널' });
    await terminal.getByLabel('명령').fill('npm run build');
    await terminal.getByRole('button', { name: '실행' }).click();
    const run = terminal.getByTestId('terminal-run').last();
    await run.getByTestId('terminal-summary').filter({ hasText: /^완료 · 종료 코드 0 · / }).waitFor({ timeout: 60_000 });
    assert.match(await run.locator('pre').textContent(), /정적 빌드 완료: dist\/ 생성됨/);

    const dist = tree.getByRole('treeitem', { name: 'dist' });
    await dist.waitFor();
    await dist.click();
    await tree.getByRole('treeitem', { name: 'index.html' }).nth(1).waitFor();
    const built = readFileSync(path.join(session.home, 'TavelundProjects', 'sueop-hompeiji', 'dist', 'index.html'), 'utf8');
    assert.ok(built.endsWith('<!-- memo: 수업 -->'), 'the build copied the saved file');

    await assertAccessible(page, 'project with its build output');
    await page.screenshot({ path: path.join(artifacts, 'workspace-build.png') });
    assert.deepEqual(problems, [], 'no script errors and no CSP violations');
    await page.close();
  });

  it('shows a refused command with its policy reason without running it, and a long run with its elapsed time', async () => {
    const created = await invoke(
      session.target,
      'workspace',
      'createProject',
      JSON.stringify({ name: '터미널 연습', slug: 'terminal-practice', template: 'web-static' }),
    );
    assert.equal(created.status, 200, created.body);
    const { page, problems } = await openEditor(session.browser, session.target);
    await page.getByRole('button', { name: /^터미널 연습 (?!폴더 열기$).* 열기$/ }).click();
    const terminal = page.getByRole('region', { name: '터미널' });

    await terminal.getByLabel('명령').fill('shutdown -h now');
    await terminal.getByRole('button', { name: '실행' }).click();
    const refused = terminal.getByTestId('terminal-run').last();
    await refused.getByTestId('terminal-summary').filter({ hasText: '보안 정책에 의해 차단됨 · 실행하지 않았습니다' }).waitFor();
    assert.equal(
      await refused.getByTestId('terminal-detail').textContent(),
      '위험 명령 패턴 검출로 즉시 차단되었습니다: shutdown',
    );

    await terminal.getByLabel('명령').fill('sleep 2; echo 끝');
    await terminal.getByRole('button', { name: '실행' }).click();
    // sleep is not on the allow list: the terminal asks first.
    await page.getByRole('dialog', { name: '이 명령을 실행할까요?' }).getByRole('button', { name: '실행' }).click();
    const long = terminal.getByTestId('terminal-run').last();
    await long.getByRole('status').filter({ hasText: /^실행 중… 1\.\d초$/ }).waitFor();
    assert.equal(await terminal.getByRole('button', { name: '실행 중…' }).isDisabled(), true);
    await long.getByTestId('terminal-summary').filter({ hasText: /^완료 · 종료 코드 0 · 2\.\d초$/ }).waitFor();
    assert.equal(await long.locator('pre').textContent(), '끝');

    await page.screenshot({ path: path.join(artifacts, 'workspace-terminal.png') });
    assert.deepEqual(problems, [], 'no script errors and no CSP violations');
    await page.close();
  });
});
