import { describe, expect, it, vi } from 'vitest';
import { InvokeError } from '../../../api/invoke';
import { createKeptStore } from '../../../ui/common/keptState';
import {
  BuildStepError,
  choiceProblem,
  initialChoice,
  outcomeOf,
  reviveChoice,
  runDeploy,
  stepSeconds,
  type DeployRun,
  type DeploySteps,
  type TargetChoice,
} from './deployRun';

const PUBLISHED = {
  success: true,
  published: true,
  url: 'https://platform.tavelund.test/apps/quiz/',
  target: 'tavelund',
  message: 'tavelund 배포가 완료되었습니다.',
  appId: 101,
  seq: 3,
  digest: 'sha256:' + 'd'.repeat(64),
  artifactSha256: 'a'.repeat(64),
};

const platform: TargetChoice = { ...initialChoice('quiz'), appId: 101 };

/** Steps whose calls succeed unless a test replaces them; time advances a second per call. */
function fakeSteps(over: Partial<DeploySteps> = {}): DeploySteps & { clock: number } {
  const steps: DeploySteps & { clock: number } = {
    clock: 0,
    inspect: vi.fn(async () => ({ ok: true as const })),
    freshness: vi.fn(async () => ({ needsBuild: true, message: '빌드 결과물(dist)이 없어 먼저 빌드합니다' })),
    build: vi.fn(async () => undefined),
    deploy: vi.fn(async () => PUBLISHED as unknown),
    now: (): number => (steps.clock += 1000),
    ...over,
  };
  return steps;
}

async function deploy(choice: TargetChoice, steps: DeploySteps) {
  const store = createKeptStore<DeployRun>('t', { kind: 'idle' }, {}, null);
  const seen: string[] = [];
  store.subscribe((run) => {
    if (run.kind !== 'idle') seen.push(run.steps.map((s) => `${s.id}:${s.status}`).join(' '));
  });
  await runDeploy(store, 'quiz', choice, steps);
  return { run: store.get(), seen };
}

