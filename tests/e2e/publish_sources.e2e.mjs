// End-to-end: "배포 전 검사" reads the sources as well as the build output and lists every problem
// at once with its file and line, in `tavelund-editor --serve`. A key and a list of student names
// typed into app.js are both named with their lines, and "줄 열기" opens the file at that line in
// the editor. With them gone, a picture without a registered source is registered through the
// "출처 관리" panel: the record lands in .oskaro/provenance.json and the project may be deployed.
// Screens at 1366×768 and 1024×768.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/publish_sources.e2e.mjs
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';

// A 1×1 transparent PNG whose origin nobody registered yet.
const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);
// Shaped like an AI service key, valid nowhere.
const FAKE_KEY = `sk-proj-${'Zq8Lm2Xw9Rt4Vb7Nc1Kd5Hs3'}`;

describe('배포 전 검사 reads the sources and registers provenance', () => {
  const session = useEditorSession();

  for (const viewport of [{ width: 1366, height: 768 }, { width: 1024, height: 768 }]) {
    it(`lists every finding with its line and registers a picture (${viewport.width}×${viewport.height})`, async () => {
      const slug = `chulcheo${viewport.width}`;
      const created = await invoke(session.target, 'workspace', 'createProject', JSON.stringify({ name: `출처 연습 ${viewport.width}`, slug, template: 'web-static' }));
      assert.equal(created.status, 200, created.body);
      const folder = path.join(session.home, 'TavelundProjects', slug);
      const write = (relative, content) => {
        mkdirSync(path.dirname(path.join(folder, relative)), { recursive: true });
        writeFileSync(path.join(folder, relative), content);
      };
      const shot = (name) => page.screenshot({ path: path.join(artifacts, `publish-sources-${viewport.width}-${name}.png`) });
      write('app.js', `console.log('start');\nconst OPENAI_API_KEY = '${FAKE_KEY}';\nconst students = ['김민준','이서연','박지후'];\n`);

      const page = await session.browser.newPage({ viewport });
      const problems = [];
      page.on('pageerror', (error) => problems.push(error.message));
      await page.goto(session.target.url);
      await page.getByRole('button', { name: new RegExp(`^출처 연습 ${viewport.width} (?!폴더 열기$).* 열기$`) }).click();
      const panel = page.getByTestId('publish-check');
      if (!(await panel.isVisible())) await page.getByRole('button', { name: '배포 전 검사 열기' }).click();
      const run = panel.getByRole('button', { name: /검사 시작|다시 검사/ });
      await run.click();
      const verdict = panel.getByTestId('publish-verdict');
      await verdict.getByText('배포가 차단됩니다').waitFor({ timeout: 60_000 });

      // Both problems of the source, with their lines, listed at once.
      const findings = panel.getByTestId('publish-finding');
      const places = await findings.locator('code').allTextContents();
      assert.ok(places.includes('app.js:2'), places.join(', '));
      assert.ok(places.includes('app.js:3'), places.join(', '));
      const keyRow = findings.filter({ has: page.locator('code', { hasText: /^app\.js:2$/ }) });
      assert.match(await keyRow.textContent(), /비밀 키/);
      assert.doesNotMatch(await panel.textContent(), new RegExp(FAKE_KEY), 'the key is shown only masked');
      const namesRow = findings.filter({ has: page.locator('code', { hasText: /^app\.js:3$/ }) });
      assert.match(await namesRow.textContent(), /학생 이름 목록/);
      await namesRow.scrollIntoViewIfNeeded();
      await shot('findings');

      // "3번째 줄 열기" opens app.js in the editor.
      await namesRow.getByRole('button', { name: '3번째 줄 열기' }).click();
      await page.getByTestId('open-file').filter({ hasText: /^app\.js$/ }).waitFor();
      await page.locator('.cm-activeLine', { hasText: 'const students' }).waitFor();
      await shot('opened-at-line');

      // Fixed; a picture without a source still blocks, and 출처 관리 registers it.
      write('app.js', "console.log('start');\n");
      write('img/cat.png', PIXEL_PNG);
      await run.click();
      await verdict.getByText('출처나 라이선스를 확인해야 하는 파일이 있습니다').waitFor({ timeout: 60_000 });
      await panel.getByTestId('open-provenance').first().click();
      const provenance = panel.getByTestId('provenance-panel');
      await provenance.waitFor();
      const files = await provenance.getByTestId('provenance-file').locator('option').allTextContents();
      assert.ok(files.includes('img/cat.png'), files.join(', '));
      await shot('provenance-empty');
      for (const file of files) {
        await provenance.getByTestId('provenance-file').selectOption(file);
        await provenance.getByTestId('provenance-license').selectOption({ label: '공공누리 제1유형 (출처 표시)' });
        await provenance.getByTestId('provenance-source').fill('https://www.kogl.or.kr/');
        await provenance.getByTestId('provenance-author').fill('한국문화정보원');
        await provenance.getByTestId('provenance-attribution').fill('고양이 그림, 한국문화정보원, 공공누리 제1유형');
        if (file === files[files.length - 1]) await shot('provenance-filled');
        await provenance.getByTestId('provenance-save').click();
        await provenance.getByTestId('provenance-saved').filter({ hasText: file }).waitFor();
      }
      await verdict.getByText('배포할 수 있습니다').waitFor({ timeout: 60_000 });
      await shot('passed');

      const records = JSON.parse(readFileSync(path.join(folder, '.oskaro/provenance.json'), 'utf8'));
      const cat = records.find((r) => r.filePath === 'img/cat.png');
      assert.equal(cat?.license, 'KOGL-TYPE-1 (공공누리 제1유형)');
      assert.equal(cat?.source, 'https://www.kogl.or.kr/');
      assert.ok(cat?.updatedAt);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
