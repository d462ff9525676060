// The bound calls over serve mode's loopback HTTP bridge. Every call is a POST to
// /__bridge/call whose body is the very message the native window's script posts
// ({"method": "...", "args": ["...", ...]}, window-bridge.js), carrying the per-launch token in a
// header (never in the URL, so it reaches neither server logs nor Referer); the answer is the
// window's reply as well: {"ok":true,"value":...} or {"ok":false,"message":"...","result":"..."}.
// The referrer policy is "same-origin", not "no-referrer": under no-referrer a
// standards-following browser sends "Origin: null", which the server refuses.
import type { AppInfo, BridgeError, ModuleManifest, TavelundBridge } from './types';

export const TOKEN_HEADER = 'X-Tavelund-Token';
export const BRIDGE_CALL_PATH = '/__bridge/call';

export interface HttpBridgeOptions {
  token: string;
  /** Origin of the serve-mode server; the page's own origin when omitted. */
  baseUrl?: string;
  fetch?: typeof fetch;
}

/** The reply both bridges read. */
interface BridgeReply {
  ok: boolean;
  value?: unknown;
  code?: string;
  message?: string;
  result?: string;
}

/** Codes of the failures that happen before the back end answers. */
export const BRIDGE_UNREACHABLE = 'ErrBridgeUnreachable';
export const BRIDGE_FORBIDDEN = 'ErrBridgeForbidden';
export const BRIDGE_UNREADABLE = 'ErrBridgeUnreadable';

export function bridgeError(message: string, result?: string, code?: string): BridgeError {
  const error: BridgeError = new Error(message);
  if (result !== undefined && result !== '') error.result = result;
  if (code) error.code = code;
  return error;
}

/** A reply text as the window's script reads it: the value, or a thrown BridgeError. */
export function readBridgeReply(reply: unknown): unknown {
  if (reply === null || typeof reply !== 'object') throw bridgeError('', undefined, BRIDGE_UNREADABLE);
  const { ok, value, message, result, code } = reply as BridgeReply;
  if (ok === true) return value;
  throw bridgeError(
    typeof message === 'string' ? message : '',
    typeof result === 'string' ? result : undefined,
    typeof code === 'string' ? code : undefined,
  );
}

const text = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

export function createHttpBridge(options: HttpBridgeOptions): TavelundBridge {
  const doFetch = options.fetch ?? globalThis.fetch.bind(globalThis);
  const base = options.baseUrl ?? '';

  async function call(method: string, args: string[]): Promise<unknown> {
    let response: Response;
    try {
      response = await doFetch(base + BRIDGE_CALL_PATH, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', [TOKEN_HEADER]: options.token },
        body: JSON.stringify({ method, args }),
        credentials: 'omit',
        cache: 'no-store',
        referrerPolicy: 'same-origin',
      });
    } catch (cause) {
      const detail = cause instanceof Error && cause.message ? `: ${cause.message}` : '';
      throw bridgeError(`에디터 서버에 연결할 수 없습니다${detail}`, undefined, BRIDGE_UNREACHABLE);
    }
    if (response.status === 403) {
      throw bridgeError('에디터 서버가 요청을 거부했습니다. 서버가 출력한 주소로 다시 열어 주세요 (HTTP 403)', undefined, BRIDGE_FORBIDDEN);
    }
    let reply: unknown;
    try {
      reply = await response.json();
    } catch {
      throw bridgeError(`에디터 서버의 응답을 읽지 못했습니다 (HTTP ${response.status})`, undefined, BRIDGE_UNREADABLE);
    }
    return readBridgeReply(reply);
  }

  return {
    GetAppInfo: () => call('GetAppInfo', []) as Promise<AppInfo>,
    GetModules: () => call('GetModules', []) as Promise<ModuleManifest[]>,
    InvokeModule: async (moduleId, operation, payload) => {
      const result = await call('InvokeModule', [text(moduleId), text(operation), text(payload)]);
      return typeof result === 'string' ? result : '';
    },
  };
}
