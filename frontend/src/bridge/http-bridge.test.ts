import { describe, expect, it, vi } from 'vitest';
import { BRIDGE_CALL_PATH, createHttpBridge, TOKEN_HEADER } from './http-bridge';
import { expectRejection, REPLY_CASES } from './reply-cases';

function textResponse(status: number, body: string): Response {
  return new Response(body, { status, headers: { 'Content-Type': 'application/json' } });
}

describe('createHttpBridge', () => {
  it('posts each call as the window message with the token header', async () => {
    const fetchMock = vi.fn(async () => textResponse(200, '{"ok":true,"value":"{\\"a\\":1}"}'));
    const bridge = createHttpBridge({ token: 'tok-123', fetch: fetchMock as unknown as typeof fetch });
    await expect(bridge.InvokeModule('workspace', 'listProjects', '{}')).resolves.toBe('{"a":1}');
    await bridge.GetModules();
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe(BRIDGE_CALL_PATH);
    expect(init.method).toBe('POST');
    expect((init.headers as Record<string, string>)[TOKEN_HEADER]).toBe('tok-123');
    expect(JSON.parse(init.body as string)).toEqual({ method: 'InvokeModule', args: ['workspace', 'listProjects', '{}'] });
    expect(init.referrerPolicy).toBe('same-origin');
    expect(init.credentials).toBe('omit');
    const [, modulesInit] = fetchMock.mock.calls[1] as unknown as [string, RequestInit];
    expect(JSON.parse(modulesInit.body as string)).toEqual({ method: 'GetModules', args: [] });
  });

  // The same table the window's script is tested against (window-bridge.test.ts).
  for (const c of REPLY_CASES) {
    it(`reads ${c.name}`, async () => {
      const bridge = createHttpBridge({ token: 't', fetch: (async () => textResponse(200, c.reply)) as typeof fetch });
      const outcome = bridge.InvokeModule('m', 'o', '{}');
      if (c.rejects) {
        await expectRejection(outcome, c.rejects);
      } else if (typeof c.resolves === 'string') {
        await expect(outcome).resolves.toBe(c.resolves);
      } else {
        // InvokeModule answers texts only; a record is what GetAppInfo resolves with.
        await outcome;
        await expect(bridge.GetAppInfo()).resolves.toEqual(c.resolves);
      }
    });
  }

  it('shows the Korean text of a refused oversized request', async () => {
    const bridge = createHttpBridge({
      token: 't',
      fetch: (async () => textResponse(413, '{"ok":false,"message":"요청 본문이 너무 큽니다 (최대 64 MiB)"}')) as typeof fetch,
    });
    await expect(bridge.InvokeModule('workspace', 'writeFile', '{}')).rejects.toThrow('요청 본문이 너무 큽니다 (최대 64 MiB)');
  });

  it('rejects on 403, unreadable answers and network failure with Korean messages', async () => {
    const denied = createHttpBridge({ token: 't', fetch: (async () => new Response('forbidden', { status: 403 })) as typeof fetch });
    await expect(denied.GetAppInfo()).rejects.toThrow(/HTTP 403/);
    const garbled = createHttpBridge({ token: 't', fetch: (async () => new Response('<html>', { status: 502 })) as typeof fetch });
    await expect(garbled.GetAppInfo()).rejects.toThrow('에디터 서버의 응답을 읽지 못했습니다 (HTTP 502)');
    const offline = createHttpBridge({
      token: 't',
      fetch: (async () => {
        throw new TypeError('Failed to fetch');
      }) as typeof fetch,
    });
    await expect(offline.GetModules()).rejects.toThrow('에디터 서버에 연결할 수 없습니다: Failed to fetch');
  });
});
