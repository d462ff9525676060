// End-to-end: a command that outlives the terminal's 60-second limit, in `tavelund-editor
// --serve`: the teacher reads why it stopped in Korean, and the shell's words stay under "자세히".
// Takes a little over a minute, by design: the limit is the back end's own.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/ui-a-time-limit.e2e.mjs
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, it } from 'node:test';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';

describe('the terminal time limit', () => {
  const session = useEditorSession();

  it('explains in Korean that the 60-second limit stopped the command', async () => {
    const created = await invoke(
      session.target,
      'workspace',
      'createProject',
      JSON.stringify({ name: '오래 걸리는 명령', slug: 'slow', template: 'web-static' }),
    );
    assert.equal(created.status, 200, created.body);
    const page = await session.browser.newPage({ viewport: { width: 1280, height: 760 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(session.target.url);
    await page.getByRole('button', { name: new RegExp('^오래 걸리는 명령 (?!폴더 열기$).* 열기$') }).click();
    const terminal = page.getByRole('region', { name: '터미널' });
    await terminal.getByLabel('명령').fill('sleep 75');
    await terminal.getByRole('button', { name: '실행' }).click();
    await page.getByRole('dialog', { name: '이 명령을 실행할까요?' }).getByRole('button', { name: '실행' }).click();

    const run = terminal.getByTestId('terminal-run').last();
    await run.getByTestId('terminal-summary').filter({ hasText: '중단됨 · 60초 제한 시간 초과' }).waitFor({ timeout: 90_000 });
    assert.match(await run.getByTestId('terminal-detail').textContent(), /^60초 제한 시간이 지나 중단했습니다\./);
    await run.getByText('자세히').click();
    assert.match(await run.getByTestId('terminal-original').textContent(), /^signal: (terminated|killed) · 종료 코드 1[34][37]$/);
    await page.screenshot({ path: path.join(artifacts, 'ui-a-time-limit.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });
});
