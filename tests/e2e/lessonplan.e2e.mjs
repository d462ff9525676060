// End-to-end: the "수업 지도안" area in serve mode, from the form through the hwpform module into
// a project folder that the test prepared in its own per-user folder.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/lessonplan.e2e.mjs
// Exits 77 (CTest's skip code) when Chromium or playwright-core is missing.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import {
  artifactsDir as artifacts,
  invoke,
  useEditorSession,
} from './support/editor.mjs';

const FILE_NAME = '수업지도안_국어_주장과_근거___글쓰기.md';

describe('lesson plans in serve mode', () => {
  const session = useEditorSession();
  let projectPath;

  before(async () => {
    const created = await invoke(session.target, 'workspace', 'createProject', JSON.stringify({ name: '5학년 국어', slug: 'korean-5' }));
    assert.equal(created.status, 200, created.body);
    projectPath = path.join(session.home, 'TavelundProjects', 'korean-5');
  });

  it('drafts from the form, takes an edit, and exports the Markdown into the project', async () => {
    const page = await session.browser.newPage({ acceptDownloads: true });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(session.target.url);
    await page.getByRole('button', { name: '수업 지도안' }).click();

    const form = page.getByRole('form', { name: '지도안 정보' });
    await form.getByText('중·고등 탐구·문제해결형 수업 지도안').click();
    // Empty fields show the sample lesson's values as placeholders.
    await form.locator('input[name="gradeSemester"][placeholder="5학년 1학기"]').waitFor();
    await form.getByLabel('교과', { exact: true }).fill(' 국어 ');
    await form.getByLabel('본시 주제', { exact: true }).fill('주장과 근거 / 글쓰기');
    await form.getByLabel('수업 모형', { exact: true }).fill('토의 학습 모형');
    await form.getByRole('button', { name: '초안 만들기' }).click();

    const draft = page.getByTestId('lesson-draft');
    const develop = draft.getByLabel('2단계 교사 활동');
    await develop.waitFor();
    assert.match(await develop.inputValue(), /^◎ \[토의 학습 모형: 문제 발견 및 분석\]\n- /);
    assert.equal(await draft.getByLabel('1단계 시간(분)').inputValue(), '5');
    assert.equal(await draft.getByLabel('단원', { exact: true }).inputValue(), '4단원. 타당한 근거를 들어 주장해요');
    await draft.getByLabel('평가 방법').fill('관찰평가 및 모둠 상호평가');
    await draft.getByLabel('4단계 시간(분)').fill('12');

    const exporter = page.getByRole('region', { name: '내보내기' });
    await exporter.getByLabel('저장할 프로젝트').selectOption('korean-5');
    await exporter.getByRole('button', { name: '프로젝트로 내보내기' }).click();
    const saved = page.getByTestId('lesson-saved-path');
    await saved.filter({ hasText: FILE_NAME }).waitFor();
    assert.equal(await saved.locator('code').textContent(), path.join(projectPath, FILE_NAME));

    const markdown = readFileSync(path.join(projectPath, FILE_NAME), 'utf8');
    assert.match(markdown, /^# 교수·학습 과정안 \(수업 지도안\)\n\n- \*\*일시\/작성일\*\*: \d{4}-\d{2}-\d{2} \d{2}:\d{2}\n/);
    assert.ok(markdown.includes('- **대상/학년**: 5학년 1학기 | **교과**: 국어 | **단원**: 4단원. 타당한 근거를 들어 주장해요\n'));
    assert.ok(markdown.includes('- **본시 주제**: 주장과 근거 / 글쓰기\n'));
    assert.ok(markdown.includes('| 전개 (1단계) | 10 | ◎ [토의 학습 모형: 문제 발견 및 분석]<br>- '), markdown);
    assert.ok(markdown.includes('| 정리 | 12 | ◎ 학습 내용 정리 및 상호 공유<br>'));
    assert.ok(markdown.includes('- **평가 방법**: 관찰평가 및 모둠 상호평가\n\n| 수준 | 성취 기준 도달 정도 |\n| :---: | :--- |\n| 상 | '));
    assert.ok(markdown.endsWith('|\n\n'));
    await draft.getByRole('table').first().scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(artifacts, 'lessonplan-draft.png') });

    // A download needs no project and carries the same document.
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      exporter.getByRole('button', { name: 'Markdown 내려받기' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), FILE_NAME);
    assert.equal(readFileSync(await download.path(), 'utf8'), markdown);

    // A folder that does not exist: nothing is saved and the teacher is told so.
    await exporter.getByLabel('파일 이름').fill('없는폴더/지도안.md');
    await exporter.getByRole('button', { name: '프로젝트로 내보내기' }).click();
    await page.getByTestId('toast').filter({ hasText: '지도안을 프로젝트에 저장하지 못했습니다' }).waitFor();
    assert.equal(await page.getByTestId('lesson-saved-path').count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