describe('runDeploy', () => {
  it('builds when the output is missing or stale, inspects what was built, then packs and uploads', async () => {
    const steps = fakeSteps();
    const { run, seen } = await deploy(platform, steps);
    expect(seen).toEqual([
      'build:waiting inspect:waiting upload:waiting',
      'build:running inspect:waiting upload:waiting',
      'build:done inspect:waiting upload:waiting',
      'build:done inspect:running upload:waiting',
      'build:done inspect:done upload:waiting',
      'build:done inspect:done upload:running',
      'build:done inspect:done upload:done',
      'build:done inspect:done upload:done',
    ]);
    expect(run.kind === 'finished' && run.steps[0].note).toBe('빌드 결과물(dist)이 없어 먼저 빌드합니다');
    expect(steps.deploy).toHaveBeenCalledWith({ slug: 'quiz', target: 'tavelund', appId: 101 });
    expect(run.kind === 'finished' && run.outcome).toMatchObject({ tone: 'published', failure: null, result: { url: PUBLISHED.url, seq: 3 } });
    expect(run.kind === 'finished' && run.steps.map((s) => s.label)).toEqual(['빌드', '검사', '묶기·올리기']);
  });

  it('skips the build only when nothing changed since it, and for git always', async () => {
    const built = fakeSteps({ freshness: vi.fn(async () => ({ needsBuild: false, message: '' })) });
    const a = await deploy(platform, built);
    expect(built.build).not.toHaveBeenCalled();
    expect(a.run.kind !== 'idle' && a.run.steps[0]).toMatchObject({ status: 'skipped', note: expect.stringContaining('바뀐 파일이 없어') });

    const edited = fakeSteps({ freshness: vi.fn(async () => ({ needsBuild: true, message: '마지막 빌드 뒤에 바뀐 파일(index.html)이 있어 다시 빌드합니다' })) });
    const e = await deploy(platform, edited);
    expect(edited.build).toHaveBeenCalled();
    expect(e.run.kind !== 'idle' && e.run.steps[0].note).toMatch(/index\.html/);

    const unknown = fakeSteps({ freshness: vi.fn(async () => Promise.reject(new Error('x'))) });
    await deploy(platform, unknown);
    expect(unknown.build).toHaveBeenCalled();

    const git = fakeSteps({ deploy: vi.fn(async () => ({ success: true, published: true, target: 'git', message: '푸시되었습니다' })) });
    const b = await deploy({ ...platform, target: 'git', gitBranch: 'feat/quiz' }, git);
    expect(git.freshness).not.toHaveBeenCalled();
    expect(git.deploy).toHaveBeenCalledWith({ slug: 'quiz', target: 'git', appId: 0, gitRemote: 'origin', gitBranch: 'feat/quiz' });
    expect(b.run.kind !== 'idle' && b.run.steps.map((s) => s.status)).toEqual(['skipped', 'done', 'done']);
  });

  it('stops at a refused verdict: nothing is built or sent', async () => {
    const steps = fakeSteps({ inspect: vi.fn(async () => ({ ok: false as const, refused: true, text: '학생 식별자가 들어 있습니다', detail: null })) });
    const { run } = await deploy(platform, steps);
    expect(steps.deploy).not.toHaveBeenCalled();
    expect(run.kind === 'finished' && run.steps.map((s) => s.status)).toEqual(['done', 'failed', 'waiting']);
    expect(run.kind === 'finished' && run.outcome.tone).toBe('refused');
    expect(run.kind === 'finished' && run.outcome.failure?.text).toMatch(/^검사 결과: 학생 식별자가 들어 있습니다\. .*"배포 전 검사" 탭/);
  });

  it('stops at a failed build with its reason and the program\'s last lines', async () => {
    const steps = fakeSteps({ build: vi.fn(async () => Promise.reject(new BuildStepError('Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로 설치할 수 있습니다', '/bin/sh: 1: go: not found'))) });
    const { run } = await deploy(platform, steps);
    expect(steps.deploy).not.toHaveBeenCalled();
    expect(steps.inspect).not.toHaveBeenCalled();
    expect(run.kind === 'finished' && run.outcome.failure).toMatchObject({
      text: '배포하기 전에 빌드하지 못했습니다. Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로 설치할 수 있습니다',
      detail: '/bin/sh: 1: go: not found',
    });
  });

  it('shows both the result and the error a deploy answered together', async () => {
    const pushed = { success: false, published: false, target: 'git', message: 'git push 실패: ! [rejected] feat/quiz (fetch first)' };
    const steps = fakeSteps({ deploy: vi.fn(async () => Promise.reject(new InvokeError(pushed.message, JSON.stringify(pushed)))) });
    const { run } = await deploy({ ...platform, target: 'git', gitBranch: 'feat/quiz' }, steps);
    const outcome = run.kind === 'finished' ? run.outcome : null;
    expect(outcome?.tone).toBe('failed');
    expect(outcome?.result?.message).toBe(pushed.message);
    expect(outcome?.failure?.text).toMatch(/원격 저장소에 이 컴퓨터에 없는 새 내용이 있어/);
    expect(run.kind === 'finished' && run.steps[2].status).toBe('failed');
  });

  it('counts seconds per step and refuses a second run while one is going', async () => {
    let release!: (value: unknown) => void;
    const steps = fakeSteps({ deploy: vi.fn(() => new Promise((resolve) => (release = resolve))) });
    const store = createKeptStore<DeployRun>('t', { kind: 'idle' }, {}, null);
    const first = runDeploy(store, 'quiz', platform, steps);
    await vi.waitFor(() => expect(steps.deploy).toHaveBeenCalled());
    await runDeploy(store, 'quiz', platform, steps);
    expect(steps.inspect).toHaveBeenCalledTimes(1);
    const running = store.get();
    expect(running.kind).toBe('running');
    const upload = running.kind === 'running' ? running.steps[2] : null;
    expect(stepSeconds(upload!, upload!.startedAt! + 4_900)).toBe(4);
    release(PUBLISHED);
    await first;
    const done = store.get();
    expect(done.kind === 'finished' && done.steps.map((s) => stepSeconds(s, 0))).toEqual([1, 1, 1]);
  });
});

