// What the back end's confinement of commands lets a command touch, from GetAppInfo's `sandbox`
// member, read once at start and shared by every screen that shows it. An editor that does not
// send the member (or sends one this interface cannot read) is "unknown": the screens then show
// nothing about confinement rather than guess.
import { createKeptStore, useKept } from '../ui/common/keptState';

export type SandboxMode = 'landlock' | 'bubblewrap' | 'none';

export interface SandboxInfo {
  mode: SandboxMode;
  /** The Landlock ABI in force; 0 when the mode is not Landlock. */
  landlockAbi: number;
  /** True when commands run without kernel confinement. */
  weaker: boolean;
  /** One Korean sentence of what is active. */
  summary: string;
  canWrite: string[];
  cannotRead: string[];
  /** Why the protection is weaker, in Korean; empty when it is not. */
  notice: string;
}

const MODES: readonly SandboxMode[] = ['landlock', 'bubblewrap', 'none'];

/** Said when the back end reports weaker protection without its own explanation. */
export const DEFAULT_WEAKER_NOTICE =
  '이 컴퓨터에서는 명령을 격리해 실행할 수 없어 보호가 약합니다. 명령은 실행 전에 선생님께 먼저 확인을 받습니다.';

const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string' && v.trim() !== '') : [];

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

/** GetAppInfo's `sandbox` member, or null when it is missing or names no known mode. */
export function readSandbox(value: unknown): SandboxInfo | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const mode = MODES.find((m) => m === record.mode);
  if (!mode) return null;
  // Weaker is never taken from a missing flag when nothing confines the command.
  const weaker = mode === 'none' || record.weaker === true;
  const abi = record.landlockAbi;
  return {
    mode,
    landlockAbi: mode === 'landlock' && typeof abi === 'number' && Number.isInteger(abi) && abi > 0 ? abi : 0,
    weaker,
    summary: text(record.summary),
    canWrite: texts(record.canWrite),
    cannotRead: texts(record.cannotRead),
    notice: weaker ? text(record.notice) || DEFAULT_WEAKER_NOTICE : '',
  };
}

/** What an approval card says about where the command may reach; null shows nothing. */
export interface SandboxScope {
  weaker: boolean;
  /** The opening line: the mode's summary, or that nothing confines the command. */
  summary: string;
  canWrite: string[];
  cannotRead: string[];
  /** The explanation of the weaker protection; empty when confined. */
  notice: string;
}

export const MODE_NAMES: Readonly<Record<SandboxMode, string>> = {
  landlock: '커널 격리 (Landlock)',
  bubblewrap: '격리 실행 (bubblewrap)',
  none: '격리 없음',
};

const UNCONFINED_SUMMARY = '이 명령은 격리되지 않고, 선생님 계정이 할 수 있는 모든 일을 할 수 있습니다.';

export function sandboxScope(sandbox: SandboxInfo | null): SandboxScope | null {
  if (!sandbox) return null;
  if (sandbox.weaker) {
    // Lists of what a sandbox holds back would be untrue when none is running.
    return { weaker: true, summary: UNCONFINED_SUMMARY, canWrite: [], cannotRead: [], notice: sandbox.notice };
  }
  return {
    weaker: false,
    summary: sandbox.summary || `${MODE_NAMES[sandbox.mode]}로 명령을 실행합니다.`,
    canWrite: sandbox.canWrite,
    cannotRead: sandbox.cannotRead,
    notice: '',
  };
}

/** The sandbox as GetAppInfo reported it; null until then, and when unknown. */
export const sandboxStore = createKeptStore<SandboxInfo | null>('sandbox', null);

export function useSandbox(): SandboxInfo | null {
  return useKept(sandboxStore)[0];
}
