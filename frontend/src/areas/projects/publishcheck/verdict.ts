// What the "배포 전 검사" panel shows for the back end's inspection reply: whether a deploy would
// go through, the refusal told in plain words with what to do about it, and every file's
// copyright verdict, those that need action first. Kept apart from the panel so the wording and
// the order are tested.
import { explainFailure } from '../../../api/explanations';
import { readFindings, type CheckFinding } from './findings';

export type CopyrightState = 'flagged' | 'needs_review' | 'unverified' | 'clean';

export interface CopyrightFinding {
  id: string;
  filePath: string;
  contentHash: string;
  status: CopyrightState;
  similarity: number;
  candidateTitle?: string;
  source?: string;
  license?: string;
  attribution?: string;
  message: string;
  suggestedFix?: string;
  checkedAt: string;
}

export interface CopyrightStatus {
  status: CopyrightState;
  totalFiles: number;
  cleanFiles: number;
  reviewFiles: number;
  flaggedFiles: number;
  pendingFiles: number;
  unverifiedFiles: number;
  manifestHash: string;
  findings: CopyrightFinding[];
  lastCheckedAt: string;
  isOffline: boolean;
}

export type BlockReason = 'student' | 'secret' | 'restricted' | 'empty' | 'unsupported' | 'failed' | 'too_large' | 'build' | '';

export interface DeployVerdict {
  ok: boolean;
  reason: BlockReason;
  message: string;
}

/** Why the automatic build failed, as the build runner tells it. */
export interface BuildFailureInfo {
  /** missing-program, dependency-install, build-failed, no-output, refused or no-command. */
  code: string;
  /** The missing program's name, for missing-program. */
  program: string;
  /** Korean: what happened and what to do. */
  explanation: string;
  /** The last lines of the build program's own output. */
  outputTail: string;
}

/** The build the check ran first because the build output was missing or older than a source. */
export interface AutoBuildInfo {
  ran: boolean;
  success: boolean;
  /** Korean: why it ran. */
  message: string;
  failure: BuildFailureInfo | null;
}

export interface InspectReply {
  copyright: CopyrightStatus | null;
  verdict: DeployVerdict;
  /** The automatic build, when one ran. */
  build?: AutoBuildInfo | null;
  /** Every problem found, in the sources and the build output, with file and line. */
  findings?: CheckFinding[];
  /** Problems found beyond the listed ones. */
  findingsLeftOut?: number;
  /** "output" when the build output was inspected, "sources" when there is none yet. */
  inspected?: string;
  buildCommand?: string;
}

// ---------------------------------------------------------------------------------------------
// Reading the reply. The panel must never break on a reply it did not expect: unknown statuses
// count as unverified (never as clean), missing texts as empty, and a reply without a verdict
// is refused as a whole.

const STATES: readonly CopyrightState[] = ['flagged', 'needs_review', 'unverified', 'clean'];
const REASONS: readonly BlockReason[] = ['student', 'secret', 'restricted', 'empty', 'unsupported', 'failed', 'too_large', 'build', ''];

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const optionalText = (value: unknown) => (typeof value === 'string' && value !== '' ? value : undefined);
const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);
const state = (value: unknown): CopyrightState => (STATES.includes(value as CopyrightState) ? (value as CopyrightState) : 'unverified');
const isObject = (value: unknown): value is Record<string, unknown> => !!value && typeof value === 'object' && !Array.isArray(value);

function readFinding(value: unknown): CopyrightFinding | null {
  if (!isObject(value) || typeof value.filePath !== 'string') return null;
  return {
    id: text(value.id),
    filePath: value.filePath,
    contentHash: text(value.contentHash),
    status: state(value.status),
    similarity: typeof value.similarity === 'number' ? value.similarity : 0,
    candidateTitle: optionalText(value.candidateTitle),
    source: optionalText(value.source),
    license: optionalText(value.license),
    attribution: optionalText(value.attribution),
    message: text(value.message),
    suggestedFix: optionalText(value.suggestedFix),
    checkedAt: text(value.checkedAt),
  };
}

