import { describe, expect, it } from 'vitest';
import { InvokeError } from '../../api/invoke';
import type { CommandDecision } from './api';
import {
  canRegister, canRun, canSend, failedState, INTERRUPTED, revivedOutcomes, sendFailureNeedsToast, sendsOnEnter, settledState,
  storedOutcomes, verdictOf,
} from './proposal';

const decision = (allowed: boolean, denied: boolean): CommandDecision => ({
  allowed, denied, requiresApproval: !allowed && !denied, reason: '', command: 'pnpm build',
});

describe('the verdict of a proposed command', () => {
  it.each([
    [decision(true, false), '허용됨', 'allowed', true],
    [decision(false, false), '승인 필요', 'approval', true],
    [decision(false, true), '거부됨', 'denied', false],
    // A policy that both allows and denies has denied: the stricter answer is the one shown.
    [decision(true, true), '거부됨', 'denied', false],
  ])('%j reads %s and 실행 enabled is %s', (d, label, tone, runnable) => {
    expect(verdictOf(d)).toEqual({ label, tone });
    expect(canRun(d)).toBe(runnable);
  });
});

describe('what the teacher may submit', () => {
  it.each([
    ['빌드해 줘', false, true],
    ['  \n\t', false, false],
    ['', false, false],
    ['빌드해 줘', true, false],
  ])('sending %j while busy=%s is %s', (prompt, busy, allowed) => {
    expect(canSend(prompt, busy)).toBe(allowed);
  });

  it.each([
    ['학교 서버', 'https://agent.example', true],
    [' ', 'https://agent.example', false],
    ['학교 서버', '   ', false],
  ])('registering %j at %j is %s', (name, url, allowed) => {
    expect(canRegister(name, url)).toBe(allowed);
  });
});

describe('the outcome of a send or a decision', () => {
  it('leaves a failed agent run to the history but toasts every other failure', () => {
    expect(sendFailureNeedsToast(new InvokeError('에이전트 실행 실패', '{"id":"m1"}'))).toBe(false);
    expect(sendFailureNeedsToast(new InvokeError('연결 끊김'))).toBe(true);
    expect(sendFailureNeedsToast(new Error('boom'))).toBe(true);
  });

  it('shows a run as done (failed or not) and a refusal as its note', () => {
    expect(settledState(true, { output: 'ok\n', error: false })).toEqual({ status: 'done', output: 'ok\n', failed: false });
    expect(settledState(true, { output: 'err\n', error: true })).toEqual({ status: 'done', output: 'err\n', failed: true });
    expect(settledState(false, { output: '거절했습니다', error: false })).toEqual({ status: 'refused', output: '거절했습니다' });
  });

  it('keeps the output that came with a failed call before the explanation', () => {
    expect(failedState(new InvokeError('종료 코드 2', '{"output":"partial\\n"}'))).toEqual({
      status: 'done', output: 'partial\n종료 코드 2', failed: true,
    });
    expect(failedState(new InvokeError('시간 초과'))).toEqual({ status: 'done', output: '시간 초과', failed: true });
    expect(failedState(new InvokeError('이상한 결과', 'null'))).toEqual({ status: 'done', output: '이상한 결과', failed: true });
    expect(failedState('문자열 오류')).toEqual({ status: 'done', output: '문자열 오류', failed: true });
  });
});

describe('outcomes kept across a restart', () => {
  it('keep refusals and whether a command failed, never its output, and never offer an interrupted run again', () => {
    const stored = JSON.parse(JSON.stringify(storedOutcomes({
      'fraction/a': { status: 'refused', output: '사용자에 의해 명령 실행이 취소되었습니다.' },
      'fraction/b': { status: 'done', output: 'API_KEY=sk-secret', failed: false },
      'fraction/c': { status: 'running' },
    })));
    expect(JSON.stringify(stored)).not.toContain('sk-secret');
    expect(revivedOutcomes(stored)).toEqual({
      'fraction/a': { status: 'refused', output: '사용자에 의해 명령 실행이 취소되었습니다.' },
      'fraction/b': { status: 'done', output: '', failed: false, outputLost: true },
      'fraction/c': { status: 'done', output: INTERRUPTED, failed: true },
    });
    expect(revivedOutcomes('x')).toBeNull();
    expect(revivedOutcomes({ k: null, j: { status: 'odd' } })).toEqual({});
  });
});

describe('sendsOnEnter', () => {
  const key = (over: Partial<KeyboardEvent> & { keyCode?: number }) =>
    ({ key: 'Enter', shiftKey: false, isComposing: false, altKey: false, ctrlKey: false, metaKey: false, ...over }) as KeyboardEvent;
  it.each([
    ['Enter', key({}), true],
    ['Shift+Enter', key({ shiftKey: true }), false],
    ['Enter while composing Hangul', key({ isComposing: true }), false],
    ['the input method Enter (229)', key({ keyCode: 229 }), false],
    ['Ctrl+Enter', key({ ctrlKey: true }), false],
    ['another key', key({ key: 'a' }), false],
  ])('%s', (_name, event, expected) => {
    expect(sendsOnEnter(event)).toBe(expected);
  });
});
