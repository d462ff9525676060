// End-to-end: the editor without a mouse. Only Tab, Shift+Tab, Enter, Escape, arrows and typing:
// skip past the sidebar, create a project, open a file from the tree, edit and save it, leave the
// code editor with Escape then Tab, and run a command in the terminal. axe-core audits every
// screen on the way, and every area of the sidebar.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/keyboard.e2e.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { assertAccessible } from './support/axe.mjs';
import { artifactsDir as artifacts, useEditorSession } from './support/editor.mjs';

/** What has the keyboard focus, looking into shadow roots (the code editor lives in one). */
function focused(page) {
  return page.evaluate(() => {
    let el = document.activeElement;
    while (el?.shadowRoot?.activeElement) el = el.shadowRoot.activeElement;
    return {
      tag: el?.tagName.toLowerCase(),
      id: el?.id ?? '',
      role: el?.getAttribute('role') ?? '',
      label: el?.getAttribute('aria-label') ?? '',
      text: (el?.textContent ?? '').trim().slice(0, 80),
      editor: !!el?.classList?.contains('cm-content'),
    };
  });
}

/** Presses Tab (or Shift+Tab) until `wanted(focus)` holds; fails after `max` presses. */
async function tabTo(page, wanted, { max = 40, back = false } = {}) {
  const seen = [];
  for (let i = 0; i < max; i++) {
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
    const focus = await focused(page);
    if (wanted(focus)) return focus;
    seen.push(focus.label || focus.text || focus.tag);
  }
  throw new Error(`focus never arrived; went through ${JSON.stringify(seen)}`);
}

const named = (name) => (f) => f.label === name || f.text === name;

describe('keyboard only', () => {
  const session = useEditorSession();

  it('creates a project, opens, edits and saves a file, and runs a command', async () => {
    const page = await session.browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(session.target.url);
    await page.getByRole('heading', { name: '프로젝트' }).waitFor();

    // The first Tab offers the skip link; Enter puts the focus on the area's content.
    await page.keyboard.press('Tab');
    assert.deepEqual(named('본문으로 건너뛰기')(await focused(page)), true);
    await page.screenshot({ path: path.join(artifacts, 'keyboard-skip-link.png') });
    await page.keyboard.press('Enter');
    assert.equal((await focused(page)).id, 'main-content');
    await assertAccessible(page, 'project list, empty');

    // New project: the dialog takes the focus; arrows choose a template; Enter creates.
    await tabTo(page, named('새 프로젝트'), { max: 3 });
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: '새 프로젝트 만들기' });
    await dialog.getByRole('radio').nth(5).waitFor();
    await page.keyboard.type('keyboard practice');
    await assertAccessible(page, 'create dialog');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'keyboard practice' }).waitFor();
    const afterCreate = await focused(page);
    assert.equal(afterCreate.tag, 'h1', `focus lands on the new project's name, not on the page: ${JSON.stringify(afterCreate)}`);
    assert.equal(afterCreate.text, 'keyboard practice');

    // The tree is one Tab stop; arrows move in it and Enter opens.
    const firstRow = await tabTo(page, (f) => f.role === 'treeitem', { max: 10 });
    let row = firstRow;
    for (let i = 0; i < 10 && row.text !== 'index.html'; i++) {
      await page.keyboard.press('ArrowDown');
      // The tree moves the focus after it re-rendered: wait for it before the next key.
      const before = row.text;
      await page.waitForFunction((text) => document.activeElement?.textContent?.trim() !== text, before);
      row = await focused(page);
    }
    assert.equal(row.text, 'index.html');
    await page.keyboard.press('Enter');
    await page.getByRole('textbox', { name: '코드 편집기: index.html' }).waitFor();

    // Into the editor with Tab, edit at the end, save with Ctrl+S.
    await tabTo(page, (f) => f.editor, { max: 10 });
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('<!-- typed without a mouse -->');
    await page.getByTestId('unsaved-marker').waitFor();
    await page.keyboard.press('Control+S');
    await page.getByTestId('unsaved-marker').waitFor({ state: 'detached' });
    const file = path.join(session.home, 'TavelundProjects', 'keyboard-practice', 'index.html');
    assert.ok(readFileSync(file, 'utf8').endsWith('\n<!-- typed without a mouse -->'));

    // Tab indents (the way out is said on screen); Escape then Tab leaves, changing nothing.
    await page.getByText('편집기에서 나가려면 Esc 키를 누른 다음 Tab 키를 누르세요.').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('status').filter({ hasText: '이제 Tab 키를 누르면 편집기에서 나갑니다.' }).waitFor();
    await page.keyboard.press('Tab');
    const outside = await focused(page);
    assert.equal(outside.editor, false, `Escape then Tab leaves the editor: ${JSON.stringify(outside)}`);
    assert.equal(await page.getByTestId('unsaved-marker').count(), 0, 'leaving changed nothing');
    await assertAccessible(page, 'project with a file open');
    await page.screenshot({ path: path.join(artifacts, 'keyboard-editor.png') });

    // The terminal: type a command, Enter runs it, the log can take the focus to scroll.
    await tabTo(page, (f) => f.id === 'terminal-command', { max: 15 });
    await page.keyboard.type('echo 키보드로 실행');
    await page.keyboard.press('Enter');
    const run = page.getByTestId('terminal-run').last();
    await run.getByTestId('terminal-summary').filter({ hasText: /^완료 · 종료 코드 0/ }).waitFor({ timeout: 30_000 });
    assert.equal(await run.locator('pre').textContent(), '키보드로 실행');
    await tabTo(page, (f) => f.label === '실행 기록', { max: 6, back: true });
    await assertAccessible(page, 'project after a terminal run');
    await page.screenshot({ path: path.join(artifacts, 'keyboard-terminal.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('passes the audit on every area of the sidebar, reached by keyboard', async () => {
    const page = await session.browser.newPage();
    await page.goto(session.target.url);
    await page.getByRole('heading', { name: '프로젝트' }).waitFor();
    await assertAccessible(page, 'project list with a project');
    for (const area of ['수업 지도안', 'AI 도우미', '배포', '마켓', '내 정보', '업데이트', '에디터 정보']) {
      await tabTo(page, named(area), { max: 40 });
      await page.keyboard.press('Enter');
      await page.locator(`main[data-area]`).filter({ has: page.locator('h1') }).waitFor();
      await assertAccessible(page, `area ${area}`);
      await page.screenshot({ path: path.join(artifacts, `keyboard-area-${area.replace(/\s/g, '')}.png`) });
    }
    await page.close();
  });
});
