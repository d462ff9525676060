// Runs one command at a time in the project folder and shows each run: the command, its output
// as plain text, the exit code and duration, or the policy's reason when it was refused. Before
// anything runs the panel asks the command policy: a denied command never starts, and one that
// needs approval runs only after the teacher says yes. While a command runs the panel shows a
// running indicator and the time elapsed. ↑/↓ walk the command history; the top edge resizes.
// The question shows where the sandbox lets the command reach; a computer that cannot confine
// commands says so above the log.
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { evaluateCommand, runTerminal } from './api';
import { clampTerminalHeight, emptyHistory, remember, step } from './commandHistory';
import { describeRun, stateFromError, wantsApproval, type RunState, type TerminalRun } from './terminalRun';
import { useSandbox } from '../../api/sandbox';
import { useConfirm } from '../../ui/common/ConfirmDialog';
import { ApprovalBody, WeakerProtectionNotice } from '../../ui/common/Sandbox';
import { useNow } from '../../ui/common/useElapsed';
import { TERMINAL_TIME_LIMIT_SECONDS } from '../../api/explanations';
import controls from '../../ui/common/controls.module.css';
import styles from './TerminalPanel.module.css';

interface Props {
  slug: string;
  /** After every run, since commands such as a build change the project's files. */
  onFinished(): void;
}

const KEPT_RUNS = 20;
const DEFAULT_HEIGHT = 240;
const KEY_RESIZE_STEP = 24;
let nextRunId = 1;

/** The policy's verdict as the run's next step: run it, ask first (with the reason), or stop here. */
async function checkCommand(command: string): Promise<RunState | { run: true } | { ask: string }> {
  try {
    const decision = await evaluateCommand(command);
    if (decision.denied) return { kind: 'denied', reason: decision.reason };
    if (decision.allowed) return { run: true };
    return { ask: decision.reason };
  } catch (reason) {
    // Without the policy's verdict nothing runs: asking is the point of this step.
    return stateFromError(reason);
  }
}

