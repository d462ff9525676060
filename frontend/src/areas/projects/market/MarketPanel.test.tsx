import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetKeptStores } from '../../../ui/common/keptState';
import { MarketPanel } from './MarketPanel';

const RECEIPT = {
  submissionId: 'sub-1',
  artifactId: 'art-1',
  fileName: 'quiz.zip',
  size: 2048,
  sha256: 'a'.repeat(64),
  status: 'pending',
  submittedAt: '2026-12-15T14:03:00+09:00',
  deploymentLinked: false,
  deploymentNotice: '배포 링크 없이 마켓 등록을 신청했습니다: 마켓 서버가 아직 배포 연결을 받지 않습니다',
};
const DEPLOYMENT = { slug: 'quiz', appId: 101, seq: 3, digest: 'd', artifactSha256: 'a', url: 'https://quiz.tavelund.kr', deployedAt: '2026-12-15T13:00:00+09:00' };
const NOT_SUBMITTED = { receipt: null, recorded: true, signedIn: true, account: '41', inFlight: false, canLink: false, canResubmit: false };

let host: HTMLElement;
let replies: Record<string, () => Promise<string>>;
let invoke: ReturnType<typeof vi.fn>;
let submitted: { resolve(text: string): void; reject(error: Error): void } | null;

const flush = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
const show = async () => {
  await act(() => render(<MarketPanel project={{ name: '우리 반 퀴즈', slug: 'quiz', template: 'web-static', path: '/h/quiz', createdAt: '', updatedAt: '' }} />, host));
  await flush();
};
const buttonNamed = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent?.trim() === name) ?? null;
const text = () => host.textContent?.replace(/\s+/g, ' ') ?? '';
const answer = (value: unknown) => () => Promise.resolve(JSON.stringify(value));

beforeEach(() => {
  forgetKeptStores();
  submitted = null;
  replies = {
    getSubmitReadiness: answer({ canSubmit: true }),
    listDeployments: answer({ deployments: [DEPLOYMENT] }),
    getDeploymentRegistration: answer(NOT_SUBMITTED),
    submitProject: () => new Promise<string>((resolve, reject) => (submitted = { resolve, reject })),
    updateDeploymentSubmission: answer({ success: true, receipt: { ...RECEIPT, status: 'pending' }, account: '41' }),
  };
  invoke = vi.fn((_module: string, op: string) => replies[op]());
  window.tavelund = { GetAppInfo: vi.fn(), GetModules: vi.fn(), InvokeModule: invoke } as never;
  host = document.createElement('div');
  document.body.appendChild(host);
});

afterEach(() => {
  render(null, host);
  host.remove();
});

