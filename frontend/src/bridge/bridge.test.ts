// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { getBridge, hasShellControls, resetBridgeForTests } from './bridge';
import type { TavelundBridge } from './types';

afterEach(() => {
  delete window.tavelund;
  resetBridgeForTests();
  sessionStorage.clear();
  vi.unstubAllGlobals();
});

describe('getBridge', () => {
  it('uses the object the native window injected, with its window controls', () => {
    const injected: TavelundBridge = {
      GetAppInfo: vi.fn(),
      GetModules: vi.fn(),
      InvokeModule: vi.fn(),
      Shell: { Minimise: vi.fn(), ToggleMaximise: vi.fn(), Close: vi.fn(), StartDrag: vi.fn() },
    };
    window.tavelund = injected;
    expect(getBridge()).toBe(injected);
    expect(hasShellControls()).toBe(true);
  });

  it('creates one HTTP bridge with the launch token in serve mode, and no window controls', async () => {
    const token = 'f'.repeat(64);
    window.history.replaceState(null, '', `/#token=${token}`);
    const fetchMock = vi.fn(async () => new Response('{"ok":true,"value":"\\"done\\""}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);

    const bridge = getBridge();
    expect(getBridge()).toBe(bridge);
    expect(hasShellControls()).toBe(false);
    expect(bridge.Shell).toBeUndefined();
    expect(window.location.hash).toBe('');
    expect(sessionStorage.getItem('tavelund.serveToken')).toBe(token);

    await expect(bridge.InvokeModule('m', 'o', '{}')).resolves.toBe('"done"');
    const init = (fetchMock.mock.calls[0] as unknown as [string, RequestInit])[1];
    expect((init.headers as Record<string, string>)['X-Tavelund-Token']).toBe(token);
  });
});
