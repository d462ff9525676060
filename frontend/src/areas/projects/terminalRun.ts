// How one terminal run is shown: its state while running, and the summary, output and policy
// reason once the back end answered. Kept apart from the panel so the wording is tested.
import { InvokeError } from '../../api/invoke';
import type { TerminalResult } from './api';

/** The exit code the back end gives a command its policy refused without starting it. */
export const REFUSED_EXIT_CODE = 126;
const REFUSAL_PREFIX = '보안 정책상 차단된 위험 명령입니다: ';

export type RunState =
  | { kind: 'running'; startedAt: number }
  | { kind: 'finished'; result: TerminalResult }
  | { kind: 'failed'; message: string };

export interface TerminalRun {
  id: number;
  command: string;
  state: RunState;
}

export interface RunView {
  tone: 'running' | 'success' | 'failure' | 'refused';
  /** One line: what happened, the exit code and the duration. */
  summary: string;
  /** The command's output; empty for a refused command, whose message is the reason instead. */
  output: string;
  /** The policy's reason for a refused command, or the run's error text otherwise. */
  detail: string;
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
  return { kind: 'failed', message: reason instanceof Error ? reason.message : String(reason) };
}

export function isRefused(result: TerminalResult): boolean {
  return result.exitCode === REFUSED_EXIT_CODE && (result.error ?? '').startsWith(REFUSAL_PREFIX);
}

export function describeRun(state: RunState, now: number): RunView {
  switch (state.kind) {
    case 'running':
      return { tone: 'running', summary: `실행 중… ${formatDuration(now - state.startedAt)}`, output: '', detail: '' };
    case 'failed':
      return { tone: 'failure', summary: '실행하지 못했습니다', output: '', detail: state.message };
    case 'finished': {
      const r = state.result;
      const code = `종료 코드 ${r.exitCode}`;
      if (isRefused(r)) {
        return {
          tone: 'refused',
          summary: `보안 정책에 의해 차단됨 · ${code}`,
          output: '',
          detail: (r.error ?? '').slice(REFUSAL_PREFIX.length),
        };
      }
      const ok = r.exitCode === 0 && !r.error;
      return {
        tone: ok ? 'success' : 'failure',
        summary: `${ok ? '완료' : '실패'} · ${code} · ${formatDuration(r.durationMs)}`,
        output: r.output,
        detail: r.error ?? '',
      };
    }
  }
}
