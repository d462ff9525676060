import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetKeptStores } from '../../../ui/common/keptState';
import { PublishCheckPanel } from './PublishCheckPanel';

const REPLY = {
  copyright: {
    status: 'unverified',
    totalFiles: 2,
    cleanFiles: 1,
    reviewFiles: 0,
    flaggedFiles: 0,
    pendingFiles: 0,
    unverifiedFiles: 1,
    manifestHash: 'f'.repeat(64),
    findings: [
      { id: 'chk_1', filePath: 'dist/index.html', contentHash: '1', status: 'clean', similarity: 0, license: 'Original Work', message: '자체 작성 원저작물로 판정되었습니다.', checkedAt: '' },
      {
        id: 'chk_2', filePath: 'dist/logo.png', contentHash: '2', status: 'unverified', similarity: 0,
        message: '이미지 자산의 출처 및 이용허락(라이선스) 정보가 등록되지 않았습니다.',
        suggestedFix: '출처 패널에서 저작권자 및 라이선스를 등록하거나 안전한 대체 자산으로 교체하세요.', checkedAt: '',
      },
    ],
    lastCheckedAt: '',
    isOffline: true,
  },
  verdict: {
    ok: false,
    reason: 'secret',
    message: '배포 아티팩트에서 비밀 키/토큰이 발견되어 배포가 차단되었습니다: 파일 index.html 에 민감 정보(github_token) 포함',
  },
};

let host: HTMLElement;
let pending: { resolve(text: string): void; reject(error: Error): void }[];
let invoke: ReturnType<typeof vi.fn>;

const flush = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
const show = (slug: string | null) => act(() => render(slug === null ? null : <PublishCheckPanel project={{ name: slug, slug, template: 'web-static', path: `/h/${slug}`, createdAt: '', updatedAt: '' }} />, host));
const button = () => host.querySelector('button') as HTMLButtonElement;
const texts = (selector: string) => [...host.querySelectorAll(selector)].map((e) => e.textContent?.replace(/\s+/g, ' ').trim());

beforeEach(() => {
  forgetKeptStores();
  pending = [];
  invoke = vi.fn(() => new Promise<string>((resolve, reject) => pending.push({ resolve, reject })));
  window.tavelund = { GetAppInfo: vi.fn(), GetModules: vi.fn(), InvokeModule: invoke } as never;
  host = document.createElement('div');
  document.body.appendChild(host);
});

afterEach(() => {
  render(null, host);
  host.remove();
});