describe('outcomeOf', () => {
  const ctx = { target: 'tavelund' as const, branch: '', slug: 'quiz' };
  it.each([
    ['published', { ...PUBLISHED }, null, 'published', null],
    ['not published, no error', { ...PUBLISHED, success: false, published: false, message: 'tavelund 배포가 게시되지 않았습니다 (quota).' }, null, 'notPublished', null],
    ['a network failure with its result', { ...PUBLISHED, success: false, published: false, message: 'tavelund 배포 요청에 실패했습니다: timeout' }, 'timeout', 'failed', /인터넷 연결/],
    ['a refusal that came back from the deploy', null, '배포 아티팩트에서 비밀 키/토큰이 발견되어 배포가 차단되었습니다: 파일 a.js 에 민감 정보(x) 포함', 'refused', /"배포 전 검사" 탭/],
    ['no token', null, '유효하지 않은 기기 토큰입니다 (tvt_ 로 시작해야 함)', 'failed', /연동되어 있지 않습니다/],
    ['an unreadable reply', null, null, 'failed', /배포 결과를 읽을 수 없습니다/],
  ] as const)('%s', (_, result, error, tone, text) => {
    const outcome = outcomeOf(result as never, error, ctx);
    expect(outcome.tone).toBe(tone);
    if (text) expect(outcome.failure?.text).toMatch(text);
    else expect(outcome.failure).toBeNull();
  });

  it('never calls a result published when an error came with it', () => {
    expect(outcomeOf({ ...PUBLISHED }, 'boom', ctx).tone).toBe('failed');
  });
});

describe('choiceProblem', () => {
  it.each([
    ['tavelund, not linked', { target: 'tavelund', appId: 101 }, false, /연동되어 있지 않습니다/],
    ['tavelund, no app', { target: 'tavelund', appId: 0 }, true, /앱을 골라/],
    ['tavelund, ready', { target: 'tavelund', appId: 101 }, true, null],
    ['webhook, empty', { target: 'webhook', webhookUrl: ' ' }, false, /웹훅 주소를 입력/],
    ['webhook, not a web address', { target: 'webhook', webhookUrl: 'file:///etc/passwd' }, false, /https:\/\//],
    ['webhook, ready', { target: 'webhook', webhookUrl: 'https://hooks.school.kr/x' }, false, null],
    ['git, main', { target: 'git', gitBranch: 'main' }, false, /'main' 브랜치에는 바로 올릴 수 없습니다.*'feat\/quiz'/],
    ['git, refs/heads/Master', { target: 'git', gitBranch: 'refs/heads/Master' }, false, /바로 올릴 수 없습니다/],
    ['git, a refspec', { target: 'git', gitBranch: 'feat/a:main' }, false, /쓸 수 없는 글자/],
    ['git, an option as remote', { target: 'git', gitRemote: '--upload-pack=x' }, false, /- 로 시작할 수 없습니다/],
    ['git, ready', { target: 'git', gitBranch: 'feat/quiz' }, false, null],
  ] as const)('%s', (_, change, linked, expected) => {
    const problem = choiceProblem({ ...initialChoice('quiz'), ...change } as TargetChoice, linked, 'quiz');
    if (expected) expect(problem).toMatch(expected);
    else expect(problem).toBeNull();
  });
});

it('revives a stored choice without trusting it', () => {
  expect(reviveChoice({ target: 'ftp', appId: -1, gitBranch: 7 }, 'quiz')).toEqual(initialChoice('quiz'));
  expect(reviveChoice({ target: 'git', appId: 101, gitRemote: 'up', gitBranch: 'feat/x' }, 'quiz')).toMatchObject({ target: 'git', appId: 101, gitRemote: 'up', gitBranch: 'feat/x' });
});
