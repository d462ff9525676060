// What the AI helper shows for a proposed command and its outcome, apart from how it is drawn.
import { InvokeError } from '../../api/invoke';
import type { ApproveResult, CommandDecision } from './api';

export type ProposalState =
  | { status: 'running' }
  | { status: 'refused'; output: string }
  /** `outputLost`: the command ran in an earlier session, whose output was not kept. */
  | { status: 'done'; output: string; failed: boolean; outputLost?: boolean };

export type VerdictTone = 'denied' | 'allowed' | 'approval';

/** The verdict of the command policy in the teacher's words. A denial outweighs everything. */
export function verdictOf(decision: CommandDecision): { label: string; tone: VerdictTone } {
  if (decision.denied) return { label: '거부됨', tone: 'denied' };
  if (decision.allowed) return { label: '허용됨', tone: 'allowed' };
  return { label: '승인 필요', tone: 'approval' };
}

/** 실행 stays off for a denied command: the policy's no is not the teacher's to override. */
export const canRun = (decision: CommandDecision) => !decision.denied;

export const canSend = (prompt: string, busy: boolean) => !busy && prompt.trim() !== '';

export const canRegister = (name: string, endpoint: string) => name.trim() !== '' && endpoint.trim() !== '';

export function errorText(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

/** A failed agent run comes back as a system notice in the history, so it needs no toast. */
export function sendFailureNeedsToast(reason: unknown): boolean {
  return !(reason instanceof InvokeError && reason.hasResult);
}

/** The card's state once the back end answered the teacher's decision. */
export function settledState(approved: boolean, result: ApproveResult): ProposalState {
  return approved ? { status: 'done', output: result.output, failed: result.error } : { status: 'refused', output: result.output };
}

/** The card's state when the decision's call failed: whatever output came with it, then why. */
export function failedState(reason: unknown): ProposalState {
  const carried = reason instanceof InvokeError && reason.hasResult ? (reason.result as { output?: string } | null) : undefined;
  return { status: 'done', output: `${carried?.output ?? ''}${errorText(reason)}`, failed: true };
}

/** Where a proposal's outcome is kept: its conversation and its message. */
export const outcomeKey = (slug: string, messageId: string) => `${slug}/${messageId}`;

/**
 * What is kept of the outcomes across a restart. A command's output may hold anything it printed
 * (a key in a config file, a pupil's name), so only whether it ran and failed is written down.
 */
export function storedOutcomes(outcomes: Readonly<Record<string, ProposalState>>): Record<string, ProposalState> {
  const kept: Record<string, ProposalState> = {};
  for (const [key, state] of Object.entries(outcomes)) {
    kept[key] = state.status === 'done' ? { status: 'done', output: '', failed: state.failed, outputLost: true } : state;
  }
  return kept;
}

/**
 * The outcomes after a restart. A command still running when the editor closed has an unknown
 * outcome: it is shown as such and never offered again, so it cannot run twice by accident.
 */
export function revivedOutcomes(stored: unknown): Record<string, ProposalState> | null {
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return null;
  const outcomes: Record<string, ProposalState> = {};
  for (const [key, value] of Object.entries(stored as Record<string, unknown>)) {
    const state = value as Partial<Record<string, unknown>> | null;
    if (!state || typeof state !== 'object') continue;
    if (state.status === 'refused') outcomes[key] = { status: 'refused', output: typeof state.output === 'string' ? state.output : '' };
    else if (state.status === 'done') outcomes[key] = { status: 'done', output: '', failed: state.failed === true, outputLost: true };
    else if (state.status === 'running') outcomes[key] = { status: 'done', output: INTERRUPTED, failed: true };
  }
  return outcomes;
}

export const INTERRUPTED = '명령을 실행하는 도중 에디터가 닫혀 결과를 알 수 없습니다. 필요하면 에이전트에게 다시 요청해 주세요.';

/** Enter sends the prompt; Shift+Enter makes a new line; nothing happens while Hangul is composed. */
export function sendsOnEnter(event: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'isComposing' | 'altKey' | 'ctrlKey' | 'metaKey'> & { keyCode?: number }): boolean {
  // keyCode 229 is the input method's own Enter (WebKit reports it without isComposing).
  if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return false;
  return !event.shiftKey && !event.altKey && !event.ctrlKey && !event.metaKey;
}
