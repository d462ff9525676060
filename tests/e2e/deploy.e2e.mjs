// End-to-end: the "배포" tool of a classroom project, in the development-flavour editor in serve
// mode against the platform simulator. A wrong token paste is refused in Korean; a browser link
// that the sign-in page denies is explained; linking through the browser (a stand-in for the
// system browser that writes down the address; the journey then opens it as a browser would)
// waits visibly and then shows the computer linked; the teacher's apps are listed, app 101
// "우리 반 퀴즈" is picked and the project deployed step by step (빌드 → 검사 → 묶기·올리기) to its
// published address, which shows in the history; a student identifier in the build output
// stops the next deploy at its inspection and leads to the "배포 전 검사" tab; a webhook that
// answers 404 is sent but not published; git to main is refused before anything is sent;
// unlinking asks first, and a real pasted token links again without ever showing on the page.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/deploy.e2e.mjs
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertAccessible } from './support/axe.mjs';
import { artifactsDir as artifacts, invoke, launchBrowser, makeHome, removeHome, requireChromium } from './support/editor.mjs';
import { assertReadable } from './support/page_checks.mjs';
import { platformPiecesMissing, simControl, startDevEditor, startSimulator, visitAsBrowser } from './support/simulator.mjs';
import { holdCalls } from './support/hold_calls.mjs';

const missing = platformPiecesMissing();
if (missing.length) {
  console.log(`skip: not built: ${missing.join(', ')}`);
  process.exit(77);
}

/**
 * A stand-in on PATH for the browser only: `xdg-open` writes down the address it was given (the
 * journey opens it itself, when it has looked at the waiting screen). The build runs with the npm
 * that scripts/setup installs.
 */
function fakePrograms(home) {
  const bin = path.join(home, 'fake-bin');
  mkdirSync(bin, { recursive: true });
  const write = (name, body) => {
    writeFileSync(path.join(bin, name), `#!/bin/sh\n${body}\n`);
    chmodSync(path.join(bin, name), 0o755);
  };
  write('xdg-open', `printf '%s\\n' "$1" >> "${path.join(home, 'opened.txt')}"`);
  return { PATH: `${bin}:${process.env.PATH}` };
}

/** The addresses the stand-in browser was given so far. */
const openedUrls = (home) => {
  const file = path.join(home, 'opened.txt');
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
};

