// Pure rules of the "마켓" panel: reading the back end's replies without trusting their shape,
// turning the market module's answer about one deployment into the state the teacher sees, the
// Korean words of the review statuses, and the facts of a receipt.
import type { DeploymentRecord, Receipt, RegistrationReply, StoredRegistration, SubmitReply } from './api';

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const whole = (v: unknown): number | null => (typeof v === 'number' && Number.isSafeInteger(v) ? v : null);

/** A receipt as the back end wrote it, or null when it is not one. */
export function readReceipt(value: unknown): Receipt | null {
  if (!isObject(value) || typeof value.submissionId !== 'string' || value.submissionId === '') return null;
  const notice = text(value.deploymentNotice);
  return {
    submissionId: value.submissionId,
    artifactId: text(value.artifactId),
    fileName: text(value.fileName),
    size: whole(value.size) ?? 0,
    sha256: text(value.sha256),
    status: text(value.status),
    submittedAt: text(value.submittedAt),
    deploymentLinked: value.deploymentLinked === true,
    ...(notice ? { deploymentNotice: notice } : {}),
  };
}

function readStoredRegistrations(value: unknown): Record<string, StoredRegistration> | undefined {
  if (!isObject(value)) return undefined;
  // Built with fromEntries: an account keyed "__proto__" becomes an own entry, not the prototype.
  return Object.fromEntries(
    Object.entries(value)
      .filter((entry): entry is [string, Record<string, unknown>] => isObject(entry[1]))
      .map(([account, reg]) => [
        account,
        {
          state: text(reg.state),
          submissionId: text(reg.submissionId),
          fileName: text(reg.fileName),
          size: whole(reg.size) ?? 0,
          updatedAt: text(reg.updatedAt),
          ...(reg.receipt !== undefined ? { receipt: reg.receipt } : {}),
        },
      ]),
  );
}

/** The recorded deployments of `listDeployments`, newest first; null when the reply is not one. */
export function readDeployments(value: unknown): DeploymentRecord[] | null {
  if (!isObject(value) || !Array.isArray(value.deployments)) return null;
  const out: DeploymentRecord[] = [];
  for (const d of value.deployments) {
    if (!isObject(d)) continue;
    const appId = whole(d.appId);
    const seq = whole(d.seq);
    // Only a record the market module can address (appId and seq above 0) can be registered.
    if (appId === null || seq === null || appId <= 0 || seq <= 0) continue;
    out.push({
      slug: text(d.slug),
      appId,
      seq,
      digest: text(d.digest),
      artifactSha256: text(d.artifactSha256),
      url: text(d.url),
      deployedAt: text(d.deployedAt),
      market: readStoredRegistrations(d.market),
    });
  }
  return out;
}

/** The answer of `getDeploymentRegistration`, or null when the reply is not one. */
export function readRegistration(value: unknown): RegistrationReply | null {
  if (!isObject(value) || typeof value.signedIn !== 'boolean') return null;
  return {
    receipt: readReceipt(value.receipt),
    recorded: value.recorded === true,
    signedIn: value.signedIn,
    ...(typeof value.account === 'string' ? { account: value.account } : {}),
    inFlight: value.inFlight === true,
    canLink: value.canLink === true,
    canResubmit: value.canResubmit === true,
    withdrawn: value.withdrawn === true,
    stale: value.stale === true,
  };
}

/** The answer of `submitProject` and `updateDeploymentSubmission`, or null when it holds no receipt. */
export function readSubmitReply(value: unknown): SubmitReply | null {
  if (!isObject(value)) return null;
  const receipt = readReceipt(value.receipt);
  if (!receipt) return null;
  return {
    success: value.success === true,
    receipt,
    ...(typeof value.account === 'string' ? { account: value.account } : {}),
    ...(value.alreadySubmitted === true ? { alreadySubmitted: true } : {}),
  };
}

export const readCanSubmit = (value: unknown): boolean => isObject(value) && value.canSubmit === true;

/** The teacher-facing state of one deployment's registration. */
export type RegistrationState =
  | { kind: 'signedOut' }
  | { kind: 'notRecorded' }
  | { kind: 'inFlight' }
  | { kind: 'withdrawn' }
  /** Not submitted; `interrupted` when an earlier attempt left ids behind (a retry resumes it). */
  | { kind: 'notSubmitted'; interrupted: boolean }
  | { kind: 'submitted'; receipt: Receipt; canLink: boolean; canResubmit: boolean }
  /** The market could not be reached: the stored receipt, which may be old (a link is never offered then). */
  | { kind: 'stale'; receipt: Receipt; canResubmit: boolean };

