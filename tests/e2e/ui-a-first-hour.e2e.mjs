// End-to-end: a teacher's first hour in `tavelund-editor --serve`: Hangul drawn with a Korean
// font, readable project names and buttons, the project list by last change with template titles,
// the classroom templates first in the picker, the about panel in a teacher's words, the sample
// helper named as such, the sidebar's way back to the list, Tab kept inside a dialog, and toasts
// that leave the 실행 and 보내기 buttons free.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/ui-a-first-hour.e2e.mjs
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { artifactsDir as artifacts, useEditorSession } from './support/editor.mjs';
import { assertReadable, fontsDrawnFor, overlaps } from './support/page_checks.mjs';

/** Three projects whose last changes are days apart, stored in registry order oldest-change first. */
function seedProjects(home) {
  const entry = (name, slug, template, updatedAt) => {
    const folder = path.join(home, 'TavelundProjects', slug);
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, 'index.html'), '<!doctype html><title>x</title>\n');
    return { name, slug, template, path: folder, createdAt: '2026-03-01T09:00:00+09:00', updatedAt };
  };
  const projects = [
    entry('분수 퀴즈', 'bunsu-kwijeu', 'edu-lesson', '2026-03-02T09:00:00+09:00'),
    entry('우리 반 게임', 'uri-ban-geim', 'vanilla-game', '2026-03-05T09:00:00+09:00'),
    entry('학급 홈페이지', 'hakgeup-hompeiji', 'web-static', '2026-03-03T09:00:00+09:00'),
  ];
  mkdirSync(path.join(home, 'TavelundEditor'), { recursive: true });
  writeFileSync(path.join(home, 'TavelundEditor', 'projects.json'), JSON.stringify(projects, null, 2));
}

async function openEditor(browser, target) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 760 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(target.url);
  return { page, problems };
}

const sidebar = (page) => page.getByRole('navigation', { name: '영역' });

