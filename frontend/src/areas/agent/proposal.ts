// What the AI helper shows for a proposed command and its outcome, apart from how it is drawn.
import { InvokeError } from '../../api/invoke';
import type { ApproveResult, CommandDecision } from './api';

export type ProposalState =
  | { status: 'running' }
  | { status: 'refused'; output: string }
  | { status: 'done'; output: string; failed: boolean };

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
