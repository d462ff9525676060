// How one terminal run is shown: its state while running, and the summary, output and policy
// reason once the back end answered; a command the policy denies or the teacher declined never
// ran. Failures of the machine are told in Korean, the shell's own words kept for "자세히".
// Kept apart from the panel so the wording is tested.
import { InvokeError } from '../../api/invoke';
import { explainFailure, missingProgram, programNotFoundText, TERMINAL_TIME_LIMIT_SECONDS, TIME_LIMIT_TEXT } from '../../api/explanations';
import type { TerminalResult } from './api';

/** The exit code the back end gives a command its policy refused without starting it. */
export const REFUSED_EXIT_CODE = 126;
const REFUSAL_PREFIX = '보안 정책상 차단된 위험 명령입니다: ';

export type RunState =
  | { kind: 'checking' }
  | { kind: 'running'; startedAt: number }
  /** `approved`: the teacher said yes before it was sent; else the policy allowed it outright. */
  | { kind: 'finished'; result: TerminalResult; approved?: boolean }
  | { kind: 'denied'; reason: string }
  | { kind: 'declined' }
  | { kind: 'failed'; message: string; detail?: string | null };

export interface TerminalRun {
  id: number;
  command: string;
  state: RunState;
}

export interface RunView {
  tone: 'running' | 'success' | 'failure' | 'refused' | 'declined' | 'approval';
  /** One line: what happened, the exit code and the duration. */
  summary: string;
  /** The command's output; empty for a refused command, whose message is the reason instead. */
  output: string;
  /** The policy's reason for a refused command, or what went wrong in the teacher's words. */
  detail: string;
  /** The back end's own words behind `detail`, shown folded; empty when `detail` is them. */
  original: string;
}

export function formatDuration(ms: number): string {
  const value = Math.max(0, Math.floor(ms));
  if (value < 1000) return `${value}ms`;
  if (value < 60_000) return `${(Math.floor(value / 100) / 10).toFixed(1)}초`;
  return `${Math.floor(value / 60_000)}분 ${Math.floor((value % 60_000) / 1000)}초`;
}

export function isTerminalResult(value: unknown): value is TerminalResult {
  const r = value as Partial<TerminalResult> | null;
  return !!r && typeof r === 'object' && typeof r.exitCode === 'number' && typeof r.output === 'string';
}

/** The run's end state from a rejected call: a refused command still carries its result. */
export function stateFromError(reason: unknown): RunState {
  if (reason instanceof InvokeError && isTerminalResult(reason.result)) return { kind: 'finished', result: reason.result };
  if (reason instanceof InvokeError) return { kind: 'failed', message: reason.message, detail: reason.detail };
  return { kind: 'failed', message: reason instanceof Error ? reason.message : String(reason) };
}

/** A command the back end ended once its time was up, as the back end says. */
export function stoppedByTimeLimit(result: TerminalResult): boolean {
  return result.timedOut === true;
}

/** What went wrong with a failed run, in the teacher's words, and the original text. */
export function explainRunFailure(result: TerminalResult): { detail: string; original: string } {
  const error = result.error ?? '';
  const original = error ? `${error} · 종료 코드 ${result.exitCode}` : `종료 코드 ${result.exitCode}`;
  if (stoppedByTimeLimit(result)) {
    return {
      detail: `${TIME_LIMIT_TEXT} 오래 걸리는 명령(개발 서버처럼 계속 실행되는 명령)은 터미널에서 끝나지 않습니다.`,
      original,
    };
  }
  // The shell names the missing program in the output, not in the error.
  if (result.exitCode === 127) return { detail: programNotFoundText(missingProgram(result.output)), original };
  const explained = explainFailure(error || null);
  if (explained.detail !== null) return { detail: explained.text, original };
  if (/^exit status \d+$/.test(error)) {
    return { detail: `명령이 오류로 끝났습니다. 위 출력에서 원인을 확인해 주세요.`, original };
  }
  return { detail: error, original: '' };
}

export function isRefused(result: TerminalResult): boolean {
  return result.exitCode === REFUSED_EXIT_CODE && (result.error ?? '').startsWith(REFUSAL_PREFIX);
}

/**
 * The back end answered without starting the command: exit code 126, nothing run, and its message
 * as both output and error. A program that itself exits with 126 reports "exit status 126".
 */
export function refusedBeforeStart(result: TerminalResult): boolean {
  return result.exitCode === REFUSED_EXIT_CODE && !!result.error && result.error === result.output && result.durationMs === 0;
}

/**
 * A command sent without the teacher's yes that the back end would not start: the policy had
 * allowed it, so the back end wants the teacher asked (a computer that cannot confine commands
 * asks about every one). Decided from what was sent, never from the message's words.
 */
export function wantsApproval(state: RunState): boolean {
  return state.kind === 'finished' && !state.approved && refusedBeforeStart(state.result) && !isRefused(state.result);
}

export function describeRun(state: RunState, now: number): RunView {
  switch (state.kind) {
    case 'checking':
      return { tone: 'running', summary: '보안 정책을 확인하는 중…', output: '', detail: '', original: '' };
    case 'running':
      return { tone: 'running', summary: `실행 중… ${formatDuration(now - state.startedAt)}`, output: '', detail: '', original: '' };
    case 'denied':
      return { tone: 'refused', summary: '보안 정책에 의해 차단됨 · 실행하지 않았습니다', output: '', detail: state.reason, original: '' };
    case 'declined':
      return { tone: 'declined', summary: '실행하지 않았습니다 · 선생님이 취소함', output: '', detail: '', original: '' };
    case 'failed':
      return { tone: 'failure', summary: '실행하지 못했습니다', output: '', detail: state.message, original: state.detail ?? '' };
    case 'finished': {
      const r = state.result;
      const code = `종료 코드 ${r.exitCode}`;
      if (wantsApproval(state)) {
        return { tone: 'approval', summary: '실행하지 않았습니다 · 선생님의 승인이 필요합니다', output: '', detail: r.error ?? '', original: '' };
      }
      // Refused after the teacher's yes: only the policy can still say no.
      if (isRefused(r) || refusedBeforeStart(r)) {
        return {
          tone: 'refused',
          summary: `보안 정책에 의해 차단됨 · ${code}`,
          output: '',
          detail: isRefused(r) ? (r.error ?? '').slice(REFUSAL_PREFIX.length) : (r.error ?? ''),
          original: '',
        };
      }
      const ok = r.exitCode === 0 && !r.error;
      if (ok) return { tone: 'success', summary: `완료 · ${code} · ${formatDuration(r.durationMs)}`, output: r.output, detail: '', original: '' };
      const why = explainRunFailure(r);
      const summary = stoppedByTimeLimit(r)
        ? `중단됨 · ${TERMINAL_TIME_LIMIT_SECONDS}초 제한 시간 초과`
        : `실패 · ${code} · ${formatDuration(r.durationMs)}`;
      return { tone: 'failure', summary, output: r.output, ...why };
    }
  }
}
