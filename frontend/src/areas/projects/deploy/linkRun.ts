// Whether this computer is linked to the platform, and the three ways to change that: the browser
// flow (the call blocks until the teacher approved in the browser, at most three minutes), a
// pasted token, and unlinking. The link belongs to the computer, not to a project, so one
// page-wide store serves every project's panel, and a link in progress survives tab switches.
import { InvokeError, messageOf } from '../../../api/invoke';
import { explainFailure, type Explanation } from '../../../api/explanations';
import { keptStore, type KeptStore } from '../../../ui/common/keptState';
import { explainTokenSave, explainUnlink } from './explain';
import { readLinkedReply, readLinkState, type LinkState } from './replies';

export interface Notice extends Explanation {
  tone: 'ok' | 'problem';
}

export interface LinkView {
  /** Null until the first answer, or when it could not be read. */
  state: LinkState | null;
  loading: boolean;
  /** When the browser flow started; null when none runs. */
  waitingSince: number | null;
  saving: boolean;
  /** The masked token the last link or paste reported ("tvt_****"); "" when not known. */
  maskedToken: string;
  notice: Notice | null;
}

export interface LinkCalls {
  getLinkedAccount(): Promise<unknown>;
  linkDevice(): Promise<unknown>;
  saveDeviceToken(token: string): Promise<unknown>;
  unlinkDevice(): Promise<unknown>;
  now(): number;
}

/** The most the browser flow may take, as the back end waits for it. */
export const LINK_TIME_LIMIT_SECONDS = 180;
export const LINKED_TEXT = '이 컴퓨터가 tavelund에 연동되었습니다.';
export const UNLINKED_TEXT = '연동을 해제했습니다. 이 컴퓨터에 저장된 기기 토큰을 지웠습니다.';
export const ENV_TOKEN_TEXT =
  '저장된 토큰은 지웠지만, 환경 변수 TAVELUND_DEVICE_TOKEN에 기기 토큰이 있어 이 컴퓨터는 계속 연동된 상태입니다. 그 변수를 지운 뒤 편집기를 다시 시작해 주세요.';
const UNREADABLE_TEXT = '연동 상태를 읽을 수 없습니다. 편집기를 다시 시작해 주세요.';

const INITIAL: LinkView = { state: null, loading: false, waitingSince: null, saving: false, maskedToken: '', notice: null };

export const linkStore = (): KeptStore<LinkView> => keptStore<LinkView>('deploy.link', INITIAL);

const rawOf = (reason: unknown) => (reason instanceof InvokeError ? reason.rawMessage : messageOf(reason));
const problem = (explained: Explanation): Notice => ({ tone: 'problem', ...explained });

/** Asks the back end again; keeps the last known state when the question fails. */
export async function refreshLink(store: KeptStore<LinkView>, calls: LinkCalls): Promise<LinkState | null> {
  store.set((v) => ({ ...v, loading: true }));
  try {
    const state = readLinkState(await calls.getLinkedAccount());
    store.set((v) => ({
      ...v,
      loading: false,
      state: state ?? v.state,
      maskedToken: state && !state.hasDeviceToken ? '' : v.maskedToken,
      notice: state ? v.notice : problem({ text: UNREADABLE_TEXT, detail: null }),
    }));
    return state;
  } catch (reason) {
    store.set((v) => ({ ...v, loading: false, notice: problem(explainFailure(rawOf(reason))) }));
    return null;
  }
}

/** The browser flow. The back end's error text is already the teacher-facing explanation. */
export async function linkWithBrowser(store: KeptStore<LinkView>, calls: LinkCalls): Promise<void> {
  if (store.get().waitingSince !== null) return;
  store.set((v) => ({ ...v, waitingSince: calls.now(), notice: null }));
  try {
    const reply = readLinkedReply(await calls.linkDevice());
    store.set((v) => ({
      ...v,
      waitingSince: null,
      maskedToken: reply?.maskedToken ?? v.maskedToken,
      notice: reply ? { tone: 'ok', text: LINKED_TEXT, detail: null } : problem({ text: UNREADABLE_TEXT, detail: null }),
    }));
  } catch (reason) {
    const raw = rawOf(reason);
    store.set((v) => ({ ...v, waitingSince: null, notice: problem(raw ? explainFailure(raw) : { text: 'tavelund 자동 연동에 실패했습니다.', detail: null }) }));
  }
  await refreshLink(store, calls);
}

/** Saves a pasted token; resolves to whether it was kept (the form clears only then). */
export async function pasteToken(store: KeptStore<LinkView>, calls: LinkCalls, token: string): Promise<boolean> {
  if (!token.trim()) {
    store.set((v) => ({ ...v, notice: problem({ text: '기기 토큰을 붙여 넣어 주세요.', detail: null }) }));
    return false;
  }
  store.set((v) => ({ ...v, saving: true, notice: null }));
  let saved = false;
  try {
    const reply = readLinkedReply(await calls.saveDeviceToken(token));
    saved = reply !== null;
    store.set((v) => ({
      ...v,
      saving: false,
      maskedToken: reply?.maskedToken ?? v.maskedToken,
      notice: reply ? { tone: 'ok', text: LINKED_TEXT, detail: null } : problem({ text: UNREADABLE_TEXT, detail: null }),
    }));
  } catch (reason) {
    store.set((v) => ({ ...v, saving: false, notice: problem(explainTokenSave(rawOf(reason))) }));
  }
  await refreshLink(store, calls);
  return saved;
}

export async function unlink(store: KeptStore<LinkView>, calls: LinkCalls): Promise<void> {
  store.set((v) => ({ ...v, saving: true, notice: null }));
  let failure: Explanation | null = null;
  try {
    await calls.unlinkDevice();
  } catch (reason) {
    failure = explainUnlink(rawOf(reason));
  }
  store.set((v) => ({ ...v, saving: false, maskedToken: failure ? v.maskedToken : '' }));
  const state = await refreshLink(store, calls);
  if (failure) store.set((v) => ({ ...v, notice: problem(failure) }));
  else if (state?.hasDeviceToken) store.set((v) => ({ ...v, notice: { tone: 'problem', text: ENV_TOKEN_TEXT, detail: null } }));
  else store.set((v) => ({ ...v, notice: { tone: 'ok', text: UNLINKED_TEXT, detail: null } }));
}

/** Seconds the browser flow has been waiting, and how many are left of its limit. */
export function waitingSeconds(since: number, now: number): { elapsed: number; left: number } {
  const elapsed = Math.max(0, Math.floor((now - since) / 1000));
  return { elapsed, left: Math.max(0, LINK_TIME_LIMIT_SECONDS - elapsed) };
}
