// End-to-end: `tavelund-editor --serve --port 0` driven by Playwright in Debian's Chromium.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/serve.e2e.mjs
// Exits 77 (CTest's skip code) when Chromium or playwright-core is missing.
import assert from 'node:assert/strict';
import http from 'node:http';
import path from 'node:path';
import { describe, it } from 'node:test';
import {
  artifactsDir as artifacts,
  request,
  useEditorSession,
} from './support/editor.mjs';

describe('tavelund-editor --serve', () => {
  const session = useEditorSession();

  it('loads the page, shows version 0.1.96 and no window controls, and drops the token from the URL', async () => {
    const page = await session.browser.newPage();
    const problems = [];
    page.on('console', (msg) => msg.type() === 'error' && problems.push(msg.text()));
    page.on('pageerror', (error) => problems.push(error.message));
    const response = await page.goto(session.target.url);
    assert.equal(response.status(), 200);
    assert.match(response.headers()['content-security-policy'], /script-src 'self'/);

    await page.getByTestId('app-version').filter({ hasText: 'v0.1.96' }).waitFor();
    assert.equal(await page.getByRole('button', { name: '최소화' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: '닫기', exact: true }).count(), 0);
    assert.equal(await page.getByRole('navigation', { name: '영역' }).getByRole('button').count(), 8);
    assert.ok(!page.url().includes('token'), `token left in the address bar: ${page.url()}`);
    await page.waitForFunction(() => document.title.includes('0.1.96'));
    assert.equal(await page.title(), '타벨룬드 에디터 v0.1.96 (테스트)');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('tavelund.serveToken')), session.target.token);
    assert.deepEqual(problems, [], 'no script errors and no CSP violations');
    await page.close();
  });

  it('lists the registered modules and explains kernel errors in a toast', async () => {
    const page = await session.browser.newPage();
    await page.goto(session.target.url);
    await page.getByRole('button', { name: '에디터 정보' }).click();
    await page.getByTestId('about-version').filter({ hasText: '0.1.96' }).waitFor();
    await page.getByLabel('개발자 도구 보이기').check();
    await page.getByText('프로젝트 워크스페이스').first().waitFor();

    const form = page.getByRole('form', { name: '모듈 호출 점검' });
    await form.getByLabel('모듈 ID').fill('nosuchmodule');
    await form.getByLabel('동작').fill('listProjects');
    await form.getByRole('button', { name: '호출하기' }).click();
    const unknown = page.getByTestId('toast').filter({
      hasText:
        '요청한 모듈이 커널에 등록되어 있지 않습니다. 모듈 ID를 확인해 주세요 (미등록 모듈입니다: "nosuchmodule" 모듈이 커널에 등록되어 있지 않습니다. 모듈 ID를 확인해 주세요).',
    });
    await unknown.waitFor();

    await form.getByLabel('모듈 ID').fill('workspace');
    await form.getByLabel('동작').fill('ListProjects');
    await form.getByRole('button', { name: '호출하기' }).click();
    await page
      .getByTestId('toast')
      .filter({
        hasText:
          '모듈 매니페스트에 선언되지 않은 동작입니다. 허용된 동작 목록을 확인해 주세요 (선언되지 않은 동작입니다: "workspace" 모듈에 "ListProjects" 동작이 선언되어 있지 않습니다. 매니페스트를 확인해 주세요).',
      })
      .waitFor();

    await form.getByLabel('모듈 ID').fill('auth');
    await form.getByLabel('동작').fill('RunShell');
    await form.getByRole('button', { name: '호출하기' }).click();
    await page
      .getByTestId('toast')
      .filter({ hasText: '보안 정책에 따라 샌드박스 밖의 임의 명령 또는 파일 접근이 엄격히 차단되었습니다 (허용되지 않은 위험 동작입니다: "RunShell"' })
      .waitFor();
    await page.screenshot({ path: path.join(artifacts, 'serve-about.png') });
    await page.close();
  });

  it('lets Hangul be composed in text fields', async () => {
    const page = await session.browser.newPage();
    await page.goto(session.target.url);
    await page.getByRole('button', { name: '에디터 정보' }).click();
    await page.getByLabel('개발자 도구 보이기').check();
    const field = page.getByLabel('요청 내용 (JSON, 비우면 {})');
    await field.click();
    const cdp = await page.context().newCDPSession(page);
    for (const step of ['ㅎ', '하', '한']) {
      await cdp.send('Input.imeSetComposition', { text: step, selectionStart: 1, selectionEnd: 1 });
    }
    await cdp.send('Input.insertText', { text: '한' });
    for (const step of ['ㄱ', '그', '글']) {
      await cdp.send('Input.imeSetComposition', { text: step, selectionStart: 1, selectionEnd: 1 });
    }
    await cdp.send('Input.insertText', { text: '글' });
    assert.equal(await field.inputValue(), '한글');
    await page.close();
  });

  describe('refused requests get 403 and reach no module', () => {
    const body = JSON.stringify({ method: 'InvokeModule', args: ['nosuchmodule', 'listProjects', '{}'] });
    const bridge = (headers) =>
      request(session.target.port, {
        method: 'POST',
        pathname: '/__bridge/call',
        headers: { 'Content-Type': 'application/json', ...headers },
        body,
      });
    const KERNEL_ANSWER = /미등록 모듈입니다/;

    it('control: the right token, Host and Origin reach the kernel', async () => {
      const res = await bridge({
        'X-Tavelund-Token': session.target.token,
        Host: `127.0.0.1:${session.target.port}`,
        Origin: `http://127.0.0.1:${session.target.port}`,
      });
      assert.equal(res.status, 200);
      assert.match(res.body, KERNEL_ANSWER);
    });

    it('a wrong token', async () => {
      const res = await bridge({ 'X-Tavelund-Token': '0'.repeat(64), Host: `127.0.0.1:${session.target.port}` });
      assert.equal(res.status, 403);
      assert.equal(res.body, 'forbidden\n');
    });

    it('no token at all', async () => {
      const res = await bridge({ Host: `127.0.0.1:${session.target.port}` });
      assert.equal(res.status, 403);
      assert.equal(res.body, 'forbidden\n');
    });

    it('Host: evil.example (DNS rebinding), for the bridge and for pages', async () => {
      const res = await bridge({ 'X-Tavelund-Token': session.target.token, Host: 'evil.example' });
      assert.equal(res.status, 403);
      assert.equal(res.body, 'forbidden\n');
      const page = await request(session.target.port, { headers: { Host: 'evil.example' } });
      assert.equal(page.status, 403);
      assert.doesNotMatch(page.body, /<html/);
    });

    it('a foreign Origin', async () => {
      const res = await bridge({
        'X-Tavelund-Token': session.target.token,
        Host: `127.0.0.1:${session.target.port}`,
        Origin: 'http://evil.example',
      });
      assert.equal(res.status, 403);
      assert.equal(res.body, 'forbidden\n');
    });

    it('a page of another origin in the session.browser cannot call the bridge', async () => {
      const page = await session.browser.newPage();
      // A foreign page on another loopback port, standing in for any web site the teacher opens.
      const foreign = http.createServer((_, res) => res.end('<!doctype html><title>elsewhere</title>'));
      await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
      try {
        await page.goto(`http://127.0.0.1:${foreign.address().port}/`);
        const outcome = await page.evaluate(
          async ({ port, token, payload }) => {
            try {
              const res = await fetch(`http://127.0.0.1:${port}/__bridge/call`, {
                method: 'POST',
                headers: { 'Content-Type': 'application/json', 'X-Tavelund-Token': token },
                body: payload,
              });
              return `status ${res.status}: ${await res.text()}`;
            } catch (error) {
              return `failed: ${error.message}`;
            }
          },
          { port: session.target.port, token: session.target.token, payload: body },
        );
        assert.match(outcome, /^failed/, 'even a page that knows the token is refused');
      } finally {
        await page.close();
        foreign.close();
      }
    });

    it('logged every refusal without echoing the token', () => {
      assert.doesNotMatch(session.server.stderr(), new RegExp(session.target.token));
      assert.match(session.server.stderr(), /거부 \(403\): missing or wrong token/);
      assert.match(session.server.stderr(), /거부 \(403\): foreign or missing Host/);
      assert.match(session.server.stderr(), /거부 \(403\): foreign Origin/);
    });
  });
});
