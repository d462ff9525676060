// The panel's work and where its outcome is kept. Both live in page-wide stores per project, not in
// the panel, so a submission keeps going (and its receipt stays) while the teacher looks at
// another tool, and a late answer for a project that is no longer shown lands in its own store.
import { InvokeError, explainFailure, messageOf } from '../../../api/invoke';
import { keptStore, type KeptStore } from '../../../ui/common/keptState';
import { marketCalls, type DeploymentRecord, type DeploymentRef, type MarketCalls, type Receipt, type RegistrationReply, type UpdateAction } from './api';
import { deploymentKey, readCanSubmit, readDeployments, readRegistration, readSubmitReply } from './registration';
import { submitPayload, type SubmitForm } from './submitForm';

export interface Failure {
  text: string;
  detail: string | null;
}

export type RegistrationEntry =
  | { kind: 'loading' }
  | { kind: 'ready'; reply: RegistrationReply }
  | { kind: 'failed'; failure: Failure };

export interface Overview {
  loading: boolean;
  /** null until the readiness is known. */
  canSubmit: boolean | null;
  deployments: DeploymentRecord[] | null;
  failure: Failure | null;
  /** Deployment key → what the market module said about it. */
  registrations: Record<string, RegistrationEntry>;
}

export type ActionKind = 'submit' | UpdateAction;

export type ActionState =
  | { kind: 'running'; action: ActionKind; startedAt: number }
  | { kind: 'done'; action: ActionKind; receipt: Receipt; alreadySubmitted: boolean; finishedAt: number }
  | { kind: 'failed'; action: ActionKind; failure: Failure; followUp: FollowUp; finishedAt: number };

export interface MarketStores {
  overview: KeptStore<Overview>;
  /** Deployment key → the last submission, link or resubmission started from this screen. */
  actions: KeptStore<Record<string, ActionState>>;
}

export const EMPTY_OVERVIEW: Overview = { loading: false, canSubmit: null, deployments: null, failure: null, registrations: {} };

export const UNREADABLE_TEXT = '마켓 응답을 읽을 수 없습니다. 편집기를 다시 시작한 뒤 다시 시도해 주세요.';

export function marketStores(slug: string): MarketStores {
  return {
    overview: keptStore<Overview>(`market.overview.${slug}`, EMPTY_OVERVIEW),
    actions: keptStore<Record<string, ActionState>>(`market.actions.${slug}`, {}),
  };
}

export function failureOf(reason: unknown): Failure {
  if (reason instanceof InvokeError) return { text: reason.message, detail: reason.detail };
  return explainFailure(messageOf(reason));
}

/**
 * What the screen does after a failed submission or update, from the back end's message (shown as
 * it is): point at the sign-in, or read the deployment's state again because it changed elsewhere.
 */
export type FollowUp = 'signIn' | 'reload' | 'refresh' | null;

const FOLLOW_UPS: ReadonlyArray<readonly [string, FollowUp]> = [
  ['마켓 계정 로그인이 필요합니다', 'signIn'],
  ['마켓 로그인이 만료되었습니다', 'signIn'],
  ['로그인한 계정이 바뀌어 신청을 멈췄습니다', 'reload'],
  ['로그인한 계정을 알 수 없습니다', 'signIn'],
  ['이미 보내는 중입니다', 'refresh'],
  ['다른 창에서 이 배포의 신청이 바뀌었습니다', 'refresh'],
  ['마켓의 출품이 그 사이 바뀌었습니다', 'refresh'],
  ['마켓에서 철회되어 다시 보내지 않았습니다', 'refresh'],
  ['먼저 [마켓에 등록]으로 신청해 주세요', 'refresh'],
  ['이 배포의 기록을 이 기기에서 찾지 못했습니다', 'reload'],
];

export function followUpOf(message: string): FollowUp {
  return FOLLOW_UPS.find(([key]) => message.includes(key))?.[1] ?? null;
}

// Each load of the overview gets a number; answers of an older load are dropped.
const loads = new WeakMap<KeptStore<Overview>, number>();

/** How many registrations are asked for at once: each may ask the market relay. */
const PARALLEL_LOOKUPS = 3;

