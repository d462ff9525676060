// End-to-end: the "마켓" tool of a project, against the platform simulator, with the development
// flavour of the editor in serve mode. Signed out, the panel points at the sign-in; signed in with
// a project published to the platform, the teacher registers the deployment on the market (the
// form checks its fields, the steps show while it is sent), sees the receipt "심사 대기" and the
// entry, links it to the deployment when it went without a link, sees a revision request and sends
// it again, and sees the stored receipt marked as possibly old when the market cannot be reached,
// a withdrawn entry, a failed submission with the back end's words, an interrupted one, and one
// that another window is still sending.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/market.e2e.mjs
// Needs tavelund-editor-dev and tavelund-platform-sim built beside the editor; exits 77
// (CTest's skip code) when they, Chromium or playwright-core are missing.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { assertAccessible } from './support/axe.mjs';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';
import { devEditorPath, deviceToken, signInTeacher, simControl, useSimulator } from './support/platform_sim.mjs';

const SLUG = 'mulsunhwan';

async function call(target, moduleId, operation, payload) {
  const answer = await invoke(target, moduleId, operation, JSON.stringify(payload));
  assert.equal(answer.status, 200, answer.body);
  const body = JSON.parse(answer.body);
  assert.ok(body.ok, `${moduleId}/${operation}: ${answer.body}`);
  return JSON.parse(body.value);
}

/** Holds the next submitProject call of `page` at the bridge until `release()` lets it through. */
async function holdNextSubmission(page) {
  let arrived;
  const seen = new Promise((resolve) => (arrived = resolve));
  let release;
  const released = new Promise((resolve) => (release = resolve));
  let holding = true;
  await page.route('**/__bridge/call', async (route) => {
    const body = JSON.parse(route.request().postData() ?? '{}');
    if (holding && body.args?.[1] === 'submitProject') {
      holding = false;
      arrived();
      await released;
    }
    await route.continue();
  });
  return {
    async release() {
      await seen;
      release();
    },
  };
}

