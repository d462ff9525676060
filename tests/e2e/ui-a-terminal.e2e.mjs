// End-to-end: the terminal asks before it acts, in `tavelund-editor --serve`. A denied command
// never runs, one that needs approval runs only after "이 명령을 실행할까요?", ↑/↓ bring earlier
// commands back, the output area can be made taller, and low-level failures read in Korean with
// the original text under "자세히".
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/ui-a-terminal.e2e.mjs
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';

describe('the terminal asks before it acts', () => {
  const session = useEditorSession();

  it('refuses denied commands unrun, asks about unlisted ones, and keeps a history', async () => {
    const created = await invoke(
      session.target,
      'workspace',
      'createProject',
      JSON.stringify({ name: '과학 실험', slug: 'gwahak', template: 'web-static' }),
    );
    assert.equal(created.status, 200, created.body);
    const folder = path.join(session.home, 'TavelundProjects', 'gwahak');
    const page = await session.browser.newPage({ viewport: { width: 1280, height: 760 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    const operations = [];
    page.on('request', (r) => r.url().includes('/__bridge/InvokeModule') && operations.push(JSON.parse(r.postData()).operation));
    await page.goto(session.target.url);
    await page.getByRole('button', { name: new RegExp('^과학 실험 (?!폴더 열기$).* 열기$') }).click();
    const terminal = page.getByRole('region', { name: '터미널' });
    const prompt = terminal.getByLabel('명령');
    const runButton = terminal.getByRole('button', { name: '실행' });
    const lastRun = () => terminal.getByTestId('terminal-run').last();

    // Denied: the policy's reason, and the command never reaches runTerminal.
    await prompt.fill('touch denied.txt; shutdown -h now');
    await runButton.click();
    await lastRun().getByTestId('terminal-summary').filter({ hasText: '보안 정책에 의해 차단됨 · 실행하지 않았습니다' }).waitFor();
    assert.equal(await lastRun().getByTestId('terminal-detail').textContent(), '위험 명령 패턴 검출로 즉시 차단되었습니다: shutdown');
    assert.equal(operations.includes('runTerminal'), false, 'a denied command is not sent to run');
    assert.equal(existsSync(path.join(folder, 'denied.txt')), false);

    // Needs approval: the reason and the command, then nothing happens on 취소.
    await prompt.fill('touch approved.txt');
    await runButton.click();
    const ask = page.getByRole('dialog', { name: '이 명령을 실행할까요?' });
    await ask.getByText('허용 목록에 없는 명령입니다. 실행 전 사용자 확인이 필요합니다.').waitFor();
    assert.equal(await ask.getByTestId('approval-command').textContent(), 'touch approved.txt');
    await page.screenshot({ path: path.join(artifacts, 'ui-a-terminal-approval.png') });
    await ask.getByRole('button', { name: '취소' }).click();
    await lastRun().getByTestId('terminal-summary').filter({ hasText: '실행하지 않았습니다 · 선생님이 취소함' }).waitFor();
    assert.equal(existsSync(path.join(folder, 'approved.txt')), false);

    // ↑ brings it back; this time the teacher says yes.
    await prompt.focus();
    await page.keyboard.press('ArrowUp');
    assert.equal(await prompt.inputValue(), 'touch approved.txt');
    await page.keyboard.press('ArrowUp');
    assert.equal(await prompt.inputValue(), 'touch denied.txt; shutdown -h now');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await prompt.inputValue(), '', 'past the newest the typed line (empty) comes back');
    await page.keyboard.press('ArrowUp');
    await runButton.click();
    await ask.getByRole('button', { name: '실행' }).click();
    await lastRun().getByTestId('terminal-summary').filter({ hasText: /^완료 · 종료 코드 0/ }).waitFor();
    assert.equal(existsSync(path.join(folder, 'approved.txt')), true);

    // An allowed command runs straight away.
    await prompt.fill('ls');
    await runButton.click();
    await lastRun().locator('pre').filter({ hasText: 'approved.txt' }).waitFor();

    // The output area grows when its top edge is dragged up.
    const before = (await terminal.boundingBox()).height;
    const edge = await terminal.getByTestId('terminal-resizer').boundingBox();
    await page.mouse.move(edge.x + edge.width / 2, edge.y + edge.height / 2);
    await page.mouse.down();
    await page.mouse.move(edge.x + edge.width / 2, edge.y - 150, { steps: 5 });
    await page.mouse.up();
    const after = (await terminal.boundingBox()).height;
    assert.ok(after > before + 100, `the terminal grew from ${before} to ${after}`);
    await page.screenshot({ path: path.join(artifacts, 'ui-a-terminal-history.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('explains a missing program and a vanished file in Korean, the original under 자세히', async () => {
    const page = await session.browser.newPage({ viewport: { width: 1280, height: 760 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(session.target.url);
    await page.getByRole('button', { name: new RegExp('^과학 실험 (?!폴더 열기$).* 열기$') }).click();
    const terminal = page.getByRole('region', { name: '터미널' });
    // vite is on the allow list and not installed here: the shell answers 127.
    await terminal.getByLabel('명령').fill('vite build');
    await terminal.getByRole('button', { name: '실행' }).click();
    const run = terminal.getByTestId('terminal-run').last();
    await run.getByTestId('terminal-summary').filter({ hasText: /^실패 · 종료 코드 127/ }).waitFor();
    assert.match(await run.getByTestId('terminal-detail').textContent(), /^'vite' 프로그램을 찾을 수 없습니다\. 이 컴퓨터에 vite이\(가\) 설치되어/);
    await run.getByText('자세히').click();
    assert.equal(await run.getByTestId('terminal-original').textContent(), 'exit status 127 · 종료 코드 127');
    await page.screenshot({ path: path.join(artifacts, 'ui-a-terminal-not-found.png') });

    // A file removed behind the editor's back: a Korean toast, the stat message folded.
    rmSync(path.join(session.home, 'TavelundProjects', 'gwahak', 'main.js'));
    await page.getByRole('tree', { name: '파일' }).getByRole('treeitem', { name: 'main.js' }).click();
    const toast = page.getByTestId('toast').filter({ hasText: '파일이나 폴더를 찾을 수 없습니다. 지워졌거나 다른 곳으로 옮겨졌을 수 있습니다.' });
    await toast.waitFor();
    assert.equal(await toast.locator('pre').isVisible(), false, 'the original is folded');
    await toast.getByText('자세히').click();
    assert.match(await toast.locator('pre').textContent(), /^(stat|open|openat) .*main\.js: no such file or directory$/);
    await page.screenshot({ path: path.join(artifacts, 'ui-a-terminal-toast-detail.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });
});
