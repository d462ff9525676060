// The bound calls over serve mode's loopback HTTP bridge. Every call is a POST of JSON to
// /__bridge/<Method> carrying the per-launch token in a header (never in the URL, so it reaches
// neither server logs nor Referer). The referrer policy is "same-origin", not "no-referrer":
// under no-referrer a standards-following browser sends "Origin: null", which the server refuses. The server answers {"ok":true,"result":...} or
// {"ok":false,"error":"...","result":"..."}; anything else is a transport failure.
import type { AppInfo, BridgeError, ModuleManifest, TavelundBridge } from './types';

export const TOKEN_HEADER = 'X-Tavelund-Token';
export const BRIDGE_PREFIX = '/__bridge/';

export interface HttpBridgeOptions {
  token: string;
  /** Origin of the serve-mode server; the page's own origin when omitted. */
  baseUrl?: string;
  fetch?: typeof fetch;
}

interface BridgeReply {
  ok: boolean;
  result?: unknown;
  error?: string;
}

export function bridgeError(message: string, result?: string): BridgeError {
  const error: BridgeError = new Error(message);
  if (result !== undefined && result !== '') error.result = result;
  return error;
}

export function createHttpBridge(options: HttpBridgeOptions): TavelundBridge {
  const doFetch = options.fetch ?? globalThis.fetch.bind(globalThis);
  const base = options.baseUrl ?? '';

  async function call(method: string, body: unknown): Promise<unknown> {
    let response: Response;
    try {
      response = await doFetch(base + BRIDGE_PREFIX + method, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', [TOKEN_HEADER]: options.token },
        body: JSON.stringify(body),
        credentials: 'omit',
        cache: 'no-store',
        referrerPolicy: 'same-origin',
      });
    } catch (cause) {
      const detail = cause instanceof Error && cause.message ? `: ${cause.message}` : '';
      throw bridgeError(`에디터 서버에 연결할 수 없습니다${detail}`);
    }
    if (response.status === 403) {
      throw bridgeError('에디터 서버가 요청을 거부했습니다. 서버가 출력한 주소로 다시 열어 주세요 (HTTP 403)');
    }
    let reply: BridgeReply;
    try {
      reply = (await response.json()) as BridgeReply;
    } catch {
      throw bridgeError(`에디터 서버의 응답을 읽지 못했습니다 (HTTP ${response.status})`);
    }
    if (!response.ok || reply === null || typeof reply !== 'object' || !reply.ok) {
      const message = reply && typeof reply.error === 'string' ? reply.error : '';
      const result = reply && typeof reply.result === 'string' ? reply.result : undefined;
      throw bridgeError(message, result);
    }
    return reply.result;
  }

  return {
    GetAppInfo: () => call('GetAppInfo', {}) as Promise<AppInfo>,
    GetModules: () => call('GetModules', {}) as Promise<ModuleManifest[]>,
    InvokeModule: async (moduleId, operation, payload) => {
      const result = await call('InvokeModule', { moduleId, operation, payload });
      return typeof result === 'string' ? result : '';
    },
  };
}