describe("a teacher's first hour", () => {
  const session = useEditorSession({ prepareHome: seedProjects });

  it('shows Hangul in a Korean font and the list by last change, with readable names and template titles', async () => {
    const { page, problems } = await openEditor(session.browser, session.target);
    const list = page.getByRole('list', { name: '프로젝트 목록' });
    await list.waitFor();
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: path.join(artifacts, 'ui-a-first-hour-list.png') });

    const fonts = await fontsDrawnFor(page, '#projects-heading');
    assert.ok(
      fonts.some((f) => /Noto Sans CJK KR|Nanum/i.test(f.familyName) && f.glyphCount > 0),
      `the heading's Hangul is drawn with a Korean font: ${JSON.stringify(fonts)}`,
    );

    const openButtons = list.getByRole('button', { name: /^(?!.*폴더 열기$).* 열기$/ });
    // Each button is named by what it shows (the name first), then "열기".
    assert.deepEqual(await openButtons.evaluateAll((els) => els.map((e) => `${e.querySelector('[class*="name"]')?.textContent} 열기`)), [
      '우리 반 게임 열기',
      '학급 홈페이지 열기',
      '분수 퀴즈 열기',
    ]);
    const firstMeta = await openButtons.first().textContent();
    assert.match(firstMeta, /인터랙티브 학습 게임 \(Canvas 2D\) · 마지막 변경/);
    assert.doesNotMatch(firstMeta, /vanilla-game|uri-ban-geim/);

    await assertReadable(list.locator('button > span:first-of-type'), 'project names');
    await assertReadable(page.locator('main button'), 'buttons of the project list');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).wordBreak), 'keep-all');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('offers the classroom templates first, one chosen, explained in plain words; Tab stays in the dialog', async () => {
    const { page, problems } = await openEditor(session.browser, session.target);
    await page.getByRole('button', { name: '새 프로젝트' }).click();
    const dialog = page.getByRole('dialog', { name: '새 프로젝트 만들기' });
    const radios = dialog.getByRole('radio');
    await radios.nth(5).waitFor();
    assert.deepEqual(await radios.evaluateAll((els) => els.map((e) => e.value)).then((v) => v.slice(0, 2)), [
      'edu-lesson',
      'edu-app-standard',
    ]);
    assert.equal(await radios.first().isChecked(), true, 'the lesson sheet is chosen from the start');
    await dialog.getByText('수업 시간에 학생이 푸는 학습지를 만듭니다', { exact: false }).waitFor();
    await dialog.getByText('초·중등 공통 교실 학습지 (Edu Lesson)').waitFor();
    await assertReadable(dialog.getByRole('button'), 'dialog buttons');

    await dialog.getByLabel('프로젝트 이름').focus();
    for (let i = 0; i < 14; i += 1) {
      await page.keyboard.press(i % 5 === 4 ? 'Shift+Tab' : 'Tab');
      const inside = await page.evaluate(() => !!document.activeElement?.closest('dialog[open]'));
      assert.ok(inside, `focus left the dialog after key ${i + 1}`);
    }
    await page.screenshot({ path: path.join(artifacts, 'ui-a-first-hour-templates.png') });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('goes back to the list from the sidebar, and keeps toasts off the 실행 and 보내기 buttons', async () => {
    const { page, problems } = await openEditor(session.browser, session.target);
    // A failure from the developer tools raises a toast that stays about ten seconds.
    await sidebar(page).getByRole('button', { name: '에디터 정보' }).click();
    await page.getByLabel('개발자 도구 보이기').check();
    const form = page.getByRole('form', { name: '모듈 호출 점검' });
    await form.getByLabel('모듈 ID').fill('nosuchmodule');
    await form.getByLabel('동작').fill('listProjects');
    await form.getByRole('button', { name: '호출하기' }).click();
    const toast = page.getByTestId('toast').first();
    await toast.waitFor();

    await sidebar(page).getByRole('button', { name: '프로젝트' }).click();
    assert.equal(await overlaps(toast, page.getByRole('button', { name: '새 프로젝트' })), false, 'the toast covers 새 프로젝트');
    await page.getByRole('button', { name: new RegExp('^분수 퀴즈 (?!폴더 열기$).* 열기$') }).click();
    const terminal = page.getByRole('region', { name: '터미널' });
    await terminal.waitFor();
    assert.equal(await overlaps(toast, terminal.getByRole('button', { name: '실행' })), false, 'the toast covers 실행');
    await page.screenshot({ path: path.join(artifacts, 'ui-a-first-hour-toast.png') });

    await sidebar(page).getByRole('button', { name: '프로젝트' }).click();
    await page.getByRole('list', { name: '프로젝트 목록' }).waitFor();

    await sidebar(page).getByRole('button', { name: 'AI 도우미' }).click();
    const send = page.getByRole('button', { name: '보내기' });
    await send.waitFor();
    assert.equal(await toast.isVisible(), true, 'the toast is still shown');
    assert.equal(await overlaps(toast, send), false, 'the toast covers 보내기');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('names the built-in advisor a sample helper and never shows the internal conversation id', async () => {
    const { page, problems } = await openEditor(session.browser, session.target);
    await sidebar(page).getByRole('button', { name: 'AI 도우미' }).click();
    const panel = page.getByRole('region', { name: 'AI 도우미' });
    await panel.getByText('타벨룬드 AI 어드바이저 (예시 도우미)').waitFor();
    await panel.getByText('정해진 예시 답변만 하는 연습용 도우미입니다', { exact: false }).waitFor();
    await panel.getByLabel('요청 내용').fill('분수 퀴즈를 만들고 싶어요');
    await panel.getByRole('button', { name: '보내기' }).click();
    await panel.getByTestId('message-agent').getByText('선생님의 프로젝트 개발', { exact: false }).waitFor();
    assert.doesNotMatch(await panel.innerText(), /terminal-session/);
    await assertReadable(panel.getByRole('button'), 'AI helper buttons');
    await page.screenshot({ path: path.join(artifacts, 'ui-a-first-hour-agent.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('speaks to teachers in the about panel and keeps the module-call form behind the developer setting', async () => {
    const { page, problems } = await openEditor(session.browser, session.target);
    await sidebar(page).getByRole('button', { name: '에디터 정보' }).click();
    await page.getByTestId('feature-list').getByText('AI가 제안한 명령은 선생님이 허락할 때만 실행됩니다', { exact: false }).waitFor();
    assert.equal(await page.getByRole('form', { name: '모듈 호출 점검' }).count(), 0);
    assert.doesNotMatch(await page.locator('main').innerText(), /workspace|capability|매니페스트/);
    await page.screenshot({ path: path.join(artifacts, 'ui-a-first-hour-about.png') });
    await page.getByLabel('개발자 도구 보이기').check();
    await page.getByRole('form', { name: '모듈 호출 점검' }).waitFor();
    await assertReadable(page.locator('main button'), 'about panel buttons');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('keeps the lesson plan buttons readable, "Markdown 내려받기" included', async () => {
    const { page, problems } = await openEditor(session.browser, session.target);
    await sidebar(page).getByRole('button', { name: '수업 지도안' }).click();
    const form = page.getByRole('form', { name: '지도안 정보' });
    await form.getByText('중·고등 탐구·문제해결형 수업 지도안').click();
    await form.getByLabel('교과', { exact: true }).fill('국어');
    await form.getByLabel('본시 주제', { exact: true }).fill('주장과 근거');
    await form.getByRole('button', { name: '초안 만들기' }).click();
    const exporter = page.getByRole('region', { name: '내보내기' });
    const download = exporter.getByRole('button', { name: 'Markdown 내려받기' });
    await download.waitFor();
    await exporter.getByLabel('저장할 프로젝트').selectOption('bunsu-kwijeu');
    const measured = await assertReadable(exporter.getByRole('button'), 'export buttons');
    assert.ok(measured.some((m) => m.text.includes('Markdown 내려받기')));
    await download.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(artifacts, 'ui-a-first-hour-lessonplan.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });
});
