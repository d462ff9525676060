// One template's whole path on a fresh machine, as a teacher walks it in `tavelund-editor --serve`
// (development flavour, against the platform simulator): 새 프로젝트 with the template picked,
// 빌드 (dependencies installed from the npm registry where the template has any), 미리보기, 배포 전
// 검사, a commit and a push of a feat/ branch to a local bare repository (the teacher names who
// commits first), the deploy archive, 배포 to app 101 and 마켓 registration. Only what
// scripts/setup installs is on PATH: no stand-in npm, pnpm or go. Every program the editor starts
// runs confined (Landlock, or the mode `sandbox` forces). go-api goes as far as a computer
// without Go allows and shows how to install it.
//
// Each tests/e2e/template-<id>.e2e.mjs calls `templatePathJourney` for one template.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { artifactsDir as artifacts, editorPath, invoke, sandboxOf, useEditorSession } from './editor.mjs';
import { devEditorPath, deviceToken, signInTeacher, simControl, useSimulator } from './platform_sim.mjs';
import { holdCalls } from './hold_calls.mjs';

const WIDE = { width: 1366, height: 768 };
const NARROW = { width: 1024, height: 768 };

// What each template shows once built and previewed. `built` is a line of the build's output,
// `shows` a text of its page; go-api cannot be built here and says how to get Go instead.
const TEMPLATES = {
  'web-static': { built: '정적 빌드 완료: dist/ 생성됨', shows: (name) => ({ role: 'heading', name }) },
  // React's bundle carries its copyright line: the teacher registers where it comes from.
  'react-vite': {
    built: /built in/,
    shows: () => ({ text: '타벨룬드 React 애플리케이션' }),
    installs: true,
    provenance: { files: /^dist\/assets\/index-[\w-]+\.js$/, license: 'MIT', source: 'https://react.dev/', author: 'Meta Platforms, Inc. and affiliates', attribution: 'React, MIT License' },
  },
  'vanilla-game': { built: '게임 빌드 완료: dist/ 생성됨', shows: () => ({ text: /점수:\s*0/ }) },
  'edu-app-standard': { built: '생태계 표준 교육앱 빌드 완료: dist/ 생성됨', shows: (name) => ({ role: 'heading', name }) },
  'edu-lesson': { built: '교실 학습지 앱 빌드 완료: dist/ 생성됨', shows: (name) => ({ role: 'heading', name }) },
  'go-api': { needsGo: true },
};

export const GO_MISSING = 'Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로 설치할 수 있습니다';

// The folders a fresh Debian account searches, in its order.
const SYSTEM_PATH = ['/usr/local/sbin', '/usr/local/bin', '/usr/sbin', '/usr/bin', '/sbin', '/bin'];

/**
 * PATH as a fresh account has it once scripts/setup ran: the system's folders and the folder of
 * the Node.js these tests run with (setup keeps a Node.js found elsewhere), nothing a developer
 * or an earlier test added, so no stand-in npm, pnpm or go can answer.
 */
export function machinePath() {
  const nodeDir = path.dirname(process.execPath);
  const dirs = SYSTEM_PATH.includes(nodeDir) ? SYSTEM_PATH : [nodeDir, ...SYSTEM_PATH];
  return dirs.filter((dir) => !dir.startsWith(os.tmpdir())).join(':');
}

/** Whether `program` is on `pathList` (an executable file in one of its folders). */
function onPath(program, pathList) {
  return pathList.split(':').some((dir) => {
    try {
      return statSync(path.join(dir, program)).isFile();
    } catch {
      return false;
    }
  });
}

const gitIn = (cwd, ...args) =>
  execFileSync('git', args, { cwd, encoding: 'utf8', env: { ...process.env, GIT_CONFIG_NOSYSTEM: '1' } }).trim();

async function call(target, moduleId, operation, payload) {
  const reply = await invoke(target, moduleId, operation, JSON.stringify(payload));
  assert.equal(reply.status, 200, reply.body);
  const body = JSON.parse(reply.body);
  assert.ok(body.ok, `${moduleId}/${operation}: ${reply.body}`);
  return JSON.parse(body.value);
}

// How "에디터 정보" names each mode that confines commands.
const MODE_NAMES = { landlock: '커널 격리 (Landlock)', bubblewrap: '격리 실행 (bubblewrap)' };

