// The upgrade module's records as the back end writes them, and the screen's pure rules: what a
// failing call shows, which buttons are open in which state, progress and sizes, and the Korean
// explanation of every update error (the original text stays beside it for support).

/** The signed release manifest. */
export interface ReleaseManifest {
  schemaVersion: string;
  version: string;
  minSecureVersion: string;
  channel: string;
  platform: string;
  sha256: string;
  keyId: string;
  signature: string;
  publishedAt: string;
  packageUrl?: string;
  size?: number;
  releaseNotes?: string;
}

export type UpgradeStatus = 'idle' | 'checking' | 'available' | 'downloading' | 'downloaded' | 'applying' | 'error';

/** The answer of upgrade/getState. */
export interface UpgradeState {
  currentVersion: string;
  hasUpdate: boolean;
  candidate?: ReleaseManifest;
  stagedInstallerPath?: string;
  status: UpgradeStatus | string;
  lastError?: string;
  /** While a download runs: bytes so far and the expected total (0 or absent: unknown). */
  downloadedBytes?: number;
  totalBytes?: number;
}

export interface CheckReply {
  available: boolean;
  manifest: ReleaseManifest;
}

/** The version a failing getState shows. */
export const UNKNOWN_STATE_VERSION = '0.1.0';

/** What the screen shows when getState itself failed. */
export function stateAfterFailure(message: string): UpgradeState {
  return { currentVersion: UNKNOWN_STATE_VERSION, hasUpdate: false, status: 'idle', lastError: message };
}

/** A getState answer made safe to show: anything missing or of the wrong type falls back. */
export function readState(value: unknown): UpgradeState {
  if (!value || typeof value !== 'object') return stateAfterFailure('');
  const v = value as Record<string, unknown>;
  const text = (x: unknown) => (typeof x === 'string' ? x : undefined);
  const count = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) && x >= 0 ? x : undefined);
  const candidate =
    v.candidate && typeof v.candidate === 'object' && typeof (v.candidate as ReleaseManifest).version === 'string'
      ? (v.candidate as ReleaseManifest)
      : undefined;
  return {
    currentVersion: text(v.currentVersion) ?? UNKNOWN_STATE_VERSION,
    hasUpdate: v.hasUpdate === true && candidate !== undefined,
    candidate,
    stagedInstallerPath: text(v.stagedInstallerPath) || undefined,
    status: text(v.status) ?? 'idle',
    lastError: text(v.lastError) || undefined,
    downloadedBytes: count(v.downloadedBytes),
    totalBytes: count(v.totalBytes),
  };
}

const BUSY: ReadonlySet<string> = new Set(['checking', 'downloading', 'applying']);

export interface Actions {
  check: boolean;
  download: boolean;
  install: boolean;
}

/** Which buttons are open: nothing starts while another step runs. */
export function actionsFor(state: UpgradeState, working: boolean): Actions {
  const idle = !working && !BUSY.has(state.status);
  return {
    check: idle,
    download: idle && state.hasUpdate,
    install: idle && state.hasUpdate && !!state.stagedInstallerPath,
  };
}

export const STATUS_LABELS: Readonly<Record<string, string>> = {
  idle: '대기 중',
  checking: '새 버전을 확인하는 중…',
  available: '새 버전이 있습니다',
  downloading: '내려받는 중…',
  downloaded: '설치할 준비가 되었습니다',
  applying: '설치를 시작하는 중…',
  error: '문제가 생겼습니다',
};

export const statusLabel = (status: string) => STATUS_LABELS[status] ?? status;

/** Whole percent of a download, or null when the total is unknown. */
export function progressPercent(done: number | undefined, total: number | undefined): number | null {
  if (!total || total <= 0) return null;
  const d = Math.max(0, done ?? 0);
  return Math.min(100, Math.floor((d * 100) / total));
}

/** A size for people: "512 B", "1.5 KB", "12.3 MB", "1.02 GB" (binary units). */
export function formatBytes(bytes: number | undefined): string {
  if (bytes === undefined || !Number.isFinite(bytes) || bytes < 0) return '알 수 없음';
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  const digits = value >= 100 ? 0 : value >= 10 ? 1 : 2;
  const shown = digits === 0 ? value.toFixed(0) : value.toFixed(digits).replace(/\.?0+$/, '');
  return `${shown} ${units[unit]}`;
}

/** The publication time as a Korean date, or the text itself when it is not a time. */
export function formatPublished(text: string | undefined): string {
  if (!text) return '';
  const time = new Date(text);
  if (Number.isNaN(time.getTime())) return text;
  return `${time.getFullYear()}년 ${time.getMonth() + 1}월 ${time.getDate()}일`;
}

export type FailureKind = 'systemWide' | 'refused' | 'network' | 'other';

export interface UpdateFailure {
  /** What happened and what to do, in Korean. */
  text: string;
  kind: FailureKind;
  /** The back end's own words, kept visible for support; empty when `text` already is them. */
  original: string;
}

