import { beforeEach, describe, expect, it, vi } from 'vitest';
import { InvokeError } from '../../../api/invoke';
import { forgetKeptStores } from '../../../ui/common/keptState';
import type { MarketCalls } from './api';
import {
  followUpOf,
  forgetOutcomes,
  loadOverview,
  marketStores,
  submissionRows,
  submitDeployment,
  submitStage,
  updateSubmission,
  UNREADABLE_TEXT,
} from './marketRun';
import { defaultForm } from './submitForm';

const RECEIPT = {
  submissionId: 'sub-1',
  artifactId: 'art-1',
  fileName: 'quiz.zip',
  size: 2048,
  sha256: 'a'.repeat(64),
  status: 'pending',
  submittedAt: '2026-12-15T14:03:00+09:00',
  deploymentLinked: true,
};
const deployment = (seq: number) => ({ slug: 'quiz', appId: 101, seq, digest: 'd', artifactSha256: 'a', url: 'https://x', deployedAt: '' });
const notSubmitted = { receipt: null, recorded: true, signedIn: true, account: '41', inFlight: false, canLink: false, canResubmit: false };
const IN_FLIGHT = '이 배포의 마켓 등록 신청을 이미 보내는 중입니다';
const UNCERTAIN = '마켓에 접수됐는지 확인하지 못했습니다. 잠시 뒤 [마켓에 등록]을 다시 누르면 같은 신청으로 확인합니다';

function fakeCalls(over: Partial<MarketCalls> = {}): MarketCalls {
  return {
    readiness: vi.fn(async () => ({ canSubmit: true })),
    deployments: vi.fn(async () => ({ deployments: [deployment(2), deployment(1)] })),
    registration: vi.fn(async () => notSubmitted),
    submit: vi.fn(async () => ({ success: true, receipt: RECEIPT, account: '41' })),
    update: vi.fn(async () => ({ success: true, receipt: RECEIPT, account: '41' })),
    ...over,
  };
}

const form = { ...defaultForm('퀴즈'), confirmed: true };
let stores: ReturnType<typeof marketStores>;

beforeEach(() => {
  forgetKeptStores();
  stores = marketStores('quiz');
});

describe('loadOverview', () => {
  it('asks for every deployment\'s registration when signed in', async () => {
    const calls = fakeCalls();
    await loadOverview(stores, 'quiz', calls);
    expect(calls.registration).toHaveBeenCalledWith('quiz', expect.objectContaining({ appId: 101, seq: 2 }));
    const o = stores.overview.get();
    expect(o).toMatchObject({ loading: false, canSubmit: true, failure: null });
    expect(Object.keys(o.registrations)).toEqual(['101/2', '101/1']);
    expect(Object.values(o.registrations).every((e) => e.kind === 'ready')).toBe(true);
  });

  it('asks the market nothing per deployment while signed out', async () => {
    const calls = fakeCalls({ readiness: vi.fn(async () => ({ canSubmit: false })) });
    await loadOverview(stores, 'quiz', calls);
    expect(calls.registration).not.toHaveBeenCalled();
    expect(stores.overview.get().registrations['101/2']).toMatchObject({ kind: 'ready', reply: { signedIn: false } });
  });

  it('keeps one failed registration to its own card, and an unreadable list as a failure', async () => {
    const calls = fakeCalls({
      registration: vi.fn(async (_slug, ref) => {
        if (ref.seq === 1) throw new InvokeError('다른 에디터 창이 배포 기록을 쓰고 있습니다. 잠시 뒤 다시 시도해 주세요');
        return notSubmitted;
      }),
    });
    await loadOverview(stores, 'quiz', calls);
    expect(stores.overview.get().registrations['101/1']).toEqual({
      kind: 'failed',
      failure: { text: '다른 에디터 창이 배포 기록을 쓰고 있습니다. 잠시 뒤 다시 시도해 주세요', detail: null },
    });
    expect(stores.overview.get().registrations['101/2'].kind).toBe('ready');

    await loadOverview(stores, 'quiz', fakeCalls({ deployments: vi.fn(async () => 'oops') }));
    expect(stores.overview.get().failure).toEqual({ text: UNREADABLE_TEXT, detail: null });
  });

  it('shows either answer without the other', async () => {
    const noMarket = new InvokeError('미등록 모듈입니다: "market" 모듈이 커널에 등록되어 있지 않습니다');
    const calls = fakeCalls({ readiness: vi.fn(async () => Promise.reject(noMarket)) });
    await loadOverview(stores, 'quiz', calls);
    expect(stores.overview.get()).toMatchObject({ canSubmit: null, failure: { text: noMarket.message } });
    expect(stores.overview.get().deployments).toHaveLength(2);
    expect(calls.registration).toHaveBeenCalledTimes(2);

    await loadOverview(stores, 'quiz', fakeCalls({ deployments: vi.fn(async () => Promise.reject(new InvokeError('배포 기록을 찾지 못했습니다'))) }));
    expect(stores.overview.get()).toMatchObject({ canSubmit: true, deployments: null, failure: { text: '배포 기록을 찾지 못했습니다' } });
  });

  it('drops the answers of a load overtaken by a newer one', async () => {
    let releaseFirst!: () => void;
    const slow = fakeCalls({
      deployments: vi.fn(() => new Promise((resolve) => (releaseFirst = () => resolve({ deployments: [deployment(9)] })))),
    });
    const first = loadOverview(stores, 'quiz', slow);
    await loadOverview(stores, 'quiz', fakeCalls());
    releaseFirst();
    await first;
    expect(stores.overview.get().deployments?.map((d) => d.seq)).toEqual([2, 1]);
  });
});

