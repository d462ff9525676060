// One deploy, step by step: a build when the build output is missing or older than a saved source
// (so what is checked and published is what the teacher last saved), the inspection's verdict
// (a refusal stops there), then the back end's deploy call, which packs and uploads (or sends the
// webhook notice, or pushes) in one go. The run lives in a page-wide store per
// project, so it keeps going and its outcome stays when the teacher looks at another tool.
import { InvokeError, messageOf } from '../../../api/invoke';
import { explainFailure } from '../../../api/explanations';
import { keptStore, type KeptStore } from '../../../ui/common/keptState';
import { isProtectedBranch, plainBranchName, protectedBranchText, suggestFeatureBranch } from '../git/gitWork';
import type { DeployRequest, DeployTarget } from './api';
import { explainDeployFailure, NOT_LINKED_TEXT, type DeployFailure } from './explain';
import { readDeployResult, type DeployResult } from './replies';

export type StepId = 'inspect' | 'build' | 'upload';
export type StepStatus = 'waiting' | 'running' | 'done' | 'skipped' | 'failed';

export interface Step {
  id: StepId;
  label: string;
  status: StepStatus;
  startedAt: number | null;
  finishedAt: number | null;
  /** Why a step was skipped or what it found, in a few words. */
  note: string;
}

export type OutcomeTone = 'published' | 'notPublished' | 'refused' | 'failed';

export interface Outcome {
  tone: OutcomeTone;
  /** The deploy result, when the back end formed one (it may come with an error). */
  result: DeployResult | null;
  /** What went wrong, in the teacher's words; null for a clean result. */
  failure: DeployFailure | null;
}

export type DeployRun =
  | { kind: 'idle' }
  | { kind: 'running'; target: DeployTarget; steps: Step[] }
  | { kind: 'finished'; target: DeployTarget; steps: Step[]; outcome: Outcome; finishedAt: number };

/** What the inspection step learnt. */
export type InspectOutcome = { ok: true } | { ok: false; refused: boolean; text: string; detail: string | null };

/** Whether the build output must be made again first, and why in Korean. */
export interface Freshness {
  needsBuild: boolean;
  message: string;
}

/** A failed build as the deploy shows it: the reason, and the program's last output lines. */
export class BuildStepError extends Error {
  readonly detail: string | null;
  constructor(reason: string, detail: string | null) {
    super(reason);
    this.detail = detail;
  }
}

export interface DeploySteps {
  inspect(slug: string): Promise<InspectOutcome>;
  /** Whether to build first; a question that cannot be answered counts as "build". */
  freshness(slug: string): Promise<Freshness>;
  /** Builds; rejects with the teacher-facing reason (a BuildStepError carries the output's end). */
  build(slug: string): Promise<void>;
  deploy(request: DeployRequest): Promise<unknown>;
  now(): number;
}

export const UNREADABLE_RESULT_TEXT = '배포 결과를 읽을 수 없습니다. tavelund 웹사이트나 배포 기록에서 배포되었는지 확인해 주세요.';
export const REFUSED_TEXT = '배포 전 검사에서 막혀 배포하지 않았습니다. "배포 전 검사" 탭에서 이유와 고치는 방법을 확인해 주세요.';

const UPLOAD_LABELS: Record<DeployTarget, string> = {
  tavelund: '묶기·올리기',
  webhook: '웹훅 보내기',
  git: 'Git 푸시',
};

export const TARGET_NAMES: Record<DeployTarget, string> = {
  tavelund: 'tavelund 앱',
  webhook: '웹훅',
  git: 'Git 원격 저장소',
};

export function stepsFor(target: DeployTarget): Step[] {
  const step = (id: StepId, label: string): Step => ({ id, label, status: 'waiting', startedAt: null, finishedAt: null, note: '' });
  return [step('build', '빌드'), step('inspect', '검사'), step('upload', UPLOAD_LABELS[target])];
}

export function deployStore(slug: string): KeptStore<DeployRun> {
  return keptStore<DeployRun>(`deploy.${slug}`, { kind: 'idle' });
}

/** The choice of target as the form holds it. */
export interface TargetChoice {
  target: DeployTarget;
  appId: number;
  webhookUrl: string;
  gitRemote: string;
  gitBranch: string;
}