describe('마켓 from a published deployment to an entry under review', () => {
  const sim = useSimulator();
  // The device is linked through the environment (the linked token's first source), so the
  // market's deployment proofs reach the platform without a keyring on this machine.
  const platform = {};
  before(async () => {
    platform.deviceToken = await deviceToken(sim);
  });
  const session = useEditorSession({
    editor: devEditorPath,
    prepareHome: () => ({ TAVELUND_PLATFORM_SIM: sim.infoPath, TAVELUND_DEVICE_TOKEN: platform.deviceToken }),
  });

  /** A fresh page on the project's 마켓 tool. */
  async function openMarket() {
    const page = await session.browser.newPage({ viewport: { width: 1366, height: 900 } });
    page.problems = [];
    page.on('pageerror', (error) => page.problems.push(error.message));
    await page.goto(session.target.url);
    await page.getByRole('button', { name: new RegExp('^물의 순환 퀴즈 (?!폴더 열기$).* 열기$') }).click();
    await page.getByRole('button', { name: '마켓 열기' }).click();
    await page.getByTestId('market').waitFor();
    return page;
  }

  async function shot(page, name, what) {
    await page.screenshot({ path: path.join(artifacts, `market-${name}.png`) });
    await assertAccessible(page, `market, ${what}`);
  }

  const card = (page) => page.getByTestId('market-deployment').first();
  const refresh = async (page) => {
    const button = page.getByTestId('market').getByRole('button', { name: '새로 고침', exact: true });
    await button.click();
    await button.and(page.locator(':enabled')).waitFor();
  };
  const stateOf = (page) => card(page).getByTestId('market-state').getAttribute('data-state');
  const waitState = async (page, kind) => {
    await card(page).locator(`[data-testid=market-state][data-state=${kind}]`).waitFor();
  };

  it('registers a published deployment and follows its review', async () => {
    await call(session.target, 'workspace', 'createProject', { name: '물의 순환 퀴즈', slug: SLUG, template: 'web-static' });
    const folder = path.join(session.home, 'TavelundProjects', SLUG);
    mkdirSync(path.join(folder, 'dist'), { recursive: true });
    writeFileSync(path.join(folder, 'dist/index.html'), '<!doctype html>\n<html lang="ko"><title>물의 순환</title><h1>물의 순환 퀴즈</h1></html>\n');

    // Signed out: a pointer at the sign-in, nothing to send.
    let page = await openMarket();
    const signedOut = page.getByTestId('market-signed-out');
    await signedOut.waitFor();
    assert.match(await signedOut.textContent(), /Google로 로그인/);
    await page.getByTestId('market-no-deployments').waitFor();
    await shot(page, 'signed-out', 'signed out');
    await page.close();

    // Signed in (the sign-in service's session, adopted by the auth module) and published.
    await call(session.target, 'auth', 'syncSession', await signInTeacher(sim));
    const deployed = await call(session.target, 'workspace', 'deployProject', {
      slug: SLUG,
      target: 'tavelund',
      deviceToken: platform.deviceToken,
      appId: 101,
    });
    assert.equal(deployed.published, true, JSON.stringify(deployed));
    const seq = deployed.seq;

    page = await openMarket();
    await page.getByTestId('market-signed-in').waitFor();
    await card(page).getByRole('heading', { name: `앱 101 · 배포 ${seq}번` }).waitFor();
    await waitState(page, 'notSubmitted');
    await page.getByTestId('market-no-submissions').waitFor();
    await shot(page, 'deployment', 'a deployment not yet registered');

    // The form: defaults, then its problems before anything is sent.
    await card(page).getByRole('button', { name: '마켓에 등록' }).click();
    const form = page.getByRole('form', { name: '마켓 등록 신청서' });
    assert.equal(await form.getByLabel('제목 (꼭 적어 주세요)').inputValue(), '물의 순환 퀴즈');
    assert.equal(await form.getByLabel('분류').inputValue(), '수업자료');
    assert.equal(await form.getByLabel('이용 대상').locator('option:checked').textContent(), '학생에게 나눠 줄 수 있는 자료');
    await form.getByLabel('제목 (꼭 적어 주세요)').fill('');
    await form.getByLabel('다른 사람의 자료(그림, 글, 소리, 코드 등)가 들어 있습니다.').check();
    await form.getByRole('button', { name: '마켓에 등록' }).click();
    await form.getByText('출품 제목을 입력해 주세요.').waitFor();
    await form.getByText('가져온 자료의 출처를 한 줄에 하나씩 적어 주세요.').waitFor();
    await form.getByText('저작권 확인란에 표시해 주세요.').waitFor();
    await page.waitForFunction((id) => document.activeElement?.id === id, 'market-101-' + seq + '-title');
    await shot(page, 'form-problems', 'form with problems');

    await form.getByLabel('제목 (꼭 적어 주세요)').fill('물의 순환 퀴즈');
    await form.getByLabel('설명').fill('5학년 과학 「물의 여행」 단원 복습 퀴즈입니다.');
    await form.getByLabel('가져온 자료의 출처').fill('구름 그림, 공공누리 제1유형, https://www.kogl.or.kr');
    await form.getByLabel(/위 내용이 사실이며/).check();

    // Sent without the deployment link (the relay gives no nonce this once), with the steps shown.
    await simControl(sim, 'POST', 'fault', { service: 'deployment-nonce', status: 503, times: 1 });
    const held = await holdNextSubmission(page);
    await form.getByRole('button', { name: '마켓에 등록' }).click();
    const progress = card(page).getByTestId('market-progress');
    await progress.waitFor();
    assert.match(await progress.textContent(), /출품 전 검사.*파일 올리기.*마켓에 접수/);
    await progress.scrollIntoViewIfNeeded();
    await shot(page, 'progress', 'submission in progress');
    await held.release();
    await card(page).getByTestId('market-outcome').waitFor();
    await waitState(page, 'submitted');
    const receipt = card(page).getByTestId('market-receipt');
    assert.equal((await receipt.getByTestId('market-status').textContent()).trim(), '심사 대기');
    assert.match(await receipt.textContent(), new RegExp(`${SLUG}\\.zip`));
    assert.match(await receipt.getByTestId('market-notice').textContent(), /배포 링크 없이 마켓 등록을 신청했습니다: 마켓 서버가 아직 배포 연결을 받지 않습니다/);
    const [entry] = (await simControl(sim, 'GET', 'submissions')).submissions;
    assert.match(await page.getByTestId('market-submissions').textContent(), new RegExp(entry.id));
    await shot(page, 'receipt', 'receipt pending review');

    // Linked afterwards, where the market allows it.
    await card(page).getByRole('button', { name: '배포 링크 연결' }).click();
    await card(page).getByText('배포 링크를 연결했습니다.').waitFor();
    await card(page).getByTestId('market-linked').waitFor();
    assert.equal(await card(page).getByRole('button', { name: '배포 링크 연결' }).count(), 0);
    await shot(page, 'linked', 'entry linked to its deployment');

    // The review asks for changes: "다시 신청" is offered, and sends it back to the queue.
    await simControl(sim, 'POST', 'review', { id: entry.id, status: 'revision_requested', comment: '문항 3의 정답을 고쳐 주세요' });
    await refresh(page);
    assert.equal((await card(page).getByTestId('market-status').textContent()).trim(), '수정 요청');
    const again = card(page).getByRole('button', { name: '다시 신청' });
    await again.waitFor();
    await shot(page, 'revision-requested', 'revision requested');
    await again.click();
    await card(page).getByText('다시 신청했습니다. 심사를 다시 기다립니다.').waitFor();
    await refresh(page);
    assert.equal((await card(page).getByTestId('market-status').textContent()).trim(), '심사 대기');

    // The market cannot be reached: the stored receipt, said to be possibly old.
    await simControl(sim, 'POST', 'fault', { service: 'market-fetch', status: 503, times: 1 });
    await refresh(page);
    await waitState(page, 'stale');
    assert.match(await card(page).getByTestId('market-stale').textContent(), /최신 상태가 아닐 수 있습니다/);
    await shot(page, 'stale', 'stored receipt while the market is unreachable');

    // Withdrawn on the market: said so, and a new submission is offered.
    await simControl(sim, 'POST', 'withdraw', { id: entry.id });
    await refresh(page);
    await waitState(page, 'withdrawn');
    await card(page).getByRole('button', { name: '마켓에 등록' }).waitFor();
    await page.getByTestId('market-no-submissions').waitFor();
    assert.equal(await card(page).getByTestId('market-outcome').count(), 0, 'an earlier outcome is not left beside a newer state');
    await shot(page, 'withdrawn', 'withdrawn entry');

    // A submission the relay refuses: the back end's words, the form kept for another try.
    // (By keyboard: the form opens on Enter with the title focused, and is sent the same way.)
    await simControl(sim, 'POST', 'fault', { service: 'market-submissions', status: 503, times: 1 });
    await card(page).getByRole('button', { name: '마켓에 등록' }).press('Enter');
    // The form takes the focus once it has opened, a frame or two after the key.
    await page.waitForFunction((id) => document.activeElement?.id === id, `market-101-${seq}-title`);
    await form.getByLabel(/위 내용이 사실이며/).press('Space');
    assert.equal(await form.getByLabel(/위 내용이 사실이며/).isChecked(), true);
    await form.getByRole('button', { name: '마켓에 등록' }).press('Enter');
    const failure = card(page).getByTestId('market-failure');
    await failure.waitFor();
    assert.match(await failure.textContent(), /마켓 요청 실패 \(503\): 마켓 서버가 지금 출품을 받지 않습니다/);
    await waitState(page, 'notSubmitted');
    assert.match(await card(page).getByTestId('market-state').textContent(), /앞서 보낸 신청이 끝나지 않았습니다/);
    await card(page).getByTestId('market-state').scrollIntoViewIfNeeded();
    await shot(page, 'failure', 'failed submission, interrupted');

    // Sent again while another window looks: that window sees it in flight.
    await simControl(sim, 'POST', 'fault', { service: 'market-submissions', delayMs: 15000, times: 1 });
    await form.getByRole('button', { name: '마켓에 등록' }).click();
    await card(page).getByTestId('market-progress').waitFor();
    const other = await openMarket();
    await waitState(other, 'inFlight');
    assert.equal(await card(other).getByRole('button', { name: '마켓에 등록' }).count(), 0);
    await shot(other, 'in-flight', 'submission in flight in another window');
    await card(page).getByTestId('market-outcome').waitFor({ timeout: 40000 });
    await waitState(page, 'submitted');
    assert.equal((await card(page).getByTestId('market-status').textContent()).trim(), '심사 대기');

    assert.deepEqual(page.problems, []);
    assert.deepEqual(other.problems, []);
    await other.close();
    await page.close();
  });
});