describe('submitting and updating', () => {
  it('sends once per press, keeps the receipt and reads the registration again', async () => {
    const calls = fakeCalls();
    const ref = deployment(2);
    const first = submitDeployment(stores, 'quiz', ref, form, calls, () => 1000);
    expect(stores.actions.get()['101/2']).toEqual({ kind: 'running', action: 'submit', startedAt: 1000 });
    await submitDeployment(stores, 'quiz', ref, form, calls);
    await first;
    expect(calls.submit).toHaveBeenCalledTimes(1);
    expect(calls.submit).toHaveBeenCalledWith(expect.objectContaining({ slug: 'quiz', pricing: 'free', priceAmount: 0, deployment: { appId: 101, seq: 2 } }));
    expect(stores.actions.get()['101/2']).toMatchObject({ kind: 'done', receipt: { submissionId: 'sub-1' }, alreadySubmitted: false });
    expect(calls.registration).toHaveBeenCalledTimes(1);
  });

  it('tells an already submitted deployment apart', async () => {
    const calls = fakeCalls({ submit: vi.fn(async () => ({ success: true, receipt: RECEIPT, alreadySubmitted: true, account: '41' })) });
    await submitDeployment(stores, 'quiz', deployment(2), form, calls);
    expect(stores.actions.get()['101/2']).toMatchObject({ kind: 'done', alreadySubmitted: true });
  });

  it.each([
    [IN_FLIGHT, 'refresh'],
    [UNCERTAIN, null],
    ['로그인한 계정이 바뀌어 신청을 멈췄습니다. 배포 창을 다시 열어 주세요', 'reload'],
    ['마켓 계정 로그인이 필요합니다', 'signIn'],
    ['출품 접수 실패: 마켓 요청 실패 (401): 마켓 로그인이 만료되었습니다. 다시 로그인한 뒤 신청해 주세요', 'signIn'],
  ])('shows "%s" as the back end gives it', async (message, followUp) => {
    const calls = fakeCalls({ submit: vi.fn(async () => Promise.reject(new InvokeError(message))) });
    await submitDeployment(stores, 'quiz', deployment(2), form, calls);
    expect(stores.actions.get()['101/2']).toMatchObject({ kind: 'failed', failure: { text: message }, followUp });
    if (followUp === 'signIn') {
      expect(stores.overview.get().canSubmit).toBe(false);
      expect(calls.registration).not.toHaveBeenCalled();
    }
    if (followUp === 'reload') expect(calls.readiness).toHaveBeenCalled();
  });

  it('reads the records again after an attempt, so an interrupted one is told apart', async () => {
    const calls = fakeCalls();
    await loadOverview(stores, 'quiz', calls);
    const withIds = { ...deployment(2), market: { '41': { state: 'pending', submissionId: 'sub-2' } } };
    calls.deployments = vi.fn(async () => ({ deployments: [withIds, deployment(1), deployment(7)] }));
    calls.submit = vi.fn(async () => Promise.reject(new InvokeError('출품 접수 실패: 마켓 요청 실패 (503)')));
    await submitDeployment(stores, 'quiz', deployment(2), form, calls);
    const shown = stores.overview.get().deployments!;
    expect(shown.map((d) => d.seq)).toEqual([2, 1]);
    expect(shown[0].market?.['41']).toMatchObject({ state: 'pending', submissionId: 'sub-2' });
  });

  it('forgets finished outcomes when asked anew, never one still running', async () => {
    let finish!: (value: unknown) => void;
    const calls = fakeCalls({ submit: vi.fn(() => new Promise((resolve) => (finish = resolve))) });
    await updateSubmission(stores, 'quiz', deployment(1), 'resubmit', calls);
    const running = submitDeployment(stores, 'quiz', deployment(2), form, calls);
    forgetOutcomes(stores);
    expect(Object.keys(stores.actions.get())).toEqual(['101/2']);
    finish({ success: true, receipt: RECEIPT });
    await running;
    forgetOutcomes(stores, '101/9');
    expect(stores.actions.get()['101/2'].kind).toBe('done');
    forgetOutcomes(stores, '101/2');
    expect(stores.actions.get()).toEqual({});
  });

  it('links and resubmits through updateDeploymentSubmission', async () => {
    const calls = fakeCalls();
    await updateSubmission(stores, 'quiz', deployment(2), 'resubmit', calls);
    expect(calls.update).toHaveBeenCalledWith('quiz', 'resubmit', expect.objectContaining({ appId: 101, seq: 2 }));
    expect(stores.actions.get()['101/2']).toMatchObject({ kind: 'done', action: 'resubmit' });

    const refused = fakeCalls({ update: vi.fn(async () => Promise.reject(new InvokeError('반려되거나 수정 요청을 받은 출품만 다시 신청할 수 있습니다'))) });
    await updateSubmission(stores, 'quiz', deployment(1), 'resubmit', refused);
    expect(stores.actions.get()['101/1']).toMatchObject({ kind: 'failed', failure: { text: '반려되거나 수정 요청을 받은 출품만 다시 신청할 수 있습니다' } });
  });
});