/** Why the deploy button cannot start yet, in Korean; null when it can. */
export function choiceProblem(choice: TargetChoice, linked: boolean, slug: string): string | null {
  switch (choice.target) {
    case 'tavelund':
      if (!linked) return NOT_LINKED_TEXT;
      return choice.appId > 0 ? null : '배포할 tavelund 앱을 골라 주세요.';
    case 'webhook': {
      const url = choice.webhookUrl.trim();
      if (!url) return '웹훅 주소를 입력해 주세요.';
      return /^https?:\/\/[^\s/]+/i.test(url) ? null : '웹훅 주소는 https:// 로 시작하는 웹 주소여야 합니다.';
    }
    case 'git': {
      const branch = choice.gitBranch.trim();
      if (!choice.gitRemote.trim()) return '원격 저장소 이름(예: origin)을 입력해 주세요.';
      if (/^-/.test(choice.gitRemote.trim())) return '원격 저장소 이름은 - 로 시작할 수 없습니다.';
      if (!branch) return '올릴 브랜치 이름을 입력해 주세요.';
      if (isProtectedBranch(branch)) return protectedBranchText(branch, suggestFeatureBranch('', slug));
      return plainBranchName(branch) ? null : '브랜치 이름으로 쓸 수 없는 글자(빈칸, 콜론(:), 맨 앞의 + 나 - 등)가 있습니다. feat/수업-자료처럼 써 주세요.';
    }
  }
}

export function requestOf(slug: string, choice: TargetChoice): DeployRequest {
  switch (choice.target) {
    case 'tavelund':
      return { slug, target: 'tavelund', appId: choice.appId };
    case 'webhook':
      return { slug, target: 'webhook', appId: 0, webhookUrl: choice.webhookUrl.trim() };
    case 'git':
      return { slug, target: 'git', appId: 0, gitRemote: choice.gitRemote.trim(), gitBranch: choice.gitBranch.trim() };
  }
}

/**
 * What a finished deploy call means. A result that came with an error shows both; a published
 * result counts only without an error.
 */
export function outcomeOf(result: DeployResult | null, rawError: string | null, context: { target: DeployTarget; branch: string; slug: string }): Outcome {
  const failure = rawError === null ? null : explainDeployFailure(rawError, context, result?.message);
  if (failure) return { tone: failure.refused ? 'refused' : 'failed', result, failure };
  if (!result) return { tone: 'failed', result: null, failure: { text: UNREADABLE_RESULT_TEXT, detail: null, refused: false, needsLink: false, suggestion: null } };
  return { tone: result.published ? 'published' : 'notPublished', result, failure: null };
}

/** The result and error of a deploy call, however it ended. */
export function settleDeployCall(reply: { value: unknown } | { reason: unknown }): { result: DeployResult | null; error: string | null } {
  if ('value' in reply) return { result: readDeployResult(reply.value), error: null };
  const reason = reply.reason;
  if (reason instanceof InvokeError) {
    return { result: reason.hasResult ? readDeployResult(reason.result) : null, error: reason.rawMessage || reason.message };
  }
  return { result: null, error: messageOf(reason) || explainFailure('').text };
}

