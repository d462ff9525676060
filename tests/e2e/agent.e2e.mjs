// End-to-end: the AI helper screen in serve mode. The built-in advisor proposes `pnpm build`,
// which the teacher refuses; a fake local agent (a script named `claude` on the editor's PATH)
// proposes `echo 안녕하세요`, which the teacher runs.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/agent.e2e.mjs
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import {
  invoke,
  useEditorSession,
} from './support/editor.mjs';

describe('AI helper chat', () => {
  const session = useEditorSession({
    // A fake local agent on the editor's PATH that proposes one command.
    prepareHome(home) {
      const bin = path.join(home, 'bin');
      mkdirSync(bin);
      const claude = path.join(bin, 'claude');
      writeFileSync(claude, "#!/bin/sh\nprintf '인사 명령입니다.\\n```bash\\necho 안녕하세요\\n```\\n'\n");
      chmodSync(claude, 0o755);
      return { PATH: `${bin}:/usr/bin:/bin` };
    },
  });

  before(async () => {
    const created = await invoke(session.target, 'workspace', 'createProject',
      JSON.stringify({ name: '분수 퀴즈', slug: 'fraction', template: 'web-static' }));
    assert.equal(created.status, 200, created.body);
  });

  it('refuses the advisor proposal and runs the local agent proposal', async () => {
    const page = await session.browser.newPage();
    await page.goto(session.target.url);
    await page.getByRole('navigation', { name: '영역' }).getByRole('button', { name: 'AI 도우미' }).click();
    const panel = page.getByRole('region', { name: 'AI 도우미' });
    await panel.getByLabel('프로젝트').selectOption('fraction');

    // The advisor (chosen at first) answers with a proposal and the policy's verdict.
    await panel.getByLabel('요청 내용').fill('빌드를 확인해 주세요');
    await panel.getByRole('button', { name: '보내기' }).click();
    const advisorCard = panel.getByTestId('proposal').filter({ hasText: 'pnpm build' });
    await advisorCard.waitFor();
    const verdict = (await advisorCard.getByTestId('verdict').textContent()).trim();
    assert.ok(['허용됨', '승인 필요'].includes(verdict), `verdict shown: ${verdict}`);
    await panel.getByText('선생님의 [fraction] 프로젝트').waitFor();
    await advisorCard.getByRole('button', { name: '거절' }).click();
    await advisorCard.getByTestId('proposal-result')
      .filter({ hasText: '사용자에 의해 명령 실행이 취소되었습니다.' }).waitFor();

    // The fake local agent is found on PATH and its proposal runs once approved.
    await panel.getByRole('radio', { name: /Claude Code/ }).check();
    await panel.getByLabel('요청 내용').fill('인사해 줘');
    await panel.getByRole('button', { name: '보내기' }).click();
    const agentCard = panel.getByTestId('proposal').filter({ hasText: 'echo 안녕하세요' });
    await agentCard.waitFor();
    await agentCard.getByRole('button', { name: '실행' }).click();
    await agentCard.getByTestId('command-output').filter({ hasText: '안녕하세요' }).waitFor();

    // Both exchanges are in the project's history.
    const history = await invoke(session.target, 'agent', 'getHistory', JSON.stringify({ slug: 'fraction' }));
    assert.equal(history.status, 200, history.body);
    assert.match(history.body, /echo 안녕하세요/);
    await page.close();
  });
});
