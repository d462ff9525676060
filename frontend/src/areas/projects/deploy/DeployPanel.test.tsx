import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetKeptStores } from '../../../ui/common/keptState';
import { DeployPanel } from './DeployPanel';

const PUBLISHED = {
  success: true,
  published: true,
  url: 'https://platform.tavelund.test/apps/quiz/',
  target: 'tavelund',
  message: 'tavelund 배포가 완료되었습니다.',
  appId: 101,
  seq: 1,
  digest: 'sha256:' + 'd'.repeat(64),
  artifactSha256: 'a'.repeat(64),
};

const CLEAN = { copyright: null, verdict: { ok: true, reason: '', message: '' } };

let host: HTMLElement;
let deployments: unknown[];
let verdict: unknown;
let invoke: ReturnType<typeof vi.fn>;

/** The back end as the agreed replies describe it: linked, one app, a dist already built. */
function backEnd(module: string, operation: string, payload: string): Promise<string> {
  const reply = (value: unknown) => Promise.resolve(JSON.stringify(value));
  switch (operation) {
    case 'getLinkedAccount':
      return reply({ account: { email: 'kim@school.kr', displayName: '김하늘', assurance: 'google' }, hasDeviceToken: true });
    case 'listCloudApps':
      return reply([{ id: 101, title: '우리 반 퀴즈', slug: 'quiz' }]);
    case 'listDeployments':
      return reply({ deployments });
    case 'inspectDeploy':
      return reply(verdict);
    case 'buildFreshness':
      return reply({ needsBuild: false, reason: '', message: '' });
    case 'deployProject':
      expect(JSON.parse(payload)).toEqual({ slug: 'quiz', target: 'tavelund', appId: 101 });
      deployments = [{ slug: 'quiz', appId: 101, seq: 1, digest: PUBLISHED.digest, artifactSha256: PUBLISHED.artifactSha256, url: PUBLISHED.url, deployedAt: '2026-12-15T21:05:00+09:00' }];
      return reply(PUBLISHED);
    default:
      return Promise.reject(new Error(`unexpected ${module}/${operation}`));
  }
}

const tick = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
/** Lets chained calls (link state, then the app list; inspect, then deploy, then history) finish. */
const flush = async () => {
  for (let i = 0; i < 6; i++) await tick();
};
const show = () =>
  act(() => render(<DeployPanel project={{ name: '퀴즈', slug: 'quiz', template: 'edu-lesson', path: '/h/quiz', createdAt: '', updatedAt: '' }} />, host));
const q = <T extends Element>(selector: string) => host.querySelector(selector) as T;
const text = (selector: string) => q(selector)?.textContent?.replace(/\s+/g, ' ').trim();

beforeEach(() => {
  forgetKeptStores();
  localStorage.clear();
  deployments = [];
  verdict = CLEAN;
  invoke = vi.fn(backEnd);
  window.tavelund = { GetAppInfo: vi.fn(), GetModules: vi.fn(), InvokeModule: invoke } as never;
  host = document.createElement('div');
  document.body.appendChild(host);
});

afterEach(() => {
  render(null, host);
  host.remove();
});

describe('DeployPanel', () => {
  it('deploys into the picked app and shows the address and the new history row', async () => {
    await show();
    await flush();
    expect(text('[data-testid=deploy-link-state]')).toMatch(/^연동됨/);
    expect(text('[data-testid=deploy-link-account]')).toBe('tavelund 런처 계정: 김하늘 (kim@school.kr)');
    expect(text('[data-testid=deploy-history-empty]')).toMatch(/아직 tavelund 앱으로 게시한 기록이 없습니다/);
    const start = q<HTMLButtonElement>('[data-testid=deploy-start]');
    expect(start.disabled).toBe(true);

    await act(() => q<HTMLInputElement>('[data-testid=deploy-apps] input[value="101"]').click());
    expect(start.disabled).toBe(false);
    await act(() => start.click());
    await flush();

    expect(text('[data-testid=deploy-outcome]')).toMatch(/^배포되었습니다 ?게시 주소: https:\/\/platform\.tavelund\.test\/apps\/quiz\//);
    expect(q<HTMLAnchorElement>('[data-testid=deploy-url]').getAttribute('href')).toBe(PUBLISHED.url);
    expect([...host.querySelectorAll('[data-testid=deploy-steps] li')].map((li) => li.getAttribute('data-status'))).toEqual(['skipped', 'done', 'done']);
    expect(text('[data-testid=deploy-history-row]')).toMatch(/우리 반 퀴즈 \(#101\) ?리비전 1 ?주소 ?https:\/\/platform\.tavelund\.test\/apps\/quiz\/ ?요약값 ?sha256:dddddddddddd…/);
    // Not built again: nothing changed since the last build.
    expect(invoke.mock.calls.map((c) => c[1])).not.toContain('runBuild');
  });

  it('stops at a refused verdict and opens the publish check tab on request', async () => {
    verdict = { copyright: null, verdict: { ok: false, reason: 'empty', message: '검사할 배포 파일이 없습니다' } };
    await show();
    await flush();
    await act(() => q<HTMLInputElement>('[data-testid=deploy-apps] input[value="101"]').click());
    await act(() => q<HTMLButtonElement>('[data-testid=deploy-start]').click());
    await flush();
    expect(text('[data-testid=deploy-outcome]')).toMatch(/^배포가 차단되었습니다 ?검사 결과: 검사할 파일이 없습니다\./);
    expect(invoke.mock.calls.map((c) => c[1])).not.toContain('deployProject');
    const open = [...host.querySelectorAll('button')].find((b) => b.textContent?.includes('배포 전 검사 탭 열기'))!;
    await act(() => open.click());
    expect(JSON.parse(localStorage.getItem('tavelund.kept.v1.projectTool') ?? 'null')).toBe('publishcheck');
  });
});