/**
 * The state shown for a deployment, from the market module's answer and the record's stored
 * registration for that account (which alone tells an interrupted attempt from none).
 */
export function registrationState(reply: RegistrationReply, stored?: StoredRegistration): RegistrationState {
  if (!reply.signedIn) return { kind: 'signedOut' };
  if (!reply.recorded) return { kind: 'notRecorded' };
  if (reply.inFlight) return { kind: 'inFlight' };
  if (reply.withdrawn) return { kind: 'withdrawn' };
  if (reply.receipt) {
    if (reply.stale) return { kind: 'stale', receipt: reply.receipt, canResubmit: reply.canResubmit === true };
    return { kind: 'submitted', receipt: reply.receipt, canLink: reply.canLink === true, canResubmit: reply.canResubmit === true };
  }
  return { kind: 'notSubmitted', interrupted: stored?.state === 'pending' && stored.submissionId !== '' };
}

/** Whether "마켓에 등록" is offered in a state. */
export const canSubmitIn = (state: RegistrationState): boolean => state.kind === 'notSubmitted' || state.kind === 'withdrawn';

export interface StatusWord {
  /** The review status as the relay writes it ("" when unknown). */
  status: string;
  label: string;
  icon: string;
  /** What it means for the teacher. */
  meaning: string;
}

const STATUS_WORDS: Record<string, Omit<StatusWord, 'status'>> = {
  pending: { label: '심사 대기', icon: 'fi-rr-hourglass-end', meaning: '마켓 심사를 기다리고 있습니다.' },
  in_review: { label: '심사 중', icon: 'fi-rr-search', meaning: '마켓에서 심사하고 있습니다.' },
  approved: { label: '승인됨', icon: 'fi-rr-check-circle', meaning: '심사를 통과해 마켓에 올라갔습니다.' },
  rejected: { label: '반려됨', icon: 'fi-rr-cross-circle', meaning: '심사에서 반려되었습니다. 고친 뒤 다시 신청할 수 있습니다.' },
  revision_requested: {
    label: '수정 요청',
    icon: 'fi-rr-edit',
    meaning: '심사에서 수정을 요청했습니다. 고친 뒤 다시 신청할 수 있습니다.',
  },
};

/** The Korean word, icon and meaning of a review status; an unknown one is named as received. */
export function statusWord(status: string): StatusWord {
  // Own keys only: a relay status such as "constructor" must not find the object's prototype.
  const known = Object.hasOwn(STATUS_WORDS, status) ? STATUS_WORDS[status] : undefined;
  if (known) return { status, ...known };
  const shown = status.trim() === '' ? '' : ` (${status.trim()})`;
  return { status: '', label: `알 수 없는 상태${shown}`, icon: 'fi-rr-interrogation', meaning: '마켓이 알려 준 상태를 이 에디터가 알지 못합니다.' };
}

/** A byte count the way a teacher reads it. */
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return '알 수 없음';
  if (bytes < 1024) return `${bytes}바이트`;
  const units = ['KB', 'MB', 'GB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value >= 100 ? Math.round(value) : value.toFixed(1)} ${units[unit]}`;
}

/** An RFC 3339 time in the teacher's words; a text that is not a time is shown as it came. */
export function formatTime(stamp: string): string {
  if (stamp.trim() === '') return '알 수 없음';
  const when = new Date(stamp);
  if (Number.isNaN(when.getTime()) || !/^\d{4}-\d{2}-\d{2}T/.test(stamp)) return stamp;
  return when.toLocaleString('ko-KR', { dateStyle: 'medium', timeStyle: 'short' });
}

/** How a deployment is named on screen. */
export const deploymentName = (ref: { appId: number; seq: number }) => `앱 ${ref.appId} · 배포 ${ref.seq}번`;

/** The deployments that are not the newest of their app (a link to them is refused as outdated). */
export function olderDeployments(records: readonly DeploymentRecord[]): Set<string> {
  const newest = new Map<number, number>();
  for (const r of records) newest.set(r.appId, Math.max(newest.get(r.appId) ?? 0, r.seq));
  const out = new Set<string>();
  for (const r of records) if (r.seq < (newest.get(r.appId) ?? 0)) out.add(deploymentKey(r));
  return out;
}

export const deploymentKey = (ref: { appId: number; seq: number }) => `${ref.appId}/${ref.seq}`;
