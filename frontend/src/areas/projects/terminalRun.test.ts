import { describe, expect, it } from 'vitest';
import { InvokeError } from '../../api/invoke';
import type { TerminalResult } from './api';
import { describeRun, formatDuration, stateFromError, wantsApproval } from './terminalRun';

const result = (over: Partial<TerminalResult>): TerminalResult => ({
  command: 'npm run build',
  output: '',
  exitCode: 0,
  cwd: '/p',
  durationMs: 1234,
  ...over,
});

describe('formatDuration', () => {
  it.each([
    [0, '0ms'],
    [999, '999ms'],
    [1000, '1.0초'],
    [1299, '1.2초'],
    [59_999, '59.9초'],
    [60_000, '1분 0초'],
    [125_400, '2분 5초'],
    [-5, '0ms'],
  ])('%d ms → %s', (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe('describeRun', () => {
  it('shows a running command with the time elapsed so far', () => {
    expect(describeRun({ kind: 'running', startedAt: 10_000 }, 13_500)).toMatchObject({
      tone: 'running',
      summary: '실행 중… 3.5초',
    });
  });

  it('shows output, exit code and duration of a finished run', () => {
    expect(describeRun({ kind: 'finished', result: result({ output: '정적 빌드 완료' }) }, 0)).toEqual({
      tone: 'success',
      summary: '완료 · 종료 코드 0 · 1.2초',
      output: '정적 빌드 완료',
      detail: '',
      original: '',
    });
    expect(
      describeRun({ kind: 'finished', result: result({ exitCode: 3, error: 'exit status 3', output: 'x' }) }, 0),
    ).toEqual({
      tone: 'failure',
      summary: '실패 · 종료 코드 3 · 1.2초',
      output: 'x',
      detail: '명령이 오류로 끝났습니다. 위 출력에서 원인을 확인해 주세요.',
      original: 'exit status 3 · 종료 코드 3',
    });
  });

  it.each([
    [
      'a missing program, named from the shell',
      { exitCode: 127, error: 'exit status 127', output: '/bin/sh: 1: pnpm: not found' },
      /^'pnpm' 프로그램을 찾을 수 없습니다\. 이 컴퓨터에 pnpm이\(가\) 설치되어/,
      '실패 · 종료 코드 127 · 1.2초',
    ],
    [
      'a missing program the shell did not name',
      { exitCode: 127, error: 'exit status 127', output: '' },
      /^실행할 프로그램을 찾을 수 없습니다/,
      '실패 · 종료 코드 127 · 1.2초',
    ],
    [
      'the time limit, as the back end says',
      { exitCode: 143, error: 'signal: terminated', durationMs: 60_004, timedOut: true },
      /^60초 제한 시간이 지나 중단했습니다\./,
      '중단됨 · 60초 제한 시간 초과',
    ],
    [
      'a command that stopped itself just before the limit',
      { exitCode: 143, error: 'signal: terminated', durationMs: 59_500 },
      /^명령이 끝나기 전에 중단되었습니다\.$/,
      '실패 · 종료 코드 143 · 59.5초',
    ],
    [
      'a stop before the time limit',
      { exitCode: 143, error: 'signal: terminated', durationMs: 2_000 },
      /^명령이 끝나기 전에 중단되었습니다\.$/,
      '실패 · 종료 코드 143 · 2.0초',
    ],
    [
      'a project folder that is gone',
      { exitCode: 1, error: 'chdir /p: no such file or directory', durationMs: 0 },
      /^명령을 실행할 프로젝트 폴더가 없습니다\./,
      '실패 · 종료 코드 1 · 0ms',
    ],
  ])('explains %s in Korean and keeps the original under 자세히', (_what, over, detail, summary) => {
    const view = describeRun({ kind: 'finished', result: result(over) }, 0);
    expect(view.tone).toBe('failure');
    expect(view.summary).toBe(summary);
    expect(view.detail).toMatch(detail);
    expect(view.original).toBe(`${over.error} · 종료 코드 ${over.exitCode}`);
  });

  it('tells a command the policy denied or the teacher declined apart from one that ran', () => {
    expect(describeRun({ kind: 'denied', reason: '위험 명령' }, 0)).toMatchObject({
      tone: 'refused',
      summary: '보안 정책에 의해 차단됨 · 실행하지 않았습니다',
      detail: '위험 명령',
    });
    expect(describeRun({ kind: 'declined' }, 0)).toMatchObject({ tone: 'declined', summary: '실행하지 않았습니다 · 선생님이 취소함' });
  });

  it('shows a refused command with its policy reason and exit code 126, not the message twice', () => {
    const message = '보안 정책상 차단된 위험 명령입니다: 위험 명령 패턴 검출로 즉시 차단되었습니다: shutdown';
    const refused = result({ exitCode: 126, output: message, error: message, durationMs: 0 });
    expect(describeRun({ kind: 'finished', result: refused }, 0)).toEqual({
      tone: 'refused',
      summary: '보안 정책에 의해 차단됨 · 종료 코드 126',
      output: '',
      detail: '위험 명령 패턴 검출로 즉시 차단되었습니다: shutdown',
      original: '',
    });
    // A program that itself exits with 126 is an ordinary failure.
    expect(describeRun({ kind: 'finished', result: result({ exitCode: 126, error: 'exit status 126' }) }, 0).tone).toBe(
      'failure',
    );
  });
});

describe('a command the back end would not start', () => {
  const approval = '선생님의 승인이 필요한 명령입니다: 허용 목록에 없는 명령입니다.';
  const denial = '보안 정책상 차단된 위험 명령입니다: 위험 명령 패턴 검출로 즉시 차단되었습니다: rm';
  const notStarted = (message: string) => result({ exitCode: 126, output: message, error: message, durationMs: 0 });

  it.each([
    ['sent without a yes: the back end wants the teacher asked', notStarted(approval), false, 'approval', approval],
    ['sent with the yes: only the policy refuses then', notStarted(approval), true, 'refused', approval],
    ['a policy refusal keeps its own look, yes or not', notStarted(denial), false, 'refused', '위험 명령 패턴 검출로 즉시 차단되었습니다: rm'],
    ['a program exiting 126 by itself ran', result({ exitCode: 126, error: 'exit status 126', output: 'sh: 1: ./x: Permission denied' }), false, 'failure', null],
  ])('%s', (_what, r, approved, tone, detail) => {
    const state = { kind: 'finished' as const, result: r, approved };
    const view = describeRun(state, 0);
    expect(view.tone).toBe(tone);
    expect(wantsApproval(state)).toBe(tone === 'approval');
    if (detail !== null) expect(view.detail).toBe(detail);
    if (tone === 'approval') expect(view.summary).toBe('실행하지 않았습니다 · 선생님의 승인이 필요합니다');
    if (tone !== 'failure') expect(view.output).toBe('');
  });
});

describe('stateFromError', () => {
  it('keeps the result that came with the error, else shows the explained message', () => {
    const refused = JSON.stringify(result({ exitCode: 126, error: 'e' }));
    expect(stateFromError(new InvokeError('e', refused))).toMatchObject({ kind: 'finished', result: { exitCode: 126 } });
    expect(stateFromError(new InvokeError('미등록 모듈입니다: x', undefined, 'ErrUnknownModule'))).toEqual({
      kind: 'failed',
      message: expect.stringContaining('모듈 ID를 확인해 주세요'),
      detail: null,
    });
    expect(stateFromError(new InvokeError('boom', 'not json'))).toEqual({ kind: 'failed', message: 'boom', detail: null });
  });
});
