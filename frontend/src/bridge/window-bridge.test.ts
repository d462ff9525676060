// The native window's page script, run as WebKit runs it: its text, evaluated against a window
// whose "tavelund" message handler is a stand-in.
import { describe, expect, it, vi } from 'vitest';
import script from './window-bridge.js?raw';
import { expectRejection, REPLY_CASES } from './reply-cases';
import type { TavelundBridge } from './types';

interface FakeWindow {
  location: { protocol: string; host: string };
  webkit?: { messageHandlers?: Record<string, { postMessage(text: string): Promise<unknown> }> };
  tavelund?: TavelundBridge;
}

const TOKEN = '__TAVELUND_BRIDGE_TOKEN__'; // the window writes the launch's secret in its place

function install(postMessage: (text: string) => Promise<unknown>, extra: Partial<FakeWindow> = {}): FakeWindow {
  const fakeWindow: FakeWindow = {
    location: { protocol: 'app:', host: 'main' },
    webkit: { messageHandlers: { tavelund: { postMessage } } },
    ...extra,
  };
  new Function('window', script)(fakeWindow);
  return fakeWindow;
}

describe('window-bridge.js', () => {
  it('posts each call as the message serve mode also reads', async () => {
    const post = vi.fn(async (_text: string): Promise<unknown> => '{"ok":true,"value":"done"}');
    const bridge = install(post).tavelund!;
    await bridge.InvokeModule('workspace', 'listProjects', '{}');
    await bridge.GetAppInfo();
    await bridge.Shell!.Minimise();
    expect(post.mock.calls.map(([text]) => JSON.parse(text))).toEqual([
      { method: 'InvokeModule', args: ['workspace', 'listProjects', '{}'], token: TOKEN },
      { method: 'GetAppInfo', args: [], token: TOKEN },
      { method: 'Shell.Minimise', args: [], token: TOKEN },
    ]);
  });

  it('gives no bridge to a page of another origin, such as a preview the window came to show', () => {
    const post = vi.fn(async (): Promise<unknown> => '{"ok":true,"value":null}');
    for (const location of [
      { protocol: 'http:', host: '127.0.0.1:4173' },
      { protocol: 'app:', host: 'other' },
    ]) {
      expect(install(post, { location }).tavelund).toBeUndefined();
    }
  });

  it('sends missing arguments as empty texts', async () => {
    const post = vi.fn(async (_text: string): Promise<unknown> => '{"ok":true,"value":""}');
    const bridge = install(post).tavelund!;
    await (bridge.InvokeModule as (...args: unknown[]) => Promise<string>)('m', null);
    expect(JSON.parse(post.mock.calls[0][0]).args).toEqual(['m', '', '']);
  });

  for (const c of REPLY_CASES) {
    it(`reads ${c.name}`, async () => {
      const bridge = install(async () => c.reply).tavelund!;
      const outcome = bridge.InvokeModule('m', 'o', '{}');
      if (c.rejects) {
        await expectRejection(outcome, c.rejects);
      } else {
        await expect(outcome).resolves.toEqual(c.resolves);
      }
    });
  }

  it('is frozen, and installs nothing without the handler or over an existing bridge', () => {
    const bridge = install(async () => '{"ok":true,"value":null}').tavelund!;
    expect(Object.isFrozen(bridge)).toBe(true);
    expect(Object.isFrozen(bridge.Shell)).toBe(true);

    const bare: FakeWindow = { location: { protocol: 'app:', host: 'main' } };
    new Function('window', script)(bare);
    expect(bare.tavelund).toBeUndefined();

    const existing = { GetAppInfo: vi.fn() } as unknown as TavelundBridge;
    expect(install(async () => '', { tavelund: existing }).tavelund).toBe(existing);
  });
});