describe('MarketPanel', () => {
  it('points a signed-out teacher at the sign-in and offers nothing to send', async () => {
    replies.getSubmitReadiness = answer({ canSubmit: false });
    await show();
    expect(host.querySelector('[data-testid=market-signed-out]')?.textContent).toContain('Google로 로그인');
    expect(text()).toContain('앱 101 · 배포 3번');
    expect(buttonNamed('마켓에 등록')).toBeNull();
    expect(invoke.mock.calls.map((c) => c[1])).not.toContain('getDeploymentRegistration');
  });

  it('checks the form, sends it with its steps shown, then shows the receipt and the entry', async () => {
    await show();
    await act(() => buttonNamed('마켓에 등록')!.click());
    const form = host.querySelector('form[aria-label="마켓 등록 신청서"]') as HTMLFormElement;
    const title = form.querySelector('input') as HTMLInputElement;
    expect(title.value).toBe('우리 반 퀴즈');
    expect((form.querySelector('select[id$=audience]') as HTMLSelectElement).selectedOptions[0].textContent).toBe('학생에게 나눠 줄 수 있는 자료');

    // Nothing confirmed, title cleared: both problems shown, nothing sent, focus on the title.
    await act(() => {
      title.value = '';
      title.dispatchEvent(new Event('input'));
    });
    await act(() => buttonNamed('마켓에 등록')!.click());
    expect(text()).toContain('출품 제목을 입력해 주세요.');
    expect(text()).toContain('저작권 확인란에 표시해 주세요.');
    expect(document.activeElement).toBe(title);
    expect(title.getAttribute('aria-invalid')).toBe('true');
    expect(submitted).toBeNull();

    await act(() => {
      title.value = '  물의 순환 퀴즈 ';
      title.dispatchEvent(new Event('input'));
    });
    await act(() => (form.querySelector('input[type=checkbox]') as HTMLInputElement).click());
    await act(() => buttonNamed('마켓에 등록')!.click());
    await flush();
    const sent = invoke.mock.calls.find((c) => c[1] === 'submitProject')!;
    expect(JSON.parse(sent[2])).toMatchObject({ slug: 'quiz', title: '물의 순환 퀴즈', category: '수업자료', pricing: 'free', deployment: { appId: 101, seq: 3 } });
    const progress = host.querySelector('[data-testid=market-progress]')!;
    expect(progress.getAttribute('role')).toBe('status');
    expect(progress.querySelector('[aria-current=step]')?.textContent).toContain('출품 전 검사');

    replies.getDeploymentRegistration = answer({ ...NOT_SUBMITTED, receipt: RECEIPT });
    submitted!.resolve(JSON.stringify({ success: true, receipt: RECEIPT, account: '41' }));
    await flush();
    await flush();
    expect(host.querySelector('form')).toBeNull();
    expect(text()).toContain('마켓에 등록을 신청했습니다.');
    const receipt = host.querySelector('[data-testid=market-receipt]')!;
    expect(receipt.textContent).toContain('심사 대기');
    expect(receipt.textContent).toContain('sub-1');
    expect(receipt.textContent).toContain('2.0 KB');
    expect(receipt.querySelector('[data-testid=market-notice]')?.textContent).toContain('마켓 서버가 아직 배포 연결을 받지 않습니다');
    expect(host.querySelector('[data-testid=market-submissions]')?.textContent).toContain('sub-1');
  });

  it('keeps the form after an uncertain outcome, with the back end\'s advice word for word', async () => {
    await show();
    await act(() => buttonNamed('마켓에 등록')!.click());
    await act(() => (host.querySelector('input[type=checkbox]') as HTMLInputElement).click());
    await act(() => buttonNamed('마켓에 등록')!.click());
    await flush();
    const uncertain = '마켓에 접수됐는지 확인하지 못했습니다. 잠시 뒤 [마켓에 등록]을 다시 누르면 같은 신청으로 확인합니다';
    submitted!.reject(new Error(uncertain));
    await flush();
    await flush();
    expect(host.querySelector('[data-testid=market-failure]')?.textContent?.trim()).toBe(uncertain);
    expect(host.querySelector('[role=alert]')).not.toBeNull();
    expect(buttonNamed('마켓에 등록')?.disabled).toBe(false);

    await act(() => buttonNamed('마켓에 등록')!.click());
    await flush();
    submitted!.resolve(JSON.stringify({ success: true, receipt: RECEIPT, alreadySubmitted: true, account: '41' }));
    await flush();
    expect(text()).toContain('이미 신청한 배포');
  });

  it('offers "다시 신청" for a revision request and "배포 링크 연결" where the market allows it', async () => {
    replies.getDeploymentRegistration = answer({ ...NOT_SUBMITTED, receipt: { ...RECEIPT, status: 'revision_requested' }, canResubmit: true, canLink: true });
    await show();
    expect(host.querySelector('[data-testid=market-status]')?.textContent?.trim()).toBe('수정 요청');
    expect(buttonNamed('마켓에 등록')).toBeNull();
    expect(buttonNamed('배포 링크 연결')).not.toBeNull();
    await act(() => buttonNamed('다시 신청')!.click());
    await flush();
    expect(invoke).toHaveBeenCalledWith('market', 'updateDeploymentSubmission', '{"slug":"quiz","action":"resubmit","appId":101,"seq":3}');
    expect(text()).toContain('다시 신청했습니다.');
  });

  it('shows a stored receipt as possibly old when the market cannot be reached', async () => {
    replies.getDeploymentRegistration = answer({ ...NOT_SUBMITTED, receipt: { ...RECEIPT, status: 'in_review' }, stale: true, canResubmit: false });
    await show();
    expect(host.querySelector('[data-testid=market-stale]')?.textContent).toContain('최신 상태가 아닐 수 있습니다');
    expect(host.querySelector('[data-testid=market-status]')?.textContent?.trim()).toBe('심사 중');
    expect(host.querySelector('[data-testid=market-submissions]')?.textContent).toContain('(저장된 상태)');
  });
});
