// End-to-end: the preview beside the editor, in `tavelund-editor --serve`. The project's page
// shows in the frame, comes back after a save in the editor and after a build (dist), and
// "브라우저에서 열기" hands the address to Chrome, here a stand-in on PATH that only writes down
// what it was given: no real browser opens. A page of another origin can neither read the
// project through the preview nor pull its files in.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/preview.e2e.mjs
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { describe, it } from 'node:test';
import { assertAccessible } from './support/axe.mjs';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';

const BROWSER_NAMES = ['google-chrome', 'google-chrome-stable', 'chromium', 'chromium-browser', 'xdg-open'];

/** Stand-ins for every browser the editor looks for: each appends its name and arguments to a file. */
function fakeBrowsers(home) {
  const bin = path.join(home, 'fake-bin');
  mkdirSync(bin, { recursive: true });
  for (const name of BROWSER_NAMES) {
    const file = path.join(bin, name);
    writeFileSync(file, `#!/bin/sh\necho "${name} $*" >> "${path.join(home, 'opened.txt')}"\n`);
    chmodSync(file, 0o755);
  }
  return { PATH: `${bin}:${process.env.PATH}` };
}

/** A page on another loopback origin with no policy of its own: what an attacker's page could do. */
function startOtherOrigin(previewUrl) {
  const page = `<!doctype html><html lang="en"><title>other</title><script>
    const target = ${JSON.stringify(previewUrl)};
    const load = (tag, attr, url) => new Promise((resolve) => {
      const el = document.createElement(tag);
      el.onload = () => resolve('loaded');
      el.onerror = () => resolve('blocked');
      el[attr] = url;
      document.body.append(el);
    });
    window.results = (async () => ({
      corsRead: await fetch(target + 'index.html').then((r) => r.text()).then(() => 'read', () => 'blocked'),
      noCors: await fetch(target + 'index.html', { mode: 'no-cors' }).then(() => 'opaque', () => 'blocked'),
      script: await load('script', 'src', target + 'main.js'),
      image: await load('img', 'src', target + 'logo.svg'),
      env: await fetch(target + '.env').then((r) => r.status, () => 'blocked'),
    }))();
  </script></html>`;
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

describe('the preview beside the editor', () => {
  const session = useEditorSession({ prepareHome: fakeBrowsers });

  it('shows the project, follows saves and builds, and opens it in Chrome', async () => {
    const created = await invoke(
      session.target,
      'workspace',
      'createProject',
      JSON.stringify({ name: '미리보기 수업', slug: 'miribogi', template: 'web-static' }),
    );
    assert.equal(created.status, 200, created.body);
    const folder = path.join(session.home, 'TavelundProjects', 'miribogi');
    writeFileSync(
      path.join(folder, 'index.html'),
      '<!doctype html>\n<html lang="ko">\n<meta charset="utf-8">\n<title>원본</title>\n<h1>원본 페이지</h1>\n',
    );
    writeFileSync(path.join(folder, 'logo.svg'), '<svg xmlns="http://www.w3.org/2000/svg"/>');
    writeFileSync(path.join(folder, '.env'), 'SECRET=1\n');

    const page = await session.browser.newPage({ viewport: { width: 1360, height: 820 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(session.target.url);
    await page.getByRole('button', { name: new RegExp('^미리보기 수업 (?!폴더 열기$).* 열기$') }).click();
    await page.getByTestId('tool-open-preview').click();
    await page.getByRole('tab', { name: '미리보기' }).waitFor();
    const frame = page.frameLocator('[data-testid="preview-frame"]');
    await frame.getByRole('heading', { name: '원본 페이지' }).waitFor();
    const previewUrl = await page.getByTestId('preview-address').textContent();
    assert.match(previewUrl, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    await assertAccessible(page, 'project with its preview');
    await page.screenshot({ path: path.join(artifacts, 'preview-source.png') });

    // A save in the editor reloads the frame.
    const tree = page.getByRole('tree', { name: '파일' });
    await tree.getByRole('treeitem', { name: 'index.html' }).click();
    const editor = page.getByRole('textbox', { name: '코드 편집기: index.html' });
    await editor.waitFor();
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('<p>saved from the editor</p>');
    await page.keyboard.press('Control+S');
    await page.getByTestId('unsaved-marker').waitFor({ state: 'detached' });
    await frame.getByText('saved from the editor').waitFor();

    // A build of this project (announced by the build panel) switches the frame to dist.
    mkdirSync(path.join(folder, 'dist'), { recursive: true });
    writeFileSync(
      path.join(folder, 'dist', 'index.html'),
      '<!doctype html>\n<html lang="ko">\n<meta charset="utf-8">\n<title>빌드</title>\n<h1>빌드 결과</h1>\n',
    );
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('tavelund:build-finished', { detail: { slug: 'someone-else' } })),
    );
    await frame.getByRole('heading', { name: '원본 페이지' }).waitFor();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('tavelund:build-finished', { detail: { slug: 'miribogi' } })));
    await frame.getByRole('heading', { name: '빌드 결과' }).waitFor();
    assert.equal(await page.getByTestId('preview-address').textContent(), previewUrl, 'the address stays');
    await page.screenshot({ path: path.join(artifacts, 'preview-built.png') });

    // The reload button loads the page afresh.
    writeFileSync(
      path.join(folder, 'dist', 'index.html'),
      '<!doctype html>\n<html lang="ko">\n<meta charset="utf-8">\n<title>빌드</title>\n<h1>다시 빌드</h1>\n',
    );
    await page.getByRole('button', { name: '미리보기 새로 고침' }).click();
    await frame.getByRole('heading', { name: '다시 빌드' }).waitFor();

    // Open in the browser: Chrome (the stand-in) gets the address as its only argument.
    await page.getByRole('button', { name: '브라우저에서 열기' }).click();
    await page.getByTestId('preview-opened').filter({ hasText: 'Chrome에서 열었습니다' }).waitFor();
    const opened = path.join(session.home, 'opened.txt');
    await waitFor(() => existsSync(opened) && readFileSync(opened, 'utf8').includes('\n'));
    assert.equal(readFileSync(opened, 'utf8'), `google-chrome ${previewUrl}\n`);
    await assertAccessible(page, 'preview opened in the browser');
    await page.screenshot({ path: path.join(artifacts, 'preview-opened.png') });
    assert.deepEqual(problems, []);
    await page.close();

    // Another origin: nothing of the project can be read or pulled in, though the files are there.
    writeFileSync(path.join(folder, 'dist', 'main.js'), 'window.leaked = true;\n');
    writeFileSync(path.join(folder, 'dist', 'logo.svg'), '<svg xmlns="http://www.w3.org/2000/svg"/>');
    for (const name of ['main.js', 'logo.svg']) {
      const direct = await fetch(previewUrl + name);
      assert.equal(direct.status, 200, name);
      assert.equal(direct.headers.get('cross-origin-resource-policy'), 'same-origin');
      assert.equal(direct.headers.get('access-control-allow-origin'), previewUrl.slice(0, -1));
    }
    const other = await startOtherOrigin(previewUrl);
    try {
      const attacker = await session.browser.newPage();
      await attacker.goto(`http://127.0.0.1:${other.address().port}/`);
      const results = await attacker.evaluate(() => window.results);
      assert.deepEqual(results, { corsRead: 'blocked', noCors: 'blocked', script: 'blocked', image: 'blocked', env: 'blocked' });
      await attacker.close();
    } finally {
      other.close();
    }
  });
});

/** Polls `check` until it holds (a child process writes the file on its own schedule). */
async function waitFor(check, timeoutMs = 10_000) {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
