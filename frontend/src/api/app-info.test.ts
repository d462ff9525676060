import { describe, expect, it, vi } from 'vitest';
import type { TavelundBridge } from '../bridge/types';
import { FALLBACK_VERSION, loadAppInfo } from './app-info';

function bridgeWith(getAppInfo: () => Promise<unknown>): TavelundBridge {
  return { GetAppInfo: getAppInfo as TavelundBridge['GetAppInfo'], GetModules: vi.fn(), InvokeModule: vi.fn() };
}

describe('loadAppInfo', () => {
  it('shows the version GetAppInfo reports', async () => {
    const info = await loadAppInfo(bridgeWith(async () => ({ version: '0.1.96', channel: 'buildtest', testBuild: true })));
    expect(info).toEqual({ version: '0.1.96', testBuild: true, sandbox: null });
  });

  it('reads the sandbox member when present, and leaves it unknown when not readable', async () => {
    const base = { version: '0.1.96', channel: 'buildtest', testBuild: true };
    const sandbox = { mode: 'bubblewrap', landlockAbi: 0, weaker: false, summary: '격리', canWrite: ['프로젝트 폴더'], cannotRead: [], notice: '' };
    expect((await loadAppInfo(bridgeWith(async () => ({ ...base, sandbox })))).sandbox).toEqual(sandbox);
    for (const record of [base, { ...base, sandbox: 'none' }, null]) {
      expect((await loadAppInfo(bridgeWith(async () => record))).sandbox).toBeNull();
    }
  });

  it('falls back to 0.1.96 when the call fails', async () => {
    const info = await loadAppInfo(bridgeWith(async () => Promise.reject(new Error('no bridge'))));
    expect(info.version).toBe(FALLBACK_VERSION);
    expect(FALLBACK_VERSION).toBe('0.1.96');
  });

  it('falls back when the record is missing or its version is not a text', async () => {
    for (const record of [null, undefined, {}, { version: 96 }, { version: null }, 'x']) {
      expect((await loadAppInfo(bridgeWith(async () => record))).version).toBe('0.1.96');
    }
  });
});