export function TerminalPanel({ slug, onFinished }: Props) {
  const [command, setCommand] = useState('');
  const [runs, setRuns] = useState<TerminalRun[]>([]);
  const [history, setHistory] = useState(emptyHistory);
  const [height, setHeight] = useState(DEFAULT_HEIGHT);
  const [confirmElement, confirm] = useConfirm();
  const sandbox = useSandbox();
  const busy = runs.some((r) => r.state.kind === 'running' || r.state.kind === 'checking');
  const running = runs.some((r) => r.state.kind === 'running');
  const now = useNow(running);
  const panelRef = useRef<HTMLElement>(null);
  const logRef = useRef<HTMLOListElement>(null);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  useEffect(() => {
    logRef.current?.lastElementChild?.scrollIntoView?.({ block: 'end' });
  }, [runs]);

  const settle = (id: number, state: RunState) => setRuns((list) => list.map((r) => (r.id === id ? { ...r, state } : r)));

  const run = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    const text = command.trim();
    if (!text || busy) return;
    const id = nextRunId++;
    setRuns((list) => [...list, { id, command: text, state: { kind: 'checking' as const } }].slice(-KEPT_RUNS));
    setHistory((h) => remember(h, text));
    setCommand('');
    const verdict = await checkCommand(text);
    if (!mounted.current) return;
    let approved = false;
    if ('ask' in verdict) {
      if (!(await ask(text, verdict.ask))) return mounted.current ? settle(id, { kind: 'declined' }) : undefined;
      approved = true;
    } else if (!('run' in verdict)) {
      return settle(id, verdict);
    }
    let state = await start(id, text, approved);
    // The back end may want the teacher's yes where the policy check did not ask (a computer that
    // cannot confine commands): ask now, and send it again only on yes.
    if (mounted.current && wantsApproval(state)) {
      settle(id, state);
      const reason = state.kind === 'finished' ? (state.result.error ?? '') : '';
      if (!(await ask(text, reason))) return mounted.current ? settle(id, { kind: 'declined' }) : undefined;
      state = await start(id, text, true);
    }
    if (!mounted.current) return;
    settle(id, state);
    onFinished();
  };

  const ask = (text: string, reason: string) =>
    confirm({
      title: '이 명령을 실행할까요?',
      message: reason,
      confirmLabel: '실행',
      body: <ApprovalBody command={text} testId="approval-command" sandbox={sandbox} />,
    });

  /** Sends the command and waits for its end; `approved` is the teacher's yes. */
  const start = async (id: number, text: string, approved: boolean): Promise<RunState> => {
    settle(id, { kind: 'running', startedAt: Date.now() });
    try {
      return { kind: 'finished', result: await runTerminal(slug, text, approved), approved };
    } catch (reason) {
      const state = stateFromError(reason);
      return state.kind === 'finished' ? { ...state, approved } : state;
    }
  };

  const onPromptKey = (event: JSX.TargetedKeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    if (event.isComposing) return;
    const next = step(history, event.key === 'ArrowUp' ? 'back' : 'forward', event.currentTarget.value);
    if (!next) return;
    event.preventDefault();
    setHistory(next.history);
    setCommand(next.text);
  };

  const available = () => panelRef.current?.parentElement?.parentElement?.clientHeight ?? window.innerHeight;
  const startResize = (event: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    const startY = event.clientY;
    const startHeight = height;
    const handle = event.currentTarget;
    handle.setPointerCapture?.(event.pointerId);
    const move = (e: PointerEvent) => setHeight(clampTerminalHeight(startHeight + (startY - e.clientY), available()));
    const end = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', end);
      handle.removeEventListener('pointercancel', end);
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', end);
    handle.addEventListener('pointercancel', end);
  };
  const resizeByKey = (event: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    const delta = event.key === 'ArrowUp' ? KEY_RESIZE_STEP : event.key === 'ArrowDown' ? -KEY_RESIZE_STEP : 0;
    if (!delta) return;
    event.preventDefault();
    setHeight((h) => clampTerminalHeight(h + delta, available()));
  };

  return (
    <section ref={panelRef} class={styles.panel} aria-label="터미널" style={{ height: `${height}px` }}>
      <div
        class={styles.resizer}
        role="separator"
        aria-orientation="horizontal"
        aria-label="터미널 크기 조절"
        aria-valuenow={height}
        aria-valuemin={140}
        tabIndex={0}
        title="끌어서 터미널 크기 조절 (↑/↓ 키도 됩니다)"
        data-testid="terminal-resizer"
        onPointerDown={startResize}
        onKeyDown={resizeByKey}
      />
      <div class={styles.bar}>
        <h2>
          <i class="fi-rr-terminal" aria-hidden="true" /> 터미널
        </h2>
        <span class={controls.hint}>
          명령은 프로젝트 폴더에서 실행되며 {TERMINAL_TIME_LIMIT_SECONDS}초가 지나면 중단됩니다. 허용 목록에 없는 명령은 실행 전에 묻습니다.
        </span>
        {runs.length > 0 && !busy && (
          <button type="button" class={controls.button} onClick={() => setRuns([])}>
            지우기
          </button>
        )}
      </div>
      <WeakerProtectionNotice sandbox={sandbox} compact />
      {/* Focusable so the keyboard can scroll a long log. */}
      <ol ref={logRef} class={styles.log} aria-label="실행 기록" aria-live="polite" tabIndex={0}>
        {runs.map((r) => {
          const view = describeRun(r.state, now);
          return (
            <li key={r.id} class={styles.run} data-tone={view.tone} data-testid="terminal-run">
              <div class={styles.command}>
                <span aria-hidden="true">$</span> <code>{r.command}</code>
              </div>
              {view.output && <pre class={styles.output}>{view.output}</pre>}
              {view.detail && (
                <p class={styles.detail} data-testid="terminal-detail">
                  {view.detail}
                </p>
              )}
              {view.original && (
                <details class={styles.original}>
                  <summary>자세히</summary>
                  <code data-testid="terminal-original">{view.original}</code>
                </details>
              )}
              <p class={styles.summary} data-testid="terminal-summary" role={view.tone === 'running' ? 'status' : undefined}>
                {view.tone === 'running' && <i class={`fi-rr-spinner ${styles.spin}`} aria-hidden="true" />}
                {view.tone === 'refused' && <i class="fi-rr-ban" aria-hidden="true" />}
                {(view.tone === 'declined' || view.tone === 'approval') && <i class="fi-rr-cross-circle" aria-hidden="true" />}
                {view.summary}
              </p>
            </li>
          );
        })}
      </ol>
      <form class={styles.prompt} onSubmit={run}>
        <label class={styles.label} for="terminal-command">
          명령
        </label>
        <input
          id="terminal-command"
          lang="ko"
          spellcheck={false}
          autoComplete="off"
          placeholder="예: npm run build (↑/↓: 이전 명령)"
          value={command}
          aria-keyshortcuts="ArrowUp ArrowDown"
          onInput={(e) => setCommand(e.currentTarget.value)}
          onKeyDown={onPromptKey}
        />
        <button type="submit" class={controls.primary} disabled={busy || command.trim() === ''}>
          {running ? '실행 중…' : '실행'}
        </button>
      </form>
      {confirmElement}
    </section>
  );
}