async function nextOpenedUrl(home, seen) {
  for (let i = 0; i < 200; i++) {
    const urls = openedUrls(home);
    if (urls.length > seen) return urls[seen];
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('the editor never opened the browser');
}

describe('the deploy tool against the platform simulator', () => {
  const chromium = requireChromium();
  const s = {};

  before(async () => {
    s.home = makeHome();
    s.sim = await startSimulator(s.home);
    s.editor = startDevEditor(s.home, { ...fakePrograms(s.home), TAVELUND_PLATFORM_SIM: s.sim.infoPath });
    s.target = await s.editor.url;
    s.browser = await launchBrowser(chromium, s.home);
  });

  after(async () => {
    await s.browser?.close();
    if (s.editor) assert.equal(await s.editor.stop(), 0, `the editor ends cleanly on SIGTERM: ${s.editor.stderr()}`);
    if (s.sim) await s.sim.stop();
    removeHome(s.home);
  });

  it('links the computer, deploys a classroom project to app 101 and shows it in the history', async () => {
    const info = s.sim.info;
    const created = await invoke(s.target, 'workspace', 'createProject', JSON.stringify({ name: '우리 반 퀴즈', slug: 'uri-quiz', template: 'edu-lesson' }));
    assert.equal(created.status, 200, created.body);
    // The keyring wrapper gives the editor a home of its own: the project lies where the reply says.
    const folder = JSON.parse(JSON.parse(created.body).value).path;

    const page = await s.browser.newPage({ viewport: { width: 1366, height: 900 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    const held = await holdCalls(page, 'deployProject');
    await page.goto(s.target.url);
    await page.getByRole('button', { name: new RegExp('^우리 반 퀴즈 (?!폴더 열기$).* 열기$') }).click();
    await page.getByRole('button', { name: '배포 열기', exact: true }).click();
    const panel = page.getByTestId('deploy-panel');
    const linkSection = panel.getByTestId('deploy-link');
    const state = linkSection.getByTestId('deploy-link-state');

    // Not linked yet: the platform target cannot start and says why.
    await state.filter({ hasText: '연동 안 됨' }).waitFor();
    const start = panel.getByTestId('deploy-start');
    assert.equal(await start.isDisabled(), true);
    assert.match(await panel.getByTestId('deploy-hint').textContent(), /연동되어 있지 않습니다/);
    await page.screenshot({ path: path.join(artifacts, 'deploy-unlinked.png') });
    await assertAccessible(page, 'deploy, not linked');

    // A pasted value that is no device token: refused in Korean, nothing saved.
    await linkSection.getByRole('button', { name: '기기 토큰 붙여넣기' }).click();
    const tokenInput = linkSection.getByLabel('기기 토큰', { exact: true });
    assert.equal(await tokenInput.getAttribute('type'), 'password');
    await tokenInput.fill('abc-not-a-token');
    await linkSection.getByRole('button', { name: '토큰 저장' }).click();
    const linkProblem = linkSection.getByTestId('deploy-link-problem');
    await linkProblem.waitFor();
    assert.match(await linkProblem.textContent(), /유효하지 않은 기기 토큰입니다 \(tvt_ 로 시작해야 함\)/);
    assert.equal(await tokenInput.inputValue(), 'abc-not-a-token', 'the form keeps what was typed');
    await state.filter({ hasText: '연동 안 됨' }).waitFor();
    await page.screenshot({ path: path.join(artifacts, 'deploy-token-refused.png') });
    await assertAccessible(page, 'deploy, wrong token');
    await assertReadable(linkProblem.locator('p'), 'the refusal');
    await linkSection.getByRole('button', { name: '취소' }).click();

    // The sign-in page denies: the waiting ends with the explanation.
    await simControl(info, '/control/sign-in', { outcome: 'deny' });
    const linkButton = linkSection.getByTestId('deploy-link-browser');
    assert.equal((await linkButton.textContent()).trim(), '구글 계정으로 자동 연동');
    await linkButton.click();
    const denied = await nextOpenedUrl(s.home, 0);
    assert.match(denied, /^https:\/\/platform\.tavelund\.test\/api\/auth\/oauth\/google\?/);
    await visitAsBrowser(info, denied);
    await linkProblem.filter({ hasText: 'tavelund 연동이 완료되지 않았습니다. 브라우저에서 계정을 선택하고 승인해 주세요.' }).waitFor();
    await page.screenshot({ path: path.join(artifacts, 'deploy-link-denied.png') });

    // Linking through the browser: a visible wait, then linked, with the apps listed.
    await simControl(info, '/control/sign-in', { outcome: 'approve' });
    await linkButton.click();
    const waiting = linkSection.getByTestId('deploy-link-waiting');
    await waiting.waitFor();
    assert.match(await waiting.textContent(), /브라우저가 열렸습니다.*최대 3분/);
    assert.equal(await linkButton.isDisabled(), true);
    assert.equal((await linkButton.textContent()).trim(), '브라우저에서 승인을 기다리는 중…');
    const approve = await nextOpenedUrl(s.home, 1);
    await linkSection.getByTestId('deploy-link-elapsed').filter({ hasText: /^[1-9]\d*초 지남/ }).waitFor();
    await page.screenshot({ path: path.join(artifacts, 'deploy-link-waiting.png') });
    await assertAccessible(page, 'deploy, waiting for the browser');
    await visitAsBrowser(info, approve);
    await state.filter({ hasText: /^.*연동됨: .*\(기기 토큰 tvt_\*\*\*\*\)$/ }).waitFor();
    await linkSection.getByTestId('deploy-link-ok').waitFor();
    const apps = panel.getByTestId('deploy-apps');
    await apps.waitFor();
    const quizApp = apps.getByRole('radio', { name: /우리 반 퀴즈/ });
    assert.equal(await quizApp.getAttribute('value'), '101');
    await page.screenshot({ path: path.join(artifacts, 'deploy-linked.png') });
    await assertAccessible(page, 'deploy, linked with apps');

    // Deploy: a build (no dist yet), the inspection of what it made, then packing and upload.
    assert.equal(existsSync(path.join(folder, 'dist')), false);
    // From the keyboard: Space picks the app, Tab reaches the deploy button, Enter starts it.
    await quizApp.focus();
    await page.keyboard.press('Space');
    assert.equal(await quizApp.isChecked(), true);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-testid')), 'deploy-start');
    await page.keyboard.press('Enter');
    const steps = panel.getByTestId('deploy-steps');
    const upload = steps.locator('li[data-step="upload"]');
    await upload.filter({ hasText: '진행 중' }).waitFor();
    assert.equal(await start.isDisabled(), true);
    assert.match(await steps.locator('li[data-step="inspect"]').textContent(), /검사완료\d+초통과/);
    assert.match(await steps.locator('li[data-step="build"]').textContent(), /빌드완료\d+초빌드 결과물\(dist\)이 없어 먼저 빌드합니다/);
    await upload.filter({ hasText: /묶기·올리기진행 중[1-9]\d*초/ }).waitFor();
    assert.ok(await steps.isVisible());
    await page.screenshot({ path: path.join(artifacts, 'deploy-running.png') });
    await assertAccessible(page, 'deploy, running');
    await held.release();

    const outcome = panel.getByTestId('deploy-outcome');
    await outcome.filter({ hasText: '배포되었습니다' }).waitFor();
    // The button went disabled under the keyboard's focus: focus lands on the outcome instead.
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'deploy-outcome');
    assert.ok(existsSync(path.join(folder, 'dist', 'index.html')), 'the build step made dist');
    const live = (await simControl(info, '/control/deployments')).deployments.filter((d) => d.appId === 101);
    assert.equal(live.length, 1, JSON.stringify(live));
    const address = outcome.getByTestId('deploy-url');
    assert.equal(await address.getAttribute('href'), live[0].url);
    assert.equal(await address.getAttribute('target'), '_blank');
    assert.equal(await address.getAttribute('rel'), 'noopener noreferrer');
    assert.match(await outcome.textContent(), new RegExp(`우리 반 퀴즈 \\(#101\\) · 리비전 ${live[0].seq}`));
    const historyRows = panel.getByTestId('deploy-history-row');
    await historyRows.first().waitFor();
    assert.equal(await historyRows.count(), 1);
    const row = await historyRows.first().textContent();
    assert.match(row, /우리 반 퀴즈 \(#101\)/);
    assert.match(row, new RegExp(`리비전 ${live[0].seq}`));
    assert.ok(row.includes(live[0].url), row);
    await outcome.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(artifacts, 'deploy-published.png') });
    await assertAccessible(page, 'deploy, published');
    await assertReadable(outcome.locator('p'), 'the outcome');
    await panel.getByTestId('deploy-history').scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(artifacts, 'deploy-history.png') });

    // A student identifier in the build output (newer than every source, so not built again):
    // stopped at the inspection, nothing sent.
    writeFileSync(path.join(folder, 'dist', 'index.html'), '<!doctype html>\n<title>퀴즈</title>\n<label>학번 <input name="number"></label>\n');
    await start.click();
    await outcome.filter({ hasText: '배포가 차단되었습니다' }).waitFor();
    assert.match(await outcome.textContent(), /검사 결과: 학생 식별자가 들어 있습니다/);
    assert.equal((await steps.locator('li').allTextContents()).map((t) => t.replace(/\d+초/, '')).join(' | '), '빌드건너뜀마지막 빌드 뒤로 바뀐 파일이 없어 건너뜁니다 | 검사중단배포 차단 | 묶기·올리기대기');
    assert.equal((await simControl(info, '/control/deployments')).deployments.filter((d) => d.appId === 101).length, 1, 'nothing was uploaded');
    await outcome.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(artifacts, 'deploy-refused.png') });
    await assertAccessible(page, 'deploy, refused');
    await outcome.getByRole('button', { name: '배포 전 검사 탭 열기' }).click();
    const check = page.getByTestId('publish-check');
    await check.getByTestId('publish-verdict').getByText('학생 식별자가 들어 있습니다').waitFor();
    await page.screenshot({ path: path.join(artifacts, 'deploy-refused-check-tab.png') });

    // A webhook that answers 404: the notice was sent but nothing is published; no history row.
    writeFileSync(path.join(folder, 'dist', 'index.html'), '<!doctype html>\n<title>퀴즈</title>\n<h1>우리 반 퀴즈</h1>\n');
    await page.getByRole('tab', { name: '배포', exact: true }).click();
    await simControl(info, '/control/webhook', { path: '/hooks/quiz', status: 404 });
    await panel.getByRole('radio', { name: /웹훅/ }).check();
    assert.match(await panel.getByTestId('deploy-hint').textContent(), /웹훅 주소를 입력해 주세요/);
    await panel.getByRole('textbox', { name: '웹훅 주소' }).fill('https://classroom.oskaro.test/hooks/quiz');
    await start.click();
    await held.release();
    await outcome.filter({ hasText: '배포했지만 게시되지 않았습니다' }).waitFor();
    assert.match(await outcome.textContent(), /웹훅 응답 코드: 404/);
    assert.match(await steps.locator('li[data-step="upload"]').textContent(), /웹훅 보내기중단\d+초게시되지 않음/);
    const deliveries = (await simControl(info, '/control/webhooks')).deliveries;
    assert.equal(deliveries.length, 1);
    assert.equal(JSON.parse(deliveries[0].body).project, 'uri-quiz');
    assert.equal(await historyRows.count(), 1);
    await outcome.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(artifacts, 'deploy-webhook-not-published.png') });
    await assertAccessible(page, 'deploy, webhook not published');

    // Git to main: refused before anything is sent, with a feat/ branch named instead.
    await panel.getByRole('radio', { name: /Git 원격 저장소/ }).check();
    assert.equal(await panel.getByRole('textbox', { name: '브랜치' }).inputValue(), 'feat/uri-quiz');
    await panel.getByRole('textbox', { name: '브랜치' }).fill('main');
    assert.match(await panel.getByTestId('deploy-hint').textContent(), /'main' 브랜치에는 바로 올릴 수 없습니다.*'feat\/uri-quiz'/);
    assert.equal(await start.isDisabled(), true);
    await panel.getByTestId('deploy-hint').scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(artifacts, 'deploy-git-main-refused.png') });
    await assertAccessible(page, 'deploy, git to main');
    await panel.getByRole('button', { name: '브랜치를 feat/uri-quiz(으)로 바꾸기' }).click();
    assert.equal(await panel.getByRole('textbox', { name: '브랜치' }).inputValue(), 'feat/uri-quiz');
    assert.equal(await start.isEnabled(), true);
    await panel.getByRole('radio', { name: /tavelund 앱/ }).check();

    // Unlinking asks first, then the computer is no longer linked.
    await linkSection.scrollIntoViewIfNeeded();
    await linkSection.getByRole('button', { name: '연동 해제' }).click();
    const dialog = page.getByRole('dialog', { name: '연동 해제' });
    await dialog.waitFor();
    await page.screenshot({ path: path.join(artifacts, 'deploy-unlink-confirm.png') });
    await assertAccessible(page, 'deploy, unlink confirmation');
    await dialog.getByRole('button', { name: '연동 해제' }).click();
    await state.filter({ hasText: '연동 안 됨' }).waitFor();
    await linkSection.getByTestId('deploy-link-ok').filter({ hasText: '연동을 해제했습니다' }).waitFor();
    assert.equal(await start.isDisabled(), true);
    await page.screenshot({ path: path.join(artifacts, 'deploy-unlinked-again.png') });

    // A real token pasted: linked again, and the token is nowhere on the page.
    const { token } = await simControl(info, '/control/device-tokens', { accountId: 42, name: '타벨룬드 에디터 e2e' });
    await linkSection.getByRole('button', { name: '기기 토큰 붙여넣기' }).click();
    await tokenInput.fill(token);
    await tokenInput.press('Enter');
    await state.filter({ hasText: /연동됨: .*\(기기 토큰 tvt_\*\*\*\*\)$/ }).waitFor();
    assert.equal(await tokenInput.count(), 0, 'the form closes once the token is kept');
    assert.ok(!(await page.content()).includes(token), 'the device token is never on the page');

    // The sidebar's 배포 and 마켓 areas: where deploying and submitting happen, this computer's link,
    // and whether the teacher is signed in for the market (not in this journey).
    const areas = page.getByRole('navigation', { name: '영역' });
    await areas.getByRole('button', { name: '배포' }).click();
    await page.getByRole('heading', { level: 1, name: '배포' }).waitFor();
    await page.getByText(/연동됨: .*\(기기 토큰 tvt_\*\*\*\*\)$/).waitFor();
    await assertReadable(page.locator('main li'), 'the deploy area');
    await page.screenshot({ path: path.join(artifacts, 'deploy-area.png') });
    await assertAccessible(page, 'deploy area');
    await areas.getByRole('button', { name: '마켓' }).click();
    await page.getByTestId('market-area-readiness').filter({ hasText: '먼저 로그인해야 합니다' }).waitFor();
    await page.screenshot({ path: path.join(artifacts, 'market-area.png') });
    await assertAccessible(page, 'market area');

    assert.deepEqual(problems, []);
    await page.close();
  });
});
