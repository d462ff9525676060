import { describe, expect, it } from 'vitest';
import { InvokeError } from '../../../api/invoke';
import type { BuildResult } from './api';
import { approvalQuestion, buildStateFromError, describeBuild, formatBytes } from './buildRun';

const result = (over: Partial<BuildResult>): BuildResult => ({
  command: 'npm run build',
  success: false,
  output: '',
  durationMs: 2500,
  ...over,
});

const failed = (over: Partial<BuildResult>, error: string) =>
  describeBuild({ kind: 'finished', result: result(over), error }, 0);

describe('describeBuild', () => {
  it('counts the time while the build runs', () => {
    expect(describeBuild({ kind: 'running', command: 'x', startedAt: 1_000 }, 4_500)).toMatchObject({
      tone: 'running',
      summary: '빌드 중… 3.5초',
    });
  });

  it('shows the output and the build output of a successful build', () => {
    const artifacts = { distPath: '/p/dist', totalBytes: 2048, fileCount: 2, files: ['a.js', 'index.html'] };
    expect(describeBuild({ kind: 'finished', result: result({ success: true, output: 'ok\n', artifacts }), error: '' }, 0)).toEqual({
      tone: 'success',
      summary: '빌드 완료 · 2.5초',
      output: 'ok\n',
      reason: '',
      original: '',
      artifacts,
    });
  });

  it.each([
    [
      'a missing program, named from the shell',
      { output: '/bin/sh: 1: pnpm: not found\n', errorMessage: 'exit status 127' },
      'exit status 127',
      /^'pnpm' 프로그램을 찾을 수 없습니다/,
      'exit status 127',
    ],
    [
      'a script that failed',
      { output: 'SyntaxError', errorMessage: 'exit status 1' },
      'exit status 1',
      /^빌드 명령이 오류로 끝났습니다 \(종료 코드 1\)/,
      'exit status 1',
    ],
    [
      'no dist folder',
      { errorMessage: '빌드는 종료되었으나 산출물 검증 실패: 빌드 산출물(dist/)을 찾을 수 없습니다' },
      '빌드 산출물(dist/)을 찾을 수 없습니다',
      /결과물 폴더\(dist\/\)가 만들어지지 않았습니다/,
      '빌드는 종료되었으나 산출물 검증 실패: 빌드 산출물(dist/)을 찾을 수 없습니다',
    ],
    [
      'a refused command, with the policy’s reason',
      { errorMessage: '빌드 명령이 보안 정책에 의해 거절되었습니다: 위험 명령 패턴 검출로 즉시 차단되었습니다: rm -rf /' },
      '빌드 명령이 보안 정책에 의해 거절되었습니다',
      /^보안 정책이 이 빌드 명령을 막아 실행하지 않았습니다\. 이유: 위험 명령 패턴 검출로 즉시 차단되었습니다: rm -rf \//,
      '',
    ],
    [
      'the time limit',
      { errorMessage: 'signal: killed', durationMs: 180_200 },
      'signal: killed',
      /^빌드가 180초 안에 끝나지 않아 중단했습니다/,
      'signal: killed',
    ],
  ])('explains %s in Korean', (_, over, error, reason, original) => {
    const view = failed(over, error);
    expect(view.tone).toBe('failure');
    expect(view.summary).toMatch(/^빌드 실패 · /);
    expect(view.reason).toMatch(reason);
    expect(view.original).toBe(original);
    expect(view.artifacts).toBeNull();
  });

  it('treats a result that says success but came with an error as a failure', () => {
    expect(failed({ success: true }, 'exit status 2').tone).toBe('failure');
  });
});

describe('buildStateFromError', () => {
  it('keeps the result a failed build answered beside its error', () => {
    const state = buildStateFromError(new InvokeError('exit status 1', JSON.stringify(result({ output: 'boom' }))));
    expect(state).toMatchObject({ kind: 'finished', error: 'exit status 1', result: { output: 'boom' } });
  });

  it('says why when nothing could be run (a null result)', () => {
    const state = buildStateFromError(new InvokeError('추천할 수 있는 빌드 명령이 없습니다', 'null'));
    expect(state.kind).toBe('failed');
    expect(describeBuild(state, 0).reason).toMatch(/^빌드할 방법을 찾지 못했습니다/);
  });
});

it('formats sizes', () => {
  expect([0, 1023, 1024, 1536, 5 * 1024 * 1024].map(formatBytes)).toEqual(['0B', '1023B', '1.0KB', '1.5KB', '5.0MB']);
});

describe('the back end\'s failure explanation', () => {
  it('is shown as the reason, keyed by its code, with the run\'s own text kept', () => {
    const view = failed(
      {
        command: 'go build -o dist/app.exe .',
        output: '/bin/sh: 1: go: not found\n',
        errorMessage: 'exit status 127',
        failure: { code: 'missing-program', program: 'go', explanation: 'Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로 설치할 수 있습니다', outputTail: '/bin/sh: 1: go: not found' },
      },
      'exit status 127',
    );
    expect(view.reason).toBe('Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로 설치할 수 있습니다');
    expect(view.original).toBe('exit status 127');
    expect(view.output).toContain('go: not found');
  });
});

describe('a build that needs the teacher\'s yes', () => {
  const asked: BuildResult = {
    command: 'npm run build',
    success: false,
    output: '',
    durationMs: 0,
    errorMessage: '이 컴퓨터에서는 빌드를 실행하기 전에 선생님의 승인이 필요합니다: …',
    failure: { code: 'needs-approval', explanation: '이 컴퓨터에서는 명령을 격리해 실행할 수 없어, 실행 전에 확인이 필요합니다.', outputTail: '' },
  };

  it('is asked about, keyed by the code, with the command and the back end\'s reason', () => {
    expect(approvalQuestion({ kind: 'finished', result: asked, error: asked.errorMessage! })).toEqual({
      command: 'npm run build',
      reason: asked.failure!.explanation,
    });
    const other = { ...asked, failure: { ...asked.failure!, code: 'build-failed' } };
    expect(approvalQuestion({ kind: 'finished', result: other, error: '' })).toBeNull();
    expect(approvalQuestion({ kind: 'idle' })).toBeNull();
  });

  it('says nothing ran when the teacher said no, and is no failure', () => {
    const view = describeBuild({ kind: 'declined', command: 'npm run build' }, 0);
    expect(view).toMatchObject({ tone: 'idle', summary: '빌드하지 않았습니다 · 실행을 승인하지 않았습니다', reason: '' });
  });
});