describe('around a submission', () => {
  it('shows the steps in their usual order by elapsed time, the last until the answer', () => {
    expect([0, 1499, 1500, 4999, 5000, 600_000].map(submitStage)).toEqual([
      'inspecting',
      'inspecting',
      'uploading',
      'uploading',
      'submitting',
      'submitting',
    ]);
  });

  it('follows up only the messages that call for it', () => {
    expect(followUpOf('다른 창에서 이 배포의 신청이 바뀌었습니다. 배포 창을 다시 열어 주세요')).toBe('refresh');
    expect(followUpOf('출품 제목을 입력해 주세요')).toBeNull();
  });

  it('lists the teacher\'s entries: fresh or stored receipts, and a just-made one until the market knows it', async () => {
    await loadOverview(stores, 'quiz', fakeCalls({
      deployments: vi.fn(async () => ({ deployments: [deployment(3), deployment(2), deployment(1)] })),
      registration: vi.fn(async (_s, ref) =>
        ref.seq === 3 ? { ...notSubmitted, receipt: RECEIPT, stale: true } : ref.seq === 2 ? { ...notSubmitted, withdrawn: true } : notSubmitted,
      ),
    }));
    const done = { kind: 'done' as const, action: 'submit' as const, receipt: { ...RECEIPT, submissionId: 'sub-9' }, alreadySubmitted: false, finishedAt: 0 };
    const rows = submissionRows(stores.overview.get(), { '101/2': done, '101/1': done });
    expect(rows.map((r) => [r.record.seq, r.receipt.submissionId, r.stale])).toEqual([
      [3, 'sub-1', true],
      [1, 'sub-9', false],
    ]);
  });
});
