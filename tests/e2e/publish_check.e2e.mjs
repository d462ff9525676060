// End-to-end: "배포 전 검사" tells a teacher, before any deploy, why the deploy would be refused and
// what to do, in `tavelund-editor --serve`. A student identifier, then an access key in the build
// output are refused with the file named and the fix told; with both gone, a picture without a
// registered source is what still blocks, shown as 출처 미확인 with its fix; once its source and
// licence are registered the project may be deployed. While the files are hashed the panel shows
// that it works, for how long, and its button stays disabled.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/publish_check.e2e.mjs
import assert from 'node:assert/strict';
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { assertAccessible } from './support/axe.mjs';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';
import { assertReadable } from './support/page_checks.mjs';
import { holdCalls } from './support/hold_calls.mjs';

// A 1×1 transparent PNG: a picture asset whose origin nobody registered.
const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);
// Shaped like a cloud access key id (prefix and 16 upper-case letters or digits), valid nowhere.
const FAKE_ACCESS_KEY = `AKIA${'Q7XZ2MPL4RT9WK3B'}`;

describe('배포 전 검사 explains a refusal before a deploy is tried', () => {
  const session = useEditorSession();

  it('names the blocking file and the fix, then the per-file verdicts once it is fixed', async () => {
    const created = await invoke(
      session.target,
      'workspace',
      'createProject',
      JSON.stringify({ name: '배포 연습', slug: 'baepo', template: 'web-static' }),
    );
    assert.equal(created.status, 200, created.body);
    const folder = path.join(session.home, 'TavelundProjects', 'baepo');
    const write = (relative, content) => {
      mkdirSync(path.dirname(path.join(folder, relative)), { recursive: true });
      writeFileSync(path.join(folder, relative), content);
    };
    write('dist/index.html', '<!doctype html>\n<title>출석</title>\n<label>학번 <input name="number"></label>\n');
    write('dist/logo.png', PIXEL_PNG);

    const page = await session.browser.newPage({ viewport: { width: 1366, height: 860 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    // Each inspection's answer is held until the test has looked at the progress line; the check
    // itself is too quick on a small project to be seen otherwise.
    const held = await holdCalls(page, 'inspectDeploy');
    await page.goto(session.target.url);
    await page.getByRole('button', { name: new RegExp('^배포 연습 (?!폴더 열기$).* 열기$') }).click();
    await page.getByRole('button', { name: '배포 전 검사 열기' }).click();
    const panel = page.getByTestId('publish-check');
    const run = panel.getByRole('button', { name: /검사 시작|다시 검사|검사 중…/ });
    const verdict = panel.getByTestId('publish-verdict');
    const actionRows = panel.getByRole('list', { name: '조치가 필요한 파일' }).getByTestId('publish-file');

    // Running: an indeterminate bar, the wait in seconds, the button disabled.
    await run.click();
    const progress = panel.getByTestId('publish-progress');
    await progress.getByText('파일을 확인하는 중입니다…').waitFor();
    assert.equal(await progress.getAttribute('role'), 'status');
    assert.equal(await progress.getByRole('progressbar').getAttribute('aria-valuenow'), null, 'no made-up percentage');
    assert.equal(await run.isDisabled(), true);
    assert.equal((await run.textContent()).trim(), '검사 중…');
    await panel.getByTestId('publish-elapsed').filter({ hasText: /^[1-9]\d*초$/ }).waitFor();
    await page.screenshot({ path: path.join(artifacts, 'publish-check-running.png') });
    await assertAccessible(page, 'publish check while running');
    await held.release();

    // A student identifier in the build output: refused, the file and the fix named.
    await verdict.getByRole('alert').getByText('배포가 차단됩니다').waitFor();
    assert.equal(await run.isDisabled(), false);
    await verdict.getByText('학생 식별자가 들어 있습니다').waitFor();
    assert.match(await verdict.locator('ol').textContent(), /"dist\/index\.html" 파일에서 학생의 이름·학번과 "학번" 같은 항목 이름을 지우세요/);
    const first = actionRows.first();
    assert.equal(await first.locator('code').textContent(), 'dist/index.html');
    assert.match(await first.textContent(), /배포 차단.*학생 식별자가 들어 있습니다\. 이 파일을 고쳐야 배포할 수 있습니다\./);
    await verdict.getByText('검사 메시지 원문').click();
    assert.match(await verdict.getByTestId('publish-message').textContent(), /학생 식별자 키워드 "학번" 발견됨$/);
    await page.screenshot({ path: path.join(artifacts, 'publish-check-student.png') });
    await assertAccessible(page, 'publish check refusing a student identifier');
    await assertReadable(verdict.locator('h3, p, li'), 'the refusal');
    await assertReadable(panel.getByRole('list', { name: '판정별 파일 수' }).locator('span'), 'the status badges');
    await assertReadable(first.locator('span, p'), 'the refused file');

    // The identifier gone, an access key in a script: refused again, with the key to be replaced.
    write('dist/index.html', '<!doctype html>\n<title>출석</title>\n<img src="logo.png" alt="학교 로고">\n<script src="app.js"></script>\n');
    write('dist/app.js', `const storageKey = '${FAKE_ACCESS_KEY}';\n`);
    await run.click();
    await progress.waitFor();
    await held.release();
    await verdict.getByText('비밀 키나 토큰이 들어 있습니다').waitFor();
    const steps = await verdict.locator('ol').textContent();
    assert.match(steps, /"dist\/app\.js" 파일에서 키를 지우세요/);
    assert.match(steps, /폐기하고 새 키로 바꾸세요/);
    assert.equal(await actionRows.first().locator('code').textContent(), 'dist/app.js');
    await actionRows.first().scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(artifacts, 'publish-check-secret.png') });

    // Both fixed: the picture without a registered source still blocks, told per file.
    write('dist/app.js', "const storageKey = 'attendance';\n");
    await run.click();
    await progress.waitFor();
    await held.release();
    await verdict.getByText('출처나 라이선스를 확인해야 하는 파일이 있습니다').waitFor();
    assert.equal(await panel.getByTestId('publish-overall').getByText('출처 미확인').count(), 1);
    const picture = actionRows.filter({ has: page.locator('code', { hasText: /^dist\/logo\.png$/ }) });
    assert.match(await picture.textContent(), /출처 미확인/);
    assert.match(await picture.textContent(), /라이선스등록되지 않음/);
    assert.match(await picture.textContent(), /해결 방법: 출처 패널에서 저작권자 및 라이선스를 등록하거나 안전한 대체 자산으로 교체하세요\./);
    const cleanFold = panel.getByText(/^확인된 파일 \d+개$/);
    await cleanFold.waitFor();
    assert.equal(await panel.getByRole('list', { name: '확인된 파일' }).isVisible(), false, 'clean files start folded');
    await panel.getByText(/^출처 등록 예시/).click();
    const example = JSON.parse(await panel.getByTestId('provenance-example').textContent());
    assert.ok(example.some((record) => record.filePath === 'dist/logo.png' && record.license === ''));
    await picture.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(artifacts, 'publish-check-unverified.png') });
    await assertAccessible(page, 'publish check with an unverified picture');
    await assertReadable(panel.getByTestId('publish-file').locator('span, p, dd'), 'the file rows');

    // The teacher registers every file still listed, as the example shows; then, run from the
    // keyboard, the project may be deployed and focus lands on the outcome.
    const listed = await actionRows.locator('code').allTextContents();
    write(
      '.oskaro/provenance.json',
      JSON.stringify(
        listed.map((filePath) => ({ filePath, source: '학교 홍보팀', author: '배포초등학교', license: 'CC-BY 4.0', attribution: '© 배포초등학교', updatedAt: '2026-12-15T09:00:00+09:00' })),
        null,
        2,
      ),
    );
    await run.focus();
    await page.keyboard.press('Enter');
    await progress.waitFor();
    await held.release();
    await verdict.getByRole('status').getByText('배포할 수 있습니다').waitFor();
    await page.waitForFunction(() => document.activeElement?.textContent?.trim() === '배포할 수 있습니다');
    assert.equal(await actionRows.count(), 0);
    await cleanFold.click();
    const registered = panel.getByRole('list', { name: '확인된 파일' }).getByTestId('publish-file').filter({ has: page.locator('code', { hasText: /^dist\/logo\.png$/ }) });
    assert.match(await registered.textContent(), /확인됨.*라이선스CC-BY 4\.0출처학교 홍보팀저작자 표시© 배포초등학교/);
    await registered.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(artifacts, 'publish-check-clean.png') });
    await assertAccessible(page, 'publish check passing');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('names a link planted in the build output by its place in the project, with no file list to show', async () => {
    const created = await invoke(
      session.target,
      'workspace',
      'createProject',
      JSON.stringify({ name: '링크 시험', slug: 'maengkeu', template: 'web-static' }),
    );
    assert.equal(created.status, 200, created.body);
    const folder = path.join(session.home, 'TavelundProjects', 'maengkeu');
    mkdirSync(path.join(folder, 'dist'));
    writeFileSync(path.join(folder, 'dist/index.html'), '<!doctype html>\n<title>링크</title>\n');
    symlinkSync('/etc/passwd', path.join(folder, 'dist/passwd'));

    const page = await session.browser.newPage({ viewport: { width: 1366, height: 860 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(session.target.url);
    await page.getByRole('button', { name: new RegExp('^링크 시험 (?!폴더 열기$).* 열기$') }).click();
    const panel = page.getByTestId('publish-check');
    // The tool stays open across projects: the first journey left it open.
    if (!(await panel.isVisible())) await page.getByRole('button', { name: '배포 전 검사 열기' }).click();
    await panel.getByRole('button', { name: '검사 시작' }).click();
    const verdict = panel.getByTestId('publish-verdict');
    await verdict.getByRole('alert').getByText('배포할 수 없는 특수 파일이 있습니다').waitFor();
    assert.equal(await verdict.locator('ol li').first().textContent(), '"dist/passwd"을(를) 지우거나 실제 파일로 바꾸세요.');
    assert.equal(await panel.getByTestId('publish-file').count(), 0, 'a project that cannot be hashed has no per-file verdicts');
    await panel.getByTestId('publish-no-files').getByText('위 문제를 고친 뒤 다시 검사하면 볼 수 있습니다').waitFor();
    await page.screenshot({ path: path.join(artifacts, 'publish-check-link.png') });
    await assertAccessible(page, 'publish check refusing a link');
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('배포 전 검사 after the automatic build failed', () => {
  const session = useEditorSession({
    // npm must not ask the registry whether it is the newest version: no network beyond loopback.
    prepareHome: () => ({ npm_config_update_notifier: 'false' }),
  });

  for (const width of [1366, 1024]) {
    it(`shows the build's explanation and its last lines, then builds and checks again (${width}×768)`, async () => {
      const slug = `bildu${width}`;
      const created = await invoke(session.target, 'workspace', 'createProject', JSON.stringify({ name: `빌드 연습 ${width}`, slug, template: 'web-static' }));
      assert.equal(created.status, 200, created.body);
      const folder = path.join(session.home, 'TavelundProjects', slug);
      const buildScript = (script) => writeFileSync(path.join(folder, 'package.json'), JSON.stringify({ name: slug, private: true, scripts: { build: script } }, null, 2));
      // A build that stops with the program's own complaint, and no build output yet.
      buildScript(`node -e "console.error('src/quiz.js:7 문법 오류: 닫는 괄호가 없습니다'); process.exit(2)"`);

      const page = await session.browser.newPage({ viewport: { width, height: 768 } });
      const problems = [];
      page.on('pageerror', (error) => problems.push(error.message));
      await page.goto(session.target.url);
      await page.getByRole('button', { name: new RegExp(`^빌드 연습 ${width} (?!폴더 열기$).* 열기$`) }).click();
      const panel = page.getByTestId('publish-check');
      if (!(await panel.isVisible())) await page.getByRole('button', { name: '배포 전 검사 열기' }).click();
      await panel.getByRole('button', { name: /검사 시작|다시 검사/ }).click();
      const verdict = panel.getByTestId('publish-verdict');
      await verdict.getByRole('alert').getByText('배포 전 자동 빌드에 실패했습니다').waitFor({ timeout: 60_000 });

      // The build runner's own explanation and the program's last lines, keyed by its code.
      const failure = panel.getByTestId('publish-build-failure');
      assert.equal(await failure.getAttribute('data-code'), 'build-failed');
      assert.match(await failure.locator('p').first().textContent(), /^ 검사하기 전에 빌드하지 못했습니다\. \S/);
      assert.match(await failure.getByTestId('publish-build-output').textContent(), /src\/quiz\.js:7 문법 오류: 닫는 괄호가 없습니다/);
      assert.match(await verdict.locator('ol li').first().textContent(), /빌드 출력.*마지막 줄/);
      // No output was made, so the sources were read; building again is offered once.
      await panel.getByTestId('publish-sources-note').getByText(/원본 파일을 검사했습니다/).waitFor();
      const again = panel.getByTestId('build-and-check');
      assert.equal(await again.count(), 1);
      await failure.scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(artifacts, `publish-check-build-failed-${width}.png`) });
      await again.scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(artifacts, `publish-check-build-again-${width}.png`) });
      await assertAccessible(page, `publish check after a failed build at ${width}`);

      // Fixed: building and checking again reads the build output and lets the project go.
      buildScript(`node -e "require('fs').mkdirSync('dist',{recursive:true});require('fs').copyFileSync('index.html','dist/index.html')"`);
      await again.click();
      await verdict.getByRole('heading', { name: '배포할 수 있습니다', exact: true }).waitFor({ timeout: 60_000 });
      assert.equal(await panel.getByTestId('publish-build-failure').count(), 0);
      assert.equal(await panel.getByTestId('publish-sources-note').count(), 0, 'the build output was checked');
      await page.screenshot({ path: path.join(artifacts, `publish-check-built-${width}.png`) });
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
