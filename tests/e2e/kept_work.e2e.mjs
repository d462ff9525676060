// End-to-end: work that is never lost. The lesson-plan form and an edited draft, and the outcome of
// a refused proposal in the AI chat, survive a visit to another area and a restart of the page;
// Enter sends a chat message and Shift+Enter makes a new line.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/kept_work.e2e.mjs
// (Serve mode's port changes with each launch, and local storage belongs to one origin; the window
// always has the same origin, so there a restart of the editor is a restart of the page.)
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, it } from 'node:test';
import { assertAccessible } from './support/axe.mjs';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';

async function visit(page, area) {
  await page.getByRole('navigation', { name: '영역' }).getByRole('button', { name: area, exact: true }).click();
}

describe('work that is never lost', () => {
  const session = useEditorSession();

  it('keeps the lesson-plan form and an edited draft across areas and a restart', async () => {
    const context = await session.browser.newContext();
    const page = await context.newPage();
    await page.goto(session.target.url);
    await visit(page, '수업 지도안');
    const form = page.getByRole('form', { name: '지도안 정보' });
    await form.getByRole('radio', { name: /중·고등 탐구·문제해결형/ }).check();
    await form.getByLabel('교과', { exact: true }).fill('과학');
    await form.getByLabel('본시 주제').fill('물의 순환 알아보기');

    await visit(page, 'AI 도우미');
    await visit(page, '수업 지도안');
    assert.equal(await form.getByLabel('교과', { exact: true }).inputValue(), '과학');
    assert.equal(await form.getByLabel('본시 주제').inputValue(), '물의 순환 알아보기');
    assert.equal(await form.getByRole('radio', { name: /중·고등 탐구·문제해결형/ }).isChecked(), true);

    await form.getByRole('button', { name: '초안 만들기' }).click();
    const draft = page.getByTestId('lesson-draft');
    const intro = draft.getByLabel('1단계 교사 활동');
    await intro.fill('◎ 직접 고친 도입 활동');
    await draft.getByLabel('2단계 시간(분)').fill('12');

    await visit(page, '프로젝트');
    await visit(page, '수업 지도안');
    assert.equal(await intro.inputValue(), '◎ 직접 고친 도입 활동');
    assert.equal(await draft.getByLabel('2단계 시간(분)').inputValue(), '12');

    // A restart: a new page, nothing left in memory.
    await page.close();
    const again = await context.newPage();
    await again.goto(session.target.url);
    await visit(again, '수업 지도안');
    const draftAgain = again.getByTestId('lesson-draft');
    assert.equal(await draftAgain.getByLabel('1단계 교사 활동').inputValue(), '◎ 직접 고친 도입 활동');
    assert.equal(await again.getByRole('form', { name: '지도안 정보' }).getByLabel('교과', { exact: true }).inputValue(), '과학');
    await assertAccessible(again, 'lesson plan with a kept draft');
    await draftAgain.getByLabel('1단계 교사 활동').scrollIntoViewIfNeeded();
    await again.screenshot({ path: path.join(artifacts, 'kept-lessonplan.png') });
    await context.close();
  });

  it('keeps a refused proposal refused, and sends with Enter', async () => {
    const created = await invoke(session.target, 'workspace', 'createProject',
      JSON.stringify({ name: '날씨 앱', slug: 'weather', template: 'web-static' }));
    assert.equal(created.status, 200, created.body);
    const context = await session.browser.newContext();
    const page = await context.newPage();
    await page.goto(session.target.url);
    await visit(page, 'AI 도우미');
    const panel = page.getByRole('region', { name: 'AI 도우미' });
    await panel.getByLabel('프로젝트').selectOption('weather');

    const prompt = panel.getByLabel('요청 내용');
    await prompt.click();
    await page.keyboard.type('빌드를 확인해 주세요');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('두 번째 줄');
    assert.equal(await prompt.inputValue(), '빌드를 확인해 주세요\n두 번째 줄', 'Shift+Enter is a new line');
    await page.keyboard.press('Enter');
    const card = panel.getByTestId('proposal').filter({ hasText: 'pnpm build' });
    await card.waitFor();
    assert.equal(await prompt.inputValue(), '', 'Enter sent the message');
    assert.equal(await panel.getByTestId('message-user').last().textContent(), '빌드를 확인해 주세요\n두 번째 줄');
    await assertAccessible(page, 'AI chat with a proposal');

    await card.getByRole('button', { name: '거절' }).click();
    const refused = card.getByTestId('proposal-result').filter({ hasText: '사용자에 의해 명령 실행이 취소되었습니다.' });
    await refused.waitFor();

    await visit(page, '프로젝트');
    await visit(page, 'AI 도우미');
    await refused.waitFor();
    assert.equal(await card.getByRole('button').count(), 0, 'no 실행/거절 after coming back');
    assert.equal(await panel.getByLabel('프로젝트').inputValue(), 'weather', 'the conversation shown is kept');

    await page.close();
    const again = await context.newPage();
    await again.goto(session.target.url);
    await visit(again, 'AI 도우미');
    const panelAgain = again.getByRole('region', { name: 'AI 도우미' });
    await panelAgain.getByLabel('프로젝트').selectOption('weather');
    const cardAgain = panelAgain.getByTestId('proposal').filter({ hasText: 'pnpm build' });
    await cardAgain.getByTestId('proposal-result').filter({ hasText: '사용자에 의해 명령 실행이 취소되었습니다.' }).waitFor();
    assert.equal(await cardAgain.getByRole('button').count(), 0, 'no 실행/거절 after a restart');
    await assertAccessible(again, 'AI chat after a restart');
    await again.screenshot({ path: path.join(artifacts, 'kept-chat.png') });
    await context.close();
  });
});
