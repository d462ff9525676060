import { describe, expect, it, vi } from 'vitest';
import { createHttpBridge, TOKEN_HEADER } from './http-bridge';
import type { BridgeError } from './types';

function jsonResponse(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

describe('createHttpBridge', () => {
  it('posts each call as JSON with the token header', async () => {
    const fetchMock = vi.fn(async () => jsonResponse(200, { ok: true, result: '{"a":1}' }));
    const bridge = createHttpBridge({ token: 'tok-123', fetch: fetchMock as unknown as typeof fetch });
    await expect(bridge.InvokeModule('workspace', 'listProjects', '{}')).resolves.toBe('{"a":1}');
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/__bridge/InvokeModule');
    expect(init.method).toBe('POST');
    expect((init.headers as Record<string, string>)[TOKEN_HEADER]).toBe('tok-123');
    expect(JSON.parse(init.body as string)).toEqual({ moduleId: 'workspace', operation: 'listProjects', payload: '{}' });
    expect(init.referrerPolicy).toBe('same-origin');
    expect(init.credentials).toBe('omit');
  });

  it('resolves GetAppInfo and GetModules with their values', async () => {
    const fetchMock = vi.fn(async (url: string) =>
      url.endsWith('GetAppInfo')
        ? jsonResponse(200, { ok: true, result: { version: '0.1.96', channel: 'buildtest', testBuild: true } })
        : jsonResponse(200, { ok: true, result: [] }),
    );
    const bridge = createHttpBridge({ token: 't', fetch: fetchMock as unknown as typeof fetch });
    await expect(bridge.GetAppInfo()).resolves.toEqual({ version: '0.1.96', channel: 'buildtest', testBuild: true });
    await expect(bridge.GetModules()).resolves.toEqual([]);
  });

  it('rejects with the back end message and carries the result sent with it', async () => {
    const fetchMock = vi.fn(async () => jsonResponse(200, { ok: false, error: '빌드 실패', result: 'log' }));
    const bridge = createHttpBridge({ token: 't', fetch: fetchMock as unknown as typeof fetch });
    const error = (await bridge.InvokeModule('m', 'o', '{}').catch((e: unknown) => e)) as BridgeError;
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe('빌드 실패');
    expect(error.result).toBe('log');
  });

  it('leaves .result off when no result came with the error', async () => {
    const fetchMock = vi.fn(async () => jsonResponse(200, { ok: false, error: 'x', result: '' }));
    const bridge = createHttpBridge({ token: 't', fetch: fetchMock as unknown as typeof fetch });
    const error = (await bridge.InvokeModule('m', 'o', '{}').catch((e: unknown) => e)) as BridgeError;
    expect('result' in error).toBe(false);
  });

  it('rejects on 403 and on network failure with Korean messages', async () => {
    const denied = createHttpBridge({ token: 't', fetch: (async () => new Response('forbidden', { status: 403 })) as typeof fetch });
    await expect(denied.GetAppInfo()).rejects.toThrow(/HTTP 403/);
    const offline = createHttpBridge({
      token: 't',
      fetch: (async () => {
        throw new TypeError('Failed to fetch');
      }) as typeof fetch,
    });
    await expect(offline.GetModules()).rejects.toThrow('에디터 서버에 연결할 수 없습니다: Failed to fetch');
  });
});