function readCopyright(value: unknown): CopyrightStatus | null {
  if (!isObject(value)) return null;
  const findings = Array.isArray(value.findings)
    ? value.findings.map(readFinding).filter((f): f is CopyrightFinding => f !== null)
    : [];
  return {
    status: state(value.status),
    totalFiles: count(value.totalFiles),
    cleanFiles: count(value.cleanFiles),
    reviewFiles: count(value.reviewFiles),
    flaggedFiles: count(value.flaggedFiles),
    pendingFiles: count(value.pendingFiles),
    unverifiedFiles: count(value.unverifiedFiles),
    manifestHash: text(value.manifestHash),
    findings,
    lastCheckedAt: text(value.lastCheckedAt),
    isOffline: value.isOffline === true,
  };
}

function readAutoBuild(value: unknown): AutoBuildInfo | null {
  if (!isObject(value) || value.ran !== true) return null;
  const f = value.failure;
  const failure = isObject(f)
    ? { code: text(f.code), program: text(f.program), explanation: text(f.explanation), outputTail: text(f.outputTail) }
    : null;
  // A build that did not say it succeeded counts as failed.
  return { ran: true, success: value.success === true && failure === null, message: text(value.message), failure };
}

/** The reply as the panel uses it, or null when it carries no verdict at all. */
export function readInspectReply(value: unknown): InspectReply | null {
  if (!isObject(value) || !isObject(value.verdict)) return null;
  const verdict = value.verdict;
  const ok = verdict.ok === true;
  const reason = REASONS.includes(verdict.reason as BlockReason) ? (verdict.reason as BlockReason) : 'failed';
  return {
    copyright: readCopyright(value.copyright),
    findings: readFindings(value.findings),
    findingsLeftOut: count(value.findingsLeftOut),
    inspected: text(value.inspected),
    buildCommand: text(value.buildCommand),
    build: readAutoBuild(value.build),
    // A refusal without a known reason is still a refusal; "ok" with a reason is not trusted.
    verdict: { ok: ok && reason === '', reason: ok && reason === '' ? '' : reason === '' ? 'failed' : reason, message: text(verdict.message) },
  };
}

// ---------------------------------------------------------------------------------------------
// Status labels: an icon and a word for each, so colour is never the only sign.

export interface StatusLabel {
  status: CopyrightState;
  label: string;
  icon: string;
}

export const STATUS_LABELS: Readonly<Record<CopyrightState, StatusLabel>> = {
  clean: { status: 'clean', label: '확인됨', icon: 'fi-rr-check-circle' },
  needs_review: { status: 'needs_review', label: '검토 필요', icon: 'fi-rr-interrogation' },
  unverified: { status: 'unverified', label: '출처 미확인', icon: 'fi-rr-triangle-warning' },
  flagged: { status: 'flagged', label: '제한됨', icon: 'fi-rr-ban' },
};

/** Order in which files that need action are listed: the most serious first. */
const SEVERITY: Readonly<Record<CopyrightState, number>> = { flagged: 0, needs_review: 1, unverified: 2, clean: 3 };

// ---------------------------------------------------------------------------------------------
// The refusal in plain words.

export const PROVENANCE_FILE = '.oskaro/provenance.json';
export const BUILD_OUTPUT = 'dist';

/** What the back end's message names: the file, and the keyword or scanner rule found in it. */
export interface MessageSubject {
  file: string | null;
  found: string | null;
}

const STUDENT_PATTERN = /파일 (.+) 에서 학생 식별자 키워드 "((?:[^"\\]|\\.)*)" 발견됨\s*$/;
const SECRET_PATTERN = /파일 (.+) 에 민감 정보\(([^()]*)\) 포함\s*$/;
const UNSUPPORTED_PATTERN = /unsupported artifact: (.+)$/;
const LINK_PATTERN = /symbolic link is not an inspectable artifact: (.+)$/;

