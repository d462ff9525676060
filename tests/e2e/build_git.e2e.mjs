// End-to-end: the build and git tools of a project in `tavelund-editor --serve`. The build tab
// suggests the project's command, runs it with a running indicator, shows the output and the
// build output (or why it failed, in Korean) and tells the preview it may reload; the git tab
// lists changes, commits with the teacher's message, pushes a feat/ branch to a local bare
// repository, and explains in Korean why main is refused.
//   TAVELUND_EDITOR=build/tavelund-editor node --test tests/e2e/build_git.e2e.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { artifactsDir as artifacts, invoke, useEditorSession } from './support/editor.mjs';
import { assertAccessible } from './support/axe.mjs';

const git = (cwd, ...args) => execFileSync('git', args, { cwd, encoding: 'utf8', env: { ...process.env, GIT_CONFIG_NOSYSTEM: '1' } }).trim();
const onPath = (program) => {
  try {
    execFileSync('sh', ['-c', `command -v ${program}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};
const hasPnpm = onPath('pnpm');
const hasGo = onPath('go');
const GO_MISSING = 'Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로 설치할 수 있습니다';

async function createProject(target, name, slug) {
  const created = await invoke(target, 'workspace', 'createProject', JSON.stringify({ name, slug, template: 'web-static' }));
  assert.equal(created.status, 200, created.body);
  assert.equal(JSON.parse(created.body).ok, true, created.body);
}

async function openTool(browser, target, projectName, toolLabel) {
  const page = await browser.newPage({ viewport: { width: 1366, height: 860 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (msg) => msg.type() === 'error' && problems.push(msg.text()));
  await page.goto(target.url);
  await page.getByRole('button', { name: new RegExp(`^${projectName} (?!폴더 열기$).* 열기$`) }).click();
  await page.getByRole('button', { name: `${toolLabel} 열기` }).click();
  await page.getByRole('tab', { name: toolLabel, selected: true }).waitFor();
  return { page, problems };
}

describe('build and git tools', () => {
  const session = useEditorSession({
    prepareHome(home) {
      // The teacher's own git identity, in the test's private home; nothing of the developer's.
      writeFileSync(path.join(home, '.gitconfig'), '[user]\n\tname = 김선생\n\temail = teacher@example.kr\n');
      // npm must not ask the registry whether it is the newest version: no network beyond loopback.
      return { GIT_CONFIG_NOSYSTEM: '1', npm_config_update_notifier: 'false' };
    },
  });

  it('builds a project: the suggested command, a failure explained, then output and build output', async () => {
    await createProject(session.target, '분수 놀이', 'bunsu');
    const folder = path.join(session.home, 'TavelundProjects', 'bunsu');
    const { page, problems } = await openTool(session.browser, session.target, '분수 놀이', '빌드');
    const panel = page.getByRole('region', { name: '빌드' });
    const command = panel.getByTestId('build-command');
    // package.json has a build script and there is no pnpm lock: the suggestion is npm's.
    await page.waitForFunction(() => document.querySelector('[data-testid="build-command"]')?.value !== '');
    assert.equal(await command.inputValue(), 'npm run build');
    await page.evaluate(() => {
      window.__builds = [];
      window.addEventListener('tavelund:build-finished', (e) => window.__builds.push(e.detail));
    });

    if (!hasPnpm) {
      // A program this computer lacks: the shell's own words and how to install it, in Korean.
      await command.fill('pnpm run build');
      await panel.getByRole('button', { name: '빌드' }).click();
      await panel.getByTestId('build-summary').filter({ hasText: /^빌드 실패 · / }).waitFor();
      assert.equal(
        await panel.getByTestId('build-reason').locator('p').textContent(),
        'pnpm이 설치되어 있지 않습니다. `sudo npm install -g pnpm`으로 설치할 수 있습니다',
      );
      assert.match(await panel.getByTestId('build-output').textContent(), /pnpm: not found/);
      await panel.getByText('자세히').click();
      assert.equal(await panel.getByTestId('build-original').textContent(), 'exit status 127');
      await page.screenshot({ path: path.join(artifacts, 'build-failed.png') });
      await assertAccessible(page, 'build failed');
      assert.deepEqual(await page.evaluate(() => window.__builds), [], 'a failed build announces nothing');
    }

    // npm runs the same script; the running indicator shows while it works.
    await command.fill('npm run build');
    await panel.getByRole('button', { name: '빌드' }).click();
    await panel.getByRole('button', { name: '빌드 중…' }).or(panel.getByTestId('build-summary').filter({ hasText: /^빌드 완료/ })).first().waitFor();
    await panel.getByTestId('build-summary').filter({ hasText: /^빌드 완료 · / }).waitFor({ timeout: 60000 });
    assert.match(await panel.getByTestId('build-output').textContent(), /정적 빌드 완료: dist\/ 생성됨/);
    const summary = panel.getByTestId('build-artifacts');
    assert.match(await summary.textContent(), /파일 3개 · /);
    assert.equal(await summary.getByRole('list', { name: '결과물 파일' }).getByRole('listitem').count(), 3);
    assert.ok(existsSync(path.join(folder, 'dist', 'index.html')));
    assert.deepEqual(await page.evaluate(() => window.__builds), [{ slug: 'bunsu' }], 'the preview hears of the build');
    await page.getByRole('tree', { name: '파일' }).getByRole('treeitem', { name: 'dist' }).waitFor();
    await page.screenshot({ path: path.join(artifacts, 'build-finished.png') });
    await assertAccessible(page, 'build finished');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('says when a Go project is made on a computer without Go, and how to install it', { skip: hasGo && 'go is installed here' }, async () => {
    const page = await session.browser.newPage({ viewport: { width: 1366, height: 768 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(session.target.url);
    await page.getByRole('button', { name: '새 프로젝트' }).click();
    const dialog = page.getByRole('dialog', { name: '새 프로젝트 만들기' });
    await dialog.getByRole('radio', { name: /Go 경량 API 서버/ }).check();
    const notice = dialog.getByTestId('template-go-api-notice');
    assert.equal(await notice.textContent(), GO_MISSING);
    for (const width of [1366, 1024]) {
      await page.setViewportSize({ width, height: 768 });
      await notice.scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(artifacts, `create-go-missing-${width}.png`) });
    }
    await assertAccessible(page, 'create go without go');
    await dialog.getByLabel('프로젝트 이름').fill('날씨 API');
    await dialog.getByLabel('프로젝트 식별자').fill('nalssi');
    await dialog.getByRole('button', { name: '만들기' }).click();
    // Made all the same; the result says what the computer lacks, in the build's own words.
    const toast = page.getByTestId('toast').filter({ hasText: `'날씨 API' 프로젝트를 만들었습니다. 빌드하기 전에 확인하세요: ${GO_MISSING}` });
    await toast.waitFor();
    assert.ok(existsSync(path.join(session.home, 'TavelundProjects', 'nalssi', 'main.go')));
    for (const width of [1366, 1024]) {
      await page.setViewportSize({ width, height: 768 });
      await page.screenshot({ path: path.join(artifacts, `created-go-missing-${width}.png`) });
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('commits a change with the message as typed, pushes a feat/ branch, and explains why main is refused', async () => {
    await createProject(session.target, '수업 자료', 'jaryo');
    const folder = path.join(session.home, 'TavelundProjects', 'jaryo');
    const bare = path.join(session.home, 'remote.git');
    git(session.home, 'init', '-q', '--bare', bare);
    const { page, problems } = await openTool(session.browser, session.target, '수업 자료', 'Git');
    const panel = page.getByRole('region', { name: 'Git' });

    // A project without a repository gets one on feat/initial-app; every file is new.
    await panel.getByTestId('git-branch').filter({ hasText: 'feat/initial-app' }).waitFor();
    await panel.getByTestId('git-untracked').waitFor();
    assert.deepEqual(await panel.getByTestId('git-untracked').getByRole('listitem').allTextContents(), ['AGENTS.md', 'README.md', 'index.html', 'main.js', 'package.json', 'style.css']);
    assert.equal(await panel.getByLabel('브랜치').inputValue(), 'feat/initial-app', 'the branch field starts at the current branch');

    const message = '첫 수업 "분수" 자료\n\n- 문제 3개 추가';
    await panel.getByLabel('커밋 메시지').fill(message);
    await panel.getByRole('button', { name: '커밋' }).click();
    await panel.getByTestId('git-outcome').filter({ hasText: '커밋했습니다: 첫 수업 "분수" 자료' }).waitFor();
    await panel.getByText('변경 사항이 없습니다. 모든 파일이 커밋되어 있습니다.').waitFor();
    assert.equal(git(folder, 'log', '-1', '--format=%B'), message);
    assert.equal(git(folder, 'log', '-1', '--format=%an'), '김선생');

    // A change and a new file with a Korean name, shown as the teacher wrote it.
    const written = await invoke(session.target, 'workspace', 'writeFile', JSON.stringify({ slug: 'jaryo', path: 'index.html', content: '<h1>바뀜</h1>\n' }));
    assert.equal(JSON.parse(written.body).ok, true, written.body);
    writeFileSync(path.join(folder, '분수 문제.txt'), '1/2 + 1/3\n');
    await panel.getByRole('button', { name: '새로 고침' }).click();
    await panel.getByTestId('git-modified').waitFor();
    assert.deepEqual(await panel.getByTestId('git-modified').getByRole('listitem').allTextContents(), ['index.html']);
    assert.deepEqual(await panel.getByTestId('git-untracked').getByRole('listitem').allTextContents(), ['분수 문제.txt']);
    await page.screenshot({ path: path.join(artifacts, 'git-changes.png') });
    await assertAccessible(page, 'git changes');
    await panel.getByLabel('커밋 메시지').fill('분수 문제 추가');
    await panel.getByRole('button', { name: '커밋' }).click();
    await panel.getByTestId('git-outcome').filter({ hasText: '커밋했습니다: 분수 문제 추가' }).waitFor();

    // main is refused with the reason and a feat/ name; nothing reaches the remote.
    await panel.getByLabel('원격 저장소').fill(bare);
    await panel.getByLabel('브랜치').fill('main');
    await panel.getByRole('button', { name: '올리기 (push)' }).click();
    const refusal = panel.getByTestId('git-outcome');
    await refusal.filter({ hasText: /^'main' 브랜치에는 바로 올릴 수 없습니다\./ }).waitFor();
    assert.match(await refusal.locator('p').textContent(), /기본 브랜치라서.*'feat\/initial-app'처럼 feat\/로 시작하게 바꿔서 다시 올려 주세요\.$/);
    assert.equal(await refusal.getAttribute('role'), 'alert');
    await page.screenshot({ path: path.join(artifacts, 'git-main-refused.png') });
    await assertAccessible(page, 'git main refused');
    assert.equal(git(bare, 'for-each-ref'), '', 'the remote got nothing');

    // A refspec that would reach main past the name is refused as well.
    await panel.getByLabel('브랜치').fill('feat/x:main');
    await panel.getByRole('button', { name: '올리기 (push)' }).click();
    await refusal.filter({ hasText: /^브랜치 이름으로 쓸 수 없는 글자/ }).waitFor();
    assert.equal(git(bare, 'for-each-ref'), '');

    // The suggested name, then the push.
    await refusal.getByRole('button', { name: "브랜치 이름을 'feat/initial-app'(으)로 바꾸기" }).click();
    assert.equal(await panel.getByLabel('브랜치').inputValue(), 'feat/initial-app');
    await panel.getByRole('button', { name: '올리기 (push)' }).click();
    await panel.getByTestId('git-outcome').filter({ hasText: `'feat/initial-app' 브랜치를 ${bare}에 올렸습니다.` }).waitFor();
    assert.equal(git(bare, 'for-each-ref', '--format=%(refname)'), 'refs/heads/feat/initial-app');
    assert.equal(git(bare, 'rev-parse', 'feat/initial-app'), git(folder, 'rev-parse', 'HEAD'));
    await page.screenshot({ path: path.join(artifacts, 'git-pushed.png') });
    await assertAccessible(page, 'git pushed');
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('git on a computer where nobody is named to commit', () => {
  const session = useEditorSession({
    prepareHome(home) {
      // No .gitconfig anywhere: an empty home, no system file, no XDG one.
      return { GIT_CONFIG_NOSYSTEM: '1', XDG_CONFIG_HOME: path.join(home, '.config'), npm_config_update_notifier: 'false' };
    },
  });

  it('asks once who commits, explains "nothing to commit", and the hook refuses a key', async () => {
    await createProject(session.target, '퀴즈 마당', 'madang');
    const folder = path.join(session.home, 'TavelundProjects', 'madang');
    const { page, problems } = await openTool(session.browser, session.target, '퀴즈 마당', 'Git');
    const panel = page.getByRole('region', { name: 'Git' });

    const form = panel.getByTestId('git-identity');
    await form.waitFor();
    await page.screenshot({ path: path.join(artifacts, 'git-identity-asked.png') });
    await assertAccessible(page, 'git identity asked');
    await form.getByLabel('이메일').fill('not-an-address');
    await form.getByLabel('이름').fill('김선생');
    await form.getByRole('button', { name: '이름과 이메일 저장' }).click();
    await form.getByRole('alert').filter({ hasText: /이메일은 name@example\.kr 처럼/ }).waitFor();
    await form.getByLabel('이메일').fill('teacher@school.kr');
    await form.getByRole('button', { name: '이름과 이메일 저장' }).click();
    await panel.getByTestId('git-outcome').filter({ hasText: '이름과 이메일을 이 프로젝트에 저장했습니다' }).waitFor();
    await form.waitFor({ state: 'detached' });
    assert.equal(git(folder, 'config', '--local', 'user.email'), 'teacher@school.kr');
    assert.equal(existsSync(path.join(session.home, '.gitconfig')), false, 'never the global settings');

    await panel.getByLabel('커밋 메시지').fill('첫 수업');
    await panel.getByRole('button', { name: '커밋' }).click();
    await panel.getByTestId('git-outcome').filter({ hasText: '커밋했습니다: 첫 수업' }).waitFor();
    assert.equal(git(folder, 'log', '-1', '--format=%an <%ae>'), '김선생 <teacher@school.kr>');

    // Nothing changed since: explained in Korean, git's own words under "자세히".
    await panel.getByLabel('커밋 메시지').fill('또 커밋');
    await panel.getByRole('button', { name: '커밋' }).click();
    const outcome = panel.getByTestId('git-outcome');
    await outcome.filter({ hasText: /^커밋할 변경 사항이 없습니다/ }).waitFor();
    await outcome.getByText('자세히').click();
    assert.match(await panel.getByTestId('git-original').textContent(), /nothing to commit/);
    await page.screenshot({ path: path.join(artifacts, 'git-nothing-to-commit.png') });
    await assertAccessible(page, 'git nothing to commit');

    // The project's pre-commit hook, installed with the repository, refuses a key: what and where
    // in Korean, the hook's own words (the key masked) under "자세히".
    writeFileSync(path.join(folder, 'main.js'), "const OPENAI_API_KEY = 'sk-proj-abcdefghijklmnopqrstuvwx';\n");
    await panel.getByLabel('커밋 메시지').fill('키 넣기');
    await panel.getByRole('button', { name: '커밋' }).click();
    await outcome.filter({ hasText: /^커밋하지 않았습니다\. 이번에 바꾼 내용에 AI 서비스 API 키가 들어 있어/ }).waitFor();
    assert.match(await outcome.locator('p').first().textContent(), /\(파일: main\.js\)\. 그 줄을 지우고 저장한 뒤 다시 커밋하세요\. 키는 코드에 적지 말고 환경 변수에 두세요\./);
    assert.equal(await outcome.getAttribute('role'), 'alert');
    assert.equal(await panel.getByTestId('git-original').isVisible(), false, 'git\'s words stay folded');
    await outcome.getByText('자세히').click();
    const words = await panel.getByTestId('git-original').textContent();
    assert.match(words, /\[Editor Harness\] ERROR: Sensitive data or API key detected in commit diff!/);
    assert.match(words, /sk-\*\*\*\*/);
    assert.doesNotMatch(await outcome.textContent(), /abcdefghijklmnop/, 'the key is masked');
    assert.equal(git(folder, 'rev-list', '--count', 'HEAD'), '1', 'no commit was made');
    for (const width of [1366, 1024]) {
      await page.setViewportSize({ width, height: 768 });
      await outcome.scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(artifacts, `git-hook-refused-${width}.png`) });
    }
    await assertAccessible(page, 'git hook refused');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