/** Runs one deploy; a second call while one runs does nothing. Resolves when it has finished. */
export async function runDeploy(store: KeptStore<DeployRun>, slug: string, choice: TargetChoice, steps: DeploySteps): Promise<void> {
  if (store.get().kind === 'running') return;
  const target = choice.target;
  let current = stepsFor(target);
  const update = (id: StepId, change: Partial<Step>) => {
    current = current.map((s) => (s.id === id ? { ...s, ...change } : s));
    store.set({ kind: 'running', target, steps: current });
  };
  const finish = (outcome: Outcome) => store.set({ kind: 'finished', target, steps: current, outcome, finishedAt: steps.now() });
  const context = { target, branch: choice.gitBranch.trim(), slug };

  // Running from the first moment, while the back end is asked whether to build.
  store.set({ kind: 'running', target, steps: current });
  if (target === 'git') {
    update('build', { status: 'skipped', note: 'Git에는 프로젝트 파일을 그대로 올리므로 빌드하지 않습니다' });
  } else {
    const fresh = await steps.freshness(slug).catch((): Freshness => ({ needsBuild: true, message: '빌드 결과물이 최신인지 알 수 없어 다시 빌드합니다' }));
    if (!fresh.needsBuild) {
      update('build', { status: 'skipped', note: '마지막 빌드 뒤로 바뀐 파일이 없어 건너뜁니다' });
    } else {
      update('build', { status: 'running', startedAt: steps.now(), note: fresh.message });
      try {
        await steps.build(slug);
        update('build', { status: 'done', finishedAt: steps.now() });
      } catch (reason) {
        update('build', { status: 'failed', finishedAt: steps.now(), note: '빌드 실패' });
        const text = messageOf(reason) || '빌드하지 못했습니다.';
        const detail = reason instanceof BuildStepError ? reason.detail : null;
        finish({ tone: 'failed', result: null, failure: { text: `배포하기 전에 빌드하지 못했습니다. ${text}`, detail, refused: false, needsLink: false, suggestion: null } });
        return;
      }
    }
  }

  update('inspect', { status: 'running', startedAt: steps.now() });
  const inspected = await steps.inspect(slug).catch((reason): InspectOutcome => ({ ok: false, refused: false, ...explainFailure(messageOf(reason)) }));
  if (!inspected.ok) {
    update('inspect', { status: 'failed', finishedAt: steps.now(), note: inspected.refused ? '배포 차단' : '검사하지 못함' });
    const failure = inspected.refused
      ? { text: `검사 결과: ${inspected.text}. ${REFUSED_TEXT}`, detail: null, refused: true, needsLink: false, suggestion: null }
      : { text: inspected.text, detail: inspected.detail, refused: false, needsLink: false, suggestion: null };
    finish({ tone: inspected.refused ? 'refused' : 'failed', result: null, failure });
    return;
  }
  update('inspect', { status: 'done', finishedAt: steps.now(), note: '통과' });

  update('upload', { status: 'running', startedAt: steps.now() });
  const settled = settleDeployCall(
    await steps.deploy(requestOf(slug, choice)).then(
      (value) => ({ value }),
      (reason) => ({ reason }),
    ),
  );
  const outcome = outcomeOf(settled.result, settled.error, context);
  update('upload', {
    status: outcome.tone === 'published' ? 'done' : 'failed',
    finishedAt: steps.now(),
    note: outcome.tone === 'published' ? '게시됨' : outcome.tone === 'notPublished' ? '게시되지 않음' : '실패',
  });
  finish(outcome);
}

/** Whole seconds a step took or has taken so far; null for a step that has not started. */
export function stepSeconds(step: Step, now: number): number | null {
  if (step.startedAt === null) return null;
  return Math.max(0, Math.floor(((step.finishedAt ?? now) - step.startedAt) / 1000));
}

/** The words beside a step's icon, so no state is told by colour alone. */
export const STEP_STATUS_TEXT: Record<StepStatus, string> = {
  waiting: '대기',
  running: '진행 중',
  done: '완료',
  skipped: '건너뜀',
  failed: '중단',
};

export const STEP_STATUS_ICON: Record<StepStatus, string> = {
  waiting: 'fi-rr-circle-dashed',
  running: 'fi-rr-spinner',
  done: 'fi-rr-check-circle',
  skipped: 'fi-rr-minus-circle',
  failed: 'fi-rr-cross-circle',
};

/** A fresh choice for a project: the platform, no app yet, origin and a feat/ branch for git. */
export function initialChoice(slug: string): TargetChoice {
  return { target: 'tavelund', appId: 0, webhookUrl: '', gitRemote: 'origin', gitBranch: suggestFeatureBranch('', slug) };
}

/** What local storage held, as a choice; anything odd falls back to the fresh one. */
export function reviveChoice(stored: unknown, slug: string): TargetChoice {
  const fresh = initialChoice(slug);
  if (!stored || typeof stored !== 'object') return fresh;
  const s = stored as Record<string, unknown>;
  const target = s.target === 'webhook' || s.target === 'git' || s.target === 'tavelund' ? s.target : fresh.target;
  const str = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);
  return {
    target,
    appId: typeof s.appId === 'number' && Number.isSafeInteger(s.appId) && s.appId > 0 ? s.appId : 0,
    webhookUrl: str(s.webhookUrl, ''),
    gitRemote: str(s.gitRemote, fresh.gitRemote),
    gitBranch: str(s.gitBranch, fresh.gitBranch),
  };
}

/**
 * The project's choice of target, kept across restarts. A webhook address often carries its own
 * secret in the path or query, so it stays in memory only and is never written to local storage.
 */
export function choiceStore(slug: string): KeptStore<TargetChoice> {
  return keptStore<TargetChoice>(`deploy.choice.${slug}`, initialChoice(slug), {
    persist: true,
    revive: (stored) => reviveChoice(stored, slug),
    toStored: (choice) => ({ ...choice, webhookUrl: '' }),
  });
}