/** The file (and keyword or rule) the refusal message names, when it names one. */
export function subjectOf(verdict: DeployVerdict): MessageSubject {
  const m = verdict.message;
  let match: RegExpExecArray | null = null;
  if (verdict.reason === 'student' && (match = STUDENT_PATTERN.exec(m))) return { file: match[1], found: match[2].replace(/\\(.)/g, '$1') };
  if (verdict.reason === 'secret' && (match = SECRET_PATTERN.exec(m))) return { file: match[1], found: match[2] };
  if (verdict.reason === 'unsupported' || verdict.reason === 'failed') {
    if ((match = UNSUPPORTED_PATTERN.exec(m) ?? LINK_PATTERN.exec(m))) return { file: match[1], found: null };
  }
  return { file: null, found: null };
}

/** `path` relative to the project folder `root` when it lies inside it; otherwise as it is. */
export function insideProject(path: string, root: string): string {
  const base = root.replace(/\/+$/, '');
  return base !== '' && path.startsWith(`${base}/`) ? path.slice(base.length + 1) : path;
}

/**
 * The project-relative path of a file the inspection named. Inspection names files relative to
 * the build output when the project has one, while the copyright findings are relative to the
 * project root; the findings tell which of the two the name belongs to.
 */
export function projectPathOf(name: string, findings: readonly CopyrightFinding[]): string {
  const clean = name.replace(/^\.\//, '');
  const paths = new Set(findings.map((f) => f.filePath));
  const inOutput = `${BUILD_OUTPUT}/${clean}`;
  const hasOutput = findings.some((f) => f.filePath.startsWith(`${BUILD_OUTPUT}/`));
  if (hasOutput && paths.has(inOutput)) return inOutput;
  if (paths.has(clean)) return clean;
  return hasOutput ? inOutput : clean;
}

/** Kinds of sensitive text the secret scanner tells apart by rule name. */
type SecretKind = 'key' | 'student' | 'personal';

function secretKind(rule: string | null): SecretKind {
  if (rule && rule.startsWith('student_pii')) return 'student';
  if (rule === 'korean_ssn' || rule === 'korean_mobile_phone') return 'personal';
  return 'key';
}

const RULE_NAMES: Readonly<Record<string, string>> = {
  korean_ssn: '주민등록번호',
  korean_mobile_phone: '휴대전화 번호',
  student_pii_grade_class: '학년·반·번호와 이름',
  student_pii_id_name: '학번과 이름',
  openai_or_anthropic_api_key: 'AI 서비스 API 키',
  github_token: 'GitHub 토큰',
  aws_access_key: 'AWS 액세스 키',
  jwt_token: '로그인 토큰(JWT)',
};

export interface Explanation {
  /** One line: what is wrong. */
  title: string;
  /** Why that stops the deploy, in plain words. */
  why: string;
  /** What the teacher does about it, in order. */
  steps: string[];
  /** The file concerned, project-relative, when the message names one. */
  file: string | null;
}

const REBUILD_STEP = `빌드 결과(${BUILD_OUTPUT} 폴더) 안의 파일이라면 원본 파일을 고친 뒤 다시 빌드하세요.`;
const RECHECK_STEP = '고친 뒤 "다시 검사"를 눌러 확인하세요.';

function fileWord(file: string | null) {
  return file ? `"${file}" 파일` : '해당 파일';
}

/**
 * The refusal of `reply` in plain words with what to do; null when the deploy may go ahead.
 * `root` is the project folder, so that a special file named by its full path reads short.
 */
export function explainRefusal(reply: InspectReply, root = ''): Explanation | null {
  const { verdict } = reply;
  if (verdict.ok) return null;
  const findings = reply.copyright?.findings ?? [];
  const subject = subjectOf(verdict);
  // A refusal over a finding in the sources names it in words the pattern does not read; the
  // listed finding of that kind names the file.
  const listed = (reply.findings ?? []).find((f) => f.kind === verdict.reason)?.file ?? null;
  const inProject = (name: string | null) => (name === null ? listed : projectPathOf(name, findings));
  switch (verdict.reason) {
    case 'student': {
      const file = inProject(subject.file);
      return {
        title: '학생 식별자가 들어 있습니다',
        why: '배포할 파일에 학번이나 학생 이름처럼 학생을 알아볼 수 있는 정보, 또는 그런 정보를 받는 항목이 있습니다. 학생 정보는 어떤 경우에도 배포되지 않습니다.',
        steps: [
          `${fileWord(file)}에서 학생의 이름·학번${subject.found ? `과 "${subject.found}" 같은 항목 이름` : ''}을 지우세요.`,
          REBUILD_STEP,
          RECHECK_STEP,
        ],
        file,
      };
    }
    case 'secret': {
      const file = inProject(subject.file);
      const kind = secretKind(subject.found);
      const what = subject.found ? (RULE_NAMES[subject.found] ?? subject.found) : null;
      if (kind === 'student') {
        return {
          title: '학생 개인정보가 들어 있습니다',
          why: `배포할 파일에 ${what ?? '학생 개인정보'}가 함께 적혀 있습니다. 학생 정보는 배포되지 않습니다.`,
          steps: [`${fileWord(file)}에서 학생의 이름과 학년·반·번호(학번)를 지우세요.`, REBUILD_STEP, RECHECK_STEP],
          file,
        };
      }
      if (kind === 'personal') {
        return {
          title: '개인정보가 들어 있습니다',
          why: `배포할 파일에 ${what ?? '개인정보'}로 보이는 값이 있습니다. 공개되는 앱에 개인정보를 담을 수 없습니다.`,
          steps: [`${fileWord(file)}에서 그 값을 지우세요.`, REBUILD_STEP, RECHECK_STEP],
          file,
        };
      }
      return {
        title: '비밀 키나 토큰이 들어 있습니다',
        why: `배포할 파일에 ${what ?? '비밀 키나 토큰'}로 보이는 값이 있습니다. 배포하면 누구나 그 키를 보고 쓸 수 있습니다.`,
        steps: [
          `${fileWord(file)}에서 키를 지우세요.`,
          '이 키가 이미 다른 곳에 올라갔을 수 있으니, 키를 발급한 서비스에서 폐기하고 새 키로 바꾸세요.',
          REBUILD_STEP,
          RECHECK_STEP,
        ],
        file,
      };
    }
    case 'restricted': {
      const c = reply.copyright;
      const parts = c
        ? [
            c.flaggedFiles > 0 ? `${STATUS_LABELS.flagged.label} ${c.flaggedFiles}개` : '',
            c.reviewFiles > 0 ? `${STATUS_LABELS.needs_review.label} ${c.reviewFiles}개` : '',
            c.unverifiedFiles > 0 ? `${STATUS_LABELS.unverified.label} ${c.unverifiedFiles}개` : '',
            c.pendingFiles > 0 ? `검사 대기 ${c.pendingFiles}개` : '',
          ].filter(Boolean)
        : [];
      return {
        title: '출처나 라이선스를 확인해야 하는 파일이 있습니다',
        why: `모든 파일의 출처와 이용 조건이 확인되어야 배포할 수 있습니다.${parts.length ? ` (${parts.join(', ')})` : ''}`,
        steps: [
          `"출처 관리"를 눌러 아래 "조치가 필요한 파일"마다 출처와 라이선스를 등록하세요 (${PROVENANCE_FILE}에 저장됩니다).`,
          '출처를 알 수 없거나 이용이 제한된 자산은 공공누리·CC 라이선스 자산이나 직접 만든 자산으로 바꾸세요.',
          RECHECK_STEP,
        ],
        file: null,
      };
    }
    case 'empty':
      return {
        title: '검사할 파일이 없습니다',
        why: '배포할 파일이 하나도 없습니다.',
        steps: [`빌드가 필요한 프로젝트라면 먼저 빌드해 ${BUILD_OUTPUT} 폴더를 만드세요.`, '그렇지 않다면 프로젝트에 파일(예: index.html)을 추가하세요.', RECHECK_STEP],
        file: null,
      };
    case 'build':
      return explainBuildRefusal(reply.build?.failure ?? null);
    case 'unsupported':
    case 'failed':
    default: {
      const file = subject.file === null ? null : insideProject(subject.file, root);
      if (file !== null && file.includes('\\')) {
        return {
          title: '파일 이름에 역슬래시(\\)가 있습니다',
          why: '역슬래시가 들어간 이름은 다른 컴퓨터에서 폴더 구분으로 읽혀 파일이 엉뚱한 곳에 풀릴 수 있어 배포할 수 없습니다.',
          steps: [`"${file}"의 이름을 역슬래시 없이 바꾸세요 (예: 역슬래시 대신 밑줄 _).`, RECHECK_STEP],
          file,
        };
      }
      if (verdict.reason === 'unsupported' || file !== null) {
        return {
          title: '배포할 수 없는 특수 파일이 있습니다',
          why: '바로 가기(심볼릭 링크)나 장치·파이프 같은 특수 파일이 있으면 파일을 확인할 수 없어 배포할 수 없습니다. 배포에는 보통 파일만 담깁니다.',
          steps: [`${file !== null ? `"${file}"` : '그 항목'}을(를) 지우거나 실제 파일로 바꾸세요.`, RECHECK_STEP],
          file,
        };
      }
      const machine = explainFailure(verdict.message);
      return {
        title: '검사를 끝내지 못했습니다',
        why: `파일을 확인하는 중에 문제가 생겼습니다.${machine.detail !== null ? ` ${machine.text}` : ' 아래 검사 메시지 원문을 확인해 주세요.'}`,
        steps: ['다른 프로그램이 파일을 쓰고 있거나 폴더 권한이 바뀌지 않았는지 확인하세요.', '잠시 뒤 "다시 검사"를 눌러 보세요.'],
        file: null,
      };
    }
  }
}

/** What to do about a failed automatic build, by the build runner's code. */
const BUILD_STEPS: Readonly<Record<string, string>> = {
  'missing-program': '위 안내대로 프로그램을 설치한 뒤 "다시 검사"를 누르세요.',
  'dependency-install': '인터넷 연결을 확인하고, 빌드 패널에서 다시 빌드해 의존성 설치가 끝나는지 확인하세요.',
  'build-failed': '아래 "빌드 출력"의 마지막 줄에서 오류가 난 파일과 줄을 찾아 고치세요.',
  'no-output': `빌드 명령이 ${BUILD_OUTPUT} 폴더를 만들도록 package.json의 build 스크립트를 고치세요.`,
  refused: '빌드 명령이 보안 정책에 맞는지 빌드 패널에서 확인하세요.',
  'no-command': 'package.json에 build 스크립트를 넣거나 index.html을 추가하세요.',
};

/** A check refused only because the automatic build failed: the files themselves passed. */
export function explainBuildRefusal(failure: BuildFailureInfo | null): Explanation {
  const step = failure ? BUILD_STEPS[failure.code] : undefined;
  return {
    title: '배포 전 자동 빌드에 실패했습니다',
    // The build's own explanation and output are shown right below, beside the build's words.
    why: '파일 검사는 통과했지만, 마지막으로 저장한 파일로 빌드 결과를 다시 만들지 못했습니다. 배포할 때도 같은 빌드를 먼저 하므로, 빌드가 성공해야 배포가 진행됩니다.',
    steps: [step ?? '아래 "빌드 출력"에서 원인을 확인해 고치세요.', RECHECK_STEP],
    file: null,
  };
}

// ---------------------------------------------------------------------------------------------
// The file list.

export interface FileRow {
  path: string;
  label: StatusLabel;
  /** The licence registered or detected; null when none is known. */
  license: string | null;
  source: string | null;
  attribution: string | null;
  message: string;
  fix: string | null;
  /** The inspection's refusal concerns this very file (a student identifier or a secret in it). */
  blocking: string | null;
}

export interface FileList {
  /** Files that need the teacher: the one the refusal names, then flagged, review, unverified. */
  action: FileRow[];
  /** Files whose verdict is clean, shown folded. */
  clean: FileRow[];
}

/** The findings as rows; `blockingFile` (project-relative) marks the file the refusal names. */
export function fileRows(findings: readonly CopyrightFinding[], blockingFile: string | null = null, blockingText: string | null = null): FileList {
  const rows = findings.map<FileRow>((f) => ({
    path: f.filePath,
    label: STATUS_LABELS[f.status],
    license: f.license ?? null,
    source: f.source ?? null,
    attribution: f.attribution ?? null,
    message: f.message,
    fix: f.suggestedFix ?? null,
    blocking: blockingFile !== null && f.filePath === blockingFile ? blockingText : null,
  }));
  const byPath = (a: FileRow, b: FileRow) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);
  const action = rows
    .filter((r) => r.blocking !== null || r.label.status !== 'clean')
    .sort((a, b) => Number(a.blocking === null) - Number(b.blocking === null) || SEVERITY[a.label.status] - SEVERITY[b.label.status] || byPath(a, b));
  const clean = rows.filter((r) => r.blocking === null && r.label.status === 'clean').sort(byPath);
  return { action, clean };
}

