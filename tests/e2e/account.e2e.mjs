// End-to-end: "내 정보" in serve mode. Signed out, the sign-in's waiting state (serve mode has
// no browser to open, so the wait goes on until the teacher cancels), then a teacher whose session
// the auth module adopted: the title bar names them, the profile form edits the shared profile
// file, and signing out clears it.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/account.e2e.mjs
// Exits 77 (CTest's skip code) when Chromium or playwright-core is missing.
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { assertAccessible } from './support/axe.mjs';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';

const TOKEN = 'tok-e2e-secret-0123456789';

describe('the account area in serve mode', () => {
  const session = useEditorSession();
  const profilesFile = () => path.join(session.home, 'Tavelund', 'shared_teacher_profiles.json');

  it('signs in (waiting, cancel), edits the profile and signs out', async () => {
    const page = await session.browser.newPage({ viewport: { width: 1200, height: 800 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(session.target.url);

    // Signed out: the title bar offers the sign-in and leads to "내 정보".
    const titleAccount = page.getByTestId('title-account');
    await titleAccount.filter({ hasText: '로그인' }).waitFor();
    await titleAccount.click();
    const signedOut = page.getByTestId('account-signed-out');
    await signedOut.waitFor();
    assert.equal(await page.getByRole('heading', { name: '내 정보' }).count(), 1);
    await page.screenshot({ path: path.join(artifacts, 'account-signed-out.png') });
    await assertAccessible(page, 'account, signed out');

    // Waiting for the browser, then cancelled: back to the start with nothing to explain.
    await signedOut.getByRole('button', { name: 'Google로 로그인' }).click();
    const waiting = page.getByTestId('account-waiting');
    await waiting.waitFor();
    assert.match(await waiting.textContent(), /브라우저에서 Google 로그인을 마쳐 주세요/);
    await page.screenshot({ path: path.join(artifacts, 'account-waiting.png') });
    await assertAccessible(page, 'account, waiting');
    await waiting.getByRole('button', { name: '취소' }).click();
    await signedOut.waitFor();
    assert.equal(await page.getByTestId('sign-in-failure').count(), 0);

    // A teacher signed in elsewhere (another program of the maker): the module adopts the session.
    const teacher = {
      isLoggedIn: true,
      userId: '41',
      email: 'kim@school.kr',
      name: '김하늘',
      nickname: '하늘쌤',
      creatorNickname: '하늘쌤',
      provider: 'google',
      token: TOKEN,
      school: '한빛초등학교',
      grade: '5학년',
      subject: '과학',
      avatarPreset: 'fox',
    };
    const synced = await invoke(session.target, 'auth', 'syncSession', JSON.stringify(teacher));
    assert.equal(synced.status, 200, synced.body);
    await page.reload();
    await titleAccount.filter({ hasText: '하늘쌤' }).waitFor();
    await titleAccount.click();
    const profile = page.getByTestId('account-profile');
    await profile.waitFor();
    const form = page.getByRole('form', { name: '선생님 프로필' });
    assert.equal(await form.getByLabel('이름').inputValue(), '김하늘');
    assert.equal(await form.getByLabel('학교').inputValue(), '한빛초등학교');
    assert.equal(await form.getByLabel('여우').isChecked(), true);
    assert.ok(!(await page.content()).includes(TOKEN), 'the session token is never on the page');

    await form.getByLabel('닉네임').fill('  별빛쌤 ');
    await form.getByLabel('과목').fill('국어');
    await form.getByLabel('부엉이').check();
    await form.getByRole('button', { name: '프로필 저장' }).click();
    await page.getByText('프로필을 저장했습니다.').waitFor();
    await titleAccount.filter({ hasText: '별빛쌤' }).waitFor();

    const stored = JSON.parse(readFileSync(profilesFile(), 'utf8'));
    const saved = stored.profiles['kim@school.kr'];
    assert.equal(saved.creatorNickname, '별빛쌤');
    assert.equal(saved.avatarPreset, 'owl');
    assert.deepEqual(saved.teacherProfile, { homeroomGrade: '5학년', subject: '국어' });
    assert.equal(stored.lastActiveEmail, 'kim@school.kr');
    assert.equal(statSync(profilesFile()).mode & 0o777, 0o600, 'the profile file holds a token: owner only');
    await page.screenshot({ path: path.join(artifacts, 'account-profile.png') });
    await assertAccessible(page, 'account, profile');

    // An over-long school is refused before anything is sent.
    await form.getByLabel('학교').fill('가'.repeat(41));
    await page.getByText('학교은(는) 40자까지 적을 수 있습니다.').waitFor();
    assert.equal(await form.getByRole('button', { name: '프로필 저장' }).isDisabled(), true);

    // Signing out clears the profile from the shared file.
    await profile.getByRole('button', { name: '로그아웃' }).click();
    await signedOut.waitFor();
    await titleAccount.filter({ hasText: '로그인' }).waitFor();
    const cleared = JSON.parse(readFileSync(profilesFile(), 'utf8'));
    assert.equal(cleared.profiles['kim@school.kr'], undefined);
    assert.equal(cleared.lastActiveEmail, '');

    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('a sign-in that cannot start', () => {
  // A sign-in service address that cannot be parsed: the sign-in ends at once, explained.
  const session = useEditorSession({ prepareHome: () => ({ VELMORA_AUTH_BASE_URL: 'https://auth.example.test/%zz' }) });

  it('explains the failure in Korean and offers the sign-in again', async () => {
    const page = await session.browser.newPage({ viewport: { width: 1200, height: 800 } });
    await page.goto(session.target.url);
    await page.getByTestId('title-account').click();
    await page.getByRole('button', { name: 'Google로 로그인' }).click();
    const failure = page.getByTestId('sign-in-failure');
    await failure.waitFor();
    assert.match(await failure.textContent(), /로그인 서버 주소가 올바르지 않아/);
    assert.equal(await page.getByRole('button', { name: 'Google로 로그인' }).isEnabled(), true);
    await page.screenshot({ path: path.join(artifacts, 'account-failure.png') });
    await assertAccessible(page, 'account, failure');
    await page.close();
  });
});
