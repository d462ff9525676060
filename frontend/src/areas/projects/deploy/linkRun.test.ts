import { describe, expect, it, vi } from 'vitest';
import { InvokeError } from '../../../api/invoke';
import { createKeptStore } from '../../../ui/common/keptState';
import { loadApps, type AppsState } from './appsRun';
import { ENV_TOKEN_TEXT, LINKED_TEXT, linkWithBrowser, pasteToken, unlink, waitingSeconds, type LinkCalls, type LinkView } from './linkRun';

const fresh = () =>
  createKeptStore<LinkView>('t', { state: null, loading: false, waitingSince: null, saving: false, maskedToken: '', notice: null }, {}, null);

function calls(over: Partial<LinkCalls> = {}): LinkCalls {
  let linked = false;
  return {
    getLinkedAccount: vi.fn(async () => ({ account: null, hasDeviceToken: linked })),
    linkDevice: vi.fn(async () => {
      linked = true;
      return { hasDeviceToken: true, maskedToken: 'tvt_****' };
    }),
    saveDeviceToken: vi.fn(async () => {
      linked = true;
      return { hasDeviceToken: true, maskedToken: 'tvt_****' };
    }),
    unlinkDevice: vi.fn(async () => {
      linked = false;
      return { hasDeviceToken: false };
    }),
    now: () => 1_000,
    ...over,
  };
}

describe('linking', () => {
  it('waits while the browser flow runs, then shows the link', async () => {
    const store = fresh();
    let finish!: (value: unknown) => void;
    const c = calls({
      linkDevice: vi.fn(() => new Promise((resolve) => (finish = resolve))),
      getLinkedAccount: vi.fn(async () => ({ account: null, hasDeviceToken: finish !== undefined })),
    });
    const done = linkWithBrowser(store, c);
    expect(store.get().waitingSince).toBe(1_000);
    await linkWithBrowser(store, c); // a second press while waiting starts nothing
    expect(c.linkDevice).toHaveBeenCalledTimes(1);
    finish({ hasDeviceToken: true, maskedToken: 'tvt_****' });
    await done;
    expect(store.get()).toMatchObject({ waitingSince: null, maskedToken: 'tvt_****', notice: { tone: 'ok', text: LINKED_TEXT } });
  });

  it('shows the explanation the link failed with, as it came', async () => {
    const store = fresh();
    const text = 'tavelund 연동이 완료되지 않았습니다. 브라우저에서 계정을 선택하고 승인해 주세요.';
    await linkWithBrowser(store, calls({ linkDevice: vi.fn(async () => Promise.reject(new InvokeError(text))) }));
    expect(store.get()).toMatchObject({ waitingSince: null, notice: { tone: 'problem', text, detail: null } });
  });

  it('keeps the form for a refused paste and never sends a blank one', async () => {
    const store = fresh();
    const refused = calls({ saveDeviceToken: vi.fn(async () => Promise.reject(new InvokeError('유효하지 않은 기기 토큰입니다 (tvt_ 로 시작해야 함)'))) });
    expect(await pasteToken(store, refused, 'abc')).toBe(false);
    expect(store.get().notice?.text).toMatch(/^유효하지 않은 기기 토큰입니다/);
    expect(await pasteToken(store, refused, '   ')).toBe(false);
    expect(refused.saveDeviceToken).toHaveBeenCalledTimes(1);
    const c = calls();
    expect(await pasteToken(store, c, 'tvt_abc')).toBe(true);
    expect(store.get()).toMatchObject({ maskedToken: 'tvt_****', state: { hasDeviceToken: true } });
  });

  it('says when unlinking leaves a token from the environment in place', async () => {
    const store = fresh();
    await unlink(store, calls({ getLinkedAccount: vi.fn(async () => ({ account: null, hasDeviceToken: true })) }));
    expect(store.get().notice).toMatchObject({ tone: 'problem', text: ENV_TOKEN_TEXT });
    const c = calls({ unlinkDevice: vi.fn(async () => Promise.reject(new InvokeError('저장된 비밀 값을 찾지 못했습니다'))) });
    await unlink(store, c);
    expect(store.get().notice?.tone).toBe('ok');
  });

  it('counts the wait against its three minutes', () => {
    expect(waitingSeconds(0, 61_500)).toEqual({ elapsed: 61, left: 119 });
    expect(waitingSeconds(0, 400_000).left).toBe(0);
  });
});

describe('loadApps', () => {
  const store = () => createKeptStore<AppsState>('a', { kind: 'idle' }, {}, null);
  it('keeps the apps a reply named beside its decode error', async () => {
    const s = store();
    await loadApps(s, async () => Promise.reject(new InvokeError('json: cannot unmarshal', '[{"id":101,"title":"우리 반 퀴즈","slug":"q"}]')));
    expect(s.get()).toEqual({ kind: 'ready', apps: [{ id: 101, title: '우리 반 퀴즈', slug: 'q' }] });
  });

  it('explains a refused list', async () => {
    const s = store();
    await loadApps(s, async () => Promise.reject(new InvokeError('앱 목록 요청 실패 (401)')));
    expect(s.get().kind === 'failed' && s.get()).toMatchObject({ problem: { text: expect.stringMatching(/다시 연동/) } });
  });
});