/** Reads readiness and deployments, then every deployment's registration (when signed in). */
export async function loadOverview(stores: MarketStores, slug: string, calls: MarketCalls = marketCalls): Promise<void> {
  const load = (loads.get(stores.overview) ?? 0) + 1;
  loads.set(stores.overview, load);
  const current = () => loads.get(stores.overview) === load;
  stores.overview.set((o) => ({ ...o, loading: true, failure: null }));

  // Either answer is worth showing without the other: the sign-in state without the list, or the
  // list (whose registrations tell the sign-in state themselves) without the readiness.
  const [ready, listed] = await Promise.allSettled([calls.readiness(), calls.deployments(slug)]);
  if (!current()) return;
  const canSubmit = ready.status === 'fulfilled' ? readCanSubmit(ready.value) : null;
  const deployments = listed.status === 'fulfilled' ? readDeployments(listed.value) : null;
  let failure: Failure | null = null;
  if (listed.status === 'rejected') failure = failureOf(listed.reason);
  else if (!deployments) failure = { text: UNREADABLE_TEXT, detail: null };
  else if (ready.status === 'rejected') failure = failureOf(ready.reason);
  if (!deployments) {
    stores.overview.set((o) => ({ ...o, loading: false, canSubmit, deployments: null, failure }));
    return;
  }
  const lookups = canSubmit !== false;
  const registrations: Record<string, RegistrationEntry> = {};
  for (const d of deployments) {
    registrations[deploymentKey(d)] = lookups ? { kind: 'loading' } : { kind: 'ready', reply: signedOutReply() };
  }
  stores.overview.set({ loading: lookups && deployments.length > 0, canSubmit, deployments, failure, registrations });
  if (!lookups) return;

  const queue = [...deployments];
  const worker = async () => {
    for (let next = queue.shift(); next; next = queue.shift()) {
      const entry = await lookUp(slug, next, calls);
      if (!current()) return;
      setRegistration(stores, next, entry);
    }
  };
  await Promise.all(Array.from({ length: Math.min(PARALLEL_LOOKUPS, queue.length) }, worker));
  if (current()) stores.overview.set((o) => ({ ...o, loading: false }));
}

const signedOutReply = (): RegistrationReply => ({ receipt: null, recorded: false, signedIn: false, inFlight: false });

async function lookUp(slug: string, ref: DeploymentRef, calls: MarketCalls): Promise<RegistrationEntry> {
  try {
    const reply = readRegistration(await calls.registration(slug, ref));
    return reply ? { kind: 'ready', reply } : { kind: 'failed', failure: { text: UNREADABLE_TEXT, detail: null } };
  } catch (reason) {
    return { kind: 'failed', failure: failureOf(reason) };
  }
}

function setRegistration(stores: MarketStores, ref: DeploymentRef, entry: RegistrationEntry) {
  stores.overview.set((o) => ({ ...o, registrations: { ...o.registrations, [deploymentKey(ref)]: entry } }));
}

/** Reads one deployment's registration again. */
export async function refreshRegistration(stores: MarketStores, slug: string, ref: DeploymentRef, calls: MarketCalls = marketCalls) {
  setRegistration(stores, ref, { kind: 'loading' });
  setRegistration(stores, ref, await lookUp(slug, ref, calls));
}

function setAction(stores: MarketStores, ref: DeploymentRef, state: ActionState) {
  stores.actions.set((a) => ({ ...a, [deploymentKey(ref)]: state }));
}

const isRunning = (stores: MarketStores, ref: DeploymentRef) => stores.actions.get()[deploymentKey(ref)]?.kind === 'running';

async function act(
  stores: MarketStores,
  slug: string,
  ref: DeploymentRef,
  action: ActionKind,
  send: () => Promise<unknown>,
  calls: MarketCalls,
  now: () => number,
): Promise<void> {
  // A second press while the first is on its way is not a second request.
  if (isRunning(stores, ref)) return;
  setAction(stores, ref, { kind: 'running', action, startedAt: now() });
  let followUp: FollowUp = 'refresh';
  try {
    const reply = readSubmitReply(await send());
    setAction(
      stores,
      ref,
      reply
        ? { kind: 'done', action, receipt: reply.receipt, alreadySubmitted: reply.alreadySubmitted === true, finishedAt: now() }
        : { kind: 'failed', action, failure: { text: UNREADABLE_TEXT, detail: null }, followUp: 'refresh', finishedAt: now() },
    );
  } catch (reason) {
    const failure = failureOf(reason);
    followUp = followUpOf(reason instanceof InvokeError ? reason.rawMessage : messageOf(reason));
    setAction(stores, ref, { kind: 'failed', action, failure, followUp, finishedAt: now() });
  }
  if (followUp === 'reload') {
    await loadOverview(stores, slug, calls);
    return;
  }
  if (followUp === 'signIn') stores.overview.set((o) => ({ ...o, canSubmit: false }));
  else await refreshRegistration(stores, slug, ref, calls);
  await rereadRecords(stores, slug, calls);
}

