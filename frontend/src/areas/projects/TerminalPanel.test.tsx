import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readSandbox, sandboxStore } from '../../api/sandbox';
import { TerminalPanel } from './TerminalPanel';

type Decision = 'allowed' | 'requiresApproval';

let host: HTMLElement;
let decision: Decision;
/** What runTerminal answers each time it is called, in turn; the payloads it got. */
type Answer = { result: object; error?: string };
let answers: Answer[];
let sent: Array<Record<string, unknown>>;

const settle = (work?: () => void) =>
  act(async () => {
    work?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

const typeAndRun = async (command: string) => {
  await settle(() => {
    const input = host.querySelector('#terminal-command') as HTMLInputElement;
    input.value = command;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await settle(() => host.querySelector('form:not([method])')?.dispatchEvent(new Event('submit', { cancelable: true })));
  await settle();
};
const dialog = () => host.querySelector('dialog');
const answerDialog = (yes: boolean) =>
  settle(() => {
    const buttons = [...(dialog()?.querySelectorAll('button') ?? [])];
    buttons.find((b) => b.textContent === (yes ? '실행' : '취소'))?.click();
  }).then(() => settle());
const summaries = () => [...host.querySelectorAll('[data-testid="terminal-summary"]')].map((s) => s.textContent);

const ok = (command: string): Answer => ({ result: { command, output: 'done', exitCode: 0, cwd: '/p', durationMs: 5 } });
const notStarted = (command: string, message: string): Answer => ({
  result: { command, output: message, exitCode: 126, cwd: '/p', durationMs: 0, error: message },
  error: message,
});

beforeEach(() => {
  decision = 'allowed';
  answers = [];
  sent = [];
  sandboxStore.set(null);
  const invoke = vi.fn(async (_module: string, operation: string, payload: string) => {
    const args = JSON.parse(payload);
    if (operation === 'evaluateCommand') {
      return JSON.stringify({
        allowed: decision === 'allowed',
        denied: false,
        requiresApproval: decision === 'requiresApproval',
        reason: decision === 'allowed' ? '허용 목록의 명령입니다.' : '허용 목록에 없는 명령입니다. 실행 전 사용자 확인이 필요합니다.',
        command: args.command,
      });
    }
    if (operation === 'runTerminal') {
      sent.push(args);
      const answer = answers.shift() ?? ok(args.command);
      if (answer.error) throw Object.assign(new Error(answer.error), { result: JSON.stringify(answer.result) });
      return JSON.stringify(answer.result);
    }
    throw new Error(`unexpected ${operation}`);
  });
  window.tavelund = { GetAppInfo: vi.fn(), GetModules: vi.fn(), InvokeModule: invoke } as never;
  host = document.createElement('div');
  document.body.appendChild(host);
});

afterEach(() => {
  render(null, host);
  host.remove();
  delete window.tavelund;
  sandboxStore.set(null);
});

describe('TerminalPanel and the teacher’s approval', () => {
  it('sends an allowed command without the approval flag, and an approved one with it', async () => {
    await settle(() => render(<TerminalPanel slug="quiz" onFinished={() => undefined} />, host));
    await typeAndRun('ls');
    expect(dialog()).toBeNull();
    expect(sent).toEqual([{ slug: 'quiz', command: 'ls' }]);

    decision = 'requiresApproval';
    await typeAndRun('python3 -c "print(1)"');
    expect(dialog()?.textContent).toContain('허용 목록에 없는 명령입니다.');
    await answerDialog(true);
    expect(sent[1]).toEqual({ slug: 'quiz', command: 'python3 -c "print(1)"', approved: true });
    expect(summaries().at(-1)).toMatch(/^완료 · 종료 코드 0/);
  });

  it('shows where the sandbox lets the command reach, and nothing while that is unknown', async () => {
    decision = 'requiresApproval';
    await settle(() => render(<TerminalPanel slug="quiz" onFinished={() => undefined} />, host));
    await typeAndRun('python3 -c "print(1)"');
    expect(dialog()?.querySelector('[data-testid="sandbox-scope"]')).toBeNull();
    await answerDialog(false);
    expect(sent).toEqual([]);

    await settle(() =>
      sandboxStore.set(
        readSandbox({ mode: 'landlock', landlockAbi: 7, summary: '커널이 명령을 가둡니다.', canWrite: ['프로젝트 폴더'], cannotRead: ['~/.ssh'] }),
      ),
    );
    await typeAndRun('python3 -c "print(2)"');
    const scope = dialog()?.querySelector('[data-testid="sandbox-scope"]');
    expect(scope?.textContent).toContain('커널이 명령을 가둡니다.');
    expect(scope?.querySelector('[data-testid="sandbox-can-write"]')?.textContent).toBe('쓸 수 있는 곳 프로젝트 폴더');
    expect(scope?.querySelector('[data-testid="sandbox-cannot-read"]')?.textContent).toBe('읽을 수 없는 곳 ~/.ssh');
    expect(host.querySelector('[data-testid="weaker-notice"]')).toBeNull();
  });

  it('asks when the back end wants approval the policy check did not, and runs only on yes', async () => {
    await settle(() => sandboxStore.set(readSandbox({ mode: 'none', notice: '격리할 방법이 없습니다.' })));
    await settle(() => render(<TerminalPanel slug="quiz" onFinished={() => undefined} />, host));
    expect(host.querySelector('[data-testid="weaker-notice"]')?.textContent).toContain('격리할 방법이 없습니다.');

    const message = '선생님의 승인이 필요한 명령입니다: 이 컴퓨터에서는 명령을 격리해 실행할 수 없어, 실행 전에 확인이 필요합니다.';
    answers = [notStarted('ls', message)];
    await typeAndRun('ls');
    expect(dialog()?.textContent).toContain(message);
    expect(summaries().at(-1)).toBe('실행하지 않았습니다 · 선생님의 승인이 필요합니다');
    await answerDialog(true);
    expect(sent).toEqual([{ slug: 'quiz', command: 'ls' }, { slug: 'quiz', command: 'ls', approved: true }]);
    expect(summaries().at(-1)).toMatch(/^완료/);

    answers = [notStarted('ls', message)];
    await typeAndRun('ls');
    await answerDialog(false);
    expect(sent).toHaveLength(3);
    expect(summaries().at(-1)).toBe('실행하지 않았습니다 · 선생님이 취소함');
  });
});
