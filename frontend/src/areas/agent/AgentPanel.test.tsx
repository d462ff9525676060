import { render, type VNode } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readSandbox, sandboxStore } from '../../api/sandbox';
import { forgetKeptStores } from '../../ui/common/keptState';
import { AgentPanel } from './AgentPanel';
import type { ChatMessage, CommandDecision } from './api';

let host: HTMLElement;
let invoke: ReturnType<typeof vi.fn>;
let histories: Record<string, ChatMessage[]>;
let releaseSend: (() => void) | undefined;

const settle = (work?: () => void) =>
  act(async () => {
    work?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
const show = (panel: VNode) => settle(() => render(panel, host)).then(() => settle());

const message = (id: string, slug: string, content: string, decision?: Partial<CommandDecision>): ChatMessage => ({
  id, slug, sender: 'agent', content, timestamp: '2025-03-01T09:00:00Z',
  proposal: decision && {
    command: 'pnpm build',
    decision: { allowed: false, denied: false, requiresApproval: true, reason: '이유', command: 'pnpm build', ...decision },
  },
});

const chooseProject = (slug: string) =>
  settle(() => {
    const select = host.querySelector('select') as HTMLSelectElement;
    select.value = slug;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }).then(() => settle());
const shownTexts = () => [...host.querySelectorAll('[data-testid^="message-"]')].map((m) => m.textContent);

beforeEach(() => {
  forgetKeptStores();
  localStorage.clear();
  histories = { 'terminal-session': [], fraction: [], 'korean-5': [message('k1', 'korean-5', '국어 대화')] };
  releaseSend = undefined;
  invoke = vi.fn(async (_module: string, operation: string, payload: string) => {
    const args = JSON.parse(payload);
    switch (operation) {
      case 'listAgents':
        return '[]';
      case 'listProjects':
        return JSON.stringify([{ name: '분수', slug: 'fraction' }, { name: '국어', slug: 'korean-5' }]);
      case 'getHistory':
        return JSON.stringify(histories[args.slug] ?? []);
      case 'sendMessage':
        await new Promise<void>((resolve) => (releaseSend = resolve));
        histories[args.slug] = [...histories[args.slug], message('f1', args.slug, '분수 답변', {})];
        return '{}';
      case 'approveCommand':
        return JSON.stringify({ output: `ran ${args.command} in ${args.slug}`, error: false });
      default:
        throw new Error(`unexpected ${operation}`);
    }
  });
  window.tavelund = { GetAppInfo: vi.fn(), GetModules: vi.fn(), InvokeModule: invoke } as never;
  host = document.createElement('div');
  document.body.appendChild(host);
});

afterEach(() => {
  sandboxStore.set(null);
  render(null, host);
  host.remove();
  delete window.tavelund;
});

describe('AgentPanel', () => {
  it('keeps the conversation on screen when an answer for a project left meanwhile arrives', async () => {
    await show(<AgentPanel />);
    await chooseProject('fraction');
    await settle(() => {
      const prompt = host.querySelector('textarea') as HTMLTextAreaElement;
      prompt.value = '빌드해 줘';
      prompt.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await settle(() => host.querySelector('form[aria-label="프롬프트"]')?.dispatchEvent(new Event('submit', { cancelable: true })));
    expect(releaseSend).toBeDefined();

    await chooseProject('korean-5');
    expect(shownTexts()).toEqual(['국어 대화']);
    await settle(() => releaseSend?.());
    await settle();
    // The fraction answer (and its runnable proposal) stays with the fraction project.
    expect(shownTexts()).toEqual(['국어 대화']);
    expect(host.querySelector('[data-testid="proposal"]')).toBeNull();

    await chooseProject('fraction');
    expect(shownTexts()[0]).toContain('분수 답변');
  });

  it('offers 실행 only for commands the policy does not deny, and runs them in the chosen project', async () => {
    histories.fraction = [
      message('d', 'fraction', '위험', { denied: true, requiresApproval: false }),
      message('a', 'fraction', '확인', {}),
    ];
    await show(<AgentPanel />);
    await chooseProject('fraction');
    const [denied, approval] = [...host.querySelectorAll<HTMLElement>('[data-testid="proposal"]')];
    const runButton = (card: HTMLElement) =>
      [...card.querySelectorAll('button')].find((b) => b.textContent === '실행') as HTMLButtonElement;
    expect(denied.querySelector('[data-testid="verdict"]')?.textContent).toBe('거부됨');
    expect(runButton(denied).disabled).toBe(true);
    expect(approval.querySelector('[data-testid="verdict"]')?.textContent).toBe('승인 필요');
    expect(runButton(approval).disabled).toBe(false);

    await settle(() => runButton(approval).click());
    await settle();
    expect(approval.querySelector('[data-testid="command-output"]')?.textContent).toBe('ran pnpm build in fraction');
  });

  it('shows where an undecided, runnable proposal may reach, and a calm notice when nothing confines it', async () => {
    histories.fraction = [
      message('d', 'fraction', '위험', { denied: true, requiresApproval: false }),
      message('a', 'fraction', '확인', {}),
    ];
    sandboxStore.set(readSandbox({ mode: 'bubblewrap', summary: 'bubblewrap이 명령을 가둡니다.', canWrite: ['프로젝트 폴더'], cannotRead: ['~/.ssh'] }));
    await show(<AgentPanel />);
    await chooseProject('fraction');
    const [denied, approval] = [...host.querySelectorAll<HTMLElement>('[data-testid="proposal"]')];
    expect(denied.querySelector('[data-testid="sandbox-scope"]')).toBeNull();
    expect(approval.querySelector('[data-testid="sandbox-scope"]')?.textContent).toContain('bubblewrap이 명령을 가둡니다.');
    expect(approval.querySelector('[data-testid="sandbox-cannot-read"]')?.textContent).toContain('~/.ssh');
    expect(host.querySelector('[data-testid="weaker-notice"]')).toBeNull();

    await settle(() => sandboxStore.set(readSandbox({ mode: 'none', notice: '커널 격리도 bubblewrap도 없습니다.' })));
    expect(host.querySelector('[data-testid="weaker-notice"]')?.textContent).toContain('커널 격리도 bubblewrap도 없습니다.');
    expect(approval.querySelector('[data-testid="sandbox-scope"]')?.textContent).toContain('격리되지 않고');
    expect(approval.querySelector('[data-testid="sandbox-can-write"]')).toBeNull();

    const run = [...approval.querySelectorAll('button')].find((b) => b.textContent === '실행') as HTMLButtonElement;
    await settle(() => run.click());
    await settle();
    expect(approval.querySelector('[data-testid="sandbox-scope"]')).toBeNull();
  });

  it('keeps a decided proposal decided after the panel is left, and after a restart', async () => {
    histories.fraction = [message('a', 'fraction', '확인', {})];
    await show(<AgentPanel />);
    await chooseProject('fraction');
    const refuse = [...host.querySelectorAll('button')].find((b) => b.textContent === '거절') as HTMLButtonElement;
    invoke.mockImplementationOnce(async () => JSON.stringify({ output: '사용자에 의해 명령 실행이 취소되었습니다.', error: false }));
    await settle(() => refuse.click());
    await settle();

    const buttons = () => [...host.querySelectorAll('[data-testid="proposal"] button')].map((b) => b.textContent);
    await settle(() => render(null, host));
    await show(<AgentPanel />); // the area again: same project, same outcome, no buttons
    expect(buttons()).toEqual([]);
    expect(host.querySelector('[data-testid="proposal-result"]')?.textContent).toBe('사용자에 의해 명령 실행이 취소되었습니다.');

    forgetKeptStores(); // a restart: only local storage remains
    await settle(() => render(null, host));
    await show(<AgentPanel />);
    await chooseProject('fraction');
    expect(buttons()).toEqual([]);
  });

  it('sends with Enter and keeps Shift+Enter and composing Hangul in the box', async () => {
    await show(<AgentPanel />);
    const prompt = host.querySelector('textarea') as HTMLTextAreaElement;
    const press = (init: KeyboardEventInit) =>
      settle(() => prompt.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...init })));
    await settle(() => {
      prompt.value = '안녕';
      prompt.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await press({ shiftKey: true });
    await press({ isComposing: true });
    expect(invoke.mock.calls.some(([, op]) => op === 'sendMessage')).toBe(false);
    await press({});
    const sent = invoke.mock.calls.find(([, op]) => op === 'sendMessage');
    expect(JSON.parse(sent?.[2] as string)).toMatchObject({ slug: 'terminal-session', prompt: '안녕' });
    await settle(() => releaseSend?.());
  });
});