/**
 * Reads the deployment records again (a local read) without asking the market anew: an attempt
 * leaves its ids in the record, which is how the screen tells an interrupted attempt from none.
 */
async function rereadRecords(stores: MarketStores, slug: string, calls: MarketCalls) {
  try {
    const deployments = readDeployments(await calls.deployments(slug));
    if (!deployments) return;
    stores.overview.set((o) => {
      if (!o.deployments) return o;
      const known = new Set(o.deployments.map(deploymentKey));
      // Only the records already shown are updated; a new deploy appears with the next full load.
      return { ...o, deployments: deployments.filter((d) => known.has(deploymentKey(d))) };
    });
  } catch {
    // The records on screen stay as they were; the next load reads them again.
  }
}

/** Sends the form for a deployment; the outcome (receipt or the back end's message) lands in `actions`. */
export function submitDeployment(
  stores: MarketStores,
  slug: string,
  ref: DeploymentRef,
  form: SubmitForm,
  calls: MarketCalls = marketCalls,
  now: () => number = Date.now,
): Promise<void> {
  return act(stores, slug, ref, 'submit', () => calls.submit(submitPayload(slug, form, ref)), calls, now);
}

/** Links the entry to the deployment, or sends it again after a rejection or a revision request. */
export function updateSubmission(
  stores: MarketStores,
  slug: string,
  ref: DeploymentRef,
  action: UpdateAction,
  calls: MarketCalls = marketCalls,
  now: () => number = Date.now,
): Promise<void> {
  return act(stores, slug, ref, action, () => calls.update(slug, action, ref), calls, now);
}

/**
 * Drops the shown outcomes of finished actions (all, or one deployment's) when the teacher asks
 * for the state anew: an old "다시 신청했습니다" must not sit beside a state read later.
 */
export function forgetOutcomes(stores: MarketStores, key?: string) {
  stores.actions.set((all) => {
    const kept: Record<string, ActionState> = {};
    for (const [k, action] of Object.entries(all)) {
      if (action.kind === 'running' || (key !== undefined && k !== key)) kept[k] = action;
    }
    return kept;
  });
}

export type SubmitStage = 'inspecting' | 'uploading' | 'submitting';

export const STAGES: ReadonlyArray<{ stage: SubmitStage; label: string }> = [
  { stage: 'inspecting', label: '출품 전 검사' },
  { stage: 'uploading', label: '파일 올리기' },
  { stage: 'submitting', label: '마켓에 접수' },
];

/**
 * The step shown while a submission runs. The back end does all three in one request and reports
 * nothing on the way, so the step is the usual order by elapsed time; the last stays until the answer.
 */
export function submitStage(elapsedMs: number): SubmitStage {
  if (elapsedMs < 1500) return 'inspecting';
  if (elapsedMs < 5000) return 'uploading';
  return 'submitting';
}

export const ACTION_RUNNING_TEXT: Record<ActionKind, string> = {
  submit: '마켓에 등록을 신청하는 중입니다…',
  link: '배포 링크를 연결하는 중입니다…',
  resubmit: '다시 신청하는 중입니다…',
};


export interface SubmissionRow {
  record: DeploymentRecord;
  receipt: Receipt;
  /** The stored receipt, shown because the market could not be reached. */
  stale: boolean;
}

/** The teacher's entries for this project: every deployment with a receipt for this account. */
export function submissionRows(overview: Overview, actions: Record<string, ActionState>): SubmissionRow[] {
  const rows: SubmissionRow[] = [];
  for (const record of overview.deployments ?? []) {
    const key = deploymentKey(record);
    const entry = overview.registrations[key];
    const action = actions[key];
    if (entry?.kind === 'ready' && entry.reply.receipt) {
      rows.push({ record, receipt: entry.reply.receipt, stale: entry.reply.stale === true });
    } else if (action?.kind === 'done' && !(entry?.kind === 'ready' && entry.reply.withdrawn)) {
      rows.push({ record, receipt: action.receipt, stale: false });
    }
  }
  return rows;
}