export const SYSTEM_WIDE_TEXT =
  '이 컴퓨터에는 에디터가 시스템 전체에 설치되어 있어 여기서 업데이트할 수 없습니다. 시스템 패키지 관리자로 업데이트해 주세요 (예: sudo apt upgrade). 잘 모르시면 학교 전산 담당자에게 요청해 주세요.';

/** Update errors, most specific first: a wrapped cause (an auto-download's) names the reason. */
const UPDATE_EXPLANATIONS: ReadonlyArray<readonly [RegExp, FailureKind, string]> = [
  [/시스템 전체에 설치된|패키지 관리자/, 'systemWide', SYSTEM_WIDE_TEXT],
  [/개발용 빌드/, 'other', '개발용으로 빌드한 에디터는 자동으로 업데이트할 수 없습니다. 소스에서 다시 빌드해 주세요.'],
  [/invalid Ed25519 signature|invalid signature encoding/, 'refused',
    '업데이트의 전자서명이 맞지 않습니다. 위조되었거나 손상된 업데이트일 수 있어 설치하지 않았습니다.'],
  [/unregistered or untrusted signing key/, 'refused',
    '믿을 수 있는 키로 서명되지 않은 업데이트라 설치하지 않았습니다.'],
  [/payload sha256 checksum mismatch/, 'refused',
    '내려받은 파일이 발표된 업데이트와 다릅니다(체크섬 불일치). 내려받는 중 손상되었거나 바뀐 파일이라 설치하지 않았습니다. 다시 내려받아 보세요.'],
  [/downgrade rejected/, 'refused', '지금 쓰는 버전보다 새롭지 않은 버전이라 설치하지 않았습니다.'],
  [/below minimum secure version/, 'refused', '보안상 더는 안전하지 않은 버전이라 설치하지 않았습니다.'],
  [/freeze attack detected/, 'refused',
    '업데이트 정보의 발표 시각이 올바르지 않거나 오래되어 믿을 수 없습니다. 잠시 뒤 다시 확인해 주세요.'],
  [/release channel mismatch/, 'refused', '이 에디터와 다른 배포 채널의 업데이트라 설치할 수 없습니다.'],
  [/platform architecture mismatch/, 'refused', '이 컴퓨터의 운영체제나 CPU에 맞지 않는 업데이트라 설치할 수 없습니다.'],
  [/invalid semantic version/, 'refused', '업데이트 정보의 버전 표기가 올바르지 않아 설치하지 않았습니다.'],
  [/installer exceeds/, 'refused', '업데이트 파일이 너무 커서(500MB 초과) 내려받지 않았습니다.'],
  [/installer body was empty/, 'refused', '업데이트 파일이 비어 있어 설치하지 않았습니다. 잠시 뒤 다시 시도해 주세요.'],
  [/installer path is not the staged update/, 'refused',
    '에디터가 직접 내려받아 확인한 업데이트 파일만 설치할 수 있습니다.'],
  [/update feed is not configured/, 'other', '업데이트 서버 주소가 설정되어 있지 않습니다.'],
  [/failed to fetch release manifest/, 'network',
    '업데이트 서버에 연결하지 못했습니다. 인터넷 연결을 확인하고 잠시 뒤 다시 시도해 주세요.'],
  [/failed to fetch release package/, 'network',
    '업데이트 파일을 내려받지 못했습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.'],
  [/failed to create staging dir|failed to create temporary file|failed to write installer|failed to move installer/,
    'other', '내려받은 업데이트를 이 컴퓨터에 저장하지 못했습니다. 디스크 공간과 권한을 확인해 주세요.'],
  [/failed to execute installer/, 'other', '업데이트를 설치하지 못했습니다. 지금 버전은 그대로입니다.'],
  [/no staged installer available to apply/, 'other',
    "설치할 업데이트 파일이 없습니다. 먼저 '업데이트 확인'과 '내려받기'를 해 주세요."],
  [/no update manifest available to download/, 'other', "내려받을 업데이트가 없습니다. 먼저 '업데이트 확인'을 해 주세요."],
  [/update feed not initialized/, 'other', '업데이트 기능이 준비되지 않았습니다. 에디터를 다시 시작해 주세요.'],
  [/context deadline exceeded|context canceled/, 'network', '시간이 너무 오래 걸려 중단했습니다. 다시 시도해 주세요.'],
];

const HANGUL = /[\uac00-\ud7a3]/;

/** The Korean explanation of an update error, with the original kept for support. */
export function explainUpdateFailure(message: string | null | undefined): UpdateFailure {
  const raw = (message ?? '').trim();
  if (!raw) return { text: '알 수 없는 오류가 발생했습니다.', kind: 'other', original: '' };
  for (const [pattern, kind, text] of UPDATE_EXPLANATIONS) {
    if (pattern.test(raw)) return { text, kind, original: raw === text ? '' : raw };
  }
  // A Korean message is already the teacher's; an English one gets a plain lead.
  if (HANGUL.test(raw)) return { text: raw, kind: 'other', original: '' };
  return { text: '업데이트 중 문제가 생겼습니다.', kind: 'other', original: raw };
}