describe('PublishCheckPanel', () => {
  it('shows a failed automatic build with its explanation and output, and builds and checks again', async () => {
    await show('bildu');
    await act(() => button().click());
    await flush();
    pending[0].resolve(
      JSON.stringify({
        ...REPLY,
        verdict: { ok: false, reason: 'build', message: '배포 전 자동 빌드 실패: exit status 2' },
        build: {
          ran: true,
          reason: 'stale',
          message: '저장한 파일이 빌드 결과보다 새롭습니다',
          success: false,
          failure: { code: 'build-failed', explanation: '빌드 명령이 오류로 끝났습니다 (종료 코드 2)', outputTail: 'main.js:4\nSyntaxError: Unexpected token' },
        },
        inspected: 'output',
        buildCommand: 'npm run build',
      }),
    );
    await flush();
    expect(host.querySelector('[role=alert]')?.textContent).toContain('배포 전 자동 빌드에 실패했습니다');
    const box = host.querySelector('[data-testid=publish-build-failure]')!;
    expect(box.getAttribute('data-code')).toBe('build-failed');
    expect(box.textContent).toContain('빌드 명령이 오류로 끝났습니다 (종료 코드 2)');
    expect(box.querySelector('pre')?.textContent).toBe('main.js:4\nSyntaxError: Unexpected token');
    // The output was read, so the offer to build again sits with the failure, once.
    expect(host.querySelectorAll('[data-testid=build-and-check]')).toHaveLength(1);
    await act(() => (box.querySelector('[data-testid=build-and-check]') as HTMLButtonElement).click());
    await flush();
    expect(invoke).toHaveBeenLastCalledWith('workspace', 'runBuild', expect.stringContaining('"slug":"bildu"'));
  });

  it('shows progress with the button disabled, then the refusal and the files that need action first', async () => {
    await show('gwahak');
    await act(() => button().click());
    await flush();
    expect(invoke).toHaveBeenCalledWith('workspace', 'inspectDeploy', '{"slug":"gwahak"}');
    expect(button().disabled).toBe(true);
    expect(host.querySelector('[role=status]')?.textContent).toContain('파일을 확인하는 중입니다…');
    expect(host.querySelector('[role=progressbar]')).not.toBeNull();
    button().click();
    expect(invoke).toHaveBeenCalledTimes(1);

    pending[0].resolve(JSON.stringify(REPLY));
    await flush();
    expect(button().disabled).toBe(false);
    expect(button().textContent?.trim()).toBe('다시 검사');
    expect(host.querySelector('[role=progressbar]')).toBeNull();
    expect(host.querySelector('[role=alert] h3')?.textContent?.trim()).toBe('배포가 차단됩니다');
    expect(host.querySelector('[role=alert]')?.textContent).toContain('비밀 키나 토큰이 들어 있습니다');
    expect(texts('ol li')[0]).toBe('"dist/index.html" 파일에서 키를 지우세요.');
    // The file with the key leads, then the unverified picture; nothing is left for the clean fold.
    expect(texts('ul[aria-label="조치가 필요한 파일"] code')).toEqual(['dist/index.html', 'dist/logo.png']);
    expect(texts('ul[aria-label="조치가 필요한 파일"] li')[1]).toContain('출처 미확인');
    expect(texts('ul[aria-label="조치가 필요한 파일"] li')[1]).toContain('해결 방법: 출처 패널에서');
    expect(host.querySelector('[data-testid=provenance-example]')?.textContent).toContain('"filePath": "dist/logo.png"');
  });

  it('keeps the outcome when the panel is shown again, and tells a failed call in Korean', async () => {
    await show('gwahak');
    await act(() => button().click());
    await flush();
    await show(null);
    pending[0].reject(new Error('stat /h/TavelundProjects/gwahak: no such file or directory'));
    await flush();
    await show('gwahak');
    await flush();
    const problem = host.querySelector('[role=alert]');
    expect(problem?.textContent).toContain('검사하지 못했습니다. 파일이나 폴더를 찾을 수 없습니다.');
    expect(problem?.querySelector('details code')?.textContent).toBe('stat /h/TavelundProjects/gwahak: no such file or directory');

    // Another project starts from nothing.
    await show('other');
    await flush();
    expect(button().textContent?.trim()).toBe('검사 시작');
    expect(host.querySelector('[role=alert]')).toBeNull();
  });

  it('refuses a reply it cannot read instead of showing a verdict', async () => {
    await show('gwahak');
    await act(() => button().click());
    await flush();
    pending[0].resolve('{"copyright":null}');
    await flush();
    expect(host.querySelector('[role=alert]')?.textContent).toContain('검사 결과를 읽을 수 없습니다.');
    expect(host.querySelector('[data-testid=publish-verdict]')).toBeNull();
  });

  it("draws a big project's rows a page at a time and the clean ones only when unfolded", async () => {
    const many = (status: string, n: number) =>
      Array.from({ length: n }, (_, i) => ({ filePath: `dist/${status}-${String(i).padStart(3, '0')}.png`, status, message: '' }));
    const reply = {
      copyright: { status: 'unverified', totalFiles: 550, cleanFiles: 300, unverifiedFiles: 250, findings: [...many('unverified', 250), ...many('clean', 300)] },
      verdict: { ok: false, reason: 'restricted', message: '' },
    };
    await show('gwahak');
    await act(() => button().click());
    await flush();
    pending[0].resolve(JSON.stringify(reply));
    await flush();
    const rows = (label: string) => host.querySelectorAll(`ul[aria-label="${label}"] > li`).length;
    const more = () => [...host.querySelectorAll('button')].find((b) => b.textContent?.includes('더 보기')) as HTMLButtonElement;
    expect(rows('조치가 필요한 파일')).toBe(100);
    expect(more().textContent).toBe('100개 더 보기 (남은 파일 150개)');
    await act(() => more().click());
    await act(() => more().click());
    expect(rows('조치가 필요한 파일')).toBe(250);
    expect(more()).toBeUndefined();
    expect(rows('확인된 파일')).toBe(0);
    const fold = host.querySelector('details:last-of-type') as HTMLDetailsElement;
    expect(fold.querySelector('summary')?.textContent).toBe('확인된 파일 300개');
    fold.open = true;
    await act(() => void fold.dispatchEvent(new Event('toggle')));
    expect(rows('확인된 파일')).toBe(100);
  });

  it('lists every finding with its line, opens the file there, and registers a picture through 출처 관리', async () => {
    const reply = {
      ...REPLY,
      verdict: { ok: false, reason: 'student', message: '' },
      findings: [
        { file: 'app.js', line: 2, kind: 'secret', message: '비밀 키/토큰으로 보이는 값 sk***aa', rule: 'openai_or_anthropic_api_key' },
        { file: 'app.js', line: 3, kind: 'student', message: '학생 이름 목록으로 보이는 배열 ("김민준" 등)', rule: 'name_list' },
        { file: 'dist/logo.png', line: 0, kind: 'provenance', message: '이미지 자산의 출처…' },
      ],
      findingsLeftOut: 0,
      inspected: 'sources',
      buildCommand: 'npm run build',
    };
    const opened: unknown[] = [];
    const listener = (e: Event) => opened.push((e as CustomEvent).detail);
    window.addEventListener('tavelund:open-file', listener);
    await show('gwahak');
    await act(() => button().click());
    await flush();
    pending[0].resolve(JSON.stringify(reply));
    await flush();
    expect(texts('[data-testid=publish-finding] code')).toEqual(['app.js:2', 'app.js:3', 'dist/logo.png']);
    expect(host.querySelector('[data-testid=publish-sources-note]')?.textContent).toContain('원본 파일을 검사했습니다');
    expect(host.querySelector('[data-testid=build-and-check]')?.textContent).toContain('빌드하고 다시 검사');
    await act(() => (host.querySelectorAll('[data-testid=open-finding]')[1] as HTMLButtonElement).click());
    expect(opened).toEqual([{ slug: 'gwahak', path: 'app.js', line: 3 }]);
    window.removeEventListener('tavelund:open-file', listener);

    await act(() => (host.querySelector('[data-testid=open-provenance]') as HTMLButtonElement).click());
    const panel = host.querySelector('[data-testid=provenance-panel]')!;
    expect((panel.querySelector('[data-testid=provenance-file]') as HTMLSelectElement).value).toBe('dist/logo.png');
    const save = panel.querySelector('[data-testid=provenance-save]') as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    const setValue = async (id: string, value: string, event: string) => {
      const el = panel.querySelector(`[data-testid=${id}]`) as HTMLInputElement | HTMLSelectElement;
      el.value = value;
      await act(() => void el.dispatchEvent(new Event(event)));
    };
    await setValue('provenance-license', '직접 만듦', 'change');
    expect((panel.querySelector('[data-testid=provenance-source]') as HTMLInputElement).value).toBe('직접 만듦');
    expect(save.disabled).toBe(false);
    await act(() => save.click());
    await flush();
    expect(invoke).toHaveBeenLastCalledWith('workspace', 'saveProvenance', '{"slug":"gwahak","filePath":"dist/logo.png","source":"직접 만듦","author":"","license":"직접 만듦","attribution":""}');
    pending[1].resolve('{}');
    await flush();
    // Saved: the check runs again, and the panel stays open through it with what it registered.
    expect(invoke).toHaveBeenLastCalledWith('workspace', 'inspectDeploy', '{"slug":"gwahak"}');
    expect(host.querySelector('[data-testid=provenance-saved]')?.textContent).toContain('dist/logo.png');
    pending[2].resolve(JSON.stringify({ ...reply, verdict: { ok: true, reason: '', message: '' }, findings: [] }));
    await flush();
    expect(host.querySelector('[data-testid=provenance-saved]')?.textContent).toContain('dist/logo.png');
    expect(host.querySelector('[data-testid=publish-verdict]')?.textContent).toContain('배포할 수 있습니다');
  });
});
