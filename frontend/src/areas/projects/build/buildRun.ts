// How one build is shown: running with the time so far, then the output, the build output's
// summary or, for a failed build, what went wrong in the teacher's words with the back end's own
// text kept for "자세히". Kept apart from the panel so the wording is tested.
import { InvokeError } from '../../../api/invoke';
import { missingProgram, programNotFoundText } from '../../../api/explanations';
import { formatDuration } from '../terminalRun';
import type { ArtifactSummary, BuildResult } from './api';

/** The time limit the back end gives one build. */
export const BUILD_TIME_LIMIT_SECONDS = 180;

const REFUSED_PREFIX = '빌드 명령이 보안 정책에 의해 거절되었습니다';
const NO_OUTPUT_PREFIX = '빌드는 종료되었으나 산출물 검증 실패';
const NO_COMMAND = '추천할 수 있는 빌드 명령이 없습니다';

export type BuildState =
  | { kind: 'idle' }
  | { kind: 'running'; command: string; startedAt: number }
  | { kind: 'finished'; result: BuildResult; error: string }
  | { kind: 'failed'; message: string; detail: string | null; raw: string }
  | { kind: 'declined'; command: string };

export interface BuildView {
  tone: 'idle' | 'running' | 'success' | 'failure';
  /** One line: what happened and how long it took. */
  summary: string;
  output: string;
  /** Why the build failed, in Korean; empty unless it failed. */
  reason: string;
  /** The back end's own words behind `reason`; empty when `reason` is them. */
  original: string;
  artifacts: ArtifactSummary | null;
}

export function isBuildResult(value: unknown): value is BuildResult {
  const r = value as Partial<BuildResult> | null;
  return !!r && typeof r === 'object' && typeof r.success === 'boolean' && typeof r.output === 'string';
}

/** What the teacher is asked before a build that needs approval (on a computer that cannot
 * confine commands, every build); null when the build did not stop for that. */
export function approvalQuestion(state: BuildState): { command: string; reason: string } | null {
  if (state.kind !== 'finished' || state.result.failure?.code !== 'needs-approval') return null;
  return { command: state.result.command, reason: state.result.failure.explanation };
}

/** The end state of a rejected runBuild: a failed build still carries its result. */
export function buildStateFromError(reason: unknown): BuildState {
  if (reason instanceof InvokeError && isBuildResult(reason.result)) {
    return { kind: 'finished', result: reason.result, error: reason.rawMessage };
  }
  if (reason instanceof InvokeError) return { kind: 'failed', message: reason.message, detail: reason.detail, raw: reason.rawMessage };
  const text = reason instanceof Error ? reason.message : String(reason);
  return { kind: 'failed', message: text, detail: null, raw: text };
}

/** The last `count` lines of a program's output, trailing line breaks dropped. */
export function lastLines(output: string, count = 20): string {
  const lines = output.replace(/[\r\n]+$/, '').split('\n');
  return lines.slice(Math.max(0, lines.length - count)).join('\n');
}

/** "1.2KB"-style sizes, in bytes below 1 KB. */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes}B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)}KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)}MB`;
}

export function artifactSummaryText(a: ArtifactSummary): string {
  return `파일 ${a.fileCount}개 · ${formatBytes(a.totalBytes)}`;
}

/** Why a build failed, for a teacher: the reason in Korean and the original text behind it. */
export function explainBuildFailure(result: BuildResult | null, error: string): { reason: string; original: string } {
  const message = result?.errorMessage || error;
  const output = result?.output ?? '';
  // The back end's own explanation, keyed by its code: a missing program names how to install it.
  const failure = result?.failure;
  if (failure && failure.code !== 'refused' && failure.explanation) {
    return { reason: failure.explanation, original: message };
  }
  if (message.startsWith(NO_COMMAND)) {
    return {
      reason: '빌드할 방법을 찾지 못했습니다. 프로젝트에 index.html이나 package.json의 build 스크립트가 있는지 확인하거나, 빌드 명령을 직접 입력해 주세요.',
      original: message,
    };
  }
  if (message.startsWith(REFUSED_PREFIX)) {
    const why = message.slice(REFUSED_PREFIX.length).replace(/^:\s*/, '');
    return {
      reason: `보안 정책이 이 빌드 명령을 막아 실행하지 않았습니다.${why ? ` 이유: ${why}` : ''} 허용된 도구(npm, pnpm, node, go 등)로 된 빌드 명령을 써 주세요.`,
      original: '',
    };
  }
  if (message.startsWith(NO_OUTPUT_PREFIX)) {
    return {
      reason: '빌드 명령은 끝났지만 결과물 폴더(dist/)가 만들어지지 않았습니다. 빌드 결과가 프로젝트의 dist 폴더에 저장되도록 빌드 설정을 확인해 주세요.',
      original: message,
    };
  }
  if (/^exit status 127$/.test(message) || missingProgram(output)) {
    return { reason: programNotFoundText(missingProgram(output)), original: message };
  }
  if (/^signal: (?:terminated|killed)$/.test(message)) {
    const timedOut = (result?.durationMs ?? 0) >= (BUILD_TIME_LIMIT_SECONDS - 1) * 1000;
    return {
      reason: timedOut
        ? `빌드가 ${BUILD_TIME_LIMIT_SECONDS}초 안에 끝나지 않아 중단했습니다. 개발 서버처럼 끝나지 않는 명령이 아닌지 확인해 주세요.`
        : '빌드가 끝나기 전에 중단되었습니다.',
      original: message,
    };
  }
  const code = /^exit status (\d+)$/.exec(message);
  if (code) {
    return { reason: `빌드 명령이 오류로 끝났습니다 (종료 코드 ${code[1]}). 아래 출력에서 원인을 확인해 주세요.`, original: message };
  }
  return { reason: message || '빌드에 실패했습니다.', original: '' };
}

export function describeBuild(state: BuildState, now: number): BuildView {
  const empty = { output: '', reason: '', original: '', artifacts: null };
  switch (state.kind) {
    case 'idle':
      return { tone: 'idle', summary: '', ...empty };
    case 'running':
      return { tone: 'running', summary: `빌드 중… ${formatDuration(now - state.startedAt)}`, ...empty };
    case 'failed':
      return { tone: 'failure', summary: '빌드하지 못했습니다', ...empty, ...explainBuildFailure(null, state.raw) };
    case 'declined':
      return { tone: 'idle', summary: '빌드하지 않았습니다 · 실행을 승인하지 않았습니다', ...empty };
    case 'finished': {
      const r = state.result;
      const took = formatDuration(r.durationMs);
      if (r.success && !state.error) {
        return { tone: 'success', summary: `빌드 완료 · ${took}`, output: r.output, reason: '', original: '', artifacts: r.artifacts ?? null };
      }
      return { tone: 'failure', summary: `빌드 실패 · ${took}`, output: r.output, artifacts: null, ...explainBuildFailure(r, state.error) };
    }
  }
}