/**
 * The journey of template `id` as one describe, each step its own test; a step after a failed one
 * is skipped (it would only fail for the same reason). `sandbox` forces a confinement mode
 * ('bubblewrap'); `narrow` also takes the build, check and deploy screens at 1024×768.
 */
export function templatePathJourney(id, { name, slug, sandbox, narrow = false } = {}) {
  const expected = TEMPLATES[id];
  assert.ok(expected, `unknown template ${id}`);
  const label = sandbox ? `${id}-${sandbox}` : id;
  const projectName = name ?? `${id} 수업`;
  const projectSlug = slug ?? `path-${label}`;
  const pathList = machinePath();

  describe(`the ${id} template from 새 프로젝트 to the market${sandbox ? ` (${sandbox})` : ''}`, () => {
    const sim = useSimulator();
    const platform = {};
    before(async () => {
      platform.deviceToken = await deviceToken(sim);
    });
    const session = useEditorSession({
      editor: devEditorPath,
      prepareHome(home) {
        // No .gitconfig and no XDG one: a fresh account, so the Git tab must ask who commits.
        mkdirSync(path.join(home, '.config'), { recursive: true });
        return {
          PATH: pathList,
          GIT_CONFIG_NOSYSTEM: '1',
          XDG_CONFIG_HOME: path.join(home, '.config'),
          TAVELUND_PLATFORM_SIM: sim.infoPath,
          TAVELUND_DEVICE_TOKEN: platform.deviceToken,
          // npm asks the registry for packages and nothing else.
          npm_config_update_notifier: 'false',
          npm_config_fund: 'false',
          npm_config_audit: 'false',
          ...(sandbox ? { TAVELUND_SANDBOX: sandbox } : {}),
        };
      },
    });

    const s = { broken: null, problems: [] };
    const shot = async (step, viewport = WIDE) => {
      mkdirSync(artifacts, { recursive: true });
      if (viewport !== WIDE) await s.page.setViewportSize(viewport);
      await s.page.screenshot({ path: path.join(artifacts, `template-${label}-${step}${viewport === WIDE ? '' : `-${viewport.width}`}.png`) });
      if (viewport !== WIDE) await s.page.setViewportSize(WIDE);
    };
    const step = (title, body) =>
      it(title, async (t) => {
        if (s.broken) return t.skip(`an earlier step failed: ${s.broken}`);
        try {
          await body();
        } catch (error) {
          s.broken = title;
          if (s.page) await shot(`failed-${title.split(':')[0]}`).catch(() => {});
          throw error;
        }
      });
    // A tool's tab once the tool area is open, its "… 열기" button while it is folded away.
    const openTool = async (toolLabel) => {
      const tab = s.page.getByRole('tab', { name: toolLabel, exact: true });
      await tab.or(s.page.getByRole('button', { name: `${toolLabel} 열기`, exact: true })).first().click();
      await s.page.getByRole('tab', { name: toolLabel, exact: true, selected: true }).waitFor();
    };

    step('machine: only what setup installs, commands confined', async () => {
      for (const program of ['npm', 'node', 'git']) assert.ok(onPath(program, pathList), `${program} is on PATH`);
      assert.equal(onPath('pnpm', pathList), false, 'no pnpm: setup does not install it');
      assert.equal(onPath('go', pathList), false, 'no go: setup does not install it');
      // Landlock wherever the kernel offers it, bubblewrap where it does not or where forced.
      const confinement = await sandboxOf(session.target);
      if (sandbox) assert.equal(confinement.mode, sandbox, JSON.stringify(confinement));
      else assert.ok(confinement.mode in MODE_NAMES, JSON.stringify(confinement));
      assert.equal(confinement.weaker, false);

      // What the teacher sees of it: "에디터 정보" names the confinement in force.
      s.page = await session.browser.newPage({ viewport: WIDE });
      s.page.on('pageerror', (error) => s.problems.push(error.message));
      await s.page.goto(session.target.url);
      await s.page.getByRole('navigation', { name: '영역' }).getByRole('button', { name: '에디터 정보' }).click();
      const shown = s.page.getByTestId('about-sandbox');
      await shown.filter({ hasText: MODE_NAMES[confinement.mode] }).waitFor();
      await shot('editor-info');
      await s.page.getByRole('navigation', { name: '영역' }).getByRole('button', { name: '프로젝트' }).click();
    });

    step('create: 새 프로젝트 with the template picked', async () => {
      await s.page.getByRole('button', { name: /새 프로젝트$/ }).first().click();
      const dialog = s.page.getByRole('dialog', { name: '새 프로젝트 만들기' });
      await dialog.locator(`input[name=template][value="${id}"]`).check();
      await dialog.getByLabel('프로젝트 이름').fill(projectName);
      await dialog.getByLabel('프로젝트 식별자 (slug)').fill(projectSlug);
      await shot('create-dialog');
      await dialog.getByRole('button', { name: '만들기' }).click();
      await dialog.waitFor({ state: 'detached' });
      await s.page.getByRole('tree', { name: '파일' }).waitFor();
      const projects = await call(session.target, 'workspace', 'listProjects', {});
      const project = projects.find((p) => p.slug === projectSlug);
      assert.ok(project, JSON.stringify(projects));
      assert.equal(project.template, id);
      s.folder = project.path;
      assert.ok(existsSync(s.folder), s.folder);
      await shot('created');
    });

    step('build: the suggested command in the 빌드 tab', async () => {
      await openTool('빌드');
      const panel = s.page.getByRole('region', { name: '빌드' });
      await s.page.waitForFunction(() => document.querySelector('[data-testid="build-command"]')?.value !== '');
      const command = await panel.getByTestId('build-command').inputValue();
      await panel.getByRole('button', { name: '빌드', exact: true }).click();
      const summary = panel.getByTestId('build-summary');
      if (expected.needsGo) {
        assert.match(command, /^go build/);
        await summary.filter({ hasText: /^빌드 실패 · / }).waitFor({ timeout: 60_000 });
        assert.equal(await panel.getByTestId('build-reason').locator('p').textContent(), GO_MISSING);
        assert.match(await panel.getByTestId('build-output').textContent(), /go: not found/);
      } else {
        assert.equal(command, 'npm run build');
        // A template with dependencies installs them from the registry first: minutes at worst.
        await summary.filter({ hasText: /^빌드 완료 · / }).waitFor({ timeout: expected.installs ? 150_000 : 60_000 });
        const output = await panel.getByTestId('build-output').textContent();
        if (expected.built instanceof RegExp) assert.match(output, expected.built);
        else assert.ok(output.includes(expected.built), output);
        if (expected.installs) assert.match(output, /npm ci/);
        assert.ok(existsSync(path.join(s.folder, 'dist', 'index.html')), 'dist/index.html was made');
      }
      await shot('build');
      if (narrow) await shot('build', NARROW);
    });

    if (expected.needsGo) {
      // A server has no page to show: the preview lists the project's files.
      step('preview: the files of a server project in the 미리보기 tab', async () => {
        await openTool('미리보기');
        const frame = s.page.frameLocator('[data-testid="preview-frame"]');
        await frame.getByRole('link', { name: 'main.go' }).waitFor({ timeout: 30_000 });
        await frame.getByRole('link', { name: 'go.mod' }).waitFor();
        await shot('preview');
      });
    } else {
      step('preview: the built page in the 미리보기 tab', async () => {
        await openTool('미리보기');
        const previewUrl = await s.page.getByTestId('preview-address').filter({ hasText: /^http:\/\/127\.0\.0\.1:\d+\/$/ }).textContent();
        const frame = s.page.frameLocator('[data-testid="preview-frame"]');
        const shows = expected.shows(projectName);
        if (shows.role) await frame.getByRole(shows.role, { name: shows.name }).first().waitFor({ timeout: 30_000 });
        else await frame.getByText(shows.text).first().waitFor({ timeout: 30_000 });
        // The frame shows the build output, titled with the project's name.
        const page = s.page.frames().find((f) => f.url().startsWith(previewUrl));
        assert.ok(page, `a frame at ${previewUrl}`);
        assert.equal(await page.title(), projectName);
        await shot('preview');
      });
    }

    step('check: 배포 전 검사', async () => {
      await openTool('배포 전 검사');
      const panel = s.page.getByTestId('publish-check');
      await panel.getByRole('button', { name: /검사 시작|다시 검사/ }).click();
      const verdict = panel.getByTestId('publish-verdict');
      const passed = panel.locator('[data-testid=publish-verdict][data-tone=ok]');
      if (expected.needsGo) {
        // Nothing could be built: the check says so with how to get Go (in its original words
        // for now), and "빌드하고 다시 검사" tells the same in the teacher's.
        await verdict.waitFor({ timeout: 60_000 });
        assert.equal(await verdict.getAttribute('data-tone'), 'blocked');
        assert.ok((await panel.getByTestId('publish-message').textContent()).includes(GO_MISSING));
        await panel.getByTestId('build-and-check').click();
        const failure = panel.getByTestId('build-and-check-failure');
        await failure.waitFor({ timeout: 60_000 });
        assert.equal(await failure.locator('p').textContent(), `빌드하지 못했습니다. ${GO_MISSING}`);
        await failure.scrollIntoViewIfNeeded();
      } else if (expected.provenance) {
        const { files, license, source, author, attribution } = expected.provenance;
        await verdict.getByText('출처나 라이선스를 확인해야 하는 파일이 있습니다').waitFor({ timeout: 60_000 });
        await shot('check-needs-provenance');
        await panel.getByTestId('open-provenance').first().click();
        const provenance = panel.getByTestId('provenance-panel');
        const listed = await provenance.getByTestId('provenance-file').locator('option').allTextContents();
        assert.ok(listed.length > 0 && listed.every((file) => files.test(file)), listed.join(', '));
        for (const file of listed) {
          await provenance.getByTestId('provenance-file').selectOption(file);
          await provenance.getByTestId('provenance-license').selectOption({ label: license });
          await provenance.getByTestId('provenance-source').fill(source);
          await provenance.getByTestId('provenance-author').fill(author);
          await provenance.getByTestId('provenance-attribution').fill(attribution);
          await provenance.getByTestId('provenance-save').click();
          await provenance.getByTestId('provenance-saved').filter({ hasText: file }).waitFor();
        }
        await passed.waitFor({ timeout: 60_000 });
      } else {
        await passed.waitFor({ timeout: 60_000 });
      }
      if (!expected.needsGo) assert.match(await verdict.textContent(), /^\s*배포할 수 있습니다/);
      await shot('check');
      if (narrow) await shot('check', NARROW);
    });

    step('git: who commits, a commit, and a push of a feat/ branch', async () => {
      const bare = path.join(session.home, `${projectSlug}-remote.git`);
      gitIn(session.home, 'init', '-q', '--bare', bare);
      await openTool('Git');
      const panel = s.page.getByRole('region', { name: 'Git' });
      const form = panel.getByTestId('git-identity');
      await form.waitFor();
      await form.getByLabel('이름').fill('김선생');
      await form.getByLabel('이메일').fill('teacher@school.kr');
      await shot('git-identity');
      await form.getByRole('button', { name: '이름과 이메일 저장' }).click();
      await form.waitFor({ state: 'detached' });

      await panel.getByLabel('커밋 메시지').fill(`${projectName} 첫 버전`);
      await panel.getByRole('button', { name: '커밋' }).click();
      await panel.getByTestId('git-outcome').filter({ hasText: `커밋했습니다: ${projectName} 첫 버전` }).waitFor({ timeout: 60_000 });
      // The list of changes empties after the commit and the push form moves up with it: the
      // teacher reaches for the push button once the panel has settled.
      await panel.getByText('변경 사항이 없습니다. 모든 파일이 커밋되어 있습니다.').waitFor();
      assert.equal(gitIn(s.folder, 'log', '-1', '--format=%an <%ae>'), '김선생 <teacher@school.kr>');
      const committed = gitIn(s.folder, 'ls-tree', '-r', '--name-only', 'HEAD').split('\n');
      assert.ok(committed.includes('index.html') || committed.includes('main.go'), committed.join(', '));
      assert.ok(!committed.some((f) => f.startsWith('node_modules/')), 'installed dependencies are not committed');

      await panel.getByLabel('원격 저장소').fill(bare);
      const branch = await panel.getByLabel('브랜치').inputValue();
      assert.match(branch, /^feat\//);
      await panel.getByRole('button', { name: '올리기 (push)' }).click();
      await panel.getByTestId('git-outcome').filter({ hasText: `'${branch}' 브랜치를 ${bare}에 올렸습니다.` }).waitFor({ timeout: 60_000 });
      assert.equal(gitIn(bare, 'rev-parse', branch), gitIn(s.folder, 'rev-parse', 'HEAD'));
      await shot('git-pushed');
    });

    if (expected.needsGo) {
      step('deploy: stops at the build and says how to get Go', async () => {
        await openTool('배포');
        const panel = s.page.getByTestId('deploy-panel');
        await panel.getByTestId('deploy-link-state').filter({ hasText: /^.*연동됨/ }).waitFor();
        await panel.getByTestId('deploy-apps').getByRole('radio', { name: /우리 반 퀴즈/ }).check();
        await panel.getByTestId('deploy-start').click();
        const outcome = panel.getByTestId('deploy-outcome');
        await outcome.waitFor({ timeout: 60_000 });
        assert.ok((await outcome.textContent()).includes(GO_MISSING), await outcome.textContent());
        assert.equal((await simControl(sim, 'GET', 'deployments')).deployments.length, 0, 'nothing was uploaded');
        await outcome.scrollIntoViewIfNeeded();
        await shot('deploy');
        if (narrow) await shot('deploy', NARROW);
      });
    } else {
      step('pack: the deploy archive of the built project', async () => {
        const zip = path.join(session.home, `${projectSlug}.zip`);
        execFileSync(editorPath, ['pack', s.folder, zip], {
          env: { ...process.env, PATH: pathList, HOME: session.home, LOCALAPPDATA: session.home, USERPROFILE: session.home, XDG_CONFIG_HOME: path.join(session.home, '.config'), GIT_CONFIG_NOSYSTEM: '1', ...(sandbox ? { TAVELUND_SANDBOX: sandbox } : {}) },
          encoding: 'utf8',
        });
        const listing = execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).split('\n').filter(Boolean);
        assert.ok(listing.includes('index.html'), listing.join(', '));
        assert.ok(!listing.some((f) => f.startsWith('node_modules/') || f.startsWith('dist/')), 'the archive holds the build output alone');
      });

      step('deploy: 배포 to app 101, step by step', async () => {
        await openTool('배포');
        const panel = s.page.getByTestId('deploy-panel');
        await panel.getByTestId('deploy-link-state').filter({ hasText: /연동됨/ }).waitFor();
        await panel.getByTestId('deploy-apps').getByRole('radio', { name: /우리 반 퀴즈/ }).check();
        const held = await holdCalls(s.page, 'deployProject');
        await panel.getByTestId('deploy-start').click();
        const steps = panel.getByTestId('deploy-steps');
        await steps.locator('li[data-step="upload"]').filter({ hasText: '진행 중' }).waitFor();
        await shot('deploy-packing');
        await held.release();
        const outcome = panel.getByTestId('deploy-outcome');
        await outcome.filter({ hasText: '배포되었습니다' }).waitFor({ timeout: 60_000 });
        const live = (await simControl(sim, 'GET', 'deployments')).deployments.filter((d) => d.appId === 101);
        assert.equal(live.length, 1, JSON.stringify(live));
        assert.equal(await outcome.getByTestId('deploy-url').getAttribute('href'), live[0].url);
        s.seq = live[0].seq;
        await outcome.scrollIntoViewIfNeeded();
        await shot('deploy');
        if (narrow) await shot('deploy', NARROW);
      });

      step('market: 마켓에 등록, received for review', async () => {
        await call(session.target, 'auth', 'syncSession', await signInTeacher(sim));
        await openTool('마켓');
        const market = s.page.getByTestId('market');
        await market.getByRole('button', { name: '새로 고침', exact: true }).click();
        const card = market.getByTestId('market-deployment').first();
        await card.getByRole('heading', { name: `앱 101 · 배포 ${s.seq}번` }).waitFor({ timeout: 30_000 });
        await card.getByRole('button', { name: '마켓에 등록' }).click();
        const form = s.page.getByRole('form', { name: '마켓 등록 신청서' });
        assert.equal(await form.getByLabel('제목 (꼭 적어 주세요)').inputValue(), projectName);
        await form.getByLabel('설명').fill(`${projectName}: 수업에서 바로 쓰는 앱입니다.`);
        await form.getByLabel(/위 내용이 사실이며/).check();
        await shot('market-form');
        await form.getByRole('button', { name: '마켓에 등록' }).click();
        const receipt = card.getByTestId('market-receipt');
        await receipt.waitFor({ timeout: 60_000 });
        assert.equal((await receipt.getByTestId('market-status').textContent()).trim(), '심사 대기');
        const { submissions } = await simControl(sim, 'GET', 'submissions');
        assert.equal(submissions.length, 1, JSON.stringify(submissions));
        await receipt.scrollIntoViewIfNeeded();
        await shot('market');
      });
    }

    step('no page errors on the way', async () => {
      assert.deepEqual(s.problems, []);
      await s.page.close();
    });
  });
}