// ---------------------------------------------------------------------------------------------
// The whole screen.

export interface CountItem {
  label: StatusLabel;
  count: number;
}

export interface CheckView {
  ok: boolean;
  headline: string;
  /** Null when the deploy may go ahead. */
  refusal: Explanation | null;
  /** The back end's own words, shown folded; empty when there are none. */
  message: string;
  /** The project's overall copyright verdict, when the check got that far. */
  overall: StatusLabel | null;
  total: number;
  counts: CountItem[];
  files: FileList;
  /** Files that need a provenance record: those unverified, flagged or needing review. */
  needProvenance: string[];
}

export const HEADLINE_OK = '배포할 수 있습니다';
export const HEADLINE_BLOCKED = '배포가 차단됩니다';

export function describeCheck(reply: InspectReply, root = ''): CheckView {
  const refusal = explainRefusal(reply, root);
  const c = reply.copyright;
  const blockingText =
    refusal && (reply.verdict.reason === 'student' || reply.verdict.reason === 'secret') ? refusal.title : null;
  const files = fileRows(c?.findings ?? [], blockingText ? refusal!.file : null, blockingText);
  const counts: CountItem[] = c
    ? (['clean', 'needs_review', 'unverified', 'flagged'] as const).map((s) => ({
        label: STATUS_LABELS[s],
        count: { clean: c.cleanFiles, needs_review: c.reviewFiles, unverified: c.unverifiedFiles, flagged: c.flaggedFiles }[s],
      }))
    : [];
  return {
    ok: reply.verdict.ok,
    headline: reply.verdict.ok ? HEADLINE_OK : HEADLINE_BLOCKED,
    refusal,
    message: reply.verdict.message,
    overall: c ? STATUS_LABELS[c.status] : null,
    total: c ? c.totalFiles : 0,
    counts,
    files,
    needProvenance: files.action.filter((r) => r.label.status !== 'clean').map((r) => r.path),
  };
}

/**
 * A provenance file the teacher can start from: one record per file with the fields left empty.
 * Empty on purpose: a record without a licence counts as no record, so pasting the example
 * unchanged never lets a file pass; the teacher fills in what is true. The "출처 관리" panel
 * writes the same file through the back end; the example is for those who edit it by hand.
 */
export function provenanceExample(paths: readonly string[], now: string): string {
  const records = paths.map((filePath) => ({ filePath, source: '', author: '', license: '', attribution: '', updatedAt: now }));
  return `${JSON.stringify(records, null, 2)}\n`;
}

/** A time as RFC 3339 with whole seconds and the local offset, as the provenance file keeps it. */
export function localTimestamp(date: Date): string {
  const pad = (n: number) => String(Math.abs(n)).padStart(2, '0');
  const offset = -date.getTimezoneOffset();
  const zone = offset === 0 ? 'Z' : `${offset > 0 ? '+' : '-'}${pad(Math.trunc(offset / 60))}:${pad(offset % 60)}`;
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}${zone}`
  );
}

/** Elapsed whole seconds for the progress line. */
export function elapsedSeconds(startedAt: number, now: number): number {
  return Math.max(0, Math.floor((now - startedAt) / 1000));
}
